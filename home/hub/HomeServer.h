#pragma once
// The home's server: the calls of the hub, the personal centre and the
// login code, one function per server method.
//
//   configuration  GET  <configuration address>           (the shell's request)
//   module preload GET  <first list page, or the module's page>, kept in the
//                       download cache for the cache time, across launches
//   quick create   GET  <base>/Nimbra/App/Init.php?m=rightNewMenus_Create
//   code login     GET  <base>mobile/plugin/login/QCLoginManagerOperation.jsp?loginkey
//                       (no session: never recovered, never cached)
//   logout         GET  <the logout address of the session that ended>
//                       (straight on the HTTP client, never recovered)
//
// Requests carry the screens' settings (Accept-Language, the serverTimeOut
// time-out, the certificate policy) and go through the server road; each
// call ends its completion exactly once, on the main thread, with a Result
// whose failure says why in the words a user reads (core/FailureWords.h).
// A cancelled call ends with Cancelled, which no screen shows.
//
// The object holds only the session it asks for (the one its owner was
// made for); the models that own it keep the ids of their calls. Main
// thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "core/ServerCall.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace nimbra {

class Session;

// One entry of the personal centre's quick-create bar, as the server lists
// it: its caption and the address of its page.
struct QuickCreateEntry {
  std::string title;
  std::string url;
  bool operator==(const QuickCreateEntry&) const = default;
};

class HomeServer {
 public:
  template <class T>
  using Done = std::function<void(platform::Result<T>)>;

  static constexpr const char* kQuickCreatePath = "/Nimbra/App/Init.php?m=rightNewMenus_Create";
  static constexpr const char* kCodeLoginPage = "mobile/plugin/login/QCLoginManagerOperation.jsp";

  explicit HomeServer(Session& session) : session_(session) {}

  // Modules whose page is preloaded instead of a first list page.
  static bool isPageModule(const std::string& module);

  // ---- The requests, as they go out ----
  ServerRequest preloadRequest(const ModuleAddress& module) const;
  ServerRequest quickCreateRequest() const;
  ServerRequest codeLoginRequest(const std::string& loginKey) const;
  ServerRequest logoutRequest(const std::string& url) const;

  // ---- The calls; each returns its id (for cancel) ----
  // The server's configuration. Any answer counts (the session keeps
  // what is one): success is the reply as it came; only no answer fails.
  uint64_t loadConfiguration(Done<ServerReply> done) const;
  // Fetches the module's first list page (or its page) into the download
  // cache, where the list and the page find it. Nothing is read: any page
  // sent with a status below 400 succeeds.
  uint64_t preloadModule(const ModuleAddress& module, Done<void> done) const;
  // The personal centre's quick-create entries: the list a page sent with
  // a success status holds (a page that holds no list: none); an error
  // status or no answer fails.
  uint64_t loadQuickCreateEntries(Done<std::vector<QuickCreateEntry>> done) const;
  // The entries of such a page, in its order: one for each element of its
  // list (an element that is no object gives an entry without caption or
  // page), none when the page holds no list.
  static std::vector<QuickCreateEntry> readQuickCreateEntries(const platform::Value& json);
  // Completes the login of a scanned code on the server: it answers "1"
  // (blanks around it aside) when it did; any other answer is its
  // refusal (ServerError), no answer or an error status fails with why.
  uint64_t confirmCodeLogin(const std::string& loginKey, Done<void> done) const;
  // Tells the server the session at `url` ended. `url` is rendered with
  // the key of that session, which is cleared before the call goes out:
  // the call is about the session that ended, never about one begun since.
  // Its answer changes nothing; `done` may be empty.
  uint64_t logOut(const std::string& url, Done<void> done = nullptr) const;

  static void cancel(uint64_t call);

 private:
  uint64_t send(ServerRequest request, ServerCall::Completion done,
                ServerReplyKind expect = ServerReplyKind::Json) const;

  Session& session_;
};

}  // namespace nimbra
