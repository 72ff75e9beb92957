/*
 * Lays out equal-width tab labels with a marker and a badge, and redraws them on request. make
 * gives each label its index as tag; choose matches that tag for the colour and uses the same
 * number to place the marker, so tags and positions must stay equal. Taps go straight to the
 * delegate, and the bar changes its tab only through choose.
 */
#include "im/home/ChatTabBar.h"

#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"

namespace nimbra::im {

using platform::Color;
using platform::Rect;

namespace {
const Color kBlue = Color::rgb255(1, 122, 253);
}  // namespace

// Needs at least one title, as widths are W / count. Four titles in 320 points give labels 80
// wide, the third at 160.
std::shared_ptr<ChatTabBar> ChatTabBar::make(const Rect& frame, const std::vector<std::string>& titles,
                                             const std::shared_ptr<itemBarlableDelegate>& delegate) {
  auto bar = std::make_shared<ChatTabBar>(frame);
  bar->setUserInteractionEnabled(true);
  bar->setClipsToBounds(true);
  bar->layer().borderWidth = 0.5;
  bar->layer().borderColor = Color::rgb255(168, 168, 168);
  bar->setBackgroundColor(Color::white());
  const double W = frame.width();
  const double count = static_cast<double>(titles.size());
  for (size_t i = 0; i < titles.size(); ++i) {
    auto label = std::make_shared<itemBarlable>(Rect(static_cast<double>(i) * W / count, 0, W / count, kHeight));
    label->setTag(static_cast<int64_t>(i));
    label->setItemBardelegate(delegate);
    label->setBackgroundColor(Color::clear());
    label->setText(titles[i]);
    label->setFont(platform::Font::named("MicrosoftYaHei", 15));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setTextColor(i == 0 ? kBlue : Color::gray());
    bar->items.push_back(label);
    bar->addSubview(label);
  }
  bar->marker = std::make_shared<platform::View>(Rect(0, kHeight - 5, W / count, 5));
  bar->marker->setBackgroundColor(kBlue);
  // Index 1 puts the marker just above the first label and behind the later ones.
  bar->insertSubview(bar->marker, 1);
  return bar;
}

// A `k` that matches no tag leaves all labels grey. The count falls back to 1 so that an empty bar
// does not divide by zero.
void ChatTabBar::choose(int k) {
  for (const auto& label : items) label->setTextColor(label->tag() == k ? Color::rgb255(16, 99, 255) : Color::gray());
  const double W = frame().width();
  const double count = static_cast<double>(items.empty() ? 1 : items.size());
  auto moved = marker;
  platform::Animation::animate(0.15, [moved, k, W, count] {
    moved->setFrame(Rect(k * W / count, kHeight - 5, W / count, 5));
  });
}

void ChatTabBar::setBadge(const std::string& text) {
  // The same count again (every text a chat home with a search receives
  // tells it twice): the badge stays, at the label's right as it is now.
  if (badge && !text.empty() && badge->text() == text && !items.empty() && badge->superview().get() == items.front().get()) {
    const Rect f = badge->frame();
    badge->setFrame(Rect(items.front()->frame().width() - f.width(), 5, f.width(), f.height()));
    return;
  }
  // A changed text gets a new badge, so the old one goes first; with an empty text the work ends
  // there.
  if (badge) {
    badge->removeFromSuperview();
    badge.reset();
  }
  if (text.empty() || items.empty()) return;
  auto label = items.front();
  badge = std::make_shared<platform::BadgeView>();
  badge->setText(text);
  badge->setTextColor(Color::white());
  badge->setBadgeColor(Color::rgb255(230, 40, 40));
  badge->setFrameColor(Color::white());
  badge->setFont(platform::Font::boldSystemFont(12 * 0.8));
  // The badge's own size is read once text and font are set, and only its place is changed: 20
  // wide in an 80-wide label, it starts at 60.
  const Rect f = badge->frame();
  badge->setFrame(Rect(label->frame().width() - f.width(), 5, f.width(), f.height()));
  label->addSubview(badge);
}

}  // namespace nimbra::im
