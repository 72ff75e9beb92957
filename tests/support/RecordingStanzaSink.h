#pragma once
// The chat stream as the chat engine's tests see it: every stanza handed
// over, kept in order, read back as trees.
#include <vector>

#include "im/StanzaSink.h"

namespace nimbra::test {

class RecordingStanzaSink final : public im::StanzaSink {
 public:
  uint64_t sendElement(const platform::Stanza& stanza) override {
    sent.push_back(stanza);
    return sent.size();
  }
  std::vector<platform::Stanza> sent;
};

}  // namespace nimbra::test
