#pragma once
// A schedule type: one row of SCHEDULETYPE in the user's "nimbra.db". The
// organisation sync of the session fills that table from the server
// and hands the types out; the schedule screens read and show them.
//
// Archived as a JSON object under "id", "name" and "color" (texts); the
// global cache's "WORKPLANTYPE" entry and the schedule store hold these
// archives.
#include <string>

#include "platform/base/Value.h"

namespace nimbra {

struct ScheduleType {
  std::string ID;
  std::string name;
  // The colour text of the type's marks; a type downloaded from the server
  // has none.
  std::string color;

  platform::Value archive() const;
  // Fields that are missing or of another kind read as "".
  static ScheduleType fromArchive(const platform::Value& archive);

  friend bool operator==(const ScheduleType&, const ScheduleType&) = default;
};

}  // namespace nimbra
