#pragma once
// The gesture-pattern screen, always presented full screen without
// animation.
//
// Set-up mode (status 0 when it appears): the user draws a new pattern
// twice; a matching second drawing is stored under "KeyForCurrentPatternToUnlock"
// and the screen closes 1.0 s after its notice. A mismatch starts over.
// The back button leaves without storing anything.
//
// Unlock mode (any other status): the user draws the stored pattern. Five
// wrong patterns bring an alert whose button ends the session ("logout"),
// as do the forgotten-pattern button (which also forgets the pattern) and
// the other-account button.
//
// PatternPreviewView is the small 3 × 3 preview of the set-up mode, made
// of the grid's own cells (tags 1 to 9) so a drawn pattern looks the same
// in both.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PatternLockView.h"
#include "platform/ui/ViewController.h"

namespace nimbra {

class PatternPreviewView : public platform::View {
 public:
  explicit PatternPreviewView(const platform::Rect& frame);
  std::string className() const override { return "PatternPreviewView"; }
  // Lays out the nine cells for the current width.
  void setUpTheScreen();
};

class TestViewController : public platform::ViewController,
                           public platform::PatternLockViewDelegate,
                           public platform::AlertViewDelegate {
 public:
  // The statuses: set-up (first drawing, confirmation, mismatch) and unlock
  // (first try, after a wrong pattern).
  static constexpr int kStatusSetPattern = 0;
  static constexpr int kStatusConfirmPattern = 1;
  static constexpr int kStatusMismatch = 2;
  static constexpr int kStatusUnlock = 3;
  static constexpr int kStatusWrongPattern = 4;

  static constexpr int kMaxWrongPatterns = 5;
  static constexpr double kCloseAfterStored = 1.0;
  static constexpr int64_t kForgetButtonTag = 10001;
  static constexpr int64_t kOtherLoginButtonTag = 10002;
  static constexpr int64_t kBackButtonTag = 10003;

  TestViewController();
  ~TestViewController() override;
  std::string className() const override { return "TestViewController"; }

  int infoLabelStatus() const { return infoLabelStatus_; }
  // Presenters set the status before the screen appears.
  void setInfoLabelStatus(int status) { infoLabelStatus_ = status; }
  int64_t wrongGuessCount() const { return wrongGuessCount_; }
  // Fixed when the screen appears: status 0 sets a pattern up.
  bool isSetUpMode() const { return setUpMode_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // Shows the status line of the current status (and the alert after the
  // fifth wrong pattern).
  void updateOutlook();
  void lockScreenDidFinishPattern(platform::PatternLockView& grid, int64_t pattern) override;
  // The forgotten-pattern and other-account buttons.
  void btnClicked(platform::Control& sender);
  void btnBackClicked();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  void backToHome();
  // Marks the cells of `pattern` in the preview / frees them all.
  void lockScreenSmallChangeStateWithPattern(int64_t pattern);
  void lockScreenSmallReset();

  // The parts, null where the mode has none.
  const std::shared_ptr<platform::Label>& infoLabel() const { return infoLabel_; }
  const std::shared_ptr<platform::PatternLockView>& lockScreenView() const { return lockScreenView_; }
  const std::shared_ptr<PatternPreviewView>& lockScreenSmallView() const { return lockScreenSmallView_; }
  const std::shared_ptr<platform::Button>& forgetBtn() const { return forgetBtn_; }
  const std::shared_ptr<platform::Button>& otherLoginBtn() const { return otherLoginBtn_; }
  const std::shared_ptr<platform::Button>& backBtn() const { return backBtn_; }
  const std::shared_ptr<platform::ImageView>& avatarView() const { return avatar_; }

 private:
  void buildScreen();
  // Closes the screen and ends the session as the home hears it.
  void endSession();

  int infoLabelStatus_ = kStatusSetPattern;
  int64_t wrongGuessCount_ = 0;
  bool setUpMode_ = true;
  std::shared_ptr<platform::Label> infoLabel_;
  std::shared_ptr<platform::PatternLockView> lockScreenView_;
  std::shared_ptr<PatternPreviewView> lockScreenSmallView_;
  std::shared_ptr<platform::Button> forgetBtn_, otherLoginBtn_, backBtn_;
  std::shared_ptr<platform::ImageView> avatar_;
  std::shared_ptr<platform::AlertView> alert_;
  std::vector<platform::Subscription> actions_;
  uint64_t closeCall_ = 0;
};

}  // namespace nimbra
