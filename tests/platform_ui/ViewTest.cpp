/*
 * Checks the coordinate and tree rules that views keep, on small trees built by hand without a
 * window, from rectangles and transforms up to hit-testing, focus and touches, and then the
 * screen's values. A parent holds its children by shared pointer and a child points back weakly.
 * The first responder, its observers and the screen size belong to the whole process, so what one
 * test leaves in them could reach the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {
View::Ptr makeView(double x, double y, double w, double h) { return std::make_shared<View>(Rect(x, y, w, h)); }

// Compares with a tolerance, since a rotation by M_PI / 2 has a cosine near 6e-17 instead of 0 and
// shares in sevenths are not exact, so == could fail.
void expectRectNear(const Rect& a, const Rect& b, double eps = 1e-9) {
  EXPECT_NEAR(a.origin.x, b.origin.x, eps) << a.description() << " vs " << b.description();
  EXPECT_NEAR(a.origin.y, b.origin.y, eps) << a.description() << " vs " << b.description();
  EXPECT_NEAR(a.size.width, b.size.width, eps) << a.description() << " vs " << b.description();
  EXPECT_NEAR(a.size.height, b.size.height, eps) << a.description() << " vs " << b.description();
}
}  // namespace

TEST(Geometry, RectHelpersAndTransforms) {
  Rect r(10, 20, 30, 40);
  EXPECT_EQ(r.maxX(), 40);
  EXPECT_EQ(r.maxY(), 60);
  EXPECT_EQ(r.midX(), 25);
  EXPECT_EQ(r.midY(), 40);
  EXPECT_TRUE(r.contains(Point(10, 20)));
  EXPECT_FALSE(r.contains(Point(40, 60)));  // max edges are outside
  EXPECT_EQ(r.intersection(Rect(30, 50, 100, 100)), Rect(30, 50, 10, 10));
  EXPECT_TRUE(r.intersection(Rect(100, 100, 5, 5)).isEmpty());
  EXPECT_EQ(r.unionWith(Rect(0, 0, 5, 5)), Rect(0, 0, 40, 60));
  // Insets are top, left, bottom, right: x 10 + 2, y 20 + 1, width 30 - 2 - 4, height 40 - 1 - 3.
  EXPECT_EQ(r.inset(EdgeInsets(1, 2, 3, 4)), Rect(12, 21, 24, 36));
  // Grows outwards to whole numbers: 1.5 to 4.5 becomes 1 to 5, and 2.2 to 5.2 becomes 2 to 6.
  EXPECT_EQ(Rect(1.5, 2.2, 3, 3).integral(), Rect(1, 2, 4, 4));
  EXPECT_EQ(Rect(10, 10, -5, -5).standardized(), Rect(5, 5, 5, 5));

  AffineTransform t = AffineTransform::translation(10, 0).scaled(2, 2);  // scale first, then move
  // (1, 1) doubles to (2, 2) and then moves to (12, 2); moving first would give (22, 2).
  Point p = t.apply(Point(1, 1));
  EXPECT_DOUBLE_EQ(p.x, 12);
  EXPECT_DOUBLE_EQ(p.y, 2);
  Point back = t.inverted().apply(p);
  EXPECT_NEAR(back.x, 1, 1e-12);
  EXPECT_NEAR(back.y, 1, 1e-12);
  // A quarter turn is clockwise on screen: +x goes to +y.
  Point q = AffineTransform::rotation(M_PI / 2).apply(Point(1, 0));
  EXPECT_NEAR(q.x, 0, 1e-12);
  EXPECT_NEAR(q.y, 1, 1e-12);
}

TEST(View, FrameBoundsCenterAndTransform) {
  auto v = makeView(10, 20, 100, 50);
  EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
  EXPECT_EQ(v->center(), Point(60, 45));
  v->setCenter(Point(0, 0));
  EXPECT_EQ(v->frame(), Rect(-50, -25, 100, 50));

  // Scaling about the centre doubles the frame, bounds stay.
  v->setFrame(Rect(0, 0, 100, 50));
  v->setTransform(AffineTransform::scale(2, 2));
  // The centre stays at (50, 25), so 200 by 100 around it starts at (-50, -25).
  expectRectNear(v->frame(), Rect(-50, -25, 200, 100));
  EXPECT_EQ(v->bounds().size, Size(100, 50));
  // A quarter turn swaps the frame's width and height around the centre.
  v->setTransform(AffineTransform::rotation(M_PI / 2));
  expectRectNear(v->frame(), Rect(25, -25, 50, 100));
  v->setTransform(AffineTransform::translation(5, 7));
  expectRectNear(v->frame(), Rect(5, 7, 100, 50));
  v->setTransform(AffineTransform::identity());
  EXPECT_EQ(v->frame(), Rect(0, 0, 100, 50));
}

TEST(View, ConvertBetweenViewsAndWindow) {
  auto root = makeView(0, 0, 320, 568);
  auto a = makeView(10, 20, 200, 200);
  auto b = makeView(5, 5, 50, 50);
  root->addSubview(a);
  a->addSubview(b);
  // Null means the topmost view's coordinates here, as there is no window: x is 1 + 5 + 10, y is 2
  // + 5 + 20.
  EXPECT_EQ(b->convertPoint(Point(1, 2), nullptr), Point(16, 27));
  EXPECT_EQ(b->convertPoint(Point(1, 2), a.get()), Point(6, 7));
  EXPECT_EQ(a->convertPointFrom(Point(16, 27), nullptr), Point(6, 7));
  EXPECT_EQ(b->convertRect(Rect(0, 0, 10, 10), root.get()), Rect(15, 25, 10, 10));
  EXPECT_EQ(root->convertRectFrom(Rect(0, 0, 10, 10), b.get()), Rect(15, 25, 10, 10));

  // Bounds origin scrolls the content: a subview at y 100 shows at y 60.
  a->setBounds(Rect(0, 40, 200, 200));
  // b's corner is (5, 5) in a; taking off the bounds origin gives (5, -35), and a's place at (10,
  // 20) brings it to (15, -15).
  EXPECT_EQ(b->convertPoint(Point(0, 0), nullptr), Point(15, -15));

  // Transforms are applied around the centre of the view.
  a->setBounds(Rect(0, 0, 200, 200));
  a->setTransform(AffineTransform::scale(0.5, 0.5));
  // a's centre is (110, 120); its local (0, 0) is 100 to the left and up, halved.
  Point p = a->convertPoint(Point(0, 0), nullptr);
  EXPECT_NEAR(p.x, 60, 1e-9);
  EXPECT_NEAR(p.y, 70, 1e-9);
  Point back = a->convertPointFrom(p, nullptr);
  EXPECT_NEAR(back.x, 0, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);
}

TEST(View, SubviewOrderAndTags) {
  auto root = makeView(0, 0, 100, 100);
  auto a = makeView(0, 0, 1, 1), b = makeView(0, 0, 1, 1), c = makeView(0, 0, 1, 1), d = makeView(0, 0, 1, 1);
  a->setTag(1);
  b->setTag(2);
  c->setTag(3);
  d->setTag(4);
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubview(c, 0);       // c a b
  root->insertSubviewBelow(d, b);  // c a d b
  // Reads the tags in list order, back to front, so the last digit is the front view.
  auto order = [&] {
    std::string s;
    for (auto& v : root->subviews()) s += std::to_string(v->tag());
    return s;
  };
  EXPECT_EQ(order(), "3142");
  root->bringSubviewToFront(c);
  EXPECT_EQ(order(), "1423");
  root->sendSubviewToBack(b);
  EXPECT_EQ(order(), "2143");
  // The list is b a d c. Taking a out shifts c from index 3 to 2, and the insertion has to allow
  // for that to put a right after c.
  root->insertSubviewAbove(a, c);  // moving within the same parent
  EXPECT_EQ(order(), "2431");
  d->removeFromSuperview();
  EXPECT_EQ(order(), "231");
  EXPECT_EQ(d->superview(), nullptr);

  // Re-parenting removes from the old superview; cycles are refused.
  auto inner = makeView(0, 0, 1, 1);
  inner->setTag(9);
  a->addSubview(inner);
  b->addSubview(inner);
  EXPECT_TRUE(a->subviews().empty());
  EXPECT_EQ(inner->superview(), b);
  // root already holds inner through b, so adding it here would make a loop of views owning each
  // other; the call leaves the tree as it was.
  inner->addSubview(root);
  EXPECT_TRUE(inner->subviews().empty());
  EXPECT_EQ(root->viewWithTag(9), inner);
  EXPECT_EQ(root->viewWithTag(77), nullptr);
  EXPECT_TRUE(inner->isDescendantOf(root.get()));
  EXPECT_EQ(inner->rootView(), root);
}

TEST(View, HierarchyCallsGivenAnElementOfASubviewsListItself) {
  // Callers naturally pass `other->subviews()[i]`, a reference into the very
  // list the call edits; the tree must come out right all the same.
  auto from = makeView(0, 0, 10, 10), to = makeView(0, 0, 10, 10);
  auto x = makeView(0, 0, 1, 1), y = makeView(0, 0, 1, 1);
  from->addSubview(x);
  from->addSubview(y);
  // Taking x out moves y into slot 0, the slot this argument refers to. Reading the argument again
  // after that would give y, so the view has to be held before the list is edited.
  to->addSubview(from->subviews()[0]);
  ASSERT_EQ(to->subviews().size(), 1u);
  EXPECT_EQ(to->subviews()[0], x);
  EXPECT_EQ(x->superview(), to);
  ASSERT_EQ(from->subviews().size(), 1u);
  EXPECT_EQ(from->subviews()[0], y);
  EXPECT_EQ(y->superview(), from);

  // The last subview: its list slot is destroyed by the move.
  to->addSubview(from->subviews()[0]);
  EXPECT_TRUE(from->subviews().empty());
  EXPECT_EQ(to->subviews(), (std::vector<View::Ptr>{x, y}));
  EXPECT_EQ(y->superview(), to);

  to->bringSubviewToFront(to->subviews()[0]);
  EXPECT_EQ(to->subviews(), (std::vector<View::Ptr>{y, x}));
  to->sendSubviewToBack(to->subviews()[1]);
  EXPECT_EQ(to->subviews(), (std::vector<View::Ptr>{x, y}));
  // Index 5 is past the end, so x goes last instead of the call failing.
  to->insertSubview(to->subviews()[0], 5);
  EXPECT_EQ(to->subviews(), (std::vector<View::Ptr>{y, x}));
  // The removal destroys the very list entry the call went through; the local x still owns the
  // view.
  to->subviews()[1]->removeFromSuperview();
  EXPECT_EQ(to->subviews(), (std::vector<View::Ptr>{y}));
  EXPECT_EQ(x->superview(), nullptr);
}

TEST(View, SuperviewLinkIsWeak) {
  auto child = makeView(0, 0, 1, 1);
  {
    // This is the parent's one strong reference, so the view goes at the closing brace. A strong
    // link from child to parent would keep both alive in a cycle.
    auto parent = makeView(0, 0, 10, 10);
    parent->addSubview(child);
    EXPECT_NE(child->superview(), nullptr);
  }
  EXPECT_EQ(child->superview(), nullptr);
}

TEST(View, AutoresizingFollowsSuperviewSize) {
  // The parent gains 100 in width and 50 in height, and the flexible part of each axis takes it: a
  // width of 30 becomes 130, a top of 20 becomes 70.
  struct Case {
    unsigned mask;
    Rect expected;
  };
  // Parent grows from 100×100 to 200×150; child starts at (10, 20, 30, 40).
  const Case cases[] = {
      {Autoresizing::None, Rect(10, 20, 30, 40)},
      {Autoresizing::FlexibleWidth, Rect(10, 20, 130, 40)},
      {Autoresizing::FlexibleLeftMargin, Rect(110, 20, 30, 40)},
      {Autoresizing::FlexibleHeight, Rect(10, 20, 30, 90)},
      {Autoresizing::FlexibleTopMargin, Rect(10, 70, 30, 40)},
      {Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight, Rect(10, 20, 130, 90)},
      // Both margins share the growth in proportion to their lengths: 10 and 60.
      {Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin,
       Rect(10 + 100.0 * 10 / 70, 20, 30, 40)},
  };
  for (const auto& c : cases) {
    // The child must be added before the parent's frame changes, as that resize is what adjusts
    // it.
    auto parent = makeView(0, 0, 100, 100);
    auto child = makeView(10, 20, 30, 40);
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrame(Rect(0, 0, 200, 150));
    expectRectNear(child->frame(), c.expected);
  }
  // Switched off on the parent: nothing moves.
  auto parent = makeView(0, 0, 100, 100);
  auto child = makeView(10, 20, 30, 40);
  child->setAutoresizingMask(Autoresizing::FlexibleWidth);
  parent->setAutoresizesSubviews(false);
  parent->addSubview(child);
  parent->setFrame(Rect(0, 0, 300, 300));
  EXPECT_EQ(child->frame(), Rect(10, 20, 30, 40));
}

TEST(View, LayoutRunsOnceWhenNeeded) {
  struct Counting : View {
    using View::View;
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
  };
  auto v = std::make_shared<Counting>(Rect(0, 0, 10, 10));
  v->layoutIfNeeded();
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 1);
  v->setFrame(Rect(0, 0, 20, 20));
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 2);
  v->setFrame(Rect(5, 5, 20, 20));  // moving alone does not relayout
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 2);
}

TEST(View, HitTestingNestedHiddenAndDisabled) {
  auto root = makeView(0, 0, 320, 568);
  auto panel = makeView(20, 100, 200, 200);
  auto button = makeView(10, 10, 50, 30);
  auto overlay = makeView(0, 0, 320, 568);
  root->addSubview(panel);
  panel->addSubview(button);
  // (35, 115) is (15, 15) in the panel, inside the button's 10 to 60 by 10 to 40.
  EXPECT_EQ(root->hitTest(Point(35, 115)), button);
  EXPECT_EQ(root->hitTest(Point(100, 200)), panel);
  EXPECT_EQ(root->hitTest(Point(5, 5)), root);
  EXPECT_EQ(root->hitTest(Point(-1, 5)), nullptr);

  // A front view covering everything takes the touch, until it is hidden.
  root->addSubview(overlay);
  EXPECT_EQ(root->hitTest(Point(35, 115)), overlay);
  overlay->setHidden(true);
  EXPECT_EQ(root->hitTest(Point(35, 115)), button);
  overlay->setHidden(false);
  overlay->setAlpha(0);
  EXPECT_EQ(root->hitTest(Point(35, 115)), button);
  overlay->removeFromSuperview();

  // A hidden parent hides its children; interaction off skips the subtree.
  panel->setHidden(true);
  EXPECT_EQ(root->hitTest(Point(35, 115)), root);
  panel->setHidden(false);
  panel->setUserInteractionEnabled(false);
  EXPECT_EQ(root->hitTest(Point(35, 115)), root);
  panel->setUserInteractionEnabled(true);

  // Parts of a subview outside its parent's bounds are not hit.
  auto sticking = makeView(190, 190, 50, 50);
  panel->addSubview(sticking);
  EXPECT_EQ(root->hitTest(Point(215, 295)), sticking);
  // (230, 220) in the panel lies on the subview but past the panel's edge at 200, so the panel's
  // whole subtree is passed over and root answers.
  EXPECT_EQ(root->hitTest(Point(250, 320)), root);

  // Transformed views are hit where they show.
  auto turned = makeView(100, 400, 100, 20);
  turned->setTransform(AffineTransform::rotation(M_PI / 2));  // now 20 wide, 100 high around (150, 410)
  root->addSubview(turned);
  // The view now shows at x 140 to 160 and y 360 to 460. This point misses the unturned frame; the
  // next one lies in the unturned frame but off the turned view.
  EXPECT_EQ(root->hitTest(Point(150, 450)), turned);
  EXPECT_EQ(root->hitTest(Point(190, 410)), root);
}

TEST(View, FirstResponderSwitchingNotifiesOnce) {
  struct Field : View {
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
  };
  std::vector<std::pair<View*, View*>> changes;
  // The observer gets the old and the new view, null for none. It is registered on the class and
  // captures a local list, so it must be removed before the test returns.
  auto id = View::addFirstResponderObserver([&](View* a, View* b) { changes.emplace_back(a, b); });
  auto root = makeView(0, 0, 100, 100);
  auto f1 = std::make_shared<Field>(Rect(0, 0, 10, 10));
  auto f2 = std::make_shared<Field>(Rect(0, 0, 10, 10));
  auto plain = makeView(0, 0, 1, 1);
  root->addSubview(f1);
  root->addSubview(f2);
  EXPECT_FALSE(plain->becomeFirstResponder());
  EXPECT_TRUE(f1->becomeFirstResponder());
  EXPECT_TRUE(f2->becomeFirstResponder());
  EXPECT_FALSE(f1->isFirstResponder());
  EXPECT_EQ(View::currentFirstResponder(), f2);
  EXPECT_TRUE(root->endEditing());
  EXPECT_EQ(View::currentFirstResponder(), nullptr);
  // Switching from f1 to f2 is a single report with no null in between, and the refusal by plain
  // reports nothing.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], std::make_pair((View*)nullptr, (View*)f1.get()));
  EXPECT_EQ(changes[1], std::make_pair((View*)f1.get(), (View*)f2.get()));
  EXPECT_EQ(changes[2], std::make_pair((View*)f2.get(), (View*)nullptr));
  // Leaving the tree ends editing.
  f1->becomeFirstResponder();
  f1->removeFromSuperview();
  EXPECT_EQ(View::currentFirstResponder(), nullptr);
  View::removeFirstResponderObserver(id);
}

TEST(View, TouchesGoUpTheResponderChain) {
  struct Catcher : View {
    using View::View;
    int began = 0;
    Point where;
    void touchesBegan(const Touches& t) override {
      ++began;
      where = t.front().locationIn(this);
    }
  };
  auto root = std::make_shared<Catcher>(Rect(0, 0, 100, 100));
  auto child = makeView(10, 10, 20, 20);
  root->addSubview(child);
  Touch t;
  t.view = child;
  t.windowLocation = Point(15, 16);
  // child has no touchesBegan of its own, so the default hands the touch to its superview.
  // locationIn converts to whichever view asks: root reads (15, 16), child (5, 6).
  child->touchesBegan({t});
  EXPECT_EQ(root->began, 1);
  EXPECT_EQ(root->where, Point(15, 16));
  EXPECT_EQ(t.locationIn(child.get()), Point(5, 6));
}

TEST(Screen, DefaultsAndOverride) {
  EXPECT_EQ(Screen::bounds(), Rect(0, 0, 320, 568));
  EXPECT_EQ(Screen::scale(), 2.0);
  EXPECT_EQ(Screen::statusBarHeight(), 20.0);
  EXPECT_EQ(Screen::systemVersion(), "8.0");
  Screen::setSize(375, 667);
  EXPECT_EQ(Screen::width(), 375);
}

// Shows a reset only when the test above ran first in the same process and left 375; run alone, it
// sees the default width.
TEST(Screen, ResetBetweenTests) { EXPECT_EQ(Screen::width(), 320); }
