#pragma once
// The personal centre: the drawer's right panel.
//
// From top to bottom: a header with the user's picture, name, today's date
// and the sign-in / sign-out button; a bar of quick-create entries the
// server lists; a function area that follows the module shown in the
// centre (the work-centre categories with their item counts, the chat or
// schedule side panel, the micro-blog attention counts, the workflow alert
// settings row, or the menu of the server page shown in the centre); and a
// settings button at the bottom of that area.
//
// What the panel shows of the server (the user's details, the sign state,
// the sign's answer, the work-centre counts) is its CentreModel's, which
// owns the calls; the panel asks it when its view loads and the drawer
// refreshes it at every opening of the right panel
// (services::PersonalCentre). A user's details that could not be loaded
// say why under the name.
//
// Signing: a tap on the sign button opens the map (MapViewController) as
// sign-in when the button reads "Sign in", else as sign-out; the action
// chosen at the tap is the one sent when the map hands back the position,
// whatever the server calls the button meanwhile.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "home/centre/CentreModel.h"
#include "home/hub/QuickCreate.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class Label;
class ProgressHUD;
class ScrollView;
}  // namespace platform

namespace nimbra {

class RightViewController : public platform::ViewController, public services::PersonalCentre {
 public:
  // ---- Tags of the panel's controls ----
  static constexpr int kSystemTag = 31;
  static constexpr int kSignTag = 131;
  // A new schedule entry for the user (no view carries it here).
  static constexpr int kNewScheduleTag = 113;
  static constexpr int kWebMenuFirstTag = 132;
  static constexpr int kMyConcernedTag = 164;
  static constexpr int kBeConcernedTag = 165;
  // Writes a micro-blog entry for today (shown only when the editor is there).
  static constexpr int kWriteBlogTag = 112;
  static constexpr int kProcessAlertTag = 173;
  static constexpr int kCategoryTagBase = 210;  // + category id 1..5
  static constexpr int kMyconcernedRowTag = 311;
  static constexpr int kQuickCreateFirstTag = 400;
  // Inside a button, and the work-centre view.
  static constexpr int kCountTag = 1;
  static constexpr int kImageTag = 2;
  static constexpr int kMarkTag = 3;
  static constexpr int kTitleTag = 32;
  static constexpr int kWorkCentreViewTag = 8888;
  static constexpr int kCategoryScrollTag = 11;
  // No category chosen.
  static constexpr int kNoCategory = -22;
  // Button styles of createButtonWithFrame.
  enum Style { kQuickCreate = 1, kSign = 2, kRow = 3, kSystem = 4 };

  // The key of the remembered category in the private cache (read only).
  static constexpr const char* kLastCategoryKey = "cateidlastchoosen";
  // The server pages the panel opens.
  static constexpr const char* kQuickCreatePath = HomeServer::kQuickCreatePath;
  static constexpr const char* kUserCenterPath = "Nimbra/App/Init.php?m=userCenter_Home_System";
  static constexpr const char* kUserCenterTitle = "个人中心";

  RightViewController();
  ~RightViewController() override;
  std::string className() const override { return "RightViewController"; }

  void loadView() override;
  void viewDidLoad() override;

  // ---- Header ----
  void createHeaderView();
  // Today's date line (two blanks between date and weekday).
  std::string getCurrentData() const;
  // The same for `time` and a client language: Chinese ("zh", "zh-Hans",
  // "zh-Hant" ...) gives "2026年3月5日  星期四", any other "Mar. 5. 2026  Thursday".
  static std::string dateLine(double time, const std::string& language);

  // ---- services::PersonalCentre ----
  void getSignStatus() override;
  void reloadUserInfo() override;
  void loadRightNumbers() override;
  void displayFunctionViewWithModule(const platform::Value& module,
                                     const services::FunctionViewArgument& otherArg) override;
  void addLodingviewOnfunctionView() override;
  void removeLodingviewOnfunctionView() override;

  // ---- Buttons and taps ----
  // The one button maker of the panel (style 1 to 4).
  std::shared_ptr<platform::Button> createButtonWithFrame(const platform::Rect& frame, const std::string& image,
                                                          const std::string& title, int tag, int type);
  // The one tap handler: what the tapped button's tag selects.
  void btnClick(int tag);
  // The chat entry: when chat is enabled (the configuration's chat-server
  // setting holds "|true") and the login has a chat module (code 12), the
  // module container opens that module and the chat home switches to its
  // contacts tab (index 1). Without chat, a chat module or a chat home
  // nothing opens.
  void openChatContacts();
  void myheaderclick();
  void clickBack();
  void dismissController();

  // The map's answer: {"title", "latitude", "longitude", "address"}.
  void signWithLocation(const platform::Value& record);

  // ---- What the model says ----
  // A work-centre count: the row of category `category` ("1" to "5", or
  // CentreServer::kBlogCategory for the followed people) shows `text`; a
  // category of no row, or an area that shows no categories, shows
  // nothing.
  void showCount(const std::string& category, const std::string& text);

  // The panel's own quick-create request.
  void requestRightClickDataFinished(const platform::Value& reply);
  void requestRightClickDataFailed();

  // ---- State, for the screens that cooperate with the panel and for tests ----
  platform::View::Ptr createNewView() const { return createNewView_; }
  platform::View::Ptr functionView() const { return functionView_; }
  platform::View::Ptr headerView() const { return headerView_; }
  std::shared_ptr<platform::Button> signWork() const { return signWork_; }
  std::shared_ptr<platform::Label> datelabel() const { return datelabel_; }
  std::shared_ptr<platform::Label> nameLabel() const { return nameLabel_; }
  // Why the user's details could not be loaded, under the name (null or
  // hidden while there is nothing to tell).
  std::shared_ptr<platform::Label> reasonLabel() const { return reasonLabel_; }
  centre::CentreModel& centreModel() { return centre_; }
  std::shared_ptr<platform::ProgressHUD> HUD() const { return HUD_; }
  std::shared_ptr<platform::ProgressHUD> webFucHUD() const { return webFucHUD_; }
  // {"menuarray": the entries, "web": null} of the last server page with a
  // menu; its web view is webMenuView().
  const platform::Value& mailFucDict() const { return mailFucDict_; }
  std::shared_ptr<platform::WebView> webMenuView() const { return mailFucWeb_; }
  int tempTag() const { return tempTag_; }
  const std::vector<QuickCreateEntry>& fastinArray() const { return quickCreate_.entries(); }
  std::shared_ptr<services::ServerPage> webviewController() const { return webviewController_; }
  // The sign button's text now ("" before the header).
  std::string signTitle() const;
  // The map type of the sign under way: 1 sign in, 3 sign out, 0 none.
  int signType() const { return signType_; }
  // The count label of the work-centre row with `tag` (null when the
  // function area shows no such row).
  std::shared_ptr<platform::Label> countLabelOfRow(int tag) const;

 private:
  std::shared_ptr<RightViewController> self();
  void addTap(const platform::View::Ptr& view, int tag);
  void createRightClickView();
  platform::View::Ptr createView();
  platform::View::Ptr createWeiBoFucView();
  platform::View::Ptr createWorkFlowRigthView();
  platform::View::Ptr createWebFucView();
  void addPubilcFucButton();
  void removeFunctionView();
  void startQuickCreateRequest();
  void openQuickCreate(size_t index);
  void openWebMenuEntry(size_t index);
  void chooseCategory(int tag);
  void pushScreen(const char* className);
  // False when the client has no schedule page to open the form with.
  bool newScheduleForMe();
  // The schedule module's code: a quick-create address naming it without
  // an item is a new schedule entry.
  static constexpr const char* kScheduleModule = "4";
  static bool namesNewSchedule(const std::string& address);
  void startSign();
  static void closeDrawer();
  void userLoaded(const platform::Result<void>& loaded);
  void showSignState();
  void signEnded(const platform::Result<centre::SignAnswer>& answer);
  void setSignTitle(const std::string& title);

  platform::View::Ptr background_;
  platform::View::Ptr createNewView_;
  platform::View::Ptr functionView_;
  platform::View::Ptr headerView_;
  std::shared_ptr<platform::Button> signWork_;
  std::shared_ptr<platform::Label> datelabel_;
  std::shared_ptr<platform::Label> nameLabel_;
  std::shared_ptr<platform::Label> reasonLabel_;
  std::shared_ptr<platform::ProgressHUD> HUD_;
  std::shared_ptr<platform::ProgressHUD> webFucHUD_;
  platform::Value mailFucDict_;
  std::shared_ptr<platform::WebView> mailFucWeb_;
  int tempTag_ = 0;
  // The quick-create entries and their call.
  hub::QuickCreate quickCreate_;
  // The user, the sign and the counts, and their calls.
  centre::CentreModel centre_;
  // Why the last load of the user's details failed ("" after one came).
  std::string userFailure_;
  std::shared_ptr<services::ServerPage> webviewController_;
  // The child controller whose view is the function area (chat or
  // schedule panel), if any.
  std::shared_ptr<platform::ViewController> functionChild_;
  int signType_ = 0;
  // The user's details are being asked for a new schedule entry's form.
  bool askingUserForSchedule_ = false;
  std::vector<platform::Subscription> taps_;
  std::vector<platform::Subscription> headerTaps_;
};

}  // namespace nimbra
