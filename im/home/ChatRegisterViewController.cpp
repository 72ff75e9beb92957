/*
 * Builds the chat history screen and keeps its tab strip, table and chosen tab in step.
 * viewDidLoad lays out the title bar, strip and table, then loads kind 0. A tapped tab arrives in
 * itemBarlable, which stores the tag in theSelect, moves the pointer and has loadChatRegisterList
 * read that kind into listArr. Rows are drawn from listArr, with theSelect deciding message line
 * and avatar, so theSelect must be set before each reload. A tapped row becomes a ChatTarget that
 * is handed to a conversation screen and pushed.
 */
#include "im/home/ChatRegisterViewController.h"

#include "contacts/ChatConversation.h"
#include "core/Session.h"
#include "im/home/GroupImageView.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"
#include "widgets/ServerImage.h"

namespace nimbra::im {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr double kAvatarSide = 42.5;
const Color kLineGrey = Color::rgb255(212, 212, 212);
// The first tab's colour as built; a tapped tab takes the chat home's.
const Color kFirstTabBlue = Color::rgb255(1, 122, 253);
const Color kTappedTabBlue = Color::rgb255(16 * 255.0 / 225, 99 * 255.0 / 225, 255);

// The one number `grey` fills all three colour channels, and the tag is how cellForRow finds the
// label again in a reused cell.
std::shared_ptr<platform::Label> label(const Rect& frame, double size, int grey, int tag) {
  auto view = std::make_shared<platform::Label>(frame);
  view->setBackgroundColor(Color::clear());
  view->setFont(Font::named("MicrosoftYaHei", size));
  view->setTextColor(Color::rgb255(grey, grey, grey));
  view->setTag(tag);
  return view;
}

}  // namespace

// A null `chat`, which is also the default argument, falls back to the shared MessageData, as
// latelySqlitePath uses chat_ without a check.
ChatRegisterViewController::ChatRegisterViewController(std::shared_ptr<MessageData> chat)
    : chat_(chat ? std::move(chat) : MessageData::sharedInstance()) {}

std::string ChatRegisterViewController::latelySqlitePath() { return chat_->latelySqlitePath(); }

// The controller must already be owned by a shared_ptr, since the delegates come from
// shared_from_this.
void ChatRegisterViewController::viewDidLoad() {
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
  auto root = view();
  root->setBackgroundColor(Color::rgb255(250, 250, 250));
  const double screenWidth = platform::Screen::width();
  const Rect bounds = root->bounds();
  // On a second run, tabs appended to the old ones would no longer stand at the position their tag
  // names, and resetItemLabel compares positions.
  itemArray.clear();
  listArr.clear();

  if (!navView) {
    navView = std::make_shared<NavigationBarView>(Rect(0, 0, screenWidth, 44));
    navView->delegate = std::dynamic_pointer_cast<NavigationBarViewDelegate>(shared_from_this());
    navView->backLabel->setText(platform::localizedString("Back"));
    navView->titleLabel->setFrame(Rect(47, 0, screenWidth - 94, 44));
    navView->titleLabel->setText(platform::localizedString("Chats History"));
    navView->selectView->setHidden(true);
    root->addSubview(navView);
  }
  headView = std::make_shared<platform::View>(Rect(0, 44, bounds.size.width, 40));
  root->addSubview(headView);

  // The 84 is the title bar's 44 plus the strip's 40; the same amount comes off the height, so the
  // table ends at the view's bottom edge.
  myTableView = std::make_shared<platform::TableView>(Rect(0, 84, bounds.size.width, bounds.size.height - 44 - 40));
  auto self = std::dynamic_pointer_cast<ChatRegisterViewController>(shared_from_this());
  myTableView->setDataSource(self);
  myTableView->setDelegate(self);
  myTableView->setBackgroundColor(Color::clear());
  myTableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  root->addSubview(myTableView);

  for (int i = 0; i < ChatHistory::kKinds; ++i) {
    auto tab = std::make_shared<im::itemBarlable>(Rect(i * screenWidth / 4, 0, screenWidth / 4, 40));
    tab->setTag(i);
    tab->setItemBardelegate(self);
    tab->setBackgroundColor(Color::clear());
    tab->setText(platform::localizedString(ChatHistory::titleKey(i)));
    tab->setFont(Font::named("MicrosoftYaHei", 15));
    tab->setTextAlignment(platform::TextAlignment::Center);
    tab->setTextColor(i == 0 ? kFirstTabBlue : Color::gray());
    itemArray.push_back(tab);
    headView->addSubview(tab);
  }
  const double headHeight = headView->bounds().size.height;
  // The pointer is 14 wide and centred in the first tab: on a 320-wide screen its left edge is at
  // 40 - 7 = 33.
  activeView = std::make_shared<platform::ImageView>(Rect(screenWidth / 8 - 7, headHeight - 6.5, 14, 6.5));
  activeView->setImage(platform::Image::named("tuqi.png"));
  headView->addSubview(activeView);
  const Rect pointer = activeView->frame();
  // The grey line comes in two pieces with a gap for the pointer, each overlapping it by 1 point.
  // With the pointer at 33 to 47, the left piece spans 0 to 34 and the right one starts at 46.
  auto left = std::make_shared<platform::View>(Rect(0, headHeight - 1, pointer.origin.x + 1, 1));
  left->setTag(kLeftLineTag);
  const double rightX = pointer.origin.x + pointer.size.width - 1;
  auto right = std::make_shared<platform::View>(Rect(rightX, headHeight - 1, headView->bounds().size.width - rightX, 1));
  right->setTag(kRightLineTag);
  for (const auto& line : {left, right}) {
    line->setBackgroundColor(kLineGrey);
    headView->addSubview(line);
  }

  theSelect = 0;
  loadChatRegisterList(0);

  // The strip lies above the view's own top edge, so it shows only while root does not clip its
  // subviews.
  if (platform::Screen::systemMajorVersion() > 6) {
    auto strip = std::make_shared<platform::View>(Rect(0, -20, screenWidth, 20));
    strip->setBackgroundColor(kFirstTabBlue);
    root->addSubview(strip);
  }
}

// Replaces the whole list but leaves theSelect to the caller. The table check lets it run before
// viewDidLoad, which then clears the list and loads kind 0.
void ChatRegisterViewController::loadChatRegisterList(int kind) {
  listArr = ChatHistory::load(latelySqlitePath(), kind);
  if (myTableView) myTableView->reloadData();
}

// Greys the other tabs only; the one at `index` keeps the colour its caller gave it.
void ChatRegisterViewController::resetItemLabel(int index) {
  for (size_t i = 0; i < itemArray.size(); ++i) {
    if (static_cast<int>(i) != index) itemArray[i]->setTextColor(Color::gray());
  }
}

// The drawer is held weakly: once it is gone, this does nothing.
void ChatRegisterViewController::removePopoveController() {
  if (auto drawer = rightSideVC_.lock()) drawer->removePopove();
}

// The tag serves as both tab position and kind. For tag 2 on a 320-wide screen the pointer goes to
// 160 + 40 - 7 = 193, the left line ends at 194 and the right one starts at 206.
void ChatRegisterViewController::itemBarlable(const std::shared_ptr<im::itemBarlable>& tapped, int tag) {
  theSelect = tag;
  if (tapped) tapped->setTextColor(kTappedTabBlue);
  resetItemLabel(tag);
  const double screenWidth = platform::Screen::width();
  const double headHeight = headView->bounds().size.height;
  const double headWidth = headView->bounds().size.width;
  platform::Animation::animate(0.15, [this, tag, screenWidth, headHeight, headWidth] {
    const Rect pointer(tag * screenWidth / 4 + screenWidth / 8 - 7, headHeight - 6.5, 14, 6.5);
    activeView->setFrame(pointer);
    if (auto left = headView->viewWithTag(kLeftLineTag)) left->setFrame(Rect(0, headHeight - 1, pointer.origin.x + 1, 1));
    const double rightX = pointer.origin.x + pointer.size.width - 1;
    if (auto right = headView->viewWithTag(kRightLineTag))
      right->setFrame(Rect(rightX, headHeight - 1, headWidth - rightX, 1));
  });
  loadChatRegisterList(tag);
}

// A cell's views are built once, then found by tag and refilled, so each case below must reset
// whatever another kind of row may have left on the avatar.
platform::TableViewCell::Ptr ChatRegisterViewController::cellForRow(platform::TableView& t,
                                                                    const platform::IndexPath& path) {
  auto cell = t.dequeueReusableCell("Cell");
  const double width = t.bounds().size.width;
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
    auto content = cell->contentView();
    auto line = std::make_shared<platform::View>(Rect(0, 61.5, width, 1));
    line->setBackgroundColor(kLineGrey);
    content->addSubview(line);
    auto avatar = std::make_shared<platform::ImageView>(Rect(10, 10, kAvatarSide, kAvatarSide));
    avatar->setTag(kAvatarTag);
    content->addSubview(avatar);
    // The text starts at 62.5, after a 10 margin, the 42.5 avatar and a 10 gap; taking 72.5 off
    // the width leaves 10 free on the right. Name and message each get half the avatar's height.
    content->addSubview(label(Rect(kAvatarSide + 20, 10, width - 72.5, kAvatarSide / 2), 15, 62, kNameTag));
    content->addSubview(label(Rect(kAvatarSide + 20, kAvatarSide / 2 + 10, width - 72.5, kAvatarSide / 2), 13, 171,
                              kMessageTag));
  }
  auto content = cell->contentView();
  auto avatar = std::dynamic_pointer_cast<platform::ImageView>(content->viewWithTag(kAvatarTag));
  auto name = std::dynamic_pointer_cast<platform::Label>(content->viewWithTag(kNameTag));
  auto message = std::dynamic_pointer_cast<platform::Label>(content->viewWithTag(kMessageTag));
  // A composite's faces are subviews of the avatar and would cover the picture of a contact or
  // broadcast row that reuses the cell.
  avatar->removeAllSubviews();
  if (path.row < 0 || path.row >= static_cast<int>(listArr.size())) return cell;
  const LatelyRow& row = listArr[static_cast<size_t>(path.row)];
  name->setText(row.name);
  message->setText(ChatHistory::messageLine(theSelect, row));

  const auto placeholder = platform::Image::named(kDefaultAvatarImage);
  switch (static_cast<HistoryKind>(theSelect)) {
    case HistoryKind::Contacts:
      if (!row.messagerurl.empty()) {
        auto& data = Session::current();
        setImageWithURL(avatar, data.textOf(data.getHeadUrlWithString(row.messagerurl)), placeholder, true, false);
      } else {
        // No new load starts here, so one still running for the cell's former row has to be
        // stopped before its picture lands on this one.
        cancelCurrentImageLoad(avatar);
        avatar->setImage(placeholder);
      }
      avatar->setClipsToBounds(true);
      // Half the side gives a circle. It is set on each pass because showComposite leaves the
      // radius at 0.
      avatar->layer().cornerRadius = kAvatarSide / 2;
      break;
    case HistoryKind::Broadcast:
      cancelCurrentImageLoad(avatar);
      avatar->setClipsToBounds(true);
      avatar->layer().cornerRadius = kAvatarSide / 2;
      avatar->setImage(platform::Image::named("recente_borastcast.png"));
      break;
    default:
      // showComposite calls off a running load and clears the old picture itself, so this case
      // needs no clean-up of its own.
      showComposite(avatar, RecentChats::members(row.members));
      break;
  }
  return cell;
}

void ChatRegisterViewController::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  t.deselectRow(path, true);
  if (path.row < 0 || path.row >= static_cast<int>(listArr.size())) return;
  // The screen is created through the registry by class name. When that yields none, the user gets
  // an alert and messageVC stays as it was.
  auto screen =
      platform::ClassRegistry::shared().create<contacts::ChatConversation>(contacts::ChatConversation::kClassName);
  if (!screen) {
    AlertView::alertWithMessage(platform::localizedString("ChatScreenMissing"));
    return;
  }
  // The screen receives its whole target before it is pushed.
  const ChatTarget target = ChatHistory::reopen(listArr[static_cast<size_t>(path.row)]);
  screen->setToJID(target.toJID);
  screen->setGroupName(target.groupName);
  screen->setChatType(target.chatType);
  screen->setIsRegister(true);
  messageVC = screen->viewController();
  if (auto navigation = navigationController()) navigation->pushViewController(messageVC, true);
}

}  // namespace nimbra::im
