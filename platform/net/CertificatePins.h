#pragma once
// Certificates accepted at first contact, one SHA-256 fingerprint per host
// and port, kept in Library/CertificatePins.json (mode 0600). HttpClient
// fills it in when the certificate of a server the user configured does
// not verify against the system store (self-signed deployments are common).
//
// Only the endpoints named by allowFirstUse (the configured OA server and
// the chat host) are trusted on first use; every other host (the update
// service, picture hosts, pages a link leads to) must present a certificate
// the system store verifies, or the request is refused.
//
// Hosts are compared in one spelling: lower case, without a trailing dot
// ("LocalHost" and "localhost." are "localhost"). Two ports of one host are
// two servers with a pin each. A pin file written before pins had ports
// keeps its pins by host: such a pin holds for every port of its host that
// has no pin of its own. Every call fails closed: a pin file that exists but
// cannot be read or is damaged is an error, never "no pin", and a pin that
// cannot be stored is an error too; the client then refuses a certificate
// that does not verify.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace platform::cert_pins {

// Lower-case hex fingerprint pinned for `host` at `port`; nullopt when none is.
[[nodiscard]] Result<std::optional<std::string>> pinnedFingerprint(const std::string& host, int port);
[[nodiscard]] Result<void> pin(const std::string& host, int port, const std::string& sha256Hex);
// Forgets the pin of `host` at `port` (and a pin of the host kept without a port).
[[nodiscard]] Result<void> forget(const std::string& host, int port);
void forgetAll();

// ---- Which servers may be pinned on first use ----
struct Endpoint {
  std::string host;
  int port = 0;
  friend bool operator==(const Endpoint& a, const Endpoint& b) { return a.host == b.host && a.port == b.port; }
};
// Replaces the endpoints whose certificate may be accepted at first contact
// (any thread; read by the HTTP client's thread). Empty until the client
// names its servers, and again between tests.
void allowFirstUse(std::vector<Endpoint> endpoints);
bool firstUseAllowed(const std::string& host, int port);

// The spelling hosts are kept under.
std::string normalHost(const std::string& host);

}  // namespace platform::cert_pins
