#pragma once
// Certificates accepted at first contact, one SHA-256 fingerprint per host,
// kept in Library/CertificatePins.json (mode 0600). HttpClient fills it in
// when a server's certificate does not verify against the system store.
#include <optional>
#include <string>

namespace platform::cert_pins {

// Lower-case hex fingerprint pinned for `host`, if any.
std::optional<std::string> pinnedFingerprint(const std::string& host);
void pin(const std::string& host, const std::string& sha256Hex);
void forget(const std::string& host);
void forgetAll();

}  // namespace platform::cert_pins
