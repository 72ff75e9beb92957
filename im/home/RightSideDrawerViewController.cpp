/*
 * Builds the chat home's side menu as a table and carries out the tapped row. Two parallel lists,
 * titles and icons, drive both drawing and tapping: a tap is turned into its localized title, and
 * that text picks the action. New screens go through the chat home, which is held weakly, so
 * actions needing it do nothing once it is gone. A broadcast setting of "false" takes a row out of
 * both lists. Clearing the history first asks in an alert, then removes three store files and
 * reports the outcome in a second alert.
 */
#include "im/home/RightSideDrawerViewController.h"

#include "contacts/picker/BrowserView.h"
#include "im/home/ChatRegisterViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"

namespace nimbra::im {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// String-table keys in row order. The order matters twice: a title shares its index with its icon,
// and the last entry is drawn by cellForRow as the notification switch. A new row therefore goes
// before the last one, with its icon at the same index and a branch in didselectString.
const char* const kTitleKeys[] = {"Create Groups", "Broadcast", "Chats History", "Clear Chats History",
                                  "Receive notification"};
// One fewer than the titles: the notification row has no entry here, because cellForRow picks its
// picture from the stored setting.
const char* const kIcons[] = {"weixin_discuss.png", "weixin_guangbo.png", "weixin_chathis.png",
                              "weixin_clearhis.png"};

std::string localized(const char* key) { return platform::localizedString(key); }

// A setting that was never stored gives an empty optional, which is not equal to "off", so
// notifications count as on until "off" is written.
bool notificationsOff() {
  return platform::UserDefaults::standardUserDefaults().stringForKey(RightSideDrawerViewController::kReceiveState) ==
         std::optional<std::string>("off");
}

// The phone's 4-inch display (640 by 1136 pixels) shows the whole menu.
bool fourInchDisplay() {
  // Size in points times scale gives pixels: 320 by 568 at scale 2 is 640 by 1136.
  return platform::Screen::width() * platform::Screen::scale() == 640 &&
         platform::Screen::height() * platform::Screen::scale() == 1136;
}

// Removes the store file at `path`; one that is not there is removed
// already. An empty path means the store could not be placed (an older
// file in the way): that is a failure too.
platform::Result<void> removeStore(const std::string& path, const char* what) {
  if (path.empty())
    return platform::Error(platform::Error::Code::Storage, std::string("The ") + what + " could not be found.");
  if (!platform::fs::exists(path)) return {};
  // Only the store's file goes: a folder in its place is not ours to empty.
  if (platform::fs::isDirectory(path))
    return platform::Error(platform::Error::Code::Storage,
                           std::string("The ") + what + " could not be deleted: a folder is in its place.");
  auto removed = platform::fs::remove(path);
  if (!removed)
    return platform::Error(platform::Error::Code::Storage,
                           std::string("The ") + what + " could not be deleted: " + removed.error().message());
  return {};
}

}  // namespace

// A null manager falls back to the shared one.
RightSideDrawerViewController::RightSideDrawerViewController(std::shared_ptr<MessageData> chat)
    : chat_(chat ? std::move(chat) : MessageData::sharedInstance()) {}

// Lets the drawer be made by name as a ChatPanel. Every call of the factory makes a new drawer,
// with its own lists and alerts.
void RightSideDrawerViewController::registerClass() {
  platform::ClassRegistry::shared().registerFactory<services::ChatPanel>(
      services::classname::kRightSideDrawerViewController,
      [] { return std::static_pointer_cast<services::ChatPanel>(std::make_shared<RightSideDrawerViewController>()); });
}

void RightSideDrawerViewController::setPersonListVC(std::shared_ptr<platform::ViewController> chatHome) {
  // The cast is checked: a screen that is not a ChatHomeHost leaves this empty, and the actions
  // that need the home then do nothing.
  personListVC_ = std::dynamic_pointer_cast<ChatHomeHost>(chatHome);
}

void RightSideDrawerViewController::removePopove() {
  if (auto home = personListVC_.lock()) home->removePopoveController();
}

// Empties both lists before filling them, so a second call does not double the rows. It also
// brings back a Broadcast row removed earlier, which is why viewDidLoad applies the broadcast
// setting after this call.
void RightSideDrawerViewController::fillTitles() {
  iconArray.clear();
  titleArray.clear();
  for (const char* icon : kIcons) iconArray.push_back(platform::Image::named(icon));
  for (const char* key : kTitleKeys) titleArray.push_back(localized(key));
}

void RightSideDrawerViewController::viewDidLoad() {
  fillTitles();
  imageArray.clear();
  lableArray.clear();
  const bool fits = fourInchDisplay();
  // From x 40 to the screen's right edge (a full screen's width from there
  // would reach past it).
  tableView = std::make_shared<platform::TableView>(
      Rect(40, 0, platform::Screen::width() - 40, platform::Screen::height() - (fits ? 190 : 250)));
  // The table scrolls just where the menu may not fit.
  tableView->scrollEnabled = !fits;
  // Needs a drawer already owned by a shared_ptr, so this cannot move into the constructor.
  auto self = std::dynamic_pointer_cast<RightSideDrawerViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  tableView->setBackgroundColor(Color::clear());
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  view()->addSubview(tableView);

  // The chat server's broadcast setting: the one known now, and any that
  // comes while the drawer is there.
  if (!chat_->rooms().broadcastManage.empty()) setBroadcastManage(chat_->rooms().broadcastManage);
  // The drawer keeps the subscription, so a strong pointer in its callback would make the drawer
  // keep itself alive.
  std::weak_ptr<RightSideDrawerViewController> weak = self;
  broadcastSetting_ = platform::NotificationCenter::defaultCenter().observeOnMainThread(
      notification::kBroadcastManage, [weak](const platform::Notification& n) {
        if (auto drawer = weak.lock()) drawer->setBroadcastManage(platform::stringOf(n.userInfo, "value"));
      });
}

// Acts on "false" alone; any other value leaves the menu as it is. A repeated "false" finds no
// Broadcast row and merely reloads the table.
void RightSideDrawerViewController::setBroadcastManage(const std::string& value) {
  if (value != "false") return;
  const std::string broadcast = localized("Broadcast");
  for (size_t i = 0; i < titleArray.size(); ++i) {
    if (titleArray[i] != broadcast) continue;
    // Title and icon go together, or the rows below would show their neighbour's icon. With
    // Broadcast at index 1 gone, four titles and three icons remain, and the notification row is
    // still the last, now at index 3.
    titleArray.erase(titleArray.begin() + static_cast<long>(i));
    if (i < iconArray.size()) iconArray.erase(iconArray.begin() + static_cast<long>(i));
    break;
  }
  if (tableView) tableView->reloadData();
}

platform::TableViewCell::Ptr RightSideDrawerViewController::cellForRow(platform::TableView& t,
                                                                       const platform::IndexPath& path) {
  // Worked out on each call, so the notification row is still recognised after Broadcast is
  // removed: 4 with five titles, 3 with four.
  const int last = static_cast<int>(titleArray.size()) - 1;
  auto cell = t.dequeueReusableCell("Cell");
  // Views are built once per cell and tagged; a reused cell skips this block and gets its text and
  // icon below, where both are found again by tag.
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
    cell->setFrame(Rect(0, 0, t.bounds().size.width, kRowHeight));
    auto content = cell->contentView();
    content->setBackgroundColor(Color::white());
    const double height = cell->bounds().size.height;
    // A half-point line at the cell's bottom edge, indented by 20 except on the last row, where it
    // starts at the left edge.
    auto line = std::make_shared<platform::View>(
        Rect(path.row == last ? 0 : 20, height - 0.5, t.bounds().size.width, 0.5));
    line->setBackgroundColor(Color::rgb255(212, 212, 212));
    content->addSubview(line);
    auto icon = std::make_shared<platform::ImageView>(Rect(20, (height - 24) / 2, 24, 24));
    icon->setTag(kIconTag);
    content->addSubview(icon);
    imageArray.push_back(icon);
    auto text = std::make_shared<platform::Label>(Rect(64, 0, t.bounds().size.width - 64, height));
    text->setBackgroundColor(Color::clear());
    text->setFont(Font::named("MicrosoftYaHei", 15));
    text->setTextColor(Color::rgb255(60, 68, 68));
    text->setTag(kTitleTag);
    content->addSubview(text);
    lableArray.push_back(text);
  }
  auto icon = std::dynamic_pointer_cast<platform::ImageView>(cell->contentView()->viewWithTag(kIconTag));
  auto text = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(kTitleTag));
  // Checked before the row is used as an index. With an empty list, last is -1 and every row
  // leaves here.
  if (path.row < 0 || path.row > last) return cell;
  text->setText(titleArray[static_cast<size_t>(path.row)]);
  if (path.row < last) {
    // The icon list is shorter than the titles, so its own bound is checked; a row without an icon
    // gets null, which also clears a reused cell's old picture.
    icon->setImage(static_cast<size_t>(path.row) < iconArray.size() ? iconArray[static_cast<size_t>(path.row)]
                                                                     : nullptr);
  } else if (notificationsOff()) {
    // The text differs from titleArray here, which keeps "Receive notification" in both states. A
    // tap passes on the list's title, so one branch in didselectString serves both.
    icon->setImage(platform::Image::named("weixin_notify!.png"));
    text->setText(localized("Unreceive notification"));
  } else {
    icon->setImage(platform::Image::named("weixin_notify.png"));
    text->setText(localized("Receive notification"));
  }
  return cell;
}

void RightSideDrawerViewController::willDisplayCell(platform::TableView&, platform::TableViewCell& cell,
                                                    const platform::IndexPath&) {
  // The white behind the icon and text belongs to the content view; this clears the cell's own
  // background.
  cell.setBackgroundColor(Color::clear());
}

void RightSideDrawerViewController::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  t.deselectRow(path, true);
  if (path.row < 0 || path.row >= static_cast<int>(titleArray.size())) return;
  // Passes the title rather than the row number, so removing Broadcast does not shift the actions
  // of the rows below it.
  didselectString(titleArray[static_cast<size_t>(path.row)]);
}

// The titles were localized when the lists were filled and are compared with a fresh lookup here,
// so a match needs both lookups to give the same text.
void RightSideDrawerViewController::didselectString(const std::string& chosen) {
  auto home = personListVC_.lock();
  auto self = std::dynamic_pointer_cast<RightSideDrawerViewController>(shared_from_this());
  if (chosen == localized("Create Groups")) {
    if (!home) return;
    auto picker = std::make_shared<contacts::BrowserView>();
    picker->setSelectStyle("message");
    picker->setRoomStyle("group");
    picker->opener().personListVC = home->chatHomeController();
    picker->opener().rightSideVC = std::static_pointer_cast<contacts::ChatDrawer>(self);
    home->addPopover(picker, "");
  } else if (chosen == localized("Broadcast")) {
    const std::string own = userPart(chat_->session().myJID);
    if (own.empty()) {
      // No chat session was ever started: there is nobody to send as.
      AlertView::alertWithMessage(localized("Unknown Error"));
      return;
    }
    // The composer is made at the first tap and kept for later ones, while the sender below is set
    // again each time, so it follows the current session.
    if (!broadcastVC) {
      broadcastVC = platform::ClassRegistry::shared().create<BroadcastScreen>(BroadcastScreen::kClassName);
      if (!broadcastVC) return;  // the client has no composer
      broadcastVC->setRightSideVC(std::static_pointer_cast<contacts::ChatDrawer>(self));
    }
    broadcastVC->setLoginIdArr({own});
    if (home) home->addPopover(broadcastVC->viewController(), "broadcast");
  } else if (chosen == localized("Chats History")) {
    auto history = std::make_shared<ChatRegisterViewController>(chat_);
    auto navigation = platform::NavigationController::withRoot(history);
    if (!navigation->view()->subviews().empty()) navigation->view()->subviews()[0]->setClipsToBounds(false);
    history->setRightSideVC(std::static_pointer_cast<contacts::ChatDrawer>(self));
    if (home) home->addPopover(navigation, "chatRegister");
  } else if (chosen == localized("Clear Chats History")) {
    clearAlert = platform::AlertView::make(localized("Hints"), localized("Whether clear all Chats History"), self,
                                           localized("Cancel"), {localized("OK")});
    clearAlert->setTag(kClearAlertTag);
    clearAlert->show();
  } else if (chosen == localized("Receive notification")) {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    (void)defaults.setObject(notificationsOff() ? "on" : "off", kReceiveState);
    // The setting is stored before the reload, because cellForRow reads it back to choose the
    // row's text and icon.
    defaults.synchronize();
    if (tableView) tableView->reloadData();
  }
}

void RightSideDrawerViewController::willDismissWithButtonIndex(platform::AlertView& alert, int index) {
  // Index 1 is OK, the button after Cancel. The tag check keeps other alerts from starting the
  // deletion.
  if (alert.tag() != kClearAlertTag || index != 1) return;
  clearHistory();
}

// As with the two methods below, a store that does not exist counts as success, so clearing an
// already empty history still reports "Delete Success".
platform::Result<void> RightSideDrawerViewController::removeMessageSqlitePath() {
  return removeStore(chat_->messageSqlitePath(), "conversation store");
}
platform::Result<void> RightSideDrawerViewController::deleteLatelySqlitePath() {
  return removeStore(chat_->latelySqlitePath(), "recent-chat store");
}
platform::Result<void> RightSideDrawerViewController::deletePhotosSqlitePath() {
  return removeStore(chat_->photosSqlitePath(), "picture store");
}

void RightSideDrawerViewController::clearHistory() {
  // All three are tried, so one that cannot go does not keep the others.
  std::string reasons;
  // The three calls run in the order written, each to its end, before any result is looked at.
  platform::Result<void> results[] = {removeMessageSqlitePath(), deleteLatelySqlitePath(), deletePhotosSqlitePath()};
  for (const auto& removed : results) {
    // Reasons are joined by line breaks with none in front: two failures give "first\nsecond",
    // which the alert shows under "Delete failed".
    if (!removed) reasons += (reasons.empty() ? "" : "\n") + removed.error().message();
  }
  if (auto home = personListVC_.lock()) home->rightDrawerButtonPress();
  // Comes after the removal, so that the list is loaded again without the deleted store; it runs
  // even when a removal failed or the home is gone.
  chat_->loadLatelyPersonList();
  const std::string message = reasons.empty() ? localized("Delete Success") : localized("Delete failed") + "\n" + reasons;
  resultAlert = platform::AlertView::make("", message, {}, std::nullopt, {"OK"});
  resultAlert->show();
}

}  // namespace nimbra::im
