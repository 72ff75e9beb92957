// Entry function of the schedule's readers of server replies: the list of a
// date range (stored into the user's real database) and the replies to a
// save and to a delete or finish, answered over the loopback as the demo
// server would.
#include <string>
#include <vector>

#include "core/Session.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleStore.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace nimbra::fuzz {

using platform::Value;

namespace {

std::vector<ScheduleData> allRows(const ScheduleStore& store) {
  ScheduleQuery all;
  all.includeDeleted = true;
  return store.getSchedules(all);
}

ScheduleData entry(const std::string& title, const std::string& eid, const std::string& mid, const std::string& user) {
  ScheduleData e;
  e.title = title;
  e.EID = eid;
  e.MID = mid;
  e.startdate = "2026-03-02 09:00:00";
  e.enddate = "2026-03-02 10:00:00";
  e.touser = user;
  e.canedit = "1";
  e.canfinish = "1";
  return e;
}

// The rows whose server id is `eid`.
std::vector<ScheduleData> withEid(const std::vector<ScheduleData>& rows, const std::string& eid) {
  std::vector<ScheduleData> out;
  for (const auto& row : rows)
    if (row.EID == eid) out.push_back(row);
  return out;
}

void listReply(const ScheduleStore& store, const std::string& text, const std::string& user) {
  const Value reply = platform::parseJson(text);
  const auto before = allRows(store);
  auto stored = ScheduleServer::current().storeListReply(reply, user);
  const auto after = allRows(store);
  if (!stored) {
    NIMBRA_FUZZ_CHECK(after == before);
    return;
  }
  const size_t rows = reply.is_object() && reply.contains("data") && reply["data"].is_array() ? reply["data"].size() : 0;
  NIMBRA_FUZZ_CHECK(after.size() <= before.size() + rows);
  for (const auto& row : reply["data"]) {
    const ScheduleData read = ScheduleServer::entryFromListRow(row);
    // Nothing read larger than what came in (an empty end gets a day's text).
    NIMBRA_FUZZ_CHECK(read.title.size() + read.notes.size() + read.EID.size() <= text.size());
    NIMBRA_FUZZ_CHECK(read.enddate.size() <= text.size() + 19);
    NIMBRA_FUZZ_CHECK(read.ID.empty() && read.MID.empty() && read.isdeleted == ScheduleData::kLive);
  }
  // Every row has its local id; the known entry is replaced in place, once,
  // and keeps its device event.
  for (const auto& row : after) NIMBRA_FUZZ_CHECK(!row.ID.empty());
  const auto known = withEid(after, "5001");
  NIMBRA_FUZZ_CHECK(known.size() == 1 && known[0].MID == "EV1");
  // The day index lists only stored entries.
  for (const auto& [day, ids] : store.dayIndex()) NIMBRA_FUZZ_CHECK(ids.size() <= after.size());
}

// Runs the main loop until `done` has been called, then a little longer:
// it must not be called twice.
bool endsOnce(int& calls) {
  const bool ended = runUntil([&] { return calls > 0; }, 10.0);
  settle();
  NIMBRA_FUZZ_CHECK(calls <= 1);
  return ended;
}

void saveReply(const ScheduleStore& store, const ModuleAddress& address, const std::string& text,
               const std::string& user) {
  ReplyServer::shared().answerMethod("postjson", text);
  ScheduleData fresh = entry("fresh", "", "EV2", user);
  NIMBRA_FUZZ_CHECK(store.updateScheduleData({fresh}).ok());
  int calls = 0;
  bool saved = false;
  ScheduleServer::current().saveScheduleToServer(address, fresh, [&](const platform::Result<ScheduleData>& ended) {
    ++calls;
    saved = ended.ok();
  });
  NIMBRA_FUZZ_CHECK(endsOnce(calls));
  // Read as the client reads a reply: bytes that are no UTF-8 are replaced.
  const Value reply = platform::parseJson(platform::toValidUtf8(text));
  const bool success = platform::stringOf(reply, "result") == "1";
  NIMBRA_FUZZ_CHECK(saved == success);
  // The entry is stored once, with the server id the reply gave it.
  const auto rows = allRows(store);
  size_t fresh_rows = 0;
  for (const auto& row : rows) fresh_rows += row.title == "fresh";
  NIMBRA_FUZZ_CHECK(fresh_rows == 1);
  NIMBRA_FUZZ_CHECK(withEid(rows, "5001").size() == 1);
}

void operationReply(const ScheduleStore& store, const ModuleAddress& address, const std::string& text, bool finish) {
  ReplyServer::shared().answerMethod("postjson", text);
  const auto known = withEid(allRows(store), "5001");
  NIMBRA_FUZZ_CHECK(known.size() == 1);
  int calls = 0;
  bool done = false;
  ScheduleServer::current().operateScheduleToServer(address, finish ? ScheduleServer::kFinish : ScheduleServer::kDelete,
                                                    known[0], [&](const platform::Result<ScheduleServer::Operated>& ended) {
                                                      ++calls;
                                                      done = ended.ok();
                                                    });
  NIMBRA_FUZZ_CHECK(endsOnce(calls));
  const std::string result = platform::stringOf(platform::parseJson(platform::toValidUtf8(text)), "result");
  NIMBRA_FUZZ_CHECK(done == (result == "1" || result == "2"));
  // "1": the row goes; anything else: it stays.
  NIMBRA_FUZZ_CHECK(withEid(allRows(store), "5001").size() == (result == "1" ? 0u : 1u));
}

}  // namespace

int scheduleReplies(const uint8_t* data, size_t size) {
  prepareProcess();
  static const bool opened = [] {
    ReplyServer::shared().logIn();
    Session::current().initDB();
    NIMBRA_FUZZ_CHECK(Session::current().createData().ok());
    return true;
  }();
  (void)opened;
  ReplyServer::shared().clear();
  ReplyServer::shared().logIn();
  Fields fields(data, size);
  const uint8_t which = fields.selector();
  (void)fields.next();  // the selector's field
  const std::string text = fields.rest();

  const ScheduleStore store = ScheduleStore::current();
  const std::string user = Session::current().login().resultServerCurrentId();
  NIMBRA_FUZZ_CHECK(store.deleteAllScheduleData().ok());
  NIMBRA_FUZZ_CHECK(store.updateScheduleData({entry("known", "5001", "EV1", user), entry("local", "", "", user)}).ok());
  const auto address = ScheduleServer::scheduleModule();
  NIMBRA_FUZZ_CHECK(address.has_value());

  switch (which % 4) {
    case 0: listReply(store, text, user); break;
    case 1: saveReply(store, *address, text, user); break;
    default: operationReply(store, *address, text, which % 4 == 3); break;
  }
  ReplyServer::shared().clear();
  settle();
  return 0;
}

}  // namespace nimbra::fuzz
