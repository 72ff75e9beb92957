#pragma once
// Where the chat engine hands the stanzas it sends: the chat stream of the
// session. Each stanza is handed over once, in the order it is to go out;
// the stream decides when it can be written.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/base/Result.h"

#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

class StanzaSink {
 public:
  virtual ~StanzaSink() = default;
  // Returns the id the server's acknowledgement of the stanza will carry
  // (0 when the sink reports none).
  virtual uint64_t sendElement(const platform::Stanza& stanza) = 0;
  // An iq whose answer matters: `reply` is called once, on the main
  // thread, with the result stanza, the error reply's reason, or a time-out
  // after `timeout` seconds. A sink that hears no answers only sends it.
  using IqReply = std::function<void(platform::Result<platform::Stanza>)>;
  virtual void sendIq(const platform::Stanza& iq, IqReply reply, double timeout) {
    (void)reply;
    (void)timeout;
    (void)sendElement(iq);
  }
  // An iq whose answer may be far larger than a stanza (the room list):
  // `read` makes what the request wants of the answer's text (the iq
  // whole) and touches nothing shared, for the stream runs it on its own
  // thread; `reply` gets what it made, or the reason there is none, once,
  // on the main thread. A sink that hands back answers as stanzas reads
  // them here.
  using AnswerRead = std::function<platform::Result<std::shared_ptr<void>>(std::string_view answer)>;
  using AnswerReply = std::function<void(platform::Result<std::shared_ptr<void>>)>;
  virtual void sendIqForLargeAnswer(const platform::Stanza& iq, AnswerRead read, AnswerReply reply,
                                    double timeout) {
    sendIq(iq,
           [read = std::move(read), reply = std::move(reply)](platform::Result<platform::Stanza> answer) {
             if (!answer) return reply(answer.error());
             reply(read(answer->toString()));
           },
           timeout);
  }
};

}  // namespace nimbra::im
