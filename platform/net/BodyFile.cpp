// Where a reply's body goes as it arrives: the response's memory, or, for a
// download (HttpRequest::saveBodyTo) answered with a 2xx status, a file
// written as the bytes come and put in place only when the transfer
// completed whole.
#include <algorithm>

#include "platform/net/HttpClientImpl.h"

namespace platform::net_detail {

namespace {

bool toFile(const Transfer& t) {
  return !t.request.saveBodyTo.empty() && t.replyStatus >= 200 && t.replyStatus < 300;
}

}  // namespace

size_t bodyLimit(const Transfer& t) {
  // An error page beside a download is read in memory: it is no file, and
  // a file's limit is far too much for it.
  if (!t.request.saveBodyTo.empty() && !toFile(t))
    return std::min(t.request.maxResponseBytes, HttpRequest::kMostHeldBesideFile);
  return t.request.maxResponseBytes;
}

long long bodyBytes(const Transfer& t) {
  if (t.bodyFile) return t.bodyFile->size();
  if (!t.response.savedFile.empty()) return t.response.savedBytes;
  return static_cast<long long>(t.response.body.size());
}

bool receiveBody(Transfer& t, const char* data, size_t n) {
  if (static_cast<unsigned long long>(bodyBytes(t)) + n > bodyLimit(t)) {
    t.tooLarge = true;
    return false;
  }
  if (!toFile(t)) {
    t.response.body.append(data, n);
    return true;
  }
  if (!t.bodyFile) {
    auto opened = fs::AtomicFile::open(t.request.saveBodyTo);
    if (!opened) {
      t.bodyFileError = opened.error();
      return false;
    }
    t.bodyFile = std::move(*opened);
  }
  if (auto wrote = t.bodyFile->write(std::string_view(data, n)); !wrote) {
    t.bodyFileError = wrote.error();
    return false;
  }
  return true;
}

void landBodyFile(Transfer& t) {
  if (!t.bodyFile) return;
  HttpResponse& r = t.response;
  const long long size = t.bodyFile->size();
  if (auto placed = t.bodyFile->commit(); !placed) {
    t.bodyFile.reset();
    r.error = http_error::kCannotWriteBody;
    r.errorMessage = placed.error().message();
    return;
  }
  t.bodyFile.reset();
  r.savedFile = t.request.saveBodyTo;
  r.savedBytes = size;
}

}  // namespace platform::net_detail
