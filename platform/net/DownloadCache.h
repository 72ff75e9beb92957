#pragma once
// The download cache: replies to GET requests kept on disk under
// Library/Caches/DownloadCache, keyed by URL, with an expiry time read from
// platform::Clock. HttpClient consults it according to each request's
// CachePolicy; screens can also look entries up directly.
//
// A lookup answers from an index in memory: a URL's record is read from
// disk (and checked) once per process, at its first lookup; stores and
// removals keep the index up to date, so later lookups read nothing but
// the body. A record that is damaged is no entry (the request goes to the
// network and its reply replaces it). Thread safe: writers take turns, and
// readers hold the index's lock only while they look (a record and its
// body are each replaced whole, and a body that does not match its record
// is no entry).
//
// A URL has one entry: storing it again, with either storage, replaces
// whatever was stored before, so a lookup always answers the newer copy.
#include <optional>
#include <string>

#include "platform/net/HttpRequest.h"

namespace platform {

struct CachedResponse {
  std::string url;
  int status = 200;
  HttpHeaders headers;
  std::string body;
  // Bytes of the stored body as its record says (-1: an older record that
  // does not say); a body of another size is another write's and not used.
  long long bodySize = -1;
  // The file the body is kept in.
  std::string bodyFile;
  double storedAt = 0;
  double expiresAt = 0;   // fresh while Clock::now() < expiresAt
  CacheStorage storage = CacheStorage::PerRun;

  bool isFresh() const;
  std::optional<std::string> etag() const;
  std::optional<std::string> lastModified() const;
};

class DownloadCache {
 public:
  static DownloadCache& shared();

  // The cache's folder in the current sandbox.
  std::string folder() const;

  // The stored reply for `url`, body included.
  std::optional<CachedResponse> cachedResponse(const std::string& url) const;
  // The stored record for `url` without its body (status, headers,
  // lifetime): what deciding freshness and revalidating needs, read from
  // the small record file alone.
  std::optional<CachedResponse> cachedRecord(const std::string& url) const;
  // Reads the body of a record from cachedRecord(); false when it is gone
  // or is no longer the one the record names (replaced meanwhile).
  bool loadBody(CachedResponse& record) const;
  bool hasCachedResponse(const std::string& url) const;
  // The file holding the stored body of `url`, if there is one.
  std::optional<std::string> pathToCachedBody(const std::string& url) const;

  // Stores `response` (the body and headers) for `url`, fresh for
  // `secondsToCache` (0: from its Cache-Control max-age or Expires).
  bool store(const std::string& url, const HttpResponse& response, double secondsToCache,
             CacheStorage storage);
  // Gives a stored entry a new expiry (after a 304).
  void refresh(const std::string& url, double secondsToCache, const HttpHeaders& replyHeaders);
  void remove(const std::string& url);
  // Removes every entry kept with `storage`.
  void clear(CacheStorage storage);
  void clearAll();

  // Forgets what the index in memory holds, as a new process starts
  // without it: the next lookups read the records on disk again.
  void forgetIndex();

 private:
  DownloadCache() = default;
};

}  // namespace platform
