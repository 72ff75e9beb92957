// Folders of each server and each user under Documents/PersistStore, the
// per-server directory database and the per-user database "nimbra.db".
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {

namespace {

// The per-user schema, run in this order on every home load; each statement
// leaves an existing table alone.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS SYNCINFO(ID INTEGER PRIMARY KEY AUTOINCREMENT,synctable "
    "text,synclasttime text)",
    "CREATE TABLE IF NOT EXISTS HRMRESOURCE(id text PRIMARY KEY ASC,loginid text,name "
    "text,pyname text,headimgurl text,headimgpath text,subcompanyid text,departmentid "
    "text,mobile text,tel text,email text,title text,managerid text,status text)",
    "CREATE TABLE IF NOT EXISTS HRMDEPARTMENT(id text PRIMARY KEY ASC,name "
    "text,supdepartmentid text,subcompanyid text)",
    "CREATE TABLE IF NOT EXISTS HRMSUBCOMPANY(id text PRIMARY KEY ASC,name "
    "text,supsubcompanyid text,companyid text)",
    "CREATE TABLE IF NOT EXISTS HRMCOMPANY(id text PRIMARY KEY ASC,name text)",
    "CREATE TABLE IF NOT EXISTS HRMGROUP(id text PRIMARY KEY ASC,name text,grouptype "
    "text,userid text)",
    "CREATE TABLE IF NOT EXISTS HRMGROUPMEMBER(groupid text,userid text)",
    "CREATE TABLE IF NOT EXISTS LISTDATA(ID INTEGER PRIMARY KEY AUTOINCREMENT,module "
    "text,scope text,detail text,subject text,description text,isnew text,imageurl "
    "text,imagepath text,time text,synclasttime text,syncflag text)",
    "CREATE TABLE IF NOT EXISTS PAGEDATA(ID INTEGER PRIMARY KEY AUTOINCREMENT,module "
    "text,scope text,detail text,contenturl text,content text,synclasttime text,syncflag "
    "text)",
    "CREATE TABLE IF NOT EXISTS MESSAGERDATA(id INTEGER PRIMARY KEY AUTOINCREMENT,fromuserid "
    "text,touserid text,time text,contenttype text,content text,contenturl text,contentpath "
    "text,isfinished text)",
    "CREATE TABLE IF NOT EXISTS SCHEDULETYPE(id text PRIMARY KEY ASC,name text,color text)",
    "CREATE TABLE IF NOT EXISTS SCHEDULEDATA(id INTEGER PRIMARY KEY AUTOINCREMENT,mid "
    "text,eid text,title text,startdate text,enddate text,touser text,scheduletype "
    "text,urgentlevel text,alarmway text,alarmstart text,alarmend text,notes text,canFinish "
    "text,canEdit text,isdeleted integer default 0)",
};

// Directory tables whose last sync time SYNCINFO keeps, in seeding order.
constexpr const char* kSyncTables[] = {"HrmResource",   "HrmDepartment", "HrmSubCompany",
                                       "HrmGroup",      "HrmGroupMember", "HrmCompany",
                                       "WorkPlanType"};

// Makes a folder when nothing of that name exists; its parent must exist.
void makeFolder(const std::string& path) {
  // A folder that cannot be made shows when its database does not open.
  if (!platform::fs::exists(path)) (void)platform::fs::makeDir(path, false);
}

}  // namespace

std::string Session::persistStorePath() {
  return platform::fs::join(platform::fs::documentsDir(), "PersistStore");
}

namespace {

// `name` with "%", "/", NUL and any of `extra` written as "%XX": the name
// then stands for one folder and reads back unambiguously.
std::string escapedForFolder(const std::string& name, std::string_view extra = {}) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if (c == '%' || c == '/' || c == '\0' || extra.find(static_cast<char>(c)) != std::string_view::npos) {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string Session::safeFolderName(const std::string& name) {
  if (name.empty()) return "%";
  if (name == ".") return "%2E";
  if (name == "..") return "%2E%2E";
  return escapedForFolder(name);
}

namespace {

// One part of a server folder name. "_" joins host and port, so inside a
// part it is escaped like "%" and "/": a host "a_1" without port and a host
// "a" with port "1" must not share a folder. Parts without those characters
// (every DNS name, address and numeric port) are kept as they are, so the
// folders of existing installations keep their names.
std::string folderPart(const std::string& part) { return escapedForFolder(part, "_"); }

// The folder name earlier versions gave a server: host and port joined
// before escaping, which made some pairs share one name.
std::string legacyServerFolderName(const std::string& host, const std::string& port) {
  return Session::safeFolderName(port.empty() ? host : host + "_" + port);
}

// Whether a folder named by an earlier version was made for a server with
// this port. Such a name could have come from several servers; it is given
// to the likeliest one: when digits follow its last "_", the host before
// them with that port (whose current name is the same, so it keeps it),
// otherwise the whole name as a host without port. A port is a number, so
// no other reading is one a real server would have had.
bool legacyFolderIsOurs(const std::string& legacyName, const std::string& port) {
  const auto join = legacyName.rfind('_');
  const std::string tail = join == std::string::npos ? "" : legacyName.substr(join + 1);
  const bool numeric = !tail.empty() && std::all_of(tail.begin(), tail.end(), [](unsigned char c) {
    return c >= '0' && c <= '9';
  });
  return numeric ? port == tail : port.empty();
}

}  // namespace

std::string Session::serverFolderName() const {
  std::string name = folderPart(settings_.serverIP());
  if (!settings_.serverPort().empty()) name += "_" + folderPart(settings_.serverPort());
  // Only a host "", "." or ".." without port gets here unescaped; "%" alone
  // and "%2E" are never made by folderPart, so these stay distinct.
  if (name.empty()) return "%";
  if (name == ".") return "%2E";
  if (name == "..") return "%2E%2E";
  return name;
}

std::string Session::serverFolderPath() const {
  return platform::fs::join(persistStorePath(), serverFolderName());
}

std::string Session::userFolderPath() const {
  return platform::fs::join(serverFolderPath(), safeFolderName(login_.loginID()));
}

std::string Session::directoryDatabasePath() const {
  // Always both parts, so a server without port gives "<ip>__db.sqlite".
  return platform::fs::join(
      serverFolderPath(),
      safeFolderName(settings_.serverIP() + "_" + settings_.serverPort() + "_db.sqlite"));
}

std::string Session::userDatabasePath() const {
  return platform::fs::join(userFolderPath(), "nimbra.db");
}

namespace {

// The one value of the session read off the main thread; see
// openedDirectoryDatabase().
struct OpenedDirectory {
  std::mutex mutex;
  Session::DirectoryDatabaseFile file;
};

OpenedDirectory& openedDirectory() {
  static OpenedDirectory* opened = [] {
    auto* made = new OpenedDirectory;
    platform::registerResetHook([made] {
      std::lock_guard<std::mutex> lock(made->mutex);
      made->file = {};
    });
    return made;
  }();
  return *opened;
}

void publishDirectoryDatabase(Session::DirectoryDatabaseFile file) {
  auto& opened = openedDirectory();
  std::lock_guard<std::mutex> lock(opened.mutex);
  opened.file = std::move(file);
}

}  // namespace

Session::DirectoryDatabaseFile Session::openedDirectoryDatabase() {
  auto& opened = openedDirectory();
  std::lock_guard<std::mutex> lock(opened.mutex);
  return opened.file;
}

void Session::adoptLegacyServerFolder() const {
  const std::string current = serverFolderPath();
  const std::string legacyName = legacyServerFolderName(settings_.serverIP(), settings_.serverPort());
  const std::string legacy = platform::fs::join(persistStorePath(), legacyName);
  if (legacy == current || platform::fs::exists(current)) return;
  if (!platform::fs::isDirectory(legacy) || !legacyFolderIsOurs(legacyName, settings_.serverPort())) return;
  // A failed move leaves the old folder in place and a new one is made; the
  // data stays on disk for a later start to adopt.
  (void)platform::fs::move(legacy, current);
}

void Session::initDB() {
  platform::assertMainThread("Session::initDB");
  makeFolder(persistStorePath());
  adoptLegacyServerFolder();
  makeFolder(serverFolderPath());
  // The old queues are released first, so a reopen of the same file gets a
  // new connection.
  dbQueue_Old_.reset();
  // A directory database that cannot be opened leaves the directory to the
  // server: its queries find no queue and say so.
  dbQueue_Old_ = platform::DatabaseQueue::open(directoryDatabasePath()).valueOr(nullptr);
  publishDirectoryDatabase(
      {dbQueue_Old_, directoryDatabasePath(), settings_.serverIP() + "_" + settings_.serverPort()});
  makeFolder(userFolderPath());
  listCache_.open(userDatabasePath());
}

platform::Result<void> Session::createData(StorageDone done) {
  if (!dbQueue()) {
    platform::Error error(platform::Error::Code::Storage, "the user's database is not open");
    if (done) platform::dispatchMain([done, error] { done(error); });
    return error;
  }
  dbQueue()->inTransactionAsync(
      [](platform::Db& db) {
        for (const char* statement : kSchema) {
          if (!db.execute(statement)) return false;
        }
        if (!createListIndexes(db)) return false;
        auto count = db.scalar("SELECT count(*) FROM SYNCINFO");
        if (count && platform::intValue(count->toText()) == 0) {
          for (const char* table : kSyncTables) {
            if (!db.execute("insert into SYNCINFO(synctable,synclasttime) values(?,?)", {table, "0"})) return false;
          }
        }
        return true;
      },
      std::move(done));
  return platform::success();
}

platform::Result<void> Session::deleteScheduleData() {
  if (!dbQueue()) return platform::Error(platform::Error::Code::Storage, "the user's database is not open");
  return dbQueue()->inTransaction([](platform::Db& db) { return db.execute("DELETE FROM SCHEDULEDATA"); });
}

}  // namespace nimbra
