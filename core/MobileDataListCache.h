#pragma once
// The per-user list and page cache: LISTDATA and PAGEDATA of "nimbra.db".
// It owns the database queue of the file, which the data object opens for
// the current server and login (initDB) and forwards to. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/ListData.h"
#include "core/PageData.h"
#include "platform/base/Value.h"

namespace platform {
class DatabaseQueue;
}

namespace nimbra {

class ListCache {
 public:
  // The open database; null until open().
  const std::shared_ptr<platform::DatabaseQueue>& database() const { return queue_; }
  // Opens `path`, replacing the database opened before (released first, so
  // a reopen of the same file gets a new connection).
  void open(const std::string& path);

  // See MobileData::updateListData, updatePageData, getCount, getList and
  // getPage.
  [[nodiscard]] bool updateListData(const std::string& module, const std::string& scope,
                      const std::string& flag, const platform::Value& rows);
  [[nodiscard]] bool updatePageData(const std::string& module, const std::string& scope,
                      const std::string& detail, const std::string& url,
                      const std::string& flag, const std::string& content);
  int getCount(const std::string& module, const std::string& scope, const std::string& detail,
               const std::string& keyword, const std::string& isnew);
  std::vector<ListData> getList(const std::string& module, const std::string& scope,
                                const std::string& detail, int page, int size,
                                const std::string& keyword);
  PageData getPage(const std::string& module, const std::string& scope,
                   const std::string& detail);
  // See MobileData::getPageWithURL.
  PageData getPageWithURL(const std::string& url);
  // Removes the module's rows written under any stamp but `flag`: rows an
  // earlier walk of the preload wrote that the server no longer lists.
  [[nodiscard]] bool removeRowsOfOtherWalks(const std::string& module, const std::string& scope,
                              const std::string& flag);

 private:
  std::shared_ptr<platform::DatabaseQueue> queue_;
};

}  // namespace nimbra
