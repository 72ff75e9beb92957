#include "tests/support/TestServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server/DemoRoomFiles.h"
#include "tests/support/RoomFiles.h"
#include "tests/support/TestEnvironment.h"
#include "server/ServerHost.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {

namespace {

bool isIpAddress(const std::string& host) {
  return host.find_first_not_of("0123456789.") == std::string::npos ||
         host.find(':') != std::string::npos;
}

bool addExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate stands as both issuer and subject, because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
  return true;
}

}  // namespace

std::string makeSelfSignedCertificate(const std::string& host, const std::string& certPath,
                                      const std::string& keyPath) {
  // An EC key: quick to make, so every test can have its own certificate.
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr);
  if (!kctx || EVP_PKEY_keygen_init(kctx) <= 0 ||
      EVP_PKEY_CTX_set_ec_paramgen_curve_nid(kctx, NID_X9_62_prime256v1) <= 0 ||
      EVP_PKEY_keygen(kctx, &key) <= 0) {
    // Freeing a null context does nothing, so this one branch also serves the case where the
    // context was never made.
    EVP_PKEY_CTX_free(kctx);
    return "";
  }
  EVP_PKEY_CTX_free(kctx);

  X509* cert = X509_new();
  // The version field counts from zero: 2 means X.509 v3, the version that allows the extensions
  // added below.
  X509_set_version(cert, 2);
  static std::atomic<long> serial{1};
  // The counter keeps two certificates made at the same clock reading from sharing a serial
  // number.
  ASN1_INTEGER_set(X509_get_serialNumber(cert),
                   static_cast<long>(std::chrono::system_clock::now().time_since_epoch().count() % 1000000000) +
                       serial++);
  // Validity begins a day back, so a clock running somewhat behind does not find the certificate
  // not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Nimbra tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
  // The issuer gets a copy of the name, so this has to follow the entries added above.
  X509_set_issuer_name(cert, name);
  addExtension(cert, NID_subject_alt_name, (isIpAddress(host) ? "IP:" : "DNS:") + host);
  addExtension(cert, NID_basic_constraints, "critical,CA:FALSE");
  std::string fingerprint;
  // Signing comes after every field is set, since the signature covers them all.
  if (X509_sign(cert, key, EVP_sha256()) > 0) {
    FILE* cf = std::fopen(certPath.c_str(), "wb");
    FILE* kf = std::fopen(keyPath.c_str(), "wb");
    // If either file cannot be opened or written, the fingerprint stays empty, which is how the
    // caller learns of the failure.
    bool ok = cf && kf && PEM_write_X509(cf, cert) == 1 &&
              PEM_write_PrivateKey(kf, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (cf) std::fclose(cf);
    if (kf) std::fclose(kf);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (ok && X509_digest(cert, EVP_sha256(), md, &len) == 1) {
      static const char* hex = "0123456789abcdef";
      for (unsigned int i = 0; i < len; ++i) {
        // High half first: the byte 0xAF becomes "af", and the 32 bytes of SHA-256 become 64
        // characters.
        fingerprint += hex[md[i] >> 4];
        fingerprint += hex[md[i] & 15];
      }
    }
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return fingerprint;
}

std::string roomFilesPath() { return sandboxRoot() + "/roomfiles.json"; }

// What the host's threads and the test's thread share. The TLS texts are filled in before the host
// starts and only read afterwards.
struct TestServer::Impl {
  TestServerOptions options;
  // Has to stay below `options`: members are built in this order, and this one reads
  // options.dataDir.
  server::DemoServer demo;
  std::unique_ptr<server::ServerHost> host;

  // Guards the log, the scripts, the delay, the holds and the two in-flight counts.
  mutable std::mutex mutex;
  mutable std::condition_variable logged;
  // Also told by releaseHeld(), so that held replies check their hold again.
  std::condition_variable stopped;  // told when `stopping` is set
  std::vector<RecordedRequest> log;
  std::map<std::string, server::Handler> scripts;  // "page\nmethod" ("page\n" for any)
  double delay = 0;
  std::set<std::string> heldMethods;
  std::vector<std::function<bool(const RecordedRequest&)>> heldWhere;
  int inFlight = 0;
  int maxInFlight = 0;
  std::atomic<bool> stopping{false};

  std::string tlsDir;
  std::string certPem;
  std::string fingerprint;

  explicit Impl(TestServerOptions o) : options(std::move(o)), demo(options.dataDir) {
    server::setRoomFilesPath(demo, roomFilesPath());
  }

  // Runs on several host threads at once. The lock is not held while a handler runs, so handlers
  // can overlap and may call the TestServer's own methods.
  Reply route(const RecordedRequest& request) {
    server::Handler script;
    double wait;
    {
      std::lock_guard lock(mutex);
      log.push_back(request);
      ++inFlight;
      maxInFlight = std::max(maxInFlight, inFlight);
      const std::string page = request.page();
      // A script for this very method wins over one for the whole page.
      auto it = scripts.find(page + "\n" + request.paramOr("method"));
      if (it == scripts.end()) it = scripts.find(page + "\n");
      // A copy, so that on() or clearScripts() cannot take the handler away while it runs.
      if (it != scripts.end()) script = it->second;
      wait = delay;
    }
    logged.notify_all();
    Reply reply;
    try {
      reply = script ? script(request) : demo.handle(request);
    } catch (const std::exception& e) {
      reply = Reply::withStatus(500, e.what());
    }
    // The delay is served here so that in-flight counts include it.
    wait = std::max(wait, reply.delay);
    // The longer delay counts, not the sum: 0.2 set on the server and 0.5 in the reply wait 0.5
    // seconds. Clearing the field leaves no delay in the reply for the host.
    reply.delay = 0;
    // A slow server: the reply waits on this thread, cut short when the
    // server stops (no polling).
    if (wait > 0) {
      std::unique_lock lock(mutex);
      // The wait gives up the mutex, so other requests get through. A wake from releaseHeld() does
      // not shorten the delay; only stopping does.
      stopped.wait_for(lock, std::chrono::duration<double>(wait), [&] { return stopping.load(); });
    }
    {
      const std::string method = request.paramOr("method");
      std::unique_lock lock(mutex);
      // Checked after the handler and the delay, so a hold set in the meantime still catches this
      // reply. Stopping is tested first and overrides any hold.
      stopped.wait(lock, [&] {
        if (stopping.load()) return true;
        if (heldMethods.count(method) > 0) return false;
        for (const auto& which : heldWhere)
          if (which(request)) return false;
        return true;
      });
    }
    {
      std::lock_guard lock(mutex);
      // Comes after the waits, so a delayed or held request still counts as in flight.
      --inFlight;
    }
    return reply;
  }
};

TestServer::TestServer(TestServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  server::HostOptions host;
  host.host = "127.0.0.1";
  host.port = impl_->options.port;
  host.threads = impl_->options.threads;
  // Connections stay open between requests, as the client sees a real
  // server; stopping ends the idle ones at once.
  host.keepAlive = true;
  if (impl_->options.tls) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/nimbra-tls-XXXXXX";
    if (char* dir = ::mkdtemp(pattern)) impl_->tlsDir = dir;
    host.certFile = impl_->tlsDir + "/cert.pem";
    host.keyFile = impl_->tlsDir + "/key.pem";
    impl_->fingerprint =
        makeSelfSignedCertificate(impl_->options.certificateHost, host.certFile, host.keyFile);
    if (FILE* f = std::fopen(host.certFile.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) impl_->certPem.append(buf, n);
      std::fclose(f);
    }
  }
  // The handler keeps the address of the Impl, which stays put on the heap for the TestServer's
  // whole life.
  Impl* impl = impl_.get();
  impl_->host = std::make_unique<server::ServerHost>(
      [impl](const server::Request& r) { return impl->route(r); }, host);
  if (!impl_->host->start())
    std::fprintf(stderr, "TestServer: could not start on 127.0.0.1:%d\n", impl_->options.port);
}

TestServer::~TestServer() {
  stop();
  if (!impl_->tlsDir.empty()) {
    std::error_code ec;
    // The error_code form reports a failure instead of throwing, which a destructor must not do.
    std::filesystem::remove_all(impl_->tlsDir, ec);
  }
}

void TestServer::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex: otherwise a reply that has just tested the flag but is not yet asleep
    // would miss the notification.
    impl_->stopping = true;
  }
  impl_->stopped.notify_all();
  // Only after the waiting replies were woken, so that they can finish and leave the host's
  // threads.
  if (impl_->host) impl_->host->stop();
}

int TestServer::port() const { return impl_->host->port(); }

std::string TestServer::baseUrl() const { return impl_->host->baseUrl() + "/"; }

std::string TestServer::url(const std::string& path) const {
  std::string p = path;
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  return baseUrl() + p;
}

void TestServer::on(const std::string& page, server::Handler handler) {
  // An empty method gives the key "client.do\n", the one route() falls back on.
  on(page, "", std::move(handler));
}

void TestServer::on(const std::string& page, const std::string& method, server::Handler handler) {
  std::string p = page;
  auto slash = p.find_last_of('/');
  // "/oa/client.do" is stored as "client.do", the form route() looks up.
  if (slash != std::string::npos) p = p.substr(slash + 1);
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[p + "\n" + method] = std::move(handler);
}

void TestServer::clearScripts() {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts.clear();
}

void TestServer::setDelay(double seconds) {
  std::lock_guard lock(impl_->mutex);
  // Requests already logged have read the old delay and keep it.
  impl_->delay = seconds;
}

void TestServer::holdMethod(const std::string& method) {
  std::lock_guard lock(impl_->mutex);
  impl_->heldMethods.insert(method);
}

// The predicate runs with the mutex held, so it must not call methods of this TestServer that lock
// it.
void TestServer::holdWhere(std::function<bool(const RecordedRequest&)> which) {
  std::lock_guard lock(impl_->mutex);
  impl_->heldWhere.push_back(std::move(which));
}

void TestServer::releaseHeld() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->heldMethods.clear();
    impl_->heldWhere.clear();
  }
  // Without this the replies would sleep on, though nothing holds them any more.
  impl_->stopped.notify_all();
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, so the caller can walk it while further requests arrive.
  return impl_->log;
}

size_t TestServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log.size();
}

std::vector<RecordedRequest> TestServer::requestsTo(const std::string& page,
                                                    const std::string& method) const {
  std::string p = page;
  auto slash = p.find_last_of('/');
  if (slash != std::string::npos) p = p.substr(slash + 1);
  std::vector<RecordedRequest> out;
  std::lock_guard lock(impl_->mutex);
  for (const auto& r : impl_->log)
    if (r.page() == p && (method.empty() || r.paramOr("method") == method)) out.push_back(r);
  return out;
}

std::optional<RecordedRequest> TestServer::lastRequest() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->log.empty()) return std::nullopt;
  return impl_->log.back();
}

void TestServer::clearLog() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
  // Requests still being answered count towards the new peak: with three held, it restarts at 3,
  // not 0.
  impl_->maxInFlight = impl_->inFlight;
}

int TestServer::inFlight() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->inFlight;
}

int TestServer::maxInFlight() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->maxInFlight;
}

bool TestServer::waitForRequests(size_t count, double timeout) const {
  // Counts the whole log since the last clearLog(), not just new arrivals, so it returns at once
  // if enough are there. False means the time ran out.
  std::unique_lock lock(impl_->mutex);
  return impl_->logged.wait_for(lock, std::chrono::duration<double>(scaledWait(timeout)),
                                [&] { return impl_->log.size() >= count; });
}

server::DemoServer& TestServer::demo() { return impl_->demo; }

std::string TestServer::certificatePem() const { return impl_->certPem; }
std::string TestServer::certificateFingerprint() const { return impl_->fingerprint; }

}  // namespace nimbra::test
