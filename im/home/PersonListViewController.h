#pragma once
// The chat home ("PersonListViewController"): the chat module's screen. A
// title bar that says whether chat is online (a tap on the offline title
// reconnects), four tabs (recent chats, contacts, organisation tree,
// groups) with the unread badge on the first, a drop-down list of groups
// under the title on the contacts and groups tabs, the selection bar for
// people ticked into a discussion group, and a full-screen container in the
// key window in which chat screens slide in from the right.
//
// A controller over its models: ChatHomeModel decides titles, rows, the
// badge, the selection, what OK does and how each conversation is opened;
// ChatHomeReconnect owns the reconnect from the offline title with its call
// to the server (ChatHomeServer). This lays out the views, forwards events
// and shows what the models say; the selection bar (ChatSelectionBar) and
// the slide-in container (SlideInContainer) draw themselves. It is the chat
// manager's listener (MessageData::listen, for as long as it lives); the
// manager calls it on the main thread, so its calls act at once. The
// screens opened on top of it wait for the chat server themselves (room
// pages register for their room, new-room screens are their request's
// waiter): nothing is relayed through it.
//
// Conversations are made by class name (contacts::ChatConversation); the
// contacts tab too (contacts::ChatContactsList): without one that tab stays
// empty. The rows of the recent-chat and room tables are the tables' own
// class; this screen builds the tables and the search bar.
#include <memory>
#include <string>
#include <vector>

#include "contacts/ChatConversation.h"
#include "contacts/ContactsServices.h"
#include "home/services/Chat.h"
#include "im/MessageData.h"
#include "im/home/ChatHomeHost.h"
#include "im/home/ChatHomeModel.h"
#include "im/home/ChatHomeReconnect.h"
#include "im/home/ItemBarLabel.h"
#include "platform/base/Subscription.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"
#include "widgets/PopoverView.h"

namespace platform {
class BadgeView;
class Button;
}  // namespace platform

namespace nimbra::im {

class ChatHomeTables;
class ChatSelectionBar;
class ChatTabBar;
class OrganiseViewController;
class SlideInContainer;

class PersonListViewController : public platform::ViewController,
                                 public services::ChatHome,
                                 public contacts::ChatHomeContacts,
                                 public ChatHomeHost,
                                 public MessageDelegate,
                                 public itemBarlableDelegate,
                                 public PopoverViewDelegate {
 public:
  static constexpr const char* kClassName = "PersonListViewController";
  static constexpr int64_t kActivityTag = 226;
  static constexpr double kTabBarHeight = 50;

  PersonListViewController();
  ~PersonListViewController() override;
  std::string className() const override { return kClassName; }
  // Registers the class by name (services::ChatHome).
  static void registerClass();

  // The chat manager this screen listens to (the shared one by default).
  void setChatManager(std::shared_ptr<MessageData> chat) { chat_ = std::move(chat); }
  const std::shared_ptr<MessageData>& chatManager() const { return chat_; }

  // ---- services::ChatHome -------------------------------------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void itemBarlable(int itemIndex, int tag) override;

  // ---- the screen -----------------------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // A tab label was tapped (or another screen asks for its tab).
  void itemBarlable(const std::shared_ptr<im::itemBarlable>& label, int tag) override;
  void resetItemLabel(int index);
  // The group list under the title, with these rows (hidden).
  void layoutPopoerView(const std::vector<std::string>& rows) override;
  // Opens or closes the group list.
  void selectGroupMembers();
  void didSelectRow(int row, const std::string& groupName) override;
  // The title's tap: reconnects from the offline title.
  void titleTouch();
  void hideactivityView();
  // Recounts the unread total and redraws the badge.
  void loadLatelyBageCount() override;

  // ---- ChatHomeHost -----------------------------------------------------------------
  void addPopover(std::shared_ptr<platform::ViewController> screen, const std::string& style) override;
  void removePopoveController() override;
  void rightDrawerButtonPress() override;
  bool selectViewShow() const override { return model_.selectViewShow; }
  bool showKeyboard() const override { return showKeyboard_; }
  void setShowKeyboard(bool editing) override { showKeyboard_ = editing; }
  int groupTheSelect() const override { return model_.groupTheSelect; }
  int allUnreadCount() const override { return static_cast<int>(allUnreadCount_); }
  void setMessageVC(std::shared_ptr<platform::ViewController> conversation) override;
  std::shared_ptr<platform::ViewController> chatHomeController() override { return shared_from_this(); }

  // ---- the selection bar and opening chats --------------------------------------------
  void showSelectView() override;
  void dismissSelectView();
  void addSelectedPerson(const std::shared_ptr<QuelorPersonMode>& person,
                         const std::shared_ptr<platform::View>& cell) override;
  void changeNum();
  // The bar's OK.
  void goCreatDiscussTeam();
  // Opens a conversation screen as `opening` says, the conversation
  // `markRead` (when given) marked read first.
  void open(const ChatHomeModel::Opening& opening, const std::string& markRead = "");
  void chatWithPerosn(const std::string& loginId) override;
  void startCreatGroupChat(const std::string& roomJid);
  // Opens the room of `roomJid`; `room` names it when it is a known group.
  void startRoomChat(const std::string& roomJid, const RoomRecord* room = nullptr);
  static std::string intervalSinceNow(const std::string& time);
  // The recent-chat store's path (the recent-chat search reads it); "" with
  // no login.
  std::string latelySqlitePath() const { return chat_ ? chat_->latelySqlitePath() : ""; }

  // ---- MessageDelegate -------------------------------------------------------------------
  void reloadLatelyListData() override;
  void changeLooginedName(const std::string& state) override;
  void reloadGroupListData() override;
  void creatGroupChat(const std::string& roomJid, const std::string& style, bool isThisFile) override;
  void setBroadcastManage(const std::string& value) override;
  void roomRequestFailed(const std::string& reason) override;

  // ---- parts, for the tables' class and for tests ----------------------------------------
  const ChatHomeModel& model() const { return model_; }
  std::shared_ptr<contacts::ChatConversation> messageVC() const { return messageVC_; }
  std::shared_ptr<OrganiseViewController> organiseVC() const { return organiseVC_; }
  std::shared_ptr<ChatHomeTables> tables() const { return tables_; }
  std::shared_ptr<contacts::ChatContactsList> linkmanVC() const { return linkmanVC_; }
  std::shared_ptr<platform::ViewController> popoverController() const;
  const ChatHomeReconnect& reconnect() const { return reconnect_; }
  const std::string& teamName() const { return teamName_; }

  std::shared_ptr<MyNavBar> navBar;
  std::shared_ptr<platform::Label> titleLable;
  // Under the title bar, above the tabs' content: why chat is offline, in
  // the session's words, while that stands (hidden otherwise; the content
  // moves down under it).
  platform::View::Ptr noticeView;
  std::shared_ptr<platform::Label> noticeLabel;
  std::shared_ptr<platform::Button> groupBtn;
  std::shared_ptr<platform::ImageView> hintView;
  platform::View::Ptr contentView;
  std::shared_ptr<platform::ImageView> toolBarView;
  platform::View::Ptr activeView;
  std::vector<std::shared_ptr<im::itemBarlable>> itemArray;
  std::shared_ptr<platform::BadgeView> latelyBage;
  std::shared_ptr<platform::SearchBar> searchBar;
  std::shared_ptr<platform::TableView> latelyTable, groupTable;
  std::shared_ptr<platform::ImageView> selectView;
  std::shared_ptr<platform::Button> cancelButton, okButton;
  std::shared_ptr<platform::Label> numLabel;
  platform::View::Ptr popoverContainer;
  std::shared_ptr<platform::ImageView> pointView;
  platform::View::Ptr backPoperView;
  std::shared_ptr<PopoverView> popoverView;
  std::shared_ptr<platform::ProgressHUD> loadinghud;
  std::vector<std::string> clusterNameArr;

 private:
  bool online() const;
  std::string ownJID() const;
  void layoutTitle(double reserve);
  // Shows the model's session notice (or hides it) and places the content under it.
  void showSessionNotice();
  void placeHint();
  void buildSelectBar();
  void resignSearches();
  void hideLoadingHud();

  ChatHomeModel model_;
  std::shared_ptr<MessageData> chat_;
  // The chat manager's calls reach this screen while it keeps this.
  platform::Subscription listening_;
  std::shared_ptr<contacts::ChatConversation> messageVC_;
  std::shared_ptr<OrganiseViewController> organiseVC_;
  std::shared_ptr<ChatHomeTables> tables_;
  std::shared_ptr<contacts::ChatContactsList> linkmanVC_;
  bool linkmanMade_ = false;
  std::shared_ptr<ChatTabBar> tabBar_;
  std::shared_ptr<ChatSelectionBar> selectionBar_;
  std::unique_ptr<SlideInContainer> slideIn_;
  ChatHomeReconnect reconnect_;
  std::string teamName_;
  int64_t allUnreadCount_ = 0;
  // The content's frame without the notice.
  platform::Rect contentFrame_;
  bool showKeyboard_ = false;
  std::vector<platform::Subscription> actions_;
};

}  // namespace nimbra::im
