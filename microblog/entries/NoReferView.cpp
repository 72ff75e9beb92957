/*
 * Shows the placeholder of a day without an entry, with its reminder button. showDay picks the
 * view's frame from the record and asks reminderFrame whether the button is still due; a tap runs
 * through the target made in setUp to buttonClick and on to the delegate. setUp needs a shared_ptr
 * to own the view already, so views are made through initWithFrame.
 */
#include "microblog/entries/NoReferView.h"

#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

// ---------------------------------------------------------------------------

ZWButton::ZWButton(const Rect& frame) : Button(frame, platform::ButtonType::Custom) {
  setImage(platform::Image::named("blog_remind1.png"));
  setTitle(platform::localizedString("Reminder"));
  const Color blue = Color::rgb255(12, 97, 252);
  setTitleColor(blue);
  // The same blue while pressed, so the title keeps its colour under a finger.
  setTitleColor(blue, platform::ControlState::Highlighted);
  titleLabel()->setFont(platform::Font::named("MicrosoftYaHei", 10));
  titleLabel()->setTextAlignment(platform::TextAlignment::Center);
}

Rect ZWButton::imageRectForContentRect(const Rect& r) const { return Rect(r.minX(), r.minY(), 18, 18); }

// The extra 10 points of width go to the left, and the right edge stays. A content rect of 0, 0,
// 28, 28 gives the title -10, 10, 38, 28, whose middle is at x = 9, as is the middle of the
// picture 18 wide.
Rect ZWButton::titleRectForContentRect(const Rect& r) const {
  return Rect(r.minX() - 10, r.minY() + 10, r.width() + 10, r.height());
}

// ---------------------------------------------------------------------------

std::shared_ptr<NoReferView> NoReferView::initWithFrame(const Rect& frame) {
  auto view = std::make_shared<NoReferView>(frame);
  view->setUp();
  return view;
}

NoReferView::NoReferView(const Rect& frame) : View(frame) {}

void NoReferView::setUp() {
  setBackgroundColor(Color::white(246.0 / 255));
  auto icon = std::make_shared<platform::ImageView>(Rect(100, 19, 12, 12));
  icon->setTag(kIconTag);
  icon->setImage(platform::Image::named("blog_unsubmit_icon.png"));
  icon->setBackgroundColor(Color::clear());
  addSubview(icon);
  auto label = std::make_shared<platform::Label>(Rect(115, 15, 70, 20));
  label->setText(platform::localizedString("Unsubmit Weibo"));
  label->setBackgroundColor(Color::clear());
  label->setFont(platform::Font::systemFont(12));
  label->setTextColor(Color::white(184.0 / 255));
  label->setTextAlignment(platform::TextAlignment::Center);
  addSubview(label);
  btn = std::make_shared<ZWButton>(Rect());
  btn->setTag(kReminderTag);
  // Weak because the view owns the button and its target: a strong pointer would let the view keep
  // itself alive.
  std::weak_ptr<NoReferView> weak = std::static_pointer_cast<NoReferView>(shared_from_this());
  action_ = btn->addTarget(
      [weak](platform::Control& control) {
        auto view = weak.lock();
        auto button = dynamic_cast<platform::Button*>(&control);
        if (view && button) view->buttonClick(*button);
      },
      platform::ControlEvent::TouchUpInside);
  addSubview(btn);
}

void NoReferView::buttonClick(platform::Button& button) {
  if (auto d = delegate()) d->NoReferViewbtnClick(button);
}

std::optional<Rect> reminderFrame(const std::string& workdate) {
  const auto days = StatusTool::getNumberFromDateString(workdate);
  // Exactly 7 days back still gets the frame; 7.5 does not.
  if (!days || *days > NoReferView::kReminderDays) return std::nullopt;
  return NoReferView::kReminderFrame;
}

void NoReferView::showDay(const Status& status, const Rect& emptyDayFrame) {
  if (!status.createdate.empty()) {
    setFrame(Rect());
    return;
  }
  setFrame(emptyDayFrame);
  const auto frame = reminderFrame(status.workdate);
  // Without a frame the button is hidden and keeps the one it had.
  btn->setHidden(!frame);
  if (frame) btn->setFrame(*frame);
}

}  // namespace nimbra::microblog
