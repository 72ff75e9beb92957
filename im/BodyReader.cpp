#include "im/BodyReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>

namespace nimbra::im {

namespace {

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The value element being read, whose characters fill the buffer.
enum class Value { None, Image, Voice, Other };

struct Reading {
  xmlParserCtxtPtr context = nullptr;
  BodyContent content;
  std::string buffer;
  Value value = Value::None;
  // The value being read passed its bound: its characters are dropped.
  bool overflowed = false;
  int depth = 0;
  std::string refused;  // why the document is refused ("" while it is not)

  void refuse(const char* why) {
    if (refused.empty()) refused = why;
    xmlStopParser(context);
  }
  // A text past its bound: nothing more is read, and what was is dropped.
  void textTooLong() {
    content.textTooLarge = true;
    content.text.clear();
    buffer.clear();
    xmlStopParser(context);
  }
};

Reading& readingOf(void* user) {
  // With a SAX handler of our own libxml2 hands the parser context.
  auto* context = static_cast<xmlParserCtxtPtr>(user);
  return *static_cast<Reading*>(context->_private);
}

bool named(const xmlChar* name, const char* expected) {
  return std::strcmp(reinterpret_cast<const char*>(name), expected) == 0;
}

// The elements whose text is a value of the body.
bool collectsText(const xmlChar* name) {
  return named(name, "img") || named(name, "voice") || named(name, "span") || named(name, "messagerurl") ||
         named(name, "address") || named(name, "latLon");
}

void startElement(void* user, const xmlChar* localname, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                  int, const xmlChar**) {
  Reading& r = readingOf(user);
  if (++r.depth > kMaxBodyDepth) return r.refuse("the body is nested too deeply");
  if (named(localname, "notice")) {
    r.content.notice = true;
  } else if (named(localname, "TextFlow")) {
    r.content.textFlow = true;
  } else if (collectsText(localname)) {
    r.buffer.clear();
    r.overflowed = false;
    // Inside a text document a picture or clip is a file name, not data.
    if (named(localname, "img") && !r.content.textFlow) r.value = Value::Image;
    else if (named(localname, "voice") && !r.content.textFlow) r.value = Value::Voice;
    else r.value = Value::Other;
  }
}

void endElement(void* user, const xmlChar* localname, const xmlChar*, const xmlChar*) {
  Reading& r = readingOf(user);
  --r.depth;
  if (!collectsText(localname) || r.content.textTooLarge) return;
  const std::string text = r.overflowed ? std::string() : trimmed(r.buffer);
  const bool overflowed = r.overflowed;
  // What an element's value took is gone from the buffer: the text after a
  // span nested in a picture (no sender writes one) is the picture's, and
  // no character is read into two values.
  r.buffer.clear();
  r.overflowed = false;
  r.value = Value::None;
  if (named(localname, "img")) {
    if (!r.content.textFlow) {
      r.content.imageBase64 = text;
      r.content.imageTooLarge = overflowed;
    }
  } else if (named(localname, "voice")) {
    if (!r.content.textFlow) {
      r.content.voiceBase64 = text;
      r.content.voiceTooLarge = overflowed;
    }
  } else if (named(localname, "span")) {
    if (r.content.text.size() + text.size() > kMaxBodyText) return r.textTooLong();
    r.content.text += text;
  } else if (named(localname, "address")) {
    r.content.address = text;
  } else if (named(localname, "latLon")) {
    r.content.latLon = text;
  }
}

void characters(void* user, const xmlChar* text, int length) {
  Reading& r = readingOf(user);
  if (r.overflowed || r.content.textTooLarge) return;
  const size_t size = static_cast<size_t>(length);
  // A picture's or clip's data over its bound is noted and dropped; any
  // other text over its bound refuses the body.
  const bool data = r.value == Value::Image || r.value == Value::Voice;
  if (r.buffer.size() + size > (data ? kMaxAttachmentBase64 : kMaxBodyText)) {
    if (!data) return r.textTooLong();
    r.overflowed = true;
    r.buffer.clear();
    r.buffer.shrink_to_fit();
    return;
  }
  r.buffer.append(reinterpret_cast<const char*>(text), size);
}

// A body has no business declaring a document type: one that does is
// refused before any of its entities could be declared or expanded.
void internalSubset(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  readingOf(user).refuse("the body declares a document type");
}
void entityDecl(void* user, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  readingOf(user).refuse("the body declares an entity");
}
xmlEntityPtr getEntity(void* user, const xmlChar*) {
  // XML's five are resolved by the parser itself; anything else is unknown.
  readingOf(user).refuse("the body refers to an unknown entity");
  return nullptr;
}
void silent(void*, const char*, ...) {}

}  // namespace

platform::Result<BodyContent> readBody(std::string_view xml) {
  using platform::Error;
  if (xml.size() > kMaxBodyBytes) return Error(Error::Code::RefusedInput, "the body is too large");
  if (xml.empty()) return Error(Error::Code::RefusedInput, "the body is empty");

  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof(sax));
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = startElement;
  sax.endElementNs = endElement;
  sax.characters = characters;
  sax.internalSubset = internalSubset;
  sax.externalSubset = internalSubset;
  sax.entityDecl = entityDecl;
  sax.getEntity = getEntity;
  sax.getParameterEntity = getEntity;
  sax.warning = silent;
  sax.error = silent;
  sax.fatalError = silent;

  Reading reading;
  reading.context = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (!reading.context) return Error(Error::Code::RefusedInput, "the body cannot be read");
  reading.context->_private = &reading;
  xmlCtxtUseOptions(reading.context, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  reading.context->userData = reading.context;
  // Fed in pieces, so that a body refused early (text over its bound) costs
  // no more than the piece it was refused in.
  constexpr size_t kPiece = 64 * 1024;
  int rc = 0;
  for (size_t at = 0; rc == 0 && reading.refused.empty() && !reading.content.textTooLarge;) {
    const size_t size = std::min(kPiece, xml.size() - at);
    const bool last = at + size == xml.size();
    rc = xmlParseChunk(reading.context, xml.data() + at, static_cast<int>(size), last ? 1 : 0);
    at += size;
    if (last) break;
  }
  const bool wellFormed = rc == 0 && reading.context->wellFormed;
  xmlFreeParserCtxt(reading.context);
  if (!reading.refused.empty()) return Error(Error::Code::RefusedInput, reading.refused);
  if (reading.content.textTooLarge) return reading.content;
  if (!wellFormed) return Error(Error::Code::RefusedInput, "the body is not well-formed XML");
  return reading.content;
}

}  // namespace nimbra::im
