#pragma once
// A schedule entry as the client keeps it (one row of SCHEDULEDATA in the
// user's "nimbra.db"); the schedule type is core/ScheduleType.h.
//
// Both archive as JSON objects of our own format: the entry under "id",
// "mid", "eid", "title", "startdate", "enddate", "touser", "scheduletype",
// "urgentlevel", "alarmway", "alarmstart", "alarmend", "notes", "canedit",
// "canfinish" (texts) and "isdeleted" (a number); the type under "id",
// "name", "color". The store's cache entries hold these archives.
#include <span>
#include <string>

#include "core/ScheduleType.h"
#include "platform/base/Value.h"

namespace platform {
class DbRow;
}

namespace nimbra {

struct ScheduleData {
  // The states of `isdeleted`.
  static constexpr int kLive = 0;
  static constexpr int kDeleted = 1;
  static constexpr int kFinished = 2;

  // Local row id (decimal text of SCHEDULEDATA.id); "" for an entry never
  // read back from the table.
  std::string ID{};
  // The device calendar's event identifier; "" without an event.
  std::string MID{};
  // The server's id; "" while the entry is not on the server.
  std::string EID{};
  std::string title{};
  // Local times "yyyy-MM-dd HH:mm:ss".
  std::string startdate{};
  std::string enddate{};
  // Person ids joined by ",".
  std::string touser{};
  std::string scheduletype{};
  std::string urgentlevel{};  // "1" normal, "2" important, "3" urgent
  std::string alarmway{};     // "0" phone, "1" none, "2" SMS, "3" e-mail
  std::string alarmstart{};   // minutes before the start
  std::string alarmend{};     // minutes before the end
  std::string notes{};
  std::string canedit{};      // "1" may edit
  std::string canfinish{};    // "1" may finish
  int isdeleted = kLive;

  platform::Value archive() const;
  // Fields that are missing or of another kind read as "" (numbers written
  // out); `isdeleted` reads 0 unless it is a number.
  static ScheduleData fromArchive(const platform::Value& archive);
  // A row of SCHEDULEDATA, columns matched without regard to case.
  static ScheduleData fromRow(const platform::DbRow& row);
  // The text columns of SCHEDULEDATA (every one but the id and isdeleted),
  // each with the field it fills.
  struct TextColumn {
    const char* name;
    std::string ScheduleData::*member;
  };
  static std::span<const TextColumn> textColumns();

  // `user` is one of the ids of `touser`, or all of it.
  bool isFor(const std::string& user) const;

  friend bool operator==(const ScheduleData&, const ScheduleData&) = default;
};

}  // namespace nimbra
