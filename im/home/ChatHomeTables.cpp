/*
 * Fills the recent and room tables from the model, turns taps into conversation screens and keeps
 * the recent list in step with the search text. The same object serves both tables, so callbacks
 * compare the table's address to tell which one is asking. Cells are built once with tagged views;
 * cellForRow first wipes what the last row left and then fills in the new one. A tap becomes a
 * ChatTarget from the model, which open() copies to a new screen and pushes. The host supplies the
 * room choice, selection state and unread total, and is locked afresh for each use.
 */
#include "im/home/ChatHomeTables.h"

#include "contacts/ChatConversation.h"
#include "core/Session.h"
#include "directory/QuelorDBUtils.h"
#include "im/home/GroupImageView.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "widgets/AlertView.h"
#include "widgets/ServerImage.h"

namespace nimbra::im {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr double kAvatarSide = 42.5;
const Rect kAvatarFrame(10, 10, kAvatarSide, kAvatarSide);

// One grey level serves for red, green and blue. The tag is how the fill methods find the label
// again in a reused cell.
std::shared_ptr<platform::Label> label(const Rect& frame, const Font& font, int grey, int tag) {
  auto view = std::make_shared<platform::Label>(frame);
  view->setBackgroundColor(Color::clear());
  view->setFont(font);
  view->setTextColor(Color::rgb255(grey, grey, grey));
  view->setTag(tag);
  return view;
}

}  // namespace

namespace {
// A person's round avatar: the directory's picture when it names one, the
// bundle's otherwise (and then nothing is asked of the server).
void showPersonAvatar(const std::shared_ptr<platform::ImageView>& avatar, const std::string& loginId) {
  const auto placeholder = platform::Image::named(kDefaultAvatarImage);
  const std::string header =
      platform::stringOf(QuelorDBUtils::querySingleDataHrmResource(loginId), "HeaderURL");
  if (!header.empty()) {
    auto& data = Session::current();
    setImageWithURL(avatar, data.textOf(data.getHeadUrlWithString(header)), placeholder, true, false);
  } else {
    // A reused cell may still be loading the previous person's picture, which would otherwise
    // arrive later and cover the placeholder.
    cancelCurrentImageLoad(avatar);
    avatar->setImage(placeholder);
  }
  avatar->setClipsToBounds(true);
  // Half the width as radius makes a square view a circle: 21.25 for the 42.5 avatar.
  avatar->layer().cornerRadius = avatar->bounds().size.width / 2;
}
}  // namespace

// The tables, the search bar and the host are kept as weak pointers, so every use has to lock them
// and cope with null. Without a chat manager given, the model works on the shared one.
ChatHomeTables::ChatHomeTables(platform::TableView::Ptr latelyTable, platform::TableView::Ptr groupTable,
                               std::shared_ptr<platform::SearchBar> searchBar, std::weak_ptr<ChatHomeHost> host,
                               std::shared_ptr<MessageData> chat)
    : latelyTable_(latelyTable),
      groupTable_(groupTable),
      searchBar_(searchBar),
      host_(std::move(host)),
      model_(chat ? std::move(chat) : MessageData::sharedInstance()) {}

ChatHomeTables::Ptr ChatHomeTables::attach(platform::TableView::Ptr latelyTable, platform::TableView::Ptr groupTable,
                                           std::shared_ptr<platform::SearchBar> searchBar,
                                           std::weak_ptr<ChatHomeHost> host, std::shared_ptr<MessageData> chat) {
  // The callbacks are wired here and not in the constructor, since a shared pointer to the object
  // exists only once it is built; recentReloaded needs that shared ownership too for its weak
  // pointer.
  auto tables = std::make_shared<ChatHomeTables>(latelyTable, groupTable, searchBar, std::move(host), std::move(chat));
  for (const auto& table : {latelyTable, groupTable}) {
    // Either table may be null; it is then left out and the other still works.
    if (!table) continue;
    table->setDataSource(tables);
    table->setDelegate(tables);
  }
  if (searchBar) searchBar->setDelegate(tables);
  return tables;
}

ChatHomeTables::Views ChatHomeTables::makeViews(double W, double height) {
  Views views;
  auto header = std::make_shared<platform::View>(Rect(0, 0, W, 40));
  views.searchBar = std::make_shared<platform::SearchBar>(Rect(0, 0, W, 40));
  views.searchBar->setPlaceholder(platform::localizedString("Search", ""));
  header->addSubview(views.searchBar);
  // The loop goes over the addresses of the two members, so each new table lands in the returned
  // struct.
  for (auto* table : {&views.latelyTable, &views.groupTable}) {
    *table = std::make_shared<platform::TableView>(Rect(0, 0, W, height));
    (*table)->setBackgroundColor(Color::clear());
    (*table)->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  }
  views.latelyTable->setTableHeaderView(header);
  views.groupTable->setHidden(true);
  return views;
}

// A table that is neither of the two has no rows, and the room table has none once the host is
// gone.
int ChatHomeTables::numberOfRows(platform::TableView& t, int) {
  if (&t == latelyTable_.lock().get()) return model_.recentCount();
  if (&t == groupTable_.lock().get()) {
    auto host = host_.lock();
    return host ? model_.roomCount(host->groupTheSelect()) : 0;
  }
  return 0;
}

// Gives back a reusable cell with its old contents still in it, or builds one with the avatar and
// three empty labels. The caller has to clear it.
platform::TableViewCell::Ptr ChatHomeTables::dequeueCell(platform::TableView& t) {
  if (auto cell = t.dequeueReusableCell(kCellIdentifier)) return cell;
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kCellIdentifier);
  auto content = cell->contentView();
  auto avatar = std::make_shared<platform::ImageView>(kAvatarFrame);
  avatar->setTag(kAvatarTag);
  content->addSubview(avatar);
  // Text starts at x = 62.5, and each line is half the avatar high (21.25): the name runs from y =
  // 10 to 31.25, the message from there to 52.5, level with the avatar's bottom edge.
  const double textX = kAvatarSide + 20, half = kAvatarSide / 2;
  content->addSubview(label(Rect(textX, 10, 190, half), Font::named("MicrosoftYaHei-Bold", 17), 62, kNameTag));
  content->addSubview(label(Rect(textX, half + 10, 190, half), Font::named("MicrosoftYaHei", 13), 171, kMessageTag));
  // The time label ends 10 short of the right edge: in a table 320 wide it covers x = 250 to 310.
  // The width is read when the cell is built, not on reuse.
  auto time = label(Rect(t.bounds().size.width - 70, 10, 60, half), Font::named("MicrosoftYaHei", 13), 171, kTimeTag);
  time->setTextAlignment(platform::TextAlignment::Right);
  content->addSubview(time);
  return cell;
}

platform::TableViewCell::Ptr ChatHomeTables::cellForRow(platform::TableView& t, const platform::IndexPath& path) {
  auto cell = dequeueCell(t);
  auto content = cell->contentView();
  // Separator and badge are added afresh for each row, so the old ones must go or they would pile
  // up in a reused cell. The inner loop repeats until no view with the tag is left.
  for (int tag : {kSeparatorTag, UnreadBadge::kNumberTag, UnreadBadge::kManyTag}) {
    while (auto old = content->viewWithTag(tag)) old->removeFromSuperview();
  }
  // Blank texts matter where no fill follows, and for rooms, which never set the time: a recent
  // chat's text would otherwise stay visible.
  for (int tag : {kNameTag, kMessageTag, kTimeTag}) {
    if (auto text = std::dynamic_pointer_cast<platform::Label>(content->viewWithTag(tag))) text->setText("");
  }
  auto avatar = std::dynamic_pointer_cast<platform::ImageView>(content->viewWithTag(kAvatarTag));
  avatar->removeAllSubviews();

  const bool recent = &t == latelyTable_.lock().get();
  const int count = recent ? model_.recentCount() : numberOfRows(t, 0);
  // The line under the last row starts at the table's edge, the others 10 in: with three rows,
  // rows 0 and 1 start at x = 10 and row 2 at 0. With no rows the frame is empty.
  auto separator = std::make_shared<platform::View>(
      count == 0 ? Rect() : Rect(path.row == count - 1 ? 0 : 10, 62, t.bounds().size.width, 0.5));
  separator->setBackgroundColor(Color::rgb255(212, 212, 212));
  separator->setTag(kSeparatorTag);
  content->addSubview(separator);

  if (recent) {
    // The model gives null for a row it does not have; the cell then stays blank.
    if (const LatelyRow* row = model_.recentRow(path.row)) fillRecent(*cell, *row);
  } else if (auto host = host_.lock()) {
    const auto* rooms = model_.rooms(host->groupTheSelect());
    // The rooms are looked up again here, so the row is checked against the list as it stands now
    // before it is used as an index.
    if (rooms && path.row >= 0 && path.row < static_cast<int>(rooms->size())) fillRoom(*cell, (*rooms)[path.row]);
  }
  return cell;
}

// Expects a cell that cellForRow has cleared: the badge is only added here, and a row without one
// relies on the old badge being gone.
void ChatHomeTables::fillRecent(platform::TableViewCell& cell, const LatelyRow& row) {
  auto content = cell.contentView();
  auto avatar = std::dynamic_pointer_cast<platform::ImageView>(content->viewWithTag(kAvatarTag));
  std::dynamic_pointer_cast<platform::Label>(content->viewWithTag(kNameTag))->setText(row.name);
  std::dynamic_pointer_cast<platform::Label>(content->viewWithTag(kMessageTag))
      ->setText(RecentChats::messageLine(row));
  switch (RecentChats::avatarOf(row)) {
    case RecentAvatar::Person:
      showPersonAvatar(avatar, row.loginid);
      break;
    case RecentAvatar::Broadcast:
      // As with a person's placeholder, a load begun for the cell's previous row must not replace
      // this picture.
      cancelCurrentImageLoad(avatar);
      avatar->setImage(platform::Image::named(kBroadcastImage));
      avatar->setClipsToBounds(true);
      avatar->layer().cornerRadius = avatar->bounds().size.width / 2;
      break;
    case RecentAvatar::Composite:
      showComposite(avatar, RecentChats::members(row.members));
      break;
  }
  std::dynamic_pointer_cast<platform::Label>(content->viewWithTag(kTimeTag))
      ->setText(RecentChats::intervalSinceNow(row.msgtime, platform::Clock::now()));

  // No value means no badge view at all.
  if (auto badge = RecentChats::badge(row.unreadCount)) {
    auto view = std::make_shared<platform::BadgeView>();
    view->setFont(Font::boldSystemFont(10));
    view->setText(badge->text);
    view->setTextColor(Color::white());
    view->setBadgeColor(Color::rgb255(255, 0, 0));
    view->setFrameColor(Color::rgb255(255, 0, 0));
    view->setTag(badge->tag);
    const Rect frame = view->frame();
    // Centres the badge on the avatar's top right corner, (52.5, 10), whatever its size: a badge
    // 20 by 20 stands at x = 42.5, y = 0.
    view->setFrame(Rect(kAvatarFrame.origin.x + kAvatarSide - frame.size.width / 2,
                        kAvatarFrame.origin.y - frame.size.height / 2, frame.size.width, frame.size.height));
    content->addSubview(view);
  }
}

// Sets name, picture and message line; the time label keeps the blank text from cellForRow.
void ChatHomeTables::fillRoom(platform::TableViewCell& cell, const RoomRecord& room) {
  auto content = cell.contentView();
  std::dynamic_pointer_cast<platform::Label>(content->viewWithTag(kNameTag))->setText(room.displayName());
  showComposite(std::dynamic_pointer_cast<platform::ImageView>(content->viewWithTag(kAvatarTag)), room.users);
  std::dynamic_pointer_cast<platform::Label>(content->viewWithTag(kMessageTag))->setText(model_.roomLine(room));
}

void ChatHomeTables::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  // The highlight goes first, so that it also disappears when the tap opens nothing.
  t.deselectRow(path, true);
  auto host = host_.lock();
  // While people are being ticked for a discussion, a tap on a chat must not leave the screen.
  if (!host || host->selectViewShow()) return;
  std::optional<ChatTarget> target;
  if (&t == latelyTable_.lock().get()) {
    target = model_.openRecent(path.row);
  } else if (&t == groupTable_.lock().get()) {
    target = model_.openRoom(host->groupTheSelect(), path.row);
  }
  if (target) open(*target);
}

// Sets up the whole screen before it is pushed. Nothing happens once the host is gone.
void ChatHomeTables::open(const ChatTarget& target) {
  auto host = host_.lock();
  if (!host) return;
  auto screen =
      platform::ClassRegistry::shared().create<contacts::ChatConversation>(contacts::ChatConversation::kClassName);
  if (!screen) {
    // The client has no conversation screens: the tap says so.
    AlertView::alertWithMessage(platform::localizedString("ChatScreenMissing"));
    return;
  }
  screen->setToJID(target.toJID);
  screen->setChatType(target.chatType);
  // Creator, members and group name are set for the remaining chat types only; on a single or
  // broadcast chat those setters are not called.
  if (target.chatType != kChatSingle && target.chatType != kChatBroadcast) {
    screen->setCreator(target.creator);
    screen->setMembersArr(target.members);
    screen->setGroupName(target.groupName);
  }
  // The screen gets just the user part of the session's own JID.
  screen->setCurrentlyUser(userPart(model_.chat().session().myJID));
  screen->setAllUnreadCount(host->allUnreadCount());
  auto home = host->chatHomeController();
  screen->setPersonListVC(home);
  screen->setIsRegister(false);
  // Keeping the controller here holds on to the last opened screen until another replaces it, and
  // messageVC() returns it.
  messageVC_ = screen->viewController();
  host->setMessageVC(messageVC_);
  // The home may itself be a navigation controller; otherwise the one it sits in is used. With
  // neither, nothing is pushed.
  auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(home);
  if (!navigation && home) navigation = home->navigationController();
  if (navigation) navigation->pushViewController(messageVC_, true);
}

// Takes the focus from the search bar and clears the host's flag, which theTableHandTap reads.
// Each half works without the other.
void ChatHomeTables::closeKeyboard() {
  if (auto search = searchBar_.lock()) search->resignFirstResponder();
  if (auto host = host_.lock()) host->setShowKeyboard(false);
}

void ChatHomeTables::theTableHandTap() {
  auto host = host_.lock();
  if (host && host->showKeyboard()) closeKeyboard();
}

void ChatHomeTables::scrollViewWillBeginDragging(platform::ScrollView& s) {
  // Drags of the room table are ignored; only the recent table carries the search bar.
  if (&s != latelyTable_.lock().get()) return;
  theTableHandTap();
}

void ChatHomeTables::reloadRecent() {
  if (auto table = latelyTable_.lock()) table->reloadData();
}

void ChatHomeTables::recentReloaded() {
  auto search = searchBar_.lock();
  // With no search text the full list is what should show, so the table just reloads, without the
  // once-a-frame limit.
  if (!search || search->text().empty()) return reloadRecent();
  // A search is due at the end of this frame already: it takes this list.
  if (searchAgainDue_) return;
  // What is left of the frame since the last repeated search. If that was at 10.000 s, a call at
  // 10.005 waits about 0.012 s and one at 10.020 searches at once. The initial -1 means none has
  // run yet, so there is no wait.
  const double wait = searchedAgainAt_ < 0 ? 0 : searchedAgainAt_ + kSearchAgainAfter - platform::Clock::now();
  if (wait <= 0) return searchAgain();
  // Set before the delay starts, so further calls in this frame return early and share the one
  // search.
  searchAgainDue_ = true;
  // The delayed block must not keep this object alive; if it is gone by then, the block does
  // nothing.
  std::weak_ptr<ChatHomeTables> weak = weak_from_this();
  (void)platform::dispatchAfter(wait, [weak] {
    auto self = weak.lock();
    if (!self) return;
    // Cleared before searching, so that a later reload can book the next search.
    self->searchAgainDue_ = false;
    self->searchAgain();
  });
}

// Reads the text anew, because it may have changed or been emptied during the wait; if empty, the
// table reloads without a search. The time is noted either way and starts the next frame's limit.
void ChatHomeTables::searchAgain() {
  searchedAgainAt_ = platform::Clock::now();
  auto search = searchBar_.lock();
  if (search && !search->text().empty()) model_.seachLatelyRegister(search->text());
  reloadRecent();
}

void ChatHomeTables::searchBarTextDidBeginEditing(platform::SearchBar&) {
  if (auto host = host_.lock()) host->setShowKeyboard(true);
}

// Typing searches at once on every change and leaves searchedAgainAt_ alone, so only searches
// repeated by recentReloaded are spaced out.
void ChatHomeTables::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  if (text.empty()) {
    // The full list comes back, and the chat home reloads the table when
    // the chat manager tells it.
    model_.chat().loadLatelyPersonList();
    return;
  }
  model_.seachLatelyRegister(text);
  reloadRecent();
}

void ChatHomeTables::searchBarSearchButtonClicked(platform::SearchBar& bar) {
  model_.seachLatelyRegister(bar.text());
  reloadRecent();
  closeKeyboard();
}

// Leaving the bar applies its text once more, so the rows match it. An empty text is not searched
// for, and the keyboard state is cleared in both cases.
void ChatHomeTables::searchBarTextDidEndEditing(platform::SearchBar& bar) {
  if (!bar.text().empty()) {
    model_.seachLatelyRegister(bar.text());
    reloadRecent();
  }
  closeKeyboard();
}

}  // namespace nimbra::im
