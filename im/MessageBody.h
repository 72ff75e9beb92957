#pragma once
// The chat body format: what travels in the body of a message stanza.
//
// A body is a small XML document of its own (a text, a picture or voice
// reference, a position, a broadcast notice, or the bytes of a picture or
// voice clip), written compactly without a declaration. Between two people
// (and for forwards and broadcast notices) the body text is the Base64 of
// the document's UTF-8 text, "|[|(time)|]|" and the send time; in a room it
// is the document's XML text itself. Other clients of the same chat server
// read exactly this, so names and forms are fixed.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

// Conversation kinds, as stored and compared.
inline constexpr const char* kChatSingle = "single";
inline constexpr const char* kChatRoom = "room";
inline constexpr const char* kChatGroup = "group";
// Broadcast notices: their conversation key, kind and title.
inline constexpr const char* kChatBroadcast = "广播";

// The namespace of the text documents. Receivers match the elements by name
// only; the path is the one the format has always carried.
inline constexpr const char* kTextFlowNamespace = "http://chat.nimbra.example/textLayout/2008";

// Separates a one-to-one body's Base64 from its send time.
inline constexpr const char* kTimeSeparator = "|[|(time)|]|";

namespace body {
// TextFlow > p > span with the text.
platform::Stanza text(std::string_view text);
// TextFlow > p > img source=name.
platform::Stanza pictureReference(std::string_view fileName);
// TextFlow > p > voice source=name.
platform::Stanza voiceReference(std::string_view fileName);
// Map > address, latLon "<latitude>,<longitude>".
platform::Stanza position(std::string_view address, std::string_view latitude, std::string_view longitude);
// notice > TextFlow > p > span with the text.
platform::Stanza notice(std::string_view text);
// img filename=name, the Base64 of the bytes as text.
platform::Stanza pictureData(std::string_view fileName, std::string_view bytes);
// voice filename=name, the Base64 of the MP3 bytes as text.
platform::Stanza voiceData(std::string_view fileName, std::string_view bytes);

// The body text between two people: Base64 of the document, the separator,
// the send time.
std::string oneToOne(const platform::Stanza& document, std::string_view sendTime);
// The body text in a room: the document's XML text.
std::string room(const platform::Stanza& document);
}  // namespace body

// <message type=… to=…><body>…</body></message>, attributes in that order;
// with `id`, the stanza carries it (see stampMessageId).
platform::Stanza messageStanza(std::string_view type, std::string_view to, std::string_view bodyText,
                               std::string_view id = {});

// Every message this client sends has an id of its own, which no one else
// can guess: the receiver knows a resend or a server's redelivery of it by
// that id alone (two messages of the same words and second are two). It is
// made once per message, stored with the message's record and sent again
// with it by a resend.
std::string newMessageId();
// The id as the stanza's `id` and again as its origin id (XEP-0359), which
// a server that rewrites stanza ids keeps.
inline constexpr const char* kNsStanzaIds = "urn:xmpp:sid:0";
void stampMessageId(platform::Stanza& message, std::string_view id);
// The ids a received message carries: its sender's origin id, its
// stanza's id, and the id a server or a room stamped on it (stanza-id,
// XEP-0359) when the stamp is by `trustedBy` (the user's own account for a
// message to him, the room for a room's post): a stanza-id by anyone else
// is the sender's own to make up. Each "" when absent.
struct StanzaIds {
  std::string origin, stanza, server;
};
StanzaIds idsOf(const platform::Stanza& message, std::string_view trustedBy);

// Emoticons travel as codes ("/tp") and are shown by name ("[微笑]").
struct Emoticon {
  const char* code;
  const char* name;
};
const std::vector<Emoticon>& emoticons();
// The text trimmed of white space and line breaks at both ends, every
// emoticon code replaced by its name, code by code in table order.
std::string getSendMessage(std::string_view text);

// MD5 of the UTF-8 bytes, 32 upper-case hex digits.
std::string md5(std::string_view text);
// The local time now as "yyyy-MM-dd HH:mm:ss", taken once per message and
// given alike to its stored record and its body.
std::string getSendTime();
// An attachment's file name, unique: the first ten hex digits of the MD5 of
// a new UUID, then `extension` (".mp3" for a voice clip, ".jpg" for a
// picture). The receiver matches data and reference by this name alone.
std::string voiceFileName(std::string_view extension = ".mp3");

// The user part of a JID: the text before the first "@" (all of it without one).
std::string userPart(std::string_view jid);
// The domain of a JID: after the first "@" (from the start without one), up
// to the first "/".
std::string domainPart(std::string_view jid);
// The resource of a JID: after the first "/" ("" without one).
std::string resourcePart(std::string_view jid);

// The largest message stanza with a picture or voice clip we send. Chat
// servers close the stream of a client whose stanza passes their limit
// (256 KiB by default for the common ones), which loses everything in
// flight; ours stays well below it.
inline constexpr size_t kMaxAttachmentStanza = 200 * 1024;

}  // namespace nimbra::im
