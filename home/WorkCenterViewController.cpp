/*
 * Shows the server's home page in a child page screen under a title bar, with a speech button on
 * top when the speech screen is registered. As it is about to appear, it may ask the user to set
 * an unlock pattern, and it lays a tap-through guide over the page once per bundle version.
 * Session flags and stored defaults decide whether these come up, while the guide's position is a
 * counter shared by the whole process. The page and button are kept after loading, so
 * bottomBarClick can put them back without making them again.
 */
#include "home/WorkCenterViewController.h"

#include <algorithm>

#include "core/Session.h"
#include "home/services/Content.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Device.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "shell/GuideView.h"
#include "shell/ShellDefaults.h"
#include "shell/TestViewController.h"
#include "widgets/MyNavBar.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {

namespace {

// The guide's step: one counter for every guide of the process. Tests
// start each case from the first step.
int gGuideStep = 0;
// The lambda runs during static initialisation, which registers the hook before a guide can count
// a step; the constant's value itself carries nothing.
const bool gGuideStepReset = [] {
  platform::registerResetHook([] { gGuideStep = 0; });
  return true;
}();

constexpr double kGuideFade = 0.3;

}  // namespace

WorkCenterViewController::WorkCenterViewController() = default;
WorkCenterViewController::~WorkCenterViewController() = default;

void WorkCenterViewController::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::white());
  workvc_ = platform::ClassRegistry::shared().create<services::ServerPage>(services::classname::kWebViewController);
  if (!workvc_) {  // no page screen: the work centre stays empty
    addSpeechButton();
    return;
  }
  workvc_->setUrl(Session::current().textOf(WorkCenterUtility::getURLWithNoClientDoString(kHomePagePath)));
  const double barHeight = platform::Screen::systemMajorVersion() >= 7 ? 64 : 44;
  auto bar = MyNavBar::initWithFrame(platform::Rect(0, 0, platform::Screen::width(), barHeight), kTitle);
  workvc_->setMyNavBar(bar);
  auto page = workvc_->viewController();
  page->view()->addSubview(bar);
  // Containment order matters: the page becomes a child before its view is added, and is told that
  // the move is done only afterwards.
  addChildViewController(page);
  page->view()->setFrame(view()->bounds());
  view()->addSubview(page->view());
  page->didMoveToParentViewController(this);
  // bottomBarClick finds the page under this key when it refills the view.
  controllersDict_[kHomePageKey] = workvc_;
  addSpeechButton();
}

// Needs the page's view to be added already, so that the button lies above it. The button is made
// on the first call and reused by later ones.
void WorkCenterViewController::addSpeechButton() {
  if (!platform::ClassRegistry::shared().has(kSpeechScreen)) return;
  if (!speechButton_) {
    auto button = platform::Button::create(platform::ButtonType::Custom);
    const platform::Rect bounds = view()->bounds();
    // Leaves 12 points to the right and below: in a view 320 wide the button spans x 262 to 308.
    button->setFrame(platform::Rect(bounds.width() - 58, bounds.height() - 58, 46, 46));
    button->setImage(platform::Image::named("yuyin"));
    button->setTag(kSpeechButtonTag);
    // The controller owns the button, so a strong capture in its action would keep both alive for
    // good.
    std::weak_ptr<WorkCenterViewController> weak =
        std::static_pointer_cast<WorkCenterViewController>(shared_from_this());
    speechPress_ = button->addTarget(
        [weak](platform::Control&) {
          if (auto self = weak.lock()) self->speechButtonClick();
        },
        platform::ControlEvent::TouchUpInside);
    speechButton_ = button;
  }
  view()->addSubview(speechButton_);
}

void WorkCenterViewController::speechButtonClick() {
  auto nav = navigationController();
  auto screen = platform::ClassRegistry::shared().create<platform::ViewController>(kSpeechScreen);
  // Without a navigation stack or a speech screen the press does nothing.
  if (nav && screen) nav->pushViewController(screen, true);
}

void WorkCenterViewController::viewWillAppear(bool) {
  if (!Session::current().flow().isAlreadyShow()) showUnlockView();
  // The guide has its own condition and is checked whether or not the unlock prompt was shown.
  showNewFeature();
}

void WorkCenterViewController::showUnlockView() {
  // The prompt is for setting a pattern, so it comes only while none is stored and the gesture
  // option is on.
  if (ShellDefaults::has(ShellDefaults::kPattern) || !ShellDefaults::isOn(ShellDefaults::kOpenGesture)) return;
  Session& data = Session::current();
  // Once per process, except after the forgotten-pattern path: then at
  // every appearance until a pattern is stored.
  if (!data.flow().isForgetPassword()) data.flow().setIsAlreadyShow(true);
  auto lock = std::make_shared<TestViewController>();
  lock->setInfoLabelStatus(TestViewController::kStatusSetPattern);
  if (!presentViewController(lock, false)) {
    // Something is shown over the work centre already: the prompt comes at
    // its next appearance.
  }
}

void WorkCenterViewController::showNewFeature() {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  const std::string version = platform::Device::bundleVersion();
  if (defaults.stringForKey(kGuideVersionKey) == version) return;
  // Stored before the guide shows: it comes once per version, however it
  // ends.
  if (!defaults.setString(version, kGuideVersionKey)) {
    // Kept in memory and written with the next change.
  }
  defaults.synchronize();

  // The overlay is built once per controller, and its actions hold the controller weakly because
  // the controller owns the overlay.
  if (!cover_) {
    std::weak_ptr<WorkCenterViewController> weak =
        std::static_pointer_cast<WorkCenterViewController>(shared_from_this());
    const double width = view()->bounds().width();
    cover_ = GuideView::coverWithTarget(
        [weak] {
          if (auto self = weak.lock()) self->coverClick();
        },
        platform::localizedString("Click to open the function module menu, enter the single module application"),
        platform::Rect(50, 85, width - 100, 80), "Double_Tap.png", platform::Rect(15, 35, 50, 50));
    cover_->setSkipAction([weak] {
      if (auto self = weak.lock()) self->skipGuide();
    });
  }
  cover_->setFrame(view()->bounds());
  view()->addSubview(cover_);
  // Starts transparent so that the animation below has something to fade in from.
  cover_->setAlpha(0);
  auto overlay = cover_;
  // The work centre may not be on screen yet (this runs as it is about to
  // appear): the overlay is named so that it fades in all the same.
  platform::Animation::animate(kGuideFade, 0, platform::AnimationCurve::EaseInOut, [overlay] { overlay->reset(); },
                               nullptr, {overlay});
}

void WorkCenterViewController::coverClick() {
  if (!cover_) return;
  // The value before the increment picks the step: the first tap sees 0, the second 1, and the
  // third and later ones end the guide.
  const int step = gGuideStep++;
  auto label = std::dynamic_pointer_cast<platform::Label>(cover_->viewWithTag(GuideView::kLabelTag));
  auto image = std::dynamic_pointer_cast<platform::ImageView>(cover_->viewWithTag(GuideView::kImageTag));
  const platform::Rect bounds = view()->bounds();
  if (step == 0) {
    // The personal-centre button.
    if (label) label->setText(platform::localizedString("Click to view their own information and operation menu"));
    if (image) image->setFrame(platform::Rect(bounds.width() - 55, 35, 50, 50));
  } else if (step == 1) {
    // The swipe to the left.
    const platform::Rect centred((bounds.width() - 50) / 2, (bounds.height() - 50) / 2, 50, 50);
    if (image) {
      image->setImage(platform::Image::named("Swipe_Left.png"));
      image->setFrame(centred);
    }
    if (label) {
      label->setText(
          platform::localizedString("Scroll left would be launched by the matters relating to work fast communication"));
      // Placed from the image's lower edge: in a 320 by 480 view the image spans y 215 to 265, and
      // the label starts at 255, 240 wide.
      label->setFrame(platform::Rect(40, centred.maxY() - 10, bounds.width() - 80, 80));
    }
  } else {
    auto overlay = cover_;
    // The overlay leaves the view only once the fade has finished; the captured pointer keeps it
    // alive until then.
    platform::Animation::animate(
        kGuideFade, [overlay] { overlay->setAlpha(0); }, [overlay](bool) { overlay->removeFromSuperview(); });
  }
}

void WorkCenterViewController::skipGuide() {
  // Raising the counter to at least 2 sends coverClick straight to its closing branch; a counter
  // already past that is not lowered.
  gGuideStep = std::max(gGuideStep, 2);
  coverClick();
}

void WorkCenterViewController::bottomBarClick() {
  // Iterates over a copy, because each removal changes the view's own list of subviews.
  for (const auto& sub : std::vector<platform::View::Ptr>(view()->subviews())) sub->removeFromSuperview();
  auto it = controllersDict_.find(kHomePageKey);
  // If no page screen could be made at load, there is no entry, and only the speech button can
  // return.
  if (it != controllersDict_.end()) view()->addSubview(it->second->viewController()->view());
  addSpeechButton();
}

}  // namespace nimbra
