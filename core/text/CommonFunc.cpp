/*
 * Converts between bytes and base64 text, and encrypts or decrypts bytes with DES. CommonFunc and
 * VQBase64 share one encoder and one decoding table but differ in strictness: CommonFunc refuses
 * the whole text at an unknown character, while VQBase64 skips such characters and stops at the
 * first "=". Both DES methods run desRun, which works in ECB mode with PKCS#7 padding and returns
 * nullopt when the OpenSSL library cannot be had.
 */
#include "core/text/CommonFunc.h"

#include <array>
#include <cstring>

#include "platform/base/OpenSslLibrary.h"
#include "platform/base/Strings.h"

namespace nimbra {

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each alphabet character, -1 for every other byte. Built once at
// start-up and only read afterwards.
const std::array<int, 256>& decodeTable() {
  // Filled on the first call; the language makes threads that arrive together wait until it is
  // complete.
  static const std::array<int, 256> table = [] {
    std::array<int, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
    return t;
  }();
  return table;
}

bool isAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool isWhiteSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Writes the bytes of a group of `count` (2..4) collected characters.
void writeGroup(const int (&group)[4], int count, platform::Bytes& out) {
  // "TWFu" has the values 19, 22, 5, 46 and gives 76 | 1 = 77, 96 | 1 = 97 and 64 | 46 = 110, the
  // bytes of "Man". Only the first `count` slots are read, since the others may still hold values
  // of the group before.
  if (count >= 2) out.push_back(static_cast<uint8_t>((group[0] << 2) | (group[1] >> 4)));
  if (count >= 3) out.push_back(static_cast<uint8_t>(((group[1] & 0x0F) << 4) | (group[2] >> 2)));
  if (count >= 4) out.push_back(static_cast<uint8_t>(((group[2] & 0x03) << 6) | group[3]));
}

std::string encode(const platform::Bytes& data, unsigned lineLength) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4 + (lineLength ? data.size() / lineLength + 2 : 0));
  unsigned onLine = 0;
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t left = data.size() - i;
    // Absent bytes count as 0 so that the shifts still work. The single byte 77 gives the values
    // 19 and 16, then two fill characters: "TQ==".
    const uint32_t b0 = data[i];
    const uint32_t b1 = left > 1 ? data[i + 1] : 0;
    const uint32_t b2 = left > 2 ? data[i + 2] : 0;
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out += left > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
    out += left > 2 ? kAlphabet[b2 & 0x3F] : '=';
    if (lineLength > 0) {
      onLine += 4;
      // Lines break only between groups of four, so a lineLength of 10 gives lines of 12
      // characters. A last line that is full gets its newline too.
      if (onLine >= lineLength) {
        out += '\n';
        onLine = 0;
      }
    }
  }
  return out;
}

std::optional<platform::Bytes> desRun(const platform::Bytes& data, const std::string& key,
                                      bool encrypt) {
  const auto& ssl = platform::openSslLibrary();
  if (!ssl) return std::nullopt;
  DES_cblock keyBlock{};
  // DES takes exactly 8 key bytes: a longer key is cut to its first 8, and a 5-byte key is
  // followed by three zero bytes from the initialised block.
  std::memcpy(keyBlock, key.data(), key.size() < 8 ? key.size() : 8);
  DES_key_schedule schedule;
  (*ssl)->DES_set_key_unchecked(&keyBlock, &schedule);

  platform::Bytes input = data;
  if (encrypt) {
    // The padding is 1 to 8 bytes, each holding the padding's length: 13 bytes get three 3s, 16
    // bytes get eight 8s. Whole blocks are padded as well, so that decryption can rely on the last
    // byte.
    const size_t pad = 8 - input.size() % 8;
    input.insert(input.end(), pad, static_cast<uint8_t>(pad));
  } else if (input.empty() || input.size() % 8 != 0) {
    return std::nullopt;
  }
  platform::Bytes output(input.size());
  for (size_t i = 0; i < input.size(); i += 8) {
    DES_cblock in, outBlock;
    std::memcpy(in, input.data() + i, 8);
    (*ssl)->DES_ecb_encrypt(&in, &outBlock, &schedule, encrypt ? DES_ENCRYPT : DES_DECRYPT);
    std::memcpy(output.data() + i, outBlock, 8);
  }
  if (!encrypt) {
    // Empty input was refused above, so there is a last byte to read.
    const uint8_t pad = output.back();
    // A wrong key usually fails this check, but a last byte that happens to be 1 passes, so a
    // result does not prove that the key was right.
    if (pad == 0 || pad > 8) return std::nullopt;
    for (size_t i = output.size() - pad; i < output.size(); ++i) {
      if (output[i] != pad) return std::nullopt;
    }
    output.erase(output.end() - pad, output.end());
  }
  return output;
}

}  // namespace

// ---------------------------------------------------------------------------
// CommonFunc

std::string CommonFunc::base64StringFromText(const std::optional<std::string>& text) {
  if (!text || text->empty()) return "";
  return base64EncodedStringFrom(platform::bytesOf(*text));
}

std::optional<std::string> CommonFunc::textFromBase64String(
    const std::optional<std::string>& base64) {
  // Missing and empty input both give an empty text; nullopt is kept for input that does not
  // decode or whose bytes are not UTF-8.
  if (!base64 || base64->empty()) return std::string();
  auto data = dataWithBase64EncodedString(std::string_view(*base64));
  if (!data) return std::nullopt;
  std::string text = platform::stringFromBytes(*data);
  if (!platform::isValidUtf8(text)) return std::nullopt;
  return text;
}

std::string CommonFunc::base64EncodedStringFrom(const platform::Bytes& data) {
  return encode(data, 0);
}

std::optional<platform::Bytes> CommonFunc::dataWithBase64EncodedString(
    const std::optional<std::string_view>& text) {
  // Missing input is answered with no result rather than an exception.
  if (!text) return std::nullopt;
  if (text->empty()) return platform::Bytes{};
  if (!isAscii(*text)) return std::nullopt;

  const auto& table = decodeTable();
  platform::Bytes out;
  out.reserve(text->size() * 3 / 4);
  int group[4];
  int count = 0;
  for (unsigned char c : *text) {
    // Padding is optional here: "TQ" and "TQ==" both give one byte.
    if (isWhiteSpace(c) || c == '=') continue;
    const int value = table[c];
    if (value < 0) return std::nullopt;
    group[count++] = value;
    if (count == 4) {
      writeGroup(group, 4, out);
      count = 0;
    }
  }
  // One leftover character carries 6 bits, too few for a byte, so the text is refused. Two or
  // three leftovers give one or two bytes.
  if (count == 1) return std::nullopt;
  if (count > 1) writeGroup(group, count, out);
  return out;
}

std::optional<platform::Bytes> CommonFunc::DESEncrypt(const platform::Bytes& data,
                                                      const std::string& key) {
  return desRun(data, key, true);
}

std::optional<platform::Bytes> CommonFunc::DESDecrypt(const platform::Bytes& data,
                                                      const std::string& key) {
  return desRun(data, key, false);
}

// ---------------------------------------------------------------------------
// VQBase64

platform::Bytes VQBase64::dataWithBase64EncodedString(const std::optional<std::string_view>& text) {
  platform::Bytes out;
  // There is no separate error signal: missing or non-ASCII text gives empty bytes, just as empty
  // text does.
  if (!text || !isAscii(*text)) return out;
  const auto& table = decodeTable();
  int group[4];
  int count = 0;
  for (unsigned char c : *text) {
    // Whatever follows the first "=" is ignored: "TQ==TWFu" gives the single byte 77.
    if (c == '=') {
      // A group cut off after a single character gives nothing.
      if (count >= 2) writeGroup(group, count, out);
      return out;
    }
    const int value = table[c];
    if (value < 0) continue;
    group[count++] = value;
    if (count == 4) {
      writeGroup(group, 4, out);
      count = 0;
    }
  }
  return out;
}

std::string VQBase64::base64Encoding(const platform::Bytes& data) { return encode(data, 0); }

std::string VQBase64::base64EncodingWithLineLength(const platform::Bytes& data,
                                                   unsigned lineLength) {
  return encode(data, lineLength);
}

std::string VQBase64::base64EncodedStringFrom(const platform::Bytes& data) {
  return encode(data, 0);
}

}  // namespace nimbra
