#pragma once
// The download cache: replies to GET requests kept on disk under
// Library/Caches/DownloadCache, keyed by URL, with an expiry time read from
// platform::Clock. HttpClient consults it according to each request's
// CachePolicy; screens can also look entries up directly. Thread safe.
#include <optional>
#include <string>

#include "platform/net/HttpRequest.h"

namespace platform {

struct CachedResponse {
  std::string url;
  int status = 200;
  HttpHeaders headers;
  std::string body;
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

  std::optional<CachedResponse> cachedResponse(const std::string& url) const;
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

 private:
  DownloadCache() = default;
};

}  // namespace platform
