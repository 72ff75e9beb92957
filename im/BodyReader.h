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
// kMaxBodyBytes, nested deeper than kMaxBodyDepth or holding more than
// kMaxBodyText of text outside its picture and clip, and reads an
// ill-formed document as nothing.
//
// A text over kMaxBodyText is not kept either; the content says so
// (textTooLarge) rather than refusing the body, for the same reason.
//
// A picture or clip is kept up to kMaxReceivedAttachment, whatever the
// sender's own limit (other clients send larger ones than we do). One
// over it is not read into memory: the content says that it came and was
// too large, so the conversation can show a row saying so rather than
// nothing at all.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/Result.h"

namespace nimbra::im {

// The largest picture or voice clip a received message is stored with:
// its Base64 text in the body document (whitespace counted) may take
// kMaxAttachmentBase64, about 4 MiB of bytes. The stanza carrying it holds
// the document in Base64 again, some 7.2 MB of body text, which the stream
// must let through; a larger one still reaches this reader (and leaves a
// row saying it was not kept) while the stream lets its stanza through.
inline constexpr size_t kMaxReceivedAttachment = size_t{4} << 20;
inline constexpr size_t kMaxAttachmentBase64 = (kMaxReceivedAttachment + 2) / 3 * 4;
// The largest body document read: no stanza the stream lets through holds
// a larger one. Everything in it but a picture's or clip's data is text,
// which is refused beyond kMaxBodyText (no chat text comes near it): a
// hostile body stops being read there, whatever its size.
inline constexpr size_t kMaxBodyBytes = size_t{16} << 20;
inline constexpr size_t kMaxBodyText = size_t{1} << 20;
inline constexpr int kMaxBodyDepth = 32;

struct BodyContent {
  bool notice = false;    // a broadcast notice
  bool textFlow = false;  // a text document (pictures and voices in it are references)
  std::string text{};     // the spans' trimmed texts, joined without separator
  std::string imageBase64{}, voiceBase64{};
  // A picture or clip came as data larger than kMaxReceivedAttachment; its
  // Base64 above is then empty.
  bool imageTooLarge = false, voiceTooLarge = false;
  // The document's text passed kMaxBodyText: reading stopped there and
  // `text` is empty, so the conversation can say a text came and was not
  // kept.
  bool textTooLarge = false;
  std::string address{}, latLon{};
  bool operator==(const BodyContent&) const = default;
};

[[nodiscard]] platform::Result<BodyContent> readBody(std::string_view xml);

}  // namespace nimbra::im
