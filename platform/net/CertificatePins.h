#pragma once
// Certificates accepted at first contact, one SHA-256 fingerprint per host,
// kept in Library/CertificatePins.json (mode 0600). HttpClient fills it in
// when a server's certificate does not verify against the system store.
//
// Hosts are compared in one spelling: lower case, without a trailing dot
// ("LocalHost" and "localhost." are "localhost"). Every call fails closed: a
// pin file that exists but cannot be read or is damaged is an error, never
// "no pin", and a pin that cannot be stored is an error too; the client then
// refuses a certificate that does not verify.
#include <optional>
#include <string>

#include "platform/base/Result.h"

namespace platform::cert_pins {

// Lower-case hex fingerprint pinned for `host`; nullopt when none is.
[[nodiscard]] Result<std::optional<std::string>> pinnedFingerprint(const std::string& host);
[[nodiscard]] Result<void> pin(const std::string& host, const std::string& sha256Hex);
[[nodiscard]] Result<void> forget(const std::string& host);
void forgetAll();

// The spelling hosts are kept under.
std::string normalHost(const std::string& host);

}  // namespace platform::cert_pins
