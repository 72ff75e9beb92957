#pragma once
// One directory group: a named list of colleagues (the HrmGroup table).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Archive.h"

namespace nimbra {

class QuelorGroupMode {
 public:
  QuelorGroupMode() = default;

  int64_t GroupID() const { return groupID_; }
  void setGroupID(int64_t id) { groupID_ = id; }
  const std::optional<std::string>& GroupName() const { return groupName_; }
  void setGroupName(std::optional<std::string> name) { groupName_ = std::move(name); }

  // Keyed archiving: "GroupID" as the decimal text of the
  // whole 64-bit id (ids above 2^31 must come back unchanged), then
  // "GroupName". Decoding reads "GroupID" by its leading decimal digits; a
  // missing or non-numeric text gives 0.
  void encode(platform::Archive& archive) const;
  void decode(const platform::Archive& archive);

  bool operator==(const QuelorGroupMode&) const = default;

 private:
  int64_t groupID_ = 0;
  std::optional<std::string> groupName_;
};

using QuelorGroupModePtr = std::shared_ptr<QuelorGroupMode>;

}  // namespace nimbra
