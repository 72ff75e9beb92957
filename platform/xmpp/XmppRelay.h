#pragma once
// The one road from the chat server to libstrophe (internal).
//
// libstrophe cannot bound what it parses, so it never talks to the server
// itself: for each attempt it connects over loopback to a relay, a thread
// of its own, which makes the real connection. The relay
//   1. connects to the chat host and does STARTTLS itself, before a byte of
//      libstrophe's goes out: the certificate must verify against the CA
//      file and the system's roots and name the chat host (or the
//      configured TLS name); a host without STARTTLS, or a certificate that
//      does not verify, ends the attempt with that reason;
//   2. then carries the stream both ways, libstrophe's bytes encrypted to
//      the server and the server's bytes, decrypted, to libstrophe, after
//      each has passed a StreamGuard: an element over the guard's bounds
//      ends the connection (what passed before it is still handed on) with
//      its reason, before libstrophe has seen more than the bound of it.
//   3. carves out of the server's stream each answer the client awaits as
//      a large one (AwaitedAnswers): the iq result or error whose id is
//      awaited never reaches libstrophe; it is kept here, under the answer
//      bounds, and libstrophe gets a stand-in in its place, in the same
//      spot of the stream (so stream management counts it, and what came
//      after it still comes after it): the answer's own start tag with one
//      child, <carved xmlns='urn:x-nimbra:carved-answer' token='…'/>. The
//      transport takes the text back for the token (takeCarved). An answer
//      past the answer bounds is refused alone: its stand-in names a
//      refusal with its reason, and the stream goes on.
//   4. refuses alone a stanza (message, presence, iq) past the stream's
//      bounds, which a peer may have written: libstrophe gets in its place
//      the stanza's name and addresses, id and type with one child,
//      <refused xmlns='urn:x-nimbra:refused-stanza' reason='…'/>, and the
//      stream goes on. Only the server's own elements past the bounds end
//      it.
//
// libstrophe therefore speaks plaintext on loopback and never starts TLS;
// everything it receives is already bounded. The listening socket takes
// one connection, and only from the port libstrophe's socket was bound to
// (`expectPeer`), so no other program on the device can slip in.
//
// Thread-safe: the transport thread calls these while the relay runs.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/Result.h"
#include "platform/xmpp/AwaitedAnswers.h"
#include "platform/xmpp/StreamGuard.h"
#include "platform/xmpp/XmppClient.h"

namespace platform {

// The child of the stand-in for a stanza refused alone.
inline constexpr const char* kNsRefused = "urn:x-nimbra:refused-stanza";

class XmppRelay {
 public:
  struct Target {
    std::string host;
    int port = 5222;
    std::string domain;   // the stream's "to", and the name asked for in TLS
    std::string caFile;   // trusted roots besides the system's
    std::string tlsName;  // the name the certificate must carry
  };
  struct Failure {
    XmppFailure kind;
    Error reason;
  };

  // Listens on 127.0.0.1 and starts the relay's thread. The answers to the
  // ids `awaited` holds are carved out (none without it).
  static Result<std::unique_ptr<XmppRelay>> start(Target target, StreamBounds bounds = {},
                                                  std::shared_ptr<const AwaitedAnswers> awaited = nullptr);
  ~XmppRelay();  // stops the thread and closes both sides
  XmppRelay(const XmppRelay&) = delete;
  XmppRelay& operator=(const XmppRelay&) = delete;

  // Where libstrophe connects.
  int port() const { return listenPort_; }
  // The only local port a connection is taken from.
  void expectPeer(int localPort) { expectedPeer_ = localPort; }
  // libstrophe is about to open a new stream after a SASL success: the
  // server's next bytes open a new stream too.
  void streamRestarts() { restart_ = true; }
  // Why the relay ended the connection, when it did.
  std::optional<Failure> failure() const;
  // The element the relay refused was a stanza the server counts for
  // stream management (a message, presence or iq at the top level).
  bool refusedAStanza() const { return refusedStanza_; }
  // The answer carved out under `token` (once); none for a token this
  // relay never gave, or gave already.
  std::optional<CarvedAnswer> takeCarved(const std::string& token);

 private:
  explicit XmppRelay(Target target, StreamBounds bounds, std::shared_ptr<const AwaitedAnswers> awaited);
  struct Run;
  void run();
  void setFailure(XmppFailure kind, Error reason);
  std::string keepCarved(CarvedAnswer answer);

  Target target_;
  StreamBounds bounds_;
  std::shared_ptr<const AwaitedAnswers> awaited_;
  int listenFd_ = -1;
  int listenPort_ = 0;
  int stopFd_ = -1;
  std::atomic<int> expectedPeer_{0};
  std::atomic<bool> restart_{false};
  std::atomic<bool> refusedStanza_{false};
  mutable std::mutex mutex_;
  std::optional<Failure> failure_;
  // Carved answers whose stand-ins libstrophe has not handed on yet.
  std::map<std::string, CarvedAnswer> carved_;
  std::thread thread_;
};

}  // namespace platform
