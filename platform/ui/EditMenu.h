#pragma once
// The edit menu: a small bar of commands (Copy, Paste, Select, Select All,
// Cut, Delete and custom items) shown above a target rectangle. One menu
// for the process.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

struct MenuItem {
  std::string title;
  std::function<void()> action;
};

class EditMenu {
 public:
  static EditMenu& shared();

  // Custom items, shown after the standard ones that have a handler.
  std::vector<MenuItem> menuItems;
  // Standard commands: set a handler to offer the command.
  std::function<void()> onCut, onCopy, onPaste, onSelect, onSelectAll, onDelete;

  void setTargetRect(const Rect& rect, const View::Ptr& inView);
  Rect targetRect() const { return target_; }
  View::Ptr targetView() const { return targetView_.lock(); }
  void setMenuVisible(bool visible, bool animated = false);
  bool isMenuVisible() const { return visible_; }
  // Titles in the order shown.
  std::vector<std::string> visibleTitles() const;
  // As a tap on the item titled `title`: runs it and hides the menu. False
  // when no such item is shown.
  bool press(const std::string& title);
  void reset();

 private:
  EditMenu() = default;
  Rect target_;
  std::weak_ptr<View> targetView_;
  bool visible_ = false;
  View::Ptr bar_;
};

}  // namespace platform
