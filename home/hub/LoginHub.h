#pragma once
// The running work of one login, without a view: made when the login's
// drawer container loads (after the login's hand-over), ended by the
// logout, or by its going with its drawer when another session's home
// replaces it. Everything it started ends with it.
//
// start() begins, in this order:
//   - the observation of the pages', the shell's and the core's
//     notifications (LoginNotifications), each handed to the part that
//     answers it or to the page host;
//   - the directory cache starting over, and the icon badge cleared for
//     servers from 4.59 on;
//   - the configuration fetched again (ConfigurationRefresh), whose answer
//     starts the update check (UpdateAlert) and the chat login (ChatStart);
//   - the module preload, 2 s on (ModulePreload);
//   - the per-user database opened with its tables;
//   - the repeating checks (LoginTimers): the directory tick, the
//     organisation and schedule refreshes, the calendar syncs.
// The pending push and server messages (PendingMessages) show at the start,
// over the login's first page, and each time the page host shows a page
// (pageShown).
//
// The module pages are a view it shows (PageHost, the home's MainView),
// handed to it with showPagesIn(); the hub holds it weakly. A per-login
// part receives the login's session from the hub, never reaches for it.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Value.h"

namespace nimbra {
class Session;
}  // namespace nimbra

namespace nimbra::hub {

class ChatStart;
class ConfigurationRefresh;
class LoginNotifications;
class LoginTimers;
class ModulePreload;
class PageHost;
class PendingMessages;
class UpdateAlert;

class LoginHub : public std::enable_shared_from_this<LoginHub> {
 public:
  // The name the drawer container makes it by (platform::ClassRegistry).
  static constexpr const char* kClassName = "LoginHub";

  explicit LoginHub(Session& session);
  ~LoginHub();
  LoginHub(const LoginHub&) = delete;
  LoginHub& operator=(const LoginHub&) = delete;

  Session& session() const { return session_; }

  void start();
  // The host of the module pages (none before, or when the build has none).
  void showPagesIn(std::weak_ptr<PageHost> pages);
  // The host showed a page: what is pending comes up.
  void pageShown();
  // What puts the login screen on top once the logout cleared the session:
  // the drawer container, which the login screen covers.
  void setShowLogin(std::function<void()> show) { showLogin_ = std::move(show); }
  // The hub's owner hears that the logout ended the login, so that it lets
  // the hub go.
  void setEnded(std::function<void()> ended) { ended_ = std::move(ended); }

  // "logout": the session ends here. Everything it left behind is cleared
  // at once, before the login screen shows; the server is told afterwards
  // by a request that no later clearing cancels, and its answer changes
  // nothing. A login begun quickly after keeps its own requests and caches.
  void logout();
  bool hasEnded() const { return !running_; }

  // The parts, while the login runs (null once it ended).
  LoginTimers* timers() const;
  ModulePreload* preload() const;
  PendingMessages* messages() const;
  UpdateAlert* update() const;

 private:
  struct Running;
  void received(const std::string& name, const platform::Value& userInfo);
  void clearIconBadge();

  Session& session_;
  std::weak_ptr<PageHost> pages_;
  std::function<void()> showLogin_;
  std::function<void()> ended_;
  std::unique_ptr<Running> running_;
};

}  // namespace nimbra::hub
