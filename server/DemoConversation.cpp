/*
 * Plays the other side of a conversation. Messages are queued per item, msglist hands each session
 * those it has not had yet, and sendmsg records what arrives and queues an answer to a text. The
 * waiting messages of the demo data enter an item's queue at its first use. Installed handlers
 * share one State per server, which queueMessage() and sentMessages() reach through a global map.
 * Requests that are not for these functions go to the handler installed before.
 */
#include "server/DemoConversation.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "server/DemoUploads.h"

namespace nimbra::server {

using platform::Value;

namespace {

// `id` is the number that delivery is tracked by; `record` is the JSON sent to the client and
// carries the same id as text.
struct Message {
  long long id = 0;
  Value record;
  std::string forSession;  // "" for every session
};

// `mutex` guards all the other members. Queues are not emptied on delivery; `delivered` keeps a
// session from getting a message twice.
struct State {
  std::mutex mutex;
  long long nextId = 1000;
  std::map<std::string, std::vector<Message>> byItem;
  std::set<std::string> seeded;  // items whose waiting messages are queued
  // "<session>\n<item>" -> ids delivered to that session
  std::map<std::string, std::set<long long>> delivered;
  std::map<std::string, std::vector<SentMessage>> sent;
};

std::mutex gStatesMutex;
std::map<const DemoServer*, std::shared_ptr<State>> gStates;

// Creates the State when the server has none. installConversations() puts in a new one, so
// messages must be queued after it to reach its handlers.
std::shared_ptr<State> stateOf(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  auto& state = gStates[&server];
  if (!state) state = std::make_shared<State>();
  return state;
}

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

// The person an item names: a demo account by "userid", else an
// address-book row by "id".
// A field of a directory row as text (the directory writes ids as numbers).
std::string fieldOf(const Value& row, const char* key) {
  // Only strings and whole numbers become text; a missing field, null, a fraction or a nested
  // value gives "".
  if (!row.is_object() || !row.contains(key)) return "";
  const Value& v = row[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return "";
}

// The person's card fields from the directory's people table, where the
// person is one of them.
void addDirectoryFields(DemoServer& server, const std::string& id, Value& person) {
  const Value& directory = server.data("directory");
  if (!directory.is_object() || !directory.contains("HrmResource") || !directory["HrmResource"].is_array()) return;
  // The first row with this id is used and ends the search; an id that is not found leaves the
  // person unchanged.
  for (const Value& row : directory["HrmResource"]) {
    if (fieldOf(row, "ID") != id) continue;
    // A name that an account or the address book has already given is kept; "lastname" still takes
    // the directory's.
    if (!person.contains("name")) person["name"] = fieldOf(row, "Name");
    person["lastname"] = fieldOf(row, "Name");
    person["jobtitle"] = fieldOf(row, "title");
    person["subcom"] = fieldOf(row, "SubCompanyName");
    person["dept"] = fieldOf(row, "DepartmentName");
    person["manager"] = fieldOf(row, "managerName");
    person["status"] = fieldOf(row, "statusName");
    person["location"] = fieldOf(row, "locationName");
    person["telephone"] = fieldOf(row, "tel");
    person["mobile"] = fieldOf(row, "mobile");
    person["email"] = fieldOf(row, "email");
    // The directory's picture is used only if no earlier source set the field, even to an empty
    // text.
    if (!person.contains("msgerurl")) {
      person["image"] = "";
      person["msgerurl"] = fieldOf(row, "HeaderURL");
      person["headerpic"] = fieldOf(row, "HeaderURL");
    }
    return;
  }
}

// Looks in three places in turn: the accounts, the address book and the directory. Earlier sources
// keep their name and picture and later ones add fields; an id that none of them knows gives null.
Value personOf(DemoServer& server, const std::string& id) {
  Value person = Value::object();
  const Value& users = server.data("users");
  const Value& lists = server.data("lists");
  if (users.is_object() && users.contains("users") && users["users"].is_array())
    for (const Value& user : users["users"])
      if (str(user, "userid") == id) {
        person = Value{{"id", id}, {"name", str(user, "name")}, {"image", ""},
                       {"msgerurl", str(user, "headpic")}, {"headerpic", str(user, "headpic")}};
        break;
      }
  if (lists.is_object() && lists.contains("addressbook") && lists["addressbook"].is_array())
    for (const Value& row : lists["addressbook"])
      if (str(row, "id") == id) {
        if (person.empty())
          person = Value{{"id", id}, {"name", str(row, "lastname")}, {"image", ""},
                         {"msgerurl", str(row, "msgerurl")}, {"headerpic", str(row, "msgerurl")}};
        // Taken from the address book even when the person was already found among the accounts.
        if (const std::string sex = fieldOf(row, "sex"); !sex.empty()) person["sex"] = sex;
        break;
      }
  // Noted before the directory adds its fields, since afterwards the object no longer tells
  // whether an id was set. A person known only to the directory gets the id below.
  const bool known = !person.empty();
  addDirectoryFields(server, id, person);
  if (person.empty()) return nullptr;
  if (!known) person["id"] = id;
  return person;
}

std::string now() { return platform::dates::format(platform::Clock::now(), "yyyy-MM-dd HH:mm:ss"); }

// A message of the item's person, completed with the fields the client reads.
Message makeMessage(State& state, DemoServer& server, const std::string& item, Value record,
                    const std::string& forSession) {
  // The caller must hold the state's mutex, because the id counter moves on here. The id is always
  // overwritten; the other fields are filled in only where the record lacks them.
  Message message;
  message.id = state.nextId++;
  message.forSession = forSession;
  if (!record.is_object()) record = Value::object();
  record["id"] = std::to_string(message.id);
  if (!record.contains("receiveTime")) record["receiveTime"] = now();
  if (!record.contains("isfromme")) record["isfromme"] = "0";
  if (!record.contains("msgType")) record["msgType"] = "text";
  if (!record.contains("senderimage")) {
    // The picture of the person the item names, or "" when there is no such person.
    const Value person = personOf(server, item);
    record["senderimage"] = person.is_object() ? str(person, "msgerurl") : "";
  }
  message.record = std::move(record);
  return message;
}

void seed(State& state, DemoServer& server, const std::string& item) {
  // insert() reports whether the item was new, so the waiting messages are queued once, and an
  // item without data is not looked up again. The caller holds the mutex.
  if (!state.seeded.insert(item).second) return;
  const Value& data = server.data("conversation");
  if (!data.is_object() || !data.contains("waiting") || !data["waiting"].is_object()) return;
  auto waiting = data["waiting"].find(item);
  if (waiting == data["waiting"].end() || !waiting->is_array()) return;
  // Ids follow the order of the data: in a fresh State the first item's two waiting messages
  // become 1000 and 1001.
  for (const Value& record : *waiting) state.byItem[item].push_back(makeMessage(state, server, item, record, ""));
}

std::string answerFor(DemoServer& server, const std::string& text) {
  std::string answer = "收到：{msg}";
  const Value& data = server.data("conversation");
  if (data.is_object() && !str(data, "answer").empty()) answer = str(data, "answer");
  const std::string marker = "{msg}";
  // Replaces the first marker only, so a "{msg}" typed by the user is not expanded again. The text
  // "hi" turns the default into "收到：hi"; an answer without a marker is sent as it is.
  if (auto at = answer.find(marker); at != std::string::npos) answer.replace(at, marker.size(), text);
  return answer;
}

}  // namespace

// The handlers to be wrapped have to be installed earlier: each is fetched here just before its
// name is taken over.
void installConversations(DemoServer& server) {
  auto state = std::make_shared<State>();
  {
    std::lock_guard lock(gStatesMutex);
    gStates[&server] = state;
  }

  DemoServer::MethodHandler getjson = server.methodHandler("getjson");
  server.addMethod("getjson", [state, getjson](DemoServer& s, const Request& r) {
    if (r.paramOr("func") != "msglist") {
      if (getjson) return getjson(s, r);
      return Reply::error("unknown func: " + r.paramOr("func"), "999");
    }
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    const std::string item = r.paramOr("detailid");
    Value msgs = Value::array();
    // Held to the end of the request, as seeding, marking and reading the queue must not mix with
    // a message being sent.
    std::lock_guard lock(state->mutex);
    seed(*state, s, item);
    // Delivery is tracked for each pair of session and item, so two sessions of the same user both
    // receive a message.
    auto& delivered = state->delivered[session->key + "\n" + item];
    for (const Message& message : state->byItem[item]) {
      // An answer meant for another session is passed over before it could be marked as delivered
      // here.
      if (!message.forSession.empty() && message.forSession != session->key) continue;
      // False for an id already in the set: polling again returns only what has been queued since.
      if (!delivered.insert(message.id).second) continue;
      msgs.push_back(message.record);
    }
    return Reply::json(Value{{"msgs", std::move(msgs)}});
  });

  DemoServer::MethodHandler postjson = server.methodHandler("postjson");
  server.addMethod("postjson", [state, postjson](DemoServer& s, const Request& r) {
    if (r.paramOr("func") != "sendmsg") {
      if (postjson) return postjson(s, r);
      return Reply::error("unknown func: " + r.paramOr("func"), "999");
    }
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    const std::string item = r.paramOr("detailid");
    if (item.empty()) return Reply::json(Value{{"result", "0"}, {"error", "没有指定会话"}});
    std::string type = r.paramOr("msgType");
    std::string body;
    if (type == "image" || type == "voice") {
      body = r.paramOr("uploadID");
      // The file has to be uploaded first; the message carries just its key.
      if (body.empty() || !storedUpload(s, body)) return Reply::json(Value{{"result", "0"}, {"error", "文件不存在"}});
    } else {
      // Any other type, or none, is treated and recorded as text.
      type = "text";
      body = r.paramOr("msg");
      if (body.empty()) return Reply::json(Value{{"result", "0"}, {"error", "消息为空"}});
    }
    std::lock_guard lock(state->mutex);
    state->sent[item].push_back(SentMessage{session->loginId, item, type, body});
    // Comes before the answer is queued, so that the waiting messages keep their place ahead of
    // it.
    seed(*state, s, item);
    // The item's person answers a text of this session.
    if (type == "text")
      state->byItem[item].push_back(
          makeMessage(*state, s, item, Value{{"msgType", "text"}, {"msg", answerFor(s, body)}}, session->key));
    // The answer itself is not in this reply; the session gets it with its next msglist.
    return Reply::json(Value{{"result", "1"}});
  });

  DemoServer::MethodHandler getuser = server.methodHandler("getuser");
  server.addMethod("getuser", [getuser](DemoServer& s, const Request& r) {
    // A missing parameter goes to the earlier handler; one that is present but empty is looked up
    // here.
    auto id = r.param("userid");
    if (!id) {
      if (getuser) return getuser(s, r);
      return Reply::error("unknown method: getuser", "999");
    }
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    Value person = personOf(s, *id);
    if (person.is_null()) return Reply::error("用户不存在", "404");
    return Reply::json(person);
  });

  // Uploads are tried first. One that is not an image, such as a voice recording, falls through to
  // the earlier handler.
  DemoServer::PageHandler pictures = server.pageHandler("downloadpic.do");
  server.addPage("downloadpic.do", [pictures](DemoServer& s, const Request& r) {
    // A picture a client uploaded, by its key.
    if (auto upload = storedUpload(s, r.paramOr("url"));
        upload && upload->contentType.rfind("image/", 0) == 0)
      return Reply::bytes(upload->data, upload->contentType);
    if (!pictures) return Reply::withStatus(404, "no such picture");
    return pictures(s, r);
  });

  // The list of module 12 is the conversations: one row per item with
  // waiting messages, named by its person, so that a module-12 entry of the
  // menu leads to a conversation. Other modules keep their lists.
  DemoServer::MethodHandler getlist = server.methodHandler("getlist");
  server.addMethod("getlist", [getlist](DemoServer& s, const Request& r) {
    if (r.paramOr("module") != "12") {
      if (getlist) return getlist(s, r);
      return Reply::error("unknown method: getlist", "999");
    }
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    const std::string detail = r.paramOr("detailid");
    // An empty id, "0" and "-1" all ask for the whole list.
    const bool oneRow = !detail.empty() && detail != "0" && detail != "-1";
    Value list = Value::array();
    const Value& data = s.data("conversation");
    if (data.is_object() && data.contains("waiting") && data["waiting"].is_object()) {
      for (const auto& [item, waiting] : data["waiting"].items()) {
        if (oneRow && item != detail) continue;
        const Value person = personOf(s, item);
        // An item whose person is unknown gets no row, as there would be no name to show.
        if (!person.is_object()) continue;
        // Read from the demo data and not from the queue, so messages sent or queued since do not
        // change the description.
        const std::string last = waiting.is_array() && !waiting.empty() ? str(waiting.back(), "msg") : "";
        list.push_back(Value{{"id", item}, {"subject", str(person, "name")}, {"description", last},
                             {"image", ""}, {"time", ""}, {"isnew", "1"}});
      }
    }
    // Taken before the list is moved into the reply, after which its size could not be relied on.
    const std::string count = std::to_string(list.size());
    return Reply::json(Value{{"list", std::move(list)}, {"count", count}, {"pagecount", "1"},
                             {"pageindex", "1"}, {"ishavenext", "0"}});
  });
}

// Removes only the map's pointer; handlers that are still installed keep their State alive.
void forgetConversations(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  gStates.erase(&server);
}

// Gives a copy made under the lock, or an empty list for an item nothing was sent to.
std::vector<SentMessage> sentMessages(const DemoServer& server, const std::string& detail) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  auto it = state->sent.find(detail);
  return it == state->sent.end() ? std::vector<SentMessage>{} : it->second;
}

std::string queueMessage(DemoServer& server, const std::string& detail, Value record) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  // Seeding first keeps the demo data's messages ahead of this one, even if no client has opened
  // the item yet.
  seed(*state, server, detail);
  // The empty session makes the message visible to every session.
  Message message = makeMessage(*state, server, detail, std::move(record), "");
  // Kept before the message is moved into the queue; it equals the "id" the client will see.
  const std::string id = std::to_string(message.id);
  state->byItem[detail].push_back(std::move(message));
  return id;
}

}  // namespace nimbra::server
