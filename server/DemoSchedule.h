#pragma once
// The schedule module (code "4") as the client's schedule talks to the server:
//   - client.do?method=getjson&func=list&fromdate=<day>&enddate=<day>: the
//     session user's entries starting on a day of that range (both
//     included), {"data": [rows]}; the entries of schedule.json are dated
//     relative to the day the server answers;
//   - client.do?method=postjson&operation=create|edit (form fields
//     detailid and the entry's fields): keeps the entry for the run
//     ("create" under a new id, "edit" of a known one the user may edit,
//     canEdit "1"), answering {"result": "1", "data": {"id": ...}};
//   - client.do?method=postjson&operation=del|over&detailid=<id>: "del"
//     removes the entry and answers {"result": "1"}; "over" keeps it
//     finished (off the list from then on) and answers {"result": "2"}.
// An unknown id answers {"result": "0", "error": ...}. All need a session
// ("005" without one). Other funcs of getjson and postjson go to the
// handlers installed before.
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "server/DemoServer.h"

namespace nimbra::server {

// Installs the methods above (after installConversations).
void installSchedule(DemoServer& server);
void forgetSchedule(const DemoServer& server);

// Changes made as another client would (the web, another phone): the
// fields of `changes` set on entry `id`, the entry removed, a new entry
// (its id returned). False / "" when there is no such entry.
bool editScheduleEntry(DemoServer& server, const std::string& id, const platform::Value& changes);
bool removeScheduleEntry(DemoServer& server, const std::string& id);
std::string addScheduleEntry(DemoServer& server, platform::Value row);

// The demo's device calendar, as the demo run starts a client that has none:
// an iCalendar text whose one event repeats (a weekly meeting from two
// weeks before `now`, ten times, at 08:30 local time), so the mirror can be
// walked with a series beside the server's entries.
std::string demoCalendarText(double now);
inline constexpr const char* kDemoSeriesTitle = "每周例会";
inline constexpr int kDemoSeriesCount = 10;

// The entries the server holds now as list rows (tests read what a save or
// delete did), finished ones with "finished" "1".
std::vector<platform::Value> scheduleEntries(const DemoServer& server);

}  // namespace nimbra::server
