#include "server/DemoAccounts.h"

#include <string>
#include <vector>

namespace nimbra::server {

using platform::Value;

namespace {

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

// An account's key: its "userid", or its "id" when it has none.
std::string accountKey(const Value& account) {
  const std::string userid = str(account, "userid");
  return userid.empty() ? str(account, "id") : userid;
}

// The accounts related to `key` (itself included), in the order the demo
// data lists them; empty when it has none.
std::vector<Value> relatedAccounts(DemoServer& server, const std::string& key) {
  const Value& doc = server.data("accounts");
  std::vector<Value> result;
  if (!doc.is_object() || !doc.contains("accounts") || !doc.contains("related")) return result;
  for (const Value& group : doc["related"]) {
    if (!group.is_array()) continue;
    bool member = false;
    for (const Value& k : group) member = member || platform::textOf(k) == key;
    if (!member) continue;
    for (const Value& k : group)
      for (const Value& account : doc["accounts"])
        if (accountKey(account) == platform::textOf(k)) result.push_back(account);
    break;
  }
  return result;
}

// The account as the list shows it: the demo's own fields ("loginid",
// "modules") left out, "userid" only where the account has one.
Value listed(const Value& account, bool current) {
  Value row = Value::object();
  for (const char* key : {"userid", "id", "name", "jobtitle", "dept", "subcom", "headerpic"})
    if (account.contains(key)) row[key] = account[key];
  row["iscur"] = current ? "1" : "0";
  return row;
}

// The session's user once moved to `account`, in the fields of users.json
// that the other methods read.
Value sessionUser(const Value& account) {
  Value user = Value::object();
  user["loginid"] = str(account, "loginid").empty() ? str(account, "name") : str(account, "loginid");
  user["userid"] = accountKey(account);
  user["name"] = str(account, "name");
  user["headpic"] = str(account, "headerpic");
  if (account.contains("modules")) user["modules"] = account["modules"];
  return user;
}

}  // namespace

void installAccountSwitch(DemoServer& server) {
  server.addMethod("getrelaccount", [](DemoServer& s, const Request& r) {
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    const std::string current = str(session->user, "userid");
    Value users = Value::array();
    for (const Value& account : relatedAccounts(s, current))
      users.push_back(listed(account, accountKey(account) == current));
    return Reply::json(Value{{"users", std::move(users)}});
  });

  server.addMethod("chgaccount", [](DemoServer& s, const Request& r) {
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    const std::string target = r.paramOr("reluserid");
    for (const Value& account : relatedAccounts(s, str(session->user, "userid"))) {
      if (target.empty() || accountKey(account) != target) continue;
      const Value user = sessionUser(account);
      if (!s.moveSession(session->key, str(user, "loginid"), user)) break;
      return Reply::json(Value{{"result", "1"}, {"error", ""}});
    }
    return Reply::json(Value{{"error", "没有可切换的关联账号"}});
  });

  server.addMethod("getmodules", [](DemoServer& s, const Request& r) {
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    Value reply = s.data("login");
    if (!reply.is_object()) reply = Value::object();
    // An account may see fewer modules than the login's: its "modules"
    // lists the ids it keeps.
    if (session->user.contains("modules") && session->user["modules"].is_array() && reply.contains("modules") &&
        reply["modules"].is_array()) {
      Value kept = Value::array();
      for (const Value& module : reply["modules"])
        for (const Value& id : session->user["modules"])
          if (platform::textOf(id) == str(module, "id")) kept.push_back(module);
      reply["modules"] = std::move(kept);
    }
    reply["sessionkey"] = session->key;
    reply["headpic"] = str(session->user, "headpic");
    const Value& config = s.data("config");
    if (config.is_object() && config.contains("config") && !reply.contains("version"))
      reply["version"] = str(config["config"], "version");
    return Reply::json(reply);
  });
}

}  // namespace nimbra::server
