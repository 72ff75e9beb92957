#pragma once
// The workflow's process screens (services::ProcessScreen) lie straight on
// the application window, above the drawer and whatever it shows. Their
// openers (the module list, the page bridge, the push road, the speech
// assistant, the new-process picker) lay each one on the window here, and
// here it is kept for as long as it shows: while its view lies on the
// window. Its own back takes its view away; the screen is then let go at
// the next opening or look. Nothing else keeps a process screen (the core
// keeps none).
//
// One per process, never destroyed: screens still shown at the program's
// end are not torn down after the view layer's own statics. A new session
// of the tests (platform::runResetHooks) starts with none.
//
// Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/Animation.h"

namespace platform {
class ViewController;
class Window;
}  // namespace platform

namespace nimbra {

class ProcessScreens {
 public:
  static ProcessScreens& shared();

  // Lays `controller`'s view on `window` with a push from `from` lasting
  // `seconds`, and keeps the screen while it shows.
  void show(const std::shared_ptr<platform::Window>& window, const std::shared_ptr<platform::ViewController>& controller,
            platform::TransitionSubtype from, double seconds);
  // Keeps a screen whose view its opener laid on the window itself.
  void keep(const std::shared_ptr<platform::ViewController>& controller);
  // The screens that show, in the order they were opened.
  std::vector<std::shared_ptr<platform::ViewController>> shown();
  bool anyShown() { return !shown().empty(); }

 private:
  ProcessScreens() = default;
  // Lets go of the screens whose views left the window.
  void letGoOfClosed();

  std::vector<std::shared_ptr<platform::ViewController>> screens_;
};

}  // namespace nimbra
