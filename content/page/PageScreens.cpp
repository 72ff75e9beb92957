#include "content/page/PageScreens.h"

#include "core/MobileData.h"
#include "home/services/Home.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/UserDefaults.h"

namespace nimbra::page {

bool presentBrowseList(platform::ViewController& presenter,
                       std::shared_ptr<services::SelectedPersonDelegate> delegate, const std::string& link) {
  auto list = platform::ClassRegistry::shared().create<services::BrowseList>(services::classname::kQuelorCommonCtrl);
  if (!list) return false;
  list->setDelegate(std::move(delegate));
  list->setUrlString(link);
  auto controller = list->viewController();
  return controller && presenter.presentViewController(controller, true);
}

std::shared_ptr<services::Palette> presentPalette(platform::ViewController& presenter,
                                                  std::shared_ptr<services::PaletteDelegate> delegate,
                                                  const command::HandWrite& command) {
  auto palette =
      platform::ClassRegistry::shared().create<services::Palette>(services::classname::kDYPaletteViewController);
  if (!palette) return nullptr;
  auto controller = palette->viewController();
  if (!controller) return nullptr;
  palette->setDelegate(std::move(delegate));
  if (auto uploadType = command.uploadType()) palette->setUpLoadType(*uploadType);
  setStyle("1", true);
  (void)presenter.presentViewController(controller, true);
  return palette;
}

void setStyle(const std::string& value, bool synchronize) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)defaults.setString(value, services::kStyleDefaultsKey);  // kept in memory even when the file fails
  if (synchronize) defaults.synchronize();
}

bool processScreenOpen() {
  // Process screens lie straight on the window and are kept by the data
  // object; one that was closed has left the window.
  for (const auto& controller : MobileData::sharedInstance().parentVCArr)
    if (controller && controller->isViewLoaded() && controller->view()->superview()) return true;
  return false;
}

void clearPaletteStyle() {
  if (processScreenOpen()) return;
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  if (!defaults.objectForKey(services::kStyleDefaultsKey)) return;
  (void)defaults.removeObjectForKey(services::kStyleDefaultsKey);
  defaults.synchronize();
}

}  // namespace nimbra::page
