/*
 * Slides a picker's view over the host's page and takes it away again, either animated or at once.
 * The caller's shared pointer is the only record of the open sheet, so both ways of closing empty
 * it and a repeated call does nothing.
 */
#include "content/page/PersonPickerSheet.h"

#include "platform/base/ClassRegistry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace nimbra::page {

using platform::Rect;
using platform::Screen;

namespace {
constexpr double kSlideSeconds = 0.3;
}

std::shared_ptr<services::PersonPicker> showPersonPicker(platform::ViewController& host,
                                                         std::shared_ptr<services::SelectedPersonDelegate> delegate,
                                                         const std::string& link) {
  auto picker = platform::ClassRegistry::shared().create<services::PersonPicker>(services::classname::kBrowserView);
  if (!picker) return nullptr;
  auto controller = picker->viewController();
  if (!controller) return nullptr;
  auto pickerView = controller->view();
  // Starts one full screen height down, just out of sight: on a screen 800 high the top goes from
  // 800 to 0.
  pickerView->setFrame(Rect(0, Screen::height(), Screen::width(), Screen::height()));
  host.view()->addSubview(pickerView);
  host.addChildViewController(controller);
  controller->didMoveToParentViewController(&host);
  picker->setDelegate(std::move(delegate));
  picker->setUrlString(link);
  platform::Animation::animate(kSlideSeconds, [pickerView] {
    pickerView->setFrame(Rect(0, 0, Screen::width(), Screen::height()));
  });
  return picker;
}

void slideAwayPersonPicker(std::shared_ptr<services::PersonPicker>& picker) {
  // The caller's pointer is emptied before the slide begins, so a second call during those 0.3 s
  // finds null, and a new picker can already take its place.
  auto gone = std::exchange(picker, nullptr);
  if (!gone) return;
  auto controller = gone->viewController();
  if (!controller) return;
  auto pickerView = controller->view();
  platform::Animation::animate(
      kSlideSeconds, [pickerView] { pickerView->setFrame(Rect(0, Screen::height(), Screen::width(), Screen::height())); },
      [pickerView, controller](bool) {
        // The captured view and controller stay alive until the slide has ended; only then is the
        // sheet detached from the host.
        pickerView->removeFromSuperview();
        controller->willMoveToParentViewController(nullptr);
        controller->removeFromParentViewController();
      });
}

void dismissPersonPicker(std::shared_ptr<services::PersonPicker>& picker) {
  if (!picker) return;
  if (auto controller = picker->viewController()) {
    // Asking for view() could load a view just to remove it, hence the test first.
    if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
    controller->willMoveToParentViewController(nullptr);
    controller->removeFromParentViewController();
  }
  picker.reset();
}

}  // namespace nimbra::page
