#include "platform/xmpp/XmppTransport.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/base/Crypto.h"
#include "platform/xmpp/Sasl.h"
#include "platform/xmpp/StropheLibrary.h"
#include "platform/xmpp/StropheStanza.h"
#include "platform/xmpp/XmppRelay.h"

namespace platform {

namespace {

constexpr const char* kNsStreams = "http://etherx.jabber.org/streams";
constexpr const char* kNsSasl = "urn:ietf:params:xml:ns:xmpp-sasl";
constexpr const char* kNsBind = "urn:ietf:params:xml:ns:xmpp-bind";
constexpr const char* kNsSession = "urn:ietf:params:xml:ns:xmpp-session";
constexpr const char* kNsSm = "urn:xmpp:sm:3";
constexpr const char* kBindId = "nimbra_bind";
constexpr const char* kSessionId = "nimbra_session";
// libstrophe's loop is turned without waiting; the thread itself waits in
// poll() for its socket or a job (an eventfd), so an idle stream wakes
// nobody. Before the stream is online libstrophe's own steps (its connect)
// are given a turn at least this often; online, the wait has no end but an
// event's.
constexpr int kNegotiatingWaitMs = 250;

std::string nameOf(xmpp_stanza_t* s) {
  const char* n = s ? strophe().stanza_get_name(s) : nullptr;
  return n ? n : "";
}
std::string nsOf(xmpp_stanza_t* s) {
  const char* n = s ? strophe().stanza_get_ns(s) : nullptr;
  return n ? n : "";
}
std::string attrOf(xmpp_stanza_t* s, const char* name) {
  const char* v = s ? strophe().stanza_get_attribute(s, name) : nullptr;
  return v ? v : "";
}
std::string textOf(xmpp_stanza_t* s) {
  if (!s) return {};
  char* t = strophe().stanza_get_text(s);
  std::string out = t ? t : "";
  if (t) strophe().free(strophe().stanza_get_context(s), t);
  return out;
}
// The name of the first child element: a stream error's or SASL failure's
// condition.
std::string conditionOf(xmpp_stanza_t* s) {
  for (xmpp_stanza_t* c = s ? strophe().stanza_get_children(s) : nullptr; c; c = strophe().stanza_get_next(c)) {
    if (strophe().stanza_is_tag(c) && nameOf(c) != "text") return nameOf(c);
  }
  return {};
}

std::string escapeAttr(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void logToStderr(void*, xmpp_log_level_t level, const char* area, const char* msg) {
  std::fprintf(stderr, "xmpp %d %s: %s\n", static_cast<int>(level), area, msg);
}

}  // namespace

// Everything below runs on the transport thread.
struct XmppTransport::Session {
  struct Item {
    uint64_t id;
    std::string text;
  };
  enum class Phase { Idle, Connecting, Negotiating, Authenticating, Resuming, Binding, Establishing, Online };

  Events& events;
  std::shared_ptr<const AwaitedAnswers> awaited;
  xmpp_ctx_t* ctx;  // null when libstrophe could not be had
  std::string withoutContext;  // why
  xmpp_conn_t* conn = nullptr;
  // Between libstrophe and the server: TLS and the bounds of what the
  // server sends (libstrophe itself only ever talks to it over loopback).
  std::unique_ptr<XmppRelay> relay;
  bool releaseConn = false;
  int fd = -1;  // libstrophe's socket while it has one

  uint64_t generation = 0;
  XmppConfig config;
  Phase phase = Phase::Idle;
  bool live = false;  // an attempt or stream whose end is not reported yet
  bool authenticated = false;
  bool smOffered = false;
  bool sessionRequired = false;
  std::optional<std::pair<XmppFailure, Error>> failure;  // known before the socket closes
  std::unique_ptr<sasl::Scram> scram;
  std::string boundJid;

  // Stream management.
  bool smRequested = false;  // <enable/> sent on this stream
  std::string smId;          // the session the server will resume ("" none)
  std::string smJid;         // its bound address
  uint64_t smEpoch = 0;      // changes whenever the counting starts again
  uint32_t inbound = 0;      // stanzas received since the server enabled it
  // Of those, the ones whose effects the client made durable: the only
  // ones the server hears of as handled, so that after a crash it sends
  // the others again.
  uint32_t handledCount = 0;
  bool ackOwed = false;        // a request answered with less than inbound
  bool resumeWaiting = false;  // a resumption waits for handledCount
  // The relay refused the stanza after `inbound` of this session: it is
  // counted as handled (dropped) when the session resumes, so that the
  // server does not send it again and again.
  bool refusedNext = false;
  uint32_t ackedBase = 0;    // the server's last count
  // Acknowledgement requests written on this stream and not answered yet.
  uint32_t requestsOpen = 0;
  std::deque<Item> queued;   // not written on this session yet
  std::deque<Item> unacked;  // written, not acknowledged

  Session(Events& e, std::shared_ptr<const AwaitedAnswers> a, xmpp_ctx_t* c, std::string noContext)
      : events(e), awaited(std::move(a)), ctx(c), withoutContext(std::move(noContext)) {}

  std::string host() const { return config.host + ":" + std::to_string(config.port); }

  // --- attempts ---------------------------------------------------------

  void start(uint64_t gen, XmppConfig cfg, bool resumeSession) {
    dropConnection();
    generation = gen;
    config = std::move(cfg);
    if (!resumeSession) forgetSession();
    phase = Phase::Connecting;
    live = true;
    authenticated = smOffered = sessionRequired = smRequested = false;
    requestsOpen = 0;
    failure.reset();
    scram.reset();
    boundJid.clear();
    if (!ctx) return end(XmppFailure::Unreachable, "The chat cannot connect: " + withoutContext);

    auto relayed = XmppRelay::start({config.host, config.port, config.jid.domain(), config.caFile,
                                     config.tlsName.empty() ? config.host : config.tlsName},
                                    StreamBounds{}, awaited);
    if (!relayed) return end(XmppFailure::Unreachable, relayed.error().message());
    relay = std::move(*relayed);
    conn = strophe().conn_new(ctx);
    strophe().conn_set_flags(conn, XMPP_CONN_FLAG_DISABLE_SM);
    // The stream's "to": the account's domain.
    strophe().conn_set_jid(conn, config.jid.bare().c_str());
    strophe().conn_set_sockopt_callback(conn, &Session::onSocket);
    strophe().handler_add(conn, &Session::onStanzaThunk, nullptr, nullptr, nullptr, this);
    int rc = strophe().connect_raw(conn, "127.0.0.1", static_cast<unsigned short>(relay->port()),
                                   &Session::onConnThunk, this);
    if (rc != XMPP_EOK) end(XmppFailure::Unreachable, "The chat stream cannot be set up.");
  }

  // libstrophe's socket is bound to a port of its own before it connects,
  // and the relay takes a connection from that port only.
  static int onSocket(xmpp_conn_t*, void* sock) {
    Session* s = current;
    const int fd = *static_cast<int*>(sock);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return -1;
    if (s && s->relay) s->relay->expectPeer(ntohs(address.sin_port));
    if (s) s->fd = fd;
    return 0;
  }

  // Reports the end of the attempt or stream once and lets the loop
  // release the connection.
  void end(XmppFailure kind, std::string message, Error::Code code = Error::Code::Network) {
    if (!live) return;
    live = false;
    phase = Phase::Idle;
    smRequested = false;
    releaseConn = true;
    events.down(generation, kind, Error(code, std::move(message)));
  }

  void fail(XmppFailure kind, std::string message, Error::Code code = Error::Code::Network) {
    end(kind, std::move(message), code);
  }

  // Ends the stream with an error of the client's own (`condition`: the
  // error's children) and reports the end as `end` does. The error and the
  // stream's close are written after what libstrophe still holds; the
  // connection is released once the server closes its side (or libstrophe
  // gives up on it).
  void endWithStreamError(const std::string& condition, XmppFailure kind, std::string message) {
    if (!live) return;
    writeRaw("<stream:error>" + condition + "</stream:error>");
    live = false;
    phase = Phase::Idle;
    smRequested = false;
    events.down(generation, kind, Error(Error::Code::BadReply, std::move(message)));
    if (conn) strophe().disconnect(conn);
  }

  // Drops the connection at once, without an event.
  void dropConnection() {
    live = false;
    releaseConn = false;
    fd = -1;
    if (xmpp_conn_t* old = std::exchange(conn, nullptr)) strophe().conn_release(old);
    relay.reset();
  }

  void forgetSession() {
    smId.clear();
    smJid.clear();
    restartCount();
    ackedBase = 0;
  }

  void restartCount() {
    ++smEpoch;
    inbound = 0;
    handledCount = 0;
    ackOwed = false;
    resumeWaiting = false;
    refusedNext = false;
  }

  void releaseIfDone() {
    if (releaseConn) dropConnection();
  }

  void abort(uint64_t gen, XmppFailure kind, Error reason) {
    if (gen != generation || !live) return;
    end(kind, reason.message(), reason.code());
  }

  void close() {
    std::vector<uint64_t> lost;
    for (const auto& item : unacked) lost.push_back(item.id);
    for (const auto& item : queued) lost.push_back(item.id);
    unacked.clear();
    queued.clear();
    forgetSession();
    live = false;
    if (conn && phase == Phase::Online) {
      // Written after what is in libstrophe's queue; the connection is
      // released once the server closes its side (or libstrophe gives up).
      phase = Phase::Idle;
      strophe().disconnect(conn);
    } else {
      phase = Phase::Idle;
      dropConnection();
    }
    if (!lost.empty()) events.notDelivered(std::move(lost));
  }

  // --- libstrophe callbacks ---------------------------------------------

  static void onConnThunk(xmpp_conn_t* c, xmpp_conn_event_t event, int error, xmpp_stream_error_t* streamError,
                          void* self) {
    static_cast<Session*>(self)->onConn(c, event, error, streamError);
  }
  static int onStanzaThunk(xmpp_conn_t* c, xmpp_stanza_t* stanza, void* self) {
    auto* s = static_cast<Session*>(self);
    if (c == s->conn && s->live) s->onStanza(stanza);
    return 1;
  }

  static thread_local Session* current;

  void onConn(xmpp_conn_t* c, xmpp_conn_event_t event, int error, xmpp_stream_error_t* streamError) {
    if (c != conn) return;
    if (event == XMPP_CONN_RAW_CONNECT) {
      if (!live) return;
      phase = Phase::Negotiating;
      strophe().conn_open_stream_default(conn);
      return;
    }
    if (event == XMPP_CONN_CONNECT) return;  // the server opened its stream; features follow
    // Disconnected or failed.
    releaseConn = true;
    if (!live) return;
    auto relayed = relay ? relay->failure() : std::nullopt;
    if (relayed) {
      // The relay ended the connection (TLS, the server unreachable, an
      // element over the bounds): its reason is the one that counts.
      if (relayed->kind == XmppFailure::RefusedElement && relay->refusedAStanza() && phase == Phase::Online &&
          smRequested && !smId.empty())
        refusedNext = true;
      end(relayed->kind, relayed->reason.message(), relayed->reason.code());
    } else if (failure) {
      auto f = std::move(*failure);
      failure.reset();
      end(f.first, f.second.message(), f.second.code());
    } else if (streamError) {
      std::string text = streamError->text ? std::string(": ") + streamError->text : "";
      end(XmppFailure::StreamError, "The chat server ended the stream (" + conditionOf(streamError->stanza) + ")" + text + ".");
    } else if (phase == Phase::Online) {
      end(XmppFailure::Dropped, "The connection to the chat server was lost.");
    } else if (phase == Phase::Connecting) {
      std::string why = error ? std::string(" (") + std::strerror(error) + ")" : std::string();
      end(error == ETIMEDOUT ? XmppFailure::TimedOut : XmppFailure::Unreachable,
          "The chat server at " + host() + " cannot be reached" + why + ".",
          error == ETIMEDOUT ? Error::Code::TimedOut : Error::Code::Network);
    } else {
      end(XmppFailure::StreamError, "The chat server closed the connection during the login.");
    }
  }

  void onStanza(xmpp_stanza_t* stanza) {
    std::string name = nameOf(stanza);
    std::string ns = nsOf(stanza);
    if (ns == kNsStreams) {
      if (name == "features") onFeatures(stanza);
      else if (name == "error") onStreamError(stanza);
      return;
    }
    if (ns == kNsSasl) return onSasl(name, stanza);
    if (ns == kNsSm) return onStreamManagement(name, stanza);
    if (phase == Phase::Binding && attrOf(stanza, "id") == kBindId) return onBound(stanza);
    if (phase == Phase::Establishing && attrOf(stanza, "id") == kSessionId) return onSessionEstablished(stanza);
    if (phase != Phase::Online) return;
    uint32_t count = 0;
    if (smRequested && (name == "message" || name == "presence" || name == "iq")) count = ++inbound;
    // A carved answer's stand-in: the relay has the answer for its token.
    std::shared_ptr<CarvedAnswer> carved;
    if (name == "iq" && relay) {
      xmpp_stanza_t* standIn = strophe().stanza_get_child_by_name_and_ns(stanza, "carved", kNsCarved);
      if (auto answer = standIn ? relay->takeCarved(attrOf(standIn, "token")) : std::nullopt)
        carved = std::make_shared<CarvedAnswer>(std::move(*answer));
    }
    // The tree is copied, not rendered and parsed again; its text is
    // rendered only for a reader that asks for it.
    auto text = [this, stanza] {
      char* rendered = nullptr;
      size_t length = 0;
      std::string copy;
      if (strophe().stanza_to_text(stanza, &rendered, &length) == XMPP_EOK && rendered) {
        copy.assign(rendered, length);
        strophe().free(ctx, rendered);
      }
      return copy;
    };
    // An element that cannot be copied still counts: the client reports
    // it handled with the rest.
    Stanza tree = stanzaFromStrophe(stanza);
    if (config.prepare && !tree.empty() && !carved) tree.setPrepared(config.prepare(tree));
    events.received(generation, smEpoch, count, std::move(tree), text, std::move(carved));
  }

  void onStreamError(xmpp_stanza_t* stanza) {
    std::string condition = conditionOf(stanza);
    std::string text = textOf(strophe().stanza_get_child_by_name(stanza, "text"));
    if (condition == "conflict") {
      // Nothing of this session is taken back by the next login: the
      // server has ended it for the login that replaced it.
      forgetSession();
      failure = {XmppFailure::Replaced,
                 Error(Error::Code::ServerError, "The chat account " + config.jid.bare() +
                                                     " signed in elsewhere, so the chat here went offline. Sign in "
                                                     "again to chat here.")};
      strophe().disconnect(conn);
      return;
    }
    failure = {XmppFailure::StreamError,
               Error(Error::Code::ServerError, "The chat server ended the stream (" + condition + ")" +
                                                   (text.empty() ? "" : ": " + text) + ".")};
    strophe().disconnect(conn);
  }

  // --- negotiation ------------------------------------------------------

  // The relay passes nothing of the server's before TLS is up and its
  // certificate verified: every stream libstrophe sees is the secured one.
  void onFeatures(xmpp_stanza_t* features) {
    if (!authenticated) return startSasl(features);
    smOffered = strophe().stanza_get_child_by_name_and_ns(features, "sm", kNsSm) != nullptr;
    xmpp_stanza_t* session = strophe().stanza_get_child_by_name_and_ns(features, "session", kNsSession);
    sessionRequired = session && !strophe().stanza_get_child_by_name(session, "optional");
    if (smOffered && !smId.empty()) {
      phase = Phase::Resuming;
      resumeWaiting = true;
      tryResume();
      return;
    }
    if (!strophe().stanza_get_child_by_name_and_ns(features, "bind", kNsBind)) {
      return fail(XmppFailure::StreamError, "The chat server offers no resource binding.");
    }
    bind();
  }

  void startSasl(xmpp_stanza_t* features) {
    std::vector<std::string> offered;
    const StropheApi& lib = strophe();
    xmpp_stanza_t* mechanisms = lib.stanza_get_child_by_name_and_ns(features, "mechanisms", kNsSasl);
    for (xmpp_stanza_t* m = mechanisms ? lib.stanza_get_children(mechanisms) : nullptr; m; m = lib.stanza_get_next(m)) {
      if (lib.stanza_is_tag(m) && nameOf(m) == "mechanism") offered.push_back(textOf(m));
    }
    std::string mechanism = sasl::chooseMechanism(offered);
    if (mechanism.empty()) {
      return fail(XmppFailure::StreamError, "The chat server offers no login method this client speaks.");
    }
    std::string first;
    if (mechanism == "PLAIN") {
      first = sasl::plainMessage(config.jid.node(), config.password);
    } else {
      scram = std::make_unique<sasl::Scram>(mechanism, config.jid.node(), config.password, sasl::makeNonce());
      first = scram->first();
    }
    phase = Phase::Authenticating;
    writeRaw(std::string("<auth xmlns='") + kNsSasl + "' mechanism='" + mechanism + "'>" +
             base64Encode(std::string_view(first)) + "</auth>");
  }

  void onSasl(const std::string& name, xmpp_stanza_t* stanza) {
    if (phase != Phase::Authenticating) return;
    if (name == "challenge") {
      auto data = base64Decode(textOf(stanza));
      if (!scram || !data) return fail(XmppFailure::StreamError, "The chat server sent a login challenge this client cannot read.");
      auto reply = scram->final(stringFromBytes(*data));
      if (!reply) return fail(XmppFailure::StreamError, reply.error().message());
      writeRaw(std::string("<response xmlns='") + kNsSasl + "'>" + base64Encode(std::string_view(*reply)) + "</response>");
    } else if (name == "success") {
      if (scram) {
        // Success counts only as the answer to the client's proof and with
        // the signature that proof expects; verify() refuses it before.
        auto data = base64Decode(textOf(stanza));
        // Unreadable data carries no signature.
        auto verified = scram->verify(data ? stringFromBytes(*data) : std::string());
        if (!verified) return fail(XmppFailure::StreamError, verified.error().message());
      }
      authenticated = true;
      phase = Phase::Negotiating;
      if (relay) relay->streamRestarts();
      strophe().conn_open_stream_default(conn);
    } else if (name == "failure") {
      std::string condition = conditionOf(stanza);
      fail(XmppFailure::RefusedPassword,
           "The chat server refused the login of " + config.jid.bare() +
               (condition.empty() ? std::string(".") : " (" + condition + ")."),
           Error::Code::ServerError);
    }
  }

  // The server routes to the address as soon as it is bound, and until it
  // has read <enable/> it counts nothing it sends: a text that arrives in
  // between and meets a connection that dies is gone for good, while one
  // the server counts goes to the next session (offline) when this one
  // ends unacknowledged. So <enable/> goes in the same write as the
  // binding, and the server, reading in order, enables the session the
  // moment it binds it, before anything can be routed to it. (Where a
  // legacy session must be established first, <enable/> waits for it, as
  // the server would count the session request between the two.)
  void bind() {
    phase = Phase::Binding;
    // Nothing of an earlier session is resumed once this one is bound.
    forgetSession();
    std::string resource = config.jid.resource().empty()
                               ? std::string()
                               : "<resource>" + escapeAttr(config.jid.resource()) + "</resource>";
    std::string request =
        std::string("<iq type='set' id='") + kBindId + "'><bind xmlns='" + kNsBind + "'>" + resource + "</bind></iq>";
    if (smOffered && !sessionRequired) {
      smRequested = true;
      request += enableRequest();
    }
    writeRaw(request);
  }

  static std::string enableRequest() { return std::string("<enable xmlns='") + kNsSm + "' resume='true'/>"; }

  void onBound(xmpp_stanza_t* iq) {
    if (attrOf(iq, "type") != "result") {
      return fail(XmppFailure::StreamError, "The chat server refused to bind the resource (" +
                                                conditionOf(strophe().stanza_get_child_by_name(iq, "error")) + ").");
    }
    xmpp_stanza_t* bindElement = strophe().stanza_get_child_by_name(iq, "bind");
    boundJid = textOf(strophe().stanza_get_child_by_name(bindElement, "jid"));
    if (boundJid.empty()) boundJid = config.jid.full();
    if (sessionRequired) {
      phase = Phase::Establishing;
      writeRaw(std::string("<iq type='set' id='") + kSessionId + "'><session xmlns='" + kNsSession + "'/></iq>");
      return;
    }
    newSession();
  }

  void onSessionEstablished(xmpp_stanza_t* iq) {
    if (attrOf(iq, "type") != "result") return fail(XmppFailure::StreamError, "The chat server refused the session.");
    newSession();
  }

  // A new session: nothing of the old one survives on the server, so what
  // it had not acknowledged goes out again, before what waited.
  // (<enable/> went out with the binding unless a legacy session had to
  // come first, or the server refused it before the binding was done.)
  void newSession() {
    for (auto it = unacked.rbegin(); it != unacked.rend(); ++it) queued.push_front(std::move(*it));
    unacked.clear();
    if (smOffered && !smRequested) {
      smRequested = true;
      writeRaw(enableRequest());
    }
    phase = Phase::Online;
    smJid = boundJid;
    events.online(generation, boundJid, false);
    flush();
  }

  void onStreamManagement(const std::string& name, xmpp_stanza_t* stanza) {
    if (name == "enabled") {
      std::string resume = attrOf(stanza, "resume");
      smId = (resume == "true" || resume == "1") ? attrOf(stanza, "id") : std::string();
      restartCount();
    } else if (name == "resumed" && phase == Phase::Resuming) {
      onResumed(stanza);
    } else if (name == "failed") {
      if (phase == Phase::Resuming) {
        // The server no longer has the session: a new one, after binding.
        forgetSession();
        bind();
      } else if (phase == Phase::Binding) {
        // A server that takes <enable/> only once it has answered the
        // binding: asked again then.
        smRequested = false;
      } else if (smRequested) {
        // Stream management refused: what is written counts as delivered.
        smRequested = false;
        ackAll();
      }
    } else if (name == "a" && phase == Phase::Online) {
      // An answer without a request is allowed; it proves the stream alive
      // all the same.
      if (requestsOpen > 0) --requestsOpen;
      const uint32_t h = static_cast<uint32_t>(std::strtoul(attrOf(stanza, "h").c_str(), nullptr, 10));
      // A count that is no count ends the stream; the session is resumed,
      // and the resumption's count settles what the server has.
      if (!countable(h)) return refuseCount(h);
      events.answerAwaited(generation, true, requestsOpen > 0);
      ackUpTo(h);
    } else if (name == "r" && phase == Phase::Online) {
      writeAck();
    }
  }

  void writeAck() {
    writeRaw(std::string("<a xmlns='") + kNsSm + "' h='" + std::to_string(handledCount) + "'/>");
    ackOwed = handledCount != inbound;
  }

  // The client's count of durable stanzas moved on. A request answered
  // short is answered again (an answer without a request is allowed);
  // a resumption waiting for it goes ahead.
  void handled(uint64_t epoch, uint32_t count) {
    if (epoch != smEpoch) return;
    // Counts wrap at 2^32; one beyond what was received is not a count.
    if (count - handledCount > inbound - handledCount) return;
    handledCount = count;
    if (ackOwed && phase == Phase::Online && live) writeAck();
    tryResume();
  }

  // Resuming tells the server how many of its stanzas were handled; the
  // ones received but not yet durable are on their way to the disk (they
  // were read before the drop), so the resumption waits for them rather
  // than have the server send them again.
  void tryResume() {
    if (!resumeWaiting || phase != Phase::Resuming || !live || handledCount != inbound) return;
    resumeWaiting = false;
    // A refused stanza is one the client has done with: it took it out of
    // the stream, and taking it again would end the stream again.
    if (refusedNext) {
      refusedNext = false;
      handledCount = ++inbound;
    }
    writeRaw(std::string("<resume xmlns='") + kNsSm + "' previd='" + escapeAttr(smId) + "' h='" +
             std::to_string(handledCount) + "'/>");
  }

  // The old session goes on: the server's count settles what it has; the
  // rest is written again in its order, then what waited. The server is
  // asked for its count at once, even with nothing written again: its
  // answer is what proves that it reads this connection.
  void onResumed(xmpp_stanza_t* stanza) {
    const uint32_t h = static_cast<uint32_t>(std::strtoul(attrOf(stanza, "h").c_str(), nullptr, 10));
    if (!countable(h)) {
      // The session's count cannot be trusted any more: the next attempt
      // makes a new session, and what the server had not counted goes out
      // on it.
      refuseCount(h);
      forgetSession();
      return;
    }
    ackUpTo(h);
    smRequested = true;
    phase = Phase::Online;
    boundJid = smJid;
    events.online(generation, boundJid, true);
    for (const auto& item : unacked) writeRaw(item.text);
    flush();
    if (requestsOpen == 0) requestAck();
  }

  // --- the outbox -------------------------------------------------------

  void send(uint64_t id, std::string text) {
    queued.push_back({id, std::move(text)});
    flush();
  }

  void flush() {
    if (phase != Phase::Online || !live || queued.empty()) return;
    std::vector<uint64_t> done;
    while (!queued.empty()) {
      Item item = std::move(queued.front());
      queued.pop_front();
      writeRaw(item.text);
      if (smRequested) unacked.push_back(std::move(item));
      else done.push_back(item.id);
    }
    if (smRequested) requestAck();
    if (!done.empty()) events.acked(std::move(done));
  }

  // The client hears of the request before it can reach the server.
  void requestAck() {
    if (requestsOpen++ == 0) events.answerAwaited(generation, false, true);
    writeRaw(std::string("<r xmlns='") + kNsSm + "'/>");
  }

  // How many of the client's stanzas the server has, by its count: at
  // least its last count and at most every stanza written on the session.
  // Counts wrap at 2^32.
  bool countable(uint32_t h) const { return h - ackedBase <= unacked.size(); }

  // A count beyond what was written (or behind the server's last one) is
  // no count of anything: taken, it would mark stanzas still in flight as
  // delivered, and every true count after it would be read against a base
  // that was never reached. Nothing is marked; the stream ends with the
  // error stream management names for it.
  void refuseCount(uint32_t h) {
    const uint32_t sent = ackedBase + static_cast<uint32_t>(unacked.size());
    const bool ahead = static_cast<int32_t>(h - sent) > 0;
    std::string condition = "<undefined-condition xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>";
    if (ahead)
      condition += std::string("<handled-count-too-high xmlns='") + kNsSm + "' h='" + std::to_string(h) +
                   "' send-count='" + std::to_string(sent) + "'/>";
    endWithStreamError(condition, XmppFailure::StreamError,
                       "The chat server counted " + std::to_string(h) + " of this client's stanzas as received, " +
                           (ahead ? "but the client sent it " + std::to_string(sent)
                                  : "fewer than its own earlier count of " + std::to_string(ackedBase)) +
                           "; the client ended the stream.");
  }

  void ackUpTo(uint32_t h) {
    const uint32_t count = h - ackedBase;  // within the session's stanzas (countable)
    ackedBase = h;
    std::vector<uint64_t> ids;
    for (uint32_t i = 0; i < count; ++i) {
      ids.push_back(unacked.front().id);
      unacked.pop_front();
    }
    if (!ids.empty()) events.acked(std::move(ids));
  }

  void ackAll() { ackUpTo(ackedBase + static_cast<uint32_t>(unacked.size())); }

  void writeRaw(const std::string& text) {
    if (conn) strophe().send_raw(conn, text.data(), text.size());
  }
};

thread_local XmppTransport::Session* XmppTransport::Session::current = nullptr;

XmppTransport::XmppTransport(Events events, std::shared_ptr<const AwaitedAnswers> awaited)
    : events_(std::move(events)), awaited_(std::move(awaited)) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { run(); });
}

XmppTransport::~XmppTransport() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wakeUp();
  if (thread_.joinable()) thread_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void XmppTransport::post(std::function<void(Session&)> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wakeUp();
}

void XmppTransport::wakeUp() {
  wake_.notify_one();
  const uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof(one));
}

void XmppTransport::connect(uint64_t generation, XmppConfig config, bool resume) {
  post([generation, config = std::move(config), resume](Session& s) mutable {
    s.start(generation, std::move(config), resume);
  });
}

void XmppTransport::abort(uint64_t generation, XmppFailure failure, Error reason) {
  post([generation, failure, reason = std::move(reason)](Session& s) { s.abort(generation, failure, reason); });
}

void XmppTransport::close() {
  post([](Session& s) { s.close(); });
}

void XmppTransport::send(uint64_t id, std::string text) {
  post([id, text = std::move(text)](Session& s) mutable { s.send(id, std::move(text)); });
}

void XmppTransport::handled(uint64_t session, uint32_t count) {
  post([session, count](Session& s) { s.handled(session, count); });
}

void XmppTransport::run() {
  // Named as tools (top -H, perf, /proc) show it.
  (void)pthread_setname_np(pthread_self(), "xmpp stream");
  // A write to a socket the server closed must fail with EPIPE, not stop
  // the process: the signal stays blocked (and pending) on this thread.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  // libstrophe is opened here, on the first connection's thread: without
  // it there is no context, and every attempt ends with the reason.
  const auto& library = stropheLibrary();
  xmpp_log_t log{&logToStderr, nullptr};
  xmpp_ctx_t* ctx = library ? (*library)->ctx_new(nullptr, std::getenv("NIMBRA_XMPP_LOG") ? &log : nullptr) : nullptr;
  Session session(events_, awaited_, ctx, library ? std::string() : library.error().message());
  Session::current = &session;
  for (;;) {
    std::deque<std::function<void(Session&)>> jobs;
    bool quit;
    {
      std::unique_lock lock(mutex_);
      if (!session.conn) wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
      jobs.swap(jobs_);
      quit = quit_;
    }
    for (auto& job : jobs) job(session);
    if (quit) break;
    if (!session.conn) continue;
    // What is ready is read and what is queued written, without waiting.
    strophe().run_once(ctx, 0);
    session.releaseIfDone();
    if (!session.conn) continue;
    {
      std::lock_guard lock(mutex_);
      if (!jobs_.empty() || quit_) continue;
    }
    const bool online = session.phase == Session::Phase::Online;
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {session.fd, POLLIN, 0}};
    // Writable matters while libstrophe's connect completes or its output waits.
    if (session.phase == Session::Phase::Connecting || strophe().conn_send_queue_len(session.conn) > 0)
      fds[1].events |= POLLOUT;
    const int ready = ::poll(fds, session.fd >= 0 ? 2 : 1, online && session.fd >= 0 ? -1 : kNegotiatingWaitMs);
    if (ready > 0 && fds[0].revents) {
      uint64_t count = 0;
      (void)!::read(wakeFd_, &count, sizeof(count));
    }
  }
  session.dropConnection();
  Session::current = nullptr;
  if (ctx) strophe().ctx_free(ctx);
}

}  // namespace platform
