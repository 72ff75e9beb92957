#pragma once

#include <memory>
#include <string>

#include "workflow/models/ProcessModel.h"

namespace platform {
class Label;
class Timer;
class View;
}  // namespace platform

namespace nimbra::workflow {

// The grey text a tab of the process screen shows while its data is on its
// way: "Loading Data" with its dots cycling on the clock, then the failure
// text once the load failed (a tap on the title loads again). The form,
// chart and status tabs each hold one.
class TabLoadingText {
 public:
  TabLoadingText() = default;
  TabLoadingText(const TabLoadingText&) = delete;
  TabLoadingText& operator=(const TabLoadingText&) = delete;
  ~TabLoadingText();

  // A fresh text at the top left of `view` (none when null), cycling from
  // its first step.
  void show(platform::View* view);
  // The text goes and the cycle stops.
  void drop();
  // The cycle stops and the text, if shown, says why the load failed
  // (`reason`, the failure's words; "" for none known) and that a tap on
  // the title loads again, `width` points wide.
  void fail(double width, const std::string& reason = "");

  std::shared_ptr<platform::Label> label() const { return label_; }
  std::shared_ptr<platform::Timer> timer() const { return timer_; }

 private:
  std::shared_ptr<platform::Label> label_;
  std::shared_ptr<platform::Timer> timer_;
  std::shared_ptr<LoadingCycle> cycle_ = std::make_shared<LoadingCycle>();
};

}  // namespace nimbra::workflow
