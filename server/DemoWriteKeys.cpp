/*
 * Moves each login and key pair from running to answered under one mutex, and calls the handler
 * outside that lock so sends of other keys can go on meanwhile.
 */
#include "server/DemoWriteKeys.h"

namespace nimbra::server {

using platform::Value;

bool WriteKeys::stored(const Reply& reply) {
  if (reply.status != 200 || reply.failure != Reply::Failure::None) return false;
  const Value json = platform::parseJson(reply.body);
  if (!json.is_object() || json.contains("errorno") || json.contains("error")) return false;
  for (const char* word : {"result", "status"})
    if (json.contains(word) && platform::stringOf(json, word) != "1") return false;
  return true;
}

Reply WriteKeys::answer(const std::string& login, const std::string& key, const std::function<Reply()>& handle) {
  const Id id{login, key};
  {
    std::unique_lock lock(mutex_);
    // Must come before the lookup: a send that waited then finds the first one's answer, or runs
    // the handler itself if that write was refused or threw.
    ended_.wait(lock, [&] { return running_.count(id) == 0; });
    if (auto it = answered_.find(id); it != answered_.end()) return it->second;
    running_.insert(id);
  }
  Reply reply;
  try {
    reply = handle();
  } catch (...) {
    std::lock_guard lock(mutex_);
    // Without this, a throwing handler would leave the id running and later sends of the key would
    // wait for ever.
    running_.erase(id);
    ended_.notify_all();
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    running_.erase(id);
    if (stored(reply)) {
      // Only the copy loses its delay; the first reply keeps its own.
      Reply kept = reply;
      kept.delay = 0;
      kept.failure = Reply::Failure::None;
      answered_.emplace(id, std::move(kept));
    }
  }
  ended_.notify_all();
  return reply;
}

size_t WriteKeys::size() const {
  std::lock_guard lock(mutex_);
  return answered_.size();
}

}  // namespace nimbra::server
