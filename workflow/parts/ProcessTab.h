#pragma once
// What the process screen needs of each of its four tabs (form, flow
// chart, status, attachments): the controller whose view goes into the
// content area, whether a load is running (its loading text and the timer
// that cycles it), a way to stop that load when another tab is chosen, and
// the load itself. The screen puts the tab views into its content area
// directly; their appearance events follow from the views entering and
// leaving the window.
#include <memory>

namespace platform {
class Label;
class Timer;
class ViewController;
}  // namespace platform

namespace nimbra::workflow {

class ProcessTab {
 public:
  virtual ~ProcessTab() = default;
  virtual std::shared_ptr<platform::ViewController> tabController() = 0;
  // The loading text over the tab and its 0.3 s timer; null when idle.
  virtual std::shared_ptr<platform::Label> loadLab() const = 0;
  virtual std::shared_ptr<platform::Timer> timer() const = 0;
  // A switch to another tab: the text leaves its view, the timer stops,
  // the request ends.
  virtual void stopLoading() = 0;
  // Loads the tab's content (the screen calls it when its marker is unset).
  virtual void load() = 0;
};

}  // namespace nimbra::workflow
