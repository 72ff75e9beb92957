#pragma once
// Reads a received chat body document (see MessageBody.h) into what it
// carries: the text of its spans, whether it is a broadcast notice, the
// Base64 of a picture or voice clip sent as data, and a position. Picture
// and voice elements inside a text document are references to a file
// another stanza carries, and are skipped.
//
// Bodies come from anyone on the chat server, so the reader is strict: it
// streams the document through libxml2's SAX reader without a tree, never
// touches the network, refuses a document type declaration (and with it
// every entity but XML's five), refuses a document larger than
// kMaxBodyBytes or nested deeper than kMaxBodyDepth, and reads an
// ill-formed document as nothing.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/Result.h"

namespace nimbra::im {

// The largest body document read: a picture or clip as another client of
// the chat server sends it, with room to spare, and far from what would
// hold the receiving thread.
inline constexpr size_t kMaxBodyBytes = size_t{4} << 20;
inline constexpr int kMaxBodyDepth = 32;

struct BodyContent {
  bool notice = false;    // a broadcast notice
  bool textFlow = false;  // a text document (pictures and voices in it are references)
  std::string text;       // the spans' trimmed texts, joined without separator
  std::string imageBase64, voiceBase64;
  std::string address, latLon;
  bool operator==(const BodyContent&) const = default;
};

[[nodiscard]] platform::Result<BodyContent> readBody(std::string_view xml);

}  // namespace nimbra::im
