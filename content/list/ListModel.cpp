#include "content/list/ListModel.h"

#include <algorithm>

#include "core/Session.h"
#include "core/ModuleAddress.h"
#include "core/NetAccess.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/ValueReading.h"

namespace nimbra {

using platform::Value;

namespace {

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

bool isWorkflowModule(int module) { return module == 1 || module == 7 || module == 8 || module == 9 || module == 10; }

// The address book and the chat module: rows in the server's order, and no
// item pages to fetch ahead.
bool keepsServerOrder(const std::string& module) { return module == "6" || module == "12"; }

// A row's "old" (the row as the server sent it), null when it has none.
const Value& oldOf(const Value& row) {
  static const Value none;
  if (!row.is_object()) return none;
  auto it = row.find("old");
  return it == row.end() ? none : *it;
}

}  // namespace

ListModel::ListModel() = default;

ListModel::~ListModel() {
  // A cancel may end the call at once: its completion must find nobody.
  weakFactory_.invalidateWeakPtrs();
  observer_ = nullptr;
  ContentServer::cancel(loadCall_);
}

// ---------------------------------------------------------------------------
// Loads

void ListModel::load(const std::string& range, const std::string& detail) {
  platform::assertMainThread("ListModel::load");
  // A next page still out when a newer load starts never arrives: the page
  // it asked for is asked again by the next "2" load.
  if (isLoading_ && refreshRange_ == kNextPage && pageIndex_)
    pageIndex_ = std::to_string(platform::intValue(*pageIndex_) - 1);
  isLoading_ = true;
  refreshDetail_ = detail;
  refreshRange_ = range;

  std::string page = "1";
  if (range != kOneRow) {
    if (!pageIndex_ || platform::intValue(*pageIndex_) < 1 || range == kFirstPage) pageIndex_ = "1";
    if (range == kNextPage) pageIndex_ = std::to_string(platform::intValue(*pageIndex_) + 1);
    page = *pageIndex_;
  } else {
    dropPrefetchedPage(detail);
  }

  ContentServer::ListQuery query;
  query.address = address;
  query.detail = detail;
  query.page = page;
  query.keyword = keyword;
  // A module whose first page was preloaded may be answered from the
  // download cache while that copy is fresh; a single row always asks.
  query.fromCache = answersFromCache(range);

  // The newest load is the only one whose reply counts; the one before it
  // is cancelled (its completion, and any late reply, find another number).
  const Load current{++loadSerial_, range, detail, page};
  ContentServer::cancel(std::exchange(loadCall_, 0));
  auto weak = weakFactory_.weak();
  loadCall_ = server_.loadListPage(query, [weak, current](platform::Result<ContentServer::ListAnswer> answer) {
    if (ListModel* model = weak.get()) model->takeReply(current, std::move(answer));
  });
}

bool ListModel::answersFromCache(const std::string& range) const {
  if (range == kOneRow) return false;
  auto stamps = NetAccess::globalCache()->objectForKey(kPreloadStampsKey);
  if (!stamps || !stamps->is_object()) return false;
  return !str(*stamps, address.preloadStampKey().c_str()).empty();
}

bool ListModel::loadNextPageIfDue() {
  if (isLoading_ || !isHasNext_) return false;
  load(kNextPage, "0");
  return true;
}

void ListModel::takeReply(const Load& current, platform::Result<ContentServer::ListAnswer> answer) {
  if (current.serial != loadSerial_ || !isLoading_) return;  // a newer load, or this one ended
  loadCall_ = 0;
  // Any failure (no answer, an error page, a session the recovery could
  // not renew, a list the client cannot read) leaves the rows as they are.
  if (!answer) {
    const platform::Error& failure = answer.error();
    loadFailed(current, failure.is(platform::Error::Code::Cancelled) ? "" : failure.message());
    return;
  }
  const Value& list = answer->list;
  if (current.range != kOneRow) isHasNext_ = answer->hasNext;
  const size_t shownBefore = rows_.is_array() ? rows_.size() : 0;
  rows_ = merged(std::move(rows_), current.range, current.detail, moduleText(), list.is_null() ? nullptr : &list);
  // A next page that adds no row ends the paging, whatever it says of
  // another: a server that always says "ishavenext" would otherwise be asked
  // page after page without end.
  if (current.range == kNextPage && rows_.size() <= shownBefore) isHasNext_ = false;
  setLastUpdateTime(platform::Clock::now());
  // An envelope the server wrote still holds the list's state; its words
  // are said.
  endLoad(true, answer->notice);
}

void ListModel::loadFailed(const Load& current, const std::string& reason) {
  // A next page that never came is asked for again by the next "2" load,
  // not skipped.
  if (current.range == kNextPage && pageIndex_ == current.page)
    pageIndex_ = std::to_string(platform::intValue(current.page) - 1);
  endLoad(false, reason);
}

void ListModel::endLoad(bool gotReply, const std::string& notice) {
  isLoading_ = false;
  if (observer_) observer_->listLoadEnded(gotReply, notice);
}

Value ListModel::merged(Value rows, const std::string& range, const std::string& detail, const std::string& module,
                        const Value* list) {
  const bool haveRows = list && list->is_array();
  auto withId = [](const std::string& id) { return [id](const Value& row) { return str(row, "id") == id; }; };
  if (range == kFirstPage) return haveRows ? *list : Value::array();
  if (range == kNextPage) {
    if (haveRows) {
      for (const Value& row : *list) {
        auto it = std::find_if(rows.begin(), rows.end(), withId(str(row, "id")));
        if (it != rows.end())
          *it = row;
        else
          rows.push_back(row);
      }
    }
    if (!keepsServerOrder(module)) {
      std::stable_sort(rows.begin(), rows.end(), [](const Value& a, const Value& b) {
        const std::string ta = str(a, "time"), tb = str(b, "time");
        if (ta != tb) return ta > tb;
        return str(a, "id") > str(b, "id");
      });
    }
    return rows;
  }
  if (range == kOneRow && haveRows) {
    auto shown = std::find_if(rows.begin(), rows.end(), withId(detail));
    if (list->empty()) {
      if (shown != rows.end()) rows.erase(shown);
    } else {
      auto fresh = std::find_if(list->begin(), list->end(), withId(detail));
      if (shown != rows.end() && fresh != list->end()) *shown = *fresh;
    }
  }
  return rows;
}

void ListModel::setLastUpdateTime(double date) {
  lastUpdateTime_ = date;
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // A date that cannot be kept only costs the header its label.
  (void)defaults.setDouble(date, moduleText() + scopeText());
  defaults.synchronize();
}

std::optional<double> ListModel::storedUpdateTime() const {
  auto stored = platform::UserDefaults::standardUserDefaults().objectForKey(moduleText() + scopeText());
  if (!stored || !stored->is_number()) return std::nullopt;
  return stored->get<double>();
}

// ---------------------------------------------------------------------------
// Item pages fetched ahead

ModuleAddress ListModel::addressOfRowItem(const Value& row) const {
  ModuleAddress item = address;
  item.detail = str(row, "id");
  item.subject.reset();
  return item;
}

bool ListModel::hasPrefetchedPage(const Value& row) const {
  auto it = cacheDict_.find(cacheKeyForRow(row));
  return it != cacheDict_.end() && !it->second.empty();
}

void ListModel::forgetPrefetchedPages() {
  cacheDict_.clear();
  if (observer_) observer_->prefetchedPagesChanged();
}

void ListModel::prefetch(size_t index) {
  Session& data = Session::current();
  if (data.config().resultServerPreload() != "1") return;
  if (index >= rows_.size() || keepsServerOrder(moduleText())) return;
  const Value& row = rows_[index];
  const std::string key = cacheKeyForRow(row);
  if (hasPrefetchedPage(row) || prefetching_.count(key)) return;  // kept, or asked for already

  const uint64_t serial = ++prefetchSerial_;
  prefetching_.insert(key);
  auto weak = weakFactory_.weak();
  (void)server_.fetchRowPage(addressOfRowItem(row), [weak, key, serial](platform::Result<std::string> page) {
    if (ListModel* model = weak.get()) model->takePage(key, serial, std::move(page));
  });
}

void ListModel::dropPrefetchedPage(const std::string& id) {
  // The row is fetched again, so is its item page: the process screen must
  // not open the copy prefetched before the change.
  const std::string key = cacheKeyForRow(Value{{"id", id}});
  cacheDict_.erase(key);
  prefetching_.erase(key);
  prefetchValidFrom_[key] = prefetchSerial_ + 1;
  if (observer_) observer_->prefetchedPagesChanged();
}

void ListModel::takePage(const std::string& key, uint64_t serial, platform::Result<std::string> page) {
  if (auto valid = prefetchValidFrom_.find(key); valid != prefetchValidFrom_.end() && serial < valid->second) {
    return;  // asked for before the row changed; its successor is the one that counts
  }
  // Whatever the reason (no answer, an error page, an envelope, a session
  // that could not be renewed), the page is tried again the next time the
  // row is shown.
  prefetching_.erase(key);
  if (!page) return;
  const std::string& text = *page;
  if (text.empty() || key.empty()) return;
  cacheDict_[key] = text;
  // Without the global copy the form only loses its head start.
  (void)NetAccess::globalCache()->setString(text, key);
  if (observer_) observer_->prefetchedPagesChanged();
}

// ---------------------------------------------------------------------------
// Opening a row

ListModel::Road ListModel::roadOf(const std::string& module, const std::string& id, double serverVersion) {
  const int code = platform::intValue(module);
  if (isWorkflowModule(code)) return id == "-1" ? Road::LinkPage : Road::ProcessScreen;
  if (code == 6 && serverVersion > 4.5) return Road::PersonCard;
  return Road::ItemPage;
}

ListModel::Road ListModel::roadOf(size_t index) const {
  if (index >= rows_.size()) return Road::Nothing;
  const double version = Session::serverVersionNumber(Session::current().config().version());
  return roadOf(moduleText(), str(rows_[index], "id"), version);
}

void ListModel::open(size_t index) {
  if (index >= rows_.size()) return;
  address.detail = str(rows_[index], "id");
  subject = str(rows_[index], "subject");
}

bool ListModel::opensItem(const std::string& id, const std::string& openDetail) {
  return id != openDetail || platform::intValue(openDetail) == 0;
}

bool ListModel::opensItem(size_t index) const {
  return index < rows_.size() && opensItem(str(rows_[index], "id"), detailText());
}

Value ListModel::addressOfRow(const Value& row) const {
  ModuleAddress where = address;
  where.subject.reset();
  if (row.contains("subject")) where.subject = subject;
  Value address = where.toDictionary();
  const Value& old = oldOf(row);
  if (!old.is_null()) address["data"] = old;
  return address;
}

ListModel::Avatar ListModel::avatarOf(const std::string& module, const Value& row) {
  const std::string image = str(row, "image");
  if (image.rfind("http", 0) == 0) return {Avatar::Source::Address, image};
  if (!image.empty()) return {Avatar::Source::ServerPath, image};
  // No picture of its own: the module's.
  if (module == "1" || module == "7" || module == "8" || module == "9" || module == "10")
    return {Avatar::Source::Picture, "icon_user.png"};
  if (module == "2" || module == "3") return {Avatar::Source::Picture, "icon_default.png"};
  if (module == "12") return {Avatar::Source::Picture, "main_user_avatar.png"};
  if (module == "6") {
    // The address book by the person's sex, as the server sent the row.
    const Value& old = oldOf(row);
    const Value sex = old.is_object() && old.contains("sex") ? old["sex"] : Value();
    if (sex.is_number() || sex.is_string()) {
      // Range-checked: 4294967297 is not 1, and 1e300 is no value.
      const std::optional<long long> value = sex.is_number()
                                                 ? platform::wholeNumberOf(sex)
                                                 : std::optional<long long>(platform::intValue(sex.get<std::string>()));
      if (value == 1) return {Avatar::Source::Picture, "icon_w.jpeg"};
      if (value == 0) return {Avatar::Source::Picture, "main_user_avatar.png"};
    }
  }
  return {};
}

}  // namespace nimbra
