#include "im/home/PersonListViewController.h"

#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/ServerCall.h"
#include "core/Services.h"
#include "directory/BrowserData.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageBody.h"
#include "im/home/ChatHomeTables.h"
#include "im/home/OrganiseViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace nimbra::im {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::Rect;

namespace {

std::string L(const char* key) { return platform::localizedString(key, ""); }

const Color kBlue = Color::rgb255(1, 122, 253);
const Color kGreyText = Color::rgb255(161, 161, 161);
const Color kBorder = Color::rgb255(168, 168, 168);
Font yaHei(double size) { return Font::named("MicrosoftYaHei", size); }

}  // namespace

PersonListViewController::PersonListViewController() : chat_(MessageData::sharedInstance()) {}

PersonListViewController::~PersonListViewController() {
  if (probeTimer_) platform::MainLoop::shared().cancel(probeTimer_);
  if (popoverContainer) popoverContainer->removeFromSuperview();
}

void PersonListViewController::registerClass() {
  platform::ClassRegistry::shared().registerFactory<services::ChatHome>(
      kClassName, [] { return std::make_shared<PersonListViewController>(); });
}

bool PersonListViewController::online() const {
  if (auto engine = services::Registry::get<services::ChatEngine>()) return engine->sessionIsOnline();
  return chat_ && chat_->isLogined;
}

std::string PersonListViewController::ownLogin() const { return chat_ ? userPart(chat_->myJID) : ""; }

std::string PersonListViewController::ownDomain() const {
  if (!chat_) return "";
  const std::string& jid = chat_->myJID;
  const size_t at = jid.find('@');
  if (at == std::string::npos) return "";
  const size_t slash = jid.find('/', at);
  return jid.substr(at + 1, slash == std::string::npos ? std::string::npos : slash - at - 1);
}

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
    chat_->delegate = std::weak_ptr<MessageDelegate>(self);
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
  contentView = std::make_shared<platform::View>(Rect(0, 44, W, contentHeight));
  root->addSubview(contentView);

  toolBarView = std::make_shared<platform::ImageView>(Rect(0, H - 20 - kTabBarHeight, W, kTabBarHeight));
  toolBarView->setUserInteractionEnabled(true);
  toolBarView->setClipsToBounds(true);
  toolBarView->layer().borderWidth = 0.5;
  toolBarView->layer().borderColor = kBorder;
  toolBarView->setBackgroundColor(Color::white());
  root->addSubview(toolBarView);

  itemArray.clear();
  for (size_t i = 0; i < titleArr.size(); ++i) {
    auto label = std::make_shared<im::itemBarlable>(Rect(static_cast<double>(i) * W / 4, 0, W / 4, kTabBarHeight));
    label->setTag(static_cast<int64_t>(i));
    label->setItemBardelegate(self);
    label->setBackgroundColor(Color::clear());
    label->setText(titleArr[i]);
    label->setFont(yaHei(15));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setTextColor(i == 0 ? kBlue : Color::gray());
    itemArray.push_back(label);
    toolBarView->addSubview(label);
  }
  activeView = std::make_shared<platform::View>(Rect(0, kTabBarHeight - 5, W / 4, 5));
  activeView->setBackgroundColor(kBlue);
  toolBarView->insertSubview(activeView, 1);

  auto header = std::make_shared<platform::View>(Rect(0, 0, W, 40));
  searchBar = std::make_shared<platform::SearchBar>(Rect(0, 0, W, 40));
  searchBar->setPlaceholder(L("Search"));
  header->addSubview(searchBar);

  latelyTable = std::make_shared<platform::TableView>(Rect(0, 0, W, contentHeight));
  latelyTable->setBackgroundColor(Color::clear());
  latelyTable->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  latelyTable->setTableHeaderView(header);
  contentView->addSubview(latelyTable);
  groupTable = std::make_shared<platform::TableView>(Rect(0, 0, W, contentHeight));
  groupTable->setBackgroundColor(Color::clear());
  groupTable->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  groupTable->setHidden(true);
  contentView->addSubview(groupTable);

  // The rows, cells and search of both tables are the tables' own.
  tables_ = ChatHomeTables::attach(latelyTable, groupTable, searchBar, std::weak_ptr<ChatHomeHost>(self), chat_);

  buildSelectBar();

  // Chat screens slide in over everything from the right edge. The
  // container joins the key window while it shows a screen, and leaves it
  // when closed, so no empty layer stays over the application.
  popoverContainer = std::make_shared<platform::View>(Rect(W, 0, W, H));
  popoverContainer->setClipsToBounds(true);
  popoverContainer->setBackgroundColor(Color::clear());

  // The title tells the session state from the start (the manager's
  // "on" / "off" calls change it later), so an offline title can be
  // tapped at once.
  titleLable->setText(ChatHomeModel::sessionTitle(online()));

  if (chat_) chat_->loadLatelyPersonList();
  loadLatelyBageCount();
}

void PersonListViewController::buildSelectBar() {
  auto root = view();
  const double W = root->frame().width(), VH = root->frame().height();
  const double h = kSelectBarHeight;
  std::weak_ptr<PersonListViewController> weak = std::static_pointer_cast<PersonListViewController>(shared_from_this());
  selectView = std::make_shared<platform::ImageView>(Rect(0, VH - 20, W, h));
  selectView->setBackgroundColor(Color::white());
  selectView->setUserInteractionEnabled(true);
  selectView->setClipsToBounds(true);
  selectView->layer().borderWidth = 0.5;
  selectView->layer().borderColor = kBorder;
  selectView->setHidden(true);
  root->addSubview(selectView);

  auto divider = std::make_shared<platform::View>(Rect(W / 2, 0.5, 0.5, h - 0.5));
  divider->setBackgroundColor(kGreyText);
  selectView->addSubview(divider);

  auto label = [](const Rect& frame, const std::string& text, const Color& colour) {
    auto l = std::make_shared<platform::Label>(frame);
    l->setBackgroundColor(Color::clear());
    l->setTextAlignment(platform::TextAlignment::Center);
    l->setFont(yaHei(17));
    l->setTextColor(colour);
    l->setText(text);
    return l;
  };
  const double y = (h - 24) / 2 - 3;
  cancelButton = std::make_shared<platform::Button>(Rect(0, 0, W / 2 - 1, h - 1));
  actions_.push_back(cancelButton->addTarget([weak](platform::Control&) {
    if (auto s = weak.lock()) s->dismissSelectView();
  }, platform::ControlEvent::TouchUpInside));
  // Our font is wider than the phone's: the words get the button's width.
  cancelButton->addSubview(label(Rect(0, y, W / 2 - 1, 30), L("Cancel"), kGreyText));
  selectView->addSubview(cancelButton);

  okButton = std::make_shared<platform::Button>(Rect(W / 2 + 1, 0, W / 2, h - 1));
  actions_.push_back(okButton->addTarget([weak](platform::Control&) {
    if (auto s = weak.lock()) s->goCreatDiscussTeam();
  }, platform::ControlEvent::TouchUpInside));
  const double x = (W / 2 - 80) / 2;
  okButton->addSubview(label(Rect(x, y, 45, 30), L("OK") + " (", kGreyText));
  numLabel = label(Rect(x + 45, y, 30, 30), "0", Color::rgba(3 / 255.0, 121 / 255.0, 1.0));
  numLabel->setClipsToBounds(true);
  okButton->addSubview(numLabel);
  okButton->addSubview(label(Rect(x + 75, y, 12, 30), ")", kGreyText));
  selectView->addSubview(okButton);
}

void PersonListViewController::viewWillAppear(bool) {
  if (chat_) chat_->isAtPersonListFile = true;
}

void PersonListViewController::viewWillDisappear(bool) {
  if (chat_) chat_->isAtPersonListFile = false;
}

// ---- tabs and title -----------------------------------------------------------------

void PersonListViewController::itemBarlable(int itemIndex, int tag) {
  (void)view();
  if (itemIndex < 0 || static_cast<size_t>(itemIndex) >= itemArray.size()) return;
  itemBarlable(itemArray[static_cast<size_t>(itemIndex)], tag);
}

void PersonListViewController::itemBarlable(const std::shared_ptr<im::itemBarlable>& label, int k) {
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
  if (label) label->setTextColor(Color::rgb255(16, 99, 255));
  resetItemLabel(k);
  auto marker = activeView;
  platform::Animation::animate(0.15, [marker, k, W] {
    marker->setFrame(Rect(k * W / 4, kTabBarHeight - 5, W / 4, 5));
  });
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
          return c ? userPart(c->myJID) : std::string();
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
  if (model_.theSelect == ChatHomeModel::kGroups && chat_)
    layoutPopoerView(ChatHomeModel::groupRows(chat_->allArr.size(), chat_->groupArr.size(), chat_->teamArr.size()));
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
  auto& data = MobileData::sharedInstance();
  if (data.orlithServer.empty()) {
    if (auto cache = NetAccess::sharedNetAccess().egoPrivateCache())
      if (auto config = cache->stringForKey(MobileData::kCacheServerConfig)) data.analysisWithConfigJsonString(*config);
  }
  auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::White);
  spinner->setFrame(Rect(titleLable->frame().width() - 40, 10, 20, 20));
  spinner->setTag(kActivityTag);
  titleLable->addSubview(spinner);
  spinner->startAnimating();
  titleLable->setUserInteractionEnabled(false);
  if (auto engine = services::Registry::get<services::ChatEngine>())
    engine->loginMessgeServicer();
  else if (chat_)
    chat_->loginMessgeServicer();
  // The probe asks whether the server answers at all; when it does not,
  // the spinner ends a little later and the title can be tapped again.
  std::weak_ptr<bool> alive = alive_;
  ServerCall::shared().fetchBytes(ServerRequest::get(data.getUploadServerURL()),
                                  [this, alive](const ServerReply& reply) {
                                    if (alive.expired() || reply.ok()) return;
                                    if (probeTimer_) platform::MainLoop::shared().cancel(probeTimer_);
                                    probeTimer_ = platform::MainLoop::shared().schedule(
                                        platform::Clock::now() + kProbeGrace, [this, alive] {
                                          if (alive.expired()) return;
                                          probeTimer_ = 0;
                                          hideactivityView();
                                        });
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
  const int64_t total = ChatHomeModel::unreadTotal(chat_->latelyArr);
  if (latelyBage) {
    latelyBage->removeFromSuperview();
    latelyBage.reset();
  }
  const std::string text = ChatHomeModel::badgeText(total);
  if (!text.empty() && !itemArray.empty()) {
    auto label = itemArray.front();
    latelyBage = std::make_shared<platform::BadgeView>();
    latelyBage->setText(text);
    latelyBage->setTextColor(Color::white());
    latelyBage->setBadgeColor(Color::rgb255(230, 40, 40));
    latelyBage->setFrameColor(Color::white());
    latelyBage->setFont(Font::boldSystemFont(12 * 0.8));
    const Rect f = latelyBage->frame();
    latelyBage->setFrame(Rect(label->frame().width() - f.width(), 5, f.width(), f.height()));
    label->addSubview(latelyBage);
  }
  allUnreadCount_ = total;
  if (ChatHomeModel::conversationHearsTotal(chat_->isAtPersonListFile, chat_->lastReceived.from, chat_->chatJID) &&
      messageVC_)
    messageVC_->changeAllunreadCount(static_cast<int>(total));
}

// ---- the popover container -----------------------------------------------------------------

void PersonListViewController::addPopover(std::shared_ptr<platform::ViewController> screen, const std::string& style) {
  (void)view();
  if (!popoverContainer || !screen) return;
  const double W = view()->frame().width(), H = platform::Screen::height();
  if (popoverController_) {
    popoverContainer->removeAllSubviews();
    popoverController_->view()->removeFromSuperview();
    popoverController_->removeFromParentViewController();
    popoverController_.reset();
  }
  popoverController_ = screen;
  ++popoverShown_;
  const bool underBar = style == "chatRegister" || style == "broadcast";
  screen->view()->setFrame(Rect(0, underBar ? 20 : 0, W, H));
  popoverContainer->addSubview(screen->view());
  if (auto window = platform::Window::keyWindow()) {
    if (popoverContainer->superview() != window) window->addSubview(popoverContainer);
    window->bringSubviewToFront(popoverContainer);
  }
  auto container = popoverContainer;
  platform::Animation::animate(0.3, [container, W, H] { container->setFrame(Rect(0, 0, W, H)); });
}

void PersonListViewController::removePopoveController() {
  if (!popoverContainer) return;
  const double W = view()->frame().width(), H = platform::Screen::height();
  auto container = popoverContainer;
  std::weak_ptr<PersonListViewController> weak = std::static_pointer_cast<PersonListViewController>(shared_from_this());
  const uint64_t shown = popoverShown_;
  platform::Animation::animate(
      0.3, [container, W, H] { container->setFrame(Rect(W, 0, W, H)); },
      [weak, shown](bool) {
        auto s = weak.lock();
        // A screen shown meanwhile stays.
        if (!s || s->popoverShown_ != shown) return;
        BrowserData::sharedInstance()->clearSelect();
        s->popoverContainer->removeAllSubviews();
        s->popoverContainer->removeFromSuperview();
        if (s->popoverController_) {
          s->popoverController_->view()->removeFromSuperview();
          s->popoverController_->removeFromParentViewController();
          s->popoverController_.reset();
        }
      });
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
  const double W = view()->frame().width(), VH = view()->frame().height();
  selectView->setHidden(false);
  view()->bringSubviewToFront(selectView);
  auto bar = selectView;
  platform::Animation::animate(kBarSlide, [bar, W, VH] { bar->setFrame(Rect(0, VH - kSelectBarHeight, W, kSelectBarHeight)); });
}

void PersonListViewController::dismissSelectView() {
  (void)view();
  model_.selectViewShow = false;
  const double W = view()->frame().width(), VH = view()->frame().height();
  auto bar = selectView;
  platform::Animation::animate(kBarSlide, [bar, W, VH] { bar->setFrame(Rect(0, VH, W, kSelectBarHeight)); });
  selectView->setHidden(true);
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
  if (!numLabel) return;
  auto label = numLabel;
  const int count = model_.count();
  platform::Animation::animate(
      0.3, [label, count] {
        label->setTransform(platform::AffineTransform::scale(1.5, 1.5));
        label->setText(std::to_string(count));
      },
      [label](bool) { label->setTransform(platform::AffineTransform()); });
}

void PersonListViewController::goCreatDiscussTeam() {
  std::weak_ptr<PersonListViewController> weak = std::static_pointer_cast<PersonListViewController>(shared_from_this());
  auto closeLater = [weak] {
    platform::MainLoop::shared().schedule(platform::Clock::now() + kBarSlide, [weak] {
      if (auto s = weak.lock()) s->dismissSelectView();
    });
  };
  const auto teams = chat_ ? chat_->teamArr : std::vector<RoomRecord>{};
  const auto decision = model_.decide(ownLogin(), teams, [](const std::string& login) {
    return QuelorDBUtils::queryNameHrmResourceByloginid(login);
  });
  switch (decision.kind) {
    case ChatHomeModel::Decision::Close:
      break;
    case ChatHomeModel::Decision::Single: {
      auto conversation = newConversation();
      if (!conversation) break;
      if (chat_) chat_->checkUnreadCount(decision.loginId);
      conversation->setChatType(kChatSingle);
      const std::string resource = chat_ ? chat_->myJID.substr(chat_->myJID.find('/') + 1) : "";
      conversation->setToJID(decision.loginId + "@" + ownDomain() + "/" + resource);
      conversation->setAllUnreadCount(static_cast<int>(allUnreadCount_));
      conversation->setPersonListVC(weak_from_this());
      conversation->setIsRegister(false);
      if (auto nav = navigationController()) nav->pushViewController(conversation->viewController(), true);
      break;
    }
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
        chat_->creatChatRoom(decision.members, decision.name, kChatRoom);
      }
      break;
    }
  }
  closeLater();
}

std::shared_ptr<contacts::ChatConversation> PersonListViewController::newConversation() {
  auto conversation =
      platform::ClassRegistry::shared().create<contacts::ChatConversation>(contacts::ChatConversation::kClassName);
  if (conversation) messageVC_ = conversation;
  return conversation;
}

void PersonListViewController::chatWithPerosn(const std::string& loginId) {
  if (model_.selectViewShow || loginId.empty()) return;
  auto conversation = newConversation();
  if (!conversation) return;
  if (chat_) chat_->checkUnreadCount(loginId);
  const std::string resource = chat_ && chat_->myJID.find('/') != std::string::npos
                                   ? chat_->myJID.substr(chat_->myJID.find('/') + 1)
                                   : "";
  conversation->setChatType(kChatSingle);
  conversation->setToJID(loginId + "@" + ownDomain() + "/" + resource);
  conversation->setAllUnreadCount(static_cast<int>(allUnreadCount_));
  conversation->setPersonListVC(weak_from_this());
  conversation->setCurrentlyUser(ownLogin());
  conversation->setIsRegister(false);
  if (auto nav = navigationController()) nav->pushViewController(conversation->viewController(), true);
}

void PersonListViewController::startCreatGroupChat(const std::string& roomJid) {
  hideLoadingHud();
  startRoomChat(roomJid);
}

void PersonListViewController::startRoomChat(const std::string& roomJid, const RoomRecord* room) {
  auto conversation = newConversation();
  if (!conversation) return;
  conversation->setToJID(roomJid);
  conversation->setCurrentlyUser(ownLogin());
  conversation->setChatType(kChatRoom);
  if (room) {
    // A group reopened shows its own name, creator and members.
    conversation->setGroupName(room->displayName());
    conversation->setCreator(room->creator.empty() ? ownLogin() : room->creator);
    conversation->setMembersArr(room->users);
  } else {
    conversation->setGroupName(teamName_);
    conversation->setCreator(ownLogin());
    conversation->setMembersArr(chat_ ? chat_->groupMembersArr : std::vector<std::string>{});
  }
  conversation->setAllUnreadCount(0);
  conversation->setPersonListVC(weak_from_this());
  conversation->setIsRegister(false);
  if (auto nav = navigationController()) nav->pushViewController(conversation->viewController(), true);
}

void PersonListViewController::hideLoadingHud() {
  if (loadinghud) loadinghud->hide(true);
}

std::string PersonListViewController::intervalSinceNow(const std::string& time) {
  return ChatHomeModel::intervalSinceNow(time, platform::Clock::now());
}

// ---- the chat manager's calls ---------------------------------------------------------------

void PersonListViewController::reloadLatelyListData() {
  if (latelyTable) latelyTable->reloadData();
}

void PersonListViewController::reloadGroupListData() {
  if (groupTable) groupTable->reloadData();
}

void PersonListViewController::changeLooginedName(const std::string& state) {
  if (state != "on" && state != "off") return;
  if (!titleLable) return;
  hideactivityView();
  titleLable->setText(ChatHomeModel::sessionTitle(state == "on"));
}

void PersonListViewController::creatGroupChat(const std::string& roomJid, const std::string& style, bool isThisFile) {
  switch (ChatHomeModel::roomCreatedOpener(style, isThisFile)) {
    case ChatHomeModel::RoomOpener::Home:
      startCreatGroupChat(roomJid);
      break;
    case ChatHomeModel::RoomOpener::Delegate:
      if (auto d = delegate()) d->startCreatGroupChat(roomJid);
      break;
    case ChatHomeModel::RoomOpener::Nobody:
      break;
  }
}

void PersonListViewController::hideDeleteLoadingView() {
  if (auto d = delegate()) d->hideDeleteLoadingView();
}

void PersonListViewController::hideLeaveLoadingView() {
  if (auto d = delegate()) d->hideLeaveLoadingView();
}

void PersonListViewController::getGroupFilesData(const std::vector<RoomFile>& files) {
  if (auto d = delegate()) d->loadGroupFilesData(files);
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
  if (auto d = delegate()) d->roomRequestFailed(reason);
}

}  // namespace nimbra::im
