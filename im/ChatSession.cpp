#include "im/ChatSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/Session.h"
#include "im/ChatNamespace.h"
#include "im/MessageBody.h"
#include "im/MessageDelegate.h"
#include "im/ReceivedReading.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Crypto.h"
#include "platform/base/NetworkReport.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/xmpp/XmppCapabilities.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"

namespace nimbra::im {

using platform::Stanza;

namespace {

constexpr const char* kResource = "mobile";
constexpr const char* kNsPing = "urn:xmpp:ping";
// The node this client's capabilities are published under.
constexpr const char* kCapabilitiesNode = "https://nimbra.example/chat";
constexpr double kDefaultTimeOut = 30;

// The chat host the configuration enables: the part before the first "|"
// of a setting holding "|true"; otherwise the host in use stays.
void takeChatHost() {
  Session& data = Session::current();
  const std::string& setting = data.config().orginOrlithServer();
  if (setting.find("|true") != std::string::npos) data.config().setOrlithServer(setting.substr(0, setting.find('|')));
}

// The stream as the session's sink: what is handed over goes out in order,
// waiting while the stream is down.
class StreamSink final : public StanzaSink {
 public:
  explicit StreamSink(std::shared_ptr<platform::XmppClient> client) : client_(std::move(client)) {}
  uint64_t sendElement(const Stanza& stanza) override { return client_->send(stanza); }
  void sendIq(const Stanza& iq, IqReply reply, double timeout) override {
    client_->sendIq(iq, std::move(reply), timeout);
  }
  void sendIqForLargeAnswer(const Stanza& iq, AnswerRead read, AnswerReply reply, double timeout) override {
    client_->sendIqForLargeAnswer<std::shared_ptr<void>>(iq, std::move(read), std::move(reply), timeout);
  }

 private:
  std::shared_ptr<platform::XmppClient> client_;
};

}  // namespace

// The stream's delegate; the session owns it, so the stream never reaches
// a session that is gone.
class ChatSession::StreamListener final : public platform::XmppClientDelegate {
 public:
  explicit StreamListener(ChatSession& owner) : owner_(owner) {}

  void xmppDidConnect(platform::XmppClient&, bool resumed) override {
    owner_.isXmppConnected = true;
    // A resumed session goes on where it was; a new one first takes what
    // the server stored for the account meanwhile (see holdMessages).
    if (!resumed) owner_.holdMessages();
    owner_.goOnline(resumed);
  }
  void xmppDidFail(platform::XmppClient&, platform::XmppFailure failure, const platform::Error& reason) override {
    owner_.sessionEnded(reason.message());
    if (!platform::isFinal(failure)) owner_.scheduleLoginRetry();
  }
  void xmppDidDisconnect(platform::XmppClient&, platform::XmppFailure, const platform::Error& reason,
                         bool willReconnect) override {
    // Offline until the stream is back: what is sent meanwhile waits.
    const bool wasOnline = owner_.isLogined;
    owner_.releaseMessages();
    owner_.isLogined = false;
    owner_.isLogining = willReconnect;
    if (!willReconnect) owner_.lastFailure = reason.message();
    if (wasOnline) owner_.listener_.sessionStateChanged(false);
  }
  void xmppDidAcknowledge(platform::XmppClient&, uint64_t sendId) override { owner_.acknowledge(sendId); }
  void xmppDidReceive(platform::XmppClient&, const Stanza& stanza) override {
    if (stanza.name() == "iq") ++owner_.checkCount_;
    if (stanza.name() == "iq" && (stanza.type() == "get" || stanza.type() == "set")) {
      owner_.answerRequest(stanza);
      return;
    }
    if (owner_.holding_ && stanza.name() == "message") {
      owner_.held_.push_back(stanza);
      return;
    }
    owner_.listener_.stanzaReceived(stanza);
  }

 private:
  ChatSession& owner_;
};

ChatSession::ChatSession(Listener& listener, const void* owner) : listener_(listener), owner_(owner) {}

ChatSession::~ChatSession() {
  cancelLoginRetry();
  if (holdTimer_ != 0) platform::MainLoop::shared().cancel(holdTimer_);
  if (xmppStream) {
    xmppStream->setDelegate({});
    xmppStream->disconnect();
  }
}

void ChatSession::loginMessgeServicer() {
  platform::assertMainThread("ChatSession::loginMessgeServicer");
  disconnect();
  setupStream();
  (void)connect();
  checkCount_ = 0;
  tempCheckCount_ = 0;
}

void ChatSession::setupStream() {
  platform::assertMainThread("ChatSession::setupStream");
  if (xmppStream) xmppStream->setDelegate({});
  // What belonged to the last stream (its room objects, its handlers and
  // capabilities) goes with it, before the stream does.
  listener_.streamReplaced();
  capabilities_.reset();
  subscriptions_.cancel();
  xmppStream = std::make_shared<platform::XmppClient>();
  streamListener_ = std::make_shared<StreamListener>(*this);
  xmppStream->setDelegate(streamListener_);
  // A received text is stored through the process's background writer
  // (StoreWriter); the server hears it handled once the writes handed over
  // for it have landed, so a crash before then makes it send the text again.
  // A message held at the start of a session is not stored yet: its
  // barrier waits until it is.
  std::weak_ptr<bool> alive = alive_;
  xmppStream->setDurabilityBarrier([this, alive](std::function<void()> landed) {
    if (!alive.expired() && holding_) {
      heldLanded_.push_back(std::move(landed));
      return;
    }
    afterWrites(std::move(landed));
  });
  sink_ = std::make_shared<StreamSink>(xmppStream);
  // Before the engine's own handlers: the discovery requests are the
  // capabilities', subscription requests the session's.
  std::weak_ptr<platform::XmppClient> stream = xmppStream;
  subscriptions_ = xmppStream->addHandler([stream](const Stanza& stanza) {
    if (stanza.name() != "presence" || stanza.type() != "subscribe") return false;
    // The server settles a request from a contact already subscribed
    // itself; one that reaches the client is declined (the roster is not
    // fetched: an organisation's would pass the stream's bounds).
    auto client = stream.lock();
    auto from = platform::Jid::parse(stanza.from());
    if (client && from) {
      Stanza answer("presence");
      answer.setAttribute("to", from->bare());
      answer.setAttribute("type", "unsubscribed");
      (void)client->send(answer);
    }
    return true;
  });
  capabilities_ = std::make_unique<platform::XmppCapabilities>(
      *xmppStream, kCapabilitiesNode, std::vector<platform::DiscoIdentity>{{"client", "phone", "", "Nimbra"}},
      std::vector<std::string>{kNsPing, platform::kNsMuc, "urn:xmpp:delay"}, "");
  takeChatHost();
}

void ChatSession::answerRequest(const Stanza& iq) {
  Stanza answer("iq");
  answer.setAttribute("id", iq.id());
  if (!iq.from().empty()) answer.setAttribute("to", iq.from());
  if (iq.type() == "get" && iq.child("ping", kNsPing)) {
    answer.setAttribute("type", "result");
  } else {
    answer.setAttribute("type", "error");
    // The request goes back with the error (RFC 6120 8.3.1).
    for (xmlNodePtr c = iq.root() ? iq.root()->children : nullptr; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) xmlAddChild(answer.root(), xmlDocCopyNode(c, answer.root()->doc, 1));
    xmlNodePtr error = answer.addChild("error");
    Stanza::setAttributeOf(error, "type", "cancel");
    answer.addChild("service-unavailable", "urn:ietf:params:xml:ns:xmpp-stanzas", error);
  }
  send(answer);
}

bool ChatSession::connect() {
  platform::assertMainThread("ChatSession::connect");
  // After a tear-down the stream reports to nobody: a new one is made.
  if (!xmppStream || !streamListener_) setupStream();
  if (xmppStream->state() != platform::XmppState::Offline) return true;
  const Session& data = Session::current();
  auto jid = platform::Jid::make(data.login().loginID(), data.settings().serverIP(), kResource);
  if (!jid) {
    sessionEnded(jid.error().message());
    return false;
  }
  myJID = jid->full();
  accountLogin = data.login().loginID();
  loginPassword = data.login().loginPassword();
  isLogining = true;
  lastFailure.clear();

  platform::XmppConfig config;
  config.host = data.config().orlithServer();
  config.port = streamOptions.port;
  config.jid = *jid;
  config.password = loginPassword;
  config.caFile = streamOptions.caFile;
  config.connectTimeout = requestTimeOut();
  config.reconnect = true;
  config.reconnectDelay = streamOptions.reconnectDelay;
  // Message bodies are read on the stream's thread as they arrive.
  config.prepare = prepareReceived;
  // No chat host, address or password: no attempt, and the reason said.
  if (auto started = xmppStream->connect(config); !started) {
    sessionEnded(started.error().message());
    return false;
  }
  if (!networkChanges_.active())
    networkChanges_ = platform::NetworkReport::shared()->observe([this] { networkChanged(); });
  return true;
}

void ChatSession::disconnect() {
  platform::assertMainThread("ChatSession::disconnect");
  if (isLogined) {
    goOffline();
    if (xmppStream) xmppStream->disconnect();
  } else if (isLogining) {
    if (xmppStream) xmppStream->disconnect();
    isLogining = false;
  }
  teardownStream();
}

void ChatSession::scheduleLoginRetry() {
  if (loginRetryTimer_ != 0) return;
  constexpr double kLongest = 60;
  loginRetryDelay_ = loginRetryDelay_ == 0 ? std::max(streamOptions.reconnectDelay, 0.1)
                                           : std::min(loginRetryDelay_ * 2, kLongest);
  loginRetryTimer_ = platform::MainLoop::shared().schedule(platform::Clock::now() + loginRetryDelay_, [this] {
    loginRetryTimer_ = 0;
    // The user may have logged out or started a login of his own meanwhile.
    if (!xmppStream || !streamListener_ || isLogining || isLogined) return;
    (void)connect();
  });
}

void ChatSession::networkChanged() {
  // A login waiting for its retry: the new network may carry it now.
  if (loginRetryTimer_ != 0) {
    cancelLoginRetry();
    loginRetryDelay_ = 0;
    if (xmppStream && streamListener_ && !isLogining && !isLogined) (void)connect();
    return;
  }
  // A stream lost after login waits for its own back-off.
  if (xmppStream && streamListener_) xmppStream->retryNow();
}

void ChatSession::cancelLoginRetry() {
  if (loginRetryTimer_ == 0) return;
  platform::MainLoop::shared().cancel(loginRetryTimer_);
  loginRetryTimer_ = 0;
}

void ChatSession::teardownStream() {
  // What arrived is stored, whatever happens to the stream.
  releaseMessages();
  cancelLoginRetry();
  loginRetryDelay_ = 0;
  networkChanges_.cancel();
  if (xmppStream) {
    // Nothing of this stream reaches the session any more. A stream
    // already closing is left to write its last stanzas (the unavailable
    // presence): closing it again would cut the socket at once.
    xmppStream->setDelegate({});
    if (xmppStream->state() != platform::XmppState::Offline) xmppStream->disconnect();
  }
  streamListener_.reset();
  acknowledgements_.clear();
  isLogining = false;
  isLogined = false;
}

void ChatSession::sessionEnded(const std::string& reason) {
  isLogining = false;
  isLogined = false;
  lastFailure = reason;
  listener_.sessionStateChanged(false);
  // A person card waiting for the session hears why there is none.
  if (checkIsLogin) {
    checkIsLogin = false;
    platform::NotificationCenter::defaultCenter().postOnMain(notification::kChatLoginFailed, owner_,
                                                             platform::Value{{"reason", reason}});
  }
}

void ChatSession::goOnline(bool resumed) {
  cancelLoginRetry();
  loginRetryDelay_ = 0;
  if (xmppStream && !xmppStream->boundJid().full().empty()) myJID = xmppStream->boundJid().full();
  isLogining = false;
  isLogined = true;
  lastFailure.clear();
  if (checkIsLogin) {
    checkIsLogin = false;
    platform::NotificationCenter::defaultCenter().postOnMain(notification::kStartWeixinChat, owner_);
  }
  listener_.sessionStateChanged(true);
  sendClientKey();
  sendpriority();
  sendClientToken();
  listener_.sessionOnline(resumed);
}

void ChatSession::goOffline() {
  Stanza presence("presence");
  presence.setAttribute("type", "unavailable");
  send(presence);
  isLogining = false;
  isLogined = false;
  listener_.sessionStateChanged(false);
}

void ChatSession::sendpriority() {
  Stanza presence("presence");
  presence.setAttribute("from", myJID);
  presence.addTextChild("priority", "50");
  if (capabilities_) capabilities_->decorate(presence);
  // The server hands over the messages it stored for the account while it
  // takes this presence, ahead of its acknowledgement.
  std::weak_ptr<bool> alive = alive_;
  send(presence, [this, alive] {
    if (!alive.expired()) releaseMessagesInTurns();
  });
}

void ChatSession::holdMessages() {
  releaseMessages();
  holding_ = true;
  // Without an acknowledgement (the server withholds it) the messages wait
  // no longer than a request would.
  std::weak_ptr<bool> alive = alive_;
  holdTimer_ = platform::MainLoop::shared().schedule(platform::Clock::now() + requestTimeOut(), [this, alive] {
    if (alive.expired()) return;
    holdTimer_ = 0;
    releaseMessagesInTurns();
  });
}

namespace {
// The longest one turn of a release hands held messages over (seconds).
constexpr double kReleaseTurn = 0.02;

// What the server had stored (stamped with a delay) was sent before
// anything routed to the new session live, whoever sent it.
void storedFirst(std::vector<Stanza>& held, size_t from) {
  std::stable_partition(held.begin() + static_cast<std::ptrdiff_t>(from), held.end(),
                        [](const Stanza& stanza) { return stanza.child("delay", "urn:xmpp:delay") != nullptr; });
}
}  // namespace

void ChatSession::releaseMessages() {
  if (holdTimer_ != 0) platform::MainLoop::shared().cancel(holdTimer_);
  holdTimer_ = 0;
  if (!holding_) return;
  // A release in turns under way goes on from where it is.
  if (!releasing_) storedFirst(held_, 0);
  while (released_ < held_.size()) listener_.stanzaReceived(held_[released_++]);
  endRelease();
}

void ChatSession::releaseMessagesInTurns() {
  if (holdTimer_ != 0) platform::MainLoop::shared().cancel(holdTimer_);
  holdTimer_ = 0;
  if (!holding_ || releasing_) return;
  storedFirst(held_, 0);
  releasing_ = ++releases_;
  releaseTurn(releasing_);
}

void ChatSession::releaseTurn(uint64_t release) {
  // A release finished or replaced meanwhile has nothing left for this turn.
  if (release != releasing_) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kReleaseTurn);
  while (released_ < held_.size()) {
    listener_.stanzaReceived(held_[released_++]);
    if (std::chrono::steady_clock::now() >= until) break;
  }
  if (released_ < held_.size()) {
    std::weak_ptr<bool> alive = alive_;
    platform::dispatchMain([this, alive, release] {
      if (!alive.expired()) releaseTurn(release);
    });
    return;
  }
  endRelease();
}

// Every held message is with the engine: what arrives now goes straight
// to it, and the server hears the held ones counted as handled once their
// writes have landed.
void ChatSession::endRelease() {
  holding_ = false;
  releasing_ = 0;
  released_ = 0;
  held_.clear();
  std::vector<std::function<void()>> landed = std::move(heldLanded_);
  heldLanded_.clear();
  for (auto& done : landed) afterWrites(std::move(done));
}

void ChatSession::afterWrites(std::function<void()> done) {
  platform::BackgroundWriter::shared().post([] { return platform::success(); },
                                            [done = std::move(done)](platform::Result<void>) { done(); });
}

void ChatSession::sendClientKey() {
  Stanza iq("iq");
  iq.setAttribute("type", "get");
  iq.addChild("query", chatNamespace("clientkey"));
  request(iq);
}

void ChatSession::sendClientToken() {
  Stanza iq = ownRequest("set");
  xmlNodePtr query = iq.addChild("query", chatNamespace("token"));
  iq.addTextChild("token", Session::current().identity().clientToken(), {}, query);
  iq.addTextChild("clienttype", "IOS", {}, query);
  notify(iq);
}

void ChatSession::notify(const Stanza& iq) {
  const std::string what = iq.child("query") ? Stanza::nsOf(iq.child("query")) : iq.name();
  sendIq(iq, [what](platform::Result<Stanza> answer) {
    if (!answer && answer.error().code() != platform::Error::Code::Cancelled)
      std::fprintf(stderr, "chat: the request %s was not taken: %s\n", what.c_str(), answer.error().message().c_str());
  }, requestTimeOut());
}

void ChatSession::send(const Stanza& stanza, std::function<void()> acknowledged) {
  if (!sink_) return;
  const uint64_t id = sink_->sendElement(stanza);
  if (id && acknowledged) acknowledgements_[id] = std::move(acknowledged);
}

void ChatSession::sendIq(const Stanza& iq, StanzaSink::IqReply reply, double timeout) {
  if (sink_) sink_->sendIq(iq, std::move(reply), timeout);
}

void ChatSession::request(const Stanza& iq) {
  std::weak_ptr<bool> alive = alive_;
  sendIq(iq, [this, alive](platform::Result<Stanza> reply) {
    if (alive.expired() || !reply) return;
    listener_.answerReceived(*reply);
  }, requestTimeOut());
}

void ChatSession::requestRoomList(const Stanza& iq, std::shared_ptr<const MemberTexts> before, RoomListReply reply) {
  if (!sink_) return;
  std::weak_ptr<bool> alive = alive_;
  sink_->sendIqForLargeAnswer(
      iq,
      // `before` is never changed (a new list makes new texts): the reading
      // thread may share it.
      [before = std::move(before)](std::string_view answer) -> platform::Result<std::shared_ptr<void>> {
        auto rooms = readRoomListAnswer(answer);
        if (!rooms) return rooms.error();
        auto lists = std::make_shared<RoomLists>(indexRooms(std::move(*rooms), before));
        lists->answerBytes = answer.size();
        return std::static_pointer_cast<void>(std::move(lists));
      },
      [alive, reply = std::move(reply)](platform::Result<std::shared_ptr<void>> rooms) {
        if (alive.expired()) return;
        if (!rooms) return reply(rooms.error());
        reply(std::move(*std::static_pointer_cast<RoomLists>(*rooms)));
      },
      requestTimeOut());
}

void ChatSession::setStanzaSink(std::shared_ptr<StanzaSink> sink) { sink_ = std::move(sink); }

void ChatSession::acknowledge(uint64_t sendId) {
  auto it = acknowledgements_.find(sendId);
  if (it == acknowledgements_.end()) return;
  auto acknowledged = std::move(it->second);
  acknowledgements_.erase(it);
  acknowledged();
}

std::string ChatSession::ownUser() const {
  if (!myJID.empty()) return userPart(myJID);
  // Before the session names it, the own JID's user is the login id.
  return Session::current().login().loginID();
}

std::string ChatSession::ownDomain() const { return domainPart(myJID); }

Stanza ChatSession::ownRequest(const std::string& type) const {
  Stanza iq("iq");
  iq.setAttribute("type", type);
  iq.setAttribute("from", myJID);
  iq.setAttribute("to", ownDomain());
  iq.setAttribute("id", "nimbra_" + platform::hexString(platform::randomBytes(12), /*upperCase=*/false));
  return iq;
}

double ChatSession::requestTimeOut() {
  const double seconds = std::strtod(Session::current().settings().serverTimeOut().c_str(), nullptr);
  return seconds > 0 ? seconds : kDefaultTimeOut;
}

}  // namespace nimbra::im
