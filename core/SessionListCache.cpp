// Module list replies in one shape, and the per-user list and page cache
// (LISTDATA and PAGEDATA of "nimbra.db").
//
// Every value reaches SQLite bound, never pasted into the statement, so a
// quote in a keyword, a detail or an id cannot change what runs.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "core/SessionListCache.h"

#include "core/Session.h"
#include "core/ModuleCodes.h"
#include "core/MobileUtils.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {

using platform::Value;

namespace {

enum class ListGroup { Workflow, Documents, AddressBook, Other };

ListGroup groupOf(const std::string& module) {
  if (modules::isWorkflow(module)) return ListGroup::Workflow;
  if (modules::isDocument(module)) return ListGroup::Documents;
  if (module == "6") return ListGroup::AddressBook;
  return ListGroup::Other;
}

// A member of a received row as text; nullopt when the row lacks it, so the
// converted row leaves the key out rather than inventing an empty text.
std::optional<std::string> field(const Value& row, const char* key) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  return platform::textOf(*it);
}

std::string text(const Value& row, const char* key) { return field(row, key).value_or(""); }

void copyField(Value& out, const char* key, const Value& row, const char* from) {
  if (auto value = field(row, from)) out[key] = *value;
}

std::string localized(const char* key) { return platform::localizedString(key, ""); }

std::string now() { return MobileUtils::getFormatterDate("", platform::Clock::now()); }

// Binds texts to a statement prepared once for many rows, in order, and runs
// it. Inside a transaction of the database queue, any failure makes the
// caller roll back.
bool runWithTexts(platform::Statement& statement, std::initializer_list<std::string_view> values) {
  int index = 1;
  for (std::string_view value : values)
    if (!statement.bindText(index++, value)) return false;
  return statement.run().ok();
}

// Rows by the stamp of the preload walk that wrote them, so that the rows
// of other walks are found without reading the module's other rows.
bool createWalkIndex(platform::Db& db) {
  return db.execute("CREATE INDEX IF NOT EXISTS LISTDATA_WALK ON LISTDATA(module,scope,syncflag)");
}

}  // namespace

bool createListIndexes(platform::Db& db) {
  // Replacing a row looks it up by its address; without an index every
  // row of a page would scan the whole table. A page of the list is read
  // newest first: through the index on the time the reader walks to the
  // page's rows, where without it every row of the module is sorted first
  // (a middle page of 100,000 rows: half a second).
  return db.execute("CREATE INDEX IF NOT EXISTS LISTDATA_ITEM ON LISTDATA(module,scope,detail)") &&
         db.execute("CREATE INDEX IF NOT EXISTS LISTDATA_ORDER ON LISTDATA(module,scope,time)") &&
         createWalkIndex(db);
}

namespace {

// "... WHERE module = ? and scope = ?" with the optional narrowings of the
// list reads, each a bound value.
void narrowList(std::string& sql, platform::SqlValues& values, const std::string& detail,
                const std::string& keyword) {
  if (!detail.empty()) {
    sql += " and detail = ?";
    values.emplace_back(detail);
  }
  if (!keyword.empty()) {
    sql += " and subject like ?";
    values.emplace_back(keyword);
  }
}

}  // namespace

bool Session::isUnifiedListServer() const {
  return serverMajorVersion(config_.resultServerVersion()) >= 4;
}

std::string Session::listKeyFor3X(const std::string& module) {
  switch (groupOf(module)) {
    case ListGroup::Workflow: return "wfs";
    case ListGroup::Documents: return "docs";
    case ListGroup::AddressBook: return "userKvList";
    case ListGroup::Other: return "list";
  }
  return "list";
}

namespace {

// Converts the rows of one 3.x list. What every row shares (the picture
// address, the session parameter, the localised labels) is made once.
class RowConverter {
 public:
  RowConverter(const Session& data, const std::string& module)
      : group_(groupOf(module)),
        picturePage_(data.getBaseServerURL() + "downloadpic.do") {
    if (group_ == ListGroup::Workflow) {
      receiveTime_ = localized("Receivetime");
      processState_ = localized("Process state");
      founder_ = localized("Founder");
    }
    if (group_ == ListGroup::Workflow || group_ == ListGroup::Documents) {
      creationTime_ = localized("Creation time");
    }
    if (group_ == ListGroup::Documents) owner_ = localized("Owner");
  }

  // The row in the unified shape; the row itself goes under "old".
  Value convert(Value row) const {
    Value out = Value::object();
    switch (group_) {
      case ListGroup::Workflow: {
        const std::string creatorpic = text(row, "creatorpic");
        out["image"] = creatorpic.empty() ? "" : picture("url", creatorpic);
        copyField(out, "id", row, "wfid");
        copyField(out, "subject", row, "wftitle");
        copyField(out, "isnew", row, "isnew");
        out["description"] = "[" + text(row, "wftype") + "]  " + receiveTime_ + " : " +
                             text(row, "recivetime") + "  " + processState_ + " : " +
                             text(row, "status") + "  " + founder_ + " : " + text(row, "creator") +
                             "  " + creationTime_ + " : " + text(row, "createtime");
        copyField(out, "time", row, "recivetime");
        break;
      }
      case ListGroup::Documents: {
        const std::string docimg = text(row, "docimg");
        out["image"] = platform::intValue(docimg) > 0 ? picture("fileid", docimg) : "";
        copyField(out, "id", row, "docid");
        copyField(out, "subject", row, "docsubject");
        copyField(out, "isnew", row, "isnew");
        out["description"] = owner_ + ": " + text(row, "owner") + "   " + creationTime_ + " : " +
                             text(row, "createtime");
        copyField(out, "time", row, "createtime");
        break;
      }
      case ListGroup::AddressBook: {
        const std::string msgerurl = text(row, "msgerurl");
        out["image"] = msgerurl.empty() ? "" : picture("url", msgerurl);
        copyField(out, "id", row, "id");
        copyField(out, "subject", row, "lastname");
        out["isnew"] = "";
        out["description"] =
            "[ " + text(row, "jobtitle") + " ] " + text(row, "dept") + "/" + text(row, "subcom");
        out["time"] = "";
        break;
      }
      case ListGroup::Other:
        out["image"] = "";
        out["id"] = "";
        out["subject"] = "";
        out["isnew"] = "";
        out["description"] = "";
        out["time"] = "";
        break;
    }
    out["old"] = std::move(row);
    return out;
  }

 private:
  // downloadpic.do?<name>=<value>&thumbnail=0, the value escaped so "&" or
  // "#" in it stay inside the parameter. Rows are kept longer than a
  // session: the picture loader adds the key of the moment when it asks.
  std::string picture(const char* name, const std::string& value) const {
    return ServerUrl(picturePage_).add(name, value).add("thumbnail", "0").render("");
  }

  ListGroup group_;
  std::string picturePage_;
  std::string receiveTime_, processState_, founder_, creationTime_, owner_;
};

}  // namespace

Value Session::convert3XRow(const std::string& module, const Value& row) const {
  return RowConverter(*this, module).convert(row);
}

Value Session::getListDataFrom3X(const std::string& module, const std::string&,
                                    const std::string&, const Value& data) const {
  Value rows = Value::array();
  if (!data.is_object()) return rows;
  auto it = data.find(listKeyFor3X(module));
  if (it == data.end() || !it->is_array()) return rows;
  const RowConverter converter(*this, module);
  for (const Value& row : *it) rows.push_back(converter.convert(row));
  return rows;
}

Value Session::convert3XRows(const std::string& module, Value rows) const {
  Value out = Value::array();
  if (!rows.is_array()) return out;
  out.get_ref<Value::array_t&>().reserve(rows.size());
  const RowConverter converter(*this, module);
  for (Value& row : rows) out.push_back(converter.convert(std::move(row)));
  return out;
}

std::optional<Value> Session::getListData(const std::string&, const std::string& module,
                                             const std::string&, const std::string&,
                                             const std::string&, const std::string& json) const {
  if (json.empty()) return std::nullopt;
  Value reply = platform::parseJson(json);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  if (isUnifiedListServer()) return reply;
  return unifiedListReply(module, std::move(reply));
}

Value Session::unifiedListReply(const std::string& module, Value reply) const {
  if (!reply.is_object() || isUnifiedListServer()) return reply;
  // The reply is ours: its rows move into the converted rows' "old".
  const std::string key = listKeyFor3X(module);
  Value rows = Value::array();
  if (auto it = reply.find(key); it != reply.end()) {
    rows = convert3XRows(module, std::move(*it));
    reply.erase(key);
  }
  reply["list"] = std::move(rows);
  return reply;
}

namespace {

// Stores the rows of one page (see ListCache::updateListData); inside a
// transaction.
bool storeRows(platform::Db& db, const std::string& module, const std::string& scope, const std::string& flag,
               const Value& rows) {
  if (!createListIndexes(db)) return false;
  // A page holds up to a hundred rows and the preload writes many pages:
  // both statements are prepared once per page and bound per row.
  auto remove = db.prepare("DELETE FROM LISTDATA WHERE module = ? and scope = ? and detail = ? ");
  auto insert = db.prepare(
      "INSERT INTO LISTDATA(module,scope,detail,subject,description,isnew,"
      "imageurl,imagepath,time,synclasttime,syncflag) "
      "values(?,?,?,?,?,?,?,?,?,?,?)");
  if (!remove || !insert) return false;
  double writtenAt = -1;
  std::string written;
  for (const Value& row : rows) {
    const std::string id = text(row, "id");
    // The time of writing, formatted again only when the clock moved.
    if (const double at = platform::Clock::now(); at != writtenAt) {
      writtenAt = at;
      written = MobileUtils::getFormatterDate("", at);
    }
    if (!runWithTexts(*remove, {module, scope, id})) return false;
    if (!runWithTexts(*insert, {module, scope, id, text(row, "subject"), text(row, "description"),
                                text(row, "isnew"), text(row, "image"), "", text(row, "time"), written, flag})) {
      return false;
    }
  }
  return true;
}

// Removes the rows other walks wrote (see removeRowsOfOtherWalks). Through
// the index on the walk stamp each call touches only the rows it removes
// (all of them at the first call of a walk, none after), where
// "syncflag != ?" would read every row of the module each time: a walk of n
// rows would cost n * n / 100. "<" and ">" leave rows without a stamp alone,
// as "!=" does.
bool removeOtherWalks(platform::Db& db, const std::string& module, const std::string& scope,
                      const std::string& flag) {
  return createWalkIndex(db) &&
         db.execute("DELETE FROM LISTDATA WHERE module = ? and scope = ? and syncflag < ?", {module, scope, flag}) &&
         db.execute("DELETE FROM LISTDATA WHERE module = ? and scope = ? and syncflag > ?", {module, scope, flag});
}

}  // namespace

platform::Error ListCache::unavailable() const {
  return platform::Error(platform::Error::Code::Storage,
                         openError_.empty() ? "the list cache is not open" : openError_);
}

platform::Result<void> ListCache::updateListData(const std::string& module, const std::string& scope,
                                                 const std::string& flag, const Value& rows) {
  if (!rows.is_array() || rows.empty()) return platform::success();
  if (!queue_) return unavailable();
  return queue_->inTransaction([&](platform::Db& db) { return storeRows(db, module, scope, flag, rows); });
}

void ListCache::storeWalkPage(std::string module, std::string scope, std::string flag, Value rows,
                              bool removeOthers, Done done) {
  if (!queue_) {
    platform::dispatchMain([done = std::move(done), error = unavailable()] { if (done) done(error); });
    return;
  }
  auto* queue = queue_.get();  // the work holds the queue until it has run
  queue_->inDatabaseAsync(
      [queue, module = std::move(module), scope = std::move(scope), flag = std::move(flag), rows = std::move(rows),
       removeOthers](platform::Db&) -> platform::Result<void> {
        if (rows.is_array() && !rows.empty()) {
          auto stored =
              queue->inTransaction([&](platform::Db& db) { return storeRows(db, module, scope, flag, rows); });
          if (!stored) return stored;
        }
        // A failed clean-up leaves the rows of other walks for the next
        // walk; the page is stored.
        if (removeOthers)
          (void)queue->inTransaction([&](platform::Db& db) { return removeOtherWalks(db, module, scope, flag); });
        return platform::success();
      },
      std::move(done));
}

namespace {

// A page address as PAGEDATA keeps it: without the session key it was asked
// with (whichever key that was), so the row outlives the session and a
// later lookup finds it whatever the key of the moment.
std::string storedPageURL(const std::string& url) {
  std::optional<std::string> carried;
  return ServerUrl::fromText(url, &carried).cacheKey();
}

// Rows written by older versions still hold the key they were asked with.
constexpr const char* kKeyedURLPattern = "%sessionkey=%";

// Replaces the page of the module, scope and detail; inside a transaction.
bool storePageRow(platform::Db& db, const std::string& module, const std::string& scope, const std::string& detail,
                  const std::string& storedURL, const std::string& flag, const std::string& content) {
  const bool deleted =
      detail.empty()
          ? db.execute("DELETE FROM PAGEDATA WHERE module = ? and scope = ? and (detail is null or detail = '')",
                       {module, scope})
          : db.execute("DELETE FROM PAGEDATA WHERE module = ? and scope = ? and detail = ?", {module, scope, detail});
  return deleted && db.execute("INSERT INTO PAGEDATA(module,scope,detail,contenturl,content,synclasttime,"
                               "syncflag) values(?,?,?,?,?,?,?)",
                               {module, scope, detail, storedURL, content, now(), flag});
}

PageData pageOf(const platform::DbRow& row) {
  PageData page;
  page.ID = row.string("ID");
  page.module = row.string("module");
  page.scope = row.string("scope");
  page.detail = row.string("detail");
  page.content = row.string("content");
  page.contentURL = storedPageURL(row.string("contenturl"));
  page.syncLastTime = row.string("synclasttime");
  return page;
}

}  // namespace

platform::Result<void> ListCache::updatePageData(const std::string& module, const std::string& scope,
                                                 const std::string& detail, const std::string& url,
                                                 const std::string& flag, const std::string& content) {
  if (content.empty())
    return platform::Error(platform::Error::Code::RefusedInput, "an empty page is not kept");
  if (!queue_) return unavailable();
  return queue_->inTransaction([&](platform::Db& db) {
    return storePageRow(db, module, scope, detail, storedPageURL(url), flag, content);
  });
}

void ListCache::storePage(std::string module, std::string scope, std::string detail, std::string url,
                          std::string flag, std::string content, Done done) {
  if (content.empty() || !queue_) {
    platform::Error error = content.empty() ? platform::Error(platform::Error::Code::RefusedInput,
                                                              "an empty page is not kept")
                                            : unavailable();
    platform::dispatchMain([done = std::move(done), error = std::move(error)] { if (done) done(error); });
    return;
  }
  queue_->inTransactionAsync(
      [module = std::move(module), scope = std::move(scope), detail = std::move(detail),
       stored = storedPageURL(url), flag = std::move(flag), content = std::move(content)](platform::Db& db) {
        return storePageRow(db, module, scope, detail, stored, flag, content);
      },
      std::move(done));
}

namespace {

ListData listDataOf(const platform::DbRow& row) {
  ListData item;
  item.ID = row.string("ID");
  item.module = row.string("module");
  item.scope = row.string("scope");
  item.detail = row.string("detail");
  item.subject = row.string("subject");
  item.description = row.string("description");
  item.isNew = row.string("isnew");
  item.imageURL = row.string("imageurl");
  item.imagePath = row.string("imagepath");
  item.time = row.string("time");
  item.syncLastTime = row.string("synclasttime");
  return item;
}

// Runs `work` on the reader of `queue` (which sees what has been committed
// and never waits for the preload's writes); the first failed statement's
// error when `work` answers false.
platform::Result<void> readWith(platform::DatabaseQueue& queue, const std::function<bool(platform::Db&)>& work) {
  std::optional<platform::Error> failed;
  queue.inReader([&](platform::Db& db) {
    if (!work(db))
      failed = platform::Error(platform::Error::Code::Storage, "cannot read the list cache: " + db.lastError());
  });
  if (failed) return *failed;
  return platform::success();
}

}  // namespace

platform::Result<int> ListCache::getCount(const std::string& module, const std::string& scope,
                                          const std::string& detail, const std::string& keyword,
                                          const std::string& isnew) {
  if (!queue_) return unavailable();
  std::string sql = "SELECT count(0) FROM LISTDATA WHERE module = ? and scope = ?";
  platform::SqlValues values{module, scope};
  narrowList(sql, values, detail, keyword);
  if (!isnew.empty()) {
    sql += " and isnew = ?";
    values.emplace_back(isnew);
  }
  int count = 0;
  auto read = readWith(*queue_, [&](platform::Db& db) {
    return db.forEach(sql, values, [&](const platform::DbRow& row) {
      count = static_cast<int>(row.at(0).toInt());
      return false;
    });
  });
  if (!read) return read.error();
  return count;
}

platform::Result<std::vector<ListData>> ListCache::getList(const std::string& module, const std::string& scope,
                                                           const std::string& detail, int page, int size,
                                                           const std::string& keyword) {
  if (!queue_) return unavailable();
  std::string sql = "SELECT * FROM LISTDATA WHERE module = ? and scope = ?";
  platform::SqlValues values{module, scope};
  narrowList(sql, values, detail, keyword);
  // Walked through LISTDATA_ORDER, not sorted row by row.
  sql += " order by time desc";
  if (page > 0) {
    sql += " limit ? offset ?";
    values.emplace_back(static_cast<long long>(size < 0 ? 0 : size));
    values.emplace_back(static_cast<long long>(page - 1) * (size < 0 ? 0 : size));
  }
  std::vector<ListData> out;
  auto read = readWith(*queue_, [&](platform::Db& db) {
    return db.forEach(sql, values, [&](const platform::DbRow& row) {
      out.push_back(listDataOf(row));
      return true;
    });
  });
  if (!read) return read.error();
  return out;
}

platform::Result<PageData> ListCache::getPage(const std::string& module, const std::string& scope,
                                              const std::string& detail) {
  if (!queue_) return unavailable();
  std::string sql = "SELECT * FROM PAGEDATA WHERE module = ? and scope = ?";
  platform::SqlValues values{module, scope};
  if (!detail.empty()) {
    sql += " and detail = ?";
    values.emplace_back(detail);
  } else {
    sql += " and (detail is null or detail = '')";
  }
  sql += " limit 1";
  PageData page;
  auto read = readWith(*queue_, [&](platform::Db& db) {
    return db.forEach(sql, values, [&](const platform::DbRow& row) {
      page = pageOf(row);
      return false;
    });
  });
  if (!read) return read.error();
  return page;
}

platform::Result<PageData> ListCache::getPageWithURL(const std::string& url) {
  if (url.empty()) return PageData();
  if (!queue_) return unavailable();
  const std::string wanted = storedPageURL(url);
  // The newest row of that address; rows of older versions hold a key of
  // their own and are compared without it.
  const std::string sql =
      "SELECT * FROM PAGEDATA WHERE contenturl = ? OR contenturl LIKE ? ORDER BY ID DESC";
  PageData page;
  auto read = readWith(*queue_, [&](platform::Db& db) {
    return db.forEach(sql, {wanted, std::string(kKeyedURLPattern)}, [&](const platform::DbRow& row) {
      if (storedPageURL(row.string("contenturl")) != wanted) return true;
      page = pageOf(row);
      return false;
    });
  });
  if (!read) return read.error();
  return page;
}

platform::Result<void> ListCache::removeRowsOfOtherWalks(const std::string& module, const std::string& scope,
                                                         const std::string& flag) {
  if (!queue_) return unavailable();
  return queue_->inTransaction([&](platform::Db& db) { return removeOtherWalks(db, module, scope, flag); });
}

void ListCache::open(const std::string& path) {
  queue_.reset();
  openError_.clear();
  auto opened = platform::DatabaseQueue::open(path, platform::DatabaseQueue::Options{.writeAheadLog = true});
  if (opened) queue_ = std::move(*opened);
  else openError_ = opened.error().message();
}

// ---------------------------------------------------------------------------
// The session's names for the cache

platform::Result<void> Session::updateListData(const std::string& module, const std::string& scope,
                                                  const std::string&, const std::string& flag, const Value& rows) {
  return listCache_.updateListData(module, scope, flag, rows);
}

platform::Result<void> Session::updatePageData(const std::string& module, const std::string& scope,
                                                  const std::string& detail, const std::string& url,
                                                  const std::string& flag, const std::string& content) {
  return listCache_.updatePageData(module, scope, detail, url, flag, content);
}

platform::Result<int> Session::getCount(const std::string& module, const std::string& scope,
                                           const std::string& detail, const std::string& keyword,
                                           const std::string& isnew) {
  return listCache_.getCount(module, scope, detail, keyword, isnew);
}

platform::Result<std::vector<ListData>> Session::getList(const std::string& module, const std::string& scope,
                                                            const std::string& detail, int page, int size,
                                                            const std::string& keyword) {
  return listCache_.getList(module, scope, detail, page, size, keyword);
}

platform::Result<PageData> Session::getPage(const std::string& module, const std::string& scope,
                                               const std::string& detail) {
  return listCache_.getPage(module, scope, detail);
}

platform::Result<PageData> Session::getPageWithURL(const std::string& url) {
  return listCache_.getPageWithURL(url);
}

}  // namespace nimbra
