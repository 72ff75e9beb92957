#pragma once
// What the chat home's recent-chat and room tables show and do, without
// views: the texts of a row (message line, time, unread badge), which
// avatar it gets, the conversation a tapped row opens, and the search of
// the recent chats by name, full pinyin or pinyin initials, as the
// contacts search people (directory/PeopleSearch.h).
//
// The rows are the chat manager's own lists (latelyArr, allArr, groupArr,
// teamArr), read afresh at every call: the manager replaces them whenever a
// message arrives or the room list comes, so a row asked for may no longer
// be there. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "directory/PeopleSearch.h"
#include "im/MessageData.h"

namespace nimbra::im {

// The unread badge of a row: its text and the tag its view carries.
struct UnreadBadge {
  static constexpr int kNumberTag = 400;
  static constexpr int kManyTag = 500;
  std::string text;
  int tag = 0;
  bool operator==(const UnreadBadge&) const = default;
};

// What a recent-chat row shows as its avatar.
enum class RecentAvatar { Person, Broadcast, Composite };

// The conversation a tapped row opens, as the conversation screen is set.
struct ChatTarget {
  std::string toJID;
  std::string chatType;
  // Rooms and groups only (empty for single chats and broadcasts).
  std::string groupName, creator;
  std::vector<std::string> members;
  bool operator==(const ChatTarget&) const = default;
};

class RecentChats {
 public:
  static constexpr double kRowHeight = 62.5;

  explicit RecentChats(std::shared_ptr<MessageData> chat);
  MessageData& chat() const { return *chat_; }

  // ---- rows ----------------------------------------------------------------
  int recentCount() const { return static_cast<int>(chat_->recents().latelyArr.size()); }
  const LatelyRow* recentRow(int row) const;
  // The room list of a room-table choice: 0 all rooms, 1 groups, 2
  // discussions; null for any other choice.
  const std::vector<RoomRecord>* rooms(int groupTheSelect) const;
  int roomCount(int groupTheSelect) const;

  // ---- texts of a row ------------------------------------------------------
  // None for no unread message; the count up to 99; "99+" from 100.
  static std::optional<UnreadBadge> badge(int64_t unreadCount);
  // A single chat shows the message alone; others "<sender>: <message>",
  // nothing when there is no message.
  static std::string messageLine(const LatelyRow& row);
  // Under a room's name: why the user is not in it, while its join is
  // refused (the engine tries again); nothing otherwise.
  std::string roomLine(const RoomRecord& room) const;
  static RecentAvatar avatarOf(const LatelyRow& row);
  // The member login ids of a row ("members" split at ",").
  static std::vector<std::string> members(const std::string& joined);
  // The time text of a stored "yyyy-MM-dd HH:mm:ss" seen at `now`: " HH:mm"
  // the same weekday, "Yesterday", a weekday name within five days,
  // otherwise "yy-MM-dd" (also for a time in the future).
  static std::string intervalSinceNow(const std::string& time, double now);

  // ---- opening ---------------------------------------------------------------
  // The conversation of recent row `row`; a row with unread messages is
  // written back read first. None for a row beyond the list.
  std::optional<ChatTarget> openRecent(int row);
  // The conversation of room `row` of the chosen room list, marked read.
  std::optional<ChatTarget> openRoom(int groupTheSelect, int row);

  // ---- search --------------------------------------------------------------
  // Shows the recent chats whose name holds `text`, or whose pinyin does,
  // as the contacts find a person: the full pinyin run together or with
  // its blanks ("weisi", "wei si"), the initials ("ws"), letter case
  // ignored. Oldest first; conversations that bear one name follow each
  // other. The unread counts of the ones found are refreshed from the
  // store.
  void seachLatelyRegister(const std::string& text);
  // The stored rows of each name in turn, in the store's order.
  std::vector<LatelyRow> queryLatelyChat(const std::vector<std::string>& names);

 private:
  std::string ownDomain() const;
  std::string ownResource() const;
  std::shared_ptr<MessageData> chat_;
  // The search keys of the recent chats' names, each name once in the
  // order of its text, made again only when a name comes or goes; each
  // name's keys (its pinyin read through the transliterator) are kept
  // while it is among them. The names the last text found, while the names
  // and the text stay.
  struct NameKeys {
    std::string name, initials, pinyin;
  };
  std::vector<std::string> indexedNames_;
  uint64_t indexedVersion_ = 0;
  std::unordered_map<std::string, NameKeys> keysOfNames_;
  std::shared_ptr<const directory::PeopleIndex> index_;
  std::optional<std::string> foundText_;
  std::unordered_set<std::string> found_;
};

}  // namespace nimbra::im
