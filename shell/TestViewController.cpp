/*
 * Runs the gesture-pattern screen as a small state machine on infoLabelStatus_. An appearance
 * fixes the mode, builds the views for it and shows the status text; a finished drawing then
 * arrives in lockScreenDidFinishPattern, which stores or compares it, moves the status on and
 * refreshes the text. A drawing is a decimal number whose digits are cell tags, which lets the
 * preview mark its own cells from it. Set-up ends in a delayed close, unlocking in a dismissal or
 * in endSession, which writes its defaults before it announces the logout.
 */
#include "shell/TestViewController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Session.h"
#include "core/Services.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Screen.h"
#include "shell/ShellDefaults.h"
#include "widgets/AlertView.h"
#include "widgets/MyBackButton.h"
#include "widgets/ServerImage.h"

namespace nimbra {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::localizedString;

namespace {

const Color kBackground = Color::rgb255(5, 38, 66);
const Color kErrorRed = Color::rgb255(209, 0, 11);
const Color kButtonTint = Color::rgb255(128, 127, 123, 0.9);

// The 4-inch screen of 640 × 1136 pixels gets the larger avatar, preview
// and preview cells.
bool isTallRetinaScreen() {
  // Compares pixels, not points: 320 × 568 points at scale 2 match. Both sides must be exact, so a
  // screen of any other size gets the smaller layout.
  return platform::Screen::width() * platform::Screen::scale() == 640 &&
         platform::Screen::height() * platform::Screen::scale() == 1136;
}

}  // namespace

// ---------------------------------------------------------------------------
// PatternPreviewView
// ---------------------------------------------------------------------------

PatternPreviewView::PatternPreviewView(const Rect& frame) : platform::View(frame) {
  setOpaque(false);
  setUpTheScreen();
}

void PatternPreviewView::setUpTheScreen() {
  // Public and repeatable: the old cells go first, or a second call would leave two cells with the
  // same tag.
  removeAllSubviews();
  const double r = isTallRetinaScreen() ? 10 : 8;
  // Six radii are taken off the width and the rest makes four gaps. At 80 points with r = 8 the
  // gap is (80 - 48) / 4 = 8, so the columns are centred at 16, 40 and 64.
  const double gap = (bounds().size.width - 6 * r) / 4;
  for (int k = 1; k <= 9; ++k) {
    // Tags run row by row from 1, hence the k - 1: cell 6 lands in column 2, row 1, the last of
    // the middle row.
    const int column = (k - 1) % 3, row = (k - 1) / 3;
    const double x = r + gap + (2 * r + gap) * column;
    const double y = 2 * r + (2 * r + gap) * row;
    auto cell = std::make_shared<platform::PatternLockCell>(Rect(x - r, y - r, 2 * r, 2 * r));
    cell->setTag(k);
    addSubview(cell);
  }
}

// ---------------------------------------------------------------------------
// TestViewController
// ---------------------------------------------------------------------------

TestViewController::TestViewController() = default;

TestViewController::~TestViewController() {
  // A non-zero closeCall_ is a close still waiting to run; the callback zeroes it when it fires.
  if (closeCall_) platform::cancelDispatch(closeCall_);
}

void TestViewController::viewDidLoad() { view()->setBackgroundColor(kBackground); }

void TestViewController::viewDidAppear(bool) {
  // Must precede buildScreen, which picks its views by setUpMode_. The mode then holds while the
  // status moves on to confirmation or mismatch.
  setUpMode_ = infoLabelStatus_ == kStatusSetPattern;
  buildScreen();
  updateOutlook();
}

void TestViewController::buildScreen() {
  // Built afresh at each appearance.
  auto root = view();
  // Parts the previous mode did not have are null and skipped. The grid and the label are not
  // reset below because both are replaced in either mode.
  for (const auto& part : std::vector<platform::View::Ptr>{lockScreenView_, infoLabel_, lockScreenSmallView_,
                                                          forgetBtn_, otherLoginBtn_, backBtn_, avatar_}) {
    if (part) part->removeFromSuperview();
  }
  lockScreenSmallView_.reset();
  forgetBtn_.reset();
  otherLoginBtn_.reset();
  backBtn_.reset();
  avatar_.reset();
  actions_.clear();

  const double W = root->bounds().size.width;
  const double H = root->bounds().size.height;
  const bool tall = isTallRetinaScreen();

  lockScreenView_ = std::make_shared<platform::PatternLockView>(Rect(0, 0, W, W));
  // The grid sits below the middle to clear what is above it. On 320 × 568 points in set-up its
  // centre is 284 + 90 = 374 and its top 214, while the preview ends at 186.
  lockScreenView_->setCenter(Point(W / 2, H / 2 + (setUpMode_ ? 90 : 60)));
  lockScreenView_->setBackgroundColor(Color::clear());
  // shared_from_this needs a shared_ptr to own the controller already, so the screen cannot be
  // built for one on the stack.
  lockScreenView_->setDelegate(std::static_pointer_cast<TestViewController>(shared_from_this()));
  root->addSubview(lockScreenView_);

  // The status line is the strip (0, 60, W, 20). A line of the bundled
  // font at 16 points is taller than the phone's, so the label grows about
  // the strip's middle rather than cutting the text's descenders off.
  const Rect statusStrip(0, 60, W, 20);
  const platform::Font statusFont = platform::Font::systemFont(16);
  // For example, a line height of 23.2 gives a label 24 high, from 58 to 82 around the middle at
  // 70.
  const double statusHeight = std::max(statusStrip.height(), std::ceil(statusFont.lineHeight()));
  infoLabel_ = std::make_shared<platform::Label>(
      Rect(0, statusStrip.midY() - statusHeight / 2, W, statusHeight));
  infoLabel_->setBackgroundColor(Color::clear());
  infoLabel_->setFont(statusFont);
  infoLabel_->setTextColor(Color::white());
  infoLabel_->setTextAlignment(platform::TextAlignment::Center);
  root->addSubview(infoLabel_);
  // Measured from the strip, not from the label, so a taller font does not push the avatar or
  // preview down: 80 + 10 = 90.
  const double belowInfo = statusStrip.maxY() + 10;

  // The handlers hold the controller weakly: it owns the buttons, and a strong capture there could
  // form a cycle that keeps it alive.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  if (!setUpMode_) {
    auto makeButton = [&](double centerX, int64_t tag, const char* titleKey) {
      auto button = platform::Button::create(platform::ButtonType::System);
      button->setFrame(Rect(0, 0, 120, 20));
      button->setCenter(Point(centerX, H - 50));
      button->setTag(tag);
      button->setTitle(localizedString(titleKey));
      button->setTintColor(kButtonTint);
      button->setTitleColor(kButtonTint);
      actions_.push_back(button->addTarget(
          [weak](platform::Control& sender) {
            if (auto self = std::static_pointer_cast<TestViewController>(weak.lock())) self->btnClicked(sender);
          },
          platform::ControlEvent::TouchUpInside));
      root->addSubview(button);
      return button;
    };
    forgetBtn_ = makeButton(W / 4, kForgetButtonTag, "Forget the gesture password");
    otherLoginBtn_ = makeButton(3 * W / 4, kOtherLoginButtonTag, "Use other account login");

    const double side = tall ? 80 : 48;
    avatar_ = std::make_shared<platform::ImageView>(Rect((W - side) / 2, belowInfo, side, side));
    // Half the side as radius, together with the clipping, turns the square picture into a circle.
    avatar_->layer().cornerRadius = side / 2;
    avatar_->setClipsToBounds(true);
    setImageWithURL(avatar_, Session::current().login().resultServerHeaderUrl(),
                    platform::Image::named("main_user_avatar"), false, false);
    root->addSubview(avatar_);
  } else {
    auto back = MyBackButton::buttonWithType();
    back->setFrame(Rect(0, 20, 60, 44));
    back->setTag(kBackButtonTag);
    actions_.push_back(back->addTarget(
        [weak](platform::Control&) {
          if (auto self = std::static_pointer_cast<TestViewController>(weak.lock())) self->btnBackClicked();
        },
        platform::ControlEvent::TouchUpInside));
    root->addSubview(back);
    backBtn_ = back;

    const double side = tall ? W / 4 * 1.2 : W / 4;
    lockScreenSmallView_ = std::make_shared<PatternPreviewView>(Rect((W - side) / 2, belowInfo, side, side));
    root->addSubview(lockScreenSmallView_);
  }
}

void TestViewController::updateOutlook() {
  // There is no label until the first appearance; a status set before then is shown once
  // viewDidAppear has built it.
  if (!infoLabel_) return;
  switch (infoLabelStatus_) {
    case kStatusSetPattern:
      infoLabel_->setText(localizedString("Please set the gesture password"));
      break;
    case kStatusConfirmPattern:
      infoLabel_->setText(localizedString("Please input again"));
      // A mismatch turned the label red, so the next first drawing has to turn it white again.
      infoLabel_->setTextColor(Color::white());
      break;
    case kStatusMismatch:
      infoLabel_->setText(localizedString("Input error, please input again"));
      infoLabel_->setTextColor(kErrorRed);
      break;
    case kStatusUnlock:
      infoLabel_->setText(localizedString("Please enter the password to unlock"));
      break;
    case kStatusWrongPattern:
      // Shows the tries left: after the second wrong pattern, 5 - 2 = 3.
      infoLabel_->setText(localizedString("Wrong password, you can also enter") +
                          std::to_string(kMaxWrongPatterns - wrongGuessCount_) + localizedString("time"));
      infoLabel_->setTextColor(kErrorRed);
      // Also reached when the screen reappears with the limit already passed; the visibility check
      // keeps a second alert from stacking on the first.
      if (wrongGuessCount_ >= kMaxWrongPatterns && !(alert_ && alert_->isVisible())) {
        alert_ = platform::AlertView::make(
            localizedString("Warning"),
            localizedString("You have 5 consecutive errors, gesture unlocking closed, please re login"),
            std::static_pointer_cast<TestViewController>(shared_from_this()), localizedString("OK"));
        alert_->show();
      }
      break;
    default:
      break;
  }
}

void TestViewController::lockScreenDidFinishPattern(platform::PatternLockView&, int64_t pattern) {
  switch (infoLabelStatus_) {
    case kStatusSetPattern:
    // After a mismatch the next drawing counts as a first one: it replaces the temporary pattern
    // and must be confirmed in turn.
    case kStatusMismatch:
      ShellDefaults::setNumber(ShellDefaults::kPatternTemp, pattern);
      infoLabelStatus_ = kStatusConfirmPattern;
      if (lockScreenSmallView_) lockScreenSmallChangeStateWithPattern(pattern);
      updateOutlook();
      break;
    case kStatusConfirmPattern:
      if (ShellDefaults::number(ShellDefaults::kPatternTemp) == pattern) {
        ShellDefaults::setNumber(ShellDefaults::kPattern, pattern);
        ShellDefaults::synchronize();
        AlertView::alertHUDWithMessage(localizedString("Gestures set success"), view());
        // The status stays at confirmation during the delay, so a matching drawing can arrive
        // again; it is stored again but schedules no second close.
        if (!closeCall_) {
          std::weak_ptr<platform::ViewController> weak = weak_from_this();
          closeCall_ = platform::dispatchAfter(kCloseAfterStored, [weak] {
            if (auto self = std::static_pointer_cast<TestViewController>(weak.lock())) {
              // Cleared before closing, so that the destructor does not cancel a call that has
              // already run.
              self->closeCall_ = 0;
              self->backToHome();
            }
          });
        }
      } else {
        infoLabelStatus_ = kStatusMismatch;
        // Frees the cells of the rejected drawing, so the preview will show the next one alone.
        lockScreenSmallReset();
        updateOutlook();
      }
      break;
    case kStatusUnlock:
    case kStatusWrongPattern:
      if (ShellDefaults::number(ShellDefaults::kPattern) == pattern) {
        dismissViewController(false);
      } else {
        infoLabelStatus_ = kStatusWrongPattern;
        // Counted before the refresh, which reads the count for both the tries left and the alert.
        ++wrongGuessCount_;
        updateOutlook();
      }
      break;
    default:
      break;
  }
}

void TestViewController::endSession() {
  wrongGuessCount_ = 0;
  // Kept alive until the observers of "logout" have run.
  auto keep = shared_from_this();
  dismissViewController(false);
  // Written and flushed before the post, so observers of "logout" that read the defaults find the
  // new value.
  ShellDefaults::setString(ShellDefaults::kIsLoginView, "YES");
  ShellDefaults::synchronize();
  platform::NotificationCenter::defaultCenter().post(services::notification::kLogout, this);
}

void TestViewController::btnClicked(platform::Control& sender) {
  Session& data = Session::current();
  // Only the forgotten-pattern button drops the stored pattern and raises its flag; the
  // other-account button leaves the pattern in place. Both then end the session, after the flow
  // flags are set.
  if (sender.tag() == kForgetButtonTag) {
    ShellDefaults::remove(ShellDefaults::kPattern);
    data.flow().setIsForgetPassword(true);
    ShellDefaults::synchronize();
  }
  data.flow().setIsAlreadyShow(false);
  endSession();
}

void TestViewController::btnBackClicked() { dismissViewController(false); }

// The index is ignored: the alert is made with a single button, and pressing it ends the session.
void TestViewController::clickedButtonAtIndex(platform::AlertView&, int) { endSession(); }

void TestViewController::backToHome() { dismissViewController(false); }

// Peels decimal digits off the low end and marks the cell whose tag equals each. For 1235 it marks
// 5, 3, 2 and 1. Marks only add up, so earlier ones stay until lockScreenSmallReset.
void TestViewController::lockScreenSmallChangeStateWithPattern(int64_t pattern) {
  if (!lockScreenSmallView_) return;
  // Nine digits, one for each cell, fit: even 999999999 is below the 32-bit limit of 2147483647.
  auto value = static_cast<int32_t>(pattern);
  if (value <= 0) return;
  // The last drawn cell first, down to the first.
  for (; value > 0; value /= 10) {
    const int digit = value % 10;
    for (const auto& sub : lockScreenSmallView_->subviews()) {
      // A digit 0 matches nothing, as the tags start at 1.
      if (sub->tag() != digit) continue;
      if (auto cell = std::dynamic_pointer_cast<platform::PatternLockCell>(sub)) cell->setMarked(true);
    }
  }
}

void TestViewController::lockScreenSmallReset() {
  if (!lockScreenSmallView_) return;
  for (const auto& sub : lockScreenSmallView_->subviews()) {
    // Subviews come back as plain views, so the cast picks out the cells and passes over anything
    // else.
    if (auto cell = std::dynamic_pointer_cast<platform::PatternLockCell>(sub)) cell->setMarked(false);
  }
}

}  // namespace nimbra
