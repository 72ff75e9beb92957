// The chat session of the chat manager: one XMPP stream to the chat host of
// the configuration, online with its client key, priority, push token and
// room list, offline at logout. The stream (platform::XmppClient) runs its
// socket on a thread of its own and reports here, on the main thread.
#include <cstdlib>

#include "core/MobileData.h"
#include "im/ChatNamespace.h"
#include "im/MessageData.h"
#include "platform/base/NotificationCenter.h"
#include "platform/xmpp/XmppClient.h"

namespace nimbra::im {

using platform::Stanza;

namespace {

// The multi-user-chat namespace of the chat server's room administration.
constexpr const char* kRoomAdminNamespace = "http://jabber.org/protocol/muc/room";
constexpr const char* kResource = "mobile";
constexpr double kDefaultTimeOut = 30;

// The chat host the configuration enables: the part before the first "|"
// of a setting holding "|true"; otherwise the host in use stays.
void takeChatHost() {
  MobileData& data = MobileData::sharedInstance();
  const std::string& setting = data.config().orginOrlithServer();
  if (setting.find("|true") != std::string::npos) data.orlithServer = setting.substr(0, setting.find('|'));
}

// The request time-out of the configuration, in seconds.
double connectTimeOut() {
  const double seconds = std::strtod(MobileData::sharedInstance().settings().serverTimeOut().c_str(), nullptr);
  return seconds > 0 ? seconds : kDefaultTimeOut;
}

// The stream as the chat manager's sink: what is handed over goes out in
// order, waiting while the stream is down.
class StreamSink final : public StanzaSink {
 public:
  explicit StreamSink(std::shared_ptr<platform::XmppClient> client) : client_(std::move(client)) {}
  uint64_t sendElement(const Stanza& stanza) override { return client_->send(stanza); }
  void sendIq(const Stanza& iq, IqReply reply, double timeout) override {
    client_->sendIq(iq, std::move(reply), timeout);
  }

 private:
  std::shared_ptr<platform::XmppClient> client_;
};

}  // namespace

// The stream's delegate; the chat manager owns it, so the stream never
// reaches a chat manager that is gone.
class MessageData::StreamListener final : public platform::XmppClientDelegate {
 public:
  explicit StreamListener(MessageData& owner) : owner_(owner) {}

  void xmppDidConnect(platform::XmppClient&, bool resumed) override {
    owner_.isXmppConnected = true;
    owner_.sessionStarted(resumed);
    owner_.goOnline();
  }
  void xmppDidFail(platform::XmppClient&, platform::XmppFailure, const platform::Error& reason) override {
    owner_.sessionEnded(reason.message());
  }
  void xmppDidDisconnect(platform::XmppClient&, platform::XmppFailure, const platform::Error& reason,
                         bool willReconnect) override {
    // Offline until the stream is back: what is sent meanwhile waits.
    const bool wasOnline = owner_.isLogined;
    owner_.isLogined = false;
    owner_.isLogining = willReconnect;
    if (!willReconnect) owner_.lastFailure = reason.message();
    if (wasOnline) owner_.tellListener("off");
  }
  void xmppDidAcknowledge(platform::XmppClient&, uint64_t sendId) override { owner_.finishRecord(sendId); }
  void xmppDidReceive(platform::XmppClient&, const Stanza& stanza) override { owner_.xmppStreamDidReceive(stanza); }
  void xmppDidNotDeliver(platform::XmppClient&, uint64_t sendId) override { owner_.pendingTexts_.erase(sendId); }

 private:
  MessageData& owner_;
};

void MessageData::tellListener(const std::string& state) {
  if (auto listener = delegate.lock()) listener->changeLooginedName(state);
}

void MessageData::loginMessgeServicer() {
  platform::assertMainThread("MessageData::loginMessgeServicer");
  disconnect();
  setupStream();
  (void)connect();
  checkCount_ = 0;
  tempCheckCount_ = 0;
}

void MessageData::setupStream() {
  platform::assertMainThread("MessageData::setupStream");
  if (xmppStream) xmppStream->setDelegate({});
  // Room objects belong to the stream they joined on.
  dropRooms();
  xmppStream = std::make_shared<platform::XmppClient>();
  listener_ = std::make_shared<StreamListener>(*this);
  roomListener_ = makeRoomListener();
  xmppStream->setDelegate(listener_);
  sink_ = std::make_shared<StreamSink>(xmppStream);
  takeChatHost();
}

bool MessageData::connect() {
  platform::assertMainThread("MessageData::connect");
  // After a tear-down the stream reports to nobody: a new one is made.
  if (!xmppStream || !listener_) setupStream();
  if (xmppStream->state() != platform::XmppState::Offline) return true;
  const MobileData& data = MobileData::sharedInstance();
  auto jid = platform::Jid::make(data.login().loginID(), data.settings().serverIP(), kResource);
  if (!jid) {
    sessionEnded(jid.error().message());
    return false;
  }
  myJID = jid->full();
  loginPassword = data.login().loginPassword();
  isLogining = true;
  lastFailure.clear();

  platform::XmppConfig config;
  config.host = data.orlithServer;
  config.port = streamOptions.port;
  config.jid = *jid;
  config.password = loginPassword;
  config.caFile = streamOptions.caFile;
  config.connectTimeout = connectTimeOut();
  config.reconnect = true;
  config.reconnectDelay = streamOptions.reconnectDelay;
  // No chat host, address or password: no attempt, and the reason said.
  if (auto started = xmppStream->connect(config); !started) {
    sessionEnded(started.error().message());
    return false;
  }
  return true;
}

void MessageData::disconnect() {
  platform::assertMainThread("MessageData::disconnect");
  if (isLogined) {
    goOffline();
    if (xmppStream) xmppStream->disconnect();
  } else if (isLogining) {
    if (xmppStream) xmppStream->disconnect();
    isLogining = false;
  }
  teardownStream();
}

void MessageData::teardownStream() {
  if (xmppStream) {
    // Nothing of this stream reaches the chat manager any more. A stream
    // already closing is left to write its last stanzas (the unavailable
    // presence): closing it again would cut the socket at once.
    xmppStream->setDelegate({});
    if (xmppStream->state() != platform::XmppState::Offline) xmppStream->disconnect();
  }
  listener_.reset();
  pendingTexts_.clear();
  isLogining = false;
  isLogined = false;
}

void MessageData::sessionEnded(const std::string& reason) {
  isLogining = false;
  isLogined = false;
  lastFailure = reason;
  tellListener("off");
  // A person card waiting for the session hears why there is none.
  if (checkIsLogin) {
    checkIsLogin = false;
    platform::NotificationCenter::defaultCenter().postOnMain(notification::kChatLoginFailed, this,
                                                             platform::Value{{"reason", reason}});
  }
}

void MessageData::goOnline() {
  if (xmppStream && !xmppStream->boundJid().full().empty()) myJID = xmppStream->boundJid().full();
  isLogining = false;
  isLogined = true;
  lastFailure.clear();
  if (checkIsLogin) {
    checkIsLogin = false;
    platform::NotificationCenter::defaultCenter().postOnMain(notification::kStartWeixinChat, this);
  }
  tellListener("on");
  sendClientKey();
  sendpriority();
  sendClientToken();
  getGrouplistData();
}

void MessageData::goOffline() {
  Stanza presence("presence");
  presence.setAttribute("type", "unavailable");
  if (sink_) sink_->sendElement(presence);
  isLogining = false;
  isLogined = false;
  tellListener("off");
}

void MessageData::sendpriority() {
  Stanza presence("presence");
  presence.setAttribute("from", myJID);
  presence.addTextChild("priority", "50");
  if (sink_) sink_->sendElement(presence);
}

void MessageData::sendClientKey() {
  Stanza iq("iq");
  iq.setAttribute("type", "get");
  iq.addChild("query", chatNamespace("clientkey"));
  if (sink_) sink_->sendElement(iq);
}

namespace {
// "type", "from" the own JID, "to" its domain, "id" its user: the chat
// server's own requests.
Stanza ownRequest(const std::string& type, const std::string& myJID) {
  const size_t at = myJID.find('@');
  const std::string hostAndResource = at == std::string::npos ? std::string() : myJID.substr(at + 1);
  Stanza iq("iq");
  iq.setAttribute("type", type);
  iq.setAttribute("from", myJID);
  iq.setAttribute("to", hostAndResource.substr(0, hostAndResource.find('/')));
  iq.setAttribute("id", userPart(myJID));
  return iq;
}
}  // namespace

void MessageData::sendClientToken() {
  Stanza iq = ownRequest("set", myJID);
  xmlNodePtr query = iq.addChild("query", chatNamespace("token"));
  iq.addTextChild("token", MobileData::sharedInstance().clientToken, {}, query);
  iq.addTextChild("clienttype", "IOS", {}, query);
  if (sink_) sink_->sendElement(iq);
}

void MessageData::getGrouplistData() {
  Stanza iq = ownRequest("get", myJID);
  iq.addChild("query", kRoomAdminNamespace);
  if (sink_) sink_->sendElement(iq);
}

}  // namespace nimbra::im
