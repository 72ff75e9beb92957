/*
 * Builds the client.do requests for schedule entries, sends them and brings the phone's store and
 * calendar in line with the replies. Sending starts on the main thread, the database and calendar
 * work that follows runs on storeQueue, and the caller's callback is posted back after it.
 * operateSchedule writes the row locally first, then saves through saveScheduleToServer or goes on
 * to removeEverywhere. Lists pass through storeListReply, which matches rows by server id. An
 * entry carries three ids: EID from the server, MID from the calendar event and ID from the local
 * row.
 */
#include "schedule/ScheduleServer.h"

#include <cstdio>
#include <unordered_map>

#include "core/FailureWords.h"
#include "core/RepeatableWrite.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/ServerCall.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "schedule/ScheduleCalendar.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {

using platform::Error;
using platform::Result;
using platform::Value;

namespace {

Session& data() { return Session::current(); }

// A part the address lacks is sent as an empty field rather than left out.
std::string part(const ModuleAddress::Part& value) { return value.value_or(""); }

ServerUrl clientDo() { return ServerUrl(data().getBaseServerURL() + "client.do"); }

// The settings every request of the screens carries; the https check reads
// the address, which the request renders only when it is sent.
ServerRequest withSettings(ServerRequest request) {
  request.http.url = request.url.render("");
  data().applyRequestSettings(request.http);
  // The address above was rendered without a session key, so it must not stay in the request as
  // the one to send.
  request.http.url.clear();
  return request;
}

void send(ServerRequest request, ServerCall::Completion done) {
  ServerCall::Options options;
  options.queue = data().requestQueue().get();
  ServerCall::shared().send(std::move(request), std::move(done), options);
}

// A call that ended without a usable reply, as the user reads it.
Error replyFailure(const ServerReply& reply) {
  // A cancelled call carries its own code and no words, so a caller can tell it from a failure
  // worth showing.
  if (reply.cancelled()) return Error(Error::Code::Cancelled, "");
  std::string words = failureWords(reply);
  if (words.empty()) words = failureWords(ServerFailure::BadReply, "", "");
  // A reply that arrived but could not be used has no error of its own to take a code from, so it
  // counts as BadReply.
  return Error(reply.ok() ? Error::Code::BadReply : reply.result.error().code(), std::move(words));
}

// A value that is no object, an absent key and a null all read as empty text, so callers need one
// test for "not given".
std::string textAt(const Value& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? "" : platform::textOf(*it);
}

// Null when no calendar is registered; each caller tests for that before using it.
std::shared_ptr<ScheduleCalendar> calendar() { return services::Registry::get<ScheduleCalendar>(); }

}  // namespace

// ---------------------------------------------------------------------------
// Requests

std::optional<ModuleAddress> ScheduleServer::scheduleModule() {
  // The first module with the schedule's name wins. Without a list, or without such a module, the
  // result is empty and loadScheduleData refuses with RefusedInput.
  const Value& modules = data().login().resultServerModules();
  if (!modules.is_array()) return std::nullopt;
  for (const Value& module : modules) {
    if (textAt(module, "module") != kScheduleModule) continue;
    ModuleAddress address;
    address.module = textAt(module, "module");
    address.scope = textAt(module, "scope");
    return address;
  }
  return std::nullopt;
}

ServerUrl ScheduleServer::scheduleUrl(const ModuleAddress& address, const std::string& start,
                                      const std::string& end) {
  return clientDo()
      .add("method", "getjson")
      .add("module", part(address.module))
      .add("scope", part(address.scope))
      .add("func", "list")
      .add("fromdate", start)
      .add("enddate", end)
      .addSessionKey();
}

std::string ScheduleServer::getScheduleURL(const ModuleAddress& address, const std::string& start,
                                           const std::string& end) {
  // Unlike the ServerUrl, this text already contains the current session key.
  return scheduleUrl(address, start, end).render(data().login().resultServerSessionKey());
}

ServerRequest ScheduleServer::listRequest(const ModuleAddress& address, const std::string& start,
                                          const std::string& end) {
  ServerRequest request = withSettings(ServerRequest::get(scheduleUrl(address, start, end)));
  request.http.userInfo = Value{{"m", part(address.module)}, {"s", part(address.scope)}};
  return request;
}

ServerRequest ScheduleServer::saveRequest(const ModuleAddress& address, const ScheduleData& e,
                                          const std::string& writeKey) {
  // The server id alone decides between edit and create, not the operation the form asked for. An
  // entry with an empty EID goes out as kCreate with an empty detailid.
  const bool edit = !e.EID.empty();
  ServerRequest request = ServerRequest::postForm(clientDo());
  request.field("method", "postjson")
      .sessionKeyField()
      .field("module", part(address.module))
      .field("scope", part(address.scope))
      .field("operation", edit ? kEdit : kCreate)
      .field("detailid", edit ? e.EID : "")
      .field("title", e.title)
      .field("notes", e.notes)
      .field("startdate", e.startdate)
      .field("enddate", e.enddate)
      .field("urgentlevel", e.urgentlevel)
      .field("touser", e.touser)
      .field("scheduletype", e.scheduletype)
      .field("alarmway", e.alarmway)
      .field("alarmstart", e.alarmstart)
      .field("alarmend", e.alarmend);
  // The field is left out altogether when there is no key; operateSchedule hands one on only for
  // kCreate.
  if (!writeKey.empty()) request.field(kWriteKeyField, writeKey);
  return withSettings(std::move(request));
}

ServerRequest ScheduleServer::operationRequest(const ModuleAddress& address, const std::string& operation,
                                               const ScheduleData& entry) {
  ServerRequest request = ServerRequest::postForm(clientDo());
  request.field("method", "postjson")
      .sessionKeyField()
      .field("module", part(address.module))
      .field("scope", part(address.scope))
      .field("operation", operation)
      .field("detailid", entry.EID);
  return withSettings(std::move(request));
}

// ---------------------------------------------------------------------------
// Save, delete and finish

void ScheduleServer::pairIds(const ScheduleData& entry) {
  // A pair needs both ids: an empty key would name every entry without one.
  if (entry.MID.empty() || entry.EID.empty()) return;
  // The pair is kept in both directions, so either id leads to the other: MID "A" and EID "17" are
  // saved as A to 17 and 17 to A.
  WorkCenterUtility::save(entry.MID, Value(entry.EID));
  WorkCenterUtility::save(entry.EID, Value(entry.MID));
}

ScheduleServer ScheduleServer::current() {
  ScheduleServer server;
  // The store is taken once, here. Asynchronous steps capture the returned object, so they do not
  // depend on the caller's ScheduleServer still existing.
  server.store_ = ScheduleStore::current();
  return server;
}

platform::SerialQueue* ScheduleServer::storeQueue() {
  // One queue for the whole program: its tasks run one after another, so the reads and writes
  // within one task are not mixed with those of another.
  static platform::SerialQueue queue("schedule store");
  return &queue;
}

Result<std::string> ScheduleServer::readResult(const ServerReply& reply,
                                              std::initializer_list<const char*> agreed) {
  // Failures are sorted in order: no usable reply, a body that is no object, then a result not
  // among the agreed words. With {"1"} agreed, a result of "0" and the error "Locked" give a
  // ServerError reading "Locked".
  if (!reply.ok()) return replyFailure(reply);
  const Value& json = reply.json();
  if (!json.is_object()) return Error(Error::Code::BadReply, failureWords(ServerFailure::BadReply, "", ""));
  const std::string result = platform::stringOf(json, "result");
  for (const char* word : agreed)
    if (result == word) return result;
  // The server refused, in its own words when it gave some.
  std::string words = textAt(json, "error");
  if (words.empty()) words = failureWords(ServerFailure::ServerStatus, "", "");
  return Error(Error::Code::ServerError, std::move(words));
}

Error ScheduleServer::notStored() {
  return Error(Error::Code::Storage, platform::localizedString("ScheduleNotStored"));
}

Error ScheduleServer::notInCalendar() {
  return Error(Error::Code::Storage, platform::localizedString("ScheduleNotInCalendar"));
}

void ScheduleServer::saveScheduleToServer(const ModuleAddress& address, ScheduleData entry, SaveDone done,
                                          const std::string& writeKey) const {
  platform::assertMainThread("ScheduleServer");
  // The request is built before the entry is moved into the callback below; the other way round it
  // would read a moved-from entry.
  ServerRequest request = saveRequest(address, entry, writeKey);
  send(std::move(request), [self = current(), entry = std::move(entry), done](const ServerReply& reply) mutable {
    const Result<std::string> saved = readResult(reply, {"1"});
    if (!saved) {
      done(saved.error());
      return;
    }
    const Value& json = reply.json();
    const std::string id = json.contains("data") ? textAt(json["data"], "id") : "";
    if (id.empty()) {
      // Saved, without an id: the next save sends "create" again.
      done(std::move(entry));
      return;
    }
    // The id is set before the task is posted, so the stored row, the pair and the entry given to
    // done all carry it.
    entry.EID = id;
    platform::postTaskAndReply(
        storeQueue(),
        [self, entry] {
          pairIds(entry);
          // The server has the entry whatever the phone's disk says; a row
          // that cannot be written is sent as "create" again by the next save.
          (void)self.store_.updateScheduleData({entry});
        },
        [done, entry] { done(entry); });
  });
}

void ScheduleServer::operateScheduleToServer(const ModuleAddress& address, const std::string& operation,
                                             ScheduleData entry, OperationDone done) const {
  // Here the store removes the calendar event along with the row, so no separate device step is
  // asked for.
  serverOperation(address, operation, std::move(entry), ScheduleStore::Events::Remove, false, std::move(done));
}

void ScheduleServer::serverOperation(const ModuleAddress& address, const std::string& operation,
                                     ScheduleData entry, ScheduleStore::Events events, bool deviceStep,
                                     OperationDone done) const {
  platform::assertMainThread("ScheduleServer");
  ServerRequest request = operationRequest(address, operation, entry);
  send(std::move(request), [self = current(), entry = std::move(entry), events, deviceStep,
                            done](const ServerReply& reply) {
    // Both "1" and "2" are agreement; any other result is a refusal and leaves store and calendar
    // untouched.
    const Result<std::string> result = readResult(reply, {"1", "2"});
    if (!result) {
      done(result.error());
      return;
    }
    const Operated operated = *result == "1" ? Operated::Removed : Operated::Kept;
    platform::postTaskAndReply(
        storeQueue(),
        [self, entry, events, deviceStep, operated]() -> Result<Operated> {
          // For "2" the row stays at this point. With deviceStep it still goes, because
          // operateScheduleToMobile deletes the row after the event.
          if (operated == Operated::Removed) (void)self.store_.deleteScheduleData({entry}, events);
          // The server has already agreed by now, so a calendar failure is reported as its own
          // error and does not undo the server's step.
          if (deviceStep && !self.operateScheduleToMobile(entry)) return notInCalendar();
          return operated;
        },
        [done](Result<Operated> ended) { done(std::move(ended)); });
  });
}

bool ScheduleServer::saveScheduleToMobile(ScheduleData& entry) const {
  auto device = calendar();
  if (!device) return false;
  auto event = device->saveEvent(entry);
  // A missing or empty event id counts as failure, and the entry keeps the MID it came with.
  if (!event || event->empty()) return false;
  entry.MID = *event;
  pairIds(entry);
  (void)store_.updateScheduleData({entry});
  // True says that the event was saved; whether the row could be written does not change the
  // answer.
  return true;
}

bool ScheduleServer::operateScheduleToMobile(const ScheduleData& entry) const {
  auto device = calendar();
  // The event goes first. If that fails the row is kept, and with it the MID needed to try again.
  if (!device || !device->removeEvent(entry.MID)) return false;
  // Keep, because the event has just been removed and the store has only the row left to delete.
  return store_.deleteScheduleData({entry}, ScheduleStore::Events::Keep).ok();
}

void ScheduleServer::removeEverywhere(const ModuleAddress& address, const ScheduleData& entry,
                                      const std::string& operation, Done done) const {
  // Both are needed: an entry with a MID but no registered calendar is treated as not on the
  // device.
  const bool onDevice = !entry.MID.empty() && calendar();
  if (!entry.EID.empty()) {
    // The server decides: the event and the row go only once it agreed, so
    // a refusal leaves the entry whole (hidden) on the phone.
    serverOperation(address, operation, entry,
                    onDevice ? ScheduleStore::Events::Keep : ScheduleStore::Events::Remove, onDevice,
                    [done](Result<Operated> operated) {
                      if (!operated) done(operated.error());
                      else done({});
                    });
    return;
  }
  // Without an EID there is nothing to ask the server, so the removal is local and ends after one
  // task on the store queue.
  platform::postTaskAndReply(
      storeQueue(),
      [self = current(), entry, onDevice]() -> Result<void> {
        if (onDevice) {
          if (self.operateScheduleToMobile(entry)) return {};
          return notInCalendar();
        }
        // Known neither to the server nor to the device: the phone's row is
        // all there is of it.
        if (self.store_.deleteScheduleData({entry}).ok()) return {};
        return notStored();
      },
      [done](Result<void> removed) { done(std::move(removed)); });
}

namespace {

// The form's entry as written locally, before the server is asked.
struct LocalWrite {
  bool written = false;
  ScheduleData entry;
  // Stays true when no calendar write was tried, so only one that was tried and failed is
  // reported.
  bool deviceSaved = true;
};

}  // namespace

// Runs in two stages: a local write on the store queue, then the server step once that write has
// come back. For a save, done gets the server's reason if it refused, else the calendar's failure,
// else success.
void ScheduleServer::operateSchedule(const ModuleAddress& address, ScheduleData entry, const std::string& operation,
                                     Done done, const std::string& writeKey) const {
  platform::assertMainThread("ScheduleServer");
  const bool save = operation == kCreate || operation == kEdit;
  const bool remove = operation == kDelete || operation == kFinish;
  // An unknown operation is refused before anything is written, since the steps below know only
  // saving and removing.
  if (!save && !remove) {
    done(Error(Error::Code::RefusedInput, failureWords(ServerFailure::Other, "", "")));
    return;
  }
  // Delete and finish mark the row before the server is asked, and a save sets it live again. The
  // row itself is deleted later, in removeEverywhere.
  entry.isdeleted = operation == kFinish   ? ScheduleData::kFinished
                    : operation == kDelete ? ScheduleData::kDeleted
                                           : ScheduleData::kLive;
  // The task runs after this method may have returned, so it captures copies and no reference to
  // the arguments.
  auto write = [self = current(), entry, edit = operation == kEdit, remove] {
    LocalWrite local{false, entry};
    if (!self.store_.updateScheduleData({local.entry})) return local;
    local.written = true;
    // The row's new local id, so that later writes replace it (and a
    // delete of an entry without other ids finds it).
    ScheduleQuery query;
    query.EID = local.entry.EID;
    query.user = local.entry.touser;
    // For a removal the row has just been written with its deleted or finished mark, so a query
    // without such rows would miss it.
    query.includeDeleted = remove;
    for (const ScheduleData& row : self.store_.getSchedules(query)) {
      if (row.title == entry.title && row.startdate == entry.startdate && row.enddate == entry.enddate &&
          row.notes == entry.notes) {
        // The first row with equal title, times and notes lends its ID. If a new entry "Lunch" was
        // stored as row 8, the entry now carries 8 and can be deleted by it; without a match the
        // ID stays as it came.
        local.entry.ID = row.ID;
        break;
      }
    }
    // Only an edit of an entry that already has an event touches the calendar here; for a new
    // entry deviceSaved keeps its default.
    if (edit && !local.entry.MID.empty() && calendar()) local.deviceSaved = self.saveScheduleToMobile(local.entry);
    return local;
  };
  platform::postTaskAndReply(storeQueue(), std::move(write),
                             [self = *this, address, operation, remove, done, writeKey](LocalWrite local) {
                               // Nothing is sent when the local write failed, so the server does
                               // not learn of an entry the phone could not keep.
                               if (!local.written) {
                                 done(notStored());
                                 return;
                               }
                               if (remove) {
                                 self.removeEverywhere(address, local.entry, operation, done);
                                 return;
                               }
                               // A new entry the server refuses leaves no row: the form keeps what
                               // the user wrote, and each retry would otherwise add one more row
                               // the server never had.
                               const bool created = operation == kCreate && local.entry.EID.empty() &&
                                                    local.entry.MID.empty() && !local.entry.ID.empty();
                               self.saveScheduleToServer(
                                   address, local.entry,
                                   [created, unsent = local.entry, deviceSaved = local.deviceSaved,
                                    done](const Result<ScheduleData>& saved) {
                                     // The server's reason comes first: it is what the user can act on.
                                     if (!saved && created) {
                                       // The row is taken back before done is called, so a retry
                                       // started from done does not find it. Keep suits here, as
                                       // created holds only for an entry without a MID.
                                       platform::postTaskAndReply(
                                           storeQueue(),
                                           [store = current().store_, unsent] {
                                             (void)store.deleteScheduleData({unsent}, ScheduleStore::Events::Keep);
                                           },
                                           [done, error = saved.error()] { done(error); });
                                       return;
                                     }
                                     if (!saved) done(saved.error());
                                     else if (!deviceSaved) done(notInCalendar());
                                     else done({});
                                   },
                                   operation == kCreate ? writeKey : std::string());
                             });
}

// Title and notes must be equal to the letter; the times only to the minute. "2024-03-05 09:30:00"
// and "2024-03-05 09:30" are both cut to 16 characters and so agree.
bool ScheduleServer::sameEntry(const ScheduleData& listed, const ScheduleData& sent) {
  // A server may write a time without its seconds.
  auto minute = [](const std::string& date) { return date.substr(0, 16); };
  return listed.title == sent.title && listed.notes == sent.notes &&
         minute(listed.startdate) == minute(sent.startdate) && minute(listed.enddate) == minute(sent.enddate);
}

// Looks on the server for an entry equal to the one sent. done gets the first match that has a
// server id, an empty optional when there is none, or an error when the list could not be had. The
// listed rows are also written to the store on the way, as fetchScheduleList does that.
void ScheduleServer::findKept(const ModuleAddress& address, const ScheduleData& sent, KeptDone done) const {
  platform::assertMainThread("ScheduleServer");
  // Ten characters are the date, so "2024-03-05 09:30:00" asks for the list from 2024-03-05 to
  // 2024-03-05.
  const std::string day = sent.startdate.substr(0, 10);
  fetchScheduleList(address, day, day, [sent, done](Result<std::vector<ScheduleData>> listed) {
    if (!listed) return done(listed.error());
    for (const ScheduleData& entry : *listed)
      if (!entry.EID.empty() && sameEntry(entry, sent)) return done(std::optional<ScheduleData>(entry));
    done(std::optional<ScheduleData>());
  });
}

// ---------------------------------------------------------------------------
// The list

ScheduleData ScheduleServer::entryFromListRow(const Value& row) {
  // ID and MID stay empty here, since the list's row is not read for them; storeListReply fills
  // them in from the known rows.
  ScheduleData entry;
  entry.EID = textAt(row, "id");
  entry.title = textAt(row, "title");
  entry.notes = textAt(row, "notes");
  entry.startdate = textAt(row, "startdate");
  entry.enddate = textAt(row, "enddate");
  entry.alarmway = textAt(row, "alarmtype");
  entry.alarmstart = textAt(row, "alarmstart");
  entry.alarmend = textAt(row, "alarmend");
  entry.scheduletype = textAt(row, "scheduletype");
  entry.urgentlevel = textAt(row, "urgentlevel");
  entry.touser = textAt(row, "touser");
  entry.canedit = textAt(row, "canEdit");
  entry.canfinish = textAt(row, "canFinish");
  // An entry without an end runs to the last day of its starting year: a start of "2024-03-05
  // 09:00:00" gives "2024-12-31 12:00:00". If the start cannot be parsed the end stays empty.
  if (entry.enddate.empty())
    if (auto start = ScheduleStore::parseDate(entry.startdate)) {
      char text[32];
      std::snprintf(text, sizeof text, "%d-12-31 12:00:00", platform::dates::components(*start).year);
      entry.enddate = text;
    }
  return entry;
}

Result<void> ScheduleServer::storeListReply(const Value& reply, const std::string& user) const {
  if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_array())
    return Error(Error::Code::BadReply, "the schedule list holds no \"data\" list");
  const Value& rows = reply["data"];
  // An empty list is a success that changes nothing. Rows are added or updated here but not
  // deleted, so an entry missing from the reply stays on the phone.
  if (rows.empty()) return {};
  ScheduleQuery query;
  query.user = user;
  // Hidden rows count as known too; otherwise an entry deleted or finished on the phone would find
  // no match and lose its local ids.
  query.includeDeleted = true;
  const std::vector<ScheduleData> known = store_.getSchedules(query);
  // The first row of each server id, as a walk of the rows in order finds
  // it: a list of thousands is matched in one pass.
  std::unordered_map<std::string, const ScheduleData*> byEid;
  for (const ScheduleData& mine : known)
    if (!mine.EID.empty()) byEid.try_emplace(mine.EID, &mine);
  std::vector<ScheduleData> entries;
  for (const Value& row : rows) {
    ScheduleData entry = entryFromListRow(row);
    bool same = false;
    // A row without a server id is looked up nowhere, so it cannot be matched to some other row
    // that lacks one.
    if (auto it = entry.EID.empty() ? byEid.end() : byEid.find(entry.EID); it != byEid.end()) {
      const ScheduleData& mine = *it->second;
      // The local ids are copied before the comparison, because the entry from the list has none
      // and would otherwise differ from its own row.
      entry.ID = mine.ID;
      entry.MID = mine.MID;
      same = mine == entry;
    }
    // Only new or changed entries are written, so fetching the same list again costs no store
    // update.
    if (!same) entries.push_back(std::move(entry));
  }
  if (entries.empty()) return {};
  return store_.updateScheduleData(entries);
}

void ScheduleServer::fetchScheduleList(const ModuleAddress& address, const std::string& start,
                                       const std::string& end, ListDone done) const {
  platform::assertMainThread("ScheduleServer");
  // The user is taken when the request is sent, so the reply is matched against the rows of the
  // one who asked, even if the login changes meanwhile.
  send(listRequest(address, start, end), [self = current(), user = data().login().resultServerCurrentId(),
                                          done](ServerReply&& reply) {
    if (!reply.ok()) {
      done(replyFailure(reply));
      return;
    }
    // The list moves on to the store queue: thousands of rows are not
    // copied on the main thread.
    platform::postTaskAndReply(
        storeQueue(),
        [self, user, json = std::move(reply.result).value()]() -> Result<std::vector<ScheduleData>> {
          // Storing comes first and also checks that "data" is a list, which the loop below relies
          // on.
          if (auto stored = self.storeListReply(json, user); !stored) return stored.error();
          std::vector<ScheduleData> entries;
          // The caller gets the entries as the server listed them, without the ID and MID of the
          // phone's rows.
          for (const Value& row : json["data"]) entries.push_back(entryFromListRow(row));
          return entries;
        },
        [done](Result<std::vector<ScheduleData>> listed) { done(std::move(listed)); });
  });
}

void ScheduleServer::loadScheduleData(const std::string& start, const std::string& end, LoadDone done) const {
  auto address = scheduleModule();
  if (!address) {
    // Here done is called before this method returns, while the server path answers later.
    done(Error(Error::Code::RefusedInput, "the login lists no schedule module"));
    return;
  }
  loadScheduleDataFromServer(*address, start, end, std::move(done));
}

void ScheduleServer::loadScheduleDataFromServer(const ModuleAddress& address, const std::string& start,
                                                const std::string& end, LoadDone done) const {
  platform::assertMainThread("ScheduleServer");
  send(listRequest(address, start, end), [self = current(), user = data().login().resultServerCurrentId(),
                                          done](ServerReply&& reply) {
    if (!reply.ok()) {
      done(replyFailure(reply));
      return;
    }
    // Sends the same request as fetchScheduleList, but the caller learns only whether the rows
    // were stored and reads them from the store.
    platform::postTaskAndReply(
        storeQueue(), [self, user, json = std::move(reply.result).value()] { return self.storeListReply(json, user); },
        [done](Result<void> stored) { done(std::move(stored)); });
  });
}

}  // namespace nimbra
