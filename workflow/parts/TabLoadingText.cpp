/*
 * Runs one status label and the repeating timer that changes its words. show starts both afresh,
 * fail stops the timer but keeps the label for the message, and drop ends both.
 */
#include "workflow/parts/TabLoadingText.h"

#include <algorithm>

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/base/RunLoop.h"

namespace nimbra::workflow {

namespace {

constexpr double kLoadingStep = 0.3;
const char* const kFailureText = "The data load failure, point click the title to add load...";

}  // namespace

TabLoadingText::~TabLoadingText() {
  if (timer_) timer_->invalidate();
}

void TabLoadingText::show(platform::View* view) {
  drop();
  cycle_->reset();
  label_ = std::make_shared<platform::Label>(platform::Rect(5, 0, 200, 30));
  label_->setBackgroundColor(platform::Color::clear());
  label_->setTextColor(platform::Color::gray());
  label_->setFont(platform::Font::named("MicrosoftYaHei", 14));
  if (view) view->addSubview(label_);
  std::weak_ptr<platform::Label> weak = label_;
  // The handler holds the label weakly and shares the cycle, so a tick never touches this object.
  // A step without text leaves the label as it is.
  timer_ = platform::Timer::scheduled(kLoadingStep, true, [weak, cycle = cycle_](platform::Timer&) {
    auto label = weak.lock();
    if (auto text = cycle->step(); text && label) label->setText(platform::localizedString(*text));
  });
}

void TabLoadingText::drop() {
  if (label_) label_->removeFromSuperview();
  label_.reset();
  if (timer_) timer_->invalidate();
  timer_.reset();
}

// After drop there is no label, so a late failure writes nothing.
void TabLoadingText::fail(double width, const std::string& reason) {
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (!label_) return;
  // The reason first, then the way out; wrapped, as a server's words can
  // be long.
  const std::string retry = platform::localizedString(kFailureText);
  const std::string text = reason.empty() ? retry : reason + "\n" + retry;
  label_->setNumberOfLines(0);
  label_->setText(text);
  // Unlimited lines must be set before measuring. A text 52 points high gets 52, one of 18 gets
  // the minimum of 30.
  const double height = std::max(30.0, label_->sizeThatFits(platform::Size(width, 400)).height);
  label_->setFrame(platform::Rect(5, 0, width, height));
}

}  // namespace nimbra::workflow
