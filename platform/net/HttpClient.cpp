#include "platform/net/HttpClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <strings.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/base/RunLoop.h"
#include "platform/net/CertificatePins.h"
#include "platform/net/DownloadCache.h"

namespace platform {

namespace {

using Steady = std::chrono::steady_clock;

struct Transfer : std::enable_shared_from_this<Transfer> {
  uint64_t id = 0;
  uint64_t generation = 0;
  HttpRequest request;
  HttpResponse response;
  HttpCompletion done;                                // async: runs on main
  std::function<void(const HttpResponse&)> syncDone;  // fetchSync: runs on the worker
  std::atomic<bool> delivered{false};

  // Worker thread only.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string sendBody;
  Steady::time_point lastActivity;
  curl_off_t lastDown = -1, lastUp = -1;
  HttpHeaders receivedHeaders;
  std::optional<CachedResponse> cached;
  bool tooLarge = false;
  bool certChanged = false;
  bool certUntrusted = false;
  std::string tlsHost;
  std::string certMessage;
  Steady::time_point lastProgressReport;
  curl_off_t reportedDown = -1, reportedUp = -1;
};

// Posts the progress callbacks of an async transfer to the main thread;
// dropped once the transfer has been delivered or cancelled.
void reportProgress(Transfer& t, bool final) {
  if (t.syncDone) return;
  if (!t.request.downloadProgress && !t.request.uploadProgress) return;
  auto now = Steady::now();
  if (!final && now - t.lastProgressReport < std::chrono::milliseconds(50)) return;
  curl_off_t down = t.lastDown < 0 ? 0 : t.lastDown, up = t.lastUp < 0 ? 0 : t.lastUp;
  curl_off_t downTotal = -1, upTotal = -1;
  if (t.easy) {
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &downTotal);
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &upTotal);
  }
  if (final) {
    down = static_cast<curl_off_t>(t.response.body.size());
    if (downTotal < 0) downTotal = down;
    up = static_cast<curl_off_t>(t.sendBody.size());
    upTotal = up;
  }
  if (down == t.reportedDown && up == t.reportedUp) return;
  const bool downChanged = down != t.reportedDown, upChanged = up != t.reportedUp;
  t.reportedDown = down;
  t.reportedUp = up;
  t.lastProgressReport = now;
  std::weak_ptr<Transfer> weak = t.weak_from_this();
  dispatchMain([weak, down, downTotal, up, upTotal, downChanged, upChanged] {
    auto self = weak.lock();
    if (!self || self->delivered) return;
    if (upChanged && self->request.uploadProgress && !self->sendBody.empty())
      self->request.uploadProgress(up, upTotal);
    if (downChanged && self->request.downloadProgress)
      self->request.downloadProgress(down, downTotal);
  });
}

HttpResponse failure(const std::string& url, int error, std::string message) {
  HttpResponse r;
  r.url = url;
  r.error = error;
  r.errorMessage = std::move(message);
  return r;
}

HttpResponse cancelledResponse(const std::string& url) {
  return failure(url, http_error::kCancelled, "The request was cancelled.");
}

std::string hostOf(const char* url) {
  if (!url) return "";
  std::string host;
  CURLU* u = curl_url();
  if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK) {
    char* h = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
      host = h;
      curl_free(h);
    }
  }
  curl_url_cleanup(u);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

std::string fingerprintOf(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (X509_digest(cert, EVP_sha256(), md, &len) != 1) return "";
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
  if (X509_check_ip_asc(cert, host.c_str(), 0) == 1) return true;
  return X509_check_host(cert, host.c_str(), host.size(), 0, nullptr) == 1;
}

// The whole certificate decision for one TLS handshake: the system store
// first; a certificate that does not verify is trusted on first use of the
// host and must stay the same afterwards.
int verifyCertificate(X509_STORE_CTX* ctx, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  const bool chainOk = X509_verify_cert(ctx) == 1;
  const int chainError = X509_STORE_CTX_get_error(ctx);
  X509* leaf = X509_STORE_CTX_get0_cert(ctx);
  if (!leaf) return 0;
  const bool hostOk = certificateMatchesHost(leaf, t->tlsHost);
  if (chainOk && hostOk) return 1;

  if (t->request.certificatePolicy == CertificatePolicy::Strict) {
    t->certUntrusted = true;
    t->certMessage = "The certificate of " + t->tlsHost + " is not trusted (" +
                     (chainOk ? std::string("it is not issued for this host")
                              : std::string(X509_verify_cert_error_string(chainError))) +
                     ").";
    X509_STORE_CTX_set_error(ctx, chainOk ? X509_V_ERR_HOSTNAME_MISMATCH : chainError);
    return 0;
  }

  const std::string fingerprint = fingerprintOf(leaf);
  if (fingerprint.empty()) return 0;
  auto pinned = cert_pins::pinnedFingerprint(t->tlsHost);
  if (!pinned) {
    cert_pins::pin(t->tlsHost, fingerprint);
  } else if (*pinned != fingerprint) {
    t->certChanged = true;
    t->certMessage = "The certificate of " + t->tlsHost +
                     " has changed since it was first accepted (pinned SHA-256 " + *pinned +
                     ", now " + fingerprint + "); the connection was refused.";
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_CERT_REJECTED);
    return 0;
  }
  X509_STORE_CTX_set_error(ctx, X509_V_OK);
  return 1;
}

CURLcode sslContextCallback(CURL* curl, void* sslctx, void* userptr) {
  auto* t = static_cast<Transfer*>(userptr);
  char* url = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
  t->tlsHost = hostOf(url);
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslctx), verifyCertificate, t);
  return CURLE_OK;
}

size_t onBody(char* data, size_t size, size_t count, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t n = size * count;
  t->lastActivity = Steady::now();
  if (t->response.body.size() + n > t->request.maxResponseBytes) {
    t->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  t->response.body.append(data, n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t n = size * count;
  t->lastActivity = Steady::now();
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new reply (after a redirect or a 100 Continue) replaces the headers.
    t->receivedHeaders.clear();
  } else if (!line.empty()) {
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      size_t b = value.find_first_not_of(" \t");
      value = b == std::string::npos ? "" : value.substr(b);
      t->receivedHeaders.emplace_back(std::move(name), std::move(value));
    }
  }
  return n;
}

int onProgress(void* userp, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(userp);
  if (dlnow != t->lastDown || ulnow != t->lastUp) {
    t->lastDown = dlnow;
    t->lastUp = ulnow;
    t->lastActivity = Steady::now();
    reportProgress(*t, false);
  }
  return 0;
}

bool hasControlBreak(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Why the method or a header of `rq` cannot be sent, if so.
std::optional<std::string> unsafeRequestLine(const HttpRequest& rq) {
  if (rq.method.empty() || hasControlBreak(rq.method) ||
      rq.method.find_first_of(" \t") != std::string::npos)
    return "The request method is not a single word.";
  for (const auto& [name, value] : rq.headers)
    if (name.empty() || hasControlBreak(name) || name.find(':') != std::string::npos ||
        hasControlBreak(value))
      return "The header \"" + name.substr(0, name.find_first_of("\r\n")) +
             "\" holds a line break or is not a valid name.";
  return std::nullopt;
}

std::string randomBoundary() {
  unsigned char raw[16];
  if (RAND_bytes(raw, sizeof raw) != 1)
    for (auto& b : raw) b = static_cast<unsigned char>(std::rand());
  static const char* hex = "0123456789abcdef";
  std::string out = "----NimbraFormBoundary";
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

bool systemCaFileExists(CURL* e) {
  static const bool exists = [e] {
    char* path = nullptr;
    curl_easy_getinfo(e, CURLINFO_CAINFO, &path);
    return !path || ::access(path, R_OK) == 0;
  }();
  return exists;
}

int mapCurlError(CURLcode rc, const Transfer& t) {
  if (t.certChanged) return http_error::kCertificateChanged;
  if (t.certUntrusted) return http_error::kCertificateUntrusted;
  if (t.tooLarge) return http_error::kResponseTooLarge;
  switch (rc) {
    case CURLE_OK: return http_error::kNone;
    case CURLE_OPERATION_TIMEDOUT: return http_error::kTimedOut;
    case CURLE_COULDNT_CONNECT: return http_error::kCannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return http_error::kHostNotFound;
    case CURLE_URL_MALFORMAT: return http_error::kBadUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return http_error::kUnsupportedUrl;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return http_error::kConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS: return http_error::kTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return http_error::kBadServerResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return http_error::kSecureConnectionFailed;
    case CURLE_ABORTED_BY_CALLBACK: return http_error::kCancelled;
    default: return http_error::kUnknown;
  }
}


}  // namespace

// ---------------------------------------------------------------- the client

struct HttpClient::Impl {
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::mutex shareLocks[CURL_LOCK_DATA_LAST];

  std::mutex mutex;
  std::condition_variable cv;
  std::thread worker;
  bool workerStarted = false;
  std::vector<std::shared_ptr<Transfer>> toAdd;
  std::vector<uint64_t> toRemove;
  uint64_t abortRequested = 0;
  uint64_t abortDone = 0;
  // Async transfers whose completion has not run yet (main thread view).
  std::map<uint64_t, std::shared_ptr<Transfer>> active;

  std::atomic<uint64_t> nextId{1};
  std::atomic<uint64_t> generation{1};

  // Worker thread only.
  std::map<uint64_t, std::shared_ptr<Transfer>> running;

  Impl() {
    curl_global_init(CURL_GLOBAL_ALL);
    multi = curl_multi_init();
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlockShare);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  }

  static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* userp) {
    static_cast<Impl*>(userp)->shareLocks[data].lock();
  }
  static void unlockShare(CURL*, curl_lock_data data, void* userp) {
    static_cast<Impl*>(userp)->shareLocks[data].unlock();
  }

  void ensureWorker() {
    std::lock_guard lock(mutex);
    if (workerStarted) return;
    workerStarted = true;
    worker = std::thread([this] { run(); });
    worker.detach();
  }

  void submit(std::shared_ptr<Transfer> t) {
    ensureWorker();
    {
      std::lock_guard lock(mutex);
      toAdd.push_back(std::move(t));
    }
    curl_multi_wakeup(multi);
  }

  void requestRemove(uint64_t id) {
    {
      std::lock_guard lock(mutex);
      toRemove.push_back(id);
    }
    curl_multi_wakeup(multi);
  }

  // Ends every transfer of earlier generations without completions and
  // waits until the worker has let go of them.
  void abortOldGenerations() {
    // The dropped transfers are freed after the lock is let go: their
    // completions may hold objects that call the client as they go.
    std::map<uint64_t, std::shared_ptr<Transfer>> dropped;
    std::unique_lock lock(mutex);
    dropped.swap(active);
    if (!workerStarted) return;
    uint64_t ticket = ++abortRequested;
    curl_multi_wakeup(multi);
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return abortDone >= ticket; });
  }

  // -------- main thread side

  void completeOnMain(const std::shared_ptr<Transfer>& t) {
    if (t->generation != generation.load()) return;
    if (t->delivered.exchange(true)) return;
    {
      std::lock_guard lock(mutex);
      active.erase(t->id);
    }
    // Taken out of the transfer so that what it holds is released here, on
    // the main thread, whichever thread lets go of the transfer last.
    HttpCompletion done = std::move(t->done);
    if (done) done(t->request, t->response);
  }

  // -------- worker side

  void deliver(const std::shared_ptr<Transfer>& t) {
    if (t->syncDone) {
      if (!t->delivered.exchange(true)) t->syncDone(t->response);
      return;
    }
    dispatchMain([this, t] { completeOnMain(t); });
  }

  void begin(const std::shared_ptr<Transfer>& t) {
    HttpRequest& rq = t->request;
    if (rq.url.empty()) {
      t->response = failure(rq.url, http_error::kBadUrl, "The request has no URL.");
      deliver(t);
      return;
    }

    // curl writes the method and header lines as given: a line break (or a
    // NUL, which would cut the line short) would add lines of its own.
    if (auto bad = unsafeRequestLine(rq)) {
      t->response = failure(rq.url, http_error::kUnknown, *bad);
      deliver(t);
      return;
    }

    const unsigned policy = rq.cachePolicy;
    const bool cacheable = policy != kCacheOff && rq.method == "GET";
    if (cacheable && (!(policy & kCacheNeverRead) || (policy & kCacheFallbackOnFailure)))
      t->cached = DownloadCache::shared().cachedResponse(rq.url);
    const bool mayRead = cacheable && !(policy & kCacheNeverRead) && t->cached;
    if (mayRead && t->cached->isFresh() && !(policy & kCacheAlwaysRevalidate)) {
      t->response = responseFromCache(*t->cached);
      deliver(t);
      return;
    }

    CURL* e = curl_easy_init();
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_URL, rq.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, rq.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing loaded
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Nimbra/1.0 (Linux)");
    // Loopback never goes through a proxy from the environment.
    std::string noProxy = "127.0.0.1,localhost,::1";
    if (const char* env = std::getenv("no_proxy")) noProxy += std::string(",") + env;
    else if (const char* env2 = std::getenv("NO_PROXY")) noProxy += std::string(",") + env2;
    curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());

    // TLS: the chain is checked against the system store inside our own
    // verification callback, which also checks the host name.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &sslContextCallback);
    if (!systemCaFileExists(e)) {
      // Without the system bundle curl would refuse every https request;
      // OpenSSL's default paths are tried instead, and what does not verify
      // is handled as an untrusted certificate.
      curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
      curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    if (!rq.persistentConnection) curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, t.get());

    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());

    HttpHeaders headers = rq.headers;
    bool hasBody = false;
    if (rq.multipart) {
      std::string boundary = randomBoundary();
      t->sendBody = rq.multipart->encode(boundary);
      setHeader(headers, "Content-Type", rq.multipart->contentType(boundary));
      hasBody = true;
    } else if (rq.form) {
      t->sendBody = rq.form->encode();
      setHeader(headers, "Content-Type", rq.form->contentType());
      hasBody = true;
    } else if (!rq.body.empty() || rq.method == "POST" || rq.method == "PUT") {
      t->sendBody = rq.body;
      hasBody = true;
    }
    if (rq.method == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (rq.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      if (hasBody) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->sendBody.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->sendBody.data());
      }
      if (rq.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, rq.method.c_str());
    }

    if (mayRead) {
      if (auto etag = t->cached->etag(); etag && !headerValue(headers, "If-None-Match"))
        headers.emplace_back("If-None-Match", *etag);
      if (auto lm = t->cached->lastModified(); lm && !headerValue(headers, "If-Modified-Since"))
        headers.emplace_back("If-Modified-Since", *lm);
    }
    // No "Expect: 100-continue" round trip before larger bodies.
    if (!headerValue(headers, "Expect")) headers.emplace_back("Expect", "");
    for (const auto& [name, value] : headers) {
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      t->headerList = curl_slist_append(t->headerList, line.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    t->lastActivity = Steady::now();
    running[t->id] = t;
    curl_multi_add_handle(multi, e);
  }

  static HttpResponse responseFromCache(const CachedResponse& c) {
    HttpResponse r;
    r.status = c.status;
    r.headers = c.headers;
    r.body = c.body;
    r.url = c.url;
    r.fromCache = true;
    return r;
  }

  void release(const std::shared_ptr<Transfer>& t) {
    if (t->easy) {
      curl_multi_remove_handle(multi, t->easy);
      curl_easy_cleanup(t->easy);
      t->easy = nullptr;
    }
    if (t->headerList) {
      curl_slist_free_all(t->headerList);
      t->headerList = nullptr;
    }
    running.erase(t->id);
  }

  void finish(const std::shared_ptr<Transfer>& t, CURLcode rc, int forcedError = 0,
              std::string forcedMessage = "") {
    HttpResponse& r = t->response;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
    r.status = static_cast<int>(status);
    r.url = effective ? effective : t->request.url;
    r.headers = std::move(t->receivedHeaders);
    if (forcedError) {
      r.error = forcedError;
      r.errorMessage = std::move(forcedMessage);
    } else {
      r.error = mapCurlError(rc, *t);
      if (r.error != http_error::kNone) {
        if (!t->certMessage.empty()) r.errorMessage = t->certMessage;
        else if (t->tooLarge)
          r.errorMessage = "The reply is larger than " +
                           std::to_string(t->request.maxResponseBytes) + " bytes.";
        else r.errorMessage = curl_easy_strerror(rc);
      }
    }
    release(t);
    if (r.error == http_error::kNone) reportProgress(*t, true);
    if (r.error != http_error::kNone) {
      r.body.clear();
      r.status = r.error == http_error::kCertificateChanged ? 0 : r.status;
    }
    applyCache(t);
    deliver(t);
  }

  void applyCache(const std::shared_ptr<Transfer>& t) {
    const HttpRequest& rq = t->request;
    HttpResponse& r = t->response;
    const unsigned policy = rq.cachePolicy;
    if (policy == kCacheOff || rq.method != "GET") return;
    if (r.error == http_error::kNone && r.status == 304 && t->cached &&
        !(policy & kCacheNeverRead)) {
      DownloadCache::shared().refresh(rq.url, rq.secondsToCache, r.headers);
      r = responseFromCache(*t->cached);
      return;
    }
    const bool failed = r.error != http_error::kNone || r.status >= 500;
    if (failed) {
      if ((policy & kCacheFallbackOnFailure) && t->cached && r.error != http_error::kCancelled &&
          r.error != http_error::kCertificateChanged)
        r = responseFromCache(*t->cached);
      return;
    }
    if (r.status == 200 && !(policy & kCacheDoNotWrite))
      DownloadCache::shared().store(rq.url, r, rq.secondsToCache, rq.cacheStorage);
  }

  void run() {
    uint64_t abortsHandled = 0;
    while (true) {
      std::vector<std::shared_ptr<Transfer>> adds;
      std::vector<uint64_t> removes;
      uint64_t aborts;
      {
        std::lock_guard lock(mutex);
        adds.swap(toAdd);
        removes.swap(toRemove);
        aborts = abortRequested;
      }
      const uint64_t gen = generation.load();
      for (auto& t : adds) {
        // Async work of an earlier test generation is dropped; blocking
        // callers are not tied to the main loop and always get an answer.
        if (!t->syncDone && t->generation != gen) continue;
        begin(t);
      }
      for (uint64_t id : removes) {
        auto it = running.find(id);
        if (it != running.end()) {
          auto t = it->second;  // keep alive while releasing
          release(t);
        }
      }
      if (aborts != abortsHandled) {
        std::vector<std::shared_ptr<Transfer>> old;
        for (auto& [id, t] : running)
          if (!t->syncDone && t->generation != gen) old.push_back(t);
        for (auto& t : old) release(t);
        abortsHandled = aborts;
        {
          std::lock_guard lock(mutex);
          abortDone = aborts;
        }
        cv.notify_all();
      }

      int still = 0;
      curl_multi_perform(multi, &still);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* raw = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
        auto it = raw ? running.find(raw->id) : running.end();
        if (it == running.end()) continue;
        auto t = it->second;
        finish(t, msg->data.result);
      }

      // Idle time-outs: no byte moved for the request's time-out.
      auto now = Steady::now();
      std::vector<std::shared_ptr<Transfer>> late;
      for (auto& [id, t] : running) {
        double limit = t->request.timeout;
        if (limit > 0 &&
            std::chrono::duration<double>(now - t->lastActivity).count() > limit)
          late.push_back(t);
      }
      for (auto& t : late) {
        std::ostringstream msg;
        msg << "The request timed out (no data for " << t->request.timeout << " s).";
        finish(t, CURLE_OPERATION_TIMEDOUT, http_error::kTimedOut, msg.str());
      }

      curl_multi_poll(multi, nullptr, 0, running.empty() ? 1000 : 20, nullptr);
    }
  }

  // -------- cookies (any thread; the share handle has its locks)

  CURL* cookieHandle() {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    return e;
  }
};

HttpClient& HttpClient::shared() {
  // Lives for the process: its worker thread outlives every caller.
  static HttpClient* client = [] {
    auto* c = new HttpClient();
    registerResetHook([c] {
      c->impl_->generation++;
      c->impl_->abortOldGenerations();
      c->clearCookies();
    });
    return c;
  }();
  return *client;
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

uint64_t HttpClient::start(HttpRequest request, HttpCompletion done) {
  auto t = std::make_shared<Transfer>();
  t->id = impl_->nextId++;
  t->generation = impl_->generation.load();
  t->request = std::move(request);
  t->done = std::move(done);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->active[t->id] = t;
  }
  impl_->submit(t);
  return t->id;
}

void HttpClient::cancel(uint64_t id) {
  if (!isMainThread()) {
    dispatchMain([this, id] { cancel(id); });
    return;
  }
  std::shared_ptr<Transfer> t;
  {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->active.find(id);
    if (it == impl_->active.end()) return;
    t = it->second;
    impl_->active.erase(it);
  }
  if (t->delivered.exchange(true)) return;
  impl_->requestRemove(id);
  uint64_t gen = t->generation;
  auto* impl = impl_.get();
  dispatchMain([t, gen, impl] {
    HttpCompletion done = std::move(t->done);  // released on the main thread
    if (gen != impl->generation.load()) return;
    if (done) done(t->request, cancelledResponse(t->request.url));
  });
}

void HttpClient::cancelAll() {
  std::vector<uint64_t> ids;
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& [id, t] : impl_->active) ids.push_back(id);
  }
  for (uint64_t id : ids) cancel(id);
}

size_t HttpClient::activeCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->active.size();
}

HttpResponse HttpClient::fetchSync(HttpRequest request, double maxWait) {
  HttpClient& client = shared();
  auto t = std::make_shared<Transfer>();
  t->id = client.impl_->nextId++;
  t->generation = client.impl_->generation.load();
  t->request = std::move(request);
  auto promise = std::make_shared<std::promise<HttpResponse>>();
  auto future = promise->get_future();
  t->syncDone = [promise](const HttpResponse& r) { promise->set_value(r); };
  const std::string url = t->request.url;
  client.impl_->submit(t);
  if (future.wait_for(std::chrono::duration<double>(maxWait)) == std::future_status::ready)
    return future.get();
  // Gave up waiting: make sure nothing arrives later.
  if (!t->delivered.exchange(true)) {
    client.impl_->requestRemove(t->id);
    return failure(url, http_error::kTimedOut, "The request did not end in time.");
  }
  return future.get();
}

// ---------------------------------------------------------------- cookies

std::vector<Cookie> HttpClient::cookies() const {
  std::vector<Cookie> out;
  CURL* e = impl_->cookieHandle();
  curl_slist* list = nullptr;
  curl_easy_getinfo(e, CURLINFO_COOKIELIST, &list);
  for (curl_slist* it = list; it; it = it->next) {
    // Netscape format: domain, tailmatch, path, secure, expires, name, value.
    std::string line = it->data;
    Cookie c;
    const std::string httpOnlyPrefix = "#HttpOnly_";
    if (line.rfind(httpOnlyPrefix, 0) == 0) {
      c.httpOnly = true;
      line = line.substr(httpOnlyPrefix.size());
    }
    std::vector<std::string> f;
    size_t pos = 0;
    while (true) {
      size_t tab = line.find('\t', pos);
      f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
      if (tab == std::string::npos) break;
      pos = tab + 1;
    }
    if (f.size() < 7) continue;
    c.domain = f[0];
    if (f[1] == "TRUE" && !c.domain.empty() && c.domain[0] != '.') c.domain = "." + c.domain;
    c.path = f[2];
    c.secure = f[3] == "TRUE";
    c.expires = std::atof(f[4].c_str());
    c.name = f[5];
    c.value = f[6];
    out.push_back(std::move(c));
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(e);
  return out;
}

std::vector<Cookie> HttpClient::cookiesForUrl(const std::string& url) const {
  std::string host = hostOf(url.c_str());
  bool https = url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
  std::string path = "/";
  if (auto p = url.find("://"); p != std::string::npos) {
    auto slash = url.find('/', p + 3);
    if (slash != std::string::npos) path = url.substr(slash, url.find_first_of("?#", slash) - slash);
  }
  std::vector<Cookie> out;
  for (auto& c : cookies()) {
    std::string d = c.domain;
    bool domainMatch;
    if (!d.empty() && d[0] == '.') {
      std::string bare = d.substr(1);
      domainMatch = host == bare ||
                    (host.size() > d.size() && host.compare(host.size() - d.size(), d.size(), d) == 0);
    } else {
      domainMatch = host == d;
    }
    if (!domainMatch) continue;
    if (c.secure && !https) continue;
    if (path.rfind(c.path, 0) != 0) continue;
    out.push_back(c);
  }
  return out;
}

void HttpClient::setCookie(const Cookie& c) {
  CURL* e = impl_->cookieHandle();
  bool domainCookie = !c.domain.empty() && c.domain[0] == '.';
  std::string line = (c.httpOnly ? "#HttpOnly_" : "") + c.domain + "\t" +
                     (domainCookie ? "TRUE" : "FALSE") + "\t" + (c.path.empty() ? "/" : c.path) +
                     "\t" + (c.secure ? "TRUE" : "FALSE") + "\t" +
                     std::to_string(static_cast<long long>(c.expires)) + "\t" + c.name + "\t" +
                     c.value;
  curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
  curl_easy_cleanup(e);
}

void HttpClient::clearCookies() {
  CURL* e = impl_->cookieHandle();
  curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(e);
}

// ---------------------------------------------------------------- RequestQueue

struct RequestQueue::Impl : std::enable_shared_from_this<RequestQueue::Impl> {
  struct Item {
    uint64_t id;
    HttpRequest request;
    HttpCompletion done;
  };
  int maxConcurrent;
  std::vector<Item> waiting;
  std::map<uint64_t, HttpRequest> running;  // id -> request (for tags and listing)
  std::vector<uint64_t> runningOrder;
  std::function<void()> onFinished;
  bool alive = true;
  uint64_t generation = HttpClient::shared().impl_->generation.load();

  // Between tests the client drops every request of the previous test
  // without completions; a queue that outlives a test (one held by a shared
  // object) forgets them too, or they would hold their slots for good.
  void syncGeneration() {
    uint64_t current = HttpClient::shared().impl_->generation.load();
    if (current == generation) return;
    generation = current;
    waiting.clear();
    running.clear();
    runningOrder.clear();
  }

  void pump() {
    while (alive && !waiting.empty() && static_cast<int>(running.size()) < maxConcurrent) {
      Item item = std::move(waiting.front());
      waiting.erase(waiting.begin());
      startItem(std::move(item));
    }
  }

  void startItem(Item item) {
    HttpClient& client = HttpClient::shared();
    auto t = std::make_shared<Transfer>();
    t->id = item.id;
    t->generation = client.impl_->generation.load();
    t->request = item.request;
    std::weak_ptr<Impl> weak = shared_from_this();
    HttpCompletion userDone = std::move(item.done);
    const uint64_t id = item.id;
    t->done = [weak, userDone, id](const HttpRequest& rq, const HttpResponse& rs) {
      auto self = weak.lock();
      if (!self) return;  // the queue is gone; so is interest in the reply
      self->ended(id);
      if (userDone) userDone(rq, rs);
      self->pump();
      self->checkFinished();
    };
    running[id] = item.request;
    runningOrder.push_back(id);
    {
      std::lock_guard lock(client.impl_->mutex);
      client.impl_->active[id] = t;
    }
    client.impl_->submit(t);
  }

  void ended(uint64_t id) {
    running.erase(id);
    runningOrder.erase(std::remove(runningOrder.begin(), runningOrder.end(), id), runningOrder.end());
  }

  void checkFinished() {
    if (alive && waiting.empty() && running.empty() && onFinished) {
      auto hook = onFinished;
      hook();
    }
  }

  // Waiting items end with kCancelled on the next turn of the main loop.
  void cancelWaiting(const std::function<bool(const Item&)>& which) {
    std::vector<Item> gone;
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (which(*it)) {
        gone.push_back(std::move(*it));
        it = waiting.erase(it);
      } else {
        ++it;
      }
    }
    if (gone.empty()) return;
    std::weak_ptr<Impl> weak = shared_from_this();
    uint64_t gen = HttpClient::shared().impl_->generation.load();
    for (auto& item : gone) {
      dispatchMain([weak, item = std::move(item), gen] {
        auto self = weak.lock();
        if (!self || gen != HttpClient::shared().impl_->generation.load()) return;
        if (item.done) item.done(item.request, cancelledResponse(item.request.url));
        self->checkFinished();
      });
    }
  }
};

RequestQueue::RequestQueue(int maxConcurrent) : impl_(std::make_shared<Impl>()) {
  impl_->maxConcurrent = std::max(1, maxConcurrent);
}

RequestQueue::~RequestQueue() {
  // Completions are not called: their callers are going away with the queue.
  impl_->alive = false;
  impl_->waiting.clear();
  HttpClient& client = HttpClient::shared();
  for (auto& [id, rq] : impl_->running) {
    std::shared_ptr<Transfer> t;
    {
      std::lock_guard lock(client.impl_->mutex);
      auto it = client.impl_->active.find(id);
      if (it != client.impl_->active.end()) {
        t = it->second;
        client.impl_->active.erase(it);
      }
    }
    if (t && !t->delivered.exchange(true)) {
      // The completion (and what it holds) goes now, on this thread; the
      // network thread drops the rest of the transfer later.
      HttpCompletion dropped = std::move(t->done);
      client.impl_->requestRemove(id);
    }
  }
}

uint64_t RequestQueue::add(HttpRequest request, HttpCompletion done) {
  impl_->syncGeneration();
  uint64_t id = HttpClient::shared().impl_->nextId++;
  impl_->waiting.push_back({id, std::move(request), std::move(done)});
  impl_->pump();
  return id;
}

void RequestQueue::cancelAll() {
  impl_->syncGeneration();
  impl_->cancelWaiting([](const Impl::Item&) { return true; });
  std::vector<uint64_t> ids = impl_->runningOrder;
  for (uint64_t id : ids) HttpClient::shared().cancel(id);
}

void RequestQueue::cancelTag(int tag) {
  impl_->syncGeneration();
  impl_->cancelWaiting([tag](const Impl::Item& item) { return item.request.tag == tag; });
  std::vector<uint64_t> ids;
  for (uint64_t id : impl_->runningOrder)
    if (impl_->running[id].tag == tag) ids.push_back(id);
  for (uint64_t id : ids) HttpClient::shared().cancel(id);
}

void RequestQueue::cancel(uint64_t id) {
  impl_->syncGeneration();
  impl_->cancelWaiting([id](const Impl::Item& item) { return item.id == id; });
  if (impl_->running.count(id)) HttpClient::shared().cancel(id);
}

void RequestQueue::setOnFinished(std::function<void()> hook) { impl_->onFinished = std::move(hook); }
int RequestQueue::maxConcurrent() const { return impl_->maxConcurrent; }
void RequestQueue::setMaxConcurrent(int count) {
  impl_->maxConcurrent = std::max(1, count);
  impl_->pump();
}
size_t RequestQueue::runningCount() const {
  impl_->syncGeneration();
  return impl_->running.size();
}
size_t RequestQueue::waitingCount() const {
  impl_->syncGeneration();
  return impl_->waiting.size();
}
size_t RequestQueue::count() const { return runningCount() + waitingCount(); }

std::vector<HttpRequest> RequestQueue::requests() const {
  impl_->syncGeneration();
  std::vector<HttpRequest> out;
  for (uint64_t id : impl_->runningOrder) out.push_back(impl_->running.at(id));
  for (const auto& item : impl_->waiting) out.push_back(item.request);
  return out;
}

}  // namespace platform
