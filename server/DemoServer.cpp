#include "server/DemoServer.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "server/DemoDownloads.h"
#include "server/DemoCentre.h"
#include "server/DemoHome.h"
#include "server/DemoLists.h"
#include "server/DemoLoginRoad.h"
#include "server/DemoItemPages.h"
#include "server/DemoMicroBlog.h"
#include "server/DemoMicroBlogAttention.h"
#include "server/DemoMicroBlogTimeline.h"
#include "server/DemoMicroBlogEntries.h"
#include "server/DemoAccounts.h"
#include "server/DemoBrowse.h"
#include "server/DemoClientUpgrade.h"
#include "server/DemoQrLogin.h"
#include "server/DemoRoomFiles.h"
#include "server/DemoUploads.h"
#include "server/DemoWorkflowCharts.h"
#include "server/DemoWorkflowForms.h"
#include "server/DemoConversation.h"
#include "server/DemoHandwriting.h"
#include "server/DemoDirectory.h"
#include "server/DemoNewProcess.h"
#include "server/DemoSchedule.h"
#include "server/Png.h"

#ifndef NIMBRA_DEMO_DATA_DIR
#define NIMBRA_DEMO_DATA_DIR "server/demo"
#endif

namespace nimbra::server {

using platform::Value;

std::string defaultDataDir() { return NIMBRA_DEMO_DATA_DIR; }

namespace {

// One path segment or a relative path of safe segments: nothing can climb
// out of the data folder.
bool isSafeRelative(const std::string& rel) {
  if (rel.empty() || rel.front() == '/') return false;
  std::stringstream ss(rel);
  std::string seg;
  while (std::getline(ss, seg, '/'))
    if (seg.empty() || seg == "." || seg == ".." || seg.find('\0') != std::string::npos) return false;
  return rel.back() != '/';
}

std::string contentTypeFor(const std::string& name) {
  auto dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "json") return "application/json; charset=utf-8";
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

std::string str(const Value& object, const char* key) {
  return platform::stringOf(object, key);
}

}  // namespace

// The login method, with the demo users' second proofs.
struct DemoLogin {
  static Reply handle(DemoServer& server, const Request& request) {
    const Value& usersDoc = server.data("users");
    const std::string loginId = request.paramOr("loginid");
    const std::string password = request.paramOr("password");
    const Value* user = nullptr;
    if (usersDoc.is_object() && usersDoc.contains("users") && usersDoc["users"].is_array())
      for (const auto& u : usersDoc["users"])
        if (str(u, "loginid") == loginId) user = &u;
    if (!user || str(*user, "password") != password)
      return Reply::error("登录名或密码错误", "101");

    // A second proof: the first number asks, the second follows a wrong answer.
    const std::string challenge = str(*user, "challenge");
    struct Kind {
      const char* name;
      const char* param;
      const char* ask;
      const char* retry;
      const char* askText;
      const char* retryText;
    };
    static const Kind kinds[] = {
        {"captcha", "authcode", "112", "113", "请输入验证码", "验证码错误,请重新输入"},
        {"dynapass", "dynapass", "100", "106", "请输入动态密码", "动态密码错误,请重新输入"},
        {"tokenpass", "tokenpass", "108", "109", "请输入令牌口令", "令牌口令错误,请重新输入"},
    };
    for (const Kind& kind : kinds) {
      if (challenge != kind.name) continue;
      std::string expected = str(*user, "answer");
      if (challenge == "captcha" && expected.empty()) expected = str(usersDoc, "captcha");
      const std::string given = request.paramOr(kind.param);
      if (given.empty()) return Reply::error(kind.askText, kind.ask);
      if (given != expected) return Reply::error(kind.retryText, kind.retry);
    }

    Value reply = server.data("login");
    if (!reply.is_object()) reply = Value::object();
    const std::string key = server.openSession(loginId, *user);
    reply["sessionkey"] = key;
    if (!str(*user, "headpic").empty()) reply["headpic"] = str(*user, "headpic");
    const Value& config = server.data("config");
    if (config.is_object() && config.contains("config") && !reply.contains("version"))
      reply["version"] = str(config["config"], "version");
    Reply answer = Reply::json(reply);
    // The server's own pages (the user centre) know the person by the
    // session cookie, as the web views send no session key.
    answer.headers.emplace_back("Set-Cookie", std::string(DemoServer::kSessionCookie) + "=" + key + "; Path=/");
    return answer;
  }
};

DemoServer::DemoServer(std::string dataDir) : dataDir_(std::move(dataDir)) { installDefaults(); }

DemoServer::~DemoServer() {
  forgetUploads(*this);
  forgetCentre(*this);
  forgetConversations(*this);
  forgetDirectory(*this);
  forgetNewProcess(*this);
  forgetSchedule(*this);
  forgetMicroBlog(*this);
  forgetMicroBlogTimeline(*this);
  forgetMicroBlogEntries(*this);
  forgetRoomFiles(*this);
}

void DemoServer::installDefaults() {
  addPage("client.do", [](DemoServer& s, const Request& r) { return s.clientDo(r); });

  addMethod("getconfig", [](DemoServer& s, const Request&) {
    const Value& config = s.data("config");
    if (config.is_null()) return Reply::error("no configuration", "001");
    return Reply::json(config);
  });
  addMethod("login", &DemoLogin::handle);
  addMethod("logout", [](DemoServer& s, const Request& r) {
    s.closeSession(r.paramOr("sessionkey"));
    return Reply::json(Value{{"result", "1"}});
  });

  addPage("authcode.do", [](DemoServer& s, const Request&) {
    std::string code = str(s.data("users"), "captcha");
    if (code.empty()) code = "0000";
    Reply reply = Reply::bytes(captchaPng(code), "image/png");
    reply.headers.emplace_back("Cache-Control", "no-cache");
    return reply;
  });

  addPage("downloadpic.do", [](DemoServer& s, const Request& r) {
    // Pictures by file id or by server path, as the demo data's images.json maps them.
    const Value& images = s.data("images");
    std::string file;
    if (auto id = r.param("fileid"); id && images.is_object() && images.contains("fileid"))
      file = str(images["fileid"], id->c_str());
    if (file.empty())
      if (auto url = r.param("url"); url && images.is_object() && images.contains("url"))
        file = str(images["url"], url->c_str());
    if (file.empty() || !isSafeRelative(file)) return Reply::withStatus(404, "no such picture");
    auto bytes = s.dataFile("images/" + file);
    if (!bytes) return Reply::withStatus(404, "no such picture");
    return Reply::bytes(std::move(*bytes), contentTypeFor(file));
  });

  // Module lists and pages, the current user and the session probe.
  installListMethods(*this);
  // The re-login and the push badge.
  installLoginRoad(*this);
  // Uploaded files and voice clips.
  installUploads(*this);
  // Attachments.
  installDownloads(*this);
  // Item pages in the page bridge's vocabulary.
  installItemPages(*this);
  // The server lists of the forms' browse links.
  installBrowsePages(*this);
  // Workflow requests' form pages.
  installWorkflowForms(*this);
  // Their flow charts and status.
  installWorkflowCharts(*this);
  installWorkflowStatus(*this);
  // Related accounts and the account switch.
  installAccountSwitch(*this);
  // The maker's update page and its change notes.
  installClientUpgrade(*this);
  // Logins on a computer confirmed by a scanned QR code.
  installQrLogin(*this);
  // The home after login: counts, server pages, menu icons.
  installHomePages(*this);
  // The personal centre: sign in and out, quick-create entries, counts.
  installCentrePages(*this);
  // The handwriting palette's picture.
  installHandwriting(*this);
  // Conversations of module items: messages, the people's pictures.
  installConversations(*this);
  // The organisation directory's table sync.
  installDirectory(*this);
  // The schedule module: the user's entries, saves, deletes and finishes.
  installSchedule(*this);
  // New requests and the workflow alert settings (wraps the directory's
  // syncData).
  installNewProcess(*this);
  // The micro-blog's operation page and its entries' pictures.
  installMicroBlog(*this);
  // Its attention lists, groups and applications to read a blog.
  installMicroBlogAttention(*this);
  // Its home timeline: counts, pages, marking read, comments and ratings.
  installMicroBlogTimeline(*this);
  // Its entry editor: picture registrations, saves and updates.
  installMicroBlogEntries(*this);
  // The shared files of chat rooms (wraps "postjson" and "download.do").
  installRoomFiles(*this);
}

void DemoServer::addMethod(const std::string& name, MethodHandler handler) {
  std::lock_guard lock(mutex_);
  methods_[name] = std::move(handler);
}

DemoServer::MethodHandler DemoServer::methodHandler(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = methods_.find(name);
  return it == methods_.end() ? MethodHandler() : it->second;
}

DemoServer::PageHandler DemoServer::pageHandler(const std::string& page) const {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(page);
  return it == pages_.end() ? PageHandler() : it->second;
}

void DemoServer::addPage(const std::string& page, PageHandler handler) {
  std::lock_guard lock(mutex_);
  pages_[page] = std::move(handler);
}

Reply DemoServer::handle(const Request& request) {
  PageHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(request.page());
    if (it != pages_.end()) handler = it->second;
  }
  if (!handler) return Reply::withStatus(404, "not found: " + request.path);
  const std::string key = request.paramOr(WriteKeys::kField);
  if (!key.empty())
    if (auto session = sessionOf(request))
      return writeKeys_.answer(session->loginId, key, [&] { return handler(*this, request); });
  return handler(*this, request);
}

Reply DemoServer::clientDo(const Request& request) {
  const std::string method = request.paramOr("method");
  MethodHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = methods_.find(method);
    if (it != methods_.end()) handler = it->second;
    else unknown_.push_back(method);
  }
  if (!handler) {
    std::fprintf(stderr, "demo server: unknown method \"%s\" (%s %s)\n", method.c_str(),
                 request.method.c_str(), request.target.c_str());
    return Reply::error("unknown method: " + method, "999");
  }
  return handler(*this, request);
}

const Value& DemoServer::data(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = data_.find(name);
  if (it != data_.end()) return it->second;
  Value v;  // null
  if (isSafeRelative(name + ".json")) {
    std::ifstream in(dataDir_ + "/" + name + ".json", std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      v = platform::parseJson(ss.str());
      if (v.is_discarded()) v = Value();
    }
  }
  return data_.emplace(name, std::move(v)).first->second;
}

void DemoServer::useData(const std::string& name, const std::string& file) {
  Value replacement = data(file);
  std::lock_guard lock(mutex_);
  data_[name] = std::move(replacement);
}

std::optional<std::string> DemoServer::dataFile(const std::string& relative) const {
  if (!isSafeRelative(relative)) return std::nullopt;
  std::ifstream in(dataDir_ + "/" + relative, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string DemoServer::openSession(const std::string& loginId, const Value& user) {
  static std::mt19937_64 rng(std::random_device{}());
  std::lock_guard lock(mutex_);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016llX%04llX", static_cast<unsigned long long>(rng()),
                ++sessionCounter_ & 0xFFFF);
  Session s{buf, loginId, user};
  sessions_[s.key] = s;
  return s.key;
}

std::optional<Session> DemoServer::session(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(key);
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

std::optional<Session> DemoServer::sessionOf(const Request& request) const {
  return session(request.paramOr("sessionkey"));
}

bool DemoServer::moveSession(const std::string& key, const std::string& loginId, const Value& user) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(key);
  if (it == sessions_.end()) return false;
  it->second.loginId = loginId;
  it->second.user = user;
  return true;
}

bool DemoServer::closeSession(const std::string& key) {
  std::lock_guard lock(mutex_);
  return sessions_.erase(key) > 0;
}

std::vector<std::string> DemoServer::unknownMethods() const {
  std::lock_guard lock(mutex_);
  return unknown_;
}

Reply DemoServer::sessionExpired() { return Reply::error("会话已过期,请重新登录", "005"); }

}  // namespace nimbra::server
