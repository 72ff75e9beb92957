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
  // An iq whose answer matters is kept with its reply, for the test to
  // answer (or to leave unanswered).
  void sendIq(const platform::Stanza& iq, IqReply reply, double timeout) override {
    sent.push_back(iq);
    iqs.push_back({iq, std::move(reply), timeout});
  }
  struct Iq {
    platform::Stanza stanza;
    IqReply reply;
    double timeout;
  };
  std::vector<platform::Stanza> sent;
  std::vector<Iq> iqs;
};

}  // namespace nimbra::test
