/*
 * Turns an upload into a file of a chat room and serves it for as long as the list names it. The
 * postjson handler stores the uploaded bytes, then appends an entry to the list; the download.do
 * handler looks in the list first, then fetches the bytes from memory or from the folder beside
 * the list. Both share one store per server and read the list afresh for each request, since other
 * processes may change it. Requests that are not theirs go to the handlers found at installation,
 * so those must be installed earlier.
 */
#include "server/DemoRoomFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/base/Files.h"
#include "server/DemoUploads.h"

namespace nimbra::server {

using platform::Value;

namespace {

// None of the methods lock: the caller holds `mutex`, and for a change to the list file also a
// ListLock.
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
    // The `false` turns parse exceptions off; broken text gives a discarded value, which the next
    // test treats as an empty list.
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
  // Where the files' bytes lie beside the list ("" when kept in memory).
  std::string folder() const {
    if (path.empty()) return "";
    const std::string ending = ".json";
    // "rooms.json" gives "rooms", "rooms.txt" gives "rooms.txt.d", and a bare ".json" gives
    // ".json.d", as cutting it would leave no name.
    const bool json = path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
    return json ? path.substr(0, path.size() - ending.size()) : path + ".d";
  }
  bool keep(const std::string& id, const std::string& content, const std::string& type) {
    // Kept in memory even when there is a folder, so this server serves its own files without
    // reading them back and can later tell a deleted file from an unknown one.
    bytes[id] = content;
    types[id] = type;
    const std::string dir = folder();
    if (dir.empty()) return true;
    return platform::fs::makeDir(dir).ok() &&
           platform::fs::writeFileAtomic(platform::fs::join(dir, id), content).ok() &&
           platform::fs::writeFileAtomic(platform::fs::join(dir, id + ".type"), type).ok();
  }
  // A listed file's bytes and type: kept here, or by another server beside
  // the same list.
  std::optional<std::pair<std::string, std::string>> kept(const std::string& id) const {
    if (auto it = bytes.find(id); it != bytes.end()) return std::make_pair(it->second, types.at(id));
    const std::string dir = folder();
    // The id becomes a file name below, so it must pass plainId first.
    if (dir.empty() || !plainId(id)) return std::nullopt;
    auto content = platform::fs::readFile(platform::fs::join(dir, id));
    if (!content) return std::nullopt;
    return std::make_pair(std::move(*content),
                          platform::fs::readFile(platform::fs::join(dir, id + ".type")).value_or("application/octet-stream"));
  }
  // No dot or slash gets through, so an id can neither leave the folder nor name a ".type" file.
  // Ids made here fit the limit: "rf", a number, a dash and up to 12 characters.
  static bool plainId(const std::string& id) {
    return !id.empty() && id.size() <= 64 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
  }
};

// Holds the lock of a room-files file from the list's reading to its
// writing (none for a list in memory).
class ListLock {
 public:
  explicit ListLock(const std::string& path) {
    if (path.empty()) return;
    // A lock on the list file itself would not do, as each write puts a new file in its place.
    // O_CLOEXEC keeps a started program from inheriting the descriptor and with it the lock.
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Waits until the present holder lets go.
    if (fd_ >= 0) (void)::flock(fd_, LOCK_EX);
  }
  ~ListLock() {
    // Closing gives up the flock; the lock file stays on disk for the next user.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  int fd_ = -1;
};

std::mutex gRoomFileStoresMutex;
std::map<const DemoServer*, std::shared_ptr<RoomFileStore>> gRoomFileStores;

std::shared_ptr<RoomFileStore> roomFileStoreOf(const DemoServer& server) {
  std::lock_guard lock(gRoomFileStoresMutex);
  auto& store = gRoomFileStores[&server];
  if (!store) store = std::make_shared<RoomFileStore>();
  return store;
}

// 1023 gives "1023B" and 1536 gives "1.5KB". KB is the largest unit, so 2097152 reads "2048.0KB".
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
  // The handlers hold this pointer, so setRoomFilesPath and roomFiles reach the same store until
  // forgetRoomFiles runs.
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
    // Threads using this server's store wait here, other servers at the ListLock below; the two
    // are taken in this order.
    std::lock_guard lock(store->mutex);
    // The key's letters make the id: another server beside the same list
    // counts its files too.
    std::string mark;
    for (char c : key)
      if (std::isalnum(static_cast<unsigned char>(c)) && mark.size() < 12) mark += c;
    // A first upload with key "ab-12_cd" gets mark "ab12cd" and id "rf1-ab12cd". Leaving out other
    // characters keeps the id acceptable to plainId.
    const std::string id = "rf" + std::to_string(++store->counter) + "-" + mark;
    ListLock listLock(store->path);
    // Read after the lock is taken: an older copy written back would undo what others added or
    // deleted since.
    Value files = store->list();
    files.push_back(Value{{"roomid", roomId},
                          {"fileid", id},
                          {"filename", upload->fileName},
                          {"filesize", roomFileSize(upload->data.size())},
                          {"createtime", roomFileTime()},
                          {"loginid", session->loginId},
                          {"fileuploadername", platform::stringOf(session->user, "name")}});
    // The bytes first: a listed file is always there to open.
    if (!store->keep(id, upload->data, r.paramOr("fileType", upload->contentType)) || !store->write(files))
      return Reply::error("文件保存失败", "303");
    return Reply::json(Value{{"result", "1"}, {"fileid", id}});
  });

  DemoServer::PageHandler attachments = server.pageHandler("download.do");
  server.addPage("download.do", [store, attachments](DemoServer& s, const Request& r) {
    const std::string id = r.paramOr("fileid");
    {
      // The block ends before the earlier handler is called, so that one runs without this lock.
      std::lock_guard lock(store->mutex);
      // Served while listed, whichever server beside the list kept it.
      for (const Value& file : store->list())
        if (platform::stringOf(file, "fileid") == id) {
          if (auto kept = store->kept(id)) return Reply::bytes(kept->first, kept->second);
          return Reply::withStatus(404, "the file is missing");
        }
      // Bytes known here without a list entry are taken for a deleted file. For a file that
      // another server kept this cannot be told, and the request goes on to the attachments.
      if (store->bytes.count(id)) return Reply::withStatus(404, "the file was deleted");
    }
    if (!attachments) return Reply::withStatus(404, "no such file");
    return attachments(s, r);
  });
}

void forgetRoomFiles(const DemoServer& server) {
  std::lock_guard lock(gRoomFileStoresMutex);
  // The installed handlers still hold the store; a later lookup makes a new one that they do not
  // see.
  gRoomFileStores.erase(&server);
}

void setRoomFilesPath(const DemoServer& server, const std::string& path) {
  auto store = roomFileStoreOf(server);
  std::lock_guard lock(store->mutex);
  // Takes effect with the next request, as the handlers read the path each time. Entries listed at
  // the old place are not carried over.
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
