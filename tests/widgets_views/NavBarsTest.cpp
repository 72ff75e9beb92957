// Title bars: the five forms of the main bar on both kinds of system, the
// drawer buttons against a stand-in drawer container, the second bar's
// touch tracking through real touches, and the back button's layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/Fakes.h"
#include "widgets/MyBackButton.h"
#include "widgets/MyNavBar.h"
#include "widgets/NavigationBarView.h"

namespace {

using nimbra::MyBackButton;
using nimbra::MyNavBar;
using nimbra::NavigationBarView;
using platform::Rect;

enum class LeftKind { ImageButton, BackButton };
enum class RightKind { None, ImageButton, Confirm };

// One way to make the bar and what is expected of it. The test builds each form once for each
// system version and reads its expectations from these fields.
struct FormCase {
  const char* name;
  // A function and not a finished bar, because the bar has to be built after the system version
  // has been set.
  std::function<MyNavBar::Ptr()> make;
  bool stripFrom7;    // paints the status strip on systems from 7 on
  bool onRow;         // controls inside a row view (else on the bar, 20 down)
  LeftKind left;
  RightKind right;
  // Whether a tap on the left control reaches the drawer when no action was given.
  bool defaultsToNavClick;
};

std::vector<FormCase> formCases() {
  // The forms that need it capture this helper by value, as they are called after this function
  // has returned.
  auto img = [] { return platform::Image::withColor(platform::Color::red(), {26, 26}); };
  return {
      {"first form, images, no action", [img] { return MyNavBar::initWithFrame(Rect(0, 0, 320, 64), img(), img(), "Title", nullptr); },
       true, true, LeftKind::ImageButton, RightKind::ImageButton, true},
      {"first form, no images", [] { return MyNavBar::initWithFrame(Rect(0, 0, 320, 64), nullptr, nullptr, "", nullptr); },
       true, true, LeftKind::BackButton, RightKind::None, true},
      {"drawer form", [] { return MyNavBar::initWithFrame(Rect(0, 0, 320, 64), "Work"); },
       true, true, LeftKind::ImageButton, RightKind::ImageButton, true},
      {"back-bar frame form", [] { return MyNavBar::initWithBackBarFrame(Rect(0, 20, 320, 44), "Settings", nullptr, true); },
       false, true, LeftKind::BackButton, RightKind::Confirm, false},
      {"back-bar title form", [] { return MyNavBar::initWithBackBarTitle("", nullptr, true); },
       false, false, LeftKind::BackButton, RightKind::Confirm, false},
      {"left-image form", [img] { return MyNavBar::initWithLeftImage(img(), nullptr, "T", nullptr); },
       false, false, LeftKind::ImageButton, RightKind::None, true},
  };
}

class MyNavBarTest : public ::testing::Test {
 protected:
  // gtest makes a new fixture for each test, so each one registers a recording drawer with no
  // calls in it yet. The member below is initialised before SetUp runs, although it is declared
  // after it.
  void SetUp() override { nimbra::services::Registry::set<nimbra::services::SideDrawer>(drawer); }
  std::shared_ptr<nimbra::test::RecordingDrawer> drawer = std::make_shared<nimbra::test::RecordingDrawer>();
};

TEST_F(MyNavBarTest, EveryFormOnSystemsEightAndSix) {
  // One version on either side of 7, where the status strip begins to be painted.
  for (const char* version : {"8.0", "6.1"}) {
    platform::Device::setSystemVersion(version);
    bool from7 = std::string(version) == "8.0";
    for (const FormCase& c : formCases()) {
      SCOPED_TRACE(std::string(c.name) + " on " + version);
      // All rounds share one drawer. Old calls would spoil the comparison at the end of a round,
      // and a drawer left open would turn the expected "left" into "close".
      drawer->calls.clear();
      drawer->open = false;
      MyNavBar::Ptr bar = c.make();

      bool strip = c.stripFrom7 && from7;
      ASSERT_EQ(bar->statusStrip != nullptr, strip);
      if (strip) {
        EXPECT_EQ(bar->statusStrip->frame(), Rect(0, 0, 320, 20));
        EXPECT_EQ(bar->statusStrip->backgroundColor(), platform::Color::rgb255(1, 122, 253));
      }
      // Controls in a row start at the row's own top, and the row is what moves down by 20 when
      // there is a strip above it. Without a row the controls carry the 20 themselves, which
      // leaves 44 of the bar's 64.
      double rowY = c.onRow ? 0 : 20;
      if (c.onRow) {
        ASSERT_TRUE(bar->rowView);
        // A form that has a row but paints no strip keeps the row at 0 on both systems, even where
        // the bar itself was placed at y = 20.
        EXPECT_EQ(bar->rowView->frame(), Rect(0, strip ? 20 : 0, 320, 44));
        EXPECT_EQ(bar->leftControl->superview(), bar->rowView);
      } else {
        EXPECT_FALSE(bar->rowView);
        EXPECT_EQ(bar->frame(), Rect(0, 0, 320, 64));
        EXPECT_EQ(bar->backgroundColor(), platform::Color::rgb255(1, 122, 253));
        EXPECT_EQ(bar->leftControl->superview().get(), bar.get());
      }

      ASSERT_TRUE(bar->leftControl);
      // The tags are how the parts are found and told apart: 1 for the left control, 2 for the
      // right one and 3 for the title. Drawer taps are sent by the first two.
      EXPECT_EQ(bar->leftControl->tag(), 1);
      EXPECT_EQ(bar->leftControl->frame(), Rect(0, rowY, 60, 44));
      bool isBack = std::dynamic_pointer_cast<MyBackButton>(bar->leftControl) != nullptr;
      EXPECT_EQ(isBack, c.left == LeftKind::BackButton);
      if (c.left == LeftKind::ImageButton) {
        // The insets leave 60 - 2 * 17 = 26 by 44 - 2 * 9 = 26 for the picture, the size of the
        // test images.
        EXPECT_EQ(bar->leftControl->imageEdgeInsets(), platform::EdgeInsets(9, 17, 9, 17));
      }

      if (c.right == RightKind::None) {
        EXPECT_FALSE(bar->rightControl);
        EXPECT_FALSE(bar->viewWithTag(2));
      } else {
        ASSERT_TRUE(bar->rightControl);
        EXPECT_EQ(bar->rightControl->tag(), 2);
        // Ends at 315, five short of the bar's right edge.
        EXPECT_EQ(bar->rightControl->frame(), Rect(255, rowY, 60, 44));
        if (c.right == RightKind::Confirm) {
          EXPECT_EQ(bar->rightControl->imageForState(platform::ControlState::Normal), platform::Image::named("sure_normal"));
          EXPECT_EQ(bar->rightControl->imageForState(platform::ControlState::Highlighted),
                    platform::Image::named("sure_pressed"));
        }
      }

      auto titleView = bar->viewWithTag(3);
      // Read from the bar and not from the table: what is checked is that tag 3 and titleLabel
      // agree, whichever forms have a title.
      bool hasTitle = bar->titleLabel != nullptr;
      EXPECT_EQ(titleView != nullptr, hasTitle);
      if (hasTitle) {
        // Centred on the bar: 56 + 208 + 56 = 320.
        EXPECT_EQ(bar->titleLabel->frame(), Rect(56, rowY, 208, 44));
        EXPECT_EQ(bar->titleLabel->textColor(), platform::Color::white());
        EXPECT_EQ(bar->titleLabel->font().pointSize(), 18);
      }

      // Without an action the first forms fall back to the drawer buttons;
      // the back-bar forms do nothing.
      bar->leftControl->simulateTap();
      if (c.defaultsToNavClick) {
        EXPECT_EQ(drawer->calls, std::vector<std::string>{"left"});
      } else {
        EXPECT_TRUE(drawer->calls.empty());
      }
    }
  }
}

// The right control has an action of its own here, so its tap must reach that action with the
// tapped control and leave the drawer alone. The left one is built without an image, and the empty
// title must leave no view with tag 3.
TEST_F(MyNavBarTest, NoTitleMeansNoTagThreeAndAGivenActionWins) {
  int taps = 0;
  platform::Control* tapped = nullptr;
  auto bar = MyNavBar::initWithFrame(Rect(0, 0, 320, 64), nullptr, platform::Image::withColor(platform::Color::red()),
                                     "", [&](platform::Control& c) {
                                       ++taps;
                                       tapped = &c;
                                     });
  EXPECT_FALSE(bar->viewWithTag(3));
  bar->rightControl->simulateTap();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(tapped, bar->rightControl.get());
  EXPECT_TRUE(drawer->calls.empty());
}

// The first call relies on the test starting on a system from 7 on. After the switch to 6.1 the
// call must return nothing and also add nothing, so the root keeps its single strip.
TEST_F(MyNavBarTest, StatusStripForAViewFollowsTheSystem) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, 320, 568));
  auto strip = MyNavBar::createStatusBarForView(root);
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->superview(), root);
  EXPECT_EQ(strip->frame(), Rect(0, 0, 320, 20));
  platform::Device::setSystemVersion("6.1");
  EXPECT_FALSE(MyNavBar::createStatusBarForView(root));
  EXPECT_EQ(root->subviews().size(), 1u);
}

TEST_F(MyNavBarTest, DrawerDispatchOpensOnlyFromClosedAndAlwaysEndsEditing) {
  // The text field sits in the view of the drawer's centre controller, not in the bar, so a tap
  // has to go through the drawer to end the editing there.
  auto centre = std::make_shared<platform::ViewController>();
  auto field = std::make_shared<platform::TextField>(Rect(10, 100, 200, 30));
  centre->view()->addSubview(field);
  drawer->centre = centre;
  auto bar = MyNavBar::initWithFrame(Rect(0, 0, 320, 64), "Work");

  struct Case {
    int64_t tag;
    bool open;
    const char* call;
  };
  // With the drawer closed the tag picks the side; with it open both buttons close it.
  for (const Case& c : {Case{1, false, "left"}, Case{2, false, "right"}, Case{1, true, "close"}, Case{2, true, "close"}}) {
    SCOPED_TRACE(std::to_string(c.tag) + (c.open ? " open" : " closed"));
    drawer->open = c.open;
    drawer->calls.clear();
    // The tap before this one has ended the editing, so the field must be made first responder
    // again or the check below would pass by itself.
    ASSERT_TRUE(field->becomeFirstResponder());
    (c.tag == 1 ? bar->leftControl : bar->rightControl)->simulateTap();
    EXPECT_EQ(drawer->calls, std::vector<std::string>{c.call});
    // After the tap the flag tells whether the drawer was open when the button was pressed.
    EXPECT_EQ(bar->isNavClick, c.open);
    EXPECT_FALSE(field->isFirstResponder());
  }
}

TEST_F(MyNavBarTest, WithoutADrawerATapChangesNothing) {
  // Takes back what SetUp registered. The recording drawer still exists, so its empty list shows
  // that nobody called it.
  nimbra::services::Registry::set<nimbra::services::SideDrawer>(nullptr);
  auto field = std::make_shared<platform::TextField>(Rect(10, 100, 200, 30));
  auto holder = std::make_shared<platform::View>(Rect(0, 0, 320, 568));
  holder->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  auto bar = MyNavBar::initWithFrame(Rect(0, 0, 320, 64), "Work");
  // Set by hand so that the tap has something to reset: the flag goes back to false even without a
  // drawer, while the editing goes on.
  bar->isNavClick = true;
  bar->leftControl->simulateTap();
  EXPECT_FALSE(bar->isNavClick);
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(drawer->calls.empty());
}

TEST(MyBackButtonTest, ArrowAndTextPlacesAndLooks) {
  MyBackButton button(Rect(0, 20, 60, 44));
  // The arrow is 10 in from the content's left edge and centred in its height: x = 3 + 10 = 13, y
  // = 4 + (44 - 16) / 2 = 18. The content origin (3, 4) is there to show that it is added in.
  EXPECT_EQ(button.imageRectForContentRect(Rect(3, 4, 60, 44)), Rect(13, 18, 8.5, 16));
  // The title moves right by the same 10 but keeps the full width, so it runs 10 past the
  // content's right edge.
  EXPECT_EQ(button.titleRectForContentRect(Rect(3, 4, 60, 44)), Rect(13, 4, 60, 44));
  EXPECT_EQ(button.titleForState(platform::ControlState::Normal), "Back");
  EXPECT_EQ(button.titleColorForState(platform::ControlState::Highlighted), platform::Color::rgb255(31, 67, 106));
  EXPECT_EQ(button.imageForState(platform::ControlState::Highlighted), platform::Image::named("wexin_backh"));
  ASSERT_TRUE(platform::Image::named("wexin_backn"));
}

// ---- NavigationBarView through real touches ----

class Recorder : public nimbra::NavigationBarViewDelegate {
 public:
  void clickBackt() override { log.push_back("back"); }
  void clickSelect() override { log.push_back("select"); }
  void changeSelectViewColorHighLight() override { log.push_back("highlight"); }
  void changeSelectViewColorNomal() override { log.push_back("normal"); }
  // One list for all four callbacks, so the tests can compare their order as well as their number.
  std::vector<std::string> log;
};

class NavigationBarViewTest : public nimbra::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    bar = std::make_shared<NavigationBarView>(Rect(0, 20, 320, 44));
    // The test places the title itself: 47 on the left for the back label, then 226, which ends at
    // 273 where the select area begins.
    bar->titleLabel->setFrame(Rect(47, 0, 226, 44));
    bar->backLabel->setText("Back");
    // The fixture holds the recorder as well, so it lasts as long as the bar that reports to it.
    bar->delegate = recorder;
    window->addSubview(bar);
  }
  std::shared_ptr<NavigationBarView> bar;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(NavigationBarViewTest, BuiltAsLaidOut) {
  EXPECT_EQ(bar->backLabel->frame(), Rect(0, 0, 47, 44));
  EXPECT_EQ(bar->backView->frame(), Rect(10, 14, 8.5, 16));
  EXPECT_EQ(bar->backView->superview(), bar->backLabel);
  EXPECT_EQ(bar->selectView->frame(), Rect(273, 0, 47, 44));
  // Centred in the height: (44 - 9) / 2 = 17.5. The back arrow above follows the same rule with
  // (44 - 16) / 2 = 14.
  EXPECT_EQ(bar->drawView->frame(), Rect(17, 17.5, 12, 9));
  EXPECT_EQ(bar->titleLabel->font().pointSize(), 19);
}

TEST_F(NavigationBarViewTest, TapInTheSelectAreaHighlightsClicksAndRestoresInOrder) {
  driver.tap(bar->selectView);
  // The click has to come before the reset, so the delegate handles it while the area is still
  // highlighted.
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"highlight", "select", "normal"}));
  recorder->log.clear();
  // Elsewhere on the bar only the end's reset arrives.
  driver.tapAt(platform::Point(160, 42));
  EXPECT_EQ(recorder->log, std::vector<std::string>{"normal"});
}

TEST_F(NavigationBarViewTest, BackLabelClicksOnlyWhenTheTouchEndsInIt) {
  platform::Point inBack(20, 42);
  // Pressing and lifting are sent separately so that the pressed look can be checked in between; a
  // whole tap would already have reset it.
  platform::TouchDispatcher::touchDown(inBack);
  EXPECT_EQ(bar->backView->image(), platform::Image::named("wexin_backh.png"));
  EXPECT_EQ(bar->backLabel->textColor(), platform::Color::rgb255(31, 67, 106));
  // Lifted at x = 160, well past the label's right edge at 47: the looks go back and the delegate
  // gets its reset, but no click.
  platform::TouchDispatcher::touchUp(platform::Point(160, 42));
  EXPECT_EQ(recorder->log, std::vector<std::string>{"normal"});
  EXPECT_EQ(bar->backView->image(), platform::Image::named("wexin_backn.png"));
  EXPECT_EQ(bar->backLabel->textColor(), platform::Color::white());

  // The same as a finger drags it out of the label and lifts.
  recorder->log.clear();
  driver.drag(inBack, platform::Point(200, 42));
  EXPECT_EQ(recorder->log, std::vector<std::string>{"normal"});

  recorder->log.clear();
  driver.tapAt(inBack);
  // A touch that starts and ends in the label clicks, and the reset follows the click just as in
  // the select area. There is no "highlight", which belongs to the select area.
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"back", "normal"}));
}

TEST_F(NavigationBarViewTest, ACancelledTouchResetsThePressedLooksWithoutAClick) {
  // The touch starts in the back label and would count as a click if it were lifted there.
  // Cancelling has to undo the pressed arrow and text colour and still send the delegate its
  // reset, or the bar would go on looking pressed.
  platform::TouchDispatcher::touchDown(platform::Point(20, 42));
  platform::TouchDispatcher::touchCancel();
  EXPECT_EQ(bar->backView->image(), platform::Image::named("wexin_backn.png"));
  EXPECT_EQ(bar->backLabel->textColor(), platform::Color::white());
  EXPECT_EQ(recorder->log, std::vector<std::string>{"normal"});
}

}  // namespace
