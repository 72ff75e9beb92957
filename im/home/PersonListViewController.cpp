#include "im/home/PersonListViewController.h"

#include <cmath>

#include "core/Registry.h"
#include "core/Services.h"
#include "directory/BrowserData.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageBody.h"
#include "im/home/ChatHomeTables.h"
#include "im/home/ChatSelectionBar.h"
#include "im/home/ChatTabBar.h"
#include "im/home/OrganiseViewController.h"
#include "im/home/SlideInContainer.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"

namespace nimbra::im {

using platform::Color;
using platform::Image;
using platform::Rect;

namespace {

std::string L(const char* key) { return platform::localizedString(key, ""); }

// The notice under the title bar: its text's size and its margins.
constexpr double kNoticeFontSize = 13;
constexpr double kNoticeInset = 6;


}  // namespace

PersonListViewController::PersonListViewController() : chat_(MessageData::sharedInstance()) {}

// The reconnect's probe and timer, and the slide-in container, go with it.
PersonListViewController::~PersonListViewController() = default;

void PersonListViewController::registerClass() {
  platform::ClassRegistry::shared().registerFactory<services::ChatHome>(
      kClassName, [] { return std::make_shared<PersonListViewController>(); });
}

bool PersonListViewController::online() const {
  if (auto engine = services::Registry::get<services::ChatEngine>()) return engine->sessionIsOnline();
  return chat_ && chat_->session().isLogined;
}

std::string PersonListViewController::ownJID() const { return chat_ ? chat_->session().myJID : ""; }

// ---- building the screen ---------------------------------------------------------

void PersonListViewController::viewDidLoad() {
  const double W = platform::Screen::width();
  const double H = platform::Screen::height();
  auto self = std::static_pointer_cast<PersonListViewController>(shared_from_this());
  auto root = view();
  root->setFrame(Rect(0, 0, W, H));
  root->setBackgroundColor(Color::white());
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);

  model_ = ChatHomeModel();
  if (chat_) {
    listening_ = chat_->listen(std::weak_ptr<MessageDelegate>(self));
    chat_->getBroadcastManage();
  }
  clusterNameArr = {L(chathome::kAll), L(chathome::kGroupsDiscussion), L(chathome::kDiscussion)};
  const std::vector<std::string> titleArr = {L("Current"), L("Contacts"), L("Organigram"), L("Groups")};

  // Title bar; its title reconnects from the offline state.
  // The module container places the chat home below the status bar and
  // paints the strip itself: the bar is its title row only.
  navBar = MyNavBar::initWithFrame(Rect(0, 0, W, 44), L(chathome::kTitle));
  navBar->dropStatusStrip();
  platform::View::Ptr row = navBar->rowView ? navBar->rowView : platform::View::Ptr(navBar);
  titleLable = std::dynamic_pointer_cast<platform::Label>(navBar->viewWithTag(MyNavBar::kTitleTag));
  if (!titleLable) {
    titleLable = std::make_shared<platform::Label>(Rect(56, 0, W - 112, 44));
    titleLable->setTag(MyNavBar::kTitleTag);
    row->addSubview(titleLable);
  }
  titleLable->setUserInteractionEnabled(true);
  std::weak_ptr<PersonListViewController> weak = self;
  platform::addGestureRecognizer(titleLable, platform::TapGestureRecognizer::make([weak](auto&) {
    if (auto s = weak.lock()) s->titleTouch();
  }));
  root->addSubview(navBar);

  groupBtn = std::make_shared<platform::Button>(Rect(47, 0, W - 94, 44));
  groupBtn->setHidden(true);
  actions_.push_back(groupBtn->addTarget([weak](platform::Control&) {
    if (auto s = weak.lock()) s->selectGroupMembers();
  }, platform::ControlEvent::TouchUpInside));
  row->addSubview(groupBtn);
  hintView = std::make_shared<platform::ImageView>(Rect());
  hintView->setImage(Image::named("navigationbar_arrow_down.png"));
  hintView->setHidden(true);
  row->addSubview(hintView);

  const double contentHeight = H - 44 - kTabBarHeight - 20;
  contentFrame_ = Rect(0, 44, W, contentHeight);
  contentView = std::make_shared<platform::View>(contentFrame_);
  root->addSubview(contentView);

  // Why chat is offline, under the title bar (shown by showSessionNotice).
  noticeView = std::make_shared<platform::View>(Rect(0, 44, W, 0));
  noticeView->setBackgroundColor(Color::rgb255(255, 244, 214));
  noticeView->setHidden(true);
  noticeLabel = std::make_shared<platform::Label>(Rect(kNoticeInset, kNoticeInset, W - 2 * kNoticeInset, 0));
  noticeLabel->setFont(platform::Font::systemFont(kNoticeFontSize));
  noticeLabel->setTextColor(Color::rgb255(120, 72, 0));
  noticeLabel->setNumberOfLines(0);
  noticeLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
  noticeView->addSubview(noticeLabel);
  root->addSubview(noticeView);

  tabBar_ = ChatTabBar::make(Rect(0, H - 20 - kTabBarHeight, W, kTabBarHeight), titleArr, self);
  root->addSubview(tabBar_);
  toolBarView = tabBar_;
  itemArray = tabBar_->items;
  activeView = tabBar_->marker;

  // The rows, cells and search of both tables are the tables' own.
  auto tableViews = ChatHomeTables::makeViews(W, contentHeight);
  latelyTable = tableViews.latelyTable;
  groupTable = tableViews.groupTable;
  searchBar = tableViews.searchBar;
  // The tables fill the content as the notice above it comes and goes.
  for (const auto& table : {latelyTable, groupTable})
    table->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  contentView->addSubview(latelyTable);
  contentView->addSubview(groupTable);
  tables_ = ChatHomeTables::attach(latelyTable, groupTable, searchBar, std::weak_ptr<ChatHomeHost>(self), chat_);

  buildSelectBar();

  // Chat screens slide in over everything from the right edge.
  slideIn_ = std::make_unique<SlideInContainer>(W, H);
  popoverContainer = slideIn_->view();

  // The title tells the session state from the start (the manager's
  // "on" / "off" calls change it later), so an offline title can be
  // tapped at once.
  titleLable->setText(ChatHomeModel::sessionTitle(online()));
  // And why it is offline, when the session said why before this screen
  // was made.
  model_.sessionChanged(online(), chat_ ? chat_->session().lastFailure : "");
  showSessionNotice();

  if (chat_) chat_->loadLatelyPersonList();
  loadLatelyBageCount();
}

void PersonListViewController::buildSelectBar() {
  auto root = view();
  const double W = root->frame().width(), VH = root->frame().height();
  selectionBar_ = ChatSelectionBar::make(W, VH);
  root->addSubview(selectionBar_);
  selectView = selectionBar_;
  cancelButton = selectionBar_->cancelButton;
  okButton = selectionBar_->okButton;
  numLabel = selectionBar_->numLabel;
  std::weak_ptr<PersonListViewController> weak = std::static_pointer_cast<PersonListViewController>(shared_from_this());
  actions_.push_back(cancelButton->addTarget([weak](platform::Control&) {
    if (auto s = weak.lock()) s->dismissSelectView();
  }, platform::ControlEvent::TouchUpInside));
  actions_.push_back(okButton->addTarget([weak](platform::Control&) {
    if (auto s = weak.lock()) s->goCreatDiscussTeam();
  }, platform::ControlEvent::TouchUpInside));
}

void PersonListViewController::viewWillAppear(bool) {
  if (chat_) chat_->chatHomeShown(true);
}

void PersonListViewController::viewWillDisappear(bool) {
  if (chat_) chat_->chatHomeShown(false);
}

// ---- tabs and title -----------------------------------------------------------------

void PersonListViewController::itemBarlable(int itemIndex, int tag) {
  (void)view();
  if (itemIndex < 0 || static_cast<size_t>(itemIndex) >= itemArray.size()) return;
  itemBarlable(itemArray[static_cast<size_t>(itemIndex)], tag);
}

void PersonListViewController::itemBarlable(const std::shared_ptr<im::itemBarlable>&, int k) {
  if (!model_.switchTab(k)) return;
  const double W = view()->frame().width();
  auto spinner = titleLable->viewWithTag(kActivityTag);
  if (spinner) spinner->setHidden(true);
  if (k == ChatHomeModel::kContacts || k == ChatHomeModel::kGroups) {
    if (k == ChatHomeModel::kContacts && !model_.linkmanArr.empty()) layoutPopoerView(model_.linkmanArr);
    if (k == ChatHomeModel::kGroups) layoutPopoerView(clusterNameArr);
    groupBtn->setHidden(false);
    titleLable->setText(model_.titleText(online()));
    layoutTitle(ChatHomeModel::kReserveSwitch);
    placeHint();
  } else {
    groupBtn->setHidden(true);
    hintView->setHidden(true);
    titleLable->setFrame(ChatHomeModel::sessionTitleFrame(W));
    titleLable->setText(model_.titleText(online()));
    if (spinner) spinner->setHidden(false);
  }
  tabBar_->choose(k);
  resetItemLabel(k);
}

void PersonListViewController::layoutTitle(double reserve) {
  const double W = view()->frame().width();
  const auto size = platform::measureText(titleLable->text(), titleLable->font());
  titleLable->setFrame(ChatHomeModel::titleFrame(W, size.width, size.height, reserve));
}

void PersonListViewController::placeHint() {
  const Rect t = titleLable->frame();
  hintView->setFrame(Rect(t.maxX() + 7.5, 19, 7.5, 6));
  hintView->setHidden(false);
}

void PersonListViewController::resetItemLabel(int k) {
  for (const auto& label : itemArray)
    if (label->tag() != k) label->setTextColor(Color::gray());
  // The view of tab `k` alone in the content area.
  auto showOnly = [this](const platform::View::Ptr& shown) {
    for (const auto& child : contentView->subviews())
      if (child != shown) child->setHidden(true);
    if (!shown) return;
    contentView->addSubview(shown);
    shown->setHidden(false);
  };
  switch (k) {
    case ChatHomeModel::kRecent:
      showOnly(latelyTable);
      break;
    case ChatHomeModel::kGroups:
      showOnly(groupTable);
      break;
    case ChatHomeModel::kContacts: {
      if (!linkmanMade_) {
        linkmanMade_ = true;
        linkmanVC_ = platform::ClassRegistry::shared().create<contacts::ChatContactsList>(
            contacts::classname::kLinkmanViewController);
        if (linkmanVC_) {
          linkmanVC_->setDelegate(std::static_pointer_cast<PersonListViewController>(shared_from_this()));
          linkmanVC_->viewController()->view()->setFrame(contentView->bounds());
          linkmanVC_->viewDidAppear(false);
        }
      }
      // Without a contacts list the tab stays empty.
      showOnly(linkmanVC_ ? linkmanVC_->viewController()->view() : nullptr);
      break;
    }
    case ChatHomeModel::kOrganisation: {
      if (!organiseVC_) {
        organiseVC_ = std::make_shared<OrganiseViewController>();
        std::weak_ptr<MessageData> chat = chat_;
        organiseVC_->setOwnLoginId([chat] {
          auto c = chat.lock();
          return c ? userPart(c->session().myJID) : std::string();
        });
        organiseVC_->setDelegate(std::static_pointer_cast<PersonListViewController>(shared_from_this()));
      }
      auto orgView = organiseVC_->view();
      orgView->setFrame(contentView->bounds());
      showOnly(orgView);
      break;
    }
    default:
      break;
  }
}

// ---- the group list -------------------------------------------------------------------

void PersonListViewController::layoutPopoerView(const std::vector<std::string>& rows) {
  auto root = view();
  const double W = root->frame().width(), VH = root->frame().height();
  model_.takeContactGroups(rows);
  if (!backPoperView) {
    backPoperView = std::make_shared<platform::View>(Rect(0, 0, W, VH));
    backPoperView->setHidden(true);
    std::weak_ptr<PersonListViewController> weak =
        std::static_pointer_cast<PersonListViewController>(shared_from_this());
    // A touch beside the open list closes it.
    platform::addGestureRecognizer(backPoperView, platform::TapGestureRecognizer::make([weak](auto&) {
      if (auto s = weak.lock(); s && s->model_.hidepopover) s->selectGroupMembers();
    }));
  }
  root->addSubview(backPoperView);
  if (!pointView) {
    pointView = std::make_shared<platform::ImageView>(Rect((W - 12) / 2, 36, 12, 9));
    pointView->setImage(Image::named("popmenu.png"));
    pointView->setHidden(true);
  }
  root->addSubview(pointView);
  const double height = ChatHomeModel::groupListHeight(rows.size());
  const Rect frame((W - ChatHomeModel::kListWidth) / 2, 44, ChatHomeModel::kListWidth, height);
  if (popoverView) {
    popoverView->setFrame(frame);
    popoverView->tableView->setFrame(Rect(0, 0, frame.width(), height));
  } else {
    popoverView = PopoverView::initWithFrame(frame, root, rows);
  }
  popoverView->delegate = std::static_pointer_cast<PersonListViewController>(shared_from_this());
  popoverView->groupArr = rows;
  popoverView->tableView->reloadData();
  popoverView->setHidden(true);
  root->addSubview(popoverView);
}

void PersonListViewController::selectGroupMembers() {
  if (showKeyboard_) {
    resignSearches();
    showKeyboard_ = false;
    return;
  }
  if (!ChatHomeModel::hasGroupList(model_.theSelect)) return;
  const bool wasOpen = model_.hidepopover;
  model_.hidepopover = !wasOpen;
  if (wasOpen) {
    platform::Animation::animate(0.3, [this] {
      if (backPoperView) backPoperView->setHidden(true);
      if (pointView) pointView->setHidden(true);
      if (popoverView) popoverView->setHidden(true);
    });
    hintView->setImage(Image::named("navigationbar_arrow_down.png"));
    return;
  }
  if (model_.theSelect == ChatHomeModel::kGroups && chat_) {
    const ChatRooms& rooms = chat_->rooms();
    layoutPopoerView(ChatHomeModel::groupRows(rooms.allArr.size(), rooms.groupArr.size(), rooms.teamArr.size()));
  }
  if (!popoverView) {
    // The contacts tab has not named its groups yet: nothing to open.
    model_.hidepopover = false;
    return;
  }
  platform::Animation::animate(0.3, [this] {
    backPoperView->setHidden(false);
    pointView->setHidden(false);
    popoverView->setHidden(false);
  });
  hintView->setImage(Image::named("navigationbar_arrow_up.png"));
  popoverView->tableView->reloadData();
}

void PersonListViewController::didSelectRow(int row, const std::string& name) {
  const int tab = model_.theSelect;
  if (!model_.chooseRow(row, name)) return;
  titleLable->setText(name);
  layoutTitle(ChatHomeModel::kReserveRow);
  placeHint();
  hintView->setImage(Image::named("navigationbar_arrow_down.png"));
  if (tab == ChatHomeModel::kGroups) groupTable->reloadData();
  if (tab == ChatHomeModel::kContacts && linkmanVC_) linkmanVC_->selectIndexRow(row);
  selectGroupMembers();
}

void PersonListViewController::resignSearches() {
  if (searchBar) (void)searchBar->resignFirstResponder();
  if (linkmanVC_) linkmanVC_->resignSearch();
}

// ---- reconnecting from the title ----------------------------------------------------------

void PersonListViewController::titleTouch() {
  if (auto spinner = titleLable->viewWithTag(kActivityTag)) spinner->removeFromSuperview();
  if (titleLable->text() != ChatHomeModel::sessionTitle(false)) return;
  auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::White);
  spinner->setFrame(Rect(titleLable->frame().width() - 40, 10, 20, 20));
  spinner->setTag(kActivityTag);
  titleLable->addSubview(spinner);
  spinner->startAnimating();
  titleLable->setUserInteractionEnabled(false);
  model_.reconnecting();
  showSessionNotice();
  std::shared_ptr<services::ChatEngine> engine = services::Registry::get<services::ChatEngine>();
  if (!engine) engine = chat_;
  if (!engine) return;
  std::weak_ptr<PersonListViewController> weak = std::static_pointer_cast<PersonListViewController>(shared_from_this());
  reconnect_.start(*engine, [weak] {
    if (auto s = weak.lock()) s->hideactivityView();
  });
}

void PersonListViewController::hideactivityView() {
  if (!titleLable) return;
  titleLable->setUserInteractionEnabled(true);
  if (auto spinner = titleLable->viewWithTag(kActivityTag)) spinner->removeFromSuperview();
}

// ---- the unread badge ---------------------------------------------------------------------

void PersonListViewController::loadLatelyBageCount() {
  if (!chat_) return;
  const int64_t total = ChatHomeModel::unreadTotal(chat_->recents().latelyArr);
  if (tabBar_) {
    tabBar_->setBadge(ChatHomeModel::badgeText(total));
    latelyBage = tabBar_->badge;
  }
  allUnreadCount_ = total;
  if (ChatHomeModel::conversationHearsTotal(chat_->isChatHomeShown(), chat_->lastReceived().from,
                                           chat_->lastShownConversation()) &&
      messageVC_)
    messageVC_->changeAllunreadCount(static_cast<int>(total));
}

// ---- the popover container -----------------------------------------------------------------

void PersonListViewController::addPopover(std::shared_ptr<platform::ViewController> screen, const std::string& style) {
  (void)view();
  if (slideIn_) slideIn_->show(std::move(screen), style);
}

void PersonListViewController::removePopoveController() {
  if (slideIn_) slideIn_->close([] { BrowserData::sharedInstance()->clearSelect(); });
}

std::shared_ptr<platform::ViewController> PersonListViewController::popoverController() const {
  return slideIn_ ? slideIn_->shown() : nullptr;
}

void PersonListViewController::rightDrawerButtonPress() {
  if (showKeyboard_) {
    resignSearches();
    showKeyboard_ = false;
    return;
  }
  auto drawer = services::Registry::get<services::SideDrawer>();
  if (!drawer) return;
  if (drawer->isNavClick())
    drawer->closeSideBar();
  else
    drawer->rightItemClick();
}

void PersonListViewController::setMessageVC(std::shared_ptr<platform::ViewController> conversation) {
  messageVC_ = std::dynamic_pointer_cast<contacts::ChatConversation>(conversation);
}

// ---- the selection bar -----------------------------------------------------------------------

void PersonListViewController::showSelectView() {
  (void)view();
  model_.selectViewShow = true;
  view()->bringSubviewToFront(selectView);
  selectionBar_->slideUp(view()->frame().width(), view()->frame().height());
}

void PersonListViewController::dismissSelectView() {
  (void)view();
  model_.selectViewShow = false;
  selectionBar_->slideDown(view()->frame().width(), view()->frame().height());
  model_.clearSelection();
  BrowserData::sharedInstance()->clearSelect();
  if (model_.theSelect == ChatHomeModel::kOrganisation && organiseVC_ && organiseVC_->orgTableView)
    organiseVC_->orgTableView->reloadData();
  if (model_.theSelect == ChatHomeModel::kContacts && linkmanVC_) linkmanVC_->reloadPersonTable();
}

void PersonListViewController::addSelectedPerson(const std::shared_ptr<QuelorPersonMode>& person,
                                                 const std::shared_ptr<platform::View>&) {
  if (!person) return;
  const bool ticked = model_.addSelectedPerson(person);
  // The tab flipped its tick already; an untick takes the id out here as
  // well, whichever tab it came from.
  if (!ticked) BrowserData::sharedInstance()->removeSelect(person->uId().value_or(""));
  changeNum();
}

void PersonListViewController::changeNum() {
  if (selectionBar_) selectionBar_->showCount(model_.count());
}

void PersonListViewController::goCreatDiscussTeam() {
  std::weak_ptr<PersonListViewController> weak = std::static_pointer_cast<PersonListViewController>(shared_from_this());
  const auto teams = chat_ ? chat_->rooms().teamArr : std::vector<RoomRecord>{};
  const auto decision = model_.decide(userPart(ownJID()), teams, [](const std::string& login) {
    return QuelorDBUtils::queryNameHrmResourceByloginid(login);
  });
  switch (decision.kind) {
    case ChatHomeModel::Decision::Close:
      break;
    case ChatHomeModel::Decision::Single:
      open(ChatHomeModel::singleChat(decision.loginId, ownJID(), allUnreadCount_, true), decision.loginId);
      break;
    case ChatHomeModel::Decision::Reuse:
    case ChatHomeModel::Decision::Create: {
      teamName_ = decision.name;
      // The wait shows for every creation and ends on every path.
      if (!loadinghud || !loadinghud->isShowing() || !loadinghud->superview()) {
        loadinghud = platform::ProgressHUD::showHUDAddedTo(view(), true);
        loadinghud->removeFromSuperViewOnHide = true;
      }
      loadinghud->mode = platform::ProgressHUDMode::Indeterminate;
      loadinghud->labelText = L(chathome::kCreating);
      loadinghud->setNeedsLayout();
      if (decision.kind == ChatHomeModel::Decision::Reuse) {
        hideLoadingHud();
        startRoomChat(chat_ ? chat_->roomJid(decision.room.id) : decision.room.id, &decision.room);
      } else if (chat_) {
        // No waiter: the chat home hears the end as the engine's listener.
        (void)chat_->creatChatRoom(decision.members, decision.name, kChatRoom);
      }
      break;
    }
  }
  // The bar goes down once the chat opened.
  platform::MainLoop::shared().schedule(platform::Clock::now() + ChatSelectionBar::kSlide, [weak] {
    if (auto s = weak.lock()) s->dismissSelectView();
  });
}

void PersonListViewController::open(const ChatHomeModel::Opening& opening, const std::string& markRead) {
  auto conversation =
      platform::ClassRegistry::shared().create<contacts::ChatConversation>(contacts::ChatConversation::kClassName);
  if (!conversation) {
    // A client built without the conversation screens: the tap says so
    // instead of doing nothing.
    AlertView::alertWithMessage(platform::localizedString("ChatScreenMissing"));
    return;
  }
  messageVC_ = conversation;
  if (!markRead.empty() && chat_) chat_->checkUnreadCount(markRead);
  conversation->setToJID(opening.toJID);
  conversation->setChatType(opening.chatType);
  if (opening.currentlyUser) conversation->setCurrentlyUser(*opening.currentlyUser);
  if (opening.groupName) conversation->setGroupName(*opening.groupName);
  if (opening.creator) conversation->setCreator(*opening.creator);
  if (opening.members) conversation->setMembersArr(*opening.members);
  conversation->setAllUnreadCount(opening.allUnreadCount);
  conversation->setPersonListVC(weak_from_this());
  conversation->setIsRegister(false);
  if (auto nav = navigationController()) nav->pushViewController(conversation->viewController(), true);
}

void PersonListViewController::chatWithPerosn(const std::string& loginId) {
  if (model_.selectViewShow || loginId.empty()) return;
  open(ChatHomeModel::singleChat(loginId, ownJID(), allUnreadCount_, false), loginId);
}

void PersonListViewController::startCreatGroupChat(const std::string& roomJid) {
  hideLoadingHud();
  startRoomChat(roomJid);
}

void PersonListViewController::startRoomChat(const std::string& roomJid, const RoomRecord* room) {
  open(ChatHomeModel::roomChat(roomJid, ownJID(), room, teamName_,
                               chat_ ? chat_->rooms().groupMembersArr : std::vector<std::string>{}));
}

void PersonListViewController::hideLoadingHud() {
  if (loadinghud) loadinghud->hide(true);
}

std::string PersonListViewController::intervalSinceNow(const std::string& time) {
  return ChatHomeModel::intervalSinceNow(time, platform::Clock::now());
}

// ---- the chat manager's calls ---------------------------------------------------------------

void PersonListViewController::reloadLatelyListData() {
  if (tables_) tables_->recentReloaded();
  else if (latelyTable) latelyTable->reloadData();
}

void PersonListViewController::reloadGroupListData() {
  if (groupTable) groupTable->reloadData();
}

void PersonListViewController::changeLooginedName(const std::string& state) {
  if (state != "on" && state != "off") return;
  if (!titleLable) return;
  hideactivityView();
  titleLable->setText(ChatHomeModel::sessionTitle(state == "on"));
  // The session says why it went offline before it says so: the words are
  // there to read now.
  model_.sessionChanged(state == "on", chat_ ? chat_->session().lastFailure : "");
  showSessionNotice();
}

void PersonListViewController::showSessionNotice() {
  if (!noticeView) return;
  const std::string& words = model_.sessionNotice;
  const Rect bar = noticeView->frame();
  double height = 0;
  if (!words.empty()) {
    const double width = bar.width() - 2 * kNoticeInset;
    const auto size = platform::boundingSize(words, noticeLabel->font(), width, platform::LineBreakMode::WordWrap);
    noticeLabel->setFrame(Rect(kNoticeInset, kNoticeInset, width, std::ceil(size.height)));
    height = std::ceil(size.height) + 2 * kNoticeInset;
  }
  noticeLabel->setText(words);
  noticeView->setFrame(Rect(bar.x(), contentFrame_.y(), bar.width(), height));
  noticeView->setHidden(words.empty());
  contentView->setFrame(Rect(contentFrame_.x(), contentFrame_.y() + height, contentFrame_.width(),
                             contentFrame_.height() - height));
}

void PersonListViewController::creatGroupChat(const std::string& roomJid, const std::string& style, bool isThisFile) {
  switch (ChatHomeModel::roomCreatedOpener(style, isThisFile)) {
    case ChatHomeModel::RoomOpener::Home:
      startCreatGroupChat(roomJid);
      break;
    case ChatHomeModel::RoomOpener::Delegate:
      // The screen that asked for the room waits for it itself (it is the
      // request's waiter) and opens it.
    case ChatHomeModel::RoomOpener::Nobody:
      break;
  }
}

void PersonListViewController::setBroadcastManage(const std::string&) {
  // No drawer takes the setting from the chat home: the drawer asks the
  // chat manager itself.
}

void PersonListViewController::roomRequestFailed(const std::string& reason) {
  if (loadinghud && loadinghud->isShowing()) {
    // The creation this screen waits for failed or timed out: the wait
    // ends with the reason.
    loadinghud->mode = platform::ProgressHUDMode::Text;
    loadinghud->labelText = reason;
    loadinghud->hide(true, 2.0);
  }
}

}  // namespace nimbra::im
