/*
 * Places the module's back bars and tab lists from one shared measure, statusInset, so that both
 * shift by the same 20 points between system versions.
 */
#include "microblog/parts/ScreenParts.h"

#include "microblog/parts/Dock.h"
#include "platform/base/Localization.h"
#include "platform/ui/Screen.h"

namespace nimbra::microblog {

using platform::Rect;

double statusInset() { return platform::Screen::systemMajorVersion() >= 7 ? 20 : 0; }

void prepareRoot(const platform::View::Ptr& root) {
  root->setFrame(Rect(0, 0, platform::Screen::width(), platform::Screen::height()));
  root->setBackgroundColor(platform::Color::white());
}

MyNavBar::Ptr addBackBar(const platform::View::Ptr& root, const std::string& title, std::function<void()> back) {
  (void)MyNavBar::createStatusBarForView(root);  // the strip stays in the view
  auto bar = MyNavBar::initWithBackBarFrame(
      Rect(0, statusInset(), platform::Screen::width(), kBarHeight), title,
      [back = std::move(back)](platform::Control&) { back(); }, false);
  root->addSubview(bar);
  return bar;
}

Rect tabListFrame() {
  // The top is 64 from system 7 on (20 + 44) and 44 before; it is taken off the height together
  // with the dock, so the list ends where the dock begins.
  const double top = statusInset() + kBarHeight;
  return Rect(0, top, platform::Screen::width(), platform::Screen::height() - top - DockController::kDockHeight);
}

MyNavBar::Ptr addTabBar(const platform::View::Ptr& root, const char* titleKey) {
  auto bar = MyNavBar::initWithFrame(Rect(0, 0, platform::Screen::width(), kBarHeight),
                                     platform::localizedString(titleKey));
  root->addSubview(bar);
  return bar;
}

}  // namespace nimbra::microblog
