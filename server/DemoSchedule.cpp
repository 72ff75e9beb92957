/*
 * Keeps a server's schedule entries in memory as JSON rows and answers the requests that list,
 * save, finish and delete them. The two handlers check the session, lock the state and seed it
 * from the demo data before they touch a row; the edit functions for tests use the same lock and
 * seeding. installSchedule puts a fresh State both in the map and into its handlers, so changes
 * made before it are lost. Requests it does not know go to the handlers found at installation.
 */
#include "server/DemoSchedule.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"

namespace nimbra::server {

using platform::Value;

namespace {

// The fields a save carries and a list row answers, form name → row name.
constexpr std::pair<const char*, const char*> kSavedFields[] = {
    {"title", "title"},         {"notes", "notes"},         {"startdate", "startdate"},
    {"enddate", "enddate"},     {"urgentlevel", "urgentlevel"}, {"touser", "touser"},
    {"scheduletype", "scheduletype"}, {"alarmway", "alarmtype"}, {"alarmstart", "alarmstart"},
    {"alarmend", "alarmend"},
};

// `order` and `rows` must hold the same ids: adding goes through keep, and a removal has to take
// the id out of both.
struct State {
  std::mutex mutex;
  bool seeded = false;
  // Counts upward only, so the id of a deleted entry is not handed out again.
  long long nextId = 6001;
  // Rows by id, in the order made.
  std::vector<std::string> order;
  // Sorted by id as text, where "10000" comes before "6001"; hence the separate order.
  std::map<std::string, Value> rows;
};

std::mutex gStatesMutex;
std::map<const DemoServer*, std::shared_ptr<State>> gStates;

std::shared_ptr<State> stateOf(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  auto& state = gStates[&server];
  if (!state) state = std::make_shared<State>();
  return state;
}

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

// A number in quotes or with a fraction gives the fallback, as a missing key does.
int intAt(const Value& object, const char* key, int fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

std::string dayFromToday(int days) {
  namespace dates = platform::dates;
  return dates::format(dates::add(platform::Clock::now(), dates::Unit::Day, days), "yyyy-MM-dd");
}

void keep(State& state, Value row) {
  const std::string id = str(row, "id");
  // A known id keeps its place in the order and has its row replaced.
  if (!state.rows.count(id)) state.order.push_back(id);
  state.rows[id] = std::move(row);
}

// The demo data's entries, dated from today, once per server.
void seed(State& state, DemoServer& server) {
  if (state.seeded) return;
  // Set first, so data without entries is not looked up again. The dates are worked out once and
  // do not move on when the server runs past midnight.
  state.seeded = true;
  const Value& data = server.data("schedule");
  if (!data.is_object() || !data.contains("entries") || !data["entries"].is_array()) return;
  for (const Value& entry : data["entries"]) {
    const int day = intAt(entry, "day", 0);
    const std::string end = str(entry, "end");
    // An entry with day 1, start "09:00" and end "10:00" becomes tomorrow 09:00 to tomorrow 10:00.
    // Without endDay the end falls on the start's day, and without end the enddate is empty. The
    // relative fields are erased, as the row carries real dates instead.
    Value row = entry;
    row.erase("day");
    row.erase("endDay");
    row.erase("start");
    row.erase("end");
    row["startdate"] = dayFromToday(day) + " " + str(entry, "start");
    row["enddate"] = end.empty() ? "" : dayFromToday(intAt(entry, "endDay", day)) + " " + end;
    keep(state, std::move(row));
  }
}

bool isFor(const std::string& touser, const std::string& user) {
  // The added commas make whole ids match: user 12 is found in "3,12" but not in "112,3".
  return ("," + touser + ",").find("," + user + ",") != std::string::npos;
}

Reply list(State& state, const Session& session, const Request& r) {
  const std::string from = r.paramOr("fromdate");
  const std::string to = r.paramOr("enddate");
  const std::string user = str(session.user, "userid");
  Value rows = Value::array();
  for (const std::string& id : state.order) {
    const Value& row = state.rows[id];
    // The first ten characters are the yyyy-MM-dd part, which sorts as text in date order, so
    // string comparison is enough. A missing fromdate sets no lower limit, while a missing enddate
    // shuts out entries that have a date. An entry that began before the range is left out even if
    // it runs into it.
    const std::string day = str(row, "startdate").substr(0, 10);
    // A finished entry is done with: it stays on the server, off the list.
    if (day < from || day > to || !isFor(str(row, "touser"), user) || row.contains("finished")) continue;
    rows.push_back(row);
  }
  return Reply::json(Value{{"data", std::move(rows)}});
}

Reply save(State& state, const Request& r) {
  const std::string operation = r.paramOr("operation");
  std::string id = r.paramOr("detailid");
  Value row = Value::object();
  if (operation == "edit") {
    auto it = state.rows.find(id);
    if (id.empty() || it == state.rows.end()) return Reply::json(Value{{"result", "0"}, {"error", "日程不存在"}});
    // A copy of the old row, so fields the form does not carry, such as canFinish or finished,
    // survive the edit.
    row = it->second;
    // An entry its user may only read is not theirs to change.
    if (str(row, "canEdit") != "1") return Reply::json(Value{{"result", "0"}, {"error", "无权修改此日程"}});
  } else {
    id = std::to_string(state.nextId++);
    row = Value{{"id", id}, {"canEdit", "1"}, {"canFinish", "1"}};
  }
  // A field the request lacks is stored as "", also in an edit, so the client must send the full
  // set. "alarmway" is the one kept under another name, alarmtype.
  for (const auto& [field, key] : kSavedFields) row[key] = r.paramOr(field);
  keep(state, std::move(row));
  return Reply::json(Value{{"result", "1"}, {"data", Value{{"id", id}}}});
}

Reply operate(State& state, const Request& r) {
  const std::string id = r.paramOr("detailid");
  auto it = state.rows.find(id);
  if (id.empty() || it == state.rows.end()) return Reply::json(Value{{"result", "0"}, {"error", "日程不存在"}});
  if (r.paramOr("operation") == "over") {
    // What list tests is that the key is there, not its value.
    it->second["finished"] = "1";
    return Reply::json(Value{{"result", "2"}});
  }
  // Reached for "del" alone, as the handler lets no other operation through to here.
  state.rows.erase(it);
  std::erase(state.order, id);
  return Reply::json(Value{{"result", "1"}});
}

}  // namespace

void installSchedule(DemoServer& server) {
  auto state = std::make_shared<State>();
  {
    std::lock_guard lock(gStatesMutex);
    gStates[&server] = state;
  }

  DemoServer::MethodHandler getjson = server.methodHandler("getjson");
  server.addMethod("getjson", [state, getjson](DemoServer& s, const Request& r) {
    if (r.paramOr("func") != "list") {
      if (getjson) return getjson(s, r);
      return Reply::error("unknown func: " + r.paramOr("func"), "999");
    }
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    std::lock_guard lock(state->mutex);
    seed(*state, s);
    return list(*state, *session, r);
  });

  DemoServer::MethodHandler postjson = server.methodHandler("postjson");
  server.addMethod("postjson", [state, postjson](DemoServer& s, const Request& r) {
    const std::string operation = r.paramOr("operation");
    const bool saves = operation == "create" || operation == "edit";
    const bool operates = operation == "del" || operation == "over";
    // A request naming a func, such as a room's "docupload", belongs to another handler even if it
    // also has an operation.
    if (!r.paramOr("func").empty() || (!saves && !operates)) {
      if (postjson) return postjson(s, r);
      return Reply::error("unknown operation: " + operation, "999");
    }
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    std::lock_guard lock(state->mutex);
    seed(*state, s);
    return saves ? save(*state, r) : operate(*state, r);
  });
}

void forgetSchedule(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  gStates.erase(&server);
}

bool editScheduleEntry(DemoServer& server, const std::string& id, const Value& changes) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  seed(*state, server);
  auto it = state->rows.find(id);
  if (it == state->rows.end()) return false;
  // canEdit is not looked at here. `changes` should leave "id" alone, or the row would no longer
  // match the key it is kept under.
  for (const auto& [key, value] : changes.items()) it->second[key] = value;
  return true;
}

bool removeScheduleEntry(DemoServer& server, const std::string& id) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  seed(*state, server);
  if (!state->rows.erase(id)) return false;
  std::erase(state->order, id);
  return true;
}

std::string addScheduleEntry(DemoServer& server, Value row) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  seed(*state, server);
  const std::string id = std::to_string(state->nextId++);
  // Overwrites an id the caller may have set. To appear in a user's list the row must bring its
  // own startdate and touser.
  row["id"] = id;
  if (!row.contains("canEdit")) row["canEdit"] = "1";
  if (!row.contains("canFinish")) row["canFinish"] = "1";
  keep(*state, std::move(row));
  return id;
}

std::string demoCalendarText(double now) {
  namespace dates = platform::dates;
  // Weekly steps from 14 days back put the third meeting on the day of `now` and the tenth 49 days
  // after it.
  const std::string first = dates::format(dates::add(now, dates::Unit::Day, -14), "yyyyMMdd");
  // Floating times: the meeting is at half past eight wherever the device is.
  return "BEGIN:VCALENDAR\r\n"
         "VERSION:2.0\r\n"
         "PRODID:-//Nimbra//Demo calendar//EN\r\n"
         "X-WR-CALNAME:Nimbra\r\n"
         "BEGIN:VEVENT\r\n"
         "UID:demo-weekly-meeting\r\n"
         "DTSTAMP:" + first + "T000000Z\r\n"
         "DTSTART:" + first + "T083000\r\n"
         "DTEND:" + first + "T090000\r\n"
         "RRULE:FREQ=WEEKLY;COUNT=" + std::to_string(kDemoSeriesCount) + "\r\n"
         "SUMMARY:" + kDemoSeriesTitle + "\r\n"
         "DESCRIPTION:每周一次，二楼小会议室\r\n"
         "END:VEVENT\r\n"
         "END:VCALENDAR\r\n";
}

std::vector<Value> scheduleEntries(const DemoServer& server) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  // No seeding here: until a handled request or one of the edit functions above has run, the
  // result is empty.
  std::vector<Value> out;
  for (const std::string& id : state->order) out.push_back(state->rows[id]);
  return out;
}

}  // namespace nimbra::server
