#pragma once
// One colleague of the organisation directory. Every picker, contacts list,
// person card and chat screen passes colleagues around as these records; the
// directory queries build them from the people table, and the caches keep
// lists of them as keyed archives (the archive keys are a stored format and
// must stay readable after an update).
//
// Records are shared by reference (QuelorPersonModePtr): a record taken from a
// cached list is the very object the cache holds.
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

  QuelorPersonMode() = default;

  // Accessors. Setters store the value unchanged, without conversion.
  const Text& isClicked() const { return isClicked_; }
  void setIsClicked(Text v) { isClicked_ = std::move(v); }
  const Text& name() const { return name_; }
  void setName(Text v) { name_ = std::move(v); }
  const Text& headUrl() const { return headUrl_; }
  void setHeadUrl(Text v) { headUrl_ = std::move(v); }
  const Text& uId() const { return uId_; }
  void setUId(Text v) { uId_ = std::move(v); }
  const Text& pyName() const { return pyName_; }
  void setPyName(Text v) { pyName_ = std::move(v); }
  const Text& loginid() const { return loginid_; }
  void setLoginid(Text v) { loginid_ = std::move(v); }
  const Text& subCompanyName() const { return subCompanyName_; }
  void setSubCompanyName(Text v) { subCompanyName_ = std::move(v); }
  const Text& locationName() const { return locationName_; }
  void setLocationName(Text v) { locationName_ = std::move(v); }
  // The misspelling "departmnet" is the record's own field name.
  const Text& departmnetName() const { return departmnetName_; }
  void setDepartmnetName(Text v) { departmnetName_ = std::move(v); }
  const Text& departmnetID() const { return departmnetID_; }
  void setDepartmnetID(Text v) { departmnetID_ = std::move(v); }
  const Text& title() const { return title_; }
  void setTitle(Text v) { title_ = std::move(v); }
  const Text& mobile() const { return mobile_; }
  void setMobile(Text v) { mobile_ = std::move(v); }
  const Text& tel() const { return tel_; }
  void setTel(Text v) { tel_ = std::move(v); }
  const Text& email() const { return email_; }
  void setEmail(Text v) { email_ = std::move(v); }
  const Text& managerName() const { return managerName_; }
  void setManagerName(Text v) { managerName_ = std::move(v); }
  const Text& statusName() const { return statusName_; }
  void setStatusName(Text v) { statusName_ = std::move(v); }
  const Text& level() const { return level_; }
  void setLevel(Text v) { level_ = std::move(v); }
  // Seconds since 1970 of the last contact (the recent-contact lists set it).
  const std::optional<double>& date() const { return date_; }
  void setDate(std::optional<double> v) { date_ = v; }
  const Text& convertedPyName() const { return convertedPyName_; }
  void setConvertedPyName(Text v) { convertedPyName_ = std::move(v); }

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
  Text isClicked_, name_, headUrl_, uId_, pyName_, loginid_, subCompanyName_, locationName_,
      departmnetName_, departmnetID_, title_, mobile_, tel_, email_, managerName_, statusName_,
      level_;
  std::optional<double> date_;
  Text convertedPyName_;
};

using QuelorPersonModePtr = std::shared_ptr<QuelorPersonMode>;

}  // namespace nimbra
