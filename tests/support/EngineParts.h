#pragma once
// The tests' door to the chat engine's parts: a test that stands in for a
// server or for a state the stores hold (online without a stream, an own
// address, a room list, an acknowledgement) changes the part that holds
// it here. Product code reads the parts (MessageData::session(), …) and
// changes them through MessageData's operations only.
#include "im/MessageData.h"

namespace nimbra::im {

struct EngineParts {
  static ChatSession& session(MessageData& engine) { return engine.session_; }
  static ChatRooms& rooms(MessageData& engine) { return engine.rooms_; }
  static RecentChatStore& recents(MessageData& engine) { return engine.recents_; }
  static MessageRecordStore& records(MessageData& engine) { return engine.records_; }
  static MessageReceiver& receiver(MessageData& engine) { return engine.receiver_; }
  static ChatStores& stores(MessageData& engine) { return engine.stores_; }
};

}  // namespace nimbra::im
