#include "home/hub/SessionEnd.h"

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/ServerCall.h"
#include "home/hub/HomeServer.h"
#include "home/services/MicroBlog.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/DownloadCache.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/DrawerController.h"
#include "platform/ui/Window.h"

namespace nimbra {

std::string SessionEnd::logoutURL(const Session& data) {
  // Rendered now: the key is cleared before the request goes out.
  return data.textOf(data.getLogoutURL());
}

void SessionEnd::beginLogout(Session& data) {
  platform::assertMainThread("SessionEnd::beginLogout");
  NetAccess::sharedNetAccess().reset();
  data.flow().setType(kLoggedOutType);
  // The login screen that follows says why this session ended and nothing
  // else: words that earlier replies left pending go with the session.
  std::string reason = data.login().sessionEndReason();
  data.login().setSessionEndReason("");
  data.login().setResultServerMessage(std::move(reason));
}

void SessionEnd::detachRootRightPanel(const platform::View& hubView) {
  // The window is reached through the main screen's own view: a main
  // screen that is not the shown centre is in no window.
  platform::View* root = const_cast<platform::View&>(hubView).rootView().get();
  auto window = dynamic_cast<platform::Window*>(root);
  if (!window) return;
  auto drawer = std::dynamic_pointer_cast<platform::DrawerController>(window->rootViewController());
  if (!drawer) return;
  auto panel = drawer->rightDrawerViewController();
  if (!panel) return;
  if (panel->isViewLoaded()) panel->view()->removeFromSuperview();
  panel->willMoveToParentViewController(nullptr);
  panel->removeFromParentViewController();
  drawer->setRightDrawerViewController(nullptr);
}

bool SessionEnd::clearSession(Session& data) {
  platform::assertMainThread("SessionEnd::clearSession");
  platform::HttpClient::shared().clearCookies();
  platform::DownloadCache::shared().clear(platform::CacheStorage::PerRun);
  const bool schedulesDeleted = data.deleteScheduleData().ok();
  data.stopOperation();
  data.flow().setLoadConfig(false);
  data.login().setLoginAutoLogin("0");
  NetAccess::globalCache()->clearCache();
  // The micro-blog's module entry was this login's: a later login sends
  // neither its module nor its scope until it opens its own.
  if (auto microBlog = services::Registry::get<services::MicroBlogModule>())
    microBlog->setModuleconfig(platform::Value());
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // A key that cannot be removed is still removed from memory; the file
  // follows at its next write.
  for (const char* key : {kDefaultsUserId, kDefaultsNewSchedule, kDefaultsPreload})
    (void)defaults.removeObjectForKey(key);
  return schedulesDeleted;
}

uint64_t SessionEnd::sendLogoutRequest(const std::string& url) {
  platform::assertMainThread("SessionEnd::sendLogoutRequest");
  // The key stays the one the address was made with: this request is about
  // the session that ended, never about one begun since. It goes a turn
  // after the logout, when the hub that ended may be gone: only the
  // request settings (language, time-out, certificates) are read now.
  return HomeServer(Session::current()).logOut(url);
}

}  // namespace nimbra
