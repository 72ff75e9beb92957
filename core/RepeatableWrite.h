#pragma once
// A write the user can send again after a failure (a schedule entry, a
// micro-blog entry or comment, an approval's opinion) carries a key of its
// own, made when the user first sends it and kept with what the screen
// keeps for a resend (the draft, the opinion with its form). A second send
// of the same words, by whatever road the user takes, is then the same
// write:
// - a server that keeps keys (the demo server) stores a key's write once
//   and answers a second send of it as it answered the first;
// - a server that keeps none ignores the extra field, so the client does
//   not rely on it alone: a send that follows a lost answer first asks
//   whether the write is there (the day's schedule, the day's entry, the
//   entry's comments) and sends only what is missing, saying so.
//
// A lost answer is a send the server may have kept: the request went out
// and what came back says neither yes nor no (no answer in the time
// allowed, a reply cut short or one that cannot be read). A refusal in the
// server's words, an error status or a server that could not be reached
// at all is a write the server did not keep, and the next send goes as it
// is (under the same key).
//
// Main thread only.
#include <string>

#include "platform/base/Result.h"

namespace nimbra {

// The form field a write's key travels in: the last field of the request,
// after every field the server reads.
inline constexpr const char* kWriteKeyField = "writekey";

// Whether a send that failed with `error` may have been kept by the server.
bool answerLost(const platform::Error& error);

// What the user reads under the reason of a lost answer: the server may
// have kept it, and the next send checks first and stores it once.
std::string mayHaveKeptWords();
// What the user reads when a send after a lost answer found the write on
// the server: nothing was sent again, it is there once.
std::string alreadyKeptWords();
// The words of a failed check: whether the server kept it is unknown, so
// nothing was sent again.
std::string keptUnknownWords();

class RepeatableWrite {
 public:
  // The write's key: made at the first call (the user's first send) and
  // the same for every later send until the write is done.
  const std::string& key();
  // The last send's answer was lost: the next send asks first.
  bool unsure() const { return unsure_; }
  // A send ended without an answer that says whether it was kept (see
  // answerLost()), or with one that does (kept or refused).
  void ended(const platform::Error& error) { unsure_ = answerLost(error); }
  // The server has the write: a later write from the same screen is a new
  // one, under a new key.
  void done() {
    key_.clear();
    unsure_ = false;
  }

 private:
  std::string key_;
  bool unsure_ = false;
};

}  // namespace nimbra
