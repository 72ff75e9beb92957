#pragma once
// The settings of a logged-in user: a list of rows for the gesture and
// fingerprint locks, the left menu's layout (list or grid), a check for a
// newer client, the store's review page, the about screen and logout.
//
// The home's personal centre pushes a new one; its bar's back button pops
// it. The screen keeps no data of its own: it reads and writes the data
// object, the per-user private cache of the request helper (the menu
// layout under "leftnavmenutype") and the session's drawer
// (services::SideDrawer, whose left panel is the services::LeftMenu).
//
// Rows are built on every appearance, so coming back from a lock screen
// shows the current fingerprint availability and menu icon:
//
//   y 0     Gesture password protection          tag 12
//           Fingerprint password protection      tag 20  (only when the
//                                                 device can check a finger)
//           Menu mode                  [icon]    tag 14
//           Schedule autosynchronization         tag 15
//   gap 20
//           CheckVersion                         tag 16
//           GiveComment                          tag 17
//           About                                tag 18
//   gap 20
//           Logout                               tag 19
//
// Rows are 45 high; the last row of each group has a full-width separator,
// the others one from x 15; the content is N x 45 + 60 high.
//
// btnClick dispatches on the sender's tag; it also serves tags no row
// carries (10 the account switch, 11 the workflow alert settings, 13 the
// QR scanner), which other callers may send. The workflow and schedule
// screens are created by class name; unregistered, those actions do
// nothing.
//
// The update check disables its row from the press until the check has
// ended on every road (no server version, failure, reply, change notes).
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/UpdateOffer.h"
#include "platform/base/Subscription.h"
#include "platform/graphics/Geometry.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class SettingView : public platform::ViewController, public platform::AlertViewDelegate {
 public:
  using Ptr = std::shared_ptr<SettingView>;

  // Tags of the senders btnClick knows.
  static constexpr int kTagBack = 1;
  static constexpr int kTagAccount = 10;
  static constexpr int kTagWorkFlowSetting = 11;
  static constexpr int kTagGesture = 12;
  static constexpr int kTagQRCode = 13;
  static constexpr int kTagMenuMode = 14;
  static constexpr int kTagScheduleSync = 15;
  static constexpr int kTagCheckVersion = 16;
  static constexpr int kTagGiveComment = 17;
  static constexpr int kTagAbout = 18;
  static constexpr int kTagLogout = 19;
  static constexpr int kTagFingerprint = 20;

  // The list, and the mode icon inside the menu-mode row.
  static constexpr int kListTag = 111;
  static constexpr int kModeIconTag = 1;
  static constexpr double kRowHeight = 45;
  static constexpr double kGroupGap = 20;

  // The two alerts of the update check, and the one that says why it
  // failed.
  static constexpr int kUpdateAlertTag = 1;
  static constexpr int kCurrentAlertTag = 2;
  static constexpr int kCheckFailedAlertTag = 3;
  // The longest the check may take (seconds): then it ends, saying so, and
  // a late answer is not heard.
  static constexpr double kCheckVersionBound = 20;

  // The left menu's layouts as the private cache keeps them.
  static constexpr const char* kListMenu = "listnavmenu";
  static constexpr const char* kGridMenu = "sudokunavmenu";
  // How far the home's centre moves aside for each.
  static constexpr float kListMenuOffset = 206;
  static constexpr float kGridMenuOffset = 300;

  // The store's review page; the store host and the app's id are ours.
  static constexpr const char* kStoreHost = "apps.nimbra.example";
  static constexpr const char* kStoreAppId = "1000000001";
  static std::string reviewURL();

  SettingView() = default;
  static Ptr create() { return std::make_shared<SettingView>(); }
  std::string className() const override { return "SettingView"; }

  void viewWillAppear(bool animated) override;

  // One row: a white button with the icon, the title and, at the right,
  // the menu-mode icon (the "Menu mode" row) or the arrow.
  std::shared_ptr<platform::Button> createButtonWithFrame(const platform::Rect& frame, const std::string& image,
                                                          const std::string& title, int tag);
  // The action of every row and of the bar's back button, by tag.
  void btnClick(platform::Control& sender);

  // The update check (the row is disabled until it ends).
  void checkVersion();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

  // ---- What the screen shows (tests look) ----
  const MyNavBar::Ptr& navBar() const { return navBar_; }
  const std::shared_ptr<platform::ScrollView>& list() const { return list_; }
  // The rows in order.
  const std::vector<std::shared_ptr<platform::Button>>& rows() const { return rows_; }
  // The row with `tag`, or null.
  std::shared_ptr<platform::Button> rowWithTag(int tag) const;
  // The version-check row while a check runs (disabled), else the row last
  // pressed.
  const std::shared_ptr<platform::Button>& checkVersionBtn() const { return checkVersionBtn_; }
  bool isCheckingVersion() const { return checking_; }
  // The progress shown while the check runs (null before the first).
  const std::shared_ptr<platform::ProgressHUD>& checkHUD() const { return checkHUD_; }

 private:
  // Tag 14: list <-> grid.
  void switchMenuMode(platform::Control& row);
  // Pushes the screen registered under `className`; nothing when none is.
  void pushByClassName(const char* className);
  void checkVersionDone(bool answered, const std::string& reason);
  // The check ended without an answer: the reason in an alert.
  void checkVersionFailed(const std::string& reason);
  void showVersionAlert(const std::string& notes);
  void checkVersionEnded();

  MyNavBar::Ptr navBar_;
  std::shared_ptr<platform::ScrollView> list_;
  std::vector<std::shared_ptr<platform::Button>> rows_;
  std::vector<platform::Subscription> rowActions_;
  std::shared_ptr<platform::Button> checkVersionBtn_;
  bool checking_ = false;
  std::shared_ptr<platform::ProgressHUD> checkHUD_;
  std::shared_ptr<platform::Timer> checkBound_;
  // Counts checks, so the answer of one that was given up is not heard.
  uint64_t checkRun_ = 0;
  // The update check and the offer's change notes.
  UpdateOffer update_;
};

}  // namespace nimbra
