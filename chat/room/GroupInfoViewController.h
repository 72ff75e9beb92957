#pragma once
// A room's information page: a title bar, the member grid in the header of
// a five-row table (the name, the shared files, clearing the record, the
// notification switch, the quit or dissolve button), and the sliding layer
// in which the person picker adds people. It lays out and forwards
// touches; RoomInfoModel decides.
//
// The page holds its conversation (im::Conversation: the room's id and
// kind are its address's) and registers with the engine for its room when
// its view loads, whoever opened the conversation (the chat home, a person
// card, the speech assistant, a room made from a one-to-one chat): the
// room's files and its record reach it directly. Each of its requests
// ends on the model that asked, which tells the page (RoomInfoModel::Host). While a removal, quit or dissolution waits the indicator
// covers the page; a reason ends the wait, shown in words, and the page
// takes touches again. A room action the engine cannot send now (the chat
// is offline) is not started: the page says why. Its shared-files and
// renaming pages reach it through small links it owns (RoomPageLinks.h).
//
// Made by class name ("GroupInfoViewController") by the conversation's
// drawer button; main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/ChatScreens.h"
#include "chat/room/EditGroupNameViewController.h"
#include "chat/room/RoomPageLinks.h"
#include "chat/parts/MemberGridView.h"
#include "chat/parts/PickerLayer.h"
#include "chat/room/models/RoomInfoModel.h"
#include "contacts/ContactsServices.h"
#include "im/Conversation.h"
#include "im/MessageDelegate.h"
#include "platform/base/Subscription.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace nimbra::im {
class MessageData;
}

namespace nimbra::chat {

class GroupInfoViewController final : public platform::ViewController,
                                      public RoomInformation,
                                      public im::RoomWatcher,
                                      public RoomInfoModel::Host,
                                      public contacts::GroupMembersPage,
                                      public NavigationBarViewDelegate,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
 public:
  static constexpr int kClearSheetTag = 10000;
  static constexpr int kQuitSheetTag = 20000;
  static constexpr int kDissolveSheetTag = 30000;

  // Over the process's chat engine, or the one given (tests).
  explicit GroupInfoViewController(std::shared_ptr<im::MessageData> engine = nullptr);
  std::string className() const override { return classname::kGroupInfoViewController; }

  // ---- RoomInformation: what the conversation sets before the push ------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setConversation(std::shared_ptr<im::Conversation> conversation) override;
  void setGroupName(const std::string& name) override { room_.groupName = name; }
  void setCreator(const std::string& loginId) override { room_.creator = loginId; }
  void setMembersArr(const std::vector<std::string>& members) override { room_.members = members; }
  void setMessageVC(std::weak_ptr<ConversationPageHost> conversation) override {
    messageVC_ = std::move(conversation);
  }
  void setPersonListVC(std::weak_ptr<platform::ViewController> chatHome) override { personListVC_ = std::move(chatHome); }

  // ---- the view ---------------------------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---- im::RoomWatcher: what the chat server says of this room ---------------------------
  void roomFilesArrived(const std::vector<im::RoomFile>& files) override;
  void roomChanged() override;

  // ---- RoomInfoModel::Host: the ends of this page's own requests ---------------------------
  void roomChangeEnded() override;
  void roomDeparted() override;
  // The grid shows the members' records as they are read.
  void membersRead() override;

  // ---- contacts::GroupMembersPage (the picker's "addPerson") -------------------------
  void addGroupLeaguers(const contacts::LoginIds& loginIds) override;
  void removePopoveController() override;

  // ---- What the shared-files and renaming pages reach (RoomPageLinks.h) -----------------
  const std::shared_ptr<RoomFilesLink>& filesLink() const { return filesLink_; }
  const std::shared_ptr<RoomRenameLink>& renameLink() const { return renameLink_; }
  // The renaming is over: back to the room's own conversation, which shows
  // the new name.
  void leaveAfterRename();

  // ---- actions ------------------------------------------------------------------------
  void buttonSelect(int tag);
  void deletePerson(int record);
  void addGroupMembers();
  void editGroupName();
  void checkSharedFile();
  void switchIsChanged(bool on);
  // The row-4 button: asks to confirm quitting or dissolving.
  void buttonPressed();
  void clearRecordAsked();
  void goMessageVC();

  // NavigationBarViewDelegate
  void clickBackt() override { goMessageVC(); }
  void clickSelect() override {}
  void changeSelectViewColorHighLight() override {}
  void changeSelectViewColorNomal() override {}

  // TableView
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

  // ---- what tests and pictures read ----------------------------------------------------
  RoomInfoModel& model() { return model_; }
  const std::shared_ptr<platform::TableView>& myTableView() const { return table_; }
  const std::shared_ptr<MemberGridView>& grid() const { return grid_; }
  const std::shared_ptr<platform::Switch>& notificationSwitch() const { return switch_; }
  const std::shared_ptr<platform::Button>& departureButton() const { return departure_; }
  const platform::ProgressHUD::Ptr& loading() const { return hud_; }
  const std::shared_ptr<NavigationBarView>& navView() const { return navView_; }
  const std::shared_ptr<platform::Label>& unknownLabel() const { return unknown_; }
  PickerLayer* pickerLayer() const { return layer_.get(); }
  // The words last shown for a failure.
  const std::string& shownFailure() const { return shownFailure_; }

 private:
  std::shared_ptr<GroupInfoViewController> self();
  void loadMembersView();
  void showBadges();
  void showWaiting();
  void showFailure();
  // A rename the room refused or left unanswered, typed as `typed`.
  void renameRefused(const std::string& typed);
  // The user asked for `typed` again from the conversation.
  void renameAgain(const std::string& typed);
  void goBackRootView();
  // Back to the screen the conversation was opened from (the chat home's
  // container); the second screen of the stack when the conversation is
  // not in it.
  void leaveToChatHome();
  void confirm(const std::string& text, const std::string& destructive, int tag, std::function<void()> action);

  std::shared_ptr<im::MessageData> engine_;
  std::shared_ptr<im::Conversation> conversation_;
  RoomInfoModel model_;
  RoomInfoModel::Room room_;
  std::weak_ptr<ConversationPageHost> messageVC_;
  std::weak_ptr<platform::ViewController> personListVC_;
  // The engine's ends for this room reach the page while it keeps this.
  platform::Subscription watching_;

  std::shared_ptr<NavigationBarView> navView_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<platform::View> header_;
  std::shared_ptr<MemberGridView> grid_;
  std::shared_ptr<platform::Switch> switch_;
  std::shared_ptr<platform::Button> departure_;
  std::shared_ptr<platform::Label> unknown_;
  std::unique_ptr<PickerLayer> layer_;
  platform::ProgressHUD::Ptr hud_;
  platform::ActionSheet::Ptr sheet_;
  std::shared_ptr<EditGroupNameViewController> renamePage_;
  std::shared_ptr<RoomFilesLink> filesLink_ = std::make_shared<RoomFilesLink>(model_);
  std::shared_ptr<RoomRenameLink> renameLink_;
  std::shared_ptr<SharedFiles> sharedFiles_;
  std::string shownFailure_;
  // The controls of the rows last made (a reload makes them anew).
  platform::Subscription switchChanged_, departurePressed_;
};

// Registers the page under its class name.
void registerRoomPageClasses();

}  // namespace nimbra::chat
