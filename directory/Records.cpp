// Keyed archiving and key-value filling of the directory records.
#include <cctype>
#include <climits>
#include <cmath>

#include "directory/QuelorGroupMode.h"
#include "directory/QuelorPersonMode.h"
#include "platform/base/Strings.h"
#include "platform/base/ValueReading.h"

namespace nimbra {

namespace {

// Key-value names match with the first letter in either case, as key-value
// coding does when it looks for a setter.
bool keyNames(std::string_view key, std::string_view field) {
  if (key.size() != field.size() || key.empty()) return false;
  if (std::tolower(static_cast<unsigned char>(key[0])) != std::tolower(static_cast<unsigned char>(field[0])))
    return false;
  return key.substr(1) == field.substr(1);
}

}  // namespace

// ---- QuelorPersonMode ------------------------------------------------------

namespace {

// Reads a length stored seven bits to a byte, lowest group first, where a set high bit means
// another byte follows, and leaves `at` on the first byte of the text. The bytes 0xAC 0x02 give 44
// + (2 << 7) = 300. `at` must be the start of a length that appendText wrote.
size_t readLength(const std::string& texts, size_t& at) {
  size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(texts[at++]);
    length |= static_cast<size_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return length;
  }
}

// The writer for readLength; the two must change together. For a text of 300 bytes, the cast keeps
// the low eight bits of 300 | 0x80, which is 0xAC, and the remaining 300 >> 7 = 2 ends the length.
void appendText(std::string& texts, std::string_view text) {
  size_t length = text.size();
  while (length >= 0x80) {
    texts += static_cast<char>(length | 0x80);
    length >>= 7;
  }
  texts += static_cast<char>(length);
  texts += text;
}

}  // namespace

// Walks the packed texts in field order, since a text's position depends on the present fields
// before it. With only fields 0 and 2 present, finding field 2 skips one length and one text. The
// view points into texts_ and is good only until the next setTexts.
std::optional<std::string_view> QuelorPersonMode::textView(Field field) const {
  // The loop below has no end of its own and stops only at a present field, so an absent one must
  // leave here.
  if (!(present_ >> field & 1)) return std::nullopt;
  size_t at = 0;
  for (int f = 0;; ++f) {
    if (!(present_ >> f & 1)) continue;
    const size_t length = readLength(texts_, at);
    if (f == field) return std::string_view(texts_).substr(at, length);
    at += length;
  }
}

QuelorPersonMode::Text QuelorPersonMode::text(Field field) const {
  auto view = textView(field);
  return view ? Text(std::string(*view)) : std::nullopt;
}

// Repacks the whole record, as a new length would shift the texts after it. The views in `all`
// still point into the old texts_ while setTexts builds the new one.
void QuelorPersonMode::setText(Field field, const Text& value) {
  Texts all;
  for (int f = 0; f < kTextFields; ++f) all[f] = textView(static_cast<Field>(f));
  all[field] = value ? std::optional<std::string_view>(*value) : std::nullopt;
  setTexts(all);
}

void QuelorPersonMode::setTexts(const Texts& texts) {
  size_t size = 0;
  // Five bytes hold a length of up to 35 bits, so this is an upper estimate for any shorter text.
  for (const auto& t : texts)
    if (t) size += t->size() + 5;
  std::string packed;
  packed.reserve(size);
  uint32_t present = 0;
  for (int f = 0; f < kTextFields; ++f) {
    if (!texts[f]) continue;
    present |= 1u << f;
    // An empty text still gets its zero length byte and its bit, which keeps it apart from an
    // absent one.
    appendText(packed, *texts[f]);
  }
  // Exactly as long as it needs to be: the records of a whole directory add up.
  packed.shrink_to_fit();
  // Replaced only after the loop, because `texts` may hold views into texts_, as it does when
  // setText calls.
  texts_ = std::move(packed);
  present_ = present;
}

void QuelorPersonMode::setValueForKey(std::string_view key, const platform::Value& value) {
  struct Named {
    std::string_view name;
    Field field;
  };
  static const Named fields[] = {
      {"isClicked", kIsClicked},
      {"name", kName},
      {"headUrl", kHeadUrl},
      {"uId", kUId},
      {"pyName", kPyName},
      {"loginid", kLoginid},
      {"subCompanyName", kSubCompanyName},
      {"locationName", kLocationName},
      {"departmnetName", kDepartmnetName},
      {"departmnetID", kDepartmnetID},
      {"title", kTitle},
      {"mobile", kMobile},
      {"tel", kTel},
      {"email", kEmail},
      {"managerName", kManagerName},
      {"statusName", kStatusName},
      {"level", kLevel},
      {"convertedPyName", kConvertedPyName},
      // Keys of the organisation tree that name fields differently.
      {"HeaderURL", kHeadUrl},
      {"ID", kUId},
  };
  if (keyNames(key, "date")) {
    if (value.is_null()) setDate(std::nullopt);
    else if (value.is_number()) setDate(value.get<double>());
    return;
  }
  for (const auto& f : fields) {
    // These two need their exact case, so "id" sets nothing, while "Name" reaches kName through
    // keyNames.
    bool match = (f.name == "HeaderURL" || f.name == "ID") ? key == f.name : keyNames(key, f.name);
    if (!match) continue;
    std::optional<std::string> text;
    if (platform::textForField(value, text)) setText(f.field, text);
    return;
  }
  // Any other key ("PYName", "DepartmentName", ...) is ignored.
}

// Keys are applied in the dictionary's own order, so if both "uId" and "ID" yield a text, the
// later one stays.
void QuelorPersonMode::setValuesForKeysWithDictionary(const platform::Value& dictionary) {
  if (!dictionary.is_object()) return;
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) setValueForKey(it.key(), it.value());
}

void QuelorPersonMode::encode(platform::Archive& a) const {
  a.encode("isClicked", isClicked());
  a.encode("name", name());
  a.encode("headUrl", headUrl());
  a.encode("uId", uId());
  a.encode("PYName", pyName());
  a.encode("loginid", loginid());
  a.encode("subCompanyName", subCompanyName());
  a.encode("locationName", locationName());
  a.encode("departmnetName", departmnetName());
  a.encode("title", title());
  a.encode("mobile", mobile());
  a.encode("tel", tel());
  a.encode("email", email());
  a.encode("managerName", managerName());
  a.encode("statusName", statusName());
  a.encode("level", level());
  if (auto d = date()) a.encode("date", *d);
  a.encode("convertedPyName", convertedPyName());
}

void QuelorPersonMode::decode(const platform::Archive& a) {
  // Owns the strings that `views` points into below, so it must outlive the setTexts call.
  std::array<Text, kTextFields> texts;
  texts[kIsClicked] = a.decodeOptionalString("isClicked");
  texts[kName] = a.decodeOptionalString("name");
  texts[kHeadUrl] = a.decodeOptionalString("headUrl");
  texts[kUId] = a.decodeOptionalString("uId");
  texts[kPyName] = a.decodeOptionalString("PYName");
  texts[kLoginid] = a.decodeOptionalString("loginid");
  texts[kSubCompanyName] = a.decodeOptionalString("subCompanyName");
  texts[kLocationName] = a.decodeOptionalString("locationName");
  texts[kDepartmnetName] = a.decodeOptionalString("departmnetName");
  texts[kTitle] = a.decodeOptionalString("title");
  texts[kMobile] = a.decodeOptionalString("mobile");
  texts[kTel] = a.decodeOptionalString("tel");
  texts[kEmail] = a.decodeOptionalString("email");
  texts[kManagerName] = a.decodeOptionalString("managerName");
  texts[kStatusName] = a.decodeOptionalString("statusName");
  texts[kLevel] = a.decodeOptionalString("level");
  texts[kConvertedPyName] = a.decodeOptionalString("convertedPyName");
  Texts views;
  for (int f = 0; f < kTextFields; ++f)
    if (texts[f]) views[f] = *texts[f];
  setTexts(views);  // departmnetID is never archived: absent
  const platform::Value date = a.decodeValue("date");
  setDate(date.is_number() ? std::optional<double>(date.get<double>()) : std::nullopt);
}

// ---- QuelorGroupMode -------------------------------------------------------

void QuelorGroupMode::encode(platform::Archive& a) const {
  // The whole id: group ids of large installations do not fit in 32 bits.
  a.encode("GroupID", std::to_string(groupID_));
  a.encode("GroupName", groupName_);
}

void QuelorGroupMode::decode(const platform::Archive& a) {
  groupName_ = a.decodeOptionalString("GroupName");
  // Reads back the decimal text encode writes; an archive without the key gives id 0.
  groupID_ = a.contains("GroupID") ? platform::longLongValue(a.decodeString("GroupID")) : 0;
}

}  // namespace nimbra
