#pragma once
// Digests, Base64 and random numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Bytes.h"

namespace platform {

// MD5 of the bytes as 32 upper-case hex digits.
std::string md5Hex(std::string_view bytes);
Bytes md5(std::string_view bytes);
std::string hexString(const Bytes& bytes, bool upperCase = true);
// SHA-256 of the bytes as 64 lower-case hex digits ("" without OpenSSL).
std::string sha256Hex(std::string_view bytes);

// SipHash-2-4 of the bytes under the 128-bit key (k0, k1): a keyed hash
// whose outputs nobody who does not know the key can make collide.
uint64_t sipHash24(uint64_t k0, uint64_t k1, std::string_view bytes);
// The same under a key drawn at random once per process: for sets kept in
// memory whose members others choose (names a colleague's client gave its
// messages), where a digest stands in for a long text.
uint64_t keyedDigest(std::string_view bytes);

// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks).
std::string base64Encode(std::string_view bytes);
std::string base64Encode(const Bytes& bytes);
// Strict decoding of unbroken Base64 with correct padding; nullopt for
// anything else. The product's lenient readers are built on top.
std::optional<Bytes> base64Decode(std::string_view text);

// Uniform integer in [low, high] (inclusive); low when high < low.
long long randomInt(long long low, long long high);
// Uniform in [0, 1).
double randomDouble();
// `count` random bytes.
Bytes randomBytes(size_t count);

}  // namespace platform
