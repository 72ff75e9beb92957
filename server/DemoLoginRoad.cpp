#include "server/DemoLoginRoad.h"

namespace nimbra::server {

using platform::Value;

namespace {

const Value* findUser(DemoServer& server, const std::string& loginId) {
  const Value& users = server.data("users");
  if (!users.is_object() || !users.contains("users") || !users["users"].is_array()) return nullptr;
  for (const Value& user : users["users"])
    if (platform::stringOf(user, "loginid") == loginId) return &user;
  return nullptr;
}

}  // namespace

void installLoginRoad(DemoServer& server) {
  DemoServer::MethodHandler login = server.methodHandler("login");
  server.addMethod("login", [login](DemoServer& s, const Request& r) {
    const Value* user = findUser(s, r.paramOr("loginid"));
    // A disabled account may not log in at all.
    if (user && platform::stringOf(*user, "status") == "disabled")
      return Reply::error("该账号已停用,请联系管理员", "132");
    // A re-login with a password that no longer matches means the password
    // was changed since the session began.
    if (r.paramOr("relogin") == "1" && user &&
        platform::stringOf(*user, "password") != r.paramOr("password"))
      return Reply::error("密码已修改,请重新登录", "131");
    if (!login) return Reply::error("login is not available", "999");
    return login(s, r);
  });

  server.addMethod("clearPush", [](DemoServer& s, const Request& r) {
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    return Reply::json(Value{{"result", "1"}});
  });
}

}  // namespace nimbra::server
