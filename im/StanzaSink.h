#pragma once
// Where the chat engine hands the stanzas it sends: the chat stream of the
// session. Each stanza is handed over once, in the order it is to go out;
// the stream decides when it can be written.
#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

class StanzaSink {
 public:
  virtual ~StanzaSink() = default;
  virtual void sendElement(const platform::Stanza& stanza) = 0;
};

}  // namespace nimbra::im
