#pragma once
// The work centre: the first screen after login and the target of the
// menu's Home button. It shows the server's home page
// ("Nimbra/App/Init.php?m=init_Home_System") in a server page under the
// drawer title bar "我的工作中心", whose buttons open the module menu and the
// personal centre. The drawer makes a new work centre at every request, so
// the home page loads afresh each time.
//
// Whenever it comes on screen it asks for a gesture pattern when the
// gesture lock is on without one (once per process; every time after the
// user left the lock screen through its forgotten-pattern path), and, once
// per installed client version, lays a three-step guide over itself that
// points at the two bar buttons and the swipe to the left.
//
// Main thread only.
#include <map>
#include <memory>
#include <string>

#include "home/services/Content.h"
#include "platform/base/Subscription.h"
#include "platform/ui/ViewController.h"

namespace nimbra {

class GuideView;

class WorkCenterViewController : public platform::ViewController {
 public:
  static constexpr const char* kTitle = "我的工作中心";
  static constexpr const char* kHomePagePath = "Nimbra/App/Init.php?m=init_Home_System";
  static constexpr const char* kHomePageKey = "workvc";

  WorkCenterViewController();
  ~WorkCenterViewController() override;
  std::string className() const override { return "WorkCenterViewController"; }

  // The user-default key that holds the client version the guide was
  // last shown for.
  static constexpr const char* kGuideVersionKey = "CFBundleVersion";

  void viewDidLoad() override;
  // The set-pattern prompt (unless handled in this process), then the guide.
  void viewWillAppear(bool animated) override;

  // Presents the pattern screen in its set-up mode, without animation, when
  // the gesture lock is on and no pattern is stored.
  void showUnlockView();
  // The guide, when this client version has not shown it yet.
  void showNewFeature();
  // A tap on the guide: the next of its three steps (one step counter for
  // the whole process).
  void coverClick();
  // Escape on the guide: past its last step at once.
  void skipGuide();
  // The guide overlay (null until first needed).
  std::shared_ptr<GuideView> cover() const { return cover_; }

  // The personal centre brings the home page back (the work centre has no
  // tab bar, so every call means the home page).
  void bottomBarClick();

  // The speech button (tag 5): a round microphone in the lower right corner
  // over the home page, there only when the speech assistant's screen is
  // registered; a press pushes a new assistant.
  static constexpr int kSpeechButtonTag = 5;
  static constexpr const char* kSpeechScreen = "SpeechViewController";
  void speechButtonClick();
  std::shared_ptr<platform::View> speechButton() const { return speechButton_; }

  // The work centre's child pages by name: "workvc", the home page.
  const std::map<std::string, std::shared_ptr<services::ServerPage>>& controllersDict() const {
    return controllersDict_;
  }
  std::shared_ptr<services::ServerPage> workvc() const { return workvc_; }

 private:
  void addSpeechButton();
  std::shared_ptr<services::ServerPage> workvc_;
  std::shared_ptr<GuideView> cover_;
  std::shared_ptr<platform::View> speechButton_;
  platform::Subscription speechPress_;
  std::map<std::string, std::shared_ptr<services::ServerPage>> controllersDict_;
};

}  // namespace nimbra
