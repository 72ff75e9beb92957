#include "platform/xmpp/XmppClient.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "platform/base/Crypto.h"

#include "platform/xmpp/XmppRelay.h"
#include "platform/xmpp/XmppTransport.h"

namespace platform {

namespace {
constexpr const char* kNsStanzas = "urn:ietf:params:xml:ns:xmpp-stanzas";
// How many senders' prepared addresses the transport keeps.
constexpr size_t kPreparedSenders = 4096;
}

bool isFinal(XmppFailure failure) {
  return failure == XmppFailure::RefusedPassword || failure == XmppFailure::UnverifiedCertificate ||
         failure == XmppFailure::NoEncryption || failure == XmppFailure::Replaced;
}

XmppClient::XmppClient() {
  initializeXml();
  WeakPtr<XmppClient> weak = weakFactory_.weak();
  XmppTransport::Events events;
  events.online = [weak](uint64_t generation, std::string jid, bool resumed) {
    dispatchMain([weak, generation, jid = std::move(jid), resumed] {
      if (auto* self = weak.get()) self->onOnline(generation, jid, resumed);
    });
  };
  events.down = [weak](uint64_t generation, XmppFailure failure, Error reason) {
    dispatchMain([weak, generation, failure, reason = std::move(reason)] {
      if (auto* self = weak.get()) self->onDown(generation, failure, reason);
    });
  };
  std::shared_ptr<const AwaitedAnswers> awaited = awaited_;
  // The senders' addresses as the handlers' map keys them, prepared on the
  // transport thread (only it touches them). Preparing an address
  // (stringprep) costs more than the rest of a text's way to its handler,
  // and a burst comes from the same few senders again and again.
  auto senders = std::make_shared<std::unordered_map<std::string, std::string>>();
  events.received = [weak, awaited, senders](uint64_t generation, uint64_t session, uint32_t count, Stanza tree,
                                             const std::function<std::string()>& text,
                                             std::shared_ptr<CarvedAnswer> carved) {
    // Made here, on the transport thread: a stanza of megabytes (a
    // picture) costs the main thread nothing but its handlers.
    auto parsed = std::make_shared<Result<Stanza>>(
        tree.empty() ? Result<Stanza>(Error(Error::Code::BadReply, "The chat server sent something that is no element."))
                     : Result<Stanza>(std::move(tree)));
    std::string bareFrom;
    if (*parsed) {
      const std::string from = (*parsed)->from();
      if (auto known = senders->find(from); known != senders->end()) {
        bareFrom = known->second;
      } else {
        auto jid = Jid::parse(from);
        bareFrom = jid ? jid->bare() : std::string();
        // Bounded: a burst from thousands of senders starts it again.
        if (senders->size() >= kPreparedSenders) senders->clear();
        senders->emplace(from, bareFrom);
      }
    }
    // A stanza the relay refused alone comes as its stand-in: it is logged
    // with its sender, reaches no handler, and counts as handled.
    std::string refusal;
    if (xmlNodePtr refused = *parsed ? (*parsed)->child("refused", kNsRefused) : nullptr) {
      refusal = Stanza::attributeOf(refused, "reason");
      if (refusal.empty()) refusal = "not readable";
      std::fprintf(stderr, "xmpp: dropped a %s from '%s' (id '%s'): %s; the stream goes on\n",
                   (*parsed)->name().c_str(), (*parsed)->from().c_str(), (*parsed)->id().c_str(), refusal.c_str());
    }
    // An awaited large answer is read here too, by its request's reader:
    // the text the relay carved out (should it come as a plain stanza, its
    // own text). Only its stand-in, the answer's attributes, goes on.
    auto read = std::make_shared<std::optional<ReadAnswer>>();
    if (*parsed && refusal.empty() && (*parsed)->name() == "iq") {
      const std::string type = (*parsed)->type();
      auto reader = type == "result" || type == "error" ? awaited->reader((*parsed)->id()) : nullptr;
      if (reader && carved && !carved->refusal.empty()) {
        *read = Error(Error::Code::RefusedInput, carved->refusal);
      } else if (reader && type == "result") {
        *read = carved ? (*reader)(carved->text) : (*reader)(text());
      } else if (reader && carved) {
        // An error answer: its condition is inside.
        auto whole = Stanza::parse(carved->text);
        if (whole) *parsed = std::move(whole);
        else *read = Error(Error::Code::BadReply, "The chat server's answer could not be read.");
      }
    }
    carved.reset();
    dispatchMain([weak, generation, session, count, parsed, read, bareFrom = std::move(bareFrom),
                  refusal = std::move(refusal)] {
      auto* self = weak.get();
      if (!self) return;
      const Result<Stanza>& stanza = *parsed;
      if (stanza && !refusal.empty()) self->onRefused(generation, *stanza, refusal);
      else if (stanza) self->onReceived(generation, *stanza, *read, bareFrom);
      // Taken, refused or stale: either way nothing more will be done
      // with it once what was done has landed.
      if (count != 0) self->noteHandled(session, count);
    });
  };
  events.acked = [weak](std::vector<uint64_t> ids) {
    dispatchMain([weak, ids = std::move(ids)] {
      if (auto* self = weak.get()) self->onAcked(ids);
    });
  };
  events.answerAwaited = [weak](uint64_t generation, bool answered, bool open) {
    dispatchMain([weak, generation, answered, open] {
      if (auto* self = weak.get()) self->onAnswerAwaited(generation, answered, open);
    });
  };
  events.notDelivered = [weak](std::vector<uint64_t> ids) {
    dispatchMain([weak, ids = std::move(ids)] {
      if (auto* self = weak.get()) self->onNotDelivered(ids);
    });
  };
  transport_ = std::make_unique<XmppTransport>(std::move(events), awaited_);
}

XmppClient::~XmppClient() {
  cancelTimers();
  // Joins the transport thread; events it posted meanwhile find no client.
  transport_.reset();
}

Result<void> XmppClient::connect(XmppConfig config) {
  assertMainThread("XmppClient::connect");
  if (state_ != XmppState::Offline) return success();
  if (config.host.empty())
    return Error(Error::Code::RefusedInput, "No chat host is configured; the chat stays offline.");
  if (config.jid.empty() || config.jid.node().empty())
    return Error(Error::Code::RefusedInput, "No chat address is set for this account.");
  if (config.password.empty())
    return Error(Error::Code::RefusedInput, "No password is set for the chat login.");
  if (config.port <= 0 || config.port > 65535)
    return Error(Error::Code::RefusedInput, "The chat port " + std::to_string(config.port) + " is not a port.");
  config_ = std::move(config);
  backoff_ = config_.reconnectDelay;
  established_ = false;
  refusedLast_ = false;
  newSessionNext_ = false;
  state_ = XmppState::Connecting;
  startAttempt(/*fresh=*/true);
  return success();
}

void XmppClient::startAttempt(bool fresh) {
  ++generation_;
  transport_->connect(generation_, config_, /*resume=*/!fresh);
  uint64_t generation = generation_;
  WeakPtr<XmppClient> weak = weakFactory_.weak();
  attemptTimer_ = dispatchAfter(config_.connectTimeout, [weak, generation] {
    if (auto* self = weak.get()) self->attemptTimedOut(generation);
  });
}

void XmppClient::attemptTimedOut(uint64_t generation) {
  attemptTimer_ = 0;
  if (generation != generation_ || state_ == XmppState::Online || state_ == XmppState::Offline) return;
  Error reason(Error::Code::TimedOut, "The chat server at " + config_.host + " did not let the client log in within " +
                                          std::to_string(static_cast<int>(config_.connectTimeout)) + " seconds.");
  transport_->abort(generation, XmppFailure::TimedOut, reason);
  // The transport may be stuck in a call; the attempt ends here either way.
  onDown(generation, XmppFailure::TimedOut, reason);
}

// Each answer starts the bound again; the timer runs only while a request
// is open on the stream online now.
void XmppClient::onAnswerAwaited(uint64_t generation, bool answered, bool open) {
  if (generation != generation_ || state_ != XmppState::Online) return;
  if (answered) {
    answeredStream_ = true;
    if (ackTimer_) cancelDispatch(std::exchange(ackTimer_, 0));
  }
  if (!ackTimer_ && open) {
    WeakPtr<XmppClient> weak = weakFactory_.weak();
    ackTimer_ = dispatchAfter(answerBound(), [weak, generation] {
      if (auto* self = weak.get()) self->ackTimedOut(generation);
    });
  }
}

double XmppClient::answerBound() const {
  // A resumption is proved only by the first answer on its stream.
  if (resumedStream_ && !answeredStream_) return std::min(config_.resumedAnswerTimeout, config_.ackTimeout);
  return config_.ackTimeout;
}

void XmppClient::ackTimedOut(uint64_t generation) {
  ackTimer_ = 0;
  if (generation != generation_ || state_ != XmppState::Online) return;
  const double bound = answerBound();
  // A resumption the server never answered on would be swallowed again.
  if (resumedStream_ && !answeredStream_) newSessionNext_ = true;
  Error reason(Error::Code::TimedOut, "The chat server at " + config_.host + " did not answer for " +
                                          std::to_string(static_cast<int>(bound)) +
                                          " seconds; the connection is taken for lost.");
  transport_->abort(generation, XmppFailure::Dropped, reason);
  // The transport may be stuck in a write; the stream ends here either way.
  onDown(generation, XmppFailure::Dropped, reason);
}

void XmppClient::reconnectNow() {
  reconnectTimer_ = 0;
  if (state_ != XmppState::Reconnecting) return;
  state_ = XmppState::Connecting;
  startAttempt(/*fresh=*/std::exchange(newSessionNext_, false));
}

void XmppClient::retryNow() {
  assertMainThread("XmppClient::retryNow");
  if (state_ != XmppState::Reconnecting || refusedLast_) return;
  if (reconnectTimer_) cancelDispatch(std::exchange(reconnectTimer_, 0));
  backoff_ = config_.reconnectDelay;
  reconnectNow();
}

void XmppClient::disconnect() {
  assertMainThread("XmppClient::disconnect");
  cancelTimers();
  ++generation_;
  state_ = XmppState::Offline;
  established_ = false;
  boundJid_ = Jid();
  transport_->close();
  failPendingIqs(Error(Error::Code::Cancelled, "The chat stream was closed."));
}

void XmppClient::cancelTimers() {
  if (attemptTimer_) cancelDispatch(std::exchange(attemptTimer_, 0));
  if (reconnectTimer_) cancelDispatch(std::exchange(reconnectTimer_, 0));
  if (ackTimer_) cancelDispatch(std::exchange(ackTimer_, 0));
}

uint64_t XmppClient::send(Stanza stanza) {
  assertMainThread("XmppClient::send");
  uint64_t id = nextSendId_++;
  transport_->send(id, stanza.toString());
  return id;
}

std::string XmppClient::makeId() { return "nimbra_" + hexString(randomBytes(12), /*upperCase=*/false); }

void XmppClient::sendIq(Stanza iq, IqReply reply, double timeout) {
  PendingIq pending;
  pending.reply = std::move(reply);
  sendPending(std::move(iq), std::move(pending), nullptr, timeout);
}

void XmppClient::sendIqReading(Stanza iq, AwaitedAnswers::Read read, LargeReply reply, double timeout) {
  PendingIq pending;
  pending.large = std::move(reply);
  sendPending(std::move(iq), std::move(pending), std::move(read), timeout);
}

void XmppClient::sendPending(Stanza iq, PendingIq pending, AwaitedAnswers::Read read, double timeout) {
  std::string id = iq.id();
  if (id.empty()) {
    id = makeId();
    iq.setAttribute("id", id);
  }
  WeakPtr<XmppClient> weak = weakFactory_.weak();
  pending.timer = dispatchAfter(timeout, [weak, id] {
    auto* self = weak.get();
    if (!self) return;
    auto it = self->iqs_.find(id);
    if (it == self->iqs_.end()) return;
    PendingIq timedOut = std::move(it->second);
    self->iqs_.erase(it);
    self->awaited_->forget(id);
    timedOut.timer = 0;
    self->settle(timedOut, Error(Error::Code::TimedOut, "The chat server did not answer the request in time."),
                 std::nullopt);
  });
  pending.to = iq.to();
  // Awaited before it can be answered: the relay carves the answer out.
  if (read) awaited_->await(id, std::move(read));
  PendingIq& kept = iqs_[id] = std::move(pending);
  // Its answer, not its acknowledgement, settles it; the acknowledgement
  // says whether a new session may still answer it.
  kept.sendId = send(std::move(iq));
  iqSends_[kept.sendId] = id;
}

void XmppClient::settle(PendingIq& pending, Result<Stanza> answer, const std::optional<ReadAnswer>& read) {
  if (pending.timer) cancelDispatch(std::exchange(pending.timer, 0));
  iqSends_.erase(pending.sendId);
  if (!pending.large) return pending.reply(std::move(answer));
  // A large answer: what its reader made of it, or why there is nothing.
  if (read && !*read) {
    std::fprintf(stderr, "xmpp: an answer was not taken: %s\n", read->error().message().c_str());
    return pending.large(read->error());
  }
  if (!answer) return pending.large(answer.error());
  if (read) return pending.large(*read);
  pending.large(Error(Error::Code::BadReply, "The chat server's answer could not be read."));
}

bool XmppClient::settleIq(const Stanza& stanza, const std::optional<ReadAnswer>& read) {
  if (stanza.name() != "iq") return false;
  std::string type = stanza.type();
  if (type != "result" && type != "error") return false;
  auto it = iqs_.find(stanza.id());
  if (it == iqs_.end()) {
    ignoreAnswer(stanza, "no request of this client has its id");
    return true;
  }
  if (!answersFrom(it->second, stanza.from())) {
    // The request stays open for the real answer.
    ignoreAnswer(stanza, "the request went to " + (it->second.to.empty() ? config_.jid.domain() : it->second.to));
    return true;
  }
  PendingIq pending = std::move(it->second);
  iqs_.erase(it);
  awaited_->forget(stanza.id());
  if (type == "result") {
    settle(pending, stanza, read);
  } else {
    xmlNodePtr error = stanza.child("error");
    xmlNodePtr condition = nullptr;
    for (xmlNodePtr c : Stanza::childrenOf(error, {}, kNsStanzas)) {
      if (Stanza::nameOf(c) != "text") {
        condition = c;
        break;
      }
    }
    std::string text = Stanza::textOf(Stanza::childOf(error, "text", kNsStanzas));
    settle(pending,
           Error(Error::Code::ServerError, "The chat server refused the request (" +
                                               (condition ? Stanza::nameOf(condition) : std::string("error")) +
                                               (text.empty() ? "" : ": " + text) + ")."),
           read);
  }
  return true;
}

bool XmppClient::answersFrom(const PendingIq& pending, const std::string& from) const {
  const Jid own = boundJid_.empty() ? config_.jid : boundJid_;
  auto sender = Jid::parse(from);
  if (!from.empty() && !sender) return false;
  auto addressee = Jid::parse(pending.to);
  // A request to the server or the own account (no "to", the own domain or
  // bare address) is answered by the server: without an address (only the
  // server sends those on this stream), or from the account or its domain.
  const bool toServer = addressee && addressee->resource().empty() && addressee->domain() == own.domain() &&
                        (addressee->node().empty() || addressee->node() == own.node());
  if (pending.to.empty() || toServer) {
    if (from.empty()) return true;
    if (sender->node().empty() && sender->resource().empty()) return sender->domain() == own.domain();
    return sender->node() == own.node() && sender->domain() == own.domain() &&
           (sender->resource().empty() || sender->resource() == own.resource());
  }
  return addressee && sender && *addressee == *sender;
}

void XmppClient::ignoreAnswer(const Stanza& stanza, const std::string& why) {
  ++ignoredAnswers_;
  std::fprintf(stderr, "xmpp: ignored an iq %s with id '%s' from '%s': %s\n", stanza.type().c_str(),
               stanza.id().c_str(), stanza.from().c_str(), why.c_str());
}

void XmppClient::failPendingIqs(const Error& reason, bool receivedOnly) {
  std::vector<std::pair<std::string, PendingIq>> failed;
  for (auto it = iqs_.begin(); it != iqs_.end();) {
    if (receivedOnly && !it->second.received) {
      ++it;
      continue;
    }
    iqSends_.erase(it->second.sendId);
    failed.emplace_back(it->first, std::move(it->second));
    it = iqs_.erase(it);
  }
  for (auto& [id, iq] : failed) {
    awaited_->forget(id);
    settle(iq, reason, std::nullopt);
  }
}

Subscription XmppClient::addHandler(StanzaHandler handler) { return handlers_.add(std::move(handler)); }

Subscription XmppClient::addHandler(const Jid& from, StanzaHandler handler) {
  auto& handlers = addressHandlers_[from.bare()];
  if (!handlers) handlers = std::make_unique<Registrations<StanzaHandler>>();
  return handlers->add(std::move(handler));
}

Subscription XmppClient::onConnect(std::function<void(bool)> handler) {
  return connectHandlers_.add(std::move(handler));
}

void XmppClient::onOnline(uint64_t generation, const std::string& boundJid, bool resumed) {
  if (generation != generation_) return;
  if (attemptTimer_) cancelDispatch(std::exchange(attemptTimer_, 0));
  state_ = XmppState::Online;
  established_ = true;
  resumedStream_ = resumed;
  answeredStream_ = false;
  // A server that ended the last stream with an element past the bounds
  // is likely to send it again: the back-off goes on growing.
  if (!refusedLast_) backoff_ = config_.reconnectDelay;
  auto jid = Jid::parse(boundJid);
  boundJid_ = jid ? *jid : config_.jid;
  // Answers to requests of a session the server forgot will never come;
  // a request it never received goes out on this session and is answered
  // here (one handed over while connecting, the first time included).
  if (!resumed)
    failPendingIqs(Error(Error::Code::Network, "The chat session was lost before the server answered."),
                   /*receivedOnly=*/true);
  connectHandlers_.deliver([](const auto&) { return true; }, [&](const auto& handler) { handler(resumed); });
  if (auto d = delegate()) d->xmppDidConnect(*this, resumed);
}

void XmppClient::onDown(uint64_t generation, XmppFailure failure, const Error& reason) {
  if (generation != generation_) return;
  ++generation_;  // later events of this attempt are stale
  if (attemptTimer_) cancelDispatch(std::exchange(attemptTimer_, 0));
  if (ackTimer_) cancelDispatch(std::exchange(ackTimer_, 0));
  XmppState was = state_;
  if (was == XmppState::Offline) return;
  if (was == XmppState::Online) refusedLast_ = failure == XmppFailure::RefusedElement;
  // The first attempt's failure goes to the caller; after a session, the
  // client comes back on its own unless trying again cannot help.
  bool retry = established_ && config_.reconnect && !isFinal(failure);
  auto d = delegate();
  if (!retry) {
    state_ = XmppState::Offline;
    established_ = false;
    failPendingIqs(reason);
    if (was == XmppState::Online) {
      if (d) d->xmppDidDisconnect(*this, failure, reason, false);
    } else if (d) {
      d->xmppDidFail(*this, failure, reason);
    }
    return;
  }
  state_ = XmppState::Reconnecting;
  WeakPtr<XmppClient> weak = weakFactory_.weak();
  reconnectTimer_ = dispatchAfter(backoff_, [weak] {
    if (auto* self = weak.get()) self->reconnectNow();
  });
  backoff_ = std::min(backoff_ * 2, config_.reconnectMaxDelay);
  if (was == XmppState::Online && d) d->xmppDidDisconnect(*this, failure, reason, true);
}

void XmppClient::onReceived(uint64_t generation, const Stanza& stanza, const std::optional<ReadAnswer>& read,
                            const std::string& bareFrom) {
  if (generation != generation_ || state_ != XmppState::Online) return;
  if (settleIq(stanza, read)) return;
  bool taken = false;
  if (!addressHandlers_.empty() && !bareFrom.empty()) {
    auto it = addressHandlers_.find(bareFrom);
    // Held by pointer: a handler that adds one for a new address may move
    // the map's entries, never the lists they own.
    if (it != addressHandlers_.end()) {
      Registrations<StanzaHandler>* handlers = it->second.get();
      handlers->deliver([&](const auto&) { return !taken; }, [&](const auto& handler) { taken = handler(stanza); });
    }
  }
  handlers_.deliver([&](const auto&) { return !taken; }, [&](const auto& handler) { taken = handler(stanza); });
  if (taken) return;
  if (auto d = delegate()) d->xmppDidReceive(*this, stanza);
}

void XmppClient::onRefused(uint64_t generation, const Stanza& standIn, const std::string& refusal) {
  if (generation != generation_ || state_ != XmppState::Online || standIn.name() != "iq") return;
  // An answer refused alone ends its request with the reason rather than
  // leaving it to time out; one nobody asked for is dropped like any other.
  const std::string type = standIn.type();
  if (type != "result" && type != "error") return;
  auto it = iqs_.find(standIn.id());
  if (it == iqs_.end() || !answersFrom(it->second, standIn.from())) return;
  PendingIq pending = std::move(it->second);
  iqs_.erase(it);
  awaited_->forget(standIn.id());
  settle(pending, Error(Error::Code::RefusedInput, "The chat server's answer was " + refusal + "; the client did not take it."),
         std::nullopt);
}

void XmppClient::noteHandled(uint64_t session, uint32_t count) {
  handled_ = Counted{session, count};
  if (!barrierInFlight_) passBarrier();
}

// One barrier at a time: during a burst the stanzas handled while one is
// in flight are reported together by the next.
void XmppClient::passBarrier() {
  const Counted target = handled_;
  if (!barrier_) {
    transport_->handled(target.session, target.count);
    return;
  }
  barrierInFlight_ = true;
  WeakPtr<XmppClient> weak = weakFactory_.weak();
  barrier_([weak, target] {
    auto* self = weak.get();
    if (!self) return;
    self->barrierInFlight_ = false;
    self->transport_->handled(target.session, target.count);
    if (!(self->handled_ == target)) self->passBarrier();
  });
}

void XmppClient::onAcked(const std::vector<uint64_t>& ids) {
  for (uint64_t id : ids) {
    auto sent = iqSends_.find(id);
    if (sent == iqSends_.end()) continue;
    if (auto it = iqs_.find(sent->second); it != iqs_.end() && it->second.sendId == id) it->second.received = true;
    iqSends_.erase(sent);
  }
  auto d = delegate();
  if (!d) return;
  for (uint64_t id : ids) d->xmppDidAcknowledge(*this, id);
}

void XmppClient::onNotDelivered(const std::vector<uint64_t>& ids) {
  for (uint64_t id : ids) iqSends_.erase(id);
  auto d = delegate();
  if (!d) return;
  for (uint64_t id : ids) d->xmppDidNotDeliver(*this, id);
}

}  // namespace platform
