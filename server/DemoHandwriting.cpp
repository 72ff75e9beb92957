/*
 * Takes a handwritten picture posted as Base64, decodes it and hands the bytes to the upload store
 * under the client's key. It is hooked in front of the Init.php handler already present, which
 * still gets the requests with another `m`.
 */
#include "server/DemoHandwriting.h"

#include "platform/base/Crypto.h"
#include "platform/base/Url.h"
#include "server/DemoUploads.h"

namespace nimbra::server {

using platform::Value;

namespace {

constexpr const char* kUploadFunction = "handWritten_Upload";

Reply upload(DemoServer& s, const Request& r) {
  if (!s.sessionOf(r)) return DemoServer::sessionExpired();
  const std::string key = r.paramOr("uploadKey");
  auto picture = platform::base64Decode(r.paramOr("imageBase64String"));
  // Text that does not decode and text that decodes to nothing are refused alike, before anything
  // is stored.
  if (key.empty() || !picture || picture->empty()) return Reply::error("手写图片不完整", "201");
  StoredUpload stored{r.paramOr("uploadFileName"), r.paramOr("uploadContentType", "image/png"),
                      std::string(picture->begin(), picture->end()), ""};
  // Copied for the reply, as `stored` is moved away on the next line.
  const std::string name = stored.fileName;
  keepUpload(s, key, std::move(stored));
  return Reply::json(Value{{"result", "1"},
                           {"uploadKey", key},
                           {"fileName", name},
                           {"url", "client.do?method=getupload&uploadID=" + platform::url::escapeComponent(key)}});
}

}  // namespace

void installHandwriting(DemoServer& server) {
  // Fetched before addPage registers the new handler, which has to call the old one and not
  // itself.
  DemoServer::PageHandler previous = server.pageHandler("Init.php");
  server.addPage("Init.php", [previous](DemoServer& s, const Request& r) {
    if (r.paramOr("m") == kUploadFunction) return upload(s, r);
    if (previous) return previous(s, r);
    return Reply::withStatus(404, "no such page: " + r.paramOr("m"));
  });
}

}  // namespace nimbra::server
