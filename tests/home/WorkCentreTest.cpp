// The work centre's first-run guide (once per client version, three taps)
// and its set-pattern prompt (once per process, every time after the
// forgotten-pattern path, never with a stored pattern or the lock off).
#include <gtest/gtest.h>

#include "core/Session.h"
#include "platform/base/Device.h"
#include "platform/base/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/GuideView.h"
#include "shell/ShellDefaults.h"
#include "shell/TestViewController.h"
#include "tests/home/HomeTestFixture.h"

namespace nimbra::test {
namespace {

using platform::Rect;

class WorkCentreTest : public HomeTest {
 protected:
  bool buildsHomeInSetUp() const override { return false; }

  // Home pressed in the menu: a new work centre comes on screen.
  void pressHome() {
    openMenu();
    driver.tap(homeButton());
    advance();
  }
  std::shared_ptr<GuideView> guide() const {
    auto work = centre<WorkCenterViewController>();
    if (!work || !work->cover() || !work->cover()->superview()) return nullptr;
    return work->cover();
  }
  std::string guideText() const {
    return std::static_pointer_cast<platform::Label>(guide()->viewWithTag(GuideView::kLabelTag))->text();
  }
  std::shared_ptr<platform::ImageView> guideImage() const {
    return std::static_pointer_cast<platform::ImageView>(guide()->viewWithTag(GuideView::kImageTag));
  }
  std::shared_ptr<TestViewController> prompt() const {
    auto work = centre<WorkCenterViewController>();
    return work ? std::dynamic_pointer_cast<TestViewController>(work->presentedViewController()) : nullptr;
  }
  void dismissPrompt() {
    prompt()->dismissViewController(false);
    advance();
  }
};

TEST_F(WorkCentreTest, TheGuideComesOncePerClientVersionInThreeSteps) {
  // A newly installed version: another one was stored before.
  ASSERT_TRUE(defaults().setString("0.9", "CFBundleVersion"));
  loginAndBuildHome();
  ASSERT_TRUE(guide());
  EXPECT_EQ(defaults().stringForKey("CFBundleVersion"), platform::Device::bundleVersion());
  EXPECT_EQ(guide()->frame(), Rect(0, 0, 320, 568));
  EXPECT_EQ(guide()->alpha(), 0);  // fading in
  advance();
  EXPECT_EQ(guide()->alpha(), 0.8);
  // First the menu button.
  EXPECT_EQ(guideText(),
            platform::localizedString("Click to open the function module menu, enter the single module application"));
  EXPECT_EQ(guideImage()->frame(), Rect(15, 35, 50, 50));
  EXPECT_EQ(guideImage()->image(), platform::Image::named("Double_Tap.png"));

  // A tap anywhere on it: the personal-centre button.
  driver.tapAt(platform::Point(160, 400));
  EXPECT_EQ(guideText(), platform::localizedString("Click to view their own information and operation menu"));
  EXPECT_EQ(guideImage()->frame(), Rect(265, 35, 50, 50));
  // Then the swipe to the left, in the middle.
  driver.tap(guideImage());
  EXPECT_EQ(guideImage()->image(), platform::Image::named("Swipe_Left.png"));
  EXPECT_EQ(guideImage()->frame(), Rect(135, 259, 50, 50));
  EXPECT_EQ(guideText(),
            platform::localizedString("Scroll left would be launched by the matters relating to work fast communication"));
  EXPECT_EQ(guide()->viewWithTag(GuideView::kLabelTag)->frame(), Rect(40, 299, 240, 80));
  // The third tap fades it out.
  auto overlay = guide();
  driver.tapAt(platform::Point(160, 100));
  EXPECT_TRUE(guide());
  advance();
  EXPECT_FALSE(overlay->superview());
  EXPECT_FALSE(guide());

  // Home: a new work centre, no guide for the same version.
  pressHome();
  EXPECT_FALSE(guide());
  // The bar works again with the guide gone.
  ASSERT_TRUE(tapBarButton(1));
  advance();
  EXPECT_TRUE(drawer->isNavClick());
}

TEST_F(WorkCentreTest, TheSetPatternPromptFollowsTheLockAndTheForgottenPatternPath) {
  struct Case {
    const char* what;
    bool lockOn;
    bool patternStored;
    bool forgotPattern;
    int promptsOverThreeWorkCentres;
  };
  const Case cases[] = {
      {"lock on, no pattern", true, false, false, 1},
      {"after the forgotten-pattern path", true, false, true, 3},
      {"a stored pattern", true, true, false, 0},
      {"lock off", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session& d = data();
    d.flow().setIsAlreadyShow(false);
    d.flow().setIsForgetPassword(c.forgotPattern);
    ShellDefaults::setString(ShellDefaults::kOpenGesture, c.lockOn ? "1" : "0");
    if (c.patternStored) ShellDefaults::setNumber(ShellDefaults::kPattern, 123);
    else ShellDefaults::remove(ShellDefaults::kPattern);

    if (!drawer) loginAndBuildHome();
    else buildHome();  // the next login's first work centre
    int prompts = 0;
    for (int n = 0; n < 3; ++n) {
      if (n > 0) pressHome();
      if (auto shown = prompt()) {
        ++prompts;
        EXPECT_TRUE(shown->isSetUpMode());
        EXPECT_EQ(shown->infoLabelStatus(), TestViewController::kStatusSetPattern);
        dismissPrompt();
      }
    }
    EXPECT_EQ(prompts, c.promptsOverThreeWorkCentres);
    EXPECT_EQ(d.flow().isAlreadyShow(), c.lockOn && !c.patternStored && !c.forgotPattern);
  }
}

}  // namespace
}  // namespace nimbra::test
