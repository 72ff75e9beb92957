// Keyed archiving and key-value filling of the directory records.
#include <cctype>
#include <climits>
#include <cmath>

#include "directory/QuelorGroupMode.h"
#include "directory/QuelorPersonMode.h"
#include "directory/WorkFlowSettingMode.h"
#include "platform/base/Strings.h"

namespace nimbra {

namespace {

// The text a dictionary value stands for when it is put into a text field:
// texts unchanged, numbers written out; nullopt for null (clears the field).
// Other values (lists, objects) are not texts and are skipped by the caller.
bool textForField(const platform::Value& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (value.is_string() || value.is_number() || value.is_boolean()) {
    out = platform::textOf(value);
    return true;
  }
  return false;
}

// A display order from a number or a numeric text, clamped to the range of
// the field: a server's 1e300 or 2^64 sorts last instead of wrapping (or, for
// a fraction out of range, being undefined). Nothing for NaN or other kinds.
std::optional<long long> orderOf(const platform::Value& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<unsigned long long>();
    return u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isnan(d)) return std::nullopt;
    // 2^63 is the first double above the range; everything below it converts.
    if (d >= 9223372036854775808.0) return LLONG_MAX;
    if (d < -9223372036854775808.0) return LLONG_MIN;
    return static_cast<long long>(d);
  }
  if (value.is_string()) return platform::longLongValue(value.get_ref<const std::string&>());
  return std::nullopt;
}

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

void QuelorPersonMode::setValueForKey(std::string_view key, const platform::Value& value) {
  struct Field {
    std::string_view name;
    Text QuelorPersonMode::*member;
  };
  static const Field fields[] = {
      {"isClicked", &QuelorPersonMode::isClicked_},
      {"name", &QuelorPersonMode::name_},
      {"headUrl", &QuelorPersonMode::headUrl_},
      {"uId", &QuelorPersonMode::uId_},
      {"pyName", &QuelorPersonMode::pyName_},
      {"loginid", &QuelorPersonMode::loginid_},
      {"subCompanyName", &QuelorPersonMode::subCompanyName_},
      {"locationName", &QuelorPersonMode::locationName_},
      {"departmnetName", &QuelorPersonMode::departmnetName_},
      {"departmnetID", &QuelorPersonMode::departmnetID_},
      {"title", &QuelorPersonMode::title_},
      {"mobile", &QuelorPersonMode::mobile_},
      {"tel", &QuelorPersonMode::tel_},
      {"email", &QuelorPersonMode::email_},
      {"managerName", &QuelorPersonMode::managerName_},
      {"statusName", &QuelorPersonMode::statusName_},
      {"level", &QuelorPersonMode::level_},
      {"convertedPyName", &QuelorPersonMode::convertedPyName_},
      // Keys of the organisation tree that name fields differently.
      {"HeaderURL", &QuelorPersonMode::headUrl_},
      {"ID", &QuelorPersonMode::uId_},
  };
  if (keyNames(key, "date")) {
    if (value.is_null()) date_.reset();
    else if (value.is_number()) date_ = value.get<double>();
    return;
  }
  for (const auto& f : fields) {
    bool match = (f.name == "HeaderURL" || f.name == "ID") ? key == f.name : keyNames(key, f.name);
    if (!match) continue;
    std::optional<std::string> text;
    if (textForField(value, text)) this->*f.member = std::move(text);
    return;
  }
  // Any other key ("PYName", "DepartmentName", ...) is ignored.
}

void QuelorPersonMode::setValuesForKeysWithDictionary(const platform::Value& dictionary) {
  if (!dictionary.is_object()) return;
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) setValueForKey(it.key(), it.value());
}

void QuelorPersonMode::encode(platform::Archive& a) const {
  a.encode("isClicked", isClicked_);
  a.encode("name", name_);
  a.encode("headUrl", headUrl_);
  a.encode("uId", uId_);
  a.encode("PYName", pyName_);
  a.encode("loginid", loginid_);
  a.encode("subCompanyName", subCompanyName_);
  a.encode("locationName", locationName_);
  a.encode("departmnetName", departmnetName_);
  a.encode("title", title_);
  a.encode("mobile", mobile_);
  a.encode("tel", tel_);
  a.encode("email", email_);
  a.encode("managerName", managerName_);
  a.encode("statusName", statusName_);
  a.encode("level", level_);
  if (date_) a.encode("date", *date_);
  a.encode("convertedPyName", convertedPyName_);
}

void QuelorPersonMode::decode(const platform::Archive& a) {
  isClicked_ = a.decodeOptionalString("isClicked");
  name_ = a.decodeOptionalString("name");
  headUrl_ = a.decodeOptionalString("headUrl");
  uId_ = a.decodeOptionalString("uId");
  pyName_ = a.decodeOptionalString("PYName");
  loginid_ = a.decodeOptionalString("loginid");
  subCompanyName_ = a.decodeOptionalString("subCompanyName");
  locationName_ = a.decodeOptionalString("locationName");
  departmnetName_ = a.decodeOptionalString("departmnetName");
  departmnetID_.reset();
  title_ = a.decodeOptionalString("title");
  mobile_ = a.decodeOptionalString("mobile");
  tel_ = a.decodeOptionalString("tel");
  email_ = a.decodeOptionalString("email");
  managerName_ = a.decodeOptionalString("managerName");
  statusName_ = a.decodeOptionalString("statusName");
  level_ = a.decodeOptionalString("level");
  const platform::Value date = a.decodeValue("date");
  if (date.is_number()) date_ = date.get<double>();
  else date_.reset();
  convertedPyName_ = a.decodeOptionalString("convertedPyName");
}

// ---- QuelorGroupMode -------------------------------------------------------

void QuelorGroupMode::encode(platform::Archive& a) const {
  // The whole id: group ids of large installations do not fit in 32 bits.
  a.encode("GroupID", std::to_string(groupID_));
  a.encode("GroupName", groupName_);
}

void QuelorGroupMode::decode(const platform::Archive& a) {
  groupName_ = a.decodeOptionalString("GroupName");
  groupID_ = a.contains("GroupID") ? platform::longLongValue(a.decodeString("GroupID")) : 0;
}

// ---- WorkFlowSettingMode ---------------------------------------------------

void WorkFlowSettingMode::setValueForKey(std::string_view key, const platform::Value& value) {
  std::optional<std::string> text;
  auto setText = [&](Text& field) {
    if (textForField(value, text)) field = std::move(text);
  };
  if (key == "dsporder") {
    if (value.is_null()) dsporder_.reset();
    else if (auto order = orderOf(value)) dsporder_ = order;
  } else if (key == "workflowid") setText(workflowid_);
  else if (key == "isParent") setText(isParent_);
  else if (key == "name") setText(name_);
  else if (key == "parent") setText(parent_);
  else if (key == "isOpen") setText(isOpen_);
  else if (key == "isChoosen") setText(isChoosen_);
  // Unknown keys are ignored.
}

void WorkFlowSettingMode::encode(platform::Archive& a) const {
  if (dsporder_) a.encode("dsporder", *dsporder_);
  a.encode("workflowid", workflowid_);
  a.encode("isParent", isParent_);
  a.encode("name", name_);
  a.encode("parent", parent_);
  a.encodeObjects("sonModeArray", sonModeArray_);
  a.encode("isOpen", isOpen_);
  a.encode("isChoosen", isChoosen_);
  platform::Value path = platform::Value::array();
  for (long long i : indexpath_) path.push_back(i);
  a.encodeValue("indexpath", path);
}

void WorkFlowSettingMode::decode(const platform::Archive& a) {
  // A member of the wrong kind (a list where a text belongs, a text where the
  // children belong) is skipped: the field keeps what a new node has, and
  // the other members are read as usual.
  const platform::Value& archived = a.value();
  auto member = [&](const char* key) -> const platform::Value* {
    auto it = archived.find(key);
    return it == archived.end() ? nullptr : &*it;
  };
  auto text = [&](const char* key, Text& field) {
    const platform::Value* v = member(key);
    if (v && (v->is_string() || v->is_number())) field = a.decodeOptionalString(key);
  };
  if (const platform::Value* v = member("dsporder"))
    if (auto order = orderOf(*v)) dsporder_ = order;
  text("workflowid", workflowid_);
  text("isParent", isParent_);
  text("name", name_);
  text("parent", parent_);
  if (const platform::Value* v = member("sonModeArray"); v && v->is_array())
    sonModeArray_ = a.decodeSharedObjects<WorkFlowSettingMode>("sonModeArray");
  text("isOpen", isOpen_);
  text("isChoosen", isChoosen_);
  if (const platform::Value* v = member("indexpath"); v && v->is_array()) {
    indexpath_.clear();
    for (const auto& i : *v)
      if (i.is_number_integer()) indexpath_.push_back(*orderOf(i));
  }
}

}  // namespace nimbra
