#pragma once
// Room member lists kept on the device: the "Members" store, one table
// "Members" of one text column `users` (a member list as the caller
// spells it). A list is stored once: inserting one already there does
// nothing. The table is made with the first insert.
//
// Writes go through the engine's writer like every chat store (a crash
// loses what had not landed); a check reads the file after the writes
// handed over have landed.
//
// Main thread only.
#include <string>

#include "im/ChatStores.h"
#include "im/StoreWriter.h"

namespace nimbra::im {

class MembersStore {
 public:
  explicit MembersStore(ChatStores& stores) : stores_(stores) {}

  // The store file, folders made; "" without a login id.
  std::string groupMembersSqlitePath() { return stores_.file(ChatStores::Store::Members); }
  // Stores `users` unless a row holds the same text; `done` (optional)
  // gets the outcome when it landed.
  void insertGroupMembersIntoSqlite(const std::string& users, StoreWriter::Done done = {});
  // An empty list.
  void saveGroupMembers(StoreWriter::Done done = {}) { insertGroupMembersIntoSqlite("", std::move(done)); }
  // Whether a row holds exactly `users`.
  bool checkIshasGroup(const std::string& users);

 private:
  ChatStores& stores_;
};

}  // namespace nimbra::im
