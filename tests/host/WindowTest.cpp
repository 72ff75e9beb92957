// The desktop window as a person uses it: what it shows is what the
// renderer draws, it redraws only what changed, and mouse and keyboard
// reach the screen as touches and typed text.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "host/MainLoopSource.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/host/HostFixture.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::View;

// A screen with the kinds of drawing the renderer does: flat colours,
// rounded and bordered boxes, a shadow, translucency, text in two scripts
// and a clipped child.
void buildSampleScreen(const platform::Window::Ptr& window) {
  auto bar = std::make_shared<View>(Rect(0, 0, 320, 64));
  bar->setBackgroundColor(Color::rgb255(0, 122, 255));
  window->addSubview(bar);
  auto title = std::make_shared<platform::Label>(Rect(0, 27, 320, 30));
  title->setText("工作中心 Work centre");
  title->setTextAlignment(platform::TextAlignment::Center);
  title->setTextColor(Color::white());
  title->setFont(platform::Font::boldSystemFont(18));
  bar->addSubview(title);
  auto card = std::make_shared<View>(Rect(20, 90, 280, 120));
  card->setBackgroundColor(Color::rgb255(250, 240, 200));
  card->layer().cornerRadius = 12;
  card->layer().borderWidth = 2;
  card->layer().borderColor = Color::rgb255(200, 120, 0);
  card->layer().shadowOpacity = 0.4;
  card->setClipsToBounds(true);
  window->addSubview(card);
  auto spill = std::make_shared<View>(Rect(200, 60, 200, 100));  // clipped by the card
  spill->setBackgroundColor(Color::rgb255(220, 40, 40));
  card->addSubview(spill);
  auto veil = std::make_shared<View>(Rect(40, 240, 240, 80));
  veil->setBackgroundColor(Color::rgb255(0, 160, 0));
  veil->setAlpha(0.5);
  window->addSubview(veil);
  auto body = std::make_shared<platform::Label>(Rect(20, 340, 280, 120));
  body->setNumberOfLines(0);
  body->setText("审批 3 项待办; the desktop shows what the phone shows.");
  window->addSubview(body);
}

class WindowPictureTest : public HostFixture, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    scale = GetParam();
    HostFixture::SetUp();
  }
};

TEST_P(WindowPictureTest, ShowsWhatTheRendererDraws) {
  buildSampleScreen(window);
  auto shown = screenshot();
  ASSERT_TRUE(shown);
  auto drawn = platform::renderToImage(*window, scale, true);
  EXPECT_EQ(shown->pixelWidth(), static_cast<int>(320 * scale));
  EXPECT_EQ(shown->pixelHeight(), static_cast<int>(568 * scale));
  EXPECT_LE(differingShare(*shown, *drawn), 0.0005);
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowPictureTest, ::testing::Values(1.0, 2.0));

// The window opens at a scale whose whole height the desktop's screen
// shows: at 2 on a 1024-pixel screen the phone's bottom bars lay below it.
TEST(WindowScaleTest, TheWindowFitsTheScreenItOpensOn) {
  struct Case {
    double requested;
    int screen;
    double opens;
  };
  const Case cases[] = {
      {2, 1024, 1},  // 1136 pixels of phone on 1024: too low
      {2, 1136, 1},  // the phone alone fits, its title bar does not
      {2, 1136 + host::DesktopWindow::kDesktopFrame, 2},
      {2, 1440, 2},
      {2, 0, 2},  // no screen known: as asked
      {1, 600, 1},
      {0, 1024, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.requested) + " on " + std::to_string(c.screen));
    EXPECT_EQ(host::DesktopWindow::fittingScale(c.requested, 568, c.screen), c.opens);
  }
}

using WindowTest = HostFixture;

TEST_F(WindowTest, RedrawsOnlyWhenAndWhereSomethingChanged) {
  buildSampleScreen(window);
  auto label = std::make_shared<platform::Label>(Rect(20, 480, 120, 24));
  label->setText("3 new");
  window->addSubview(label);
  waitForPaint();
  uint64_t before = desktop->window().redrawCount();
  const uint64_t compared = desktop->window().looksCompared();
  // A timer that changes nothing does not make the window draw, nor even
  // compare its views with what it drew.
  int ticks = 0;
  auto timer = platform::Timer::scheduled(0.05, true, [&](platform::Timer&) { ++ticks; });
  ASSERT_TRUE(waitUntil([&] { return ticks >= 4; })) << "the timer never ticked four times";
  timer->invalidate();
  EXPECT_EQ(desktop->window().redrawCount(), before);
  EXPECT_EQ(desktop->window().looksCompared(), compared);

  platform::dispatchMain([&] { label->setText("4 new"); });
  ASSERT_TRUE(waitUntil([&] { return desktop->window().redrawCount() > before; }));
  EXPECT_LT(desktop->window().lastRedrawShare(), 0.05);
  // Moving a view clears where it was.
  platform::dispatchMain([&] { label->setFrame(Rect(180, 500, 120, 24)); });
  ASSERT_TRUE(waitUntil([&] { return label->frame() == Rect(180, 500, 120, 24); })) << "the move never ran";
  auto shown = screenshot();
  EXPECT_LE(differingShare(*shown, *platform::renderToImage(*window, scale, true)), 0.0005);
  EXPECT_LE(differingShare(*desktop->window().currentImage(), *platform::renderToImage(*window, scale, true)), 0.0);
}

// What covers what is part of the picture: a view whose place among its
// siblings changed is drawn again though nothing else about it changed.
TEST_F(WindowTest, RedrawsAViewWhosePlaceAmongItsSiblingsChanged) {
  struct Scene {
    View::Ptr content;
    std::vector<View::Ptr> cards;  // overlapping, back to front
    std::vector<View::Ptr> cells;  // rows overlapping by their separator
  };
  auto build = [&] {
    Scene s;
    s.content = std::make_shared<View>(Rect(0, 0, 320, 568));
    s.content->setBackgroundColor(Color::white());
    const Color colours[] = {Color::rgb255(220, 40, 40), Color::rgb255(0, 160, 0), Color::rgb255(0, 90, 220)};
    for (int i = 0; i < 3; ++i) {
      auto card = std::make_shared<View>(Rect(20 + 40 * i, 40 + 40 * i, 160, 160));
      card->setBackgroundColor(colours[i]);
      s.content->addSubview(card);
      s.cards.push_back(card);
    }
    for (int i = 0; i < 3; ++i) {
      auto cell = std::make_shared<View>(Rect(0, 320 + 40 * i, 320, 48));
      cell->setBackgroundColor(colours[2 - i]);
      s.content->addSubview(cell);
      s.cells.push_back(cell);
    }
    window->addSubview(s.content);
    return s;
  };
  struct Case {
    const char* what;
    std::function<void(Scene&)> change;
  };
  const Case cases[] = {
      {"brought to the front", [](Scene& s) { s.content->bringSubviewToFront(s.cards[0]); }},
      {"sent to the back", [](Scene& s) { s.content->sendSubviewToBack(s.cards[2]); }},
      {"put below its neighbour", [](Scene& s) { s.content->insertSubviewBelow(s.cards[1], s.cards[0]); }},
      {"cells reordered by reuse", [](Scene& s) { s.content->exchangeSubviews(3, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene = build();
    waitForPaint();
    ASSERT_LE(differingShare(*desktop->window().currentImage(), *platform::renderToImage(*window, scale, true)), 0.0);
    bool changed = false;
    platform::dispatchMain([&] {
      c.change(scene);
      changed = true;
    });
    ASSERT_TRUE(waitUntil([&] { return changed; })) << "the change never ran";
    waitForPaint();
    EXPECT_LE(differingShare(*desktop->window().currentImage(), *platform::renderToImage(*window, scale, true)), 0.0);
    EXPECT_LE(differingShare(*screenshot(), *platform::renderToImage(*window, scale, true)), 0.0005);
    scene.content->removeFromSuperview();
  }
}

// Windows are siblings on the screen: one raised over another by its level
// shows though neither changed.
TEST_F(WindowTest, RedrawsWhenAnotherWindowComesToTheTop) {
  auto blue = std::make_shared<View>(Rect(0, 0, 320, 568));
  blue->setBackgroundColor(Color::rgb255(0, 90, 220));
  window->addSubview(blue);
  auto alert = platform::Window::make(Rect(0, 0, 320, 568));
  alert->setWindowLevel(platform::WindowLevel::Alert);
  alert->setBackgroundColor(Color::rgb255(220, 40, 40));
  alert->setHidden(false);
  waitForPaint();
  ASSERT_LE(differingShare(*desktop->window().currentImage(), *platform::renderToImage(*alert, scale, true)), 0.0);

  bool raised = false;
  platform::dispatchMain([&] {
    alert->setWindowLevel(platform::WindowLevel::Normal);
    window->setWindowLevel(platform::WindowLevel::Alert);
    raised = true;
  });
  ASSERT_TRUE(waitUntil([&] { return raised; })) << "the raise never ran";
  waitForPaint();
  EXPECT_LE(differingShare(*desktop->window().currentImage(), *platform::renderToImage(*window, scale, true)), 0.0);
  window->setWindowLevel(platform::WindowLevel::Normal);
  alert->setHidden(true);
}

TEST_F(WindowTest, ClicksAndDragsAreTouches) {
  auto button = platform::Button::create(platform::ButtonType::Custom);
  button->setFrame(Rect(20, 100, 120, 44));
  button->setBackgroundColor(Color::gray());
  window->addSubview(button);
  int taps = 0;
  auto tapped = button->addTarget([&](platform::Control&) { ++taps; }, platform::ControlEvent::TouchUpInside);

  auto pad = std::make_shared<View>(Rect(160, 100, 140, 100));
  window->addSubview(pad);
  int longPresses = 0;
  auto hold = platform::LongPressGestureRecognizer::make([&](platform::GestureRecognizer& r) {
    if (r.state() == platform::GestureState::Began) ++longPresses;
  });
  platform::addGestureRecognizer(pad, hold);

  auto scroller = std::make_shared<platform::ScrollView>(Rect(0, 250, 320, 200));
  scroller->setContentSize(platform::Size(320, 1000));
  window->addSubview(scroller);

  click(Point(80, 122));
  EXPECT_TRUE(waitUntil([&] { return taps == 1; })) << "the click never tapped the button";
  click(Point(80, 190));  // beside the button
  EXPECT_EQ(taps, 1);

  press(Point(230, 150));
  // Held, on the real clock, until the hold is taken as one.
  EXPECT_TRUE(waitUntil([&] { return longPresses == 1; })) << "the hold was never taken as one";
  release(Point(230, 150));
  EXPECT_EQ(longPresses, 1);

  drag(Point(160, 420), Point(160, 300));
  // The deceleration ends on the clock.
  ASSERT_TRUE(waitUntil([&] { return !scroller->isDragging() && !scroller->isDecelerating(); }))
      << "the list kept moving";
  EXPECT_GT(scroller->contentOffset().y, 80);
}

class RecordingScrollDelegate : public platform::ScrollViewDelegate {
 public:
  void scrollViewWillBeginDragging(platform::ScrollView&) override { ++began; }
  void scrollViewDidEndDragging(platform::ScrollView&, bool) override { ++ended; }
  int began = 0, ended = 0;
};

TEST_F(WindowTest, WheelScrollsTheScrollViewUnderThePointerUpToItsEnd) {
  auto left = std::make_shared<platform::ScrollView>(Rect(0, 0, 160, 400));
  auto right = std::make_shared<platform::ScrollView>(Rect(160, 0, 160, 400));
  for (auto& s : {left, right}) {
    s->setContentSize(platform::Size(160, 600));
    window->addSubview(s);
  }
  auto delegate = std::make_shared<RecordingScrollDelegate>();
  right->setDelegate(delegate);

  wheel(Point(240, 200), 3);
  EXPECT_EQ(left->contentOffset().y, 0);
  EXPECT_GT(right->contentOffset().y, 0);
  EXPECT_EQ(delegate->began, 1);
  // The end of a run of notches is the end of a drag: lists load more then.
  ASSERT_TRUE(waitUntil([&] { return delegate->ended == 1; }));

  wheel(Point(240, 200), 20);
  ASSERT_TRUE(waitUntil([&] { return delegate->ended == 2; })) << "the second run of notches never ended";
  EXPECT_EQ(right->contentOffset().y, 200);  // the bottom, not past it
  wheel(Point(240, 200), -40);
  ASSERT_TRUE(waitUntil([&] { return delegate->ended == 3; })) << "the third run of notches never ended";
  EXPECT_EQ(right->contentOffset().y, 0);
}

class ReturnCounter : public platform::TextFieldDelegate {
 public:
  bool textFieldShouldReturn(platform::TextField&) override {
    ++returns;
    return true;
  }
  int returns = 0;
};

TEST_F(WindowTest, KeysAndInputMethodTextGoToTheFirstResponder) {
  auto user = std::make_shared<platform::TextField>(Rect(20, 300, 280, 40));
  auto password = std::make_shared<platform::TextField>(Rect(20, 350, 280, 40));
  user->setBackgroundColor(Color::white(0.9));
  password->setBackgroundColor(Color::white(0.9));
  window->addSubview(user);
  window->addSubview(password);
  auto returns = std::make_shared<ReturnCounter>();
  password->setDelegate(returns);
  int shown = 0, hidden = 0;
  auto& center = platform::NotificationCenter::defaultCenter();
  auto onShow = center.observe(platform::kKeyboardWillShowNotification,
                                   [&](const platform::Notification&) { ++shown; });
  auto onHide = center.observe(platform::kKeyboardWillHideNotification,
                                   [&](const platform::Notification&) { ++hidden; });

  click(Point(160, 320));
  ASSERT_TRUE(user->isFirstResponder());
  EXPECT_EQ(shown, 1);  // the screens move their fields as on the phone

  typeText("demo");
  pressKey(XK_BackSpace);
  EXPECT_EQ(user->text(), "dem");

  pressKey(XK_Tab);
  ASSERT_TRUE(password->isFirstResponder());
  typeText("密码 ok");
  EXPECT_EQ(password->text(), "密码 ok");
  pressKey(XK_Return);
  EXPECT_EQ(returns->returns, 1);

  pressKey(XK_Tab, true);  // Shift+Tab goes back
  EXPECT_TRUE(user->isFirstResponder());
  pressKey(XK_Escape);
  EXPECT_FALSE(platform::View::currentFirstResponder());
  EXPECT_EQ(hidden, 1);
}

TEST_F(WindowTest, TheFieldBeingEditedShowsItsCaret) {
  auto field = std::make_shared<platform::TextField>(Rect(20, 300, 280, 40));
  field->setBackgroundColor(Color::white());
  field->setFont(platform::Font::systemFont(17));
  window->addSubview(field);
  // The caret's blue inside the field, counted on the X server's pixels.
  auto caretPixels = [&] {
    waitForPaint();
    auto shot = screenshot();
    int blue = 0;
    for (int y = 305; y < 335; ++y)
      for (int x = 20; x < 300; ++x) {
        const auto p = shot->pixel(x, y);
        blue += p.b > 200 && p.r < 60 && p.g > 90 && p.g < 160;
      }
    return blue;
  };
  EXPECT_EQ(caretPixels(), 0) << "no caret before the field is edited";
  click(Point(160, 320));
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_GT(caretPixels(), 20);
  typeText("demo");
  EXPECT_GT(caretPixels(), 20) << "the caret follows the text";
  pressKey(XK_Escape);
  EXPECT_EQ(caretPixels(), 0) << "gone once the editing ends";
}

}  // namespace
}  // namespace nimbra::test
