#pragma once
// The stored conversations by kind, as the chat history lists them: the
// rows of the recent-chat store "Lately" of one kind, read afresh at every
// choice of a tab. Without views; main thread only.
#include <string>
#include <vector>

#include "im/MessageData.h"
#include "im/home/RecentChats.h"

namespace nimbra::im {

// The history's tabs, in order.
enum class HistoryKind : int { Contacts = 0, GroupsDiscussion = 1, Discussion = 2, Broadcast = 3 };

class ChatHistory {
 public:
  static constexpr int kKinds = 4;
  // The title key of each tab.
  static const char* titleKey(int kind);
  // The chat type each tab lists ("single", "group", "room", "广播").
  static const char* chatTypeOf(int kind);

  // The conversations of `kind` in the store at `latelyPath`: broadcasts in
  // the store's order, the others newest first. None for a kind outside
  // the four, a path that is empty or names no file, or a store that does
  // not open.
  static std::vector<LatelyRow> load(const std::string& latelyPath, int kind);

  // The last-message line: the message alone on the contacts tab, else
  // "<sender>: <message>" (nothing without a message).
  static std::string messageLine(int kind, const LatelyRow& row);
  // What a row reopens, read-only: the address is the login id and "@ "
  // (the screen reads the stored records by the login id alone).
  static ChatTarget reopen(const LatelyRow& row);
};

}  // namespace nimbra::im
