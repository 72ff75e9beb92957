#pragma once
// Where the chat engine hands the stanzas it sends: the chat stream of the
// session. Each stanza is handed over once, in the order it is to go out;
// the stream decides when it can be written.
#include <cstdint>

#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

class StanzaSink {
 public:
  virtual ~StanzaSink() = default;
  // Returns the id the server's acknowledgement of the stanza will carry
  // (0 when the sink reports none).
  virtual uint64_t sendElement(const platform::Stanza& stanza) = 0;
};

}  // namespace nimbra::im
