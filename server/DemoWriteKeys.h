#pragma once
// Writes a client sends under a key of its own (the request's "writekey":
// a schedule entry, a micro-blog entry or comment): the demo server stores
// each once. The first send of a key is answered by the method; once that
// answer says the write was stored (a JSON answer that is no refusal: no
// error envelope, no "result" or "status" other than "1"), every later
// send of the key by the same login is answered as the first one was, and
// nothing is stored again. A refused write is no write: sent again under
// its key, it is tried again. Two sends of one key at once: the second
// waits for the first one's answer.
//
// The key is the client's; the methods' own fields stay as the OA server
// reads them, and a server that keeps no keys ignores the field.
//
// Thread safe.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "server/ServerTypes.h"

namespace nimbra::server {

class WriteKeys {
 public:
  static constexpr const char* kField = "writekey";

  // The answer to a send of `key` by `login`: `handle`'s, or the stored
  // one's.
  Reply answer(const std::string& login, const std::string& key, const std::function<Reply()>& handle);
  // Whether `reply` says a write was stored.
  static bool stored(const Reply& reply);
  // Keys whose write was stored.
  size_t size() const;

 private:
  using Id = std::pair<std::string, std::string>;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::set<Id> running_;
  std::map<Id, Reply> answered_;
};

}  // namespace nimbra::server
