#include "server/DemoRoomFiles.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/Files.h"
#include "server/DemoUploads.h"

namespace nimbra::server {

using platform::Value;

namespace {

struct RoomFileStore {
  std::mutex mutex;
  std::string path;                          // "" keeps the list in memory
  Value memory = Value::array();             // the list when there is no file
  std::map<std::string, std::string> bytes;  // file id -> content
  std::map<std::string, std::string> types;  // file id -> content type
  unsigned long long counter = 0;

  // The list as the file holds it now (the chat server may have deleted
  // entries since it was written here).
  Value list() const {
    if (path.empty()) return memory;
    auto text = platform::fs::readFile(path);
    if (!text) return Value::array();
    Value doc = Value::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("files") || !doc["files"].is_array()) return Value::array();
    return doc["files"];
  }
  bool write(const Value& files) {
    if (path.empty()) {
      memory = files;
      return true;
    }
    return platform::fs::writeFileAtomic(path, Value{{"files", files}}.dump()).ok();
  }
};

std::mutex gRoomFileStoresMutex;
std::map<const DemoServer*, std::shared_ptr<RoomFileStore>> gRoomFileStores;

std::shared_ptr<RoomFileStore> roomFileStoreOf(const DemoServer& server) {
  std::lock_guard lock(gRoomFileStoresMutex);
  auto& store = gRoomFileStores[&server];
  if (!store) store = std::make_shared<RoomFileStore>();
  return store;
}

std::string roomFileSize(size_t bytes) {
  char text[32];
  if (bytes < 1024) std::snprintf(text, sizeof text, "%zuB", bytes);
  else std::snprintf(text, sizeof text, "%.1fKB", static_cast<double>(bytes) / 1024.0);
  return text;
}

std::string roomFileTime() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

void installRoomFiles(DemoServer& server) {
  auto store = roomFileStoreOf(server);
  // The demo run names the file the chat server reads in the environment.
  if (const char* path = std::getenv("NIMBRA_ROOM_FILES")) store->path = path;

  DemoServer::MethodHandler postjson = server.methodHandler("postjson");
  server.addMethod("postjson", [store, postjson](DemoServer& s, const Request& r) {
    if (r.paramOr("func") != "docupload") {
      if (postjson) return postjson(s, r);
      return Reply::error("unknown func: " + r.paramOr("func"), "999");
    }
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    const std::string roomId = r.paramOr("roomid");
    const std::string key = r.paramOr("uploadID");
    if (roomId.empty()) return Reply::error("没有指定群组", "301");
    auto upload = key.empty() ? std::nullopt : storedUpload(s, key);
    if (!upload) return Reply::error("上传的文件不存在", "302");
    std::lock_guard lock(store->mutex);
    const std::string id = "rf" + std::to_string(++store->counter) + "-" + key.substr(0, 8);
    Value files = store->list();
    files.push_back(Value{{"roomid", roomId},
                          {"fileid", id},
                          {"filename", upload->fileName},
                          {"filesize", roomFileSize(upload->data.size())},
                          {"createtime", roomFileTime()},
                          {"loginid", session->loginId},
                          {"fileuploadername", platform::stringOf(session->user, "name")}});
    if (!store->write(files)) return Reply::error("文件保存失败", "303");
    store->bytes[id] = upload->data;
    store->types[id] = r.paramOr("fileType", upload->contentType);
    return Reply::json(Value{{"result", "1"}, {"fileid", id}});
  });

  DemoServer::PageHandler attachments = server.pageHandler("download.do");
  server.addPage("download.do", [store, attachments](DemoServer& s, const Request& r) {
    const std::string id = r.paramOr("fileid");
    {
      std::lock_guard lock(store->mutex);
      auto kept = store->bytes.find(id);
      if (kept != store->bytes.end()) {
        for (const Value& file : store->list())
          if (platform::stringOf(file, "fileid") == id) return Reply::bytes(kept->second, store->types[id]);
        return Reply::withStatus(404, "the file was deleted");
      }
    }
    if (!attachments) return Reply::withStatus(404, "no such file");
    return attachments(s, r);
  });
}

void forgetRoomFiles(const DemoServer& server) {
  std::lock_guard lock(gRoomFileStoresMutex);
  gRoomFileStores.erase(&server);
}

void setRoomFilesPath(const DemoServer& server, const std::string& path) {
  auto store = roomFileStoreOf(server);
  std::lock_guard lock(store->mutex);
  store->path = path;
}

Value roomFiles(const DemoServer& server, const std::string& roomId) {
  auto store = roomFileStoreOf(server);
  std::lock_guard lock(store->mutex);
  Value mine = Value::array();
  for (const Value& file : store->list())
    if (platform::stringOf(file, "roomid") == roomId) mine.push_back(file);
  return mine;
}

}  // namespace nimbra::server
