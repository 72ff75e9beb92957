#pragma once
// What one HTTP request asks for and what it got back.
//
// A request is a plain value: screens fill one in, hand it to HttpClient or a
// RequestQueue and receive it back, unchanged, with the response in their
// completion. Bodies are raw bytes in std::string (binary safe).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace platform {

// Header lines in the order they were set or received. Names compare
// without regard to case.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name` (any case), or nullopt.
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name);
// Replaces every header named `name` by one with `value` (appended when absent).
void setHeader(HttpHeaders& headers, std::string name, std::string value);

// Error codes of a finished request (HttpResponse::error). 0 means the
// exchange completed, whatever its HTTP status. HttpResponse::failure()
// turns them into a platform::Error with its reason.
namespace http_error {
inline constexpr int kNone = 0;
inline constexpr int kUnknown = -1;
inline constexpr int kCancelled = -999;
inline constexpr int kBadUrl = -1000;
inline constexpr int kTimedOut = -1001;
inline constexpr int kUnsupportedUrl = -1002;
inline constexpr int kHostNotFound = -1003;
inline constexpr int kCannotConnect = -1004;
inline constexpr int kConnectionLost = -1005;
inline constexpr int kTooManyRedirects = -1007;
inline constexpr int kBadServerResponse = -1011;
inline constexpr int kResponseTooLarge = -1103;
inline constexpr int kCannotReadBody = -1104;   // a body file could not be read
inline constexpr int kCannotWriteBody = -1105;  // the file to download into could not be written
inline constexpr int kSecureConnectionFailed = -1200;
// The server of a pinned host now shows another certificate.
inline constexpr int kCertificateChanged = -1202;
// A certificate that does not verify, refused: under the strict policy, or
// because its pin could not be read or stored (reason Storage).
inline constexpr int kCertificateUntrusted = -1203;
}  // namespace http_error

// An application/x-www-form-urlencoded body: fields in the order added, each
// name and value percent-escaped as bytes of `charset` (an encoding name that
// ICU knows: "UTF-8", "GB18030", "GBK", "ISO-8859-1"). Blanks become "%20".
struct FormBody {
  std::vector<std::pair<std::string, std::string>> fields;  // UTF-8 text
  std::string charset = "UTF-8";

  FormBody& add(std::string name, std::string value);
  // The encoded body; a character missing from the charset is sent as "?".
  std::string encode() const;
  // "application/x-www-form-urlencoded; charset=utf-8"
  std::string contentType() const;
};

// One part of a multipart/form-data body.
struct MultipartPart {
  std::string name;
  std::optional<std::string> fileName;  // set for file parts
  std::string contentType;              // "" for plain fields
  std::string data;                     // raw bytes (fields: UTF-8 text)
};

// A multipart/form-data body: fields and file parts in the order added.
// Field values are sent in `charset`; the boundary is random per body.
struct MultipartBody {
  std::vector<MultipartPart> parts;
  std::string charset = "UTF-8";

  MultipartBody& addField(std::string name, std::string value);
  // A file part from bytes. `contentType` defaults to
  // "application/octet-stream"; no file name gives a part with a content
  // type but no "filename" in its disposition.
  MultipartBody& addFile(std::string name, std::string data,
                         std::optional<std::string> fileName = std::nullopt,
                         std::string contentType = "");
  // Encodes with `boundary` (HttpClient picks a fresh random one).
  std::string encode(const std::string& boundary) const;
  std::string contentType(const std::string& boundary) const;
};

// How the download cache (DownloadCache) takes part in a GET request. A
// bit set; kCacheOff (the default) keeps the request clear of the cache.
enum CachePolicy : unsigned {
  kCacheOff = 0,
  // A fresh stored copy answers without the network; a stale one is
  // revalidated with If-None-Match / If-Modified-Since (a 304 answers with
  // the stored copy), else loaded again. Successful replies are stored.
  kCacheUseFresh = 1u << 0,
  // Never answer from the cache, always load; the reply is still stored.
  kCacheNeverRead = 1u << 1,
  // Revalidate even a fresh copy.
  kCacheAlwaysRevalidate = 1u << 2,
  // When the load fails (network error or 5xx), answer with the stored copy
  // of any age instead of the failure.
  kCacheFallbackOnFailure = 1u << 3,
  // Do not store the reply.
  kCacheDoNotWrite = 1u << 4,
};

// Where a stored reply lives: until DownloadCache::clear(PerRun) (and at
// most until the next process start), or until it is cleared for good.
enum class CacheStorage { PerRun, Lasting };

// How the server certificate of an https request is checked.
enum class CertificatePolicy {
  // Verify against the system store; for a server the client configured
  // (cert_pins::allowFirstUse), a certificate that does not verify is
  // accepted at first contact with its host and port and its SHA-256
  // fingerprint pinned; a later different one fails with
  // kCertificateChanged. Any other host is verified as under Strict.
  PinOnFirstUse,
  // Verify against the system store only.
  Strict,
};

struct HttpRequest {
  static constexpr double kDefaultTimeout = 10.0;

  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  // The body: `form` or `multipart` when set (they set the Content-Type),
  // else `body` as is.
  std::string body;
  std::optional<FormBody> form;
  std::optional<MultipartBody> multipart;

  // Seconds without any progress (connecting, sending or receiving) before
  // the request fails with kTimedOut; 0 = no time-out.
  double timeout = kDefaultTimeout;
  // Seconds the whole exchange may take, however steadily bytes move, before
  // it fails with kTimedOut: a server that drips a byte now and then cannot
  // hold a request (and its slot in a queue) forever. 0 takes
  // kWholeTransferFactor × `timeout` (none when `timeout` is 0 too); set it
  // for a large download or upload on a slow link.
  double transferTimeout = 0;
  static constexpr double kWholeTransferFactor = 10.0;
  // The whole-exchange bound in effect (0 = none).
  double wholeTransferLimit() const {
    return transferTimeout > 0 ? transferTimeout : timeout * kWholeTransferFactor;
  }
  int tag = 0;
  Value userInfo;  // null unless set; travels with the request untouched

  unsigned cachePolicy = kCacheOff;
  // Lifetime of a stored reply; 0 takes it from the reply's Cache-Control
  // max-age or Expires (none: stale at once, revalidated on next use).
  double secondsToCache = 0;
  CacheStorage cacheStorage = CacheStorage::PerRun;

  CertificatePolicy certificatePolicy = CertificatePolicy::PinOnFirstUse;
  bool followRedirects = true;
  // False closes the connection after this request instead of keeping it
  // for the next one.
  bool persistentConnection = true;
  // Replies larger than this fail with kResponseTooLarge.
  size_t maxResponseBytes = 256u << 20;
  // A file to download into. When set, the body of a reply with a 2xx
  // status is written to a temporary file beside this path as it arrives
  // and moved there (0600) once it arrived whole: a file never stands in
  // memory whole, and a transfer cut, refused or cancelled leaves nothing
  // at the path (an older file there stays). `maxResponseBytes` bounds the
  // file: set the file's own limit. The response then names the file
  // (`savedFile`) and its `body` stays empty. A reply with another status
  // (an error page) is held in `body` as any other, up to
  // kMostHeldBesideFile bytes. The download cache takes no part.
  std::string saveBodyTo;
  static constexpr size_t kMostHeldBesideFile = 1u << 20;

  // Progress while the body moves, on the main thread, before the
  // completion: bytes so far and the total (-1 when unknown). Reported at
  // most about 20 times a second, and always once at the end.
  std::function<void(int64_t sent, int64_t total)> uploadProgress;
  std::function<void(int64_t received, int64_t total)> downloadProgress;

  // Convenience constructors.
  static HttpRequest get(std::string url);
  static HttpRequest postForm(std::string url, FormBody form);
  static HttpRequest postMultipart(std::string url, MultipartBody body);
};

struct HttpResponse {
  int status = 0;        // HTTP status; 0 when no reply arrived
  HttpHeaders headers;   // of the final reply (after redirects)
  std::string body;      // raw bytes
  std::string url;       // the final URL (after redirects)
  int error = http_error::kNone;
  std::string errorMessage;
  // The reason when it is finer than `error` tells: a reply cut short after
  // its headers is kConnectionLost on the wire but a bad reply to the
  // caller; a header refused before sending is kUnknown but refused input.
  // Unset, failure() derives the reason from `error`.
  std::optional<Error::Code> reason;
  bool fromCache = false;  // answered from the download cache (fresh, 304 or fallback)
  // The file the body was put in (HttpRequest::saveBodyTo) and its size;
  // "" when the body is in `body`.
  std::string savedFile;
  long long savedBytes = 0;

  // True when the exchange completed (error 0), whatever the status.
  bool completed() const { return error == http_error::kNone; }
  // Why the exchange did not complete, nullopt when it did. An HTTP error
  // status is a completed exchange: what a status means is the caller's to
  // say. Time-out → TimedOut; no connection, unknown host, connection lost
  // or a failed TLS handshake → Network; a pinned certificate that changed →
  // TlsChanged (the message names the host); cancel → Cancelled; a request
  // that could not be sent as asked (bad URL, bad header, unreadable body
  // file) → RefusedInput; a reply cut short or too large → BadReply.
  std::optional<Error> failure() const;
  // Completed with a 2xx status.
  bool ok() const { return completed() && status >= 200 && status < 300; }
  std::optional<std::string> header(std::string_view name) const {
    return headerValue(headers, name);
  }
  // The charset named by Content-Type (lower-case), or "" when none.
  std::string charset() const;
  // The body as UTF-8, decoded from the reply's charset (UTF-8 when it names
  // none; GB 18030, GBK, Latin-1 and other ICU encodings when named).
  // Undecodable bytes become U+FFFD.
  std::string text() const;
  Bytes bytes() const { return bytesOf(body); }
};

}  // namespace platform
