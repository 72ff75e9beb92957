#include "platform/net/DownloadCache.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/base/Files.h"
#include "platform/base/OpenSslLibrary.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "platform/net/Charset.h"
#include "platform/net/CurlLibrary.h"

namespace platform {

namespace {

// Taken by writers only: two writes of one entry must not interleave.
std::mutex gMutex;

// Without OpenSSL every URL has the same empty key; a record names its URL,
// so one read for another URL finds nothing (and without OpenSSL, libcurl
// cannot be opened either: nothing is downloaded to be kept).
std::string keyOf(const std::string& url) {
  const auto& ssl = openSslLibrary();
  if (!ssl) return "";
  unsigned char md[SHA256_DIGEST_LENGTH];
  (*ssl)->SHA256(reinterpret_cast<const unsigned char*>(url.data()), url.size(), md);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : md) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

const char* storageFolder(CacheStorage s) { return s == CacheStorage::PerRun ? "PerRun" : "Lasting"; }

// Lifetime the reply itself gives: Cache-Control max-age, else Expires;
// nullopt when it says nothing; 0 for no-cache / no-store.
std::optional<double> lifetimeFromHeaders(const HttpHeaders& headers, double now) {
  if (auto cc = headerValue(headers, "Cache-Control")) {
    std::string v = *cc;
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v.find("no-store") != std::string::npos || v.find("no-cache") != std::string::npos)
      return 0.0;
    auto pos = v.find("max-age=");
    if (pos != std::string::npos) return std::max(0.0, std::atof(v.c_str() + pos + 8));
  }
  if (auto expires = headerValue(headers, "Expires")) {
    // Read with libcurl's date parser: a reply being stored came through
    // it, so it is open.
    const auto& library = net_detail::curlLibrary();
    const time_t t = library ? (*library)->getdate(expires->c_str(), nullptr) : 0;
    if (t <= 0) return 0.0;
    return std::max(0.0, static_cast<double>(t) - now);
  }
  return std::nullopt;
}

bool noStore(const HttpHeaders& headers) {
  auto cc = headerValue(headers, "Cache-Control");
  if (!cc) return false;
  std::string v = *cc;
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v.find("no-store") != std::string::npos;
}

bool isUtf8Text(const std::string& s) { return charset::toUtf8(s, "UTF-8") == s; }

std::string toHex(const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::optional<std::string> fromHex(const std::string& text) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  if (text.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// The record as JSON text. A URL that is not UTF-8 is written with
// replacement characters (it then never matches, so is no entry) rather
// than making dump() throw.
std::string metaText(const Value& m) {
  return m.dump(-1, ' ', false, Value::error_handler_t::replace);
}

// JSON holds UTF-8 only, and servers send header values in other charsets
// too (GBK file names): such a header is kept as hex, marked so.
Value headersToJson(const HttpHeaders& headers) {
  Value a = Value::array();
  for (const auto& [n, v] : headers) {
    if (isUtf8Text(n) && isUtf8Text(v)) a.push_back(Value::array({n, v}));
    else a.push_back(Value::array({toHex(n), toHex(v), "hex"}));
  }
  return a;
}

HttpHeaders headersFromJson(const Value& a) {
  HttpHeaders out;
  if (!a.is_array()) return out;
  for (const auto& h : a) {
    if (!h.is_array() || h.size() < 2 || !h[0].is_string() || !h[1].is_string()) continue;
    if (h.size() == 2) {
      out.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
    } else if (h.size() == 3 && h[2] == "hex") {
      auto n = fromHex(h[0].get<std::string>()), v = fromHex(h[1].get<std::string>());
      if (n && v) out.emplace_back(std::move(*n), std::move(*v));
    }
  }
  return out;
}

// What this process knows of the records on disk, by URL: a record without
// its body, or nothing for a URL known to have none. Taken briefly by
// readers and, after their files are written, by writers.
struct Index {
  std::mutex mutex;
  std::string folder;  // the cache folder the entries describe
  std::unordered_map<std::string, std::optional<CachedResponse>> entries;
  // Every change counts up: a reader that read the disk while a writer
  // changed it does not enter what it read.
  uint64_t generation = 0;

  // Entries of another sandbox (tests move it) are none of this one's.
  void describe(const std::string& dir) {
    if (folder == dir) return;
    folder = dir;
    entries.clear();
    ++generation;
  }
};

Index& theIndex() {
  static Index* index = [] {
    auto* i = new Index();
    registerResetHook([i] {
      std::lock_guard lock(i->mutex);
      i->entries.clear();
      i->folder.clear();
      ++i->generation;
    });
    return i;
  }();
  return *index;
}

// What a writer left for `url`, entered under the index's lock: its
// record, no record at all, or (after a write that may have half happened)
// nothing known, for the next lookup to read from the disk.
void enterRecord(const std::string& dir, const std::string& url, std::optional<CachedResponse> record) {
  Index& index = theIndex();
  std::lock_guard lock(index.mutex);
  index.describe(dir);
  index.entries[url] = std::move(record);
  ++index.generation;
}

void forgetEntry(const std::string& dir, const std::string& url) {
  Index& index = theIndex();
  std::lock_guard lock(index.mutex);
  index.describe(dir);
  index.entries.erase(url);
  ++index.generation;
}

}  // namespace

bool CachedResponse::isFresh() const { return Clock::now() < expiresAt; }

std::optional<std::string> CachedResponse::etag() const { return headerValue(headers, "ETag"); }

std::optional<std::string> CachedResponse::lastModified() const {
  return headerValue(headers, "Last-Modified");
}

DownloadCache& DownloadCache::shared() {
  // Per-run entries belong to one process run: the first use in a process
  // drops what an earlier run left.
  static DownloadCache* cache = [] {
    auto* c = new DownloadCache();
    c->clear(CacheStorage::PerRun);
    return c;
  }();
  return *cache;
}

std::string DownloadCache::folder() const { return fs::join(fs::cachesDir(), "DownloadCache"); }

namespace {
std::string metaPath(const DownloadCache& c, CacheStorage s, const std::string& url) {
  return fs::join(fs::join(c.folder(), storageFolder(s)), keyOf(url) + ".json");
}
std::string bodyPath(const DownloadCache& c, CacheStorage s, const std::string& url) {
  return fs::join(fs::join(c.folder(), storageFolder(s)), keyOf(url) + ".body");
}
}  // namespace

namespace {
// A record's JSON as a response without its body; nothing when it is
// damaged or names another URL (one with the same hash).
std::optional<CachedResponse> parseRecord(const Value& m, const std::string& url, CacheStorage storage,
                                          std::string bodyFile) {
  if (!m.is_object() || stringOf(m, "url") != url) return std::nullopt;
  // A field of the wrong type is damage too (reading it would throw).
  auto number = [&m](const char* key, bool integer) {
    auto it = m.find(key);
    return it == m.end() || (integer ? it->is_number_integer() : it->is_number());
  };
  if (!number("status", true) || !number("storedAt", false) || !number("expiresAt", false) ||
      !number("bodySize", true))
    return std::nullopt;
  CachedResponse r;
  r.url = url;
  r.status = m.value("status", 200);
  r.headers = headersFromJson(m.value("headers", Value::array()));
  r.bodySize = m.value("bodySize", -1LL);
  r.storedAt = m.value("storedAt", 0.0);
  r.expiresAt = m.value("expiresAt", 0.0);
  r.storage = storage;
  r.bodyFile = std::move(bodyFile);
  return r;
}

// The record for `url` as the disk holds it: read, checked, and closed to
// others (an earlier version wrote both files readable by all, and the
// record names its URL, which for the server's own requests holds the
// session key).
std::optional<CachedResponse> readRecord(const DownloadCache& cache, const std::string& url) {
  for (CacheStorage s : {CacheStorage::Lasting, CacheStorage::PerRun}) {
    auto meta = fs::readFile(metaPath(cache, s, url));
    if (!meta) continue;
    auto record = parseRecord(parseJson(*meta), url, s, bodyPath(cache, s, url));
    if (!record) continue;
    (void)fs::restrictToOwner(metaPath(cache, s, url));  // best effort, as every cache file
    (void)fs::restrictToOwner(bodyPath(cache, s, url));
    return record;
  }
  return std::nullopt;
}
}  // namespace

std::optional<CachedResponse> DownloadCache::cachedRecord(const std::string& url) const {
  const std::string dir = folder();
  Index& index = theIndex();
  uint64_t seen = 0;
  {
    std::lock_guard lock(index.mutex);
    index.describe(dir);
    if (auto it = index.entries.find(url); it != index.entries.end()) return it->second;
    seen = index.generation;
  }
  std::optional<CachedResponse> record = readRecord(*this, url);
  std::lock_guard lock(index.mutex);
  if (index.folder == dir && index.generation == seen) index.entries.emplace(url, record);
  return record;
}

void DownloadCache::forgetIndex() {
  Index& index = theIndex();
  std::lock_guard lock(index.mutex);
  index.entries.clear();
  ++index.generation;
}

namespace {
// The whole file in one buffer of its size, read straight in (stored
// bodies run to megabytes: no stream that grows and copies on the way).
std::optional<std::string> readWhole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file that shrank meanwhile is another write's: no body.
    if (done == bytes.size()) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}
}  // namespace

bool DownloadCache::loadBody(CachedResponse& record) const {
  auto body = readWhole(record.bodyFile.empty() ? bodyPath(*this, record.storage, record.url) : record.bodyFile);
  if (!body) return false;
  if (record.bodySize >= 0 && static_cast<long long>(body->size()) != record.bodySize) return false;
  record.body = std::move(*body);
  return true;
}

std::optional<CachedResponse> DownloadCache::cachedResponse(const std::string& url) const {
  auto record = cachedRecord(url);
  if (!record || !loadBody(*record)) return std::nullopt;
  return record;
}

bool DownloadCache::hasCachedResponse(const std::string& url) const {
  auto record = cachedRecord(url);
  if (!record) return false;
  auto size = fs::fileSize(record->bodyFile);
  return size && (record->bodySize < 0 || *size == record->bodySize);
}

std::optional<std::string> DownloadCache::pathToCachedBody(const std::string& url) const {
  auto record = cachedRecord(url);
  if (!record) return std::nullopt;
  const std::string& p = record->bodyFile;
  auto size = fs::fileSize(p);
  if (!size || (record->bodySize >= 0 && *size != record->bodySize)) return std::nullopt;
  return p;
}

bool DownloadCache::store(const std::string& url, const HttpResponse& response,
                          double secondsToCache, CacheStorage storage) {
  if (url.empty()) return false;
  if (secondsToCache <= 0 && noStore(response.headers)) return false;
  double now = Clock::now();
  double lifetime = secondsToCache > 0
                        ? secondsToCache
                        : lifetimeFromHeaders(response.headers, now).value_or(0.0);
  Value m = {{"url", url},
             {"status", response.status},
             {"headers", headersToJson(response.headers)},
             {"bodySize", static_cast<long long>(response.body.size())},
             {"storedAt", now},
             {"expiresAt", now + lifetime}};
  std::lock_guard lock(gMutex);
  const std::string cacheDir = folder();
  std::string dir = fs::join(cacheDir, storageFolder(storage));
  (void)fs::makeDir(dir);  // a missing folder fails the writes below
  // One entry per URL: a copy kept with the other storage goes first. Left
  // behind, it could answer in place of this newer one (lookups try the
  // lasting copy first), so a copy that cannot be removed fails the store.
  CacheStorage other = storage == CacheStorage::PerRun ? CacheStorage::Lasting : CacheStorage::PerRun;
  if (!fs::remove(metaPath(*this, other, url))) {
    forgetEntry(cacheDir, url);  // what is left is for the disk to say
    return false;
  }
  (void)fs::remove(bodyPath(*this, other, url));  // without its record it is no entry
  // The body first: a reader only trusts a body its metadata names.
  // Owner only: the record's URL may hold the session key, and the body is
  // the user's data.
  const bool stored = fs::writeFileAtomic(bodyPath(*this, storage, url), response.body, 0600) &&
                      fs::writeFileAtomic(metaPath(*this, storage, url), metaText(m), 0600);
  if (!stored) {
    forgetEntry(cacheDir, url);
    return false;
  }
  // A URL that is not UTF-8 was written with replacement characters and
  // never matches its record: no entry, as a lookup would find.
  if (isUtf8Text(url)) enterRecord(cacheDir, url, parseRecord(m, url, storage, bodyPath(*this, storage, url)));
  else forgetEntry(cacheDir, url);
  return true;
}

void DownloadCache::refresh(const std::string& url, double secondsToCache,
                            const HttpHeaders& replyHeaders) {
  std::lock_guard lock(gMutex);  // a read-modify-write: writers take turns
  for (CacheStorage s : {CacheStorage::Lasting, CacheStorage::PerRun}) {
    std::string mp = metaPath(*this, s, url);
    auto meta = fs::readFile(mp);
    if (!meta) continue;
    Value m = parseJson(*meta);
    if (!m.is_object()) continue;
    double now = Clock::now();
    // A 304 may carry new validators or lifetime; they replace the old ones.
    HttpHeaders headers = headersFromJson(m.value("headers", Value::array()));
    for (const char* name : {"ETag", "Last-Modified", "Cache-Control", "Expires"})
      if (auto v = headerValue(replyHeaders, name)) setHeader(headers, name, *v);
    double lifetime = secondsToCache > 0 ? secondsToCache
                                         : lifetimeFromHeaders(headers, now).value_or(0.0);
    m["headers"] = headersToJson(headers);
    m["expiresAt"] = now + lifetime;
    // Unwritten, the entry keeps its old lifetime and is revalidated again.
    if (fs::writeFileAtomic(mp, metaText(m), 0600))
      enterRecord(folder(), url, parseRecord(m, url, s, bodyPath(*this, s, url)));
    else forgetEntry(folder(), url);
    return;
  }
}

void DownloadCache::remove(const std::string& url) {
  std::lock_guard lock(gMutex);
  // Removal is best effort, as when storing: what is left is for the disk
  // to say.
  bool gone = true;
  for (CacheStorage s : {CacheStorage::Lasting, CacheStorage::PerRun})
    gone = fs::remove(metaPath(*this, s, url)) && gone;
  for (CacheStorage s : {CacheStorage::Lasting, CacheStorage::PerRun}) (void)fs::remove(bodyPath(*this, s, url));
  if (gone) enterRecord(folder(), url, std::nullopt);
  else forgetEntry(folder(), url);
}

void DownloadCache::clear(CacheStorage storage) {
  std::lock_guard lock(gMutex);
  const std::string dir = folder();
  const bool gone = fs::remove(fs::join(dir, storageFolder(storage))).ok();  // best effort
  Index& index = theIndex();
  std::lock_guard indexLock(index.mutex);
  index.describe(dir);
  for (auto it = index.entries.begin(); it != index.entries.end();) {
    // Entries kept elsewhere stay; a folder that could not go leaves its
    // entries for the disk to say.
    if (it->second && it->second->storage == storage) {
      if (!gone) {
        it = index.entries.erase(it);
        continue;
      }
      it->second.reset();
    }
    ++it;
  }
  ++index.generation;
}

void DownloadCache::clearAll() {
  std::lock_guard lock(gMutex);
  (void)fs::remove(folder());  // best effort: the disk says what is left
  Index& index = theIndex();
  std::lock_guard indexLock(index.mutex);
  index.entries.clear();
  ++index.generation;
}

}  // namespace platform
