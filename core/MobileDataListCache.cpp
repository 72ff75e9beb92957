// Module list replies in one shape, and the per-user list and page cache
// (LISTDATA and PAGEDATA of "nimbra.db").
//
// Every value reaches SQLite bound, never pasted into the statement, so a
// quote in a keyword, a detail or an id cannot change what runs.
#include <initializer_list>
#include <string_view>
#include <utility>

#include "core/MobileDataListCache.h"

#include "core/MobileData.h"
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

bool MobileData::isUnifiedListServer() const {
  return serverMajorVersion(config_.resultServerVersion()) >= 4;
}

std::string MobileData::listKeyFor3X(const std::string& module) {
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
  RowConverter(const MobileData& data, const std::string& module)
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

Value MobileData::convert3XRow(const std::string& module, const Value& row) const {
  return RowConverter(*this, module).convert(row);
}

Value MobileData::getListDataFrom3X(const std::string& module, const std::string&,
                                    const std::string&, const Value& data) const {
  Value rows = Value::array();
  if (!data.is_object()) return rows;
  auto it = data.find(listKeyFor3X(module));
  if (it == data.end() || !it->is_array()) return rows;
  const RowConverter converter(*this, module);
  for (const Value& row : *it) rows.push_back(converter.convert(row));
  return rows;
}

Value MobileData::convert3XRows(const std::string& module, Value rows) const {
  Value out = Value::array();
  if (!rows.is_array()) return out;
  out.get_ref<Value::array_t&>().reserve(rows.size());
  const RowConverter converter(*this, module);
  for (Value& row : rows) out.push_back(converter.convert(std::move(row)));
  return out;
}

std::optional<Value> MobileData::getListData(const std::string&, const std::string& module,
                                             const std::string&, const std::string&,
                                             const std::string&, const std::string& json) const {
  if (json.empty()) return std::nullopt;
  Value reply = platform::parseJson(json);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  if (isUnifiedListServer()) return reply;
  return unifiedListReply(module, std::move(reply));
}

Value MobileData::unifiedListReply(const std::string& module, Value reply) const {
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

bool ListCache::updateListData(const std::string& module, const std::string& scope,
                               const std::string& flag, const Value& rows) {
  if (!rows.is_array() || rows.empty()) return true;
  if (!queue_) return false;
  return queue_->inTransaction([&](platform::Db& db) {
    // Replacing a row looks it up by its address; without an index every
    // row of a page would scan the whole table.
    if (!db.execute("CREATE INDEX IF NOT EXISTS LISTDATA_ITEM ON LISTDATA(module,scope,detail)") ||
        !createWalkIndex(db)) {
      return false;
    }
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
                                  text(row, "isnew"), text(row, "image"), "", text(row, "time"),
                                  written, flag})) {
        return false;
      }
    }
    return true;
  });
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

bool ListCache::updatePageData(const std::string& module, const std::string& scope,
                                const std::string& detail, const std::string& url,
                                const std::string& flag, const std::string& content) {
  if (content.empty()) return false;
  if (!queue_) return false;
  const std::string stored = storedPageURL(url);
  return queue_->inTransaction([&](platform::Db& db) {
    bool deleted =
        detail.empty()
            ? db.execute("DELETE FROM PAGEDATA WHERE module = ? and scope = ? and "
                         "(detail is null or detail = '')",
                         {module, scope})
            : db.execute("DELETE FROM PAGEDATA WHERE module = ? and scope = ? and detail = ?",
                         {module, scope, detail});
    if (!deleted) return false;
    return db.execute("INSERT INTO PAGEDATA(module,scope,detail,contenturl,content,synclasttime,"
                      "syncflag) values(?,?,?,?,?,?,?)",
                      {module, scope, detail, stored, content, now(), flag});
  });
}

int ListCache::getCount(const std::string& module, const std::string& scope,
                         const std::string& detail, const std::string& keyword,
                         const std::string& isnew) {
  if (!queue_) return 0;
  std::string sql = "SELECT count(0) FROM LISTDATA WHERE module = ? and scope = ?";
  platform::SqlValues values{module, scope};
  narrowList(sql, values, detail, keyword);
  if (!isnew.empty()) {
    sql += " and isnew = ?";
    values.emplace_back(isnew);
  }
  int count = 0;
  // A read: nothing to commit, and a failed read leaves the count at 0.
  (void)queue_->inTransaction([&](platform::Db& db) {
    if (auto first = db.scalar(sql, values)) count = static_cast<int>(first->toInt());
    return true;
  });
  return count;
}

std::vector<ListData> ListCache::getList(const std::string& module, const std::string& scope,
                                          const std::string& detail, int page, int size,
                                          const std::string& keyword) {
  std::vector<ListData> out;
  if (!queue_) return out;
  std::string sql = "SELECT * FROM LISTDATA WHERE module = ? and scope = ?";
  platform::SqlValues values{module, scope};
  narrowList(sql, values, detail, keyword);
  sql += " order by time desc";
  if (page > 0) {
    sql += " limit ? offset ?";
    values.emplace_back(static_cast<long long>(size < 0 ? 0 : size));
    values.emplace_back(static_cast<long long>(page - 1) * (size < 0 ? 0 : size));
  }
  // A read: nothing to commit, and a failed read leaves the list as read.
  (void)queue_->inTransaction([&](platform::Db& db) {
    (void)db.forEach(sql, values, [&](const platform::DbRow& row) {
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
      out.push_back(std::move(item));
      return true;
    });
    return true;
  });
  return out;
}

PageData ListCache::getPage(const std::string& module, const std::string& scope,
                             const std::string& detail) {
  PageData page;
  if (!queue_) return page;
  std::string sql = "SELECT * FROM PAGEDATA WHERE module = ? and scope = ?";
  platform::SqlValues values{module, scope};
  if (!detail.empty()) {
    sql += " and detail = ?";
    values.emplace_back(detail);
  } else {
    sql += " and (detail is null or detail = '')";
  }
  sql += " limit 1";
  // A read: nothing to commit, and a failed read leaves the page empty.
  (void)queue_->inTransaction([&](platform::Db& db) {
    (void)db.forEach(sql, values, [&](const platform::DbRow& row) {
      page = pageOf(row);
      return false;
    });
    return true;
  });
  return page;
}

PageData ListCache::getPageWithURL(const std::string& url) {
  PageData page;
  if (!queue_ || url.empty()) return page;
  const std::string wanted = storedPageURL(url);
  // The newest row of that address; rows of older versions hold a key of
  // their own and are compared without it.
  const std::string sql =
      "SELECT * FROM PAGEDATA WHERE contenturl = ? OR contenturl LIKE ? ORDER BY ID DESC";
  // A read: nothing to commit, and a failed read leaves the page empty.
  (void)queue_->inTransaction([&](platform::Db& db) {
    (void)db.forEach(sql, {wanted, std::string(kKeyedURLPattern)}, [&](const platform::DbRow& row) {
      if (storedPageURL(row.string("contenturl")) != wanted) return true;
      page = pageOf(row);
      return false;
    });
    return true;
  });
  return page;
}

bool ListCache::removeRowsOfOtherWalks(const std::string& module, const std::string& scope,
                                       const std::string& flag) {
  if (!queue_) return false;
  // The preload asks for this after every page of a walk. Through the index
  // on the walk stamp each call touches only the rows it removes (all of
  // them at the first call of a walk, none after), where "syncflag != ?"
  // would read every row of the module each time: a walk of n rows would
  // cost n * n / 100. "<" and ">" leave rows without a stamp alone, as
  // "!=" does.
  return queue_->inTransaction([&](platform::Db& db) {
    return createWalkIndex(db) &&
           db.execute("DELETE FROM LISTDATA WHERE module = ? and scope = ? and syncflag < ?",
                      {module, scope, flag}) &&
           db.execute("DELETE FROM LISTDATA WHERE module = ? and scope = ? and syncflag > ?",
                      {module, scope, flag});
  });
}

void ListCache::open(const std::string& path) {
  queue_.reset();
  queue_ = platform::DatabaseQueue::open(path);
}

// ---------------------------------------------------------------------------
// The data object's names for the cache

bool MobileData::updateListData(const std::string& module, const std::string& scope,
                                const std::string&, const std::string& flag, const Value& rows) {
  return listCache_.updateListData(module, scope, flag, rows);
}

bool MobileData::updatePageData(const std::string& module, const std::string& scope,
                                const std::string& detail, const std::string& url,
                                const std::string& flag, const std::string& content) {
  return listCache_.updatePageData(module, scope, detail, url, flag, content);
}

int MobileData::getCount(const std::string& module, const std::string& scope,
                         const std::string& detail, const std::string& keyword,
                         const std::string& isnew) {
  return listCache_.getCount(module, scope, detail, keyword, isnew);
}

std::vector<ListData> MobileData::getList(const std::string& module, const std::string& scope,
                                          const std::string& detail, int page, int size,
                                          const std::string& keyword) {
  return listCache_.getList(module, scope, detail, page, size, keyword);
}

PageData MobileData::getPage(const std::string& module, const std::string& scope,
                             const std::string& detail) {
  return listCache_.getPage(module, scope, detail);
}

PageData MobileData::getPageWithURL(const std::string& url) { return listCache_.getPageWithURL(url); }

}  // namespace nimbra
