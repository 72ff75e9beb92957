/*
 * Picks a login mechanism and computes the client's messages for it. For SCRAM, one object carries
 * the exchange: the constructor fixes the client's first message, final() derives the keys from
 * the server's challenge and stores the signature the server must show, and verify() compares it.
 * The calls go first(), final(), verify(), because each side signs the text of the messages before
 * it. Keys, digests and signatures are raw bytes held in std::string and become base64 only inside
 * a message.
 */
#include "platform/xmpp/Sasl.h"

#include <stringprep.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/base/Crypto.h"
#include "platform/base/OpenSslLibrary.h"

namespace platform::sasl {

namespace {

Error refusedByServer(std::string message) { return Error(Error::Code::BadReply, std::move(message)); }

// The digests run once Scram::final has opened OpenSSL.
const EVP_MD* digestOf(const std::string& mechanism) {
  return mechanism == "SCRAM-SHA-256" ? openSsl().EVP_sha256() : openSsl().EVP_sha1();
}

std::string hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  openSsl().HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
                 data.size(), out, &len);
  // The digest may contain zero bytes, so the string is built from the reported length and not up
  // to a terminator.
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string hash(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  openSsl().EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string toText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// SASLprep of a password (RFC 4013); the text unchanged when the profile
// refuses it, as servers then compare the bytes as given.
std::string saslPrep(const std::string& text) {
  char* out = nullptr;
  // Flags of 0 let unassigned code points through, where the address profiles refuse them.
  if (stringprep_profile(text.c_str(), &out, "SASLprep", static_cast<Stringprep_profile_flags>(0)) != STRINGPREP_OK) {
    std::free(out);
    return text;
  }
  std::string prepared(out);
  std::free(out);
  return prepared;
}

// "=" and "," are escaped in a SCRAM user name.
std::string escapeName(std::string_view name) {
  std::string out;
  // A single pass over the input, so the "=" of an escape is not escaped again: "a=b,c" becomes
  // "a=3Db=2Cc".
  for (char c : name) {
    if (c == '=') out += "=3D";
    else if (c == ',') out += "=2C";
    else out += c;
  }
  return out;
}

// "a=1,b=2" into its attributes; later duplicates are ignored.
std::map<char, std::string> attributesOf(std::string_view message) {
  std::map<char, std::string> out;
  size_t start = 0;
  while (start <= message.size()) {
    size_t end = message.find(',', start);
    if (end == std::string_view::npos) end = message.size();
    std::string_view item = message.substr(start, end - start);
    // Only the "=" at index 1 separates key from value, so base64 padding survives: "s=QUI=" gives
    // 's' the value "QUI=". Items of another shape are skipped.
    if (item.size() >= 2 && item[1] == '=') out.emplace(item[0], std::string(item.substr(2)));
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string chooseMechanism(const std::vector<std::string>& offered) {
  // The outer loop follows the client's preference, so the order of the server's list has no
  // effect.
  for (const char* wanted : {"SCRAM-SHA-256", "SCRAM-SHA-1", "PLAIN"}) {
    if (std::find(offered.begin(), offered.end(), wanted) != offered.end()) return wanted;
  }
  return {};
}

std::string plainMessage(std::string_view user, std::string_view password) {
  std::string message;
  // The message contains zero bytes and must travel with its length: user "u" and password "p"
  // give the four bytes 0, 'u', 0, 'p'. The password goes in as given, without the SASLprep step
  // that Scram applies.
  message += '\0';
  message += user;
  message += '\0';
  message += password;
  return message;
}

Scram::Scram(std::string mechanism, std::string user, std::string password, std::string nonce)
    : mechanism_(std::move(mechanism)),
      user_(std::move(user)),
      password_(saslPrep(password)),
      nonce_(std::move(nonce)) {
  // Kept because final() signs this same text again. User "a,b" with nonce "xyz" gives
  // "n=a=2Cb,r=xyz".
  clientFirstBare_ = "n=" + escapeName(user_) + ",r=" + nonce_;
}

std::string Scram::first() const { return "n,," + clientFirstBare_; }

Result<std::string> Scram::final(std::string_view serverFirst) {
  auto attrs = attributesOf(serverFirst);
  // A missing attribute reads as "" here: without 'r' the length test below fails, and without 'i'
  // the count is 0 and out of range. The reference stays valid while later lookups insert, since a
  // map does not move its elements.
  const std::string& serverNonce = attrs['r'];
  auto salt = base64Decode(attrs['s']);
  long iterations = std::strtol(attrs['i'].c_str(), nullptr, 10);
  // The server must repeat the client's nonce and add to it. After sending "abc", "abcX" passes,
  // while "abc" and "abX1" are refused.
  if (serverNonce.size() <= nonce_.size() || serverNonce.compare(0, nonce_.size(), nonce_) != 0)
    return refusedByServer("The chat server's login challenge does not carry this client's nonce.");
  // The server chooses the count and the work grows with it, so the upper limit bounds the time
  // spent below; it also keeps the value within an int.
  if (!salt || iterations < 1 || iterations > 10'000'000)
    return refusedByServer("The chat server's login challenge is malformed.");

  const auto& ssl = openSslLibrary();
  if (!ssl) return ssl.error();
  const EVP_MD* md = digestOf(mechanism_);
  // One digest long: 32 bytes for SHA-256, 20 for SHA-1.
  std::string salted((*ssl)->EVP_MD_get_size(md), '\0');
  (*ssl)->PKCS5_PBKDF2_HMAC(password_.data(), static_cast<int>(password_.size()), salt->data(),
                            static_cast<int>(salt->size()), static_cast<int>(iterations), md,
                            static_cast<int>(salted.size()), reinterpret_cast<unsigned char*>(salted.data()));
  std::string clientKey = hmac(md, salted, "Client Key");
  std::string storedKey = hash(md, clientKey);
  // Repeats the "n,," header that first() sent, as "c=biws"; the two must stay in step.
  std::string withoutProof = "c=" + base64Encode(std::string_view("n,,")) + ",r=" + serverNonce;
  // The server signs the same three parts, so its message is used exactly as received, not rebuilt
  // from the attributes. A single differing byte makes both signatures fail.
  authMessage_ = clientFirstBare_ + "," + std::string(serverFirst) + "," + withoutProof;
  std::string signature = hmac(md, storedKey, authMessage_);
  std::string proof = clientKey;
  // Both strings are one digest long. The server can compute the signature from its stored key,
  // undo the XOR and check the hash of the client key, so the key itself is not sent in the open.
  for (size_t i = 0; i < proof.size(); ++i) proof[i] = static_cast<char>(proof[i] ^ signature[i]);
  // Setting this is what makes answered() true, and with it verify() usable.
  serverSignature_ = hmac(md, hmac(md, salted, "Server Key"), authMessage_);
  return withoutProof + ",p=" + base64Encode(std::string_view(proof));
}

static Error unproved() {
  return refusedByServer("The chat server could not prove it knows the password; the login was stopped.");
}

Result<void> Scram::verify(std::string_view serverFinal) const {
  // Nothing to compare with before the client's final message: an empty
  // signature would match an empty one.
  if (!answered()) return unproved();
  auto attrs = attributesOf(serverFinal);
  // A reported error comes before the signature test, so that the user sees the server's reason
  // and not the general one.
  if (attrs.count('e')) return refusedByServer("The chat server refused the login: " + attrs['e'] + ".");
  auto signature = base64Decode(attrs['v']);
  // Compares decoded bytes, as the stored signature is not base64.
  if (!signature || signature->empty() || toText(*signature) != serverSignature_) return unproved();
  return success();
}

// Hex digits include no ",", which would end the "r=" attribute early.
std::string makeNonce() { return hexString(randomBytes(18), false); }

}  // namespace platform::sasl
