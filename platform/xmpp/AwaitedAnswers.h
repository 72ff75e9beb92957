#pragma once
// The requests whose answers are read by a reader of the client's own
// rather than built into a stanza by libstrophe (internal; see
// XmppClient::sendIqForLargeAnswer): the relay carves such an answer out
// of the stream (StreamGuard::Router) and hands libstrophe a stand-in in
// its place, an iq with the answer's own attributes whose one child names
// the carved text; the transport takes the text back for the stand-in and
// the client reads it, both off the main thread.
//
// Shared by the client (main thread), its transport thread and each relay:
// every call is thread-safe.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/Result.h"

namespace platform {

// The stand-in's child: <carved xmlns='kNsCarved' token='…'/>.
inline constexpr const char* kNsCarved = "urn:x-nimbra:carved-answer";

// An answer carved out of the stream: its text from "<iq" to "</iq>", or
// why it was refused alone (then the text is empty).
struct CarvedAnswer {
  std::string text;
  std::string refusal;
};

class AwaitedAnswers {
 public:
  // Reads an answer's text (the iq element whole) into what the request
  // wants; runs on the transport thread.
  using Read = std::function<Result<std::shared_ptr<void>>(std::string_view answer)>;

  void await(const std::string& id, Read read) {
    std::lock_guard lock(mutex_);
    reads_[id] = std::make_shared<const Read>(std::move(read));
  }
  void forget(const std::string& id) {
    std::lock_guard lock(mutex_);
    reads_.erase(id);
  }
  bool awaits(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return reads_.count(id) != 0;
  }
  // The reader of the answer to `id`; null when none is awaited.
  std::shared_ptr<const Read> reader(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = reads_.find(id);
    return it == reads_.end() ? nullptr : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const Read>> reads_;
};

}  // namespace platform
