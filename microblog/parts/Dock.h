#pragma once
// The bar of icon buttons under the micro-blog that selects one tab at a
// time (the dock), the container that hangs its tabs' views on it, and the
// slot where the home timeline's shared instance keeps it for the screens
// that badge it or switch tabs through it.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace nimbra::microblog {

// One tab button: its icon above, its title (when it has one) below.
class DockItem : public platform::Button {
 public:
  static constexpr double kTitleShare = 0.3;
  static constexpr int kTopLineTag = 77;

  explicit DockItem(const platform::Rect& frame);
  std::string className() const override { return "DockItem"; }

  // The share of the height the title takes (0 without a title).
  double kTitleRatio = 0;

  // Touching shows no highlight.
  void setHighlighted(bool) override {}
  platform::Rect imageRectForContentRect(const platform::Rect& contentRect) const override;
  platform::Rect titleRectForContentRect(const platform::Rect& contentRect) const override;
};

class Dock;

class DockDelegate {
 public:
  virtual ~DockDelegate() = default;
  // `from` is the tab selected so far (0 when none was), `to` the one now.
  virtual void dockItemSelected(Dock& dock, int from, int to) = 0;
};

class Dock : public platform::View {
 public:
  explicit Dock(const platform::Rect& frame);
  std::string className() const override { return "Dock"; }

  // Adds a tab (`num` is not used): the first one added is selected at
  // once; then every item takes an equal share of the width, its tag its
  // place from 0 and a 0.5-point grey line along its top.
  void addItemWithIcon(const std::string& icon, const std::string& selectedIcon, const std::string& title,
                       int num = 0);
  // Selects `item`: the delegate hears the tab selected so far and this
  // one (the same twice when it was selected already).
  void itemClick(DockItem& item);

  // Held weakly: the container owns the dock.
  void setDelegate(std::weak_ptr<DockDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<DockDelegate> delegate() const { return delegate_.lock(); }
  std::shared_ptr<DockItem> selectedItem() const { return selectedItem_.lock(); }
  // The items in order (views added later, badges, are no items).
  std::vector<std::shared_ptr<DockItem>> items() const;

 private:
  void layoutItems();
  std::weak_ptr<DockDelegate> delegate_;
  std::weak_ptr<DockItem> selectedItem_;
  std::vector<platform::Subscription> actions_;
};

// The container of the micro-blog's tabs: it makes the dock along its
// bottom, hears the dock and shows one child's view at a time above it.
class DockController : public platform::ViewController, public DockDelegate {
 public:
  static constexpr double kDockHeight = 44;
  std::string className() const override { return "DockController"; }

  // The dock, (−1, height − 44, width + 2, 45) so it overhangs a point on
  // each side, grey 245, this container its delegate; kept in the home
  // timeline's slot (TimelineDock).
  void addDock();
  const std::shared_ptr<Dock>& dock() const { return dock_; }

  // Shows the view of child `to` (within the children) in place of child
  // `from`'s, above the dock.
  void dockItemSelected(Dock& dock, int from, int to) override;

 private:
  std::shared_ptr<Dock> dock_;
};

// The home timeline's shared instance's dock: what the timeline badges and
// what other micro-blog screens select a tab through. Cleared between tests.
class TimelineDock {
 public:
  static TimelineDock& shared();
  void setDock(std::weak_ptr<Dock> dock) { dock_ = std::move(dock); }
  std::shared_ptr<Dock> dock() const { return dock_.lock(); }
  // The unread-comments badge the timeline put on the dock (none before).
  std::shared_ptr<platform::View> Badge;

 private:
  std::weak_ptr<Dock> dock_;
};

}  // namespace nimbra::microblog
