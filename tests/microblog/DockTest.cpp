// The dock under the micro-blog: one tab selected at a time, laid out in
// equal shares, its delegate told of each selection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "microblog/parts/Dock.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using microblog::Dock;
using microblog::DockItem;
using platform::Rect;

// Keeps each selection as a from and to pair in the order heard, so a test can check repeats and
// order as well as the final tab.
class RecordingTabs : public microblog::DockDelegate {
 public:
  void dockItemSelected(Dock&, int from, int to) override { heard.push_back({from, to}); }
  std::vector<std::pair<int, int>> heard;
};

// In each pair the first picture is the plain one and the second the selected one. The order
// decides, not the suffix: "-1" marks a plain picture while "-2" marks a selected one.
const char* kIcons[][2] = {{"微博主页-1.png", "微博主页.png"}, {"我的微博.png", "我的微博-2.png"},
                           {"评论我的.png", "评论我的-2.png"}};

class DockTest : public ScreenFixture {
 protected:
  std::shared_ptr<Dock> dockOf(int items, const std::string& title = "") {
    // The dock reaches one point past the 320 by 568 screen at the left, the right and the bottom:
    // it spans -1 to 321 across and ends at 524 + 45 = 569.
    auto dock = std::make_shared<Dock>(Rect(-1, 568 - 44, 322, 45));
    // The delegate must be set before any item is added, because the first item is selected while
    // it is being added and that call would otherwise go unheard.
    dock->setDelegate(tabs);
    window->addSubview(dock);
    for (int i = 0; i < items; ++i) dock->addItemWithIcon(kIcons[i][0], kIcons[i][1], title, i + 1);
    return dock;
  }
  std::shared_ptr<RecordingTabs> tabs = std::make_shared<RecordingTabs>();
};

TEST_F(DockTest, TheFirstItemIsSelectedAtOnceBeforeASecondExists) {
  auto dock = dockOf(1);
  // With nothing selected before, the first selection is reported as going from 0 to 0.
  EXPECT_EQ(tabs->heard, (std::vector<std::pair<int, int>>{{0, 0}}));
  ASSERT_TRUE(dock->selectedItem());
  EXPECT_TRUE(dock->selectedItem()->isSelected());
  EXPECT_EQ(dock->selectedItem()->frame(), Rect(0, 0, 322, 45));
}

TEST_F(DockTest, ThreeItemsShareTheWidthWithTagsAndTopLines) {
  auto dock = dockOf(3);
  const auto items = dock->items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(dock->subviews().size(), 3u) << "the dock's subviews are its items";
  const double share = 322.0 / 3;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Tags count from 0 in the order of adding; they are not the i + 1 that dockOf passed.
    EXPECT_EQ(items[i]->tag(), static_cast<int64_t>(i));
    EXPECT_NEAR(items[i]->frame().minX(), share * static_cast<double>(i), 1e-9);
    EXPECT_NEAR(items[i]->frame().width(), share, 1e-9);
    EXPECT_EQ(items[i]->frame().height(), 45);
    auto line = items[i]->viewWithTag(DockItem::kTopLineTag);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->frame().width(), share, 1e-9);
    EXPECT_EQ(line->frame().height(), 0.5);
    EXPECT_EQ(line->backgroundColor(), platform::Color::rgb255(151, 151, 151));
    int lines = 0;
    // Counted by hand because a lookup by tag returns a single view and would hide a second line.
    // The first item has been through three layouts by now, one for each item added.
    for (const auto& v : items[i]->subviews()) lines += v->tag() == DockItem::kTopLineTag;
    EXPECT_EQ(lines, 1) << "one line an item, however many were added";
    // Without a title the picture takes the whole height.
    EXPECT_EQ(items[i]->imageRectForContentRect(Rect(0, 0, share, 45)), Rect(25, 0, share / 2, 45));
    EXPECT_EQ(items[i]->titleRectForContentRect(Rect(0, 0, share, 45)).height(), 0);
  }
  EXPECT_NEAR(items[1]->frame().minX(), 107.33, 0.01);
  EXPECT_NEAR(items[2]->frame().minX(), 214.67, 0.01);
}

TEST_F(DockTest, AnItemWithATitleKeepsItsShareForIt) {
  auto dock = dockOf(2, "主页");
  auto item = dock->items()[0];
  EXPECT_EQ(item->kTitleRatio, 0.3);
  const Rect content(0, 0, 161, 45);
  EXPECT_EQ(item->imageRectForContentRect(content), Rect(25, 0, 80.5, 45 * 0.7));
  // The title starts at 45 - 13.5 - 1 = 30.5 and the picture ends at 31.5, so the two overlap by
  // one point.
  EXPECT_EQ(item->titleRectForContentRect(content), Rect(0, 45 - 45 * 0.3 - 1, 161, 45 * 0.3));
}

TEST_F(DockTest, TapsSelectOneTabAtATimeWithoutAHighlight) {
  auto dock = dockOf(3);
  // Drops the selection already reported while the items were being added.
  tabs->heard.clear();
  const auto items = dock->items();
  driver.tap(items[2]);
  driver.tap(items[2]);
  driver.tap(items[0]);
  // A tap on the tab already selected is reported too, as {2, 2}, so a delegate must cope with
  // from and to being equal.
  EXPECT_EQ(tabs->heard, (std::vector<std::pair<int, int>>{{0, 2}, {2, 2}, {2, 0}}));
  EXPECT_TRUE(items[0]->isSelected());
  EXPECT_FALSE(items[2]->isSelected());
  // A finger held down shows no highlight; the selected picture shows.
  items[1]->setHighlighted(true);
  EXPECT_FALSE(items[1]->isHighlighted());
  EXPECT_EQ(items[0]->currentImage(), platform::Image::named("微博主页.png"));
  EXPECT_EQ(items[1]->currentImage(), platform::Image::named("我的微博.png"));
  EXPECT_EQ(items[0]->currentTitleColor(), platform::Color::rgb255(1, 123, 255));
  EXPECT_EQ(items[1]->currentTitleColor(), platform::Color::rgb255(111, 111, 111));

  // A screen selects the second tab through the dock's second subview.
  tabs->heard.clear();
  // The cast relies on the dock having no subviews but its items. Calling itemClick directly
  // selects and reports just as a tap does.
  dock->itemClick(*std::dynamic_pointer_cast<DockItem>(dock->subviews()[1]));
  EXPECT_EQ(tabs->heard, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(dock->selectedItem(), items[1]);
}

TEST_F(DockTest, TheDelegateIsHeldWeakly) {
  auto dock = dockOf(2);
  std::weak_ptr<RecordingTabs> gone = tabs;
  // This drops the one owning reference, so the expiry shows that the dock held none. The tap that
  // follows must still select its item with nobody left to tell.
  tabs.reset();
  EXPECT_TRUE(gone.expired());
  driver.tap(dock->items()[1]);
  EXPECT_TRUE(dock->items()[1]->isSelected());
}

// A container of three recording tabs on the dock, as the micro-blog's.
class RecordingContainer : public microblog::DockController {
 public:
  // The children are added before the dock gets its items, because the first item is selected at
  // once and that selection has to find a child to show.
  void viewDidLoad() override {
    view()->setBackgroundColor(platform::Color::white());
    for (const char* name : {"timeline", "mine", "comments"}) {
      auto tab = std::make_shared<platform::ViewController>();
      tab->view()->setAccessibilityLabel(name);
      addChildViewController(tab);
    }
    addDock();
    for (auto& icons : kIcons) dock()->addItemWithIcon(icons[0], icons[1], "", 0);
  }
  // Gives the label of the first labelled subview. Only the tabs' views are given labels here, so
  // that is the child now on screen; an empty text means no child is shown.
  std::string shown() const {
    for (const auto& v : const_cast<RecordingContainer*>(this)->view()->subviews())
      if (!v->accessibilityLabel().empty()) return v->accessibilityLabel();
    return "";
  }
};

TEST_F(DockTest, TheDockSwitchesTheChildrenOfItsContainer) {
  auto container = std::make_shared<RecordingContainer>();
  window->setRootViewController(container);
  ASSERT_EQ(container->view()->frame(), Rect(0, 0, 320, 568));
  auto dock = container->dock();
  ASSERT_TRUE(dock);
  EXPECT_EQ(dock->frame(), Rect(-1, 568 - 44, 322, 45));
  EXPECT_EQ(microblog::TimelineDock::shared().dock(), dock) << "kept where the timeline finds it";
  EXPECT_EQ(container->shown(), "timeline") << "the first tab shows at once";
  EXPECT_EQ(container->childViewControllers()[0]->view()->frame(), Rect(0, 0, 320, 568 - 44));
  driver.tap(dock->items()[1]);
  EXPECT_EQ(container->shown(), "mine");
  // The old tab's view leaves the screen, but its controller stays among the children, so the
  // indexes of the tabs do not shift.
  EXPECT_FALSE(container->childViewControllers()[0]->view()->superview());
  driver.tap(dock->items()[2]);
  EXPECT_EQ(container->shown(), "comments");
  // The last subview is drawn in front, so the dock must still be last after a switch has put
  // another child's view in.
  EXPECT_EQ(container->view()->subviews().back(), dock) << "the dock stays on top";
}

}  // namespace
}  // namespace nimbra::test
