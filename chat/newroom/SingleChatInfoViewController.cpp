/*
 * Shows one peer's chat details and turns that chat into a room when a picker hands back people.
 * setConversation has to come first, since it supplies the engine and the login that
 * getChatwitherInfo looks up; viewDidLoad then builds the views and viewWillAppear fills them from
 * the record. creatChatRoom plans the room and either opens an existing one at once or asks the
 * engine, and both ways end in startCreatGroupChat. The wait flag in model_ lets one end of a
 * request through, and the plan kept in model_.pending tells startRoomChat what to open.
 */
#include "chat/newroom/SingleChatInfoViewController.h"

#include "contacts/picker/BrowserView.h"
#include "contacts/parts/PersonCells.h"
#include "contacts/cards/UserDetailViewController.h"
#include "directory/QuelorDBUtils.h"
#include "im/ConversationSettings.h"
#include "im/MessageBody.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "widgets/AlertView.h"

namespace nimbra::chat {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::Rect;

namespace {

const Color kBackground = Color::rgb255(240, 240, 240);
const Color kPanel = Color::rgb255(179, 179, 183);
const Color kHairline = Color::rgb255(210, 210, 211);
constexpr double kAvatar = 60;

std::string text(const char* key) { return platform::localizedString(key, ""); }

}  // namespace

SingleChatInfoViewController::Ptr SingleChatInfoViewController::create(std::shared_ptr<im::MessageData> chat) {
  return std::make_shared<SingleChatInfoViewController>(chat ? std::move(chat) : im::MessageData::sharedInstance());
}

void SingleChatInfoViewController::registerClass() {
  platform::ClassRegistry::shared().registerFactory<SingleChatInformation>(
      classname::kSingleChatInfoViewController, [] { return std::static_pointer_cast<SingleChatInformation>(create()); });
}

SingleChatInfoViewController::SingleChatInfoViewController(std::shared_ptr<im::MessageData> chat)
    : chat_(std::move(chat)) {}

SingleChatInfoViewController::Ptr SingleChatInfoViewController::self() {
  return std::static_pointer_cast<SingleChatInfoViewController>(shared_from_this());
}

std::string SingleChatInfoViewController::ownLogin() const { return chat_ ? im::userPart(chat_->session().myJID) : ""; }

// A null conversation empties the peer's login and leaves chat_ as it was. The directory record is
// not reloaded here, so getChatwitherInfo has to be called again after a change of peer.
void SingleChatInfoViewController::setConversation(std::shared_ptr<im::Conversation> conversation) {
  conversation_ = std::move(conversation);
  // The conversation's engine, whichever made the page.
  if (conversation_) chat_ = conversation_->engineShared();
  chatwither_ = conversation_ ? conversation_->loginId() : std::string();
}

// A result that is not an object, or an object with no fields, counts as no record. Clearing the
// old one matters when the peer has changed: the header and the card would otherwise still show
// the previous person.
void SingleChatInfoViewController::getChatwitherInfo() {
  platform::Value record = QuelorDBUtils::querySingleDataHrmResource(chatwither_);
  if (record.is_object() && !record.empty())
    dataDictionary_ = std::move(record);
  else
    dataDictionary_.reset();
}

// ---- the view ------------------------------------------------------------------------------------

void SingleChatInfoViewController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(kBackground);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  const double W = root->bounds().width(), H = root->bounds().height();

  navView_ = std::make_shared<NavigationBarView>(Rect(0, 0, W, 44));
  navView_->delegate = std::weak_ptr<NavigationBarViewDelegate>(self());
  navView_->backLabel->setText(text(newroom::kBack));
  navView_->titleLabel->setText(text(newroom::kChatInfo));
  navView_->titleLabel->setFrame(Rect(47, 0, W - 94, 44));
  navView_->selectView->setHidden(true);
  root->addSubview(navView_);

  tableView_ = std::make_shared<platform::TableView>(Rect(0, 44, W, H - 44));
  tableView_->setBackgroundColor(Color::clear());
  tableView_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  tableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
  tableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
  // The table has to exist by now, because buildHeader ends by setting the header on tableView_.
  buildHeader(W);
  root->addSubview(tableView_);

  layer_ = std::make_unique<PickerLayer>(*this, nullptr);
  layer_->install(root);
}

// The heights fill the panel exactly: a margin of 10, the avatar's 60 and the name's 25 make its
// 95. A larger kAvatar would move the name and the add tile but not stretch the panel.
void SingleChatInfoViewController::buildHeader(double W) {
  auto header = std::make_shared<platform::View>(Rect(0, 0, W, kHeaderHeight));
  header->setBackgroundColor(Color::clear());
  auto panel = std::make_shared<platform::View>(Rect(10, 10, W - 20, 95));
  panel->setBackgroundColor(kPanel);
  panel->layer().cornerRadius = 8;
  header->addSubview(panel);

  personView_ = std::make_shared<platform::ImageView>(Rect(10, 10, kAvatar, kAvatar));
  personView_->setImage(Image::named("main_user_avatar.png"));
  personView_->layer().cornerRadius = kAvatar / 2;
  personView_->setClipsToBounds(true);
  panel->addSubview(personView_);

  nameLab_ = std::make_shared<platform::Label>(Rect(10, 10 + kAvatar, kAvatar, 25));
  nameLab_->setBackgroundColor(Color::clear());
  nameLab_->setTextColor(Color::white());
  nameLab_->setFont(Font::systemFont(12));
  nameLab_->setTextAlignment(platform::TextAlignment::Center);
  panel->addSubview(nameLab_);

  // The page owns the buttons and the subscriptions, so the handlers hold it weakly; a strong
  // pointer would form a cycle and keep the page alive.
  std::weak_ptr<SingleChatInfoViewController> weak = self();
  avatarButton_ = platform::Button::create();
  avatarButton_->setFrame(Rect(10, 10, kAvatar, kAvatar));
  avatarButton_->setBackgroundColor(Color::clear());
  actions_.push_back(avatarButton_->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->getChatMemberInfo();
      },
      platform::ControlEvent::TouchUpInside));
  panel->addSubview(avatarButton_);

  addButton_ = platform::Button::create();
  addButton_->setFrame(Rect(10 + kAvatar + 10, 10, kAvatar, kAvatar));
  addButton_->setBackgroundImage(Image::named("grid_add.png"));
  actions_.push_back(addButton_->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->addGroupPersons();
      },
      platform::ControlEvent::TouchUpInside));
  panel->addSubview(addButton_);

  tableView_->setTableHeaderView(header);
}

// Runs at each appearance, so the header follows the record held at that moment. With no record
// the name is blank, and with no picture address the picture already in place stays.
void SingleChatInfoViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  const std::string headerUrl = dataDictionary_ ? platform::stringOf(*dataDictionary_, "HeaderURL") : "";
  if (!headerUrl.empty()) contacts::loadAvatar(personView_, headerUrl, true);
  nameLab_->setText(dataDictionary_ ? platform::stringOf(*dataDictionary_, "Name") : "");
}

platform::TableViewCell::Ptr SingleChatInfoViewController::cellForRow(platform::TableView& table,
                                                                     const platform::IndexPath& path) {
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
  cell->setBackgroundColor(Color::white());
  auto content = cell->contentView();
  const double W = table.bounds().width();
  // The title takes the row up to the switch: a translated title is
  // longer than the 150 points a short one needs.
  const double titleWidth = path.row == 1 ? W - 10 - 51 - 20 : W - 20;
  // At a table width of 320 the second row's title is 239 wide and ends at 249, 10 short of the
  // switch at 259; the first row's is 300 wide.
  auto title = std::make_shared<platform::Label>(Rect(10, 0, titleWidth, kRowHeight));
  title->setFont(Font::named("Helvetica-Bold", 15));
  title->setBackgroundColor(Color::clear());
  title->setText(text(path.row == 0 ? newroom::kEmptyRecord : newroom::kNotification));
  content->addSubview(title);
  // Hair lines: above the first row, between the rows, under the last.
  auto line = [&](double x, double y) {
    auto l = std::make_shared<platform::View>(Rect(x, y, W - x, 0.5));
    l->setBackgroundColor(kHairline);
    content->addSubview(l);
  };
  line(path.row == 0 ? 0 : 10, 0);
  if (path.row == 1) {
    line(0, kRowHeight - 0.5);
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    // Made once and put into whichever cell is built last: its handler is registered a single time
    // however often the table reloads, and notificationSwitch() keeps naming the same control.
    if (!switch_) {
      switch_ = std::make_shared<platform::Switch>();
      std::weak_ptr<SingleChatInfoViewController> weak = self();
      actions_.push_back(switch_->addTarget(
          [weak](platform::Control& control) {
            if (auto s = weak.lock()) s->switchIsChanged(static_cast<platform::Switch&>(control).isOn());
          },
          platform::ControlEvent::ValueChanged));
    }
    switch_->setFrame(Rect(W - 10 - 51, 7, 51, 31));
    switch_->setOn(im::notificationsOn(chatwither_));
    content->addSubview(switch_);
  }
  return cell;
}

void SingleChatInfoViewController::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  table.deselectRow(path, true);
  if (path.row != 0) return;
  auto sheet = platform::ActionSheet::make("", {}, text(newroom::kCancel), text(newroom::kEmptyRecord), {});
  sheet->setTag(kClearSheetTag);
  std::weak_ptr<SingleChatInfoViewController> weak = self();
  // Only the destructive button clears; Cancel or another index does nothing. The page is held
  // weakly, since it may be gone by the time the sheet is answered.
  sheet->onClick = [weak](platform::ActionSheet& s, int index) {
    auto page = weak.lock();
    if (page && index == s.destructiveButtonIndex()) page->deleteChatrecords();
  };
  sheet->showInView(view());
}

// ---- actions ---------------------------------------------------------------------------------------

void SingleChatInfoViewController::clickBackt() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

// Goes from the record's resourceid to the person's directory entry. A missing record, an empty
// id, an empty result and a null first entry all take the same way out, so no card is pushed
// without a person.
void SingleChatInfoViewController::getChatMemberInfo() {
  const std::string personId = dataDictionary_ ? platform::stringOf(*dataDictionary_, "resourceid") : "";
  auto people = personId.empty() ? QuelorDBUtils::PersonList{} : QuelorDBUtils::queryInformationByID(personId);
  if (people.empty() || !people.front()) {
    // A card of nobody would be an empty page: say why there is none.
    showRoomReason(view(), text(newroom::kNoPeer));
    return;
  }
  auto card = std::make_shared<contacts::UserDetailViewController>();
  card->setPerson(people.front());
  if (auto nav = navigationController()) nav->pushViewController(card, true);
}

void SingleChatInfoViewController::addGroupPersons() {
  auto picker = std::make_shared<contacts::BrowserView>();
  picker->setRoomStyle(im::kChatRoom);
  picker->setSelectStyle(std::string("singleChatAddPerson"));
  picker->opener().singleChatInfoVC = std::static_pointer_cast<contacts::SingleChatInfoPage>(self());
  picker->opener().personListVC = personListVC_;
  if (layer_) layer_->addPopover(picker);
}

void SingleChatInfoViewController::removePopoveController(bool animated) {
  if (layer_) layer_->removePopoveController(animated);
}

void SingleChatInfoViewController::creatChatRoom(const contacts::LoginIds& loginIds, const std::string&) {
  if (!chat_) return;
  // One request at a time: a second OK while waiting sends nothing.
  if (model_.wait.waiting()) return;
  // The new model also brings a new wait and an empty plan, which is why the waiting test comes
  // before it: replacing the model with a request out would forget that request.
  model_ = SingleChatInfoModel(chatwither_, ownLogin());
  model_.wait.start();
  const RoomPlan plan =
      model_.plan(loginIds, chat_->rooms().teamArr,
                  [](const std::string& id) { return QuelorDBUtils::queryNameHrmResourceByloginid(id); });
  // Stored before either branch, because startRoomChat returns without opening anything when there
  // is no plan.
  model_.pending = plan;
  showWaiting();
  // An existing room needs no request, yet it goes through the same end as a new one, so the wait
  // started above is finished and the notice hidden.
  if (plan.reuse) {
    startCreatGroupChat(chat_->roomJid(plan.reuse->id));
    return;
  }
  creation_ = chat_->creatChatRoom(plan.members, plan.name, im::kChatRoom, std::weak_ptr<im::RoomRequestWaiter>(self()));
}

void SingleChatInfoViewController::showWaiting() {
  if (!loadinghud_) {
    loadinghud_ = std::make_shared<platform::ProgressHUD>(view());
    loadinghud_->removeFromSuperViewOnHide = true;
  }
  loadinghud_->mode = platform::ProgressHUDMode::Indeterminate;
  loadinghud_->labelText = text(newroom::kMakingRoom);
  // Hiding takes the notice out of the view, so it has to be added again for each wait even though
  // the object is kept.
  view()->addSubview(loadinghud_);
  loadinghud_->setNeedsLayout();
  loadinghud_->show(true);
}

void SingleChatInfoViewController::roomRequestEnded(const std::string& reason) {
  // An end that comes when nothing is waited for, such as a failure after the room has opened,
  // stops here and shows no message.
  if (!model_.wait.finish()) return;
  if (loadinghud_) loadinghud_->hide(false);
  // The picker's ticks stay as they were, so the user may try again.
  showRoomReason(view(), reason);
}

void SingleChatInfoViewController::startCreatGroupChat(const std::string& roomJid) {
  // finish() is true once per start, so a second report of the same room cannot push a second
  // conversation.
  if (!model_.wait.finish()) return;
  if (loadinghud_) loadinghud_->hide(false);
  startRoomChat(roomJid);
}

void SingleChatInfoViewController::startRoomChat(const std::string& roomJid) {
  if (!model_.pending) return;
  auto conversation = makeRoomConversation(model_.conversation(roomJid, *model_.pending), personListVC_, chat_);
  opened_ = conversation;
  // The picker goes without animation before the push, so the conversation does not slide in over
  // a picker still closing.
  removePopoveController(false);
  if (auto nav = navigationController()) nav->pushViewController(conversation, true);
}

void SingleChatInfoViewController::switchIsChanged(bool on) {
  if (!im::setNotificationsOn(chatwither_, on)) {
    // Not stored: the switch shows what holds.
    if (switch_) switch_->setOn(!on);
  }
}

// Success is silent and a failure brings an alert. If the page has gone before the engine answers,
// the outcome is dropped with no alert.
void SingleChatInfoViewController::deleteChatrecords() {
  std::weak_ptr<SingleChatInfoViewController> weak = self();
  // This chat's record, whatever conversation another screen shows.
  chat_->clearChatRecord(chatwither_, im::kChatSingle, [weak](platform::Result<void> done) {
    auto page = weak.lock();
    if (!page || done) return;
    nimbra::AlertView::alertWithMessage(done.error().message());
  });
}

}  // namespace nimbra::chat
