#pragma once
// The screen that shows a login's module pages, as the login's hub sees it
// (the home's MainView): what the pages ask through the hub's notifications
// is handed to it, and the hub's logout takes its pages down.
//
// Main thread only.
#include <memory>
#include <string>

#include "core/ModuleAddress.h"
#include "platform/base/Value.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::hub {

class PageHost {
 public:
  virtual ~PageHost() = default;

  // ---- What the pages ask (each the notification of its name) ----
  // An item page for a list row or a page link, unless it is the one shown.
  virtual void refreshViewByList(const platform::Value& userInfo) = 0;
  // The item page's back: its list again.
  virtual void refreshViewByDetail(const platform::Value& userInfo) = 0;
  // The item page's own title buttons.
  virtual void refreshTitleBtnByDetail(const platform::Value& userInfo) = 0;
  // The map of a micro-blog entry's position.
  virtual void showMapView(const platform::Value& userInfo) = 0;
  // The drawer button of the title bar, when on screen.
  virtual void leftBtnCall(const platform::Value& userInfo) = 0;
  // An item of the module changed on the server ("refreshListByWeb"): the
  // list shown reloads the item's row, or its first page without one.
  virtual void reloadList(const ModuleAddress& address) = 0;
  // A native service for the item page shown now (hub::PageServices).
  virtual void serve(const std::string& name, const platform::Value& userInfo) = 0;

  // ---- The login's messages and its end ----
  // What presents a page over the module pages (the collaboration page of
  // a push).
  virtual std::shared_ptr<platform::ViewController> presenter() = 0;
  // The login ended: the host's native services stop, its pages go, and
  // the panel the schedule put on the window's root drawer goes while the
  // host is the centre shown. (The login screen is its container's to
  // show: LoginHub::setShowLogin.)
  virtual void loginEnded() = 0;
};

}  // namespace nimbra::hub
