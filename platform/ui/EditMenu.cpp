/*
 * Keeps one process-wide menu and draws it as a bar of text buttons in the root view of its
 * target. Callers set handlers and a target rectangle, then show the menu; the bar is built afresh
 * each time from the titles that apply. A tap goes by title through press, which looks up the
 * handler, hides the menu and runs it.
 */
#include "platform/ui/EditMenu.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/ControllerParts.h"

namespace platform {

EditMenu& EditMenu::shared() {
  static EditMenu m;
  static bool reg = [] {
    registerResetHook([] { EditMenu::shared().reset(); });
    return true;
  }();
  (void)reg;
  return m;
}

void EditMenu::reset() {
  if (bar_) bar_->removeFromSuperview();
  bar_.reset();
  menuItems.clear();
  onCut = onCopy = onPaste = onSelect = onSelectAll = onDelete = nullptr;
  visible_ = false;
  target_ = Rect();
  targetView_.reset();
}

void EditMenu::setTargetRect(const Rect& rect, const View::Ptr& inView) {
  target_ = rect;
  targetView_ = inView;
}

namespace {
struct Entry {
  std::string title;
  std::function<void()> action;
};
}  // namespace

std::vector<std::string> EditMenu::visibleTitles() const {
  std::vector<std::string> out;
  if (!visible_) return out;
  const std::pair<const char*, const std::function<void()>*> standard[] = {
      {"Cut", &onCut}, {"Copy", &onCopy}, {"Paste", &onPaste}, {"Select", &onSelect},
      {"Select All", &onSelectAll}, {"Delete", &onDelete}};
  for (auto& [t, fn] : standard) {
    if (*fn) out.push_back(t);
  }
  for (auto& i : menuItems) out.push_back(i.title);
  return out;
}

void EditMenu::setMenuVisible(bool visible, bool) {
  if (bar_) bar_->removeFromSuperview();
  bar_.reset();
  // Set before visibleTitles is called, which returns nothing while the menu is hidden.
  visible_ = visible;
  auto view = targetView_.lock();
  if (!visible || !view) return;
  auto titles = visibleTitles();
  if (titles.empty()) {
    visible_ = false;
    return;
  }
  View::Ptr root = view->rootView();
  Rect t = view->convertRect(target_, root.get());
  double w = 0;
  Font f = Font::systemFont(14);
  for (auto& s : titles) w += measureText(s, f).width + 24;
  // Centred on the target but kept 4 points inside the root. With a root 320 wide, a bar of 200
  // and a target centred at 300, x goes from 200 to 116. The inner max keeps the upper bound from
  // falling below the lower, as std::clamp requires.
  double x = std::clamp(t.midX() - w / 2, 4.0, std::max(4.0, root->bounds().width() - w - 4));
  // Leaves 8 points between the 36-point bar and the target; a target whose top is at 30 has no
  // room above, so the bar goes below.
  double y = t.minY() - 44 >= 0 ? t.minY() - 44 : t.maxY() + 8;
  bar_ = std::make_shared<View>(Rect(x, y, w, 36));
  bar_->setBackgroundColor(Color::black().withAlpha(0.85));
  bar_->layer().cornerRadius = 6;
  double bx = 0;
  for (auto& s : titles) {
    double bw = measureText(s, f).width + 24;
    std::string title = s;
    bar_->addSubview(parts::textButton(Rect(bx, 0, bw, 36), s, f, Color::white(), [title] {
      EditMenu::shared().press(title);
    }));
    bx += bw;
  }
  root->addSubview(bar_);
}

bool EditMenu::press(const std::string& title) {
  if (!visible_) return false;
  std::function<void()> action;
  if (title == "Cut") action = onCut;
  else if (title == "Copy") action = onCopy;
  else if (title == "Paste") action = onPaste;
  else if (title == "Select") action = onSelect;
  else if (title == "Select All") action = onSelectAll;
  else if (title == "Delete") action = onDelete;
  if (!action) {
    for (auto& i : menuItems) {
      if (i.title == title) action = i.action;
    }
  }
  if (!action) return false;
  // Hidden before the action runs, so that an action which shows the menu again isn't undone.
  setMenuVisible(false);
  action();
  return true;
}

}  // namespace platform
