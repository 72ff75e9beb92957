#pragma once
// A multi-user chat room (XEP-0045) on an XmppClient: join with a nickname
// (and a history element the server reads inside the join's x element),
// the owner's configuration form fetched and submitted, leave and destroy,
// and pages of the room's archive (XEP-0313, paged as XEP-0059 says).
// The room reports its own presence: joined, created (the server's status
// 201: the room is new and locked until configured), left or destroyed, a
// refused join, and the room's messages. Use on the main thread.
//
// The room takes no stanza away from the client but the archive's answers
// to its own queries: its presences and messages also reach the client's
// delegate.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Result.h"
#include "platform/base/Subscription.h"
#include "platform/xmpp/Jid.h"
#include "platform/xmpp/Stanza.h"
#include "platform/xmpp/XmppClient.h"

namespace platform {

inline constexpr const char* kNsMuc = "http://jabber.org/protocol/muc";
inline constexpr const char* kNsMucUser = "http://jabber.org/protocol/muc#user";
inline constexpr const char* kNsMucOwner = "http://jabber.org/protocol/muc#owner";
inline constexpr const char* kNsDataForms = "jabber:x:data";
inline constexpr const char* kNsMam = "urn:xmpp:mam:2";
inline constexpr const char* kNsForward = "urn:xmpp:forward:0";
inline constexpr const char* kNsRsm = "http://jabber.org/protocol/rsm";

// A page of a room's archive to ask for.
struct ArchiveQuery {
  // The earliest time asked for (xs:dateTime); "" for none.
  std::string start;
  // The archive id of the last post of the page before; "" for the first.
  std::string after;
  // At most this many posts (the archive may give fewer).
  int max = 50;
};
// How a page of the archive ended.
struct ArchivePageEnd {
  // The archive holds no post after this page.
  bool complete = false;
  // The archive id of the page's last post ("" when it had none).
  std::string last;
};

class XmppRoom;

class XmppRoomDelegate {
 public:
  virtual ~XmppRoomDelegate() = default;
  // The join created the room; it stays locked until configured.
  virtual void xmppRoomDidCreate(XmppRoom& room) {}
  virtual void xmppRoomDidJoin(XmppRoom& room) {}
  // Our occupant left (leave, destroy, or the server removed it).
  virtual void xmppRoomDidLeave(XmppRoom& room) {}
  virtual void xmppRoomDidFail(XmppRoom& room, const Error& reason) {}
  virtual void xmppRoomDidReceiveMessage(XmppRoom& room, const Stanza& message, const std::string& nickname) {}
};

class XmppRoom {
 public:
  // `room` is the room's bare address (room@conference.domain).
  XmppRoom(XmppClient& client, Jid room);
  XmppRoom(const XmppRoom&) = delete;
  XmppRoom& operator=(const XmppRoom&) = delete;

  void setDelegate(std::weak_ptr<XmppRoomDelegate> delegate) { delegate_ = std::move(delegate); }
  const Jid& jid() const { return room_; }
  const std::string& nickname() const { return nickname_; }
  bool isJoined() const { return joined_; }

  // Sends the join presence to room/nickname; `history` (any element) goes
  // inside its x element.
  [[nodiscard]] Result<void> join(const std::string& nickname, const std::optional<Stanza>& history = std::nullopt);
  // The owner's configuration form (the x element of jabber:x:data).
  void fetchConfiguration(std::function<void(Result<Stanza>)> done);
  // Submits `form`'s fields (or no field: the server's defaults).
  void configure(const std::optional<Stanza>& form, std::function<void(Result<void>)> done);
  void leave();
  void destroy(const std::string& reason, std::function<void(Result<void>)> done);
  // A groupchat message to the room.
  uint64_t sendMessage(Stanza message);
  // Asks the room's archive for a page: each post of it reaches `post` as
  // the archive's result message (as it came, its post forwarded inside),
  // in the archive's order, before `done` hears how the page ended; or
  // `done` hears why there is none: the room's refusal (ServerError: it
  // keeps no archive, or none for this user) or no answer. Nothing reaches
  // either once this room object is gone.
  void queryArchive(const ArchiveQuery& query, std::function<void(const Stanza& result)> post,
                    std::function<void(Result<ArchivePageEnd>)> done);

 private:
  bool onStanza(const Stanza& stanza);
  void onPresence(const Stanza& presence);
  std::shared_ptr<XmppRoomDelegate> delegate() const { return delegate_.lock(); }
  Stanza ownerIq(const char* type) const;

  XmppClient& client_;
  Jid room_;
  std::string nickname_;
  bool joined_ = false;
  std::weak_ptr<XmppRoomDelegate> delegate_;
  // The archive queries waiting for their pages, by query id.
  std::map<std::string, std::function<void(const Stanza&)>> archiveQueries_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Subscription handler_;
};

}  // namespace platform
