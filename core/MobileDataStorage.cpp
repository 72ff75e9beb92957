// Folders of each server and each user under Documents/PersistStore, the
// per-server directory database and the per-user database "nimbra.db".
#include <cstdio>
#include <mutex>

#include "core/MobileData.h"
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

std::string MobileData::persistStorePath() {
  return platform::fs::join(platform::fs::documentsDir(), "PersistStore");
}

std::string MobileData::safeFolderName(const std::string& name) {
  if (name.empty()) return "%";
  if (name == ".") return "%2E";
  if (name == "..") return "%2E%2E";
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if (c == '%' || c == '/' || c == '\0') {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string MobileData::serverFolderName() const {
  if (settings_.serverPort().empty()) return safeFolderName(settings_.serverIP());
  return safeFolderName(settings_.serverIP() + "_" + settings_.serverPort());
}

std::string MobileData::serverFolderPath() const {
  return platform::fs::join(persistStorePath(), serverFolderName());
}

std::string MobileData::userFolderPath() const {
  return platform::fs::join(serverFolderPath(), safeFolderName(login_.loginID()));
}

std::string MobileData::directoryDatabasePath() const {
  // Always both parts, so a server without port gives "<ip>__db.sqlite".
  return platform::fs::join(
      serverFolderPath(),
      safeFolderName(settings_.serverIP() + "_" + settings_.serverPort() + "_db.sqlite"));
}

std::string MobileData::userDatabasePath() const {
  return platform::fs::join(userFolderPath(), "nimbra.db");
}

namespace {

// The one value of the data object read off the main thread; see
// openedDirectoryDatabase().
struct OpenedDirectory {
  std::mutex mutex;
  MobileData::DirectoryDatabaseFile file;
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

void publishDirectoryDatabase(MobileData::DirectoryDatabaseFile file) {
  auto& opened = openedDirectory();
  std::lock_guard<std::mutex> lock(opened.mutex);
  opened.file = std::move(file);
}

}  // namespace

MobileData::DirectoryDatabaseFile MobileData::openedDirectoryDatabase() {
  auto& opened = openedDirectory();
  std::lock_guard<std::mutex> lock(opened.mutex);
  return opened.file;
}

void MobileData::initDB() {
  platform::assertMainThread("MobileData::initDB");
  makeFolder(persistStorePath());
  makeFolder(serverFolderPath());
  // The old queues are released first, so a reopen of the same file gets a
  // new connection.
  dbQueue_Old.reset();
  dbQueue_Old = platform::DatabaseQueue::open(directoryDatabasePath());
  publishDirectoryDatabase(
      {dbQueue_Old, directoryDatabasePath(), settings_.serverIP() + "_" + settings_.serverPort()});
  makeFolder(userFolderPath());
  listCache_.open(userDatabasePath());
}

bool MobileData::createData() {
  if (!dbQueue()) return false;
  return dbQueue()->inTransaction([](platform::Db& db) {
    for (const char* statement : kSchema) {
      if (!db.execute(statement)) return false;
    }
    auto count = db.scalar("SELECT count(*) FROM SYNCINFO");
    if (count && platform::intValue(count->toText()) == 0) {
      for (const char* table : kSyncTables) {
        if (!db.execute("insert into SYNCINFO(synctable,synclasttime) values(?,?)",
                        {table, "0"})) {
          return false;
        }
      }
    }
    return true;
  });
}

}  // namespace nimbra
