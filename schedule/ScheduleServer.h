#pragma once
// The server's schedule of the login's schedule module (code "4"), and the
// one operation by which the entry form changes an entry.
//
// Requests are built as ServerUrl / ServerRequest (every value escaped
// once, the session key a marked parameter), carry the screens' request
// settings (Accept-Language, the serverTimeOut time-out, the certificate
// policy) and go through ServerCall on the session's request queue, so
// a "005" is recovered before a reply is read. Each call ends its own
// completion exactly once, on the main thread, with a Result: the typed
// answer, or a failure whose message is what the user reads (the server's
// own words when it gave some, else the reason of core/FailureWords.h, or
// why the phone's row or calendar event could not be written) and whose
// code says the kind (Cancelled for a cancelled call: nothing to say).
//
//   list    GET  client.do?method=getjson&module&scope&func=list&fromdate&enddate&sessionkey
//   save    POST method=postjson, sessionkey, module, scope, operation ("create" / "edit"),
//                detailid, title, notes, startdate, enddate, urgentlevel, touser,
//                scheduletype, alarmway, alarmstart, alarmend, and the form's key of
//                a new entry last (writekey, core/RepeatableWrite.h)
//   del/over POST method=postjson, sessionkey, module, scope, operation, detailid
//
// Main thread only. The rows are written on the queue storeQueue(), so
// that no commit waits for the disk on the main thread; completions follow
// the writes. The object holds no state but the store it writes through:
// completions carry a copy bound to the user's database of the moment.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"

#include "core/ModuleAddress.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"
#include "schedule/ScheduleData.h"
#include "schedule/ScheduleStore.h"

namespace nimbra {

class ScheduleServer {
 public:
  // How the server took a delete or finish: "1" the entry is gone (its row
  // goes), "2" done with the row kept.
  enum class Operated { Removed, Kept };

  using Done = std::function<void(platform::Result<void>)>;
  // The entry as the server saved it (with the server id it gave).
  using SaveDone = std::function<void(platform::Result<ScheduleData>)>;
  using OperationDone = std::function<void(platform::Result<Operated>)>;
  using LoadDone = std::function<void(platform::Result<void>)>;

  static constexpr const char* kScheduleModule = "4";
  static constexpr const char* kCreate = "create";
  static constexpr const char* kEdit = "edit";
  static constexpr const char* kDelete = "del";
  static constexpr const char* kFinish = "over";

  // A server bound to the user's database as it is now (main thread): what
  // work on storeQueue() uses.
  static ScheduleServer current();
  // Where the schedule's rows are written, one job at a time, in order.
  static platform::SerialQueue* storeQueue();

  // The module and scope of the login's first schedule module; nullopt
  // when the login lists none.
  static std::optional<ModuleAddress> scheduleModule();

  // The requests, as they go out.
  static ServerUrl scheduleUrl(const ModuleAddress& address, const std::string& start, const std::string& end);
  static std::string getScheduleURL(const ModuleAddress& address, const std::string& start,
                                    const std::string& end);
  static ServerRequest listRequest(const ModuleAddress& address, const std::string& start, const std::string& end);
  // `writeKey`: the key of a new entry's save ("" sends none).
  static ServerRequest saveRequest(const ModuleAddress& address, const ScheduleData& entry,
                                   const std::string& writeKey = "");
  static ServerRequest operationRequest(const ModuleAddress& address, const std::string& operation,
                                        const ScheduleData& entry);

  // The entry form's operation ("create", "edit", "del", "over"): writes
  // the entry's row first (hidden for "del" and "over"), then asks the
  // server and the device calendar and reports once, a success when every
  // step it started succeeded, else the first step's reason (the server's
  // before the calendar's):
  //   create       the server save (the entry gains its server id); a
  //                refused or failed save removes the row it wrote, so a
  //                retry never leaves a second;
  //   edit         the device event rewritten (with a MID) and the server save;
  //   del / over   with a server id, the server's operation, and once it
  //                has agreed the device event and the row go; a refusal
  //                leaves both, the entry hidden. With a device event only,
  //                the event and the row go. Known to neither, the row goes.
  // Any other word, or a row that could not be written, is a failure.
  // `writeKey` goes with a create's save (a server that keeps keys stores
  // one entry per key).
  void operateSchedule(const ModuleAddress& address, ScheduleData entry, const std::string& operation,
                       Done done, const std::string& writeKey = "") const;

  // The save request. On "result" "1" it succeeds; with an id in "data"
  // the entry takes it as its server id, its row is replaced and, with a
  // device event, the keychain pairs are stored. Any other result is the
  // server's refusal, in its "error" words when it gave some.
  void saveScheduleToServer(const ModuleAddress& address, ScheduleData entry, SaveDone done,
                            const std::string& writeKey = "") const;

  // Whether the server has `sent`, a new entry whose save's answer was
  // lost: the list of its start day is asked for (its rows stored, as any
  // load stores them) and the entry of the same title, notes and times
  // (to the minute) answered, or none when the day has no such entry; a
  // list that did not come is the failure. Servers keep no key, so this
  // is how a save sent again after a lost answer adds no second entry.
  using KeptDone = std::function<void(platform::Result<std::optional<ScheduleData>>)>;
  void findKept(const ModuleAddress& address, const ScheduleData& sent, KeptDone done) const;
  // Whether a listed entry is the one `sent` made.
  static bool sameEntry(const ScheduleData& listed, const ScheduleData& sent);
  // The delete or finish request. "1" (the row goes, and its device event)
  // and "2" (the row stays) succeed; anything else fails.
  void operateScheduleToServer(const ModuleAddress& address, const std::string& operation, ScheduleData entry,
                               OperationDone done) const;

  // A save or operation reply read once: its "result" when the server
  // agreed (one of `agreed`), else why not.
  [[nodiscard]] static platform::Result<std::string> readResult(const ServerReply& reply,
                                                               std::initializer_list<const char*> agreed);

  // The list of the schedule module from `start` to `end` ("yyyy-MM-dd"),
  // stored as rows. Without a schedule module nothing is sent and `done`
  // runs at once with that reason.
  void loadScheduleData(const std::string& start, const std::string& end, LoadDone done) const;
  void loadScheduleDataFromServer(const ModuleAddress& address, const std::string& start, const std::string& end,
                                  LoadDone done) const;
  // The same list, stored as above, handed back as the server's entries
  // (no local ids), for the calendar mirror.
  using ListDone = std::function<void(platform::Result<std::vector<ScheduleData>>)>;
  void fetchScheduleList(const ModuleAddress& address, const std::string& start, const std::string& end,
                         ListDone done) const;
  // Stores a list reply's rows: each replaces the row of the known entry
  // with its server id (keeping that entry's local and device ids), or is
  // added; a row the phone already holds as it is is not written again (a
  // list that brings nothing new rebuilds no cache). A reply that is no
  // object with a "data" array writes nothing.
  // `user` is the current user, whose entries the rows may replace.
  [[nodiscard]] platform::Result<void> storeListReply(const platform::Value& reply, const std::string& user) const;
  // A list row as an entry (no local or device id, live); an empty enddate
  // becomes noon of 31 December of the start's year.
  static ScheduleData entryFromListRow(const platform::Value& row);

  // The device steps: the entry written as its event (its MID, the
  // keychain pairs and its row follow), and the event removed, then the
  // row. False when no calendar is registered or it refused. Any thread
  // for a server made by current().
  bool saveScheduleToMobile(ScheduleData& entry) const;
  bool operateScheduleToMobile(const ScheduleData& entry) const;

  // The reasons of the phone's own steps, in the user's words.
  static platform::Error notStored();
  static platform::Error notInCalendar();

  // The keychain map: MID → EID and EID → MID, only when both are set.
  static void pairIds(const ScheduleData& entry);

 private:
  void serverOperation(const ModuleAddress& address, const std::string& operation, ScheduleData entry,
                       ScheduleStore::Events events, bool deviceStep, OperationDone done) const;
  void removeEverywhere(const ModuleAddress& address, const ScheduleData& entry, const std::string& operation,
                        Done done) const;

  ScheduleStore store_;
};

}  // namespace nimbra
