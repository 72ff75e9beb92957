#pragma once
// The end of a session: what the login hub's logout does besides ending
// its own parts and taking down the screens of the login. Each function
// works on the session it is handed, the one that is ending.
//
// The session is cleared at once, before the login screen shows, and the
// server is told afterwards by a request outside every queue that the
// clearing cancels; its answer, or its failure, changes nothing. (Clearing
// only when the answer came wiped whatever a quick new login had started
// meanwhile: its requests, its caches, its schedules.)
//
// The hub's logout, in order:
//   const std::string url = SessionEnd::logoutURL(session);  // before anything changes
//   SessionEnd::beginLogout(session);                        // helper reset, type 111, the reason
//   ... the hub's parts stop; the pages go, and with them
//   SessionEnd::detachRootRightPanel(*view());               // the schedule's side panel
//   SessionEnd::clearSession(session);
//   ... the login screen goes on top ...
//   dispatchMain([url] { SessionEnd::sendLogoutRequest(url); });
//   session.flow().setIsLogOut(true);
//
// Main thread only.
#include <cstdint>
#include <string>

namespace platform {
class View;
}  // namespace platform

namespace nimbra {

class Session;

class SessionEnd {
 public:
  // The marker the login screen reads after a logout (the session's flow().type()).
  static constexpr int kLoggedOutType = 111;
  // User defaults of the session, removed at logout.
  static constexpr const char* kDefaultsUserId = "userid";
  static constexpr const char* kDefaultsNewSchedule = "newschedule";
  static constexpr const char* kDefaultsPreload = "preload";

  // The logout address for the session (its key, the configured
  // context path), as text: the key it names is cleared before it is sent.
  static std::string logoutURL(const Session& session);

  // The request helper cancels its work and makes its caches anew; the
  // session is marked as logged out for the login screen (type 111),
  // and the only words left for it are the reason the session was ended
  // with (Session::endSession), none after the user's own logout.
  static void beginLogout(Session& session);

  // The side panel the schedule installs as the right panel of the window's
  // root drawer is taken away, but only while `hubView` (the main screen's
  // view) is in that window: while another centre is shown the panel stays.
  static void detachRootRightPanel(const platform::View& hubView);

  // Everything the session left behind, at once: the HTTP client's cookies,
  // the download cache's per-run replies (lasting ones stay), the user's
  // stored schedules (SCHEDULEDATA, one transaction), the session's
  // queued requests, the configuration-loaded flag (NO), the auto-login
  // setting ("0"), the global key-value cache (directory lists, schedules,
  // prefetched pages and their stamps), the micro-blog's module entry and
  // the user defaults "userid", "newschedule" and "preload". False when the
  // schedules could not be
  // deleted (everything else is cleared all the same).
  [[nodiscard]] static bool clearSession(Session& session);

  // Tells the server: a GET of `url`, straight on the HTTP client (not on
  // a queue a later clearing would cancel), without the session recovery
  // (an expired session is what logging out wants). The reply is not read.
  // Returns the call's id.
  static uint64_t sendLogoutRequest(const std::string& url);
};

}  // namespace nimbra
