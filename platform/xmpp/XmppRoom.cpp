/*
 * Turns calls on a room into stanzas sent through the client, and turns the room's stanzas back
 * into state and delegate calls. Joining and leaving are asynchronous: the call sends a presence,
 * and joined_ changes when the room's own presence comes back through onStanza to onPresence.
 * Owner requests and archive queries are iqs whose replies go to the caller's callback. An archive
 * page takes both paths: its posts arrive as messages matched by query id in archiveQueries_, and
 * the iq reply then closes the query.
 */
#include "platform/xmpp/XmppRoom.h"

namespace platform {

namespace {

// The status codes of a room presence's x element.
bool hasStatus(const Stanza& presence, const char* code) {
  xmlNodePtr x = presence.child("x", kNsMucUser);
  for (xmlNodePtr status : Stanza::childrenOf(x, "status"))
    if (Stanza::attributeOf(status, "code") == code) return true;
  return false;
}

}  // namespace

XmppRoom::XmppRoom(XmppClient& client, Jid room) : client_(client), room_(room.bareJid()) {
  // Only the room's own stanzas: a user in 10,000 rooms costs each
  // stanza one lookup, not 10,000 handlers.
  handler_ = client_.addHandler(room_, [this](const Stanza& stanza) { return onStanza(stanza); });
}

// Success means the presence was handed to the client, not that the room let us in; that is
// reported later as xmppRoomDidJoin or xmppRoomDidFail.
Result<void> XmppRoom::join(const std::string& nickname, const std::optional<Stanza>& history) {
  auto occupant = room_.withResource(nickname);
  if (!occupant) return occupant.error();
  // Kept as the parsed address gives it, since onPresence compares it with the resource of
  // incoming addresses. A nickname that makes no valid address returns above and leaves the old
  // one in place.
  nickname_ = occupant->resource();
  Stanza presence("presence");
  presence.setAttribute("to", occupant->full());
  xmlNodePtr x = presence.addChild("x", kNsMuc);
  if (history && !history->empty()) presence.addCopy(history->root(), x);
  (void)client_.send(std::move(presence));  // the room's own presence answers it
  return success();
}

// The query element is left empty; configure and destroy look it up again in the returned iq and
// add their child to it.
Stanza XmppRoom::ownerIq(const char* type) const {
  Stanza iq("iq");
  iq.setAttribute("type", type).setAttribute("to", room_.bare());
  iq.addChild("query", kNsMucOwner);
  return iq;
}

void XmppRoom::fetchConfiguration(std::function<void(Result<Stanza>)> done) {
  // The callback captures done but not this, so it may run after the room object is gone.
  client_.sendIq(ownerIq("get"), [done = std::move(done)](Result<Stanza> reply) {
    if (!reply) return done(reply.error());
    xmlNodePtr form = Stanza::childOf(reply->child("query", kNsMucOwner), "x", kNsDataForms);
    if (!form) return done(Error(Error::Code::BadReply, "The room sent no configuration form."));
    // The form is a node inside the reply, so the caller gets a copy that outlives it.
    done(Stanza::copyOf(form));
  });
}

void XmppRoom::configure(const std::optional<Stanza>& form, std::function<void(Result<void>)> done) {
  Stanza iq = ownerIq("set");
  xmlNodePtr x = iq.addChild("x", kNsDataForms, iq.child("query", kNsMucOwner));
  Stanza::setAttributeOf(x, "type", "submit");
  if (form && !form->empty()) {
    // Copies just the field children, so the fetched form's own type, title or instructions don't
    // go back in the submission.
    for (xmlNodePtr field : Stanza::childrenOf(form->root(), "field")) iq.addCopy(field, x);
  }
  client_.sendIq(std::move(iq), [done = std::move(done)](Result<Stanza> reply) {
    if (!reply) return done(reply.error());
    done(success());
  });
}

void XmppRoom::leave() {
  // Empty until a join has had a valid nickname: there is no occupant address to leave from.
  // joined_ isn't tested, so a join still unanswered can be withdrawn too.
  if (nickname_.empty()) return;
  Stanza presence("presence");
  presence.setAttribute("to", room_.bare() + "/" + nickname_).setAttribute("type", "unavailable");
  (void)client_.send(std::move(presence));  // the room's unavailable presence answers it
}

void XmppRoom::destroy(const std::string& reason, std::function<void(Result<void>)> done) {
  Stanza iq = ownerIq("set");
  xmlNodePtr destroy = iq.addChild("destroy", {}, iq.child("query", kNsMucOwner));
  if (!reason.empty()) iq.addTextChild("reason", reason, {}, destroy);
  // Reports the reply to the iq alone; joined_ changes when the room's unavailable presence
  // reaches onPresence.
  client_.sendIq(std::move(iq), [done = std::move(done)](Result<Stanza> reply) {
    if (!reply) return done(reply.error());
    done(success());
  });
}

uint64_t XmppRoom::sendMessage(Stanza message) {
  message.setAttribute("to", room_.bare()).setAttribute("type", "groupchat");
  return client_.send(std::move(message));
}

void XmppRoom::queryArchive(const ArchiveQuery& query, std::function<void(const Stanza& result)> post,
                            std::function<void(Result<ArchivePageEnd>)> done) {
  const std::string queryId = client_.makeId();
  Stanza iq("iq");
  iq.setAttribute("type", "set").setAttribute("to", room_.bare());
  xmlNodePtr q = iq.addChild("query", kNsMam);
  Stanza::setAttributeOf(q, "queryid", queryId);
  if (!query.start.empty()) {
    xmlNodePtr form = iq.addChild("x", kNsDataForms, q);
    Stanza::setAttributeOf(form, "type", "submit");
    // A null value marks FORM_TYPE, which the loop sends as a hidden field holding the archive
    // namespace; start goes out as a plain field.
    const std::pair<const char*, const std::string*> fields[] = {{"FORM_TYPE", nullptr}, {"start", &query.start}};
    for (const auto& [var, value] : fields) {
      xmlNodePtr field = iq.addChild("field", {}, form);
      Stanza::setAttributeOf(field, "var", var);
      if (!value) Stanza::setAttributeOf(field, "type", "hidden");
      iq.addTextChild("value", value ? *value : std::string(kNsMam), {}, field);
    }
  }
  xmlNodePtr set = iq.addChild("set", kNsRsm, q);
  iq.addTextChild("max", std::to_string(query.max), {}, set);
  if (!query.after.empty()) iq.addTextChild("after", query.after, {}, set);
  // Registered before the iq is sent, so the first result message already finds its callback.
  archiveQueries_[queryId] = std::move(post);
  std::weak_ptr<bool> alive = alive_;
  client_.sendIq(std::move(iq), [this, alive, queryId, done = std::move(done)](Result<Stanza> reply) {
    // Must come before any use of this: alive_ dies with the room, while the client may still hold
    // this callback.
    if (alive.expired()) return;
    // Ends the query on failure as well as success; a late result with this id is then left to the
    // client.
    archiveQueries_.erase(queryId);
    if (!reply) return done(reply.error());
    // The end of the page: whether it was the last, and where it ended.
    xmlNodePtr fin = reply->child("fin", kNsMam);
    ArchivePageEnd end;
    end.complete = Stanza::attributeOf(fin, "complete") == "true";
    // Passing this id as the next query's after continues from this page.
    end.last = Stanza::textOf(Stanza::childOf(Stanza::childOf(fin, "set", kNsRsm), "last"));
    done(end);
  });
}

// Returning true keeps the stanza from the client's further handling; false lets it go on.
bool XmppRoom::onStanza(const Stanza& stanza) {
  auto from = Jid::parse(stanza.from());
  if (!from || from->bareJid() != room_) return false;
  // The archive's answer to a query of this room object, from the room
  // itself: its own, taken.
  if (stanza.name() == "message" && from->resource().empty() && !archiveQueries_.empty()) {
    // Reached for the room's bare address alone: an occupant writes from room/nickname, so a
    // result element in its message is not mistaken for the archive's.
    if (xmlNodePtr result = stanza.child("result", kNsMam)) {
      auto query = archiveQueries_.find(Stanza::attributeOf(result, "queryid"));
      if (query == archiveQueries_.end()) return false;
      const auto post = query->second;  // (the call may end the query)
      post(stanza);
      return true;
    }
  }
  if (stanza.name() == "presence") {
    onPresence(stanza);
  } else if (stanza.name() == "message" && stanza.type() == "groupchat") {
    // The nickname passed on is empty when the room itself speaks, from its bare address.
    if (auto d = delegate()) d->xmppRoomDidReceiveMessage(*this, stanza, from->resource());
  }
  return false;
}

void XmppRoom::onPresence(const Stanza& presence) {
  auto d = delegate();
  auto from = Jid::parse(presence.from());
  std::string type = presence.type();
  if (type == "error") {
    // With nickname "ana", an error from room/ana or from the bare room counts as ours, and one
    // from room/bob is ignored.
    if (from && from->resource() != nickname_ && !from->resource().empty()) return;
    xmlNodePtr error = presence.child("error");
    xmlNodePtr condition = Stanza::childOf(error, {}, "urn:ietf:params:xml:ns:xmpp-stanzas");
    joined_ = false;
    if (d) d->xmppRoomDidFail(*this, Error(Error::Code::ServerError, "The room refused the join (" +
                                                                         Stanza::nameOf(condition) + ")."));
    return;
  }
  // Status 110 marks our own presence; the nickname comparison covers a presence that lacks it.
  bool self = hasStatus(presence, "110") || (from && from->resource() == nickname_);
  if (!self) return;
  if (type == "unavailable") {
    // Keeps xmppRoomDidLeave to one call per reported join.
    if (!joined_) return;
    joined_ = false;
    if (d) d->xmppRoomDidLeave(*this);
    return;
  }
  // Further presences of our own while joined, such as a changed status, are not a new join.
  if (joined_) return;
  // Set before the delegate is called, so isJoined() is already true inside both calls. For a new
  // room, creation is announced before the join.
  joined_ = true;
  if (hasStatus(presence, "201") && d) d->xmppRoomDidCreate(*this);
  if (d) d->xmppRoomDidJoin(*this);
}

}  // namespace platform
