/*
 * Lays out the tab buttons, remembers the selected one and swaps the tabs' views. A touch goes
 * from the item's TouchDown handler to Dock::itemClick, which tells the delegate before it moves
 * the selection, and DockController then replaces the shown view. An item's tag is its tab's
 * index, so items must be added in the order of the child controllers.
 */
#include "microblog/parts/Dock.h"

#include "platform/base/RunLoop.h"
#include "platform/graphics/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

// ---------------------------------------------------------------------------

DockItem::DockItem(const Rect& frame) : Button(frame, platform::ButtonType::Custom) {
  titleLabel()->setTextAlignment(platform::TextAlignment::Center);
  titleLabel()->setFont(platform::Font::systemFont(11));
  setTitleColor(Color::rgb255(111, 111, 111));
  setTitleColor(Color::rgb255(1, 123, 255), platform::ControlState::Selected);
  imageView()->setContentMode(platform::ContentMode::ScaleAspectFit);
}

Rect DockItem::imageRectForContentRect(const Rect& r) const {
  return Rect(25, 0, r.width() * 0.5, r.height() * (1 - kTitleRatio));
}

// In a dock 45 high with a ratio of 0.3 the title is 13.5 high and starts at 45 - 13.5 - 1 = 30.5,
// so it ends at 44, where the container's bottom edge cuts the dock.
Rect DockItem::titleRectForContentRect(const Rect& r) const {
  return Rect(0, r.height() - r.height() * kTitleRatio - 1, r.width(), r.height() * kTitleRatio);
}

// ---------------------------------------------------------------------------

Dock::Dock(const Rect& frame) : View(frame) {}

std::vector<std::shared_ptr<DockItem>> Dock::items() const {
  std::vector<std::shared_ptr<DockItem>> out;
  for (const auto& v : subviews())
    if (auto item = std::dynamic_pointer_cast<DockItem>(v)) out.push_back(item);
  return out;
}

void Dock::addItemWithIcon(const std::string& icon, const std::string& selectedIcon, const std::string& title,
                           int /*num*/) {
  auto item = std::make_shared<DockItem>(Rect());
  // With a ratio of 0 the icon gets the full height of the item.
  item->kTitleRatio = title.empty() ? 0 : DockItem::kTitleShare;
  item->setTitle(title);
  item->setImage(platform::Image::named(icon));
  item->setImage(platform::Image::named(selectedIcon), platform::ControlState::Selected);
  // The dock keeps this handler in actions_, so a strong pointer to itself would keep it alive for
  // good.
  std::weak_ptr<Dock> weak = std::static_pointer_cast<Dock>(shared_from_this());
  actions_.push_back(item->addTarget(
      [weak](platform::Control& control) {
        auto dock = weak.lock();
        auto tapped = dynamic_cast<DockItem*>(&control);
        if (dock && tapped) dock->itemClick(*tapped);
      },
      platform::ControlEvent::TouchDown));
  addSubview(item);
  // The item is already a subview, so a count of 1 means it is the first. Nothing was selected
  // before, so the delegate hears 0 as the previous tab.
  if (items().size() == 1) itemClick(*item);
  layoutItems();
}

void Dock::layoutItems() {
  const auto list = items();
  const double n = static_cast<double>(list.size());
  const double W = bounds().width(), H = bounds().height();
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& item = list[i];
    item->setTag(static_cast<int64_t>(i));
    // Four items in a dock 322 wide are 80.5 wide each, and the third starts at 2 * 322 / 4 = 161.
    item->setFrame(Rect(static_cast<double>(i) * W / n, 0, W / n, H));
    // One top line an item, as wide as the item.
    auto line = item->viewWithTag(DockItem::kTopLineTag);
    // Layout runs again after each added item; the line is found by its tag and resized, or a new
    // one would pile up each time.
    if (!line) {
      line = std::make_shared<platform::View>();
      line->setTag(DockItem::kTopLineTag);
      line->setBackgroundColor(Color::rgb255(151, 151, 151));
      line->setUserInteractionEnabled(false);
      item->addSubview(line);
    }
    line->setFrame(Rect(0, 0, W / n, 0.5));
  }
}

void Dock::itemClick(DockItem& item) {
  auto previous = selectedItem();
  if (auto d = delegate()) d->dockItemSelected(*this, previous ? static_cast<int>(previous->tag()) : 0,
                                               static_cast<int>(item.tag()));
  // Deselecting comes first: when the selected item is touched again both are the same button, and
  // the other order would leave it unselected.
  if (previous) previous->setSelected(false);
  item.setSelected(true);
  selectedItem_ = std::static_pointer_cast<DockItem>(item.shared_from_this());
}

// ---------------------------------------------------------------------------

void DockController::addDock() {
  const Rect b = view()->bounds();
  dock_ = std::make_shared<Dock>(Rect(-1, b.height() - kDockHeight, b.width() + 2, kDockHeight + 1));
  dock_->setBackgroundColor(Color::rgb255(245, 245, 245));
  // Must be set before the first item is added, because that item is selected at once and the
  // container would miss it.
  dock_->setDelegate(std::static_pointer_cast<DockController>(shared_from_this()));
  view()->addSubview(dock_);
  TimelineDock::shared().setDock(dock_);
}

void DockController::dockItemSelected(Dock&, int from, int to) {
  const auto& children = childViewControllers();
  if (to < 0 || static_cast<size_t>(to) >= children.size()) return;
  // Asking isViewLoaded first avoids loading a view merely to remove it. Removal also comes before
  // the insertion below, so choosing the same tab twice still leaves its view shown.
  if (from >= 0 && static_cast<size_t>(from) < children.size() && children[static_cast<size_t>(from)]->isViewLoaded())
    children[static_cast<size_t>(from)]->view()->removeFromSuperview();
  const Rect b = view()->bounds();
  auto shown = children[static_cast<size_t>(to)]->view();
  shown->setFrame(Rect(0, 0, b.width(), b.height() - kDockHeight));
  // Index 0 puts the view behind the dock and any other subviews.
  view()->insertSubview(shown, 0);
}

// ---------------------------------------------------------------------------

TimelineDock& TimelineDock::shared() {
  static TimelineDock instance;
  // A static initialiser, so the hook is registered once, on first use. The reset assigns over the
  // instance, so references handed out earlier stay valid.
  static const bool reset = [] {
    platform::registerResetHook([] { instance = TimelineDock(); });
    return true;
  }();
  (void)reset;
  return instance;
}

}  // namespace nimbra::microblog
