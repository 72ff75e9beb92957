#include "platform/base/Crypto.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <random>

#include "platform/base/OpenSslLibrary.h"

namespace platform {

namespace {

// EVP_md5() only names the digest: a digest taken with it looks the
// implementation up again in the providers' tables each time (a lock and a
// property query, as long as the digest of a short text itself), and the
// calendar mirror prints 20,000 texts a run. Fetched once instead and kept
// for the process's life, as OpenSSL's own state is (OpenSslLibrary.h);
// fetching is thread-safe and the fetched digest may be used by any
// thread. Without the implementation (no default provider), EVP_md5()
// gives the same failure as before.
const EVP_MD* md5Implementation(const OpenSslApi& ssl) {
  static const EVP_MD* const implementation = [&ssl]() -> const EVP_MD* {
    if (const EVP_MD* fetched = ssl.EVP_MD_fetch(nullptr, "MD5", nullptr)) return fetched;
    return ssl.EVP_md5();
  }();
  return implementation;
}

}  // namespace

Bytes md5(std::string_view bytes) {
  const auto& library = openSslLibrary();
  if (!library) return {};
  const OpenSslApi& ssl = **library;
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (ssl.EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, md5Implementation(ssl), nullptr) != 1) return {};
  out.resize(size);
  return out;
}

std::string hexString(const Bytes& bytes, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string md5Hex(std::string_view bytes) { return hexString(md5(bytes), true); }

std::string sha256Hex(std::string_view bytes) {
  const auto& library = openSslLibrary();
  if (!library) return {};
  const OpenSslApi& ssl = **library;
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (ssl.EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, ssl.EVP_sha256(), nullptr) != 1) return {};
  out.resize(size);
  return hexString(out, false);
}

namespace {

constexpr uint64_t rotl(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void compress(uint64_t m) {
    v3 ^= m;
    round();
    round();
    v0 ^= m;
  }
};

uint64_t littleEndian(const unsigned char* p, size_t n) {
  uint64_t word = 0;
  for (size_t i = 0; i < n; ++i) word |= uint64_t(p[i]) << (8 * i);
  return word;
}

}  // namespace

uint64_t sipHash24(uint64_t k0, uint64_t k1, std::string_view bytes) {
  SipState s{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
             0x7465646279746573ULL ^ k1};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size(), whole = size - size % 8;
  for (size_t at = 0; at < whole; at += 8) s.compress(littleEndian(p + at, 8));
  s.compress(littleEndian(p + whole, size - whole) | (uint64_t(size & 0xff) << 56));
  s.v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t keyedDigest(std::string_view bytes) {
  static const std::array<uint64_t, 2> key = [] {
    const Bytes random = randomBytes(16);
    return std::array<uint64_t, 2>{littleEndian(random.data(), 8), littleEndian(random.data() + 8, 8)};
  }();
  return sipHash24(key[0], key[1], bytes);
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    unsigned v = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    unsigned v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string base64Encode(const Bytes& bytes) {
  return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Bytes> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return std::nullopt;  // data after padding
      v[k] = sextet(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Bits below the last byte are zero: "QR==" is not another way of
    // writing "QQ==".
    if ((pad == 2 && (v[1] & 0x0F) != 0) || (pad == 1 && (v[2] & 0x03) != 0)) return std::nullopt;
    unsigned w = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(uint8_t(w >> 16));
    if (pad < 2) out.push_back(uint8_t(w >> 8));
    if (pad < 1) out.push_back(uint8_t(w));
  }
  return out;
}

namespace {
std::mt19937_64& engine() {
  thread_local std::mt19937_64 gen([] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }());
  return gen;
}
}  // namespace

long long randomInt(long long low, long long high) {
  if (high <= low) return low;
  return std::uniform_int_distribution<long long>(low, high)(engine());
}

double randomDouble() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine()); }

Bytes randomBytes(size_t count) {
  // Straight from the kernel's generator: OpenSSL's would first load its
  // providers and seed itself, milliseconds the client's start paid for a
  // push token and that the chat's first request paid on the main thread.
  Bytes out(count);
  size_t filled = 0;
  while (filled < count) {
    const ssize_t got = ::getrandom(out.data() + filled, count - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // No kernel generator (a kernel older than 3.17, a seccomp jail).
      for (size_t i = filled; i < count; ++i) out[i] = static_cast<uint8_t>(engine()());
      break;
    }
  }
  return out;
}

}  // namespace platform
