#include "im/ReceivedReading.h"

#include "core/text/CommonFunc.h"
#include "im/MessageBody.h"
#include "platform/xmpp/Jid.h"
#include "platform/xmpp/XmppRoom.h"

namespace nimbra::im {

using platform::Stanza;

namespace {

// The text of an XHTML body (XEP-0071) as its reader sees it: a line
// break for <br/> and between blocks, the rest as written.
void appendXhtmlText(const xmlNode* node, std::string& out) {
  for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content) out += reinterpret_cast<const char*>(c->content);
      continue;
    }
    if (c->type != XML_ELEMENT_NODE) continue;
    const std::string name = Stanza::nameOf(c);
    if (name == "br") {
      out += '\n';
      continue;
    }
    const bool block = name == "p" || name == "div" || name == "li" || name == "blockquote" || name == "pre";
    if (block && !out.empty() && out.back() != '\n') out += '\n';
    appendXhtmlText(c, out);
  }
}

bool onlyBlanks(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

std::string plainTextOf(const Stanza& message) {
  if (xmlNodePtr body = message.child("body")) return Stanza::textOf(body);
  xmlNodePtr html = message.child("html", "http://jabber.org/protocol/xhtml-im");
  xmlNodePtr xhtml = html ? Stanza::childOf(html, "body", "http://www.w3.org/1999/xhtml") : nullptr;
  if (!xhtml) return "";
  std::string text;
  appendXhtmlText(xhtml, text);
  return text;
}

BodyReading readOneToOne(const Stanza& message) {
  BodyReading reading;
  reading.kind = BodyReading::Kind::OneToOne;
  reading.text = plainTextOf(message);
  if (onlyBlanks(reading.text) || !message.child("body")) return reading;
  // This client's own format: the Base64 of a body document, then the send
  // time after its separator. Anything else (a standard client's text) is
  // the plain text it is.
  const std::string& plain = reading.text;
  const size_t separator = plain.find(kTimeSeparator);
  auto xml = CommonFunc::textFromBase64String(plain.substr(0, separator));
  if (!xml || xml->empty()) return reading;
  auto content = readBody(*xml);
  if (!content) return reading;
  reading.content = std::move(*content);
  if (separator != std::string::npos)
    reading.sendTime = plain.substr(separator + std::string_view(kTimeSeparator).size());
  return reading;
}

BodyReading readRoom(const Stanza& message) {
  BodyReading reading;
  reading.kind = BodyReading::Kind::Room;
  const xmlNode* body = message.child("body");
  if (!body) return reading;
  // The document travels as the body's text (escaped), or, from some
  // clients, as the body's own element; a standard client's text is plain.
  const xmlNode* inner = Stanza::childOf(body, {});
  reading.escaped = inner == nullptr;
  reading.text = reading.escaped ? Stanza::textOf(body) : Stanza::serialize(inner);
  if (auto content = readBody(reading.text)) reading.content = std::move(*content);
  return reading;
}

std::optional<Stanza> archivedPost(const Stanza& result) {
  if (result.name() != "message" || result.type() == "error") return std::nullopt;
  const xmlNode* found = result.child("result", platform::kNsMam);
  const xmlNode* forwarded = Stanza::childOf(found, "forwarded", platform::kNsForward);
  const xmlNode* inner = Stanza::childOf(forwarded, "message");
  const std::string archiveId = Stanza::attributeOf(found, "id");
  if (!inner || archiveId.empty()) return std::nullopt;
  auto room = platform::Jid::parse(result.from());
  Stanza post = Stanza::copyOf(inner);
  auto writer = platform::Jid::parse(post.from());
  // A post of this room, by one of its occupants.
  if (!room || !writer || writer->bare() != room->bare() || writer->resource().empty()) return std::nullopt;
  xmlNodePtr root = post.root();
  for (xmlNodePtr stamp : Stanza::childrenOf(root, "stanza-id", kNsStanzaIds)) {
    auto by = platform::Jid::parse(Stanza::attributeOf(stamp, "by"));
    if (by && by->bare() == room->bare()) {
      xmlUnlinkNode(stamp);
      xmlFreeNode(stamp);
    }
  }
  if (!post.child("delay", "urn:xmpp:delay")) {
    if (const xmlNode* archived = Stanza::childOf(forwarded, "delay", "urn:xmpp:delay"))
      post.addCopy(archived);
  }
  xmlNodePtr stamp = post.addChild("stanza-id", kNsStanzaIds);
  Stanza::setAttributeOf(stamp, "by", room->bare());
  Stanza::setAttributeOf(stamp, "id", archiveId);
  return post;
}

std::shared_ptr<const void> prepareReceived(const Stanza& stanza) {
  if (stanza.name() != "message") return nullptr;
  const std::string type = stanza.type();
  if (type == "error") return nullptr;
  if (stanza.child("result", platform::kNsMam)) {
    auto reading = std::make_shared<BodyReading>();
    reading->kind = BodyReading::Kind::Archived;
    if (auto post = archivedPost(stanza)) {
      if (post->child("body")) post->setPrepared(std::make_shared<const BodyReading>(readRoom(*post)));
      reading->archived = std::make_shared<const Stanza>(std::move(*post));
    }
    return reading;
  }
  if (type == "groupchat") {
    if (!stanza.child("body")) return nullptr;
    return std::make_shared<const BodyReading>(readRoom(stanza));
  }
  // A room speaking through the stream is not read as one to one.
  if (domainPart(stanza.from()).find("conference") != std::string::npos) return nullptr;
  return std::make_shared<const BodyReading>(readOneToOne(stanza));
}

const BodyReading* preparedReading(const Stanza& stanza, BodyReading::Kind kind) {
  // The engine's stream prepares with prepareReceived alone.
  const auto* reading = static_cast<const BodyReading*>(stanza.prepared().get());
  return reading && reading->kind == kind ? reading : nullptr;
}

}  // namespace nimbra::im
