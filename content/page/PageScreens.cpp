/*
 * Makes the screens a page link asks for through the class registry, fills each with its link,
 * delegate or data, and puts it on show; a class the registry cannot make ends the function early
 * with false or null. Browse list, palette and document viewer are presented by the caller's
 * controller, while a process screen goes onto the window through ProcessScreens. The "style"
 * default is shared state: presentPalette sets it, and clearPaletteStyle removes it only while
 * ProcessScreens shows nothing.
 */
#include "content/page/PageScreens.h"

#include "content/PageBridge.h"
#include "core/Session.h"
#include "core/ServerUrl.h"
#include "home/ProcessScreens.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "home/services/Workflow.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

namespace nimbra::page {

bool presentBrowseList(platform::ViewController& presenter,
                       std::shared_ptr<services::SelectedPersonDelegate> delegate, const std::string& link) {
  auto list = platform::ClassRegistry::shared().create<services::BrowseList>(services::classname::kQuelorCommonCtrl);
  if (!list) return false;
  list->setDelegate(std::move(delegate));
  list->setUrlString(link);
  auto controller = list->viewController();
  // False covers both a list without a controller and a presenter that refused.
  return controller && presenter.presentViewController(controller, true);
}

std::shared_ptr<services::Palette> presentPalette(platform::ViewController& presenter,
                                                  std::shared_ptr<services::PaletteDelegate> delegate,
                                                  const command::HandWrite& command) {
  auto palette =
      platform::ClassRegistry::shared().create<services::Palette>(services::classname::kDYPaletteViewController);
  if (!palette) return nullptr;
  auto controller = palette->viewController();
  // Checked before setStyle, so a palette that cannot be shown leaves no "style" behind.
  if (!controller) return nullptr;
  palette->setDelegate(std::move(delegate));
  // "nimbra:handWrite:2:save" has four fields and gives "2"; with three fields the setter is not
  // called at all.
  if (auto uploadType = command.uploadType()) palette->setUpLoadType(*uploadType);
  setStyle("1", true);
  (void)presenter.presentViewController(controller, true);
  return palette;
}

bool openProcessScreen(const platform::Value* info, const std::string& webURL) {
  // The push that brings a process screen in.
  constexpr double kProcessPushSeconds = 0.3;
  auto screen =
      platform::ClassRegistry::shared().create<services::ProcessScreen>(services::classname::kParentViewController);
  if (!screen) return false;
  if (info) screen->setDictionary(*info);
  screen->setWebURL(webURL);
  auto controller = screen->viewController();
  // The application's window: its delegate's, else the key window.
  platform::Window::Ptr window;
  if (auto delegate = platform::Application::shared().delegate()) window = delegate->window();
  if (!window) window = platform::Window::keyWindow();
  // True says only that the screen could be made: with no controller or no window nothing is
  // shown, yet the answer stays true.
  if (!controller || !window) return true;
  ProcessScreens::shared().show(window, controller, platform::TransitionSubtype::FromRight, kProcessPushSeconds);
  return true;
}

std::string workflowPageAddress(const std::string& link) {
  auto& data = Session::current();
  // Plain concatenation: the base URL has to bring its own trailing slash.
  ServerUrl base(data.getBaseServerURL() + "client.do");
  base.add("method", "getpage").addSessionKey();
  return bridge::workflowAddress(link, base.render(data.login().resultServerSessionKey()));
}

bool presentDocumentViewer(platform::ViewController& presenter, const platform::Value& info) {
  auto viewer =
      platform::ClassRegistry::shared().create<services::DocumentViewer>(services::classname::kDocumentsViewController);
  if (!viewer) return false;
  // The viewer is handed an object in every case; any other kind of value becomes an empty one.
  viewer->setDownloadDict(info.is_object() ? info : platform::Value::object());
  auto controller = viewer->viewController();
  if (!controller) return false;
  (void)presenter.presentViewController(platform::NavigationController::withRoot(controller), true);
  return true;
}

void setStyle(const std::string& value, bool synchronize) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)defaults.setString(value, services::kStyleDefaultsKey);  // kept in memory even when the file fails
  if (synchronize) defaults.synchronize();
}

bool processScreenOpen() { return ProcessScreens::shared().anyShown(); }

void clearPaletteStyle() {
  if (processScreenOpen()) return;
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // With nothing stored there is nothing to remove, and the synchronize is spared.
  if (!defaults.objectForKey(services::kStyleDefaultsKey)) return;
  (void)defaults.removeObjectForKey(services::kStyleDefaultsKey);
  defaults.synchronize();
}

}  // namespace nimbra::page
