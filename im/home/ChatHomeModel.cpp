/*
 * Keeps the state behind the chat home (tab, titles, group choice, selected people) and computes
 * from it what the screen shows or opens, without touching a view. A chosen row stores a name that
 * the title then prefers over its default. Selecting people fills two lists, the persons and their
 * login ids; decide() reads the login ids and answers with a single chat, a room to reuse or a
 * room to create. The remaining functions depend on their arguments alone, apart from
 * translations.
 */
#include "im/home/ChatHomeModel.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "im/ChatTimes.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"

namespace nimbra::im {

namespace {

std::string L(const char* key) { return platform::localizedString(key, ""); }

// A decimal text as an integer; anything else is 0.
int64_t integerOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  // Parsing stops at the first character that is no digit, and a number too large for 64 bits
  // gives 0. As 0 is also a real id, callers test isInteger() first.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? value : 0;
}

bool isInteger(std::string_view text) {
  int64_t value = 0;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text after leading spaces must be the number: "12" and "-3" pass, while "12a", an
  // empty text and a number beyond 64 bits do not.
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Equal texts match even when they are not numbers; otherwise both must be integers, or two
// different words would meet at 0.
bool sameId(const std::string& a, const std::string& b) {
  if (a == b) return true;
  return isInteger(a) && isInteger(b) && integerOf(a) == integerOf(b);
}

}  // namespace

// ---- tabs and title ----------------------------------------------------------

bool ChatHomeModel::switchTab(int k) {
  // While hidepopover is set the tab stays as it was, and the caller learns from false that
  // nothing changed.
  if (hidepopover) return false;
  theSelect = k;
  return true;
}

std::string ChatHomeModel::sessionTitle(bool online) {
  // Plain text, never a format: a translation holding "%" shows as it is.
  return L(online ? chathome::kTitleOnline : chathome::kTitleOffline);
}

std::string ChatHomeModel::titleText(bool online) const {
  if (theSelect == kContacts) return titleName.empty() ? L(chathome::kPeoples) : titleName;
  if (theSelect == kGroups) return groupTitle.empty() ? L(chathome::kAll) : groupTitle;
  return sessionTitle(online);
}

platform::Rect ChatHomeModel::titleFrame(double width, double textWidth, double textHeight, double reserve) {
  const double y = (kBarHeight - textHeight) / 2;
  // With a width of 320 and a reserve of 108, a text 100 wide is centred at x 110. One of 212 or
  // more starts at 54 and is held to 212.
  if (textWidth < width - reserve) return {(width - textWidth) / 2, y, textWidth, textHeight};
  return {54, y, width - reserve, textHeight};
}

// ---- the group list ------------------------------------------------------------

double ChatHomeModel::groupListHeight(size_t rows) {
  // The list grows to five rows and stays at that height from the sixth on.
  return rows < 6 ? kListRowHeight * static_cast<double>(rows) : kListRowHeight * 5;
}

std::vector<std::string> ChatHomeModel::groupRows(size_t all, size_t groups, size_t discussions) {
  // The order is that of groupTheSelect: 0 all, 1 groups, 2 discussions. Twelve rooms under "All"
  // read "All (12)".
  auto row = [](const char* key, size_t n) { return L(key) + " (" + std::to_string(n) + ")"; };
  return {row(chathome::kAll, all), row(chathome::kGroupsDiscussion, groups), row(chathome::kDiscussion, discussions)};
}

bool ChatHomeModel::takeContactGroups(const std::vector<std::string>& rows) {
  // The rows count as contact groups when one contains the translated word. An empty translation
  // must not match, because an empty text is found in every row and any list would then replace
  // linkmanArr.
  const std::string peoples = L(chathome::kPeoples);
  const bool contacts = std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
    return !peoples.empty() && row.find(peoples) != std::string::npos;
  });
  if (contacts) linkmanArr = rows;
  return contacts;
}

bool ChatHomeModel::chooseRow(int row, const std::string& name) {
  // The groups tab keeps both index and name, the contacts tab the name only; on another tab
  // nothing changes and the result is false.
  if (theSelect == kGroups) {
    groupTheSelect = row;
    groupTitle = name;
    return true;
  }
  if (theSelect == kContacts) {
    titleName = name;
    return true;
  }
  return false;
}

// ---- the unread badge -------------------------------------------------------------

int64_t ChatHomeModel::unreadTotal(const RecentRows& rows) {
  int64_t total = 0;
  for (const auto& row : rows) total += row.unreadCount;
  return total;
}

std::string ChatHomeModel::badgeText(int64_t total) {
  if (total <= 0) return "";
  // 99 is still written out, 100 becomes "99+".
  if (total >= 100) return "99+";
  return std::to_string(total);
}

bool ChatHomeModel::conversationHearsTotal(bool atPersonList, const std::string& lastFrom,
                                           const std::string& chatJID) {
  if (atPersonList) return false;
  // Only the part before "@" is compared, or the whole address when it has none. For "ann@host" a
  // last message from "ann" gives false, one from "bob" true.
  return lastFrom != chatJID.substr(0, chatJID.find('@'));
}

// ---- the selection ------------------------------------------------------------------

std::vector<std::string> ChatHomeModel::getSelectedPersonId() const {
  std::vector<std::string> ids;
  // A null entry or a missing id gives an empty text, so the result lines up with
  // selectedPersonsArray by position.
  for (const auto& p : selectedPersonsArray) ids.push_back(p ? p->uId().value_or("") : "");
  return ids;
}

void ChatHomeModel::removeSelectedPersonsWithId(int64_t id) {
  std::erase_if(selectedPersonsArray, [id](const QuelorPersonModePtr& p) {
    // Null entries are dropped along the way. An id that is no integer stays, since it would
    // otherwise be read as 0 and go with id 0.
    return !p || (isInteger(p->uId().value_or("")) && integerOf(p->uId().value_or("")) == id);
  });
}

// Works as a toggle: true when the person was added, false when a selected one was taken out again
// or the pointer is null.
bool ChatHomeModel::addSelectedPerson(const QuelorPersonModePtr& person) {
  if (!person) return false;
  const std::string id = person->uId().value_or("");
  const std::string login = person->loginid().value_or("");
  const auto ids = getSelectedPersonId();
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
    // Every entry of that person goes ("7" and "007" are one id).
    std::erase_if(selectedPersonsArray, [&](const QuelorPersonModePtr& p) { return sameId(p->uId().value_or(""), id); });
    // One occurrence of the login id goes, matching the one that was added with the person.
    if (auto it = std::find(selectLoginIdArr.begin(), selectLoginIdArr.end(), login); it != selectLoginIdArr.end())
      selectLoginIdArr.erase(it);
    return false;
  }
  selectedPersonsArray.push_back(person);
  // An empty login id never counts.
  if (!login.empty()) selectLoginIdArr.push_back(login);
  return true;
}

void ChatHomeModel::clearSelection() {
  // The click marks sit on the person objects, so they are reset before the list lets go of them.
  for (const auto& p : selectedPersonsArray)
    if (p) p->setIsClicked(std::nullopt);
  selectedPersonsArray.clear();
  selectLoginIdArr.clear();
}

std::optional<RoomRecord> ChatHomeModel::reusableGroup(const std::vector<RoomRecord>& teams,
                                                       const std::vector<std::string>& members) {
  // Compared as sets, so order and repeats do not matter: members a, b match a room of b, a, a but
  // not one of a, b, c. The first match wins.
  const std::set<std::string> wanted(members.begin(), members.end());
  for (const auto& team : teams) {
    // A room without listed users is passed over; it would otherwise match an empty member list.
    if (team.users.empty()) continue;
    if (std::set<std::string>(team.users.begin(), team.users.end()) == wanted) return team;
  }
  return std::nullopt;
}

// With ann and bob selected by cy, the name joins the two chosen people and the members are ann,
// bob, cy. An empty selection returns the Decision as constructed.
ChatHomeModel::Decision ChatHomeModel::decide(const std::string& ownLogin, const std::vector<RoomRecord>& teams,
                                              const NameOf& nameOf) const {
  Decision d;
  if (selectLoginIdArr.empty()) return d;
  if (selectLoginIdArr.size() == 1) {
    d.kind = Decision::Single;
    d.loginId = selectLoginIdArr.front();
    return d;
  }
  for (const auto& login : selectLoginIdArr) {
    std::string name = nameOf ? nameOf(login) : "";
    // Someone without a known name appears under the login id, so no part of the joined name is
    // blank.
    if (name.empty()) name = login;
    d.name += (d.name.empty() ? "" : "、") + name;
  }
  d.members = selectLoginIdArr;
  // The own login joins after the name is built and before rooms are compared, because a room's
  // users are matched against the full membership. It is not added twice.
  if (std::find(d.members.begin(), d.members.end(), ownLogin) == d.members.end()) d.members.push_back(ownLogin);
  if (auto room = reusableGroup(teams, d.members)) {
    d.kind = Decision::Reuse;
    d.room = *room;
  } else {
    d.kind = Decision::Create;
  }
  return d;
}

// ---- opening chats -----------------------------------------------------------------

ChatHomeModel::RoomOpener ChatHomeModel::roomCreatedOpener(const std::string& style, bool isThisFile) {
  // isThisFile matters for "room" alone; a "group" goes to the delegate either way.
  if (style == "group") return RoomOpener::Delegate;
  if (style == "room") return isThisFile ? RoomOpener::Home : RoomOpener::Delegate;
  return RoomOpener::Nobody;
}

ChatHomeModel::Opening ChatHomeModel::singleChat(const std::string& loginId, const std::string& ownJID,
                                                int64_t allUnread, bool fromBar) {
  Opening o;
  o.chatType = kChatSingle;
  // The own domain: between "@" and "/" ("" without "@").
  const size_t at = ownJID.find('@');
  const std::string domain = at == std::string::npos ? "" : domainPart(ownJID);
  // With the own address "me@host/pc", login id "ann" becomes "ann@host/pc".
  o.toJID = loginId + "@" + domain + "/" + resourcePart(ownJID);
  o.allUnreadCount = static_cast<int>(allUnread);
  if (!fromBar) o.currentlyUser = userPart(ownJID);
  return o;
}

ChatHomeModel::Opening ChatHomeModel::roomChat(const std::string& roomJid, const std::string& ownJID,
                                              const RoomRecord* room, const std::string& teamName,
                                              const std::vector<std::string>& creationMembers) {
  Opening o;
  o.toJID = roomJid;
  o.chatType = kChatRoom;
  const std::string own = userPart(ownJID);
  o.currentlyUser = own;
  // A known room supplies its own name, creator and users, with the own login standing in for an
  // empty creator. Without a record the values used to create the room serve, and the own user is
  // the creator.
  if (room) {
    o.groupName = room->displayName();
    o.creator = room->creator.empty() ? own : room->creator;
    o.members = room->users;
  } else {
    o.groupName = teamName;
    o.creator = own;
    o.members = creationMembers;
  }
  o.allUnreadCount = 0;
  return o;
}

// ---- time texts -------------------------------------------------------------------

std::string ChatHomeModel::intervalSinceNow(const std::string& time, double now) {
  // The day is named as the conversation's time labels name it; the
  // recent chats add the clock time on the same day only.
  const ChatDay day = chatDay(time, now);
  switch (day.kind) {
    case ChatDay::Kind::ShortDate:
      return chatShortDate(time);
    case ChatDay::Kind::Today:
      // From "2024-05-01 09:30:00" this takes " 09:30", with the space before the hour. The length
      // test keeps the cut inside the text; a shorter one shows its short date.
      return time.size() >= 16 ? time.substr(10, 6) : chatShortDate(time);
    case ChatDay::Kind::Yesterday:
      return L("Yesterday");
    case ChatDay::Kind::Weekday:
      return L(weekdayKey(day.weekday));
  }
  return chatShortDate(time);
}

}  // namespace nimbra::im
