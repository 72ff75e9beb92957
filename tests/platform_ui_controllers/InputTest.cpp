// Touches through hit testing, gesture recognisers, the test driver and the
// keyboard notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/WindowFixture.h"

using namespace platform;

namespace {

// A view that records the raw touches it receives.
class TouchLog : public View {
 public:
  using View::View;
  // The three lists grow together, one entry per callback, so equal indices describe the same
  // touch. That holds only until a test clears some of them and not the others.
  std::vector<std::string> events;
  std::vector<Point> locations;
  std::vector<int> tapCounts;
  void touchesBegan(const Touches& t) override { record("began", t); }
  void touchesMoved(const Touches& t) override { record("moved", t); }
  void touchesEnded(const Touches& t) override { record("ended", t); }
  void touchesCancelled(const Touches& t) override { record("cancelled", t); }

 private:
  void record(const char* what, const Touches& t) {
    events.push_back(what);
    // Only the first touch is recorded, which suits the single-finger input used here, and the set
    // must not be empty. The location is converted to this view's own coordinates, so it does not
    // depend on where the view sits in the window.
    locations.push_back(t.front().locationIn(this));
    tapCounts.push_back(t.front().tapCount);
  }
};

// A one-line text input that can hold the focus.
class Field : public View, public TextInput {
 public:
  using View::View;
  std::string text;
  int returns = 0;
  bool canBecomeFirstResponder() const override { return true; }
  void insertText(const std::string& t) override { text += t; }
  void deleteBackward() override {
    // Calling pop_back on an empty string is undefined, so the key does nothing when there is no
    // text.
    if (!text.empty()) text.pop_back();
  }
  bool returnKeyPressed() override {
    ++returns;
    // The field gives up the focus itself, from inside the key callback. The keyboard test relies
    // on this to see return hide the keyboard.
    resignFirstResponder();
    return true;
  }
  bool hasText() const override { return !text.empty(); }
};

// The window and the touch driver used below come from this shared fixture.
class InputTest : public nimbra::test::WindowFixture {};

TEST_F(InputTest, TapReachesTheVisibleButtonNotTheHiddenOneOnTop) {
  auto panel = std::make_shared<View>(Rect(0, 100, 320, 100));
  window->addSubview(panel);
  // Both controls have the same frame, so any point on one is also on the other. Which one gets a
  // tap then depends only on order and state.
  auto button = std::make_shared<Control>(Rect(10, 10, 100, 44));
  auto hidden = std::make_shared<Control>(Rect(10, 10, 100, 44));
  hidden->setHidden(true);
  panel->addSubview(button);
  panel->addSubview(hidden);  // in front, but hidden
  int pressed = 0, hiddenPressed = 0;
  // The closures are registered with a null owner, and each control has its own counter, so a
  // press that goes to the wrong control shows up.
  button->addTarget(nullptr, [&](Control&) { ++pressed; }, ControlEvent::TouchUpInside);
  hidden->addTarget(nullptr, [&](Control&) { ++hiddenPressed; }, ControlEvent::TouchUpInside);

  // The driver taps at the button's place and returns the view that really took the touch, which
  // need not be the view passed in.
  EXPECT_EQ(driver.tap(button), button);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(hiddenPressed, 0);

  // Once shown, the front button takes the tap; a disabled-interaction
  // cover lets it through again.
  hidden->setHidden(false);
  EXPECT_EQ(driver.tap(button), hidden);
  EXPECT_EQ(hiddenPressed, 1);
  EXPECT_EQ(pressed, 1);
  // With interaction off the front control is still drawn but is skipped by hit testing, so the
  // same tap falls through to the button.
  hidden->setUserInteractionEnabled(false);
  driver.tap(button);
  EXPECT_EQ(pressed, 2);

  // A view covering the button (an overlay added to the window) swallows it.
  auto overlay = std::make_shared<View>(window->bounds());
  window->addSubview(overlay);
  EXPECT_EQ(driver.tap(button), overlay);
  EXPECT_EQ(pressed, 2);
}

TEST_F(InputTest, RawTouchesCarryLocationsAndTapCounts) {
  auto v = std::make_shared<TouchLog>(Rect(20, 40, 200, 200));
  window->addSubview(v);
  // The two steps give the two "moved" entries. The view starts at (20, 40), so touch-down at (30,
  // 50) is recorded as (10, 10) and the lift at (60, 90) as (40, 50).
  driver.drag(Point(30, 50), Point(60, 90), 0.2, 2);
  EXPECT_EQ(v->events, (std::vector<std::string>{"began", "moved", "moved", "ended"}));
  EXPECT_EQ(v->locations.front(), Point(10, 10));
  EXPECT_EQ(v->locations.back(), Point(40, 50));

  v->events.clear();
  v->tapCounts.clear();
  driver.tapAt(Point(100, 100));
  // The gap of 0.1 s and the shift of 2 points across and 1 down are small enough for the second
  // tap to count as a continuation of the first.
  driver.wait(0.1);
  driver.tapAt(Point(102, 101));
  // Each tap records a began and an ended entry with the same count, so two taps give 1, 1 and
  // then 2, 2.
  EXPECT_EQ(v->tapCounts, (std::vector<int>{1, 1, 2, 2}));
  // Too late for a double tap.
  driver.wait(1.0);
  v->tapCounts.clear();
  driver.tapAt(Point(100, 100));
  EXPECT_EQ(v->tapCounts.front(), 1);
}

TEST_F(InputTest, TapRecognizerFiltersTouchesThroughItsDelegate) {
  auto area = std::make_shared<View>(Rect(0, 0, 320, 300));
  auto child = std::make_shared<View>(Rect(0, 0, 100, 100));
  child->setTag(7);
  area->addSubview(child);
  window->addSubview(area);
  int taps = 0;
  std::vector<View*> seen;
  auto tap = TapGestureRecognizer::make([&](GestureRecognizer& r) {
    ++taps;
    EXPECT_EQ(r.state(), GestureState::Ended);
    // The area lies at the window's origin, so its coordinates equal those the driver was given.
    EXPECT_EQ(r.locationInView(area.get()), Point(200, 200));
  });
  tap->shouldReceiveTouch = [&](GestureRecognizer&, const Touch& t) {
    // The touch holds its view weakly, so it is locked before use; the views here live for the
    // whole test. The raw pointers in seen serve for comparison only.
    seen.push_back(t.view.lock().get());
    return t.view.lock()->tag() != 7;  // not on the child
  };
  addGestureRecognizer(area, tap);
  driver.tapAt(Point(200, 200));
  EXPECT_EQ(taps, 1);
  // The point (50, 50) is on the child, whose tag is 7. The filter is asked, says no, and the tap
  // count stays at 1.
  driver.tapAt(Point(50, 50));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(seen, (std::vector<View*>{area.get(), child.get()}));

  // A button inside the area keeps its taps; the area's recogniser stays out.
  auto button = std::make_shared<Control>(Rect(150, 10, 80, 40));
  int pressed = 0;
  button->addTarget(nullptr, [&](Control&) { ++pressed; }, ControlEvent::TouchUpInside);
  area->addSubview(button);
  // The button spans x 150 to 230 and y 10 to 50, clear of the child, so the tag filter would let
  // this tap through. It is the control beneath the finger that keeps the area's recogniser from
  // firing.
  driver.tap(button);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(taps, 1);
  // Disabled recognisers hear nothing.
  tap->setEnabled(false);
  driver.tapAt(Point(200, 200));
  EXPECT_EQ(taps, 1);
}

TEST_F(InputTest, SingleTapWaitsForTheDoubleTapToFail) {
  auto area = std::make_shared<TouchLog>(Rect(0, 0, 320, 300));
  window->addSubview(area);
  int singles = 0, doubles = 0;
  auto single = TapGestureRecognizer::make([&](GestureRecognizer&) { ++singles; });
  // The last argument is the number of taps needed, so this one fires on the second tap.
  auto twice = TapGestureRecognizer::make([&](GestureRecognizer&) { ++doubles; }, 2);
  // Without this link the single-tap recogniser would not wait, and the first half of a double tap
  // would already count as a single.
  single->requireGestureRecognizerToFail(twice);
  addGestureRecognizer(area, single);
  addGestureRecognizer(area, twice);

  driver.doubleTapAt(Point(100, 100));
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(singles, 0);
  // Waiting past the double-tap gap makes sure that a held single tap is dropped after the double
  // tap, not merely delayed.
  driver.wait(1);
  EXPECT_EQ(singles, 0);

  driver.tapAt(Point(100, 100));
  EXPECT_EQ(singles, 0) << "held until the second tap can no longer come";
  // When the longest allowed gap has gone by, the double tap can be ruled out and the held single
  // tap is delivered.
  driver.wait(TapGestureRecognizer::kMaxTapGap);
  EXPECT_EQ(singles, 1);
  EXPECT_EQ(doubles, 1);
}

TEST_F(InputTest, PanReportsTranslationVelocityAndStates) {
  auto area = std::make_shared<TouchLog>(Rect(0, 0, 320, 568));
  window->addSubview(area);
  std::vector<GestureState> states;
  std::vector<Point> translations;
  Point endVelocity;
  auto pan = PanGestureRecognizer::make();
  pan->addTarget(nullptr, [&](GestureRecognizer& r) {
    // The callback is typed for the base class. The cast is valid because this closure is
    // registered on the pan recogniser alone.
    auto& p = static_cast<PanGestureRecognizer&>(r);
    states.push_back(r.state());
    translations.push_back(p.translationInView(area.get()));
    if (r.state() == GestureState::Ended) endVelocity = p.velocityInView(area.get());
  });
  addGestureRecognizer(area, pan);

  // 200 points to the right in 0.5 s, in 10 equal steps.
  driver.drag(Point(50, 300), Point(250, 300), 0.5, 10);
  // An assertion that stops the test is needed here, since the lines below read states[1] and the
  // ends of the lists.
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), GestureState::Began);
  EXPECT_EQ(states[1], GestureState::Changed);
  EXPECT_EQ(states.back(), GestureState::Ended);
  EXPECT_EQ(translations.front(), Point(20, 0)) << "begins once past the hysteresis, measured from touch-down";
  EXPECT_EQ(translations.back(), Point(200, 0));
  EXPECT_NEAR(endVelocity.x, 400, 1);
  EXPECT_NEAR(endVelocity.y, 0, 1e-9);
  // The touched view lost its touch to the pan.
  EXPECT_EQ(area->events.back(), "cancelled");

  // setTranslation restarts the measure.
  translations.clear();
  // The earlier closure was added with a null owner, and removing by that same null owner takes it
  // away. Otherwise it would go on filling the same list next to the new one.
  pan->removeTarget(nullptr);
  pan->addTarget(nullptr, [&](GestureRecognizer& r) {
    auto& p = static_cast<PanGestureRecognizer&>(r);
    translations.push_back(p.translationInView(nullptr));
    // Setting the translation to zero after each reading turns the running total into the movement
    // since the last callback.
    p.setTranslation(Point(), nullptr);
  });
  driver.drag(Point(50, 300), Point(50, 100), 0.4, 4);
  // The drag covers -200 points in 4 steps of -50. Four moves and the lift make five callbacks;
  // the lift is at the last position, so it reads zero.
  ASSERT_EQ(translations.size(), 5u);
  EXPECT_EQ(translations.back(), Point(0, 0)) << "the lift adds no further movement";
  EXPECT_EQ(translations[1], Point(0, -50));

  // A short wobble is no pan.
  states.clear();
  pan->removeTarget(nullptr);
  pan->addTarget(nullptr, [&](GestureRecognizer& r) { states.push_back(r.state()); });
  // The finger ends about 5.8 points from where it began, short of the distance a pan needs, so
  // not even Began is reported.
  driver.drag(Point(50, 300), Point(55, 303), 0.2, 3);
  EXPECT_TRUE(states.empty());
}

TEST_F(InputTest, LongPressAndSwipes) {
  auto area = std::make_shared<View>(Rect(0, 0, 320, 568));
  window->addSubview(area);
  std::vector<GestureState> states;
  // The last argument is the time the finger must be held, 0.5 s. The presses below of 0.3 s and
  // 0.8 s fall on either side of it.
  auto press = LongPressGestureRecognizer::make([&](GestureRecognizer& r) { states.push_back(r.state()); }, 0.5);
  addGestureRecognizer(area, press);
  driver.longPress(Point(100, 100), 0.3);
  EXPECT_TRUE(states.empty()) << "released too soon";
  driver.longPress(Point(100, 100), 0.8);
  EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));
  // The long press is taken off so that just the swipe recognisers are left on the area for the
  // next part.
  removeGestureRecognizer(area, press);

  unsigned seen = 0;
  for (unsigned dir : {SwipeDirection::Left, SwipeDirection::Right, SwipeDirection::Up, SwipeDirection::Down}) {
    // One recogniser is added per direction, each setting its own bit. The direction is captured
    // by value because the loop variable changes; seen is shared by reference.
    addGestureRecognizer(area, SwipeGestureRecognizer::make(dir, [&seen, dir](GestureRecognizer&) { seen |= dir; }));
  }
  driver.swipe(area, SwipeDirection::Left);
  EXPECT_EQ(seen, unsigned(SwipeDirection::Left));
  driver.swipe(area, SwipeDirection::Down);
  // The bit for left is still set from the swipe before, so the expected value is both bits. A
  // wrong direction firing would add a third.
  EXPECT_EQ(seen, unsigned(SwipeDirection::Left | SwipeDirection::Down));
  // Slow strokes are drags, not swipes.
  seen = 0;
  // This covers 140 points in 2 s, 70 points per second. The distance is long, so it is the speed
  // that rules the swipe out.
  driver.drag(Point(160, 300), Point(300, 300), 2.0, 20);
  EXPECT_EQ(seen, 0u);
}

TEST_F(InputTest, KeyboardFollowsTheFocus) {
  // The keyboard has to be installed before a field takes the focus, as it is what turns focus
  // changes into the notifications observed below.
  Keyboard::install();
  std::vector<std::string> names;
  std::vector<Rect> ends;
  auto& nc = NotificationCenter::defaultCenter();
  for (const char* n : {kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification,
                        kKeyboardDidHideNotification}) {
    // The fixture's address is the key under which all four observers are registered. Their
    // closures write to local lists by reference, which is why the test ends by removing them.
    nc.addObserver(this, n, [&](const Notification& note) {
      names.push_back(note.name);
      ends.push_back(Keyboard::frameEnd(note));
      EXPECT_DOUBLE_EQ(Keyboard::duration(note), Keyboard::kAnimationDuration);
    });
  }
  auto field = std::make_shared<Field>(Rect(10, 100, 300, 40));
  auto other = std::make_shared<Field>(Rect(10, 150, 300, 40));
  window->addSubview(field);
  window->addSubview(other);

  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(Keyboard::isVisible());
  // Only the will- notification has been sent so far, although isVisible() already says true. The
  // did- notification follows when the animation time has passed.
  EXPECT_EQ(names, (std::vector<std::string>{kKeyboardWillShowNotification}));
  Clock::advance(Keyboard::kAnimationDuration);
  EXPECT_EQ(names.back(), kKeyboardDidShowNotification);
  // The keyboard is 216 points high and sits at the bottom of a window of 320 by 568, so its top
  // is at 568 - 216 = 352.
  EXPECT_EQ(ends.back(), Rect(0, 568 - 216, 320, 216));

  // Typing goes to the first responder; return resigns it and hides.
  EXPECT_TRUE(driver.typeText("abc"));
  EXPECT_TRUE(driver.deleteBackward());
  EXPECT_EQ(field->text, "ab");
  names.clear();
  // The key press reaches the field's returnKeyPressed(), which resigns the focus, and that in
  // turn hides the keyboard.
  EXPECT_TRUE(driver.pressReturn());
  EXPECT_EQ(field->returns, 1);
  EXPECT_FALSE(Keyboard::isVisible());
  Clock::advance(Keyboard::kAnimationDuration);
  EXPECT_EQ(names, (std::vector<std::string>{kKeyboardWillHideNotification, kKeyboardDidHideNotification}));
  // The hidden position has the same size but starts at y 568, just below the window's lower edge.
  EXPECT_EQ(ends.back(), Rect(0, 568, 320, 216));
  EXPECT_FALSE(driver.typeText("x")) << "no first responder";

  // Moving the focus between fields shows again without hiding in between.
  field->becomeFirstResponder();
  names.clear();
  other->becomeFirstResponder();
  // The whole list is compared: the old field losing the focus must not slip in a hide
  // notification before the new field's show.
  EXPECT_EQ(names, (std::vector<std::string>{kKeyboardWillShowNotification}));
  // A view that takes the focus without taking typing puts it away.
  struct MenuTarget : View {
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
  };
  auto label = std::make_shared<MenuTarget>(Rect(0, 0, 10, 10));
  window->addSubview(label);
  label->becomeFirstResponder();
  EXPECT_FALSE(Keyboard::isVisible());
  EXPECT_EQ(names.back(), kKeyboardWillHideNotification);
  other->becomeFirstResponder();
  EXPECT_TRUE(Keyboard::isVisible());
  // Ending editing on the window hides it.
  window->endEditing(true);
  EXPECT_EQ(names.back(), kKeyboardWillHideNotification);
  Clock::advance(1);
  EXPECT_EQ(names.back(), kKeyboardDidHideNotification);
  // The observers refer to this test's local lists, so they must be gone before those lists are.
  nc.removeObserver(this);
}

TEST_F(InputTest, DriverTypesIntoTheTextFieldOfTheControlsLayer) {
  Keyboard::install();
  auto field = std::make_shared<TextField>(Rect(10, 100, 300, 40));
  window->addSubview(field);
  std::vector<std::string> names;
  NotificationCenter::defaultCenter().addObserver(this, kKeyboardWillShowNotification,
                                                  [&](const Notification& n) { names.push_back(n.name); });
  NotificationCenter::defaultCenter().addObserver(this, kKeyboardWillHideNotification,
                                                  [&](const Notification& n) { names.push_back(n.name); });
  // A tap on the field gives it the focus, as a finger would.
  driver.tap(field);
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(driver.typeText("room 301"));
  EXPECT_EQ(field->text(), "room 301");
  // The four deletions take the three digits and the space, turning "room 301" into "room".
  EXPECT_TRUE(driver.deleteBackward(4));
  EXPECT_EQ(field->text(), "room");
  EXPECT_TRUE(driver.pressReturn());
  // The focus is given up explicitly, whatever return did to it. The exact list below allows just
  // one hide notification, so a second resignation must not post again.
  field->resignFirstResponder();
  EXPECT_EQ(names, (std::vector<std::string>{kKeyboardWillShowNotification, kKeyboardWillHideNotification}));
  NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(InputTest, SubviewsAddedInAConstructorAreLinkedOnceTheViewIsOwned) {
  // Screens port their set-up code into constructors, as the views they
  // replace built themselves on creation.
  struct Card : View {
    // Member initialisers run before the constructor's body, so inner exists when addSubview is
    // called.
    std::shared_ptr<View> inner = std::make_shared<View>(Rect(10, 10, 50, 50));
    int touches = 0;
    // No shared_ptr owns the card during construction, so inner cannot be given a link to its
    // superview yet. The link has to be completed later.
    explicit Card(const Rect& r) : View(r) { addSubview(inner); }
    void touchesEnded(const Touches&) override { ++touches; }
  };
  auto card = std::make_shared<Card>(Rect(100, 100, 100, 100));
  window->addSubview(card);
  EXPECT_EQ(card->inner->superview(), card);
  // A null target means window coordinates: the card's origin (100, 100) plus inner's (10, 10)
  // gives (110, 110). A missing superview link would lose the card's share.
  EXPECT_EQ(card->inner->convertPoint(Point(0, 0), nullptr), Point(110, 110));
  // Inner is a plain view with no handler of its own, so it is the view hit, while the touch is
  // passed on to the card.
  EXPECT_EQ(driver.tap(card->inner), card->inner);
  EXPECT_EQ(card->touches, 1) << "the touch climbed the responder chain to the card";
  // Removal depends on the superview link too, so this shows that the link works in both
  // directions.
  card->inner->removeFromSuperview();
  EXPECT_TRUE(card->subviews().empty());
}

TEST_F(InputTest, TheRecognizerNearestTheTouchWinsATie) {
  auto outer = std::make_shared<View>(Rect(0, 0, 320, 568));
  auto inner = std::make_shared<View>(Rect(0, 100, 320, 300));
  outer->addSubview(inner);
  window->addSubview(outer);
  int outerPans = 0, innerPans = 0;
  addGestureRecognizer(outer, PanGestureRecognizer::make([&](GestureRecognizer&) { ++outerPans; }));
  addGestureRecognizer(inner, PanGestureRecognizer::make([&](GestureRecognizer&) { ++innerPans; }));
  // The drag starts at y 200, inside inner, which spans y 100 to 400, and so inside both views.
  // Both pans see the same 20-point steps, and just one may begin.
  driver.drag(Point(100, 200), Point(200, 200), 0.3, 5);
  EXPECT_GT(innerPans, 0);
  EXPECT_EQ(outerPans, 0);
  // Outside the inner view the outer one pans.
  driver.drag(Point(100, 500), Point(200, 500), 0.3, 5);
  EXPECT_GT(outerPans, 0);

  // Unless both agree to share.
  struct Share : GestureRecognizerDelegate {
    bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return true; }
  };
  auto share = std::make_shared<Share>();
  // Only the outer view's recogniser gets the delegate; the inner one has none. The checks below
  // thus show that a yes from one side is enough for both to run.
  for (auto& r : gestureRecognizers(outer.get())) r->setDelegate(share);
  // Both counters already hold callbacks from the earlier drags, so they are reset, or the last
  // two checks would pass without any new pan.
  outerPans = innerPans = 0;
  driver.drag(Point(100, 200), Point(200, 200), 0.3, 5);
  EXPECT_GT(innerPans, 0);
  EXPECT_GT(outerPans, 0);
}

}  // namespace
