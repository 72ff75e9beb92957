#pragma once
// The chat session: one XMPP stream to the chat host the configuration
// names ("host|true"), port 5222, as "<login id>@<OA server address>/mobile"
// with the OA login's password; TLS with a verified certificate is
// required. Online it sends the client key request, the priority presence
// and the push token; offline at logout. The stream (platform::XmppClient)
// runs its socket on a thread of its own and reports here, on the main
// thread; a stream lost after it was up comes back by itself. A login that
// fails for a passing reason (the host unreachable or restarting, no answer
// in time, the stream cut) is tried again after a back-off (the stream's
// first delay, doubling to a minute) until it succeeds or the user logs
// out; a refused password, an unverified certificate or a host without
// encryption stay final, with their reasons. When the platform reports
// that the network changed while such a retry waits (or while the stream
// waits to come back after a drop), it is tried at once and its back-off
// starts again from the first step; online, connecting or logged out the
// report changes nothing.
//
// The session knows nothing of messages or rooms: it hands every stanza
// that arrives, and the turns of its state, to its Listener. It answers
// what the protocol asks of every entity itself: service discovery (what
// this client does), pings, every other request with
// "service-unavailable", and presence subscription requests: the server
// settles a request from a contact already subscribed; any other that
// reaches the client is declined. Stanzas go out
// through send() (or a sink of a test's own), in the order handed over,
// waiting while the stream is down.
//
// Order at the start of a new (not resumed) session: the server hands over
// the messages it stored for the account (stamped with a delay) only when
// it takes the initial presence, while a message another client sends to
// the new session's address meanwhile is delivered at once; stored in
// arrival order, a later text would stand before earlier ones (a sender
// that came back first resends what its own lost connection held). So the
// messages of a new session are held until the server acknowledged the
// initial presence (by then the stored ones are in), and passed on stored
// ones first; the server hears them handled only once they are stored.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "im/RoomList.h"
#include "im/StanzaSink.h"
#include "platform/base/Subscription.h"
#include "platform/xmpp/Stanza.h"

namespace platform {
class XmppCapabilities;
class XmppClient;
}

namespace nimbra::im {

class ChatSession {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // The session came online (true) or went offline (false).
    virtual void sessionStateChanged(bool online) = 0;
    // Going online is done (the stream resumed its last session, or made a
    // new one): what depends on being online may ask now.
    virtual void sessionOnline(bool resumed) = 0;
    // A new stream replaces the last: what belonged to the old one goes.
    virtual void streamReplaced() = 0;
    // Every stanza of the stream that no request took: iq, presence, message.
    virtual void stanzaReceived(const platform::Stanza& stanza) = 0;
    // The result of one of the chat server's own requests sent with
    // request(): only an answer to the request, from where it went.
    virtual void answerReceived(const platform::Stanza& answer) = 0;
  };

  // How the stream reaches the chat host: the port, and trusted roots
  // besides the system's (a test's own CA).
  struct StreamOptions {
    int port = 5222;
    std::string caFile;
    double reconnectDelay = 1;
  };

  // `owner` is the object the session's notifications name.
  ChatSession(Listener& listener, const void* owner);
  ~ChatSession();
  ChatSession(const ChatSession&) = delete;
  ChatSession& operator=(const ChatSession&) = delete;

  // ---- the session ----------------------------------------------------------------
  // (Re)starts the session: disconnect, a new stream, connect.
  void loginMessgeServicer();
  // A new stream (the last one is replaced; call disconnect first).
  void setupStream();
  // Starts connecting unless connecting or online; false, with the reason
  // kept and posted, when no attempt can be made (no chat host, no login).
  bool connect();
  // Offline when online (the unavailable presence goes first), an attempt
  // given up, the stream torn down.
  void disconnect();
  void teardownStream();
  void goOnline(bool resumed = false);
  void goOffline();
  void sendpriority();
  void sendClientKey();
  void sendClientToken();

  // ---- sending ------------------------------------------------------------------------
  // Hands `stanza` to the stream; `acknowledged` (optional) runs once the
  // server has it. Nothing happens without a stream.
  void send(const platform::Stanza& stanza, std::function<void()> acknowledged = {});
  // An iq whose answer matters: `reply` runs once, with the result, the
  // error reply's reason, or a time-out after `timeout` seconds. Nothing
  // happens without a stream.
  void sendIq(const platform::Stanza& iq, StanzaSink::IqReply reply, double timeout);
  // A request whose answer changes nothing here (the push token, a room's
  // read marker): sent as a request all the same, so that its answer is
  // known for what it is; an error answer is logged.
  void notify(const platform::Stanza& iq);
  // One of the chat server's own requests (room list, settings, client
  // key, room files): its result goes to the listener's answerReceived;
  // an error or no answer leaves everything as it was.
  void request(const platform::Stanza& iq);
  // The room-list request: its answer is read off the main thread into
  // room records and their lookups (readRoomListAnswer, indexRooms),
  // however large; `reply` gets them, or why there are none (the list
  // refused, an error answer, no answer). `before`: the member texts of
  // the list held when the request went (indexRooms).
  using RoomListReply = std::function<void(platform::Result<RoomLists>)>;
  void requestRoomList(const platform::Stanza& iq, std::shared_ptr<const MemberTexts> before, RoomListReply reply);
  // Whether stanzas have anywhere to go.
  bool canSend() const { return sink_ != nullptr; }
  // Where stanzas go: the stream of setupStream, or one of the caller's.
  void setStanzaSink(std::shared_ptr<StanzaSink> sink);

  // ---- who and where -------------------------------------------------------------------
  // The own login id: the user part of myJID (the login id before the
  // session names it).
  std::string ownUser() const;
  // The domain of myJID (the OA server's address).
  std::string ownDomain() const;
  // An iq of the chat server's own requests: "type", "from" the own JID,
  // "to" its domain, and an id no one else on the stream can guess.
  platform::Stanza ownRequest(const std::string& type) const;
  // How long a request waits for its answer: the configuration's
  // time-out, else 30 s.
  static double requestTimeOut();

  // ---- state -----------------------------------------------------------------------------
  std::shared_ptr<platform::XmppClient> xmppStream;
  bool isXmppConnected = false;
  bool isLogining = false;
  bool isLogined = false;
  // A person card waits for the session: "startWeixinChat" once online.
  bool checkIsLogin = false;
  // Own full JID "<login id>@<OA server address>/mobile".
  std::string myJID;
  // The login the session was started for, as the login names it (its
  // files are that account's); "" before the first attempt.
  std::string accountLogin;
  std::string loginPassword;
  // Why the last attempt ended without a session ("" while none did).
  std::string lastFailure;
  StreamOptions streamOptions;

 private:
  class StreamListener;
  void sessionEnded(const std::string& reason);
  void scheduleLoginRetry();
  void cancelLoginRetry();
  void networkChanged();
  void acknowledge(uint64_t sendId);
  void holdMessages();
  // Hands every held message to the engine now (a stream lost, a new hold,
  // a tear-down).
  void releaseMessages();
  // The same, a turn of the main loop at a time (the server has taken the
  // initial presence): thousands of messages kept for the account while it
  // was away would otherwise hold the loop, and the program's end, for
  // seconds. What arrives meanwhile is held behind them.
  void releaseMessagesInTurns();
  void releaseTurn(uint64_t release);
  void endRelease();
  // Runs `done` once every write handed to the process's writer so far landed.
  static void afterWrites(std::function<void()> done);

  // What every XMPP entity answers: a request (iq get or set) no part of
  // the client took gets an error, a ping its result.
  void answerRequest(const platform::Stanza& iq);

  Listener& listener_;
  const void* owner_;
  std::shared_ptr<StreamListener> streamListener_;
  // The stream's capabilities (the service-discovery answer: what this
  // client does) and its handler of subscription requests.
  std::unique_ptr<platform::XmppCapabilities> capabilities_;
  platform::Subscription subscriptions_;
  std::shared_ptr<StanzaSink> sink_;
  // What waits for the server's acknowledgement, by the id of the stanza.
  std::map<uint64_t, std::function<void()>> acknowledgements_;
  // IQs counted since the session started (a liveness check reads them).
  int64_t checkCount_ = 0, tempCheckCount_ = 0;
  // The first moments of a new session: its messages held until the
  // server has taken the initial presence (holdMessages), with the
  // durability barriers of what was held.
  bool holding_ = false;
  std::vector<platform::Stanza> held_;
  std::vector<std::function<void()>> heldLanded_;
  uint64_t holdTimer_ = 0;
  // A release in turns under way (its number, 0 when none) and how many
  // of the held messages it has handed over.
  uint64_t releasing_ = 0;
  uint64_t releases_ = 0;
  size_t released_ = 0;
  uint64_t loginRetryTimer_ = 0;
  double loginRetryDelay_ = 0;  // 0: no failed login since the last session
  // The platform's network report, observed from the first attempt until
  // the stream is torn down.
  platform::Subscription networkChanges_;
  // Answers arriving after this session is gone find it expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nimbra::im
