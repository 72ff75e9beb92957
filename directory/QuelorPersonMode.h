#pragma once
// One colleague of the organisation directory. Every picker, contacts list,
// person card and chat screen passes colleagues around as these records; the
// directory queries build them from the people table, and the caches keep
// lists of them as keyed archives (the archive keys are a stored format and
// must stay readable after an update).
//
// Records are shared by reference (QuelorPersonModePtr): a record taken from a
// cached list is the very object the cache holds.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Archive.h"
#include "platform/base/Value.h"

namespace nimbra {

class QuelorPersonMode {
 public:
  using Text = std::optional<std::string>;

  // The text fields, in the order they are kept.
  enum Field : uint8_t {
    kIsClicked, kName, kHeadUrl, kUId, kPyName, kLoginid, kSubCompanyName, kLocationName, kDepartmnetName,
    kDepartmnetID, kTitle, kMobile, kTel, kEmail, kManagerName, kStatusName, kLevel, kConvertedPyName, kTextFields
  };

  QuelorPersonMode() = default;

  // Accessors. Setters store the value unchanged, without conversion.
  // Getters give a copy: the texts are kept packed (see below).
  Text isClicked() const { return text(kIsClicked); }
  void setIsClicked(Text v) { setText(kIsClicked, v); }
  Text name() const { return text(kName); }
  void setName(Text v) { setText(kName, v); }
  Text headUrl() const { return text(kHeadUrl); }
  void setHeadUrl(Text v) { setText(kHeadUrl, v); }
  Text uId() const { return text(kUId); }
  void setUId(Text v) { setText(kUId, v); }
  Text pyName() const { return text(kPyName); }
  void setPyName(Text v) { setText(kPyName, v); }
  Text loginid() const { return text(kLoginid); }
  void setLoginid(Text v) { setText(kLoginid, v); }
  Text subCompanyName() const { return text(kSubCompanyName); }
  void setSubCompanyName(Text v) { setText(kSubCompanyName, v); }
  Text locationName() const { return text(kLocationName); }
  void setLocationName(Text v) { setText(kLocationName, v); }
  // The misspelling "departmnet" is the record's own field name.
  Text departmnetName() const { return text(kDepartmnetName); }
  void setDepartmnetName(Text v) { setText(kDepartmnetName, v); }
  Text departmnetID() const { return text(kDepartmnetID); }
  void setDepartmnetID(Text v) { setText(kDepartmnetID, v); }
  Text title() const { return text(kTitle); }
  void setTitle(Text v) { setText(kTitle, v); }
  Text mobile() const { return text(kMobile); }
  void setMobile(Text v) { setText(kMobile, v); }
  Text tel() const { return text(kTel); }
  void setTel(Text v) { setText(kTel, v); }
  Text email() const { return text(kEmail); }
  void setEmail(Text v) { setText(kEmail, v); }
  Text managerName() const { return text(kManagerName); }
  void setManagerName(Text v) { setText(kManagerName, v); }
  Text statusName() const { return text(kStatusName); }
  void setStatusName(Text v) { setText(kStatusName, v); }
  Text level() const { return text(kLevel); }
  void setLevel(Text v) { setText(kLevel, v); }
  // Seconds since 1970 of the last contact (the recent-contact lists set it).
  std::optional<double> date() const { return hasDate_ ? std::optional<double>(date_) : std::nullopt; }
  void setDate(std::optional<double> v) {
    hasDate_ = v.has_value();
    date_ = v.value_or(0);
  }
  Text convertedPyName() const { return text(kConvertedPyName); }
  void setConvertedPyName(Text v) { setText(kConvertedPyName, v); }

  // Any text field by its number, without a copy; nullopt when absent. The
  // view lasts until the record's next change.
  std::optional<std::string_view> textView(Field field) const;
  Text text(Field field) const;
  void setText(Field field, const Text& value);
  // Every text field at once (nullopt: absent), in field order: how the
  // directory queries fill a record, with one allocation.
  using Texts = std::array<std::optional<std::string_view>, kTextFields>;
  void setTexts(const Texts& texts);

  // Key-value filling from a dictionary (organisation-tree person entries):
  // a key naming a field sets it, its first letter matched without regard to
  // case ("Name" sets name); "HeaderURL" sets headUrl and "ID" sets uId; any
  // other key is ignored. Texts are stored unchanged; numbers are written out
  // as text, null clears the field, other values are ignored.
  void setValueForKey(std::string_view key, const platform::Value& value);
  void setValuesForKeysWithDictionary(const platform::Value& dictionary);

  // Keyed archiving: every archived field under its key, in the stored
  // order; absent fields are left out. departmnetID is never archived.
  void encode(platform::Archive& archive) const;
  // Sets each field from its key; a missing key leaves the field absent.
  void decode(const platform::Archive& archive);

  bool operator==(const QuelorPersonMode&) const = default;

 private:
  // A whole directory's records stay in memory for as long as the lists
  // that hold them, so each keeps its texts in one string: for every field
  // that is set (a bit of present_), in field order, its length (LEB128)
  // and its bytes. A record of a large directory takes about a third of
  // what eighteen optional strings would.
  std::string texts_;
  uint32_t present_ = 0;
  bool hasDate_ = false;
  double date_ = 0;
};

using QuelorPersonModePtr = std::shared_ptr<QuelorPersonMode>;

}  // namespace nimbra
