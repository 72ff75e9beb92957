/*
 * Sorts failures into those that leave a write in doubt and those that settle it, and makes a
 * write's key only when it is first asked for.
 */
#include "core/RepeatableWrite.h"

#include "platform/base/Localization.h"
#include "platform/base/Ids.h"

namespace nimbra {

bool answerLost(const platform::Error& error) {
  return error.is(platform::Error::Code::TimedOut) || error.is(platform::Error::Code::BadReply);
}

std::string mayHaveKeptWords() { return platform::localizedString("MayHaveKept"); }
std::string alreadyKeptWords() { return platform::localizedString("AlreadyKept"); }
std::string keptUnknownWords() { return platform::localizedString("KeptUnknown"); }

const std::string& RepeatableWrite::key() {
  // An empty key_ means no write is under way; done() empties it, so the next call makes a fresh
  // key.
  if (key_.empty()) key_ = platform::makeUuid();
  return key_;
}

}  // namespace nimbra
