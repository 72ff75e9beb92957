/*
 * Shows one person as a table of grouped rows under a photo and name, with calls, text, mail, a
 * contact export and a chat. setDictionary() says whom the card is for, getUserInfomation()
 * requests them, and a Fill outcome copies the person into dataDictionary_, which the rows, links,
 * export and chat read. A chat may have to wait for the engine's session: prepareChat() begins the
 * wait, and a notification, a refused connection or the timeout ends it through startWeixinChat()
 * or chatFailed(). waitingForChat_ marks that wait, and the notifications are heard from
 * viewWillAppear() until viewWillDisappear().
 */
#include "contacts/cards/UserViewController.h"

#include "contacts/cards/ContactExport.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "directory/QuelorDBUtils.h"
#include "directory/QuelorPersonMode.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"
#include "widgets/MyNavBar.h"
#include "widgets/ServerImage.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Rect;
using platform::Value;

namespace {

// The notifications of the chat engine a waiting card hears.
constexpr const char* kStartWeixinChat = "startWeixinChat";
// Its userInfo holds the text under "reason" that chatFailed() shows.
constexpr const char* kChatLoginFailed = "chatLoginFailed";

const Color kGreen = Color::rgb255(86, 192, 86);

// The value is a pointer to a Person member, so one constant table serves whichever person is
// shown; in a spacer it is null and must not be followed. Positions in kRows matter elsewhere:
// didSelectRow() acts on rows 0 to 2, cellForRow() ends groups at 2, 7 and 10, and heightForRow()
// checks against 11. Moving or adding a row means changing those too.
struct Row {
  double height;
  const char* picture;  // nullptr: a spacer
  const char* title;
  std::string Person::*value;
};
// The keys "Phone" and "Mobile" title the mobile and the office phone.
constexpr Row kRows[11] = {
    {45, "手机.png", "Phone", &Person::mobile},
    {45, "telephone_icon.png", "Mobile", &Person::officePhone},
    {45, "邮件.png", "email", &Person::email},
    {20, nullptr, nullptr, nullptr},
    {45, "上级.png", "Direct supervisor", &Person::supervisor},
    {45, "position_icon.png", "Duty", &Person::duty},
    {45, "department_icon.png", "Department", &Person::department},
    {45, "subsector.png", "Subsection", &Person::subCompany},
    {20, nullptr, nullptr, nullptr},
    {45, "state.png", "Work mode", &Person::workMode},
    {45, "办公地点.png", "Office space", &Person::office},
};

// A reused cell's parts are found again by these tags, so they must differ from one another.
constexpr int kPictureTag = 11, kTitleTag = 12, kValueTag = 13, kLineTag = 14;

}  // namespace

// Needs a shared_ptr that already owns the card, so it cannot be used in a constructor.
std::shared_ptr<UserViewController> UserViewController::self() {
  return std::static_pointer_cast<UserViewController>(shared_from_this());
}

void UserViewController::viewDidLoad() {
  const double v = view()->bounds().width();
  const double sw = platform::Screen::width(), sh = platform::Screen::height();
  view()->setBackgroundColor(Color::rgb255(240, 240, 240));

  // The client's own stack shows the card from the window's top.
  statusStrip = MyNavBar::createStatusBarForView(view());
  // Without a strip the bar starts at 0. With one 20 high it starts at 20, and the table below it
  // at 64.
  const double top = statusStrip ? statusStrip->frame().maxY() : 0;
  navView = std::make_shared<NavigationBarView>(Rect(0, top, sw, 44));
  navView->delegate = std::static_pointer_cast<NavigationBarViewDelegate>(self());
  navView->backLabel->setText(platform::localizedString("Back"));
  // Equal margins of 47 keep the title centred in the bar: on a 320 wide screen it spans 47 to
  // 273.
  navView->titleLabel->setFrame(Rect(47, 0, sw - 94, 44));
  navView->titleLabel->setText(platform::localizedString("Personnel information"));
  navView->selectView->setHidden(true);
  view()->addSubview(navView);

  auto header = std::make_shared<platform::View>(Rect(0, 0, v, 80));
  // Photo, gap and name take 60 + 10 + 60 = 130 points and are centred as a group. At a width of
  // 320 the photo starts at 95 and the name ends at 225, leaving 95 on both sides.
  manView = std::make_shared<platform::ImageView>(Rect((v - 130) / 2, 10, 60, 60));
  manView->setBackgroundColor(Color::rgb255(220, 60, 60));
  manView->setClipsToBounds(true);
  // Half of the 60 point side, which together with the clipping makes the photo a circle.
  manView->layer().cornerRadius = 30;
  manView->setImage(platform::Image::named(kManPicture));
  header->addSubview(manView);
  nameLabel = std::make_shared<platform::Label>(Rect(manView->frame().maxX() + 10, manView->frame().y() + 15, 60, 30));
  nameLabel->setBackgroundColor(Color::clear());
  nameLabel->setTextAlignment(platform::TextAlignment::Center);
  header->addSubview(nameLabel);

  auto footer = std::make_shared<platform::View>(Rect(0, 0, v, 50));
  auto weak = std::weak_ptr<UserViewController>(self());
  auto button = [&](const char* title, void (UserViewController::*action)()) {
    // Two buttons share the width with three gaps of 15: at 320 each is 137.5 wide. Both are made
    // in the left place, and chatBtn is moved right afterwards.
    auto b = std::make_shared<platform::Button>(Rect(15, 10, (v - 45) / 2, 30));
    b->setBackgroundColor(kGreen);
    b->setTitle(platform::localizedString(title));
    b->setTitleColor(Color::white());
    actions_ += b->addTarget(
        [weak, action](platform::Control&) {
          if (auto card = weak.lock()) ((*card).*action)();
        },
        platform::ControlEvent::TouchUpInside);
    footer->addSubview(b);
    return b;
  };
  exportBtn = button("Export to mobile", &UserViewController::exportPersonInfo);
  chatBtn = button("Create WeChat", &UserViewController::prepareChat);
  chatBtn->setFrame(Rect(exportBtn->frame().maxX() + 15, 10, (v - 45) / 2, 30));

  myTableVew = std::make_shared<platform::TableView>(Rect(0, navView->frame().maxY(), v, sh - 22 - 44));
  myTableVew->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self()));
  myTableVew->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self()));
  myTableVew->setBackgroundColor(Color::clear());
  // The cells draw their own lines, because the inset differs at the end of a group.
  myTableVew->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  myTableVew->setTableHeaderView(header);
  myTableVew->setTableFooterView(footer);
  view()->addSubview(myTableVew);
  dataDictionary_ = Person{};
  myTableVew->reloadData();
}

void UserViewController::viewWillAppear(bool) {
  const double v = view()->bounds().width();
  Session& data = Session::current();
  auto engine = services::Registry::get<services::ChatEngine>();
  // Stays empty when there is no engine, no readable address or no matching directory entry. Then
  // a card with a detail counts as someone else's, and one without a detail counts as one's own.
  std::string ownUserId;
  // The engine knows the user by chat address while the card is opened by user id, so the
  // directory translates one into the other before they are compared.
  if (auto own = parseChatAddress(engine ? engine->ownChatAddress().value_or("") : ""))
    if (auto me = QuelorDBUtils::queryDataHrmResourceBypresenceType(own->user)) ownUserId = me->uId().value_or("");
  const std::string detail = platform::stringOf(dictionary_, "detail");
  // Chat needs all three: a card that is not one's own, a server setting that offers chat, and a
  // chat server that is filled in.
  const bool chat = detail != ownUserId && chatOffered(data.config().orginOrlithServer()) && !data.config().orlithServer().empty();
  // With the chat button hidden, the export button takes the whole row: 290 instead of 137.5 at a
  // width of 320.
  exportBtn->setFrame(Rect(15, 10, chat ? (v - 45) / 2 : v - 30, 30));
  chatBtn->setHidden(!chat);

  auto weak = std::weak_ptr<UserViewController>(self());
  auto& center = platform::NotificationCenter::defaultCenter();
  // The notification does not say which card asked, so a card that is not waiting ignores it.
  // Delivery on the main thread matters because the handlers change views.
  chatObserver_ = center.observeOnMainThread(kStartWeixinChat, [weak](const platform::Notification&) {
    if (auto card = weak.lock(); card && card->waitingForChat_) card->startWeixinChat();
  });
  chatFailureObserver_ = center.observeOnMainThread(kChatLoginFailed, [weak](const platform::Notification& n) {
    if (auto card = weak.lock(); card && card->waitingForChat_)
      card->chatFailed(platform::stringOf(n.userInfo, "reason"));
  });
}

// Assigning empty subscriptions stops both observers; viewWillAppear() sets them up again when the
// card returns.
void UserViewController::viewWillDisappear(bool) {
  chatObserver_ = {};
  chatFailureObserver_ = {};
}

void UserViewController::clickBackt() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

// ---- the person request --------------------------------------------------------------

void UserViewController::setDictionary(const Value& dictionary) {
  // Sends no request by itself. viewWillAppear() reads "detail" from this dictionary to decide on
  // the chat button, so it has to be set before the card appears.
  dictionary_ = dictionary;
  person_.setUserId(platform::stringOf(dictionary_, "detail"));
}

// The weak pointer lets the card be closed while the request is out; the answer is then dropped.
void UserViewController::getUserInfomation() {
  std::weak_ptr<UserViewController> weak = self();
  person_.fetch([weak](const PersonCardModel::Outcome& outcome) {
    if (auto card = weak.lock()) card->fetched(outcome);
  });
}

// Only Fill changes the person; after Silent or Failure the card goes on showing the one it had.
void UserViewController::fetched(const PersonCardModel::Outcome& outcome) {
  switch (outcome.kind) {
    case PersonCardModel::Outcome::Kind::Silent:
      return;
    case PersonCardModel::Outcome::Kind::Failure:
      platform::AlertView::make(platform::localizedString("Failedserver"), outcome.words, {},
                                platform::localizedString("Dismiss"))
          ->show();
      return;
    case PersonCardModel::Outcome::Kind::Fill:
      dataDictionary_ = person_.person().value_or(Person{});
      // The photo, the name label and the table are made in viewDidLoad(), so before that the
      // pointers are null.
      if (isViewLoaded()) {
        changeManView();
        myTableVew->reloadData();
      }
      return;
  }
}

void UserViewController::changeManView() {
  const std::string& picture = dataDictionary_.headerPhoto;
  // Without a photo name manView keeps the picture it has, which is kManPicture if none was loaded
  // since viewDidLoad().
  if (!picture.empty()) {
    Session& data = Session::current();
    setImageWithURL(manView, data.textOf(data.getHeadUrlWithString(picture)), platform::Image::named(kManPicture),
                    true, false);
  }
  nameLabel->setText(dataDictionary_.name);
}

// ---- the table ---------------------------------------------------------------------------

double UserViewController::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  // A path outside kRows gets height 0 instead of a read past the table.
  return path.row >= 0 && path.row < 11 ? kRows[path.row].height : 0;
}

platform::TableViewCell::Ptr UserViewController::cellForRow(platform::TableView& table,
                                                            const platform::IndexPath& path) {
  // The parts are created once per cell and only filled in afterwards, so scrolling does not stack
  // new labels onto a reused cell.
  auto cell = table.dequeueReusableCell("Cell");
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
    auto content = cell->contentView();
    // 12.5 above and below the 20 point picture centre it in a 45 point row.
    auto picture = std::make_shared<platform::ImageView>(Rect(15, 12.5, 20, 20));
    picture->setTag(kPictureTag);
    // The title takes the room up to its value: at 60 points "Office
    // phone", "Supervisor" and "Department" were cut.
    auto title = std::make_shared<platform::Label>(Rect(45, 0, 78, 45));
    title->setTag(kTitleTag);
    auto value = std::make_shared<platform::Label>(Rect(125, 0, content->bounds().width() - 105, 45));
    value->setTag(kValueTag);
    for (auto& l : {title, value}) {
      l->setBackgroundColor(Color::clear());
      l->setFont(platform::Font::systemFont(13));
    }
    // Half a point high at 44.5, so it lies on the bottom edge of the 45 point row.
    auto line = std::make_shared<platform::View>(Rect(10, 44.5, table.bounds().width(), 0.5));
    line->setTag(kLineTag);
    line->setBackgroundColor(Color::rgb255(212, 212, 212));
    for (const platform::View::Ptr& v : {platform::View::Ptr(picture), platform::View::Ptr(title),
                                         platform::View::Ptr(value), line})
      content->addSubview(v);
  }
  // The path must be within 0 to 10, since the row is indexed without a check here.
  const Row& row = kRows[path.row];
  const bool spacer = row.picture == nullptr;
  auto content = cell->contentView();
  // Every part is set for every row, so a reused cell never keeps the look
  // of the row it showed before.
  for (int tag : {kPictureTag, kTitleTag, kValueTag, kLineTag}) content->viewWithTag(tag)->setHidden(spacer);
  cell->selectionStyle =
      spacer ? platform::TableViewCellSelectionStyle::None : platform::TableViewCellSelectionStyle::Blue;
  content->setBackgroundColor(spacer ? Color::rgb255(240, 239, 246) : Color::white());
  if (!spacer) {
    // The casts are unchecked: a tag must stay on the kind of view it was given when the cell was
    // made.
    std::static_pointer_cast<platform::ImageView>(content->viewWithTag(kPictureTag))
        ->setImage(platform::Image::named(row.picture));
    std::static_pointer_cast<platform::Label>(content->viewWithTag(kTitleTag))
        ->setText(platform::localizedString(row.title));
    std::static_pointer_cast<platform::Label>(content->viewWithTag(kValueTag))
        ->setText(dataDictionary_.*row.value);
    // These rows end a group, so their line starts at the edge; the others start 10 points in.
    const bool last = path.row == 2 || path.row == 7 || path.row == 10;
    auto line = content->viewWithTag(kLineTag);
    line->setFrame(Rect(last ? 0 : 10, 44.5, table.bounds().width(), 0.5));
  }
  return cell;
}

void UserViewController::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  // Deselecting at once keeps the highlight from staying while a sheet or another application is
  // open.
  table.deselectRow(path, true);
  switch (path.row) {
    // The mobile number can be called or texted, so this row asks first; rows 1 and 2 open their
    // link directly.
    case 0: {
      auto sheet = platform::ActionSheet::make("", {}, platform::localizedString("Cancel"), std::nullopt,
                                               {platform::localizedString("Make a phone call"),
                                                platform::localizedString("Send Message")});
      std::weak_ptr<UserViewController> weak = self();
      sheet->onClick = [weak](platform::ActionSheet& s, int index) {
        auto card = weak.lock();
        // Cancel is ruled out first; 0 and 1 then follow the order of the two titles given to the
        // sheet.
        if (!card || index == s.cancelButtonIndex()) return;
        if (index == 0) card->openLink(ContactLink::DialMobile);
        if (index == 1) card->openLink(ContactLink::Sms);
      };
      sheet->showInView(view());
      return;
    }
    case 1:
      openLink(ContactLink::DialOffice);
      return;
    case 2:
      openLink(ContactLink::Mail);
      return;
    default:
      return;
  }
}

// Before a Fill outcome dataDictionary_ is an empty person. When contactLink() returns nothing,
// nothing is opened.
void UserViewController::openLink(ContactLink link) {
  if (auto url = contactLink(link, dataDictionary_)) platform::Application::shared().openURL(*url);
}

// ---- export and chat ------------------------------------------------------------------------

void UserViewController::exportPersonInfo() { exportPerson(dataDictionary_, platform::ActivityIndicatorStyle::Gray); }

void UserViewController::prepareChat() {
  // A second tap during a wait would add another HUD and start another connection.
  if (waitingForChat_) return;
  // The HUD goes up before the checks because both ways out, startWeixinChat() and chatFailed(),
  // take it down.
  loadinghud = platform::ProgressHUD::showHUDAddedTo(view(), true);
  loadinghud->labelText = platform::localizedString("Ready to Chat...");
  loadinghud->removeFromSuperViewOnHide = true;
  auto engine = services::Registry::get<services::ChatEngine>();
  if (!engine) {
    chatFailed(platform::localizedString("ChatScreenMissing"));
    return;
  }
  // Set before connecting, because the observers ignore a notification while this is false.
  waitingForChat_ = true;
  // A session that is already online needs neither a connection nor a timer, so chatTimeout_ stays
  // 0 on this path.
  if (engine->sessionIsOnline()) {
    startWeixinChat();
    return;
  }
  // Turned on ahead of the connection attempt, and off again below if the connection is refused or
  // the wait times out.
  engine->setCheckIsLogin(true);
  engine->setupStream();
  if (!engine->connect()) {
    engine->setCheckIsLogin(false);
    chatFailed(platform::localizedString("ChatNotConnected"));
    return;
  }
  // The session may never come: the card does not wait longer than a
  // request would, so its back control is usable again.
  std::weak_ptr<UserViewController> weak = self();
  chatTimeout_ = platform::dispatchAfter(Session::current().requestTimeOut(), [weak] {
    auto card = weak.lock();
    if (!card || !card->waitingForChat_) return;
    // The timer has fired, so its handle is cleared first; otherwise chatFailed() would try to
    // cancel it.
    card->chatTimeout_ = 0;
    if (auto engine = services::Registry::get<services::ChatEngine>()) engine->setCheckIsLogin(false);
    card->chatFailed(platform::localizedString("ChatStartTimedOut"));
  });
}

// Also called when no wait was begun, as when there is no engine, so the timer and the HUD are
// tested before use.
void UserViewController::chatFailed(const std::string& words) {
  waitingForChat_ = false;
  // 0 means no timer; exchange() clears the handle as it is cancelled, so it cannot be cancelled
  // twice.
  if (chatTimeout_) platform::cancelDispatch(std::exchange(chatTimeout_, 0));
  if (loadinghud) loadinghud->hide(true);
  loadinghud.reset();
  AlertView::alertWithMessage(words);
}

void UserViewController::startWeixinChat() {
  // Cleared first, so a repeated notification finds no wait and cannot push a second chat screen.
  waitingForChat_ = false;
  if (chatTimeout_) platform::cancelDispatch(std::exchange(chatTimeout_, 0));
  if (loadinghud) loadinghud->hide(true);
  loadinghud.reset();
  startChat();
}

void UserViewController::startChat() {
  auto engine = services::Registry::get<services::ChatEngine>();
  // A missing engine and a missing address both become an empty text for the parser; without a
  // parsed address the user is told that chat is not connected.
  auto own = parseChatAddress(engine ? engine->ownChatAddress().value_or("") : "");
  if (!own) {
    AlertView::alertWithMessage(platform::localizedString("ChatNotConnected"));
    return;
  }
  // Created by its registered name, so the card depends on the ChatConversation interface and not
  // on the class behind it. Null means nothing could be created under that name.
  auto screen = platform::ClassRegistry::shared().create<ChatConversation>(ChatConversation::kClassName);
  if (!screen) {
    AlertView::alertWithMessage(platform::localizedString("ChatScreenMissing"));
    return;
  }
  messageVC = screen;
  // The peer's address is built from the login id the directory has for this person, combined with
  // one's own address.
  const std::string loginId = QuelorDBUtils::queryNameHrmResourceByPersonID(dataDictionary_.id);
  screen->setToJID(peerAddress(loginId, *own));
  screen->setCurrentlyUser(own->user);
  screen->setIsRegister(false);
  screen->setChatType("single");
  // On the same stack as the card, from the window's top.
  screen->setAtScreenTop(true);
  // Pushed last, once the peer, the user and the chat type are set, since the push may load the
  // screen's view. Without a navigation controller nothing is shown.
  if (auto nav = navigationController()) nav->pushViewController(screen->viewController(), true);
}

}  // namespace nimbra::contacts
