/*
 * Builds the XML documents that chat messages carry, turns them into body text, wraps that text in
 * a stanza, and takes ids and address parts out of stanzas and addresses. A document made under
 * `body` becomes a string through oneToOne or room; messageStanza puts that string in the body and
 * stamps the id it is given. idsOf reads such stamps back. The only state kept between calls is
 * the constant emoticon table.
 */
#include "im/MessageBody.h"

#include "platform/base/RunLoop.h"
#include "platform/base/Crypto.h"
#include "platform/base/Dates.h"
#include "platform/base/Ids.h"
#include "platform/base/Strings.h"
#include "platform/xmpp/Jid.h"

namespace nimbra::im {

using platform::Stanza;

namespace {

// TextFlow > p, returning the p to hold the content.
xmlNodePtr textFlowParagraph(Stanza& document, xmlNodePtr under = nullptr) {
  // Without `under` the document's root is itself the TextFlow and gets the paragraph directly;
  // notice passes its own root, so there a TextFlow is nested first.
  xmlNodePtr flow = under ? document.addChild("TextFlow", kTextFlowNamespace, under) : document.root();
  return document.addChild("p", {}, flow);
}

Stanza textFlowWith(std::string_view element, std::string_view attribute, std::string_view value) {
  Stanza document("TextFlow", kTextFlowNamespace);
  xmlNodePtr item = document.addChild(element, {}, textFlowParagraph(document));
  Stanza::setAttributeOf(item, attribute, value);
  return document;
}

Stanza dataDocument(std::string_view element, std::string_view fileName, std::string_view bytes) {
  Stanza document(element);
  document.setAttribute("filename", fileName);
  const std::string encoded = platform::base64Encode(bytes);
  // The content is added as raw text, which base64 allows because it holds no character XML must
  // escape. The length is passed as an int, so the encoded text, about a third longer than the
  // bytes, must fit in one.
  xmlNodeAddContentLen(document.root(), reinterpret_cast<const xmlChar*>(encoded.data()),
                       static_cast<int>(encoded.size()));
  return document;
}

}  // namespace

namespace body {

Stanza text(std::string_view text) {
  Stanza document("TextFlow", kTextFlowNamespace);
  document.addTextChild("span", text, {}, textFlowParagraph(document));
  return document;
}

Stanza pictureReference(std::string_view fileName) { return textFlowWith("img", "source", fileName); }

Stanza voiceReference(std::string_view fileName) { return textFlowWith("voice", "source", fileName); }

Stanza position(std::string_view address, std::string_view latitude, std::string_view longitude) {
  Stanza document("Map");
  document.addTextChild("address", address);
  document.addTextChild("latLon", std::string(latitude) + "," + std::string(longitude));
  return document;
}

Stanza notice(std::string_view text) {
  Stanza document("notice");
  xmlNodePtr paragraph = textFlowParagraph(document, document.root());
  document.addTextChild("span", text, {}, paragraph);
  return document;
}

Stanza pictureData(std::string_view fileName, std::string_view bytes) {
  return dataDocument("img", fileName, bytes);
}

Stanza voiceData(std::string_view fileName, std::string_view bytes) {
  return dataDocument("voice", fileName, bytes);
}

// Only the document is encoded; the send time follows the separator in plain text. The room form
// has neither the encoding nor a time.
std::string oneToOne(const Stanza& document, std::string_view sendTime) {
  return platform::base64Encode(document.toString()) + kTimeSeparator + std::string(sendTime);
}

std::string room(const Stanza& document) { return document.toString(); }

}  // namespace body

Stanza messageStanza(std::string_view type, std::string_view to, std::string_view bodyText, std::string_view id) {
  Stanza message("message");
  message.setAttribute("type", type);
  message.setAttribute("to", to);
  message.addTextChild("body", bodyText);
  // With an empty `id` the stanza gets neither an id attribute nor an origin-id.
  if (!id.empty()) stampMessageId(message, id);
  return message;
}

// 12 random bytes give 24 hex digits, so an id is 31 characters long with its prefix.
std::string newMessageId() { return "nimbra_" + platform::hexString(platform::randomBytes(12), /*upperCase=*/false); }

// The id is written twice, as the stanza's attribute and in an origin-id child, so idsOf finds the
// same value in `origin` and `stanza` for a message stamped here.
void stampMessageId(Stanza& message, std::string_view id) {
  message.setAttribute("id", id);
  xmlNodePtr origin = message.addChild("origin-id", kNsStanzaIds);
  Stanza::setAttributeOf(origin, "id", id);
}

StanzaIds idsOf(const Stanza& message, std::string_view trustedBy) {
  StanzaIds ids;
  if (xmlNodePtr origin = message.child("origin-id", kNsStanzaIds)) ids.origin = Stanza::attributeOf(origin, "id");
  ids.stanza = message.id();
  const auto stamps = Stanza::childrenOf(message.root(), "stanza-id", kNsStanzaIds);
  if (stamps.empty()) return ids;
  const auto trusted = platform::Jid::parse(trustedBy);
  if (!trusted) return ids;
  for (xmlNodePtr stamped : stamps) {
    auto by = platform::Jid::parse(Stanza::attributeOf(stamped, "by"));
    // A stamp counts only when its `by` is the bare form of `trustedBy`. For "room@host/nick", a
    // stamp by "room@host" is taken; one by "other@host" or "room@host/nick" is skipped. An id
    // left empty by a matching stamp does not end the search.
    if (!by || by->bare() != trusted->bare() || !by->resource().empty()) continue;
    ids.server = Stanza::attributeOf(stamped, "id");
    if (!ids.server.empty()) break;
  }
  return ids;
}

const std::vector<Emoticon>& emoticons() {
  // Codes are replaced in this order, one full pass each. None here is the beginning of another,
  // so the order does not affect the result; a new code "/sh" placed before "/shl" would break the
  // longer one.
  static const std::vector<Emoticon> table = {
      {"/tp", "[微笑]"},   {"/ng", "[难过]"},   {"/shl", "[胜利]"}, {"/fengdou", "[奋斗]"},
      {"/gz", "[鼓掌]"},   {"/wq", "[委屈]"},   {"/jy", "[惊讶]"},  {"/cy", "[呲牙]"},
      {"/kel", "[可怜]"},  {"/zj", "[再见]"},   {"/lh", "[流汗]"},  {"/yun", "[晕]"},
      {"/yiw", "[疑问]"},  {"/tx", "[偷笑]"},   {"/shui", "[睡]"},  {"/hd", "[OK]"},
      {"/fn", "[发怒]"},   {"/ws", "[握手]"},   {"/bq", "[抱拳]"},  {"/qiang", "[强]"},
  };
  return table;
}

std::string getSendMessage(std::string_view text) {
  std::string out = platform::trim(text);
  // Every code starts with "/", and no name holds one: a text without it
  // (most texts) has nothing to replace. It runs for every text received,
  // twice (its recent chat and its record).
  if (out.find('/') == std::string::npos) return out;
  for (const Emoticon& emoticon : emoticons()) {
    const std::string_view code = emoticon.code;
    const std::string_view name = emoticon.name;
    // The search goes on behind the inserted name, counted in bytes: in "/tp/tp" the first name
    // takes 8 bytes in UTF-8, so the second code is found at 8.
    for (size_t at = out.find(code); at != std::string::npos; at = out.find(code, at + name.size()))
      out.replace(at, code.size(), name);
  }
  return out;
}

std::string md5(std::string_view text) { return platform::md5Hex(text); }

std::string getSendTime() { return platform::dates::format(platform::Clock::now(), "yyyy-MM-dd HH:mm:ss"); }

std::string voiceFileName(std::string_view extension) {
  // The extension is appended as given, so the caller supplies its dot.
  return md5(platform::makeUuid()).substr(0, 10) + std::string(extension);
}

// Without an "@" the whole text is returned, since the search then gives npos as the length.
std::string userPart(std::string_view jid) { return std::string(jid.substr(0, jid.find('@'))); }

std::string domainPart(std::string_view jid) {
  const size_t at = jid.find('@');
  // "room@host/nick" gives "host", and so does "host/nick", which has no node to drop.
  const std::string_view rest = at == std::string_view::npos ? jid : jid.substr(at + 1);
  return std::string(rest.substr(0, rest.find('/')));
}

std::string resourcePart(std::string_view jid) {
  const size_t slash = jid.find('/');
  // The cut is at the first slash, so a resource keeps its own: "a@host/x/y" gives "x/y".
  return slash == std::string_view::npos ? std::string() : std::string(jid.substr(slash + 1));
}

}  // namespace nimbra::im
