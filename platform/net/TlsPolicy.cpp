// The certificate decision of https requests (CertificatePolicy).
//
// curl hands the chain to our own verification callback, which checks it
// against the system store and the host name; a server the user configured
// (CertificatePins::allowFirstUse) whose certificate does not verify
// (self-signed deployments are common) is accepted at first contact and its
// fingerprint pinned per host and port (CertificatePins); a later different
// certificate refuses the connection before anything is sent. Any other
// host's certificate must verify.
#include <unistd.h>

#include "platform/base/OpenSslLibrary.h"
#include "platform/net/CertificatePins.h"
#include "platform/net/HttpClientImpl.h"

namespace platform::net_detail {

namespace {

std::string fingerprintOf(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (openSsl().X509_digest(cert, openSsl().EVP_sha256(), md, &len) != 1) return "";
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

bool certificateMatchesHost(X509* cert, const std::string& host) {
  if (host.empty()) return false;
  if (openSsl().X509_check_ip_asc(cert, host.c_str(), 0) == 1) return true;
  return openSsl().X509_check_host(cert, host.c_str(), host.size(), 0, nullptr) == 1;
}

// The whole certificate decision for one TLS handshake: the system store
// first; a certificate that does not verify is trusted on first use of the
// host and must stay the same afterwards.
int verifyCertificate(X509_STORE_CTX* ctx, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  const OpenSslApi& ssl = openSsl();  // the context callback below opened it
  const bool chainOk = ssl.X509_verify_cert(ctx) == 1;
  const int chainError = ssl.X509_STORE_CTX_get_error(ctx);
  X509* leaf = ssl.X509_STORE_CTX_get0_cert(ctx);
  if (!leaf) return 0;
  const bool hostOk = certificateMatchesHost(leaf, t->tlsHost);
  if (chainOk && hostOk) return 1;

  if (t->request.certificatePolicy == CertificatePolicy::Strict ||
      !cert_pins::firstUseAllowed(t->tlsHost, t->tlsPort)) {
    t->certUntrusted = true;
    t->certMessage = "The certificate of " + t->tlsHost + " is not trusted (" +
                     (chainOk ? std::string("it is not issued for this host")
                              : std::string(ssl.X509_verify_cert_error_string(chainError))) +
                     ").";
    ssl.X509_STORE_CTX_set_error(ctx, chainOk ? X509_V_ERR_HOSTNAME_MISMATCH : chainError);
    return 0;
  }

  const std::string fingerprint = fingerprintOf(leaf);
  if (fingerprint.empty()) return 0;
  // Pinning fails closed: without a readable pin file, or a pin that could
  // be kept, a certificate that does not verify cannot be told from a
  // changed one, so it is refused.
  auto refuseUnpinned = [&](const Error& why) {
    t->certUntrusted = true;
    t->certPinStorage = true;
    t->certMessage = "The certificate of " + t->tlsHost +
                     " does not verify and cannot be checked against its pin: " + why.message() +
                     " The connection was refused.";
    ssl.X509_STORE_CTX_set_error(ctx, X509_V_ERR_CERT_REJECTED);
    return 0;
  };
  auto lookup = cert_pins::pinnedFingerprint(t->tlsHost, t->tlsPort);
  if (!lookup) return refuseUnpinned(lookup.error());
  const std::optional<std::string>& pinned = *lookup;
  if (!pinned) {
    if (auto stored = cert_pins::pin(t->tlsHost, t->tlsPort, fingerprint); !stored)
      return refuseUnpinned(stored.error());
  } else if (*pinned != fingerprint) {
    t->certChanged = true;
    t->certMessage = "The certificate of " + t->tlsHost +
                     " has changed since it was first accepted (pinned SHA-256 " + *pinned +
                     ", now " + fingerprint + "); the connection was refused.";
    ssl.X509_STORE_CTX_set_error(ctx, X509_V_ERR_CERT_REJECTED);
    return 0;
  }
  ssl.X509_STORE_CTX_set_error(ctx, X509_V_OK);
  return 1;
}

CURLcode sslContextCallback(CURL* easy, void* sslctx, void* userptr) {
  auto* t = static_cast<Transfer*>(userptr);
  char* url = nullptr;
  curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  t->tlsHost = hostOf(url);
  t->tlsPort = portOf(url);
  // libcurl brought OpenSSL with it: opening it here finds it loaded.
  const auto& library = openSslLibrary();
  if (!library) {
    t->certUntrusted = true;
    t->certMessage = "The certificate of " + t->tlsHost + " cannot be checked: " + library.error().message();
    return CURLE_SSL_CERTPROBLEM;
  }
  (*library)->SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslctx), verifyCertificate, t);
  return CURLE_OK;
}

bool systemCaFileExists(CURL* e) {
  static const bool exists = [e] {
    char* path = nullptr;
    curl().easy_getinfo(e, CURLINFO_CAINFO, &path);
    return !path || ::access(path, R_OK) == 0;
  }();
  return exists;
}

}  // namespace

void applyCertificatePolicy(CURL* e, Transfer& t) {
  // The chain is checked against the system store inside our own
  // verification callback, which also checks the host name.
  curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
  // A resumed session would skip the callback and with it the pin check.
  curl().easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl().easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &sslContextCallback);
  curl().easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t);
  if (!systemCaFileExists(e)) {
    // Without the system bundle curl would refuse every https request;
    // OpenSSL's default paths are tried instead, and what does not verify
    // is handled as an untrusted certificate.
    curl().easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl().easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
}

}  // namespace platform::net_detail
