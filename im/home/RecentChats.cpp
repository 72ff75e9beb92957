#include "im/home/RecentChats.h"

#include "im/home/ChatHomeModel.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/Dates.h"
#include "platform/base/Strings.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "core/text/WorkCenterUtility.h"
#include "directory/QuelorDBUtils.h"

namespace nimbra::im {

namespace {

std::vector<std::string> splitAt(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

}  // namespace

RecentChats::RecentChats(std::shared_ptr<MessageData> chat) : chat_(std::move(chat)) {}

const LatelyRow* RecentChats::recentRow(int row) const {
  if (row < 0 || row >= recentCount()) return nullptr;
  return &chat_->recents().latelyArr[static_cast<size_t>(row)];
}

const std::vector<RoomRecord>* RecentChats::rooms(int groupTheSelect) const {
  switch (groupTheSelect) {
    case 0: return &chat_->rooms().allArr;
    case 1: return &chat_->rooms().groupArr;
    case 2: return &chat_->rooms().teamArr;
    default: return nullptr;
  }
}

int RecentChats::roomCount(int groupTheSelect) const {
  const auto* list = rooms(groupTheSelect);
  return list ? static_cast<int>(list->size()) : 0;
}

std::optional<UnreadBadge> RecentChats::badge(int64_t unreadCount) {
  if (unreadCount >= 100) return UnreadBadge{"99+", UnreadBadge::kManyTag};
  if (unreadCount >= 1) return UnreadBadge{std::to_string(unreadCount), UnreadBadge::kNumberTag};
  return std::nullopt;
}

std::string RecentChats::messageLine(const LatelyRow& row) {
  if (row.chatType == kChatSingle) return row.msg;
  if (row.msg.empty()) return "";
  // A writer the directory does not know (yet): the text alone, not ": …".
  if (row.resource.empty()) return row.msg;
  return row.resource + ": " + row.msg;
}

std::string RecentChats::roomLine(const RoomRecord& room) const {
  auto refusal = chat_->joinRefusal(room.id);
  return refusal ? platform::localizedString("Not joined", "") + ": " + *refusal : std::string();
}

RecentAvatar RecentChats::avatarOf(const LatelyRow& row) {
  if (row.chatType == kChatSingle) return RecentAvatar::Person;
  if (row.chatType == kChatBroadcast) return RecentAvatar::Broadcast;
  return RecentAvatar::Composite;
}

std::vector<std::string> RecentChats::members(const std::string& joined) { return splitAt(joined, ","); }

std::string RecentChats::intervalSinceNow(const std::string& time, double now) {
  // One rule for every chat row's time, through the string table.
  return ChatHomeModel::intervalSinceNow(time, now);
}

std::string RecentChats::ownDomain() const {
  const std::string& jid = chat_->session().myJID;
  const size_t at = jid.find('@');
  if (at == std::string::npos) return "";
  const size_t slash = jid.find('/', at);
  return jid.substr(at + 1, slash == std::string::npos ? std::string::npos : slash - at - 1);
}

std::string RecentChats::ownResource() const {
  const std::string& jid = chat_->session().myJID;
  const size_t slash = jid.find('/', jid.find('@') == std::string::npos ? 0 : jid.find('@'));
  return slash == std::string::npos ? "" : jid.substr(slash + 1);
}

std::optional<ChatTarget> RecentChats::openRecent(int row) {
  const LatelyRow* found = recentRow(row);
  if (!found) return std::nullopt;
  // A copy: writing the row back reloads the list under it.
  const LatelyRow record = *found;
  if (record.unreadCount > 0) {
    LatelyRow read = record;
    read.unreadCount = 0;
    chat_->latelyMessageInsert({read});
  }
  ChatTarget target;
  target.chatType = record.chatType;
  if (record.chatType == kChatSingle || record.chatType == kChatBroadcast) {
    target.toJID = record.loginid + "@" + ownDomain() + "/" + ownResource();
  } else {
    target.toJID = record.loginid + "@conference." + ownDomain();
    target.creator = record.creator;
    target.members = members(record.members);
    target.groupName = record.groupName;
  }
  return target;
}

std::optional<ChatTarget> RecentChats::openRoom(int groupTheSelect, int row) {
  const auto* list = rooms(groupTheSelect);
  if (!list || row < 0 || row >= static_cast<int>(list->size())) return std::nullopt;
  const RoomRecord room = (*list)[static_cast<size_t>(row)];
  chat_->checkUnreadCount(room.id);
  ChatTarget target;
  target.toJID = room.id + "@conference." + ownDomain();
  target.chatType = room.type;
  if (room.name.find("|||") != std::string::npos) {
    const auto parts = splitAt(room.name, "|||");
    target.groupName = parts[0];
    target.creator = parts.size() > 1 ? parts[1] : "";
  } else {
    target.groupName = room.name;
    target.creator = room.name;
  }
  target.members = room.users;
  return target;
}

void RecentChats::seachLatelyRegister(const std::string& text) {
  const auto& recents = chat_->recents();
  // The names found for this text hold while the set of names does (a
  // conversation moving to the top changes only their order): a search
  // run again for each list published reads the index only when a name
  // came or went, or the text changed.
  if (!index_ || recents.namesVersion() != indexedVersion_) {
    std::vector<std::string> sorted(recents.nameArr.begin(), recents.nameArr.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (!index_ || sorted != indexedNames_) {
      // Made from the keys kept for each name: its pinyin is read through
      // the transliterator once.
      std::unordered_map<std::string, NameKeys> kept;
      directory::PeopleIndex::Builder keys(sorted.size());
      for (const std::string& name : sorted) {
        auto known = keysOfNames_.find(name);
        NameKeys made = known != keysOfNames_.end()
                            ? std::move(known->second)
                            : NameKeys{directory::foldForSearch(name),
                                       directory::foldForSearch(QuelorDBUtils::initialsOfName(name).value_or("")),
                                       directory::foldPinyin(WorkCenterUtility::convertChineseToPingyin(name))};
        keys.add(made.name, made.initials, made.pinyin, {}, {});
        kept.emplace(name, std::move(made));
      }
      keysOfNames_ = std::move(kept);
      index_ = keys.finish();
      indexedNames_ = std::move(sorted);
      foundText_.reset();
    }
    indexedVersion_ = recents.namesVersion();
  }
  if (foundText_ != text) {
    found_.clear();
    for (uint32_t at : index_->find(text, directory::SearchFields::NameAndPinyin)) found_.insert(indexedNames_[at]);
    foundText_ = text;
  }
  // Each name found once, at the place of its first occurrence (oldest
  // first).
  std::vector<std::string> matching;
  if (!found_.empty()) {
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : recents.nameArr)
      if (found_.count(name) && seen.insert(name).second) matching.push_back(name);
  }
  chat_->showRecentSearch(queryLatelyChat(matching));
}

std::vector<LatelyRow> RecentChats::queryLatelyChat(const std::vector<std::string>& names) {
  // The recent chats as the chat manager holds them (the file's rows, and
  // the writes on their way to it): no read of the file, no wait for its
  // writer.
  return chat_->recentRowsNamed(names);
}

}  // namespace nimbra::im
