/*
 * Opens a column of buttons over a host view and reports the one tapped. Opening covers the host
 * with the menu, builds a button per item beside the start point and animates it to its own frame
 * and turn; closing takes the menu off the host, drops the buttons and posts a notification. The
 * open flag guards both ways, so a second open or close does nothing.
 */
#include "platform/ui/StackMenu.h"

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

StackMenu::StackMenu(std::vector<StackMenuItem> items, double itemHeight)
    : items_(std::move(items)), itemHeight_(itemHeight) {
  setBackgroundColor(Color::clear());
}

Rect StackMenu::itemFrame(size_t index) const {
  // Each item a little further left than the one below: the stack leans
  // the way it turns.
  const double lean = static_cast<double>(index) * 4;
  // With start (300, 400) and item height 50, item 1 gets x 300 - 130 - 4 = 166, y 400 - 100 = 300
  // and height 46, which leaves a gap of 4 above item 0.
  return Rect(start_.x - kItemWidth - lean, start_.y - static_cast<double>(index + 1) * itemHeight_, kItemWidth,
              itemHeight_ - 4);
}

void StackMenu::showFrom(const std::shared_ptr<View>& host, Point start) {
  if (!host || open_) return;
  start_ = start;
  setFrame(host->bounds());
  host->addSubview(shared_from_this());
  open_ = true;
  buttons_.clear();
  controls_.cancelAll();
  // The handlers below hold the menu weakly: its own buttons would otherwise lead back to it and
  // keep it alive.
  std::weak_ptr<StackMenu> weak = std::static_pointer_cast<StackMenu>(shared_from_this());
  for (size_t i = 0; i < items_.size(); ++i) {
    const Rect frame = itemFrame(i);
    auto button = std::make_shared<Button>(Rect(start.x - kItemWidth, start.y - itemHeight_, frame.width(), frame.height()));
    button->setBackgroundImage(items_[i].background);
    button->setAlpha(0);
    auto icon = std::make_shared<ImageView>(Rect(8, (frame.height() - 28) / 2, 28, 28));
    icon->setImage(items_[i].icon);
    button->addSubview(icon);
    auto title = std::make_shared<Label>(Rect(42, 0, frame.width() - 46, frame.height()));
    title->setBackgroundColor(Color::clear());
    title->setTextColor(Color::black());
    title->setFont(Font::systemFont(14));
    title->setAdjustsFontSizeToFitWidth(true);
    title->setText(items_[i].title);
    button->addSubview(title);
    const int index = static_cast<int>(i);
    controls_ += button->addTarget(
        [weak, index](Control&) {
          auto menu = weak.lock();
          if (!menu || !menu->open_) return;
          auto keep = menu;
          menu->close();
          if (menu->onSelect) menu->onSelect(index);
        },
        ControlEvent::TouchUpInside);
    addSubview(button);
    buttons_.push_back(button);
    const AffineTransform turn = AffineTransform::rotation(kFanStep * static_cast<double>(i + 1));
    Animation::animate(kOpenSeconds, [button, frame, turn] {
      button->setFrame(frame);
      button->setTransform(turn);
      button->setAlpha(1);
    });
  }
}

void StackMenu::close() {
  if (!open_) return;
  open_ = false;
  controls_.cancelAll();
  // Leaving the host can drop the last owner, so this reference keeps the menu alive until the
  // notification is posted.
  auto keep = shared_from_this();
  removeFromSuperview();
  buttons_.clear();
  NotificationCenter::defaultCenter().post(kStackMenuDidCloseNotification, this);
}

void StackMenu::touchesEnded(const Touches&) {
  // A tap beside the items.
  close();
}

}  // namespace platform
