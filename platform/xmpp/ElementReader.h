#pragma once
// Reads an XML text one element at a time with libxml2's reader, building
// no tree: how the answers too large for a Stanza are read
// (XmppClient::sendIqForLargeAnswer), in time and memory that grow with
// the text and nothing else. It never touches the network and refuses a
// document type declaration (and with it every entity but XML's own).
//
// One reader is used on one thread at a time.
#include <libxml/xmlreader.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Result.h"

namespace platform {

class ElementReader {
 public:
  // Reads `xml`, which must outlive the reader.
  explicit ElementReader(std::string_view xml);
  ~ElementReader();
  ElementReader(const ElementReader&) = delete;
  ElementReader& operator=(const ElementReader&) = delete;

  enum class Event { Start, End, Done };
  // The next start or end of an element (an empty element gives both);
  // Done at the end of the text, or at a fault (failure() then says so).
  Event next();
  // Of the element just started or ended: its depth (the text's root is
  // 0), local name and namespace ("" for none).
  int depth() const { return depth_; }
  std::string_view name() const;
  std::string_view ns() const;
  // An attribute of the element just started; "" when it has none.
  std::string attribute(const char* name) const;
  // The text inside the element just started (its descendants' too); the
  // events of what is inside still follow.
  std::string text() const;
  // Why the text could not be read to its end; none while it could.
  const std::optional<Error>& failure() const { return failure_; }

 private:
  static void onError(void* self, xmlErrorPtr error);
  void fail(std::string why);

  xmlTextReaderPtr reader_ = nullptr;
  int depth_ = -1;
  bool pendingEnd_ = false;
  std::optional<Error> failure_;
};

}  // namespace platform
