#pragma once
// The empty day of a blog's day cell: a day for which the user wrote no
// entry shows "Unsubmit Weibo" with a reminder button, whose tap goes to
// the view's delegate (the cell, which sends the reminder through its
// screen). The button is offered for the last seven days only.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "microblog/models/Records.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace nimbra::microblog {

// The reminder button: its picture above, its title below.
class ZWButton : public platform::Button {
 public:
  explicit ZWButton(const platform::Rect& frame);
  std::string className() const override { return "ZWButton"; }
  platform::Rect imageRectForContentRect(const platform::Rect& contentRect) const override;
  platform::Rect titleRectForContentRect(const platform::Rect& contentRect) const override;
};

class NoReferViewDelegate {
 public:
  virtual ~NoReferViewDelegate() = default;
  virtual void NoReferViewbtnClick(platform::Button& button) = 0;
};

class NoReferView : public platform::View {
 public:
  static constexpr int kIconTag = 1;
  static constexpr int kReminderTag = 5;
  // Days back that still offer the reminder.
  static constexpr double kReminderDays = 7;
  // Where the day cell puts the reminder button.
  static constexpr platform::Rect kReminderFrame{195, 14, 28, 28};

  static std::shared_ptr<NoReferView> initWithFrame(const platform::Rect& frame);
  explicit NoReferView(const platform::Rect& frame);
  std::string className() const override { return "NoReferView"; }

  // Held weakly: the cell owns the view.
  void setDelegate(std::weak_ptr<NoReferViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<NoReferViewDelegate> delegate() const { return delegate_.lock(); }

  std::shared_ptr<ZWButton> btn;

  // The reminder's tap: to the delegate, when there is one.
  void buttonClick(platform::Button& button);

  // Shows `status`'s day as the day cell does: a day without an entry
  // (its createdate empty) takes `emptyDayFrame`, with the reminder at
  // kReminderFrame while the day is at most seven days back and hidden
  // beyond (or when its day cannot be read); a day with an entry takes
  // a zero frame.
  void showDay(const Status& status, const platform::Rect& emptyDayFrame);

 private:
  void setUp();
  std::weak_ptr<NoReferViewDelegate> delegate_;
  platform::Subscription action_;
};

// The reminder button's frame for a day without an entry: kReminderFrame
// while `workdate` is at most seven days back; none beyond, or for a day
// that cannot be read.
std::optional<platform::Rect> reminderFrame(const std::string& workdate);

}  // namespace nimbra::microblog
