#pragma once
// The information page of a one-to-one chat ("SingleChatInfoViewController"),
// pushed from the conversation's drawer button: the peer's avatar and name
// (his card on a tap), the add tile that turns the chat into a room with
// the people picked, the new-message notification switch of this peer and
// the clearing of the record.
//
// A thin controller over SingleChatInfoModel: the model decides the room's
// name and members, the room reused and the conversation opened; the
// engine makes the room and tells the page directly (the page is its
// request's waiter, whoever opened it); the switch and the clearing are the engine's
// (im/ConversationSettings.h). The picker is hosted in the page's own
// sliding layer (PickerLayer) and stays, with its ticks, until the room
// opens: a failure shows the engine's reason and the user may try again.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "chat/ChatScreens.h"
#include "chat/newroom/models/NewRoomModels.h"
#include "chat/parts/PickerLayer.h"
#include "contacts/ContactsServices.h"
#include "im/MessageData.h"
#include "im/MessageDelegate.h"
#include "im/Conversation.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace nimbra::chat {

class SingleChatInfoViewController : public platform::ViewController,
                                     public SingleChatInformation,
                                     public contacts::SingleChatInfoPage,
                                     public im::RoomRequestWaiter,
                                     public NavigationBarViewDelegate,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
 public:
  using Ptr = std::shared_ptr<SingleChatInfoViewController>;
  static constexpr double kHeaderHeight = 125;
  static constexpr double kRowHeight = 45;
  static constexpr int kClearSheetTag = 10000;

  // A page over the process's chat engine, or over `chat` (tests).
  static Ptr create(std::shared_ptr<im::MessageData> chat = nullptr);
  static void registerClass();
  explicit SingleChatInfoViewController(std::shared_ptr<im::MessageData> chat);
  std::string className() const override { return classname::kSingleChatInfoViewController; }

  // ---- SingleChatInformation (what the conversation sets) ----------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setConversation(std::shared_ptr<im::Conversation> conversation) override;
  void setPersonListVC(std::weak_ptr<platform::ViewController> chatHome) override { personListVC_ = std::move(chatHome); }
  void setMessageVC(std::weak_ptr<ConversationPageHost> conversation) override { messageVC_ = std::move(conversation); }
  // The peer's directory record (none when the directory does not know him).
  void getChatwitherInfo() override;

  // ---- contacts::SingleChatInfoPage (the picker) -------------------------------------
  // Reuses or asks for the room of the peer and `loginIds`. `roomStyle` is
  // "room" and not read.
  void creatChatRoom(const contacts::LoginIds& loginIds, const std::string& roomStyle) override;
  void removePopoveController(bool animated) override;

  // ---- the room's end, from the engine -----------------------------------------------------
  void roomRequestCreated(const std::string& roomJid) override { startCreatGroupChat(roomJid); }
  void roomRequestEnded(const std::string& reason) override;
  void startCreatGroupChat(const std::string& roomJid);

  // ---- the view ----------------------------------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---- actions ------------------------------------------------------------------------------
  void getChatMemberInfo();
  void addGroupPersons();
  void switchIsChanged(bool on);
  // The confirmed clearing.
  void deleteChatrecords();

  // NavigationBarViewDelegate
  void clickBackt() override;
  void clickSelect() override {}
  void changeSelectViewColorHighLight() override {}
  void changeSelectViewColorNomal() override {}
  // The table
  int numberOfRows(platform::TableView&, int) override { return 2; }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  bool shouldHighlightRow(platform::TableView&, const platform::IndexPath& path) override { return path.row == 0; }
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

  // ---- for tests -----------------------------------------------------------------------------
  const SingleChatInfoModel& model() const { return model_; }
  const std::optional<platform::Value>& dataDictionary() const { return dataDictionary_; }
  const std::shared_ptr<platform::ProgressHUD>& loadinghud() const { return loadinghud_; }
  const std::shared_ptr<platform::ImageView>& personView() const { return personView_; }
  const std::shared_ptr<platform::Label>& nameLab() const { return nameLab_; }
  const std::shared_ptr<platform::Button>& avatarButton() const { return avatarButton_; }
  const std::shared_ptr<platform::Button>& addButton() const { return addButton_; }
  const std::shared_ptr<platform::Switch>& notificationSwitch() const { return switch_; }
  const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
  PickerLayer* pickerLayer() const { return layer_.get(); }
  // The conversation opened last.
  std::shared_ptr<platform::ViewController> openedConversation() const { return opened_.lock(); }

 private:
  Ptr self();
  std::string ownLogin() const;
  void buildHeader(double width);
  void showWaiting();
  void startRoomChat(const std::string& roomJid);

  std::shared_ptr<im::MessageData> chat_;
  std::shared_ptr<im::Conversation> conversation_;
  std::string chatwither_;
  std::weak_ptr<platform::ViewController> personListVC_;
  std::weak_ptr<ConversationPageHost> messageVC_;
  // This page waits for its room request while it keeps this.
  platform::Subscription creation_;
  std::optional<platform::Value> dataDictionary_;
  SingleChatInfoModel model_{"", ""};
  std::unique_ptr<PickerLayer> layer_;
  std::weak_ptr<platform::ViewController> opened_;

  std::shared_ptr<NavigationBarView> navView_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::ImageView> personView_;
  std::shared_ptr<platform::Label> nameLab_;
  std::shared_ptr<platform::Button> avatarButton_, addButton_;
  std::shared_ptr<platform::Switch> switch_;
  std::shared_ptr<platform::ProgressHUD> loadinghud_;
  std::vector<platform::Subscription> actions_;
};

}  // namespace nimbra::chat
