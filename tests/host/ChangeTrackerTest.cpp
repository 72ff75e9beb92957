// What the window redraws: the areas of views whose look changed since the
// last look, and nothing when nothing changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/DrawnTree.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Rect;
using platform::View;

// A screen with a header, a list area holding two rows (one with a label),
// and a panel that clips.
struct Screen {
  // Each frame is relative to its superview, while the tests expect window points. The list starts
  // at y 64, so row1 spans y 64 to 108, row2 spans 108 to 152, and the title at (10, 10) inside
  // row1 lands at (10, 74).
  platform::Window::Ptr window = platform::Window::make(Rect(0, 0, 320, 568));
  View::Ptr header = std::make_shared<View>(Rect(0, 0, 320, 64));
  View::Ptr list = std::make_shared<View>(Rect(0, 64, 320, 400));
  View::Ptr row1 = std::make_shared<View>(Rect(0, 0, 320, 44));
  View::Ptr row2 = std::make_shared<View>(Rect(0, 44, 320, 44));
  std::shared_ptr<platform::Label> title = std::make_shared<platform::Label>(Rect(10, 10, 200, 24));
  Screen() {
    window->setBackgroundColor(Color::white());
    header->setBackgroundColor(Color::gray());
    window->addSubview(header);
    window->addSubview(list);
    list->addSubview(row1);
    list->addSubview(row2);
    row1->addSubview(title);
    title->setText("Inbox");
  }
  // The tracker remembers what the previous look saw, so each call uses up the changes it reports.
  // A test that needs a result twice must keep it.
  std::vector<Rect> look(host::ChangeTracker& tracker) {
    return tracker.changes(host::flattenTrees({window.get()}));
  }
};

// One single area has to contain `r`; two neighbours that cover it only together do not count.
// That is why callers with split areas merge them first.
bool covers(const std::vector<Rect>& areas, const Rect& r) {
  for (auto& a : areas)
    if (a.contains(r)) return true;
  return false;
}

// Overlapping areas are counted once for each area, so the sum can exceed the surface really
// redrawn.
double total(const std::vector<Rect>& areas) {
  double sum = 0;
  for (auto& a : areas) sum += a.width() * a.height();
  return sum;
}

TEST(ChangeTrackerTest, FirstLookIsEverythingThenNothingUntilAChange) {
  Screen s;
  host::ChangeTracker tracker;
  auto first = s.look(tracker);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(covers(first, Rect(0, 0, 320, 568)));
  EXPECT_TRUE(s.look(tracker).empty());
  EXPECT_TRUE(s.look(tracker).empty());
}

TEST(ChangeTrackerTest, EachChangeRedrawsWhereItWasAndWhereItIs) {
  struct Case {
    const char* what;
    // Runs between two looks, so the second look reports this change alone.
    std::function<void(Screen&)> change;
    std::vector<Rect> mustCover;  // window points
    double atMost;                // points² redrawn
  };
  const double kRow = 322 * 46;  // a row and a pixel around it for anti-aliased edges
  // A row moved to y 200 in the list is expected at 64 + 200 = 264, besides its old place at 108.
  // Both must be redrawn, hence the limit of two rows.
  std::vector<Case> cases = {
      {"label text", [](Screen& s) { s.title->setText("Outbox"); }, {Rect(10, 74, 200, 24)}, 220 * 30},
      {"background colour", [](Screen& s) { s.row2->setBackgroundColor(Color::black()); }, {Rect(0, 108, 320, 44)},
       kRow},
      {"moved row", [](Screen& s) { s.row2->setFrame(Rect(0, 200, 320, 44)); },
       {Rect(0, 108, 320, 44), Rect(0, 264, 320, 44)}, 2 * kRow + 100},
      {"hidden row takes its label with it",
       [](Screen& s) { s.row1->setHidden(true); }, {Rect(0, 64, 320, 44), Rect(10, 74, 200, 24)}, 2 * kRow},
      {"removed row", [](Screen& s) { s.row2->removeFromSuperview(); }, {Rect(0, 108, 320, 44)}, kRow},
      {"alpha of a parent reaches its children", [](Screen& s) { s.row1->setAlpha(0.5); },
       {Rect(0, 64, 320, 44), Rect(10, 74, 200, 24)}, 2 * kRow},
      {"added view", [](Screen& s) { s.header->addSubview(std::make_shared<View>(Rect(5, 5, 30, 30))); },
       {Rect(5, 5, 30, 30)}, 40 * 40},
      {"scrolled content moves everything the list shows",
       [](Screen& s) { s.list->setBounds(Rect(0, 20, 320, 400)); }, {Rect(0, 64, 320, 400)}, 322 * (402 + 22)},
      {"shadow reaches past the bounds",
       [](Screen& s) {
         // The expected area starts at 108 - 3 - 6 = 99, nine points above the row's own top, so
         // redrawing just the row's frame fails the case.
         s.row2->layer().shadowOpacity = 0.5;
         s.row2->layer().shadowRadius = 6;
       },
       {Rect(0, 108 - 3 - 6, 320, 44)}, 330 * 70},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh screen and tracker for each case keep one change from showing up in the next.
    Screen s;
    host::ChangeTracker tracker;
    s.look(tracker);  // the first look draws everything
    c.change(s);
    auto areas = s.look(tracker);
    for (auto& r : c.mustCover) EXPECT_TRUE(covers(host::mergeAreas(areas), r)) << r.minX() << "," << r.minY();
    // The upper limit stops a tracker that redraws the whole window from passing: that would be
    // 320 × 568 = 181760 against 14812 for one row.
    EXPECT_LE(total(host::mergeAreas(areas)), c.atMost);
    EXPECT_TRUE(s.look(tracker).empty()) << "the same change seen twice";
  }
}

TEST(ChangeTrackerTest, AViewMadeWhereAFreedOneWasIsNew) {
  Screen s;
  host::ChangeTracker tracker;
  s.look(tracker);
  // Replace the label by one of the same class and frame: only its redraw
  // requests tell them apart, and a new view may reuse the freed memory.
  s.title->removeFromSuperview();
  // This pointer has to go before the new label is made; while the old label lives, its address
  // cannot be reused.
  s.title.reset();
  auto other = std::make_shared<platform::Label>(Rect(10, 10, 200, 24));
  other->setText("Sent");
  s.row1->addSubview(other);
  auto areas = s.look(tracker);
  EXPECT_TRUE(covers(host::mergeAreas(areas), Rect(10, 74, 200, 24)));
}

TEST(ChangeTrackerTest, MergingJoinsOverlapsAndCapsTheCount) {
  // The first two squares overlap between 5 and 10 and join into one of 15 × 15; the third touches
  // neither and stays separate, leaving two.
  auto merged = host::mergeAreas({Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(100, 100, 5, 5)});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_TRUE(covers(merged, Rect(0, 0, 15, 15)));
  std::vector<Rect> many;
  // Squares of 5 points placed 20 apart never overlap, so only the cap can bring the 30 down to 4.
  for (int i = 0; i < 30; ++i) many.push_back(Rect(i * 20, i * 20, 5, 5));
  auto capped = host::mergeAreas(many, 4);
  EXPECT_LE(capped.size(), 4u);
  // Joining to meet the cap may enlarge areas but must not lose any.
  for (auto& r : many) EXPECT_TRUE(covers(capped, r));
}

}  // namespace
}  // namespace nimbra::test
