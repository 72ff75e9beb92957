/*
 * Holds the process screens that lie on the window, so that each lives while its view shows. An
 * opener either has its screen laid on the window and kept in one call, or lays the view itself
 * and only hands the screen over. No event reports a closed screen: each new opening and each look
 * at the list first sorts out those whose view has left its superview.
 */
#include "home/ProcessScreens.h"

#include <algorithm>
#include <iterator>

#include "platform/base/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace nimbra {

ProcessScreens& ProcessScreens::shared() {
  // Never destroyed (see the header); a reset of the tests empties it.
  static ProcessScreens* instance = [] {
    auto* made = new ProcessScreens();
    // The hook keeps a bare pointer, which stays valid because the instance is never deleted.
    platform::registerResetHook([made] { made->screens_.clear(); });
    return made;
  }();
  return *instance;
}

void ProcessScreens::show(const std::shared_ptr<platform::Window>& window,
                          const std::shared_ptr<platform::ViewController>& controller,
                          platform::TransitionSubtype from, double seconds) {
  platform::assertMainThread("ProcessScreens::show");
  if (!window || !controller) return;
  auto push = platform::Transition::make(platform::TransitionType::Push, from);
  push->duration = seconds;
  push->timing = platform::MediaTiming::EaseInEaseOut;
  // The push goes onto the window before the view is added, so that the adding is what it
  // animates.
  platform::LayerAnimations::add(window, push);
  window->addSubview(controller->view());
  keep(controller);
}

void ProcessScreens::keep(const std::shared_ptr<platform::ViewController>& controller) {
  platform::assertMainThread("ProcessScreens::keep");
  letGoOfClosed();
  // A null controller still gets the closed screens dropped; it is only not added.
  if (controller) screens_.push_back(controller);
}

std::vector<std::shared_ptr<platform::ViewController>> ProcessScreens::shown() {
  platform::assertMainThread("ProcessScreens::shown");
  letGoOfClosed();
  return screens_;
}

void ProcessScreens::letGoOfClosed() {
  // The closed ones end after the list is whole again: a screen's end may
  // look at the list itself.
  std::vector<std::shared_ptr<platform::ViewController>> closed;
  auto shows = [](const std::shared_ptr<platform::ViewController>& screen) {
    // A view on any superview counts as shown. The loaded test comes first, so view() is not asked
    // of a screen that has none.
    return screen->isViewLoaded() && screen->view()->superview();
  };
  // With A and C shown and B closed, the list A, B, C becomes A, C and then B: the shown ones keep
  // their opening order. B moves to the local list, its empty slot is erased, and B is released on
  // return.
  auto end = std::stable_partition(screens_.begin(), screens_.end(), shows);
  closed.assign(std::make_move_iterator(end), std::make_move_iterator(screens_.end()));
  screens_.erase(end, screens_.end());
}

}  // namespace nimbra
