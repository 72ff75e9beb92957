/*
 * Serves the personal centre's pages and the work-centre counts, and remembers per server who has
 * signed in. installCentrePages() creates one State, hands it to the sign handlers and enters it
 * in a global map, where signRecords() finds it and forgetCentre() removes it. The Init.php pages
 * form a chain in which each handler passes on requests whose `m` is not its own. One mutex guards
 * the map and another each State; signRecords() takes them one after the other, never both at
 * once.
 */
#include "server/DemoCentre.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "server/Html.h"

namespace nimbra::server {

using platform::Value;

namespace {

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

// Shared by the handlers and the global map; `mutex` guards both the set and the records.
struct State {
  std::mutex mutex;
  std::set<std::string> signedIn;  // session keys signed in and not out again
  std::vector<SignRecord> records;
};

std::mutex gStatesMutex;
// Keyed by the server's address, so an entry left behind would be found by a later server at the
// same address until that one installs its own.
std::map<const DemoServer*, std::shared_ptr<State>> gStates;

// Only the start of the header counts: "zh-CN,en" is Chinese, "en,zh" is not.
bool chinese(const Request& r) {
  const std::string language = r.header("Accept-Language").value_or("");
  return language.rfind("zh", 0) == 0;
}

std::string signInText(const Request& r) { return chinese(r) ? "签到" : "Sign in"; }
std::string signOutText(const Request& r) { return chinese(r) ? "签退" : "Sign out"; }

// "latitude,longitude" with both parts numbers of the globe.
bool validLatLng(const std::string& text) {
  // Splits at the first comma; a second one stays in the longitude part and makes it fail as a
  // number.
  const auto comma = text.find(',');
  if (comma == std::string::npos) return false;
  // The whole part has to be used up by strtod, so "31.2" passes and "31.2x" does not. The limits
  // also catch swapped values: "121.47,31.23" fails because 121.47 is above 90. NaN fails both
  // comparisons.
  auto number = [](const std::string& part, double limit) {
    if (part.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    return end && *end == '\0' && v >= -limit && v <= limit;
  };
  return number(text.substr(0, comma), 90) && number(text.substr(comma + 1), 180);
}

// Each Init.php page wraps the ones installed before it, so features add
// theirs without knowing of one another.
void addInitPage(DemoServer& server, const std::string& m, DemoServer::PageHandler handler) {
  // Fetched before addPage() puts the new handler under the same name; afterwards the older one
  // could no longer be reached. The page added last is asked first.
  DemoServer::PageHandler previous = server.pageHandler("Init.php");
  server.addPage("Init.php", [m, handler = std::move(handler), previous](DemoServer& s, const Request& r) {
    if (r.paramOr("m") == m) return handler(s, r);
    if (previous) return previous(s, r);
    return Reply::withStatus(404, "no such page: " + r.paramOr("m"));
  });
}

// Written by signPage() and read by the showSign_Sign page.
constexpr const char* kSignCookie = "NIMBRASIGN";

// The value of cookie `name` in the request's Cookie header ("" when none).
std::string cookieValue(const Request& r, const std::string& name) {
  // Cuts the header at each semicolon and drops the leading spaces. In "a=1; NIMBRASIGN=k" the
  // second item becomes "NIMBRASIGN=k" and gives "k". Comparing with the "=" included keeps a
  // longer cookie name with the same beginning from matching.
  const std::string header = r.header("Cookie").value_or("");
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(pos, end - pos);
    const size_t first = item.find_first_not_of(' ');
    item = first == std::string::npos ? "" : item.substr(first);
    if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
    pos = end + 1;
  }
  return "";
}

// Handles both directions, told apart by `signIn`. The checks run in the order session, position,
// repeated sign, and the first that fails decides the error text.
Reply signPage(DemoServer& s, const Request& r, const std::shared_ptr<State>& state, bool signIn) {
  auto session = s.sessionOf(r);
  if (!session) return DemoServer::sessionExpired();
  const std::string latlng = r.paramOr("latlng");
  const std::string addr = r.paramOr("addr");
  std::lock_guard lock(state->mutex);
  // Recorded before the position and the state are checked, so signRecords() also returns signs
  // that were refused.
  state->records.push_back(SignRecord{session->key, signIn, latlng, addr});
  const bool isIn = state->signedIn.count(session->key) > 0;
  if (!validLatLng(latlng))
    return Reply::json(Value{{"result", "fail"}, {"error", chinese(r) ? "无法确定您的位置" : "Your position is unknown"}});
  // Equal flags mean a repeat: signing in while in, or signing out while out.
  if (signIn == isIn)
    return Reply::json(Value{{"result", "fail"},
                             {"error", signIn ? (chinese(r) ? "您已签到" : "You have signed in already")
                                              : (chinese(r) ? "您尚未签到" : "You have not signed in")}});
  // The state changes only here, after every check has passed. The reply's "signName" then offers
  // the opposite action.
  if (signIn) state->signedIn.insert(session->key);
  else state->signedIn.erase(session->key);
  // An address that is empty or a single space counts as none, and the message names the
  // coordinates instead.
  const std::string place = addr.empty() || addr == " " ? latlng : addr;
  const std::string msg = (signIn ? (chinese(r) ? "签到地点：" : "Signed in at ") : (chinese(r) ? "签退地点：" : "Signed out at ")) + place;
  Reply reply =
      Reply::json(Value{{"result", "success"}, {"msg", msg}, {"signName", signIn ? signOutText(r) : signInText(r)}});
  reply.headers.emplace_back("Set-Cookie", std::string(kSignCookie) + "=" + session->key + "; Path=/");
  return reply;
}

// A request without any session still gets the page, with "未登录" in place of the name.
Reply userCenterPage(DemoServer& s, const Request& r) {
  // Opened in a web view: the person is known by the login's cookie.
  auto session = s.sessionOf(r);
  // The session key of the request comes first; the cookie is tried only when that finds nothing.
  if (!session) session = s.session(cookieValue(r, DemoServer::kSessionCookie));
  const std::string name = session ? str(session->user, "name") : std::string();
  // The dumped JSON is placed inside a single-quoted script string below, so these texts must
  // contain no single quote or backslash.
  const Value menus = Value::array({Value{{"title", "修改密码"}, {"icon", ""}, {"url", "Nimbra/App/Init.php?m=userCenter_Home_System#password"}}});
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
      "<title>个人中心</title><script>function getMenus(){return '" +
      menus.dump() + "';}</script></head><body><h1>个人中心</h1><section><p>" +
      (name.empty() ? std::string("未登录") : htmlEscape(name)) + "</p></section></body></html>";
  return Reply::text(std::move(html), "text/html; charset=utf-8");
}

// A quick-create form: a title, a text and a button that sends them; the
// answer says what was created and offers another. (The schedule's entry
// names the schedule module instead, whose form the client has itself.)
Reply quickCreatePage(DemoServer& s, const Request& r) {
  std::string title;
  const std::string kind = r.paramOr("kind");
  // The title comes from the entry whose url carries this kind; if several do, the last one stays.
  // An empty kind is ruled out because "kind=" alone would be found in every url with a kind.
  for (const Value& entry : s.data("centre").value("quickcreate", Value::array()))
    if (!kind.empty() && str(entry, "url").find("kind=" + kind) != std::string::npos) title = str(entry, "title");
  if (title.empty()) return Reply::withStatus(404, "no such form");
  // The common beginning of the three answers below, up to and including the heading.
  const std::string head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
                           htmlEscape(title) +
                           "</title><script>function getMenus(){return '[]';}</script><style>"
                           "body{font-family:sans-serif;margin:0;padding:10px 12px}h1{font-size:17px}"
                           "label{display:block;color:#4a6fa5;font-size:13px;margin-top:10px}"
                           "input,textarea{width:100%;box-sizing:border-box;font-size:15px;padding:6px}"
                           "button{margin-top:14px;width:100%;font-size:16px;padding:9px;background:#0a62c9;"
                           "color:#fff;border:0;border-radius:4px}.done{color:#2b7a2b}</style></head><body><h1>" +
                           htmlEscape(title) + "</h1>";
  // The form's hidden "save" field leads back here, so one page both shows the form and answers
  // it. The entry is only echoed in the answer, not stored.
  if (r.paramOr("save") == "1") {
    const std::string subject = r.paramOr("subject");
    if (subject.empty())
      return Reply::text(head + "<p class=\"error\" id=\"result\">请填写标题</p><p><a href=\"quickcreate.jsp?kind=" +
                             htmlEscape(kind) + "\">返回</a></p></body></html>",
                         "text/html; charset=utf-8");
    return Reply::text(head + "<p class=\"done\" id=\"result\">已创建：" + htmlEscape(subject) +
                           "</p><p><a href=\"quickcreate.jsp?kind=" + htmlEscape(kind) + "\">再建一个</a></p></body></html>",
                       "text/html; charset=utf-8");
  }
  // The kind travels as a hidden field because a form sent with GET replaces the query of its
  // action address.
  return Reply::text(head + "<form id=\"form\" method=\"get\" action=\"quickcreate.jsp\">"
                            "<input type=\"hidden\" name=\"kind\" value=\"" + htmlEscape(kind) + "\">"
                            "<input type=\"hidden\" name=\"save\" value=\"1\">"
                            "<label for=\"subject\">标题</label><input id=\"subject\" name=\"subject\">"
                            "<label for=\"text\">内容</label><textarea id=\"text\" name=\"text\" rows=\"5\"></textarea>"
                            "<button id=\"send\" type=\"submit\">提交</button></form></body></html>",
                     "text/html; charset=utf-8");
}

}  // namespace

// Call it after the handlers it should wrap are installed, since the earlier Init.php and
// getworkcenter handlers are fetched during this call.
void installCentrePages(DemoServer& server) {
  auto state = std::make_shared<State>();
  {
    std::lock_guard lock(gStatesMutex);
    // A second installation on the same server replaces the entry, and signRecords() then starts
    // from an empty list.
    gStates[&server] = state;
  }

  addInitPage(server, "showSign_Sign", [state](DemoServer& s, const Request& r) {
    // The page carries no session key: the session is the one named by the
    // cookie the last sign of this client set (none: not signed in).
    std::string key = r.paramOr("sessionkey");
    // A key given as a parameter wins over the cookie.
    if (key.empty()) key = cookieValue(r, kSignCookie);
    bool in = false;
    {
      // The lock covers only the lookup; the reply is built without it.
      std::lock_guard lock(state->mutex);
      in = !key.empty() && state->signedIn.count(key) > 0;
    }
    return Reply::json(Value{{"isEnableCheckin", str(s.data("centre"), "isEnableCheckin")},
                             {"signName", in ? signOutText(r) : signInText(r)}});
  });
  addInitPage(server, "signIn_Sign",
              [state](DemoServer& s, const Request& r) { return signPage(s, r, state, true); });
  addInitPage(server, "signOut_Sign",
              [state](DemoServer& s, const Request& r) { return signPage(s, r, state, false); });
  addInitPage(server, "rightNewMenus_Create", [](DemoServer& s, const Request&) {
    return Reply::json(s.data("centre").value("quickcreate", Value::array()));
  });
  addInitPage(server, "userCenter_Home_System", &userCenterPage);
  server.addPage("quickcreate.jsp", &quickCreatePage);

  // Must be read before addMethod() below takes over the name.
  DemoServer::MethodHandler previous = server.methodHandler("getworkcenter");
  server.addMethod("getworkcenter", [previous](DemoServer& s, const Request& r) {
    if (r.paramOr("func") != "getCount") {
      if (previous) return previous(s, r);
      return Reply::error("unknown function", "999");
    }
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    const std::string category = r.paramOr("categoryid");
    const std::string userid = r.paramOr("userid");
    // A given user id selects that person's own table. A person without one gets an empty object,
    // not a count of "0".
    if (!userid.empty()) {
      // A colleague's counts, as the server has them: some numbers, some
      // texts, and no "count" at all for a category it does not count.
      const Value perUser = s.data("centre").value("userCounts", Value::object());
      const Value counts = perUser.is_object() ? perUser.value(userid, Value::object()) : Value::object();
      if (!counts.is_object()) return Reply::json(Value::object());
      if (!counts.contains(category)) return Reply::json(Value::object());
      // The value goes out with the JSON type it has in the data, unlike the session user's count
      // below, which is sent as text.
      return Reply::json(Value{{"count", counts[category]}});
    }
    const Value counts = s.data("centre").value("counts", Value::object());
    std::string count = str(counts, category.c_str());
    return Reply::json(Value{{"count", count.empty() ? "0" : count}});
  });
}

// Returns a copy, so the caller can read it while further signs arrive. A server without an entry
// gives an empty list.
std::vector<SignRecord> signRecords(const DemoServer& server) {
  std::shared_ptr<State> state;
  {
    std::lock_guard lock(gStatesMutex);
    auto it = gStates.find(&server);
    if (it == gStates.end()) return {};
    state = it->second;
  }
  std::lock_guard lock(state->mutex);
  return state->records;
}

// The handlers hold their own pointer to the State, so they keep working; only signRecords() no
// longer finds it.
void forgetCentre(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  gStates.erase(&server);
}

}  // namespace nimbra::server
