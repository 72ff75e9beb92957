#pragma once
// The person picker: the whole screen over its opener, a title bar with
// back and OK, the three tabs (people, organisation tree, groups) in the
// content area, the fan menu in the bottom-left corner switching them, and
// a bottom bar whose "Selected(" capsule counts the chosen people and
// opens their list. On the groups tab a drop-down under the title picks
// the group.
//
// Until the directory cache holds the tree and the people, a loading
// overlay covers the content and the picker looks again every 0.5 s on the
// clock, saying what the sync is doing (or why it failed); with no sync
// under way, after 30 s it says in words that it is still waiting. The link's
// presets are applied and the tabs built only when the directory is there.
// The check ends when the picker leaves its opener.
//
// What OK and back do is PersonPickerAnswers'; the choice is PickerChoice.
#include <memory>
#include <optional>
#include <string>

#include "contacts/ContactsServices.h"
#include "contacts/picker/FanMenu.h"
#include "contacts/picker/GroupListLink.h"
#include "contacts/picker/models/PersonPickerAnswers.h"
#include "contacts/picker/models/PersonPickerModel.h"
#include "contacts/picker/QuelorContactsCtrl.h"
#include "contacts/picker/QuelorContactsGroupsCtrl.h"
#include "contacts/picker/QuelorContactsOrgCtrl.h"
#include "contacts/picker/SelectedListHost.h"
#include "home/services/Contacts.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"
#include "widgets/PopoverView.h"

namespace nimbra::contacts {

class QuelorContactsSelectedCtrl;

class BrowserView final : public platform::ViewController,
                          public services::PersonPicker,
                          public NavigationBarViewDelegate,
                          public FanMenuDelegate,
                          public DiscussionHost,
                          public PickerAnswerHost,
                          public SelectedListHost,
                          public platform::AlertViewDelegate {
 public:
  static constexpr double kCheckInterval = 0.5;
  // How long the overlay waits before it says the directory is late.
  static constexpr double kLateAfter = 30.0;
  static constexpr double kSlideSeconds = 0.3;
  static constexpr int64_t kStatusStripTag = -10000;

  BrowserView();
  ~BrowserView() override;
  std::string className() const override { return "BrowserView"; }

  // ---- Set by the opener before the view loads --------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::SelectedPersonDelegate> delegate) override;
  void setUrlString(const std::string& link) override { urlString = link; }
  void setSelectStyle(std::optional<std::string> style) { answers_.selectStyle = std::move(style); }
  void setRoomStyle(std::string style) { answers_.roomStyle = std::move(style); }
  ChatOpener& opener() { return answers_.opener; }
  // The main screen's show code: nothing to do.
  void initData(const platform::Value&) {}

  std::optional<std::string> urlString;

  // ---- State ------------------------------------------------------------
  PickerChoice& choice() { return choice_; }
  PersonPickerAnswers& answers() { return answers_; }
  bool isWaitingForDirectory() const { return checkTimer_ != nullptr; }
  bool tabsBuilt() const { return contactsCtrl != nullptr; }
  std::string currentCtrl;
  int currentType = 0, previousType = 0;
  std::string titleName;
  bool hidepopover = false;

  std::shared_ptr<QuelorContactsCtrl> contactsCtrl;
  std::shared_ptr<QuelorContactsOrgCtrl> contactsOrgCtrl;
  std::shared_ptr<QuelorContactsGroupsCtrl> contactsGroupsCtrl;
  std::shared_ptr<QuelorContactsSelectedCtrl> selectedCtrl;

  std::shared_ptr<NavigationBarView> bg_titleView;
  std::shared_ptr<platform::Label> titleLabel, numLabel, loadingLabel;
  std::shared_ptr<platform::ImageView> hintView, pointView;
  std::shared_ptr<platform::ActivityIndicator> loadingSpinner;
  platform::View::Ptr bg_bottomView, loadingView, contentView, popoverContainer;
  std::shared_ptr<platform::Button> selectButton, titleButton, backPoperView;
  PopoverView::Ptr popoverView;
  FanMenu::Ptr menu;
  std::shared_ptr<platform::ViewController> popoverController;
  platform::AlertView::Ptr forwardAlert;

  // ---- Operations -------------------------------------------------------
  void okAction() { answers_.ok(); }
  void backAction() { answers_.back(); }
  void showView(int number);
  void selectGroupMembers();
  void changeNum();
  void selectedAction();
  // SelectedListHost: what the "Selected(" list tells the picker.
  void reloadData() override;
  void selectPersonback() override;
  void selectPersonbackAndSubmit() override;
  void addPopover(const std::shared_ptr<platform::ViewController>& controller);

  // ---- Delegates --------------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void willMoveToParentViewController(platform::ViewController* parent) override;
  void didMoveToParentViewController(platform::ViewController* parent) override;
  void clickBackt() override { backAction(); }
  void clickSelect() override { okAction(); }
  void changeSelectViewColorHighLight() override;
  void changeSelectViewColorNomal() override;
  void fanMenu(FanMenu& menu, int didSelectIndex) override;
  // The groups drop-down (what GroupListLink passes on): the groups there
  // are, and the one picked.
  void didSelectRow(int row, const std::string& groupName);
  void layoutPopoerView(const std::vector<std::string>& names);
  void removePopoveController() override;
  void goBackPersonListVC() override;
  bool closeGroupsKeyboard() override;
  void showHud(const std::string& text, double yOffset) override;
  void openNamingScreen() override;
  void askToForward() override;
  void willDismissWithButtonIndex(platform::AlertView& alert, int index) override;

 private:
  std::shared_ptr<BrowserView> self();
  void initLoadingView();
  void initBottomView();
  void initTitleView();
  void timeFire1();
  void showDirectoryWait();
  void stopChecking();
  void initMainView();
  void layoutTitle(const std::string& text);
  platform::View::Ptr viewOfTab(int number) const;
  void showTab(const std::shared_ptr<platform::ViewController>& tab);
  void addSelectedPerson(const platform::Notification& note);
  void reloadTabOnScreen();
  void closeSelectedList(bool refresh);
  void moveBelowStatusBar();
  // The height of the layer a screen of the picker's own is hosted in: from
  // below the status bar to the picker's foot.
  double layerHeight();
  void coverOpener();
  // What the groups tab and the drop-down's list hold (made once).
  std::shared_ptr<GroupListLink> groupList();

  PickerChoice choice_;
  std::shared_ptr<GroupListLink> groupList_;
  PersonPickerAnswers answers_;
  std::shared_ptr<platform::Timer> checkTimer_;
  double checkingSince_ = 0;
  std::vector<platform::Subscription> observers_;
  platform::Subscription selectPersonObserver_;
  platform::Subscription selectButtonAction_, titleButtonAction_, layerAction_;
};

}  // namespace nimbra::contacts
