#pragma once
// Base64 of the standard alphabet with "=" padding, for chat message texts,
// voice clips and pictures carried as text.
//
// CommonFunc decodes strictly (a text with a stray character is refused);
// VQBase64 decodes leniently (stray characters are skipped and the first
// "=" ends the data).
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Bytes.h"

namespace nimbra {

class CommonFunc {
 public:
  // Base64 of the text's UTF-8 bytes; "" for a missing or empty text.
  static std::string base64StringFromText(const std::optional<std::string>& text);
  // The text of the strictly decoded bytes; "" for a missing or empty text,
  // nullopt when the text is refused or the bytes are not UTF-8.
  static std::optional<std::string> textFromBase64String(const std::optional<std::string>& base64);
  // Base64 without line breaks.
  static std::string base64EncodedStringFrom(const platform::Bytes& data);
  // Strict decoder: white space and "=" are skipped wherever they stand, and
  // missing padding is tolerated; any other character outside the alphabet,
  // a non-ASCII text or a last group of one character gives nullopt. A
  // missing text gives nullopt too; an empty one gives empty data.
  static std::optional<platform::Bytes> dataWithBase64EncodedString(
      const std::optional<std::string_view>& text);

  // Single DES, ECB mode, PKCS #7 padding, keyed with the first 8 bytes of
  // the key's UTF-8 text (padded with zeros when shorter). nullopt when the
  // cipher fails (decryption of data that is not a whole number of blocks
  // or whose padding is wrong).
  static std::optional<platform::Bytes> DESEncrypt(const platform::Bytes& data, const std::string& key);
  static std::optional<platform::Bytes> DESDecrypt(const platform::Bytes& data, const std::string& key);
};

class VQBase64 {
 public:
  // Lenient decoder: a missing or non-ASCII text gives empty data;
  // characters outside the alphabet are skipped; the first "=" ends the
  // data (with two or three characters of a group collected they still
  // give one or two bytes; a single one gives nothing); at the end of the
  // text an incomplete group is dropped.
  static platform::Bytes dataWithBase64EncodedString(const std::optional<std::string_view>& text);
  // Base64 without line breaks.
  static std::string base64Encoding(const platform::Bytes& data);
  // With lineLength > 0, "\n" follows each group of four characters after
  // which the current line holds lineLength characters or more.
  static std::string base64EncodingWithLineLength(const platform::Bytes& data, unsigned lineLength);
  static std::string base64EncodedStringFrom(const platform::Bytes& data);
};

}  // namespace nimbra
