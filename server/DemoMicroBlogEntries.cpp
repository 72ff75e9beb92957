#include "server/DemoMicroBlogEntries.h"

#include <map>
#include <memory>
#include <mutex>

#include "server/DemoMicroBlog.h"
#include "server/DemoUploads.h"

namespace nimbra::server {

using platform::Value;

namespace {

struct EntryStore {
  std::mutex mutex;
  int nextDoc = 9001;
  std::vector<std::pair<std::string, std::string>> pictures;
  std::vector<Value> saves;
};

std::mutex gEntryStoresMutex;
std::map<const DemoServer*, std::shared_ptr<EntryStore>> gEntryStores;

std::shared_ptr<EntryStore> entryStoreOf(const DemoServer& server) {
  std::lock_guard lock(gEntryStoresMutex);
  auto& store = gEntryStores[&server];
  if (!store) store = std::make_shared<EntryStore>();
  return store;
}

constexpr const char* kUploadPrefix = "nimbra:upload:";

Reply registerPicture(EntryStore& store, DemoServer& s, const Request& r) {
  const std::string data = r.paramOr("uploaddata");
  if (data.rfind(kUploadPrefix, 0) != 0) return Reply::error("no upload named", "999");
  const std::string key = data.substr(std::string(kUploadPrefix).size());
  if (!storedUpload(s, key)) return Reply::error("nothing was uploaded under " + key, "999");
  std::lock_guard lock(store.mutex);
  const std::string docid = std::to_string(store.nextDoc++);
  store.pictures.emplace_back(docid, key);
  return Reply::json(Value{{"docid", docid}});
}

Reply keepSave(EntryStore& store, const Request& r, const std::string& operation) {
  Value save{{"operation", operation}};
  for (const char* name : {"userid", "workdate", "content", "moodid", "imageids", "location", "blogid", "discussid"})
    if (auto value = r.param(name)) save[name] = *value;
  std::lock_guard lock(store.mutex);
  store.saves.push_back(std::move(save));
  return Reply::json(Value{{"status", "1"}});
}

}  // namespace

void installMicroBlogEntries(DemoServer& server) {
  auto store = entryStoreOf(server);
  addBlogOperation(server, "uploadFile",
                   [store](DemoServer& s, const Request& r) { return registerPicture(*store, s, r); });
  addBlogOperation(server, "saveBlog",
                   [store](DemoServer&, const Request& r) { return keepSave(*store, r, "saveBlog"); });
  addBlogOperation(server, "updateBlog",
                   [store](DemoServer&, const Request& r) { return keepSave(*store, r, "updateBlog"); });
}

void forgetMicroBlogEntries(const DemoServer& server) {
  std::lock_guard lock(gEntryStoresMutex);
  gEntryStores.erase(&server);
}

std::vector<Value> microBlogSaves(const DemoServer& server) {
  auto store = entryStoreOf(server);
  std::lock_guard lock(store->mutex);
  return store->saves;
}

std::vector<std::pair<std::string, std::string>> microBlogRegisteredPictures(const DemoServer& server) {
  auto store = entryStoreOf(server);
  std::lock_guard lock(store->mutex);
  return store->pictures;
}

}  // namespace nimbra::server
