// Entry functions of platform/net: download-cache records, form and
// multipart bodies, charsets.
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/net/Charset.h"
#include "platform/net/DownloadCache.h"
#include "platform/net/HttpRequest.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace nimbra::fuzz {

// Plants a damaged cache record: a valid response is stored first so that the cache creates its
// own files, then the unsplit rest of the input overwrites the JSON beside the body. The lookups
// must cope with whatever that text holds; apart from crashes, nothing about their results is
// checked.
int downloadCache(const uint8_t* data, size_t size) {
  prepareProcess();
  Fields fields(data, size);
  const std::string url = "http://127.0.0.1:9/" + fields.next();
  platform::HttpResponse response;
  response.status = 200;
  response.body = "body";
  // Braced initialisers run left to right, so fields two to five fill these headers in the order
  // written.
  response.headers = {{"Cache-Control", fields.next()}, {"Expires", fields.next()},
                      {"ETag", fields.next()}, {"Last-Modified", fields.next()}};
  auto& cache = platform::DownloadCache::shared();
  cache.clearAll();
  // The selector reads the first byte without consuming it, so that byte also begins the URL's
  // field: 'a' (0x61) is odd and picks Lasting, 'b' (0x62) or an empty input picks PerRun.
  const bool lasting = fields.selector() & 1;
  (void)cache.store(url, response, 0, lasting ? platform::CacheStorage::Lasting
                                              : platform::CacheStorage::PerRun);
  // The stored record replaced by the input.
  const std::string record = fields.rest();
  const std::string folder = platform::fs::join(cache.folder(), lasting ? "Lasting" : "PerRun");
  for (const auto& name : platform::fs::list(folder))
    if (platform::fs::extension(name) == "json")
      (void)platform::fs::writeFileAtomic(platform::fs::join(folder, name), record);
  // As a new process finds it: read from the disk, not from the index.
  cache.forgetIndex();
  // Inside this statement `record` is what the cache read back, hiding the raw input text of the
  // same name.
  if (auto record = cache.cachedRecord(url)) (void)cache.loadBody(*record);
  (void)cache.hasCachedResponse(url);
  if (auto cached = cache.cachedResponse(url)) {
    (void)cached->isFresh();
    (void)cached->etag();
    (void)cached->lastModified();
  }
  cache.refresh(url, 0, response.headers);
  (void)cache.cachedResponse(url);
  (void)cache.pathToCachedBody(url);
  cache.clearAll();
  return 0;
}

// Field order is part of the corpus format: one field for the charset, twelve for the four rounds
// below (two each, plus two more in rounds 1 and 3), then boundary, content type and reply body;
// the rest is the text to encode. Adding a next() shifts the meaning of existing inputs.
int bodies(const uint8_t* data, size_t size) {
  Fields fields(data, size);
  static const char* kCharsets[] = {"UTF-8", "GB18030", "GBK", "ISO-8859-1", "gb2312", "latin1"};
  // 'A' is 65, and 65 % 6 = 5 picks "latin1"; an empty input picks "UTF-8".
  const char* charset = kCharsets[fields.selector() % std::size(kCharsets)];
  (void)fields.next();
  platform::FormBody form;
  form.charset = charset;
  platform::MultipartBody multipart;
  multipart.charset = charset;
  for (int i = 0; i < 4; ++i) {
    std::string name = fields.next();
    std::string value = fields.next();
    form.add(name, value);
    multipart.addField(name, value);
    if (i % 2) multipart.addFile(name, value, fields.next(), fields.next());
  }
  (void)form.encode();
  (void)form.contentType();
  // The fixed prefix keeps the boundary from being empty when its field is missing.
  const std::string boundary = "----fuzz" + fields.next();
  (void)multipart.encode(boundary);
  (void)multipart.contentType(boundary);

  // Replies in the charset they name.
  platform::HttpResponse response;
  response.headers = {{"Content-Type", fields.next()}};
  response.body = fields.next();
  NIMBRA_FUZZ_CHECK(platform::isValidUtf8(response.text()));

  // Text in a narrower encoding: written whole, or refused, never cut.
  const std::string text = fields.rest();
  for (auto encoding : {platform::TextEncoding::Latin1, platform::TextEncoding::Gb18030}) {
    // A refusal passes; only text that was encoded must come back byte for byte.
    if (auto encoded = platform::encodeText(text, encoding)) {
      auto decoded = platform::decodeText(*encoded, encoding);
      NIMBRA_FUZZ_CHECK(decoded && *decoded == text);
    }
  }
  if (auto latin = platform::charset::fromUtf8(text, "iso-8859-1"))
    (void)platform::charset::toUtf8(*latin, "iso-8859-1");
  (void)platform::charset::formEscape(text, charset);
  return 0;
}

}  // namespace nimbra::fuzz
