#pragma once
// The per-user list and page cache: LISTDATA and PAGEDATA of "nimbra.db".
// It owns the database queue of the file, which the session opens for
// the current server and login (initDB) and forwards to. Main thread only;
// the work of the *Async-style stores runs on the background writer with
// its inputs taken by value.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ListData.h"
#include "core/PageData.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace platform {
class DatabaseQueue;
class Db;
}  // namespace platform

namespace nimbra {

// Makes the indexes of LISTDATA when missing: by item (replacing a row),
// by walk stamp (removing an earlier walk's rows) and by time (reading a
// page newest first). False when a statement failed.
[[nodiscard]] bool createListIndexes(platform::Db& db);

class ListCache {
 public:
  using Done = std::function<void(platform::Result<void>)>;

  // The open database; null until open(), or when it could not be opened.
  const std::shared_ptr<platform::DatabaseQueue>& database() const { return queue_; }
  // Opens `path` in write-ahead-log mode (the list reads never wait for the
  // preload's writes), replacing the database opened before. A file that
  // cannot be opened is told by every later read and write, with the reason.
  void open(const std::string& path);

  // See Session::updateListData, updatePageData, getCount, getList and
  // getPage. The reads go to the database's reader: they see what has been
  // committed and never wait for a write.
  [[nodiscard]] platform::Result<void> updateListData(const std::string& module, const std::string& scope,
                                                      const std::string& flag, const platform::Value& rows);
  [[nodiscard]] platform::Result<void> updatePageData(const std::string& module, const std::string& scope,
                                                      const std::string& detail, const std::string& url,
                                                      const std::string& flag, const std::string& content);
  [[nodiscard]] platform::Result<int> getCount(const std::string& module, const std::string& scope,
                                               const std::string& detail, const std::string& keyword,
                                               const std::string& isnew);
  [[nodiscard]] platform::Result<std::vector<ListData>> getList(const std::string& module, const std::string& scope,
                                                                const std::string& detail, int page, int size,
                                                                const std::string& keyword);
  [[nodiscard]] platform::Result<PageData> getPage(const std::string& module, const std::string& scope,
                                                   const std::string& detail);
  // See Session::getPageWithURL.
  [[nodiscard]] platform::Result<PageData> getPageWithURL(const std::string& url);
  // Removes the module's rows written under any stamp but `flag`: rows an
  // earlier walk of the preload wrote that the server no longer lists.
  [[nodiscard]] platform::Result<void> removeRowsOfOtherWalks(const std::string& module, const std::string& scope,
                                                              const std::string& flag);

  // The preload's stores, on the background writer so that the main thread
  // never waits for the disk; `done` runs on the main thread with the
  // outcome. storeWalkPage() stores one page of a walk (as updateListData)
  // and then, when `removeOthers`, removes the rows of other walks (as
  // removeRowsOfOtherWalks: a failed removal leaves the page stored and
  // the outcome a success, the rows waiting for the next walk).
  void storeWalkPage(std::string module, std::string scope, std::string flag, platform::Value rows,
                     bool removeOthers, Done done);
  void storePage(std::string module, std::string scope, std::string detail, std::string url, std::string flag,
                 std::string content, Done done);

 private:
  platform::Error unavailable() const;

  std::shared_ptr<platform::DatabaseQueue> queue_;
  std::string openError_;  // why the last open() failed
};

}  // namespace nimbra
