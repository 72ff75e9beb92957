#pragma once
// The per-server directory database: schema owner, writer and query layer.
//
// The database of the active server comes from the DirectoryDatabaseSource
// registered in services::Registry (app/Wiring.cpp hands over the data
// object's): its serialised queue (every write and the queue queries run
// there; the other queries run on its reader connection), the file path and
// the server text "host_port" used in the SyncInfo rows. Without a source
// every operation fails or returns its empty result.
//
// Writes replace a whole table in one transaction. Any failed statement rolls
// the whole write back, so the old rows and the old sync stamp stay; the
// three large tables are filled into a copy that is swapped in at the end, so
// readers on the reader connection see either the whole old table or the whole
// new one. Every value is bound; no reply text ever becomes SQL.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "directory/PeopleSearch.h"
#include "directory/QuelorGroupMode.h"
#include "directory/QuelorPersonMode.h"
#include "workflow/pickers/WorkFlowSettingMode.h"
#include "platform/base/PackedValue.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace platform {
class DatabaseQueue;
}

namespace nimbra {

struct DirectoryDatabase {
  std::shared_ptr<platform::DatabaseQueue> queue;  // serialised queue on the file
  std::string path;                                // the same file
  std::string serverText;                          // "host_port" (always with "_")
};

// The active server's directory database. Asked at every operation, so a
// server switch takes effect at once, and from whichever thread runs it.
class DirectoryDatabaseSource {
 public:
  virtual ~DirectoryDatabaseSource() = default;
  virtual DirectoryDatabase directoryDatabase() = 0;
};

// The shared person selection (a contacts picker); the person rows take their
// "isClicked" mark from it. Asked from whichever thread runs a query.
class PersonSelection {
 public:
  virtual ~PersonSelection() = default;
  virtual bool isSelected(const std::string& personId) = 0;
};

class QuelorDBUtils {
 public:
  QuelorDBUtils() = delete;

  // Registers a DirectoryDatabaseSource that calls `provider` (null empties
  // the slot).
  using DatabaseProvider = std::function<DirectoryDatabase()>;
  static void setDatabaseProvider(DatabaseProvider provider);
  // Registers a PersonSelection that calls `check` (null empties the slot).
  // Unset: nobody is selected.
  using SelectionCheck = std::function<bool(const std::string& personId)>;
  static void setSelectionCheck(SelectionCheck check);

  // The file of the active server's directory database ("" without provider).
  static std::string contactsSqlitePath();

  // ---- schema and writes -------------------------------------------------
  // Creates the missing tables and resets the bookkeeping to "0" for this
  // server (rows of other servers are removed). Fails with the reason.
  [[nodiscard]] static platform::Result<void> createTable();

  // What a table write stored: the rows written, and the rows skipped
  // because their "ID" is not an integer (a table keyed by it cannot hold
  // them; the other rows are stored all the same).
  struct TableWrite {
    size_t stored = 0;
    size_t skipped = 0;
  };
  // Each takes one per-table reply {"data": [rows], "timestamp": text} and
  // replaces the table by its rows. Fails, with nothing changed, when the
  // reply is not an object, has no "data" list, a row is not an object, or a
  // statement fails. A company reply is also refused when its first row lacks
  // "ID" or "Name"; an empty company list is accepted and empties the table.
  [[nodiscard]] static platform::Result<TableWrite> insertDataToHrmResource(const platform::Value& reply);
  // The same from the reply's text, parsed one row at a time: a large
  // directory is never held as one parsed reply.
  [[nodiscard]] static platform::Result<TableWrite> insertDataToHrmResourceText(std::string_view reply);
  // The same from the file the reply was downloaded to, read as it is
  // parsed: neither the reply nor its text is ever held whole. `stored`,
  // when given, hears the count of rows stored so far every `every` rows
  // (on the writing thread, inside the write: a write that fails later is
  // rolled back whole).
  [[nodiscard]] static platform::Result<TableWrite> insertDataToHrmResourceFile(
      const std::string& path, const std::function<void(size_t)>& stored = {}, size_t every = 0);
  [[nodiscard]] static platform::Result<TableWrite> insertDataToHrmDepartment(const platform::Value& reply);
  [[nodiscard]] static platform::Result<TableWrite> insertDataToHrmSubCompany(const platform::Value& reply);
  [[nodiscard]] static platform::Result<TableWrite> insertDataToHrmCompany(const platform::Value& reply);
  [[nodiscard]] static platform::Result<TableWrite> insertDataToHrmGroup(const platform::Value& reply);
  [[nodiscard]] static platform::Result<TableWrite> insertDataToHrmGroupMember(const platform::Value& reply);
  [[nodiscard]] static platform::Result<TableWrite> insertDataToWorkFlow(const platform::Value& reply);

  // Initials of a name for the A-Z sections when the reply has no PYName:
  // the first letter of each blank-separated syllable of the transliteration,
  // case kept ("张三" -> "zs", "Ann Lee" -> "AL"). nullopt when the
  // transliteration ends with a blank (the row's own PYName is kept then).
  static std::optional<std::string> initialsOfName(std::string_view name);

  // ---- queries -----------------------------------------------------------
  using PersonList = std::vector<QuelorPersonModePtr>;

  // Table name -> its last download time, for this server.
  static std::map<std::string, std::string> queryDataFromSyncInfo();
  // Every person, by first pinyin letter then name (on the queue).
  static PersonList queryData();
  // The same with the list's search index, made from the keys stored with
  // the people (or folded from the records where none are stored).
  static directory::IndexedPeople queryPeople();
  // People whose name contains the text; "%" and "_" in it match themselves.
  static PersonList queryDataByName(std::string_view text);
  static std::vector<std::string> queryDataGroupID();
  static std::vector<QuelorGroupModePtr> queryDataGroupByGroupID();
  static PersonList queryDataForGroupid(int64_t groupId);
  // The selected people (by ascending id), each marked "1".
  static PersonList querySelectedDataPersonCount();
  // The same for the people of `ids` (texts of their keys), read by key.
  static PersonList querySelectedPeople(const std::vector<std::string>& ids);
  // Short person dictionaries ("Name", "HeaderURL", "loginid",
  // "DepartmentName", "SubCompanyName", "resourceid") of those login ids, in
  // list order; nullopt when nobody matched.
  static std::optional<platform::Value> queryDataHrmResource(const std::vector<std::string>& loginIds);
  // The short dictionary of the last matching row; an empty object when none.
  static platform::Value querySingleDataHrmResource(std::string_view loginId);
  // The same for each of `loginIds`, in list order, read by one statement
  // (for work off the main thread: the list's reads hold the reader
  // connection together, so a long list is best asked for in parts).
  static std::vector<platform::Value> querySingleDataHrmResources(std::span<const std::string> loginIds);
  static QuelorPersonModePtr queryDataHrmResourceBypresenceType(std::string_view loginId);
  static std::string queryNameHrmResourceByloginid(std::string_view loginId);
  static std::string queryNameHrmResourceByPersonID(std::string_view personId);
  static PersonList queryInformationByID(std::string_view personId);
  static PersonList queryInformationBydepartmentID(std::string_view departmentId);
  static PersonList querySubordinateByManagerName(std::string_view managerName);
  // Type 1: names containing the text; type 2: PYName starting with it;
  // other types: empty. The text is bound and matched literally.
  static PersonList fuzzyQueryWithName(std::string_view text, int type);

  // The organisation tree (on the queue): companies at level "0", each unit
  // {"level", "name", "Objects"} with its people before its child
  // departments (and departments before child sub-companies); person entries
  // carry "level", "Name", "HeaderURL", "pyName", ... "ID". A unit reached a
  // second time through cyclic parent ids is not listed again.
  static platform::Value queryDataHrmCompany();
  // The same tree packed (platform/base/PackedValue.h), as the request
  // helper shares it; never null (an empty list when there is none).
  static std::shared_ptr<const platform::PackedValue> queryOrganisationTree();

  // Workflow folders with their types in sonModeArray.
  static std::vector<WorkFlowSettingModePtr> queryWorkFlowSettingArray();
  static std::vector<WorkFlowSettingModePtr> querySonWorkFlowSettingArrayWithParent(std::string_view folderId);

  // True when every directory table and this server's bookkeeping hold rows.
  static bool hasData();
};

}  // namespace nimbra
