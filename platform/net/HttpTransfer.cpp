// One transfer's easy handle: its options, body and header lines, the
// callbacks that collect the reply and report progress, and what a curl
// code means to our callers.
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/base/OpenSslLibrary.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClientImpl.h"

namespace platform::net_detail {

namespace {

// Called by curl on the thread that drives the transfer, possibly many times per reply, with a
// pointer that is valid only for this call. Refreshing lastActivity before the data is stored
// means that a chunk receiveBody then refuses still counts as activity. The result must equal n,
// or curl ends the transfer.
size_t onBody(char* data, size_t size, size_t count, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t n = size * count;
  t->lastActivity = Steady::now();
  // 0 makes curl stop with a write error.
  return receiveBody(*t, data, n) ? n : 0;
}

// Called by curl once per header line, so state is carried between calls in the transfer: a status
// line starts a fresh set, name and value lines add to it, and the blank line closes it. The data
// is not NUL-terminated, hence the copy with an explicit length.
size_t onHeader(char* data, size_t size, size_t count, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t n = size * count;
  t->lastActivity = Steady::now();
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new reply (after a redirect or a 100 Continue) replaces the headers.
    t->receivedHeaders.clear();
    t->sawStatusLine = true;
    const size_t blank = line.find(' ');
    // atoi stops at the first non-digit: for "HTTP/1.1 404 Not Found" the blank is at 8, parsing
    // starts at "404 Not Found" and gives 404. A status line without a blank gives 0.
    t->replyStatus = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
    t->headersEnded = false;
  } else if (line.empty()) {
    // A blank line ends the headers only after a status line has been seen, so a stray one before
    // it changes nothing.
    if (t->sawStatusLine) t->headersEnded = true;
  } else {
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      size_t b = value.find_first_not_of(" \t");
      // Only leading blanks go here; the line ending was stripped above. A value made of nothing
      // but blanks becomes empty, and the header is still recorded.
      value = b == std::string::npos ? "" : value.substr(b);
      // A body of known length is received into one buffer instead of one
      // that doubles (and copies) its way up to a large download's size.
      // What a server claims is trusted only up to a modest size.
      if (name.size() == 14 && strncasecmp(name.c_str(), "Content-Length", 14) == 0) {
        constexpr unsigned long long kMostReserved = 64ull << 20;
        const unsigned long long length = std::strtoull(value.c_str(), nullptr, 10);
        // The length is only a hint for the buffer, so skipping it costs speed and not
        // correctness. A claim of 10 MiB is reserved if the request's own limit allows it; one of
        // 100 MiB exceeds the 64 MiB cap and the body grows as it arrives. Bodies saved to a file
        // need no buffer.
        if (length > 0 && length <= t->request.maxResponseBytes && length <= kMostReserved &&
            t->response.body.empty() && t->request.saveBodyTo.empty())
          t->response.body.reserve(static_cast<size_t>(length));
      }
      t->receivedHeaders.emplace_back(std::move(name), std::move(value));
    }
  }
  return n;
}

// curl also calls this while nothing moves, so lastActivity is touched only when a counter differs
// from the last call; otherwise a stalled transfer would look busy. Any result other than 0 would
// abort the transfer.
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
  // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
  // would end before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string randomBoundary() {
  unsigned char raw[16];
  const auto& ssl = openSslLibrary();
  if (!ssl || (*ssl)->RAND_bytes(raw, sizeof raw) != 1)
    for (auto& b : raw) b = static_cast<unsigned char>(std::rand());
  static const char* hex = "0123456789abcdef";
  std::string out = "----NimbraFormBoundary";
  // Each byte gives two hex digits, high half first, so the 16 bytes add 32 characters to the
  // prefix.
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

}  // namespace

// Takes a snapshot of the counters on the calling thread and posts the callbacks to the main loop,
// where they must run. Nothing is posted when neither callback is set or neither count has
// changed.
void reportProgress(Transfer& t, bool final) {
  if (t.syncDone) return;
  if (!t.request.downloadProgress && !t.request.uploadProgress) return;
  auto now = Steady::now();
  // Measured from the last report actually posted: after one at 0 ms, a call at 30 ms is skipped
  // and one at 60 ms goes out. Skipped bytes are not lost, since the counters are running totals.
  // The final report is exempt so that the end counts get through.
  if (!final && now - t.lastProgressReport < std::chrono::milliseconds(50)) return;
  curl_off_t down = t.lastDown < 0 ? 0 : t.lastDown, up = t.lastUp < 0 ? 0 : t.lastUp;
  curl_off_t downTotal = -1, upTotal = -1;
  if (t.easy) {
    curl().easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &downTotal);
    curl().easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &upTotal);
  }
  if (final) {
    // The decoded size: a compressed reply's length header counts the
    // bytes on the wire.
    down = static_cast<curl_off_t>(bodyBytes(t));
    downTotal = down;
    up = static_cast<curl_off_t>(t.sendBody.size());
    upTotal = up;
  }
  if (down == t.reportedDown && up == t.reportedUp) return;
  const bool downChanged = down != t.reportedDown, upChanged = up != t.reportedUp;
  t.reportedDown = down;
  t.reportedUp = up;
  t.lastProgressReport = now;
  // Dropped once the transfer has been delivered or cancelled.
  std::weak_ptr<Transfer> weak = t.weak_from_this();
  // Worked out now and captured by value, because the posted function runs later. It keeps
  // requests without a body from getting upload callbacks.
  const bool hasUpload = !t.sendBody.empty();
  dispatchMain([weak, down, downTotal, up, upTotal, downChanged, upChanged, hasUpload] {
    auto self = weak.lock();
    if (!self || self->delivered) return;
    if (upChanged && hasUpload && self->request.uploadProgress)
      self->request.uploadProgress(up, upTotal);
    if (downChanged && self->request.downloadProgress)
      self->request.downloadProgress(down, downTotal);
  });
}

HttpResponse failedResponse(const std::string& url, int error, std::string message) {
  HttpResponse r;
  r.url = url;
  r.error = error;
  r.errorMessage = std::move(message);
  return r;
}

HttpResponse cancelledResponse(const std::string& url) {
  return failedResponse(url, http_error::kCancelled, "The request was cancelled.");
}

HttpResponse responseFromCache(const CachedResponse& c) {
  HttpResponse r;
  r.status = c.status;
  r.headers = c.headers;
  r.body = c.body;
  r.url = c.url;
  r.fromCache = true;
  return r;
}

// Returns the reason a request must not be sent, or nullopt when it passes. Method and headers are
// written into the request as text, so a value such as "a\r\nX: b" would become a second header.
// The message quotes a bad name only up to its first line break.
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

std::string hostOf(const char* url) {
  if (!url || !curlLibrary()) return "";
  std::string host;
  CURLU* u = curl().url();
  if (curl().url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK) {
    char* h = nullptr;
    if (curl().url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
      host = h;
      curl().free(h);
    }
  }
  curl().url_cleanup(u);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

int portOf(const char* url) {
  if (!url || !curlLibrary()) return 0;
  int port = 0;
  CURLU* u = curl().url();
  if (curl().url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK) {
    char* p = nullptr;
    if (curl().url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK && p) {
      port = std::atoi(p);
      curl().free(p);
    }
  }
  curl().url_cleanup(u);
  return port;
}

// Builds the handle from the request and fills t.easy, t.sendBody and t.headerList on the way.
// curl keeps plain pointers to the transfer, its error buffer, body and header list, so the
// transfer must stay in place and these unchanged while the handle is in use. String options such
// as the URL are copied by curl.
CURL* makeEasyHandle(Transfer& t, CURLSH* share, bool mayRevalidate) {
  const HttpRequest& rq = t.request;
  CURL* e = curl().easy_init();
  t.easy = e;
  curl().easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t.curlError);
  curl().easy_setopt(e, CURLOPT_URL, rq.url.c_str());
  curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects have their own protocol list, so a Location pointing at another scheme, such as
  // file, is refused.
  curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, rq.followRedirects ? 1L : 0L);
  curl().easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl().easy_setopt(e, CURLOPT_SHARE, share);
  curl().easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing loaded
  curl().easy_setopt(e, CURLOPT_USERAGENT, "Nimbra/1.0 (Linux)");
  // Replies come compressed when the server can (list and directory
  // replies are large JSON) and are decoded here: callers always see the
  // plain bytes. A request that names its own Accept-Encoding sends that
  // header instead, and what comes back is decoded all the same.
  curl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  // Loopback never goes through a proxy from the environment.
  std::string noProxy = "127.0.0.1,localhost,::1";
  // Setting the option replaces curl's own reading of the environment, so the user's list is
  // appended here. The lower-case variable wins when both are set.
  if (const char* env = std::getenv("no_proxy")) noProxy += std::string(",") + env;
  else if (const char* env2 = std::getenv("NO_PROXY")) noProxy += std::string(",") + env2;
  curl().easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());
  applyCertificatePolicy(e, t);
  if (!rq.persistentConnection) curl().easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);

  curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
  curl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, &t);
  // curl leaves progress off by default and would never call onProgress without this.
  curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl().easy_setopt(e, CURLOPT_XFERINFODATA, &t);

  // Work on a copy: the headers added below belong to this transfer and must not show up in the
  // caller's request.
  HttpHeaders headers = rq.headers;
  bool hasBody = false;
  // The first body source that is set wins: multipart, then form, then raw bytes. The same
  // boundary must go into the encoded body and the Content-Type, or the server cannot split the
  // parts. POST and PUT count as having a body even when it is empty, so a length of 0 is sent.
  if (rq.multipart) {
    std::string boundary = randomBoundary();
    t.sendBody = rq.multipart->encode(boundary);
    setHeader(headers, "Content-Type", rq.multipart->contentType(boundary));
    hasBody = true;
  } else if (rq.form) {
    t.sendBody = rq.form->encode();
    setHeader(headers, "Content-Type", rq.form->contentType());
    hasBody = true;
  } else if (!rq.body.empty() || rq.method == "POST" || rq.method == "PUT") {
    t.sendBody = rq.body;
    hasBody = true;
  }
  if (rq.method == "GET") {
    curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (rq.method == "HEAD") {
    curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    if (hasBody) {
      // The size is given explicitly so that bytes after a NUL are sent too. curl does not copy
      // the data, which is why it lives in t.sendBody.
      curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.sendBody.size()));
      curl().easy_setopt(e, CURLOPT_POSTFIELDS, t.sendBody.data());
    }
    // This changes only the word in the request line: a PUT with a body is sent the way a POST is,
    // under the name PUT.
    if (rq.method != "POST") curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, rq.method.c_str());
  }

  // Asks the server to confirm the cached copy instead of sending it again. A condition the caller
  // set is kept, and only the missing one is added.
  if (mayRevalidate && t.cached) {
    if (auto etag = t.cached->etag(); etag && !headerValue(headers, "If-None-Match"))
      headers.emplace_back("If-None-Match", *etag);
    if (auto lm = t.cached->lastModified(); lm && !headerValue(headers, "If-Modified-Since"))
      headers.emplace_back("If-Modified-Since", *lm);
  }
  // No "Expect: 100-continue" round trip before larger bodies.
  if (!headerValue(headers, "Expect")) headers.emplace_back("Expect", "");
  for (const auto& [name, value] : headers) {
    // curl reads "Name:" with nothing after it as an order to drop the header, and "Name;" as a
    // header with an empty value. An empty "X-Trace" is therefore passed as "X-Trace;".
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t.headerList = curl().slist_append(t.headerList, line.c_str());
  }
  curl().easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
  return e;
}

int errorCodeOf(CURLcode rc, const Transfer& t) {
  // Our own flags come before curl's code, which only knows that a callback refused: a body
  // rejected in onBody arrives as a write error and would end as kUnknown, a refused certificate
  // as a general TLS failure.
  if (t.certChanged) return http_error::kCertificateChanged;
  if (t.certUntrusted) return http_error::kCertificateUntrusted;
  if (t.bodyFileError) return http_error::kCannotWriteBody;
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
    // The connection closed before the announced length arrived, for example after 600 of 1000
    // bytes.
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

// Prefers the most specific text: our certificate message, then our own limit or file error, then
// curl's detail, and last its generic text for the code.
std::string errorMessageOf(CURLcode rc, const Transfer& t) {
  if (!t.certMessage.empty()) return t.certMessage;
  if (t.tooLarge)
    return "The reply is larger than " + std::to_string(bodyLimit(t)) + " bytes.";
  if (t.bodyFileError) return t.bodyFileError->message();
  // curl's detail names the host and port ("Failed to connect to
  // 127.0.0.1 port 8080 after 0 ms: Couldn't connect to server").
  std::string text = t.curlError[0] ? t.curlError : curl().easy_strerror(rc);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Makes curl's text a sentence like our own messages: "Timeout was reached" gains a full stop,
  // and text that already ends in one is left alone.
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

}  // namespace platform::net_detail
