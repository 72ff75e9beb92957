/*
 * Keeps uploaded files in memory, one Store for each server, and installs handlers that save,
 * return and delete them by key. The handlers hold the Store themselves, while storedUpload() and
 * keepUpload() reach the same one through a global map keyed by the server's address.
 * installUploads() has to run after the "downloadpic.do" page it wraps is installed.
 */
#include "server/DemoUploads.h"

#include <map>
#include <memory>
#include <mutex>

namespace nimbra::server {

using platform::Value;

namespace {

struct Store {
  std::mutex mutex;
  std::map<std::string, StoredUpload> files;
};

// One store per server: the handlers hold it, storedUpload() finds it here.
std::mutex gStoresMutex;
std::map<const DemoServer*, std::shared_ptr<Store>> gStores;

// Makes the store on first use, so keepUpload() works before installUploads(). The map's lock ends
// on return, before a caller takes the store's own, so the two are not held together.
std::shared_ptr<Store> storeOf(const DemoServer& server) {
  std::lock_guard lock(gStoresMutex);
  auto& store = gStores[&server];
  if (!store) store = std::make_shared<Store>();
  return store;
}

constexpr const char* kChatClipSource = "orlith";

}  // namespace

void installUploads(DemoServer& server) {
  auto store = std::make_shared<Store>();
  {
    std::lock_guard lock(gStoresMutex);
    // Replaces a store already made for this server: a file kept before this call is no longer
    // found.
    gStores[&server] = store;
  }

  server.addMethod("upload", [store](DemoServer& s, const Request& r) {
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    const std::string key = r.paramOr("uploadKey");
    const Part* file = r.part("uploadFile");
    if (key.empty() || !file) return Reply::error("上传文件不完整", "201");
    StoredUpload upload{r.paramOr("uploadFileName", file->fileName.value_or("")),
                        r.paramOr("uploadContentType", file->contentType), file->data,
                        r.paramOr("uploadFileDuration")};
    // Read before the move below, which leaves `upload` without its contents.
    const size_t length = upload.data.size();
    const std::string name = upload.fileName;
    const std::string type = upload.contentType;
    {
      std::lock_guard lock(store->mutex);
      // A second upload under the same key replaces the first.
      store->files[key] = std::move(upload);
    }
    Value entry{{"uploadKey", key}, {"fileName", name}, {"contentType", type},
                {"contentLength", std::to_string(length)}};
    return Reply::json(Value{{"upload", Value::array({entry})}});
  });

  server.addMethod("getupload", [store](DemoServer& s, const Request& r) {
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    // Held until the reply is built, since `it` points into the map that a "delupload" may change.
    std::lock_guard lock(store->mutex);
    auto it = store->files.find(r.paramOr("uploadID"));
    if (it == store->files.end()) return Reply::error("文件不存在", "202");
    return Reply::bytes(it->second.data, it->second.contentType.empty()
                                             ? "application/octet-stream"
                                             : it->second.contentType);
  });

  server.addMethod("delupload", [store](DemoServer& s, const Request& r) {
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    std::lock_guard lock(store->mutex);
    if (store->files.erase(r.paramOr("uploadID")) == 0) return Reply::error("文件不存在", "202");
    return Reply::json(Value{{"result", "1"}});
  });

  // Fetched before addPage() replaces it; the new handler passes on whatever is not a voice clip.
  DemoServer::PageHandler pictures = server.pageHandler("downloadpic.do");
  server.addPage("downloadpic.do", [store, pictures](DemoServer& s, const Request& r) {
    const std::string url = r.paramOr("url");
    const std::string suffix = ".mp3";
    if (r.paramOr("from") == kChatClipSource && url.size() > suffix.size() &&
        url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0) {
      std::lock_guard lock(store->mutex);
      // For "a7.mp3" the key "a7" is tried first, then "a7.mp3" itself, for a file stored with the
      // suffix in its key.
      auto it = store->files.find(url.substr(0, url.size() - suffix.size()));
      if (it == store->files.end()) it = store->files.find(url);
      if (it == store->files.end()) return Reply::withStatus(404, "no such clip");
      return Reply::bytes(it->second.data, "audio/mpeg");
    }
    if (!pictures) return Reply::withStatus(404, "no such picture");
    return pictures(s, r);
  });
}

void forgetUploads(const DemoServer& server) {
  std::lock_guard lock(gStoresMutex);
  // Handlers still installed keep their store alive through their own pointer.
  gStores.erase(&server);
}

std::optional<StoredUpload> storedUpload(const DemoServer& server, const std::string& key) {
  auto store = storeOf(server);
  std::lock_guard lock(store->mutex);
  auto it = store->files.find(key);
  if (it == store->files.end()) return std::nullopt;
  return it->second;
}

void keepUpload(const DemoServer& server, const std::string& key, StoredUpload upload) {
  auto store = storeOf(server);
  std::lock_guard lock(store->mutex);
  store->files[key] = std::move(upload);
}

}  // namespace nimbra::server
