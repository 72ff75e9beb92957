/*
 * Wraps libxml2's pull reader: a caller loops on next() and asks about the element it stands on.
 * name(), ns(), attribute() and text() read the reader's current node, so their answers belong to
 * the latest event and change with the following next(). The size check, libxml2's callback and
 * the document type check all report through fail(), after which next() gives Done, once an End
 * still owed has been delivered.
 */
#include "platform/xmpp/ElementReader.h"

#include <climits>

namespace platform {

ElementReader::ElementReader(std::string_view xml) {
  // libxml2 takes the length as an int, which a larger size would not fit. reader_ stays null
  // after this return, and next() and the accessors that use it test for that.
  if (xml.size() > size_t{INT_MAX}) {
    fail("The text is too large to read.");
    return;
  }
  // No network, no entity substitution, no DTD loaded.
  reader_ = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                               XML_PARSE_NONET | XML_PARSE_COMPACT);
  if (!reader_) {
    fail("The text cannot be read.");
    return;
  }
  // Faults are kept here rather than printed.
  xmlTextReaderSetStructuredErrorHandler(reader_, &ElementReader::onError, this);
}

ElementReader::~ElementReader() {
  if (reader_) xmlFreeTextReader(reader_);
}

void ElementReader::onError(void* self, xmlErrorPtr error) {
  auto* reader = static_cast<ElementReader*>(self);
  if (!error || error->level < XML_ERR_ERROR) return;  // warnings change nothing
  std::string message = error->message ? error->message : "not well-formed";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  reader->fail("The text is not well-formed XML (" + message + ").");
}

void ElementReader::fail(std::string why) {
  // The first reason wins, so a detailed message from onError() is not replaced by the general one
  // next() gives when the read returns an error.
  if (!failure_) failure_ = Error(Error::Code::BadReply, std::move(why));
}

ElementReader::Event ElementReader::next() {
  // For <a/> libxml2 reports one node but the caller gets two events. The reader has not moved
  // since the Start, so name() and depth() still describe the element at this End.
  if (pendingEnd_) {
    pendingEnd_ = false;
    return Event::End;
  }
  if (!reader_ || failure_) return Event::Done;
  int rc;
  while ((rc = xmlTextReaderRead(reader_)) == 1 && !failure_) {
    switch (xmlTextReaderNodeType(reader_)) {
      case XML_READER_TYPE_DOCUMENT_TYPE:
        fail("The text carries a document type declaration, which is not read.");
        return Event::Done;
      case XML_READER_TYPE_ELEMENT:
        depth_ = xmlTextReaderDepth(reader_);
        // Only the <a/> form owes an End; <a></a> brings an end node of its own.
        pendingEnd_ = xmlTextReaderIsEmptyElement(reader_) == 1;
        return Event::Start;
      case XML_READER_TYPE_END_ELEMENT:
        depth_ = xmlTextReaderDepth(reader_);
        return Event::End;
      default:
        break;
    }
  }
  if (rc < 0) fail("The text is not well-formed XML.");
  return Event::Done;
}

std::string_view ElementReader::name() const {
  const xmlChar* name = reader_ ? xmlTextReaderConstLocalName(reader_) : nullptr;
  return name ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
}

std::string_view ElementReader::ns() const {
  const xmlChar* ns = reader_ ? xmlTextReaderConstNamespaceUri(reader_) : nullptr;
  return ns ? std::string_view(reinterpret_cast<const char*>(ns)) : std::string_view();
}

std::string ElementReader::attribute(const char* name) const {
  if (!reader_) return {};
  // libxml2 returns an allocated copy, which has to be released with xmlFree(). An absent
  // attribute and an empty one both come out as "".
  xmlChar* value = xmlTextReaderGetAttribute(reader_, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string out(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

std::string ElementReader::text() const {
  if (!reader_) return {};
  xmlChar* value = xmlTextReaderReadString(reader_);
  if (!value) return {};
  std::string out(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

}  // namespace platform
