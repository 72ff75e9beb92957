#pragma once
// What a received message's body says, read from the stanza alone: where
// the receive path (MessageReceiver) starts. Reading a body (its Base64,
// its document through libxml2) was a third of the main thread's work for
// each text received, and needs nothing of the engine, so the chat stream
// does it on its own thread as each stanza arrives (the session sets
// prepareReceived as its XmppConfig::prepare) and the main thread finds it
// done (preparedReading). A stanza that did not come that way (handed over
// by a test, a copy) is read when it is handled, by the same functions.
//
// A stanza is read the way its type says it will be handled: a "groupchat"
// message as a room's, any other message not from a room's address as one
// to one, and a room archive's result (XEP-0313) as the room post it
// forwards (archivedPost), read as a room's. Should the handler read it
// the other way, it reads it itself.
#include <memory>
#include <optional>
#include <string>

#include "im/BodyReader.h"
#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

struct BodyReading {
  enum class Kind { OneToOne, Room, Archived };
  Kind kind = Kind::OneToOne;
  // Archived: the room post the result forwards (archivedPost), its own
  // reading prepared with it; null when the result forwards none.
  std::shared_ptr<const platform::Stanza> archived;
  // One to one: the text a reader sees (the body, else the text of the
  // XHTML body). Room: the document as it came (the body's text, or its
  // first element written out).
  std::string text;
  // Room: the document came as the body's text (escaped).
  bool escaped = false;
  // One of our documents, read (unset: the body is none of ours).
  std::optional<BodyContent> content;
  // One to one, with content: the send time after the body's separator;
  // unset when the body gives none.
  std::optional<std::string> sendTime;
};

// The plain text a message carries for a reader: its body, else the text
// of its XHTML body ("" when it has neither).
std::string plainTextOf(const platform::Stanza& message);
// The reading of a one-to-one message (or a broadcast notice).
BodyReading readOneToOne(const platform::Stanza& message);
// The reading of a room's message with a body.
BodyReading readRoom(const platform::Stanza& message);

// The room post a room archive's result message forwards, as the room
// gives the same post live: from the room's occupant, with the room's
// delay stamp (the archive's time when the post has none of the room's),
// and named by the room's stanza-id (XEP-0359) whose value is the
// result's archive id (a stanza-id claiming the room inside the forwarded
// post is dropped: only the archive's answer speaks for the archive).
// None for anything else, or a result without a post of the room.
std::optional<platform::Stanza> archivedPost(const platform::Stanza& result);

// The stream's preparation: the reading of a message the receive path will
// read (null for anything else). Any thread.
std::shared_ptr<const void> prepareReceived(const platform::Stanza& stanza);
// The reading of `kind` prepared for `stanza`, or null.
const BodyReading* preparedReading(const platform::Stanza& stanza, BodyReading::Kind kind);

}  // namespace nimbra::im
