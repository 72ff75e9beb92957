#pragma once
// The client side of the SASL mechanisms the chat stream uses, as pure
// functions of their inputs: SCRAM (RFC 5802, with SHA-1 or SHA-256) and
// PLAIN (RFC 4616). The stream only offers them once TLS is up.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

namespace platform::sasl {

// The strongest of `offered` this client speaks, or "" when none:
// SCRAM-SHA-256, then SCRAM-SHA-1, then PLAIN.
std::string chooseMechanism(const std::vector<std::string>& offered);

// PLAIN's one message: authorization id empty, then user and password.
std::string plainMessage(std::string_view user, std::string_view password);

// One SCRAM exchange. first() gives the client-first message; final()
// checks the server-first message and gives the client-final one; verify()
// checks the server's signature in the success data. A success is proof
// only after final() gave the client-final message: before it the client
// has no signature to expect, and a server that answers success at once
// (without a challenge, or without waiting for the proof) has shown
// nothing.
class Scram {
 public:
  // `mechanism` is "SCRAM-SHA-1" or "SCRAM-SHA-256"; `nonce` is the
  // client nonce (random printable text without ",").
  Scram(std::string mechanism, std::string user, std::string password, std::string nonce);

  std::string first() const;
  [[nodiscard]] Result<std::string> final(std::string_view serverFirst);
  [[nodiscard]] Result<void> verify(std::string_view serverFinal) const;
  // Whether final() gave the client-final message.
  bool answered() const { return !serverSignature_.empty(); }

 private:
  std::string mechanism_;
  std::string user_;
  std::string password_;
  std::string nonce_;
  std::string clientFirstBare_;
  std::string authMessage_;
  std::string serverSignature_;  // bytes
};

// A fresh client nonce.
std::string makeNonce();

}  // namespace platform::sasl
