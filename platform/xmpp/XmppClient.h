#pragma once
// The chat stream of one account: connects to the chat host over TCP,
// requires STARTTLS with a certificate that verifies for the chat host,
// logs in with SASL (SCRAM, else PLAIN, never before TLS), binds the
// resource and keeps the stream with stream management (XEP-0198): every
// stanza handed over is written in order, kept until the server
// acknowledges it (xmppDidAcknowledge), resent after a drop, and waits
// while the stream is down. After a drop the client comes back on its own,
// with a back-off on platform::Clock, resuming the old session when the
// server still has it.
//
// Use on the main thread; every callback arrives there. libstrophe runs
// the socket on a thread of its own; each stanza is copied from its tree
// into a Stanza there and crosses to the main thread as that.
//
// Each attempt ends once: online (xmppDidConnect), or a failure with its
// reason in words (xmppDidFail), and an attempt that has not come online
// within the configured time-out fails as a time-out. A refused password,
// a certificate that does not verify and a server without encryption end
// the attempt and are never retried; the password is sent only inside TLS.
//
// What the server sends is bounded before any parser builds it: an
// element nested deeper than 64 levels, of more than 100,000 elements, with
// an element of more than 5,000 children, or larger than 8 MB (see
// StreamGuard.h). Such a stanza (a message, presence or iq) may be a
// peer's that the server only forwarded: it is dropped alone, logged with
// its sender, and counted as handled, so the server does not send it
// again, and the stream goes on (an answer the client awaits fails with
// the reason). Any other element past the bounds is the server's own and
// ends the stream with XmppFailure::RefusedElement; the back-off after
// such an end is not reset by the next login: a server that keeps sending
// such elements is tried less and less often.
//
// Those bounds are libstrophe's, whose tree costs n²/2 steps for n
// children; a real organisation's answers pass them (a room of 6,000
// members, a list of 10,000 rooms, a roster of 100,000 contacts). Such an
// answer is asked for with sendIqForLargeAnswer: it never reaches
// libstrophe but is carved out of the stream and read by the request's own
// reader off the main thread, element by element, under the answer bounds
// (kAnswerBounds): up to 100,000 children in one place (rooms, members,
// roster items), 2,000,000 elements and 64 MB, nested 64 levels at most.
// An answer past them is refused alone, with its reason in the log and to
// the request, and the stream goes on.
//
// A stream can die without a word: the network drops everything, or the
// server stops reading what it is sent. Stream management notices: once
// the client has asked for an acknowledgement, the server must answer
// within `ackTimeout` seconds (each answer starts the bound again);
// otherwise the stream is taken for lost, ended as Dropped with that
// reason, and the client comes back with its back-off, resuming. A
// resumed stream that never answered at all is not resumed again: the
// next attempt makes a new session, and what the server had not
// acknowledged goes out on it. (A server that resumes the session but
// reads the new connection with the dead one's parser would swallow a
// second resumption as it did the first.)
//
// Such a server swallows everything written after <resumed/>, so a
// resumed stream is asked for the server's count at once, whether or not
// anything is written again, and that first request must be answered
// within `resumedAnswerTimeout` (10 s) rather than the 30 s: the server
// answers a request itself, with no storage or routing behind it, on a
// connection that has just carried the resumption's round trip, so 10 s
// is several lost-packet retransmissions of a link that works. A link
// slower than that is ended as one that swallowed the resumption and
// comes back with a new session, which loses nothing (what the server had
// not acknowledged goes out on it). Once the stream has answered, the
// ordinary bound holds.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/Registrations.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/xmpp/AwaitedAnswers.h"
#include "platform/xmpp/Jid.h"
#include "platform/xmpp/Stanza.h"

namespace platform {

class XmppTransport;

// Why an attempt or a stream ended.
enum class XmppFailure {
  Unreachable,            // no connection to the chat host (refused, unknown, unreachable)
  TimedOut,               // not online within the time-out
  NoEncryption,           // the server offers no STARTTLS
  UnverifiedCertificate,  // the certificate does not verify for the chat host
  RefusedPassword,        // the server refused the login
  StreamError,            // the server ended the stream with an error, or broke the protocol
  Dropped,                // the connection was lost after login
  // The server sent an element past the stream's bounds (nested too deep,
  // too many parts or children, too large) or a document type declaration; the client
  // ended the stream before reading it. Tried again with the back-off,
  // which such an end does not reset.
  RefusedElement,
  // The server ended the stream because another login of the account took
  // its place (a <conflict/> stream error): coming back would push that
  // login off in turn, so the client stays offline.
  Replaced,
};
// A refused password, a certificate and missing encryption do not get
// better by trying again; a stream another login replaced is not taken
// back.
bool isFinal(XmppFailure failure);

struct XmppConfig {
  std::string host;            // the chat host connected to
  int port = 5222;
  Jid jid;                     // own address; its resource is asked for at binding
  std::string password;
  std::string caFile;          // trusted roots (PEM) besides the system's; "" for the system's only
  std::string tlsName;         // the name the certificate must carry; "" for the host
  double connectTimeout = 30;  // seconds for one attempt to come online
  bool reconnect = true;       // come back after a drop
  double reconnectDelay = 1;   // first back-off, doubled after each failed attempt
  double reconnectMaxDelay = 60;
  double ackTimeout = 30;      // seconds an acknowledgement request may stay unanswered
  // Seconds the request made right after a resumption may stay
  // unanswered (see the class comment); at most ackTimeout.
  double resumedAnswerTimeout = 10;
  // Work on a received stanza that needs the stanza alone (reading a
  // message's body, say), done on the stream's thread as the stanza
  // arrives, so that the main thread finds it done: its result reaches the
  // handlers and the delegate as Stanza::prepared(). It runs on the
  // stream's thread, so it may touch nothing but the stanza and what it
  // makes; null: nothing is prepared.
  std::function<std::shared_ptr<const void>(const Stanza&)> prepare;
};

// Connecting: an attempt runs (the first, or one after a drop);
// Reconnecting: waiting for the back-off before the next attempt.
enum class XmppState { Offline, Connecting, Online, Reconnecting };

class XmppClient;

// Everything arrives on the main thread.
class XmppClientDelegate {
 public:
  virtual ~XmppClientDelegate() = default;
  // Online. `resumed`: the server kept the old session (presence, rooms and
  // the stanzas in flight); otherwise it is a new session.
  virtual void xmppDidConnect(XmppClient& client, bool resumed) {}
  // An attempt ended without a session and nothing more will be tried.
  virtual void xmppDidFail(XmppClient& client, XmppFailure failure, const Error& reason) {}
  // An online stream was lost; with `willReconnect` a new attempt is
  // scheduled, otherwise the client is offline until connect().
  virtual void xmppDidDisconnect(XmppClient& client, XmppFailure failure, const Error& reason,
                                 bool willReconnect) {}
  // A stanza no handler took.
  virtual void xmppDidReceive(XmppClient& client, const Stanza& stanza) {}
  // The server has the stanza sent under `sendId`.
  virtual void xmppDidAcknowledge(XmppClient& client, uint64_t sendId) {}
  // disconnect() ended the stream before the server acknowledged it.
  virtual void xmppDidNotDeliver(XmppClient& client, uint64_t sendId) {}
};

class XmppClient {
 public:
  XmppClient();
  ~XmppClient();
  XmppClient(const XmppClient&) = delete;
  XmppClient& operator=(const XmppClient&) = delete;

  void setDelegate(std::weak_ptr<XmppClientDelegate> delegate) { delegate_ = std::move(delegate); }

  // Starts an attempt. While connecting or online it does nothing and
  // succeeds. Fails at once, without any attempt, when the configuration
  // names no chat host, no address or no password.
  [[nodiscard]] Result<void> connect(XmppConfig config);
  // Ends the stream (what was handed over before is written first), stops
  // an attempt or a pending reconnection. No delegate call follows except
  // xmppDidNotDeliver for stanzas the server had not acknowledged.
  void disconnect();
  // While waiting for the back-off after a drop, starts the next attempt
  // now, and the back-off starts again from its first step: the network
  // changed, so what failed may work at once. Does nothing otherwise
  // (connecting, online, offline), and nothing after a stream that ended
  // on an element past the bounds (a new network does not mend a server
  // that sends them; its back-off goes on growing).
  void retryNow();

  // Hands a stanza to the stream; returns the id its acknowledgement
  // carries. It waits while the stream is down.
  uint64_t send(Stanza stanza);
  // Sends an iq and calls `reply` once with the result (or the error
  // stanza's condition, a time-out after `timeout` seconds, or the loss of
  // the session). An iq without "id" gets one.
  //
  // Only an answer from the address the iq went to settles it (for an iq
  // without "to": from the server, the own account or no address), under
  // the iq's id. Any other result or error, and every one nobody asked
  // for, is dropped and logged: no handler or delegate sees it, so no
  // peer steers the client by answering what it did not ask.
  using IqReply = std::function<void(Result<Stanza>)>;
  void sendIq(Stanza iq, IqReply reply, double timeout = 30);
  // The same for an iq whose answer may be far larger than a stanza (a
  // room list, a roster): the result never becomes a Stanza. `read` gets
  // its text, the iq element whole as the server sent it, on the stream's
  // own thread (so it may touch nothing but what it makes) and reads it
  // without a tree; `reply` gets what it made, on the main thread, or the
  // reason there is none: the error answer, a time-out, the loss of the
  // session, an answer past the answer bounds (refused alone; see the
  // class comment), or read's own failure.
  template <typename T>
  void sendIqForLargeAnswer(Stanza iq, std::function<Result<T>(std::string_view answer)> read,
                            std::function<void(Result<T>)> reply, double timeout = 30) {
    sendIqReading(
        std::move(iq),
        [read = std::move(read)](std::string_view answer) -> Result<std::shared_ptr<void>> {
          auto value = read(answer);
          if (!value) return value.error();
          return std::static_pointer_cast<void>(std::make_shared<T>(std::move(*value)));
        },
        [reply = std::move(reply)](Result<std::shared_ptr<void>> value) {
          if (!value) return reply(value.error());
          reply(std::move(*std::static_pointer_cast<T>(*value)));
        },
        timeout);
  }

  XmppState state() const { return state_; }
  bool isOnline() const { return state_ == XmppState::Online; }
  const XmppConfig& config() const { return config_; }
  // The address the server bound (empty while not online once).
  const Jid& boundJid() const { return boundJid_; }

  // A handler sees every received stanza before the delegate, in the order
  // added; one that answers true takes it (later ones and the delegate do
  // not see it).
  using StanzaHandler = std::function<bool(const Stanza&)>;
  Subscription addHandler(StanzaHandler handler);
  // A handler of the stanzas from one bare address only (a room's): it
  // sees them before the handlers of every address, and a stanza costs
  // only the handlers of its sender, however many addresses have one.
  Subscription addHandler(const Jid& from, StanzaHandler handler);
  // Called each time the stream comes online (resumed or not).
  Subscription onConnect(std::function<void(bool resumed)> handler);

  // The server hears a received stanza counted as handled (stream
  // management) only once what its handlers and the delegate did with it
  // is durable, so that a crash before then makes the server send it
  // again rather than lose it. After the handlers of a stanza returned the
  // client calls `barrier` with a function to call once everything they
  // handed over has landed (on the main thread). Without a barrier a
  // stanza counts as handled when its handlers return.
  using DurabilityBarrier = std::function<void(std::function<void()> landed)>;
  void setDurabilityBarrier(DurabilityBarrier barrier) { barrier_ = std::move(barrier); }

  // A fresh iq id, unpredictable to anyone else on the stream.
  std::string makeId();
  // How many answers were dropped as unasked or from the wrong address.
  uint64_t ignoredAnswers() const { return ignoredAnswers_; }

 private:
  void startAttempt(bool fresh);
  void attemptTimedOut(uint64_t generation);
  void onAnswerAwaited(uint64_t generation, bool answered, bool open);
  void ackTimedOut(uint64_t generation);
  // How long the open request may stay unanswered.
  double answerBound() const;
  void reconnectNow();
  void onOnline(uint64_t generation, const std::string& boundJid, bool resumed);
  void onDown(uint64_t generation, XmppFailure failure, const Error& reason);
  // What the reader of an awaited large answer made of it.
  using ReadAnswer = Result<std::shared_ptr<void>>;
  using LargeReply = std::function<void(ReadAnswer)>;
  void sendIqReading(Stanza iq, AwaitedAnswers::Read read, LargeReply reply, double timeout);
  // `bareFrom`: the sender's bare address, prepared ("" when the stanza
  // has no valid sender).
  void onReceived(uint64_t generation, const Stanza& stanza, const std::optional<ReadAnswer>& read,
                  const std::string& bareFrom);
  // A stanza the relay refused alone, as its stand-in.
  void onRefused(uint64_t generation, const Stanza& standIn, const std::string& refusal);
  void noteHandled(uint64_t session, uint32_t count);
  void passBarrier();
  void onAcked(const std::vector<uint64_t>& ids);
  void onNotDelivered(const std::vector<uint64_t>& ids);
  bool settleIq(const Stanza& stanza, const std::optional<ReadAnswer>& read);
  // Every pending request ends with `reason`; with `receivedOnly`, only
  // those the server had received (see PendingIq::received).
  void failPendingIqs(const Error& reason, bool receivedOnly = false);
  void cancelTimers();
  std::shared_ptr<XmppClientDelegate> delegate() const { return delegate_.lock(); }

  struct PendingIq {
    IqReply reply;
    LargeReply large;  // instead of reply, for a large answer
    uint64_t timer = 0;
    std::string to;  // as sent; "" for the own account
    uint64_t sendId = 0;
    // The server has the request (acknowledged it, or took it on a stream
    // without stream management): a session it forgets takes the answer
    // with it. Until then the transport writes the request again on the
    // next session, whose server answers it there.
    bool received = false;
  };
  void settle(PendingIq& pending, Result<Stanza> answer, const std::optional<ReadAnswer>& read);
  void sendPending(Stanza iq, PendingIq pending, AwaitedAnswers::Read read, double timeout);
  bool answersFrom(const PendingIq& pending, const std::string& from) const;
  void ignoreAnswer(const Stanza& stanza, const std::string& why);

  std::weak_ptr<XmppClientDelegate> delegate_;
  XmppConfig config_;
  XmppState state_ = XmppState::Offline;
  Jid boundJid_;
  uint64_t generation_ = 0;
  uint64_t attemptTimer_ = 0;
  uint64_t reconnectTimer_ = 0;
  uint64_t ackTimer_ = 0;
  bool resumedStream_ = false;    // the stream online now resumed a session
  bool answeredStream_ = false;   // the server answered a request on it
  bool newSessionNext_ = false;   // the next attempt does not resume
  double backoff_ = 0;
  bool established_ = false;  // online once since connect(): drops are retried
  bool refusedLast_ = false;  // the last stream ended on an element past the bounds
  uint64_t nextSendId_ = 1;
  uint64_t ignoredAnswers_ = 0;
  std::map<std::string, PendingIq> iqs_;
  // The send ids of the pending requests the server has not acknowledged
  // yet, with their iq ids.
  std::unordered_map<uint64_t, std::string> iqSends_;
  // The ids of the large answers awaited, with their readers.
  std::shared_ptr<AwaitedAnswers> awaited_ = std::make_shared<AwaitedAnswers>();
  Registrations<StanzaHandler> handlers_;
  std::unordered_map<std::string, std::unique_ptr<Registrations<StanzaHandler>>> addressHandlers_;
  Registrations<std::function<void(bool)>> connectHandlers_;
  DurabilityBarrier barrier_;
  // The last stanza handled, and the one a barrier in flight will report.
  struct Counted {
    uint64_t session = 0;
    uint32_t count = 0;
    bool operator==(const Counted&) const = default;
  };
  Counted handled_;
  bool barrierInFlight_ = false;
  std::unique_ptr<XmppTransport> transport_;
  WeakPtrFactory<XmppClient> weakFactory_{this};
};

}  // namespace platform
