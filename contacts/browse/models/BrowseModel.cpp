#include "contacts/browse/models/BrowseModel.h"

#include <algorithm>
#include <utility>

#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "core/text/DYUtility.h"

namespace nimbra::contacts {

using platform::Value;

namespace {

constexpr std::string_view kSeparator = "@@TYLLKFGF@@";

std::vector<std::string> cut(const std::string& text, std::string_view separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::vector<std::string> cutLink(const std::string& text) {
  return cut(text, text.find(kSeparator) != std::string::npos ? kSeparator : std::string_view(":"));
}

bool holdsId(const BrowseRows& rows, const std::string& id) {
  return std::any_of(rows.begin(), rows.end(), [&](const Value& row) { return browseRowId(row) == id; });
}

// Appends the rows of `page` that `to` does not list yet.
void appendNew(BrowseRows& to, const BrowseRows& page) {
  for (const Value& row : page)
    if (!holdsId(to, browseRowId(row))) to.push_back(row);
}

}  // namespace

std::string browseRowId(const Value& row) {
  if (!row.is_object() || !row.contains("id")) return "";
  const Value& id = row["id"];
  if (id.is_string() || id.is_number() || id.is_boolean()) return platform::textOf(id);
  return id.is_null() ? "" : id.dump();
}

// ---------------------------------------------------------------------------
// The link

BrowseLink BrowseLink::read(const std::string& link) {
  BrowseLink out;
  // The options are read from the link with its escapes undone; the server
  // page and the preset ids from the link as it came, so that each is
  // unescaped exactly once.
  const auto decoded = platform::url::unescape(link);
  const std::vector<std::string> fields = cutLink(decoded ? *decoded : link);
  const std::vector<std::string> raw = cutLink(link);
  out.fieldCount = fields.size();
  if (!out.usable()) return out;
  out.requestPath = raw.size() > 2 ? raw[2] : fields[2];
  out.isSingleSelection = fields[3];
  if (fields.size() > 8) out.title = DYUtility::URLDecodedString(fields[8]);
  const std::string presets = raw.size() > 4 ? raw[4] : fields[4];
  if (!presets.empty())
    for (const std::string& id : cut(presets, ","))
      // An id whose escapes are no text can name no row.
      if (auto unescaped = DYUtility::URLDecodedString(id)) out.presetIds.push_back(*unescaped);
  return out;
}

// ---------------------------------------------------------------------------
// The list

BrowseListModel::BrowseListModel(BrowseLink link) : link_(std::move(link)) {}

BrowseListModel::~BrowseListModel() { close(); }

void BrowseListModel::send(const Ask& asked) {
  if (closed_ || !link_.usable()) return;
  auto weak = weakFactory_.weak();
  auto ended = std::make_shared<bool>(false);
  const uint64_t call =
      server_.page(link_.requestPath, asked.page, asked.keyword, [weak, asked, ended](platform::Result<BrowsePage> page) {
        *ended = true;
        BrowseListModel* model = weak.get();
        // A cancelled call still ends, but never reaches a closed list.
        if (!model || !model->calls_.erase(asked.serial) || model->closed_) return;
        const bool fromMoreRow = model->moreAsks_.erase(asked.serial) > 0;
        const Outcome outcome = model->replied(asked, page);
        // A page the more row could not get is asked again once the user
        // has moved the list, not at the next redraw.
        if (fromMoreRow && outcome.kind != Outcome::Rows) model->moreHeld_ = true;
        if (model->listener_) model->listener_(asked, outcome);
      });
  if (!*ended) calls_[asked.serial] = call;
}

void BrowseListModel::close() {
  if (closed_) return;
  closed_ = true;
  auto calls = std::move(calls_);
  calls_.clear();
  for (const auto& [serial, call] : calls) BrowseServer::cancel(call);
}

std::optional<BrowseListModel::Ask> BrowseListModel::moreRowInSight() {
  if (moreHeld_ || closed_) return std::nullopt;
  auto asked = moreRowShown();
  if (!asked) return std::nullopt;
  moreAsks_.insert(asked->serial);
  send(*asked);
  return asked;
}

BrowseListModel::Ask BrowseListModel::ask(std::string page, std::string keyword, bool append) {
  ++running_;
  isDrag_ = false;
  return Ask{++serial_, std::move(page), std::move(keyword), append};
}

BrowseListModel::Ask BrowseListModel::firstPage() {
  overlay_ = true;
  return ask("1", "", false);
}

BrowseListModel::Ask BrowseListModel::reload() { return ask("1", "", false); }

std::optional<BrowseListModel::Ask> BrowseListModel::moreRowShown() {
  if (hasNext() != "1" || isLoading()) return std::nullopt;
  // A search pages on through its own rows.
  if (isSearch_) return ask(nextPage(), keyWordstr_, true);
  return ask(nextPage(), "", false);
}

BrowseListModel::Ask BrowseListModel::pullDown() {
  reloading_ = true;
  if (isSearch_) {
    ++keyPageNo_;
    return ask(std::to_string(keyPageNo_), keyWordstr_, true);
  }
  ++listPage_;
  return ask(std::to_string(listPage_), "", false);
}

void BrowseListModel::searchTextChanged(const std::string& text) {
  if (!text.empty()) {
    isSearch_ = true;
    return;
  }
  listPage_ = 0;
  isSearch_ = false;
  data_ = dataAlias_;
}

BrowseListModel::Ask BrowseListModel::searchPressed(const std::string& text) {
  if (text != keyWordstr_) {
    keyPageNo_ = 1;
    keyWordstr_ = text;
  }
  return ask(std::to_string(keyPageNo_), keyWordstr_, false);
}

BrowseListModel::Ask BrowseListModel::returnPressed(const std::string& text) {
  keyWordstr_ = text;
  return ask(std::to_string(keyPageNo_), keyWordstr_, false);
}

void BrowseListModel::scrolled() {
  moreHeld_ = false;
  if (isSearch_) isDrag_ = true;
}

BrowseListModel::Outcome BrowseListModel::replied(const Ask& asked, const platform::Result<BrowsePage>& reply) {
  // Whatever came, the request is over and the overlay goes.
  if (running_ > 0) --running_;
  overlay_ = false;
  Outcome outcome;
  if (!reply) {
    // A cancelled request says nothing; an expired session is the list's
    // own read error too (these pages ask for no session).
    if (!reply.error().is(platform::Error::Code::Cancelled)) outcome = {Outcome::ReadError, reply.error().message()};
  } else if (!reply->blank) {
    const BrowsePage& page = *reply;
    Paging paging{page.hasNext, page.nextPage};
    if (!asked.keyword.empty()) {
      // A search's page counts only while that search is shown.
      if (isSearch_ && asked.keyword == keyWordstr_) {
        if (!asked.append && !isDrag_) data_.clear();
        appendNew(data_, page.rows);
        searchPaging_ = std::move(paging);
      }
    } else {
      appendNew(dataAlias_, page.rows);
      if (!isSearch_) appendNew(data_, page.rows);
      listPaging_ = std::move(paging);
      tableShown_ = true;
    }
    outcome.kind = Outcome::Rows;
  }
  applyPresets();
  return outcome;
}

void BrowseListModel::applyPresets() {
  // A preset chooses its row once, when the row first arrives: a row the
  // user has unchosen since stays unchosen. The choice mode does not limit
  // the presets.
  for (const BrowseRows* rows : {&data_, &dataAlias_})
    for (const Value& row : *rows) {
      const std::string id = browseRowId(row);
      if (!arrived_.insert(id).second) continue;
      if (std::find(link_.presetIds.begin(), link_.presetIds.end(), id) == link_.presetIds.end()) continue;
      if (std::find(selected_->begin(), selected_->end(), row) == selected_->end()) selected_->push_back(row);
    }
}

// ---------------------------------------------------------------------------
// The choice

void BrowseListModel::choose(size_t row) {
  if (row >= data_.size()) return;  // the more row takes no touch
  const Value chosen = data_[row];
  const std::string id = browseRowId(chosen);
  auto same = std::find_if(selected_->begin(), selected_->end(),
                           [&](const Value& picked) { return browseRowId(picked) == id; });
  if (same != selected_->end()) {
    selected_->erase(same);
    return;
  }
  if (link_.singleChoice()) selected_->clear();
  selected_->push_back(chosen);
}

bool BrowseListModel::isChosen(const Value& row) const { return holdsId(*selected_, browseRowId(row)); }

std::vector<std::string> BrowseListModel::getSelectedID() const {
  std::vector<std::string> ids;
  for (const Value& row : *selected_) ids.push_back(browseRowId(row));
  return ids;
}

Value BrowseListModel::answer() const {
  Value rows = Value::array();
  for (const Value& row : *selected_) rows.push_back(row);
  return rows;
}

std::string BrowseListModel::moreRowText() const {
  if (isLoading() || hasNext() == "1") return platform::localizedString("Loading");
  // One row is "1 item", not "1 items" (languages without a plural say it alike).
  return platform::localizedString("PreTotalinfor") + " " + std::to_string(data_.size()) + " " +
         platform::localizedString(data_.size() == 1 ? "SufTotalinforOne" : "SufTotalinfor");
}

// ---------------------------------------------------------------------------
// The review list

BrowseReviewModel::BrowseReviewModel(std::shared_ptr<BrowseRows> chosen)
    : chosen_(chosen ? std::move(chosen) : std::make_shared<BrowseRows>()) {
  refresh();
}

void BrowseReviewModel::refresh() {
  if (text_.empty()) {
    rows_ = *chosen_;
    return;
  }
  rows_.clear();
  for (const Value& row : *chosen_)
    if (platform::containsInsensitive(platform::stringOf(row, "show1"), text_)) rows_.push_back(row);
}

void BrowseReviewModel::filter(const std::string& text) {
  text_ = text;
  refresh();
}

void BrowseReviewModel::remove(size_t row) {
  if (row >= rows_.size()) return;
  const Value gone = rows_[row];
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  auto it = std::find(chosen_->begin(), chosen_->end(), gone);
  if (it != chosen_->end()) chosen_->erase(it);
}

void BrowseReviewModel::move(size_t from, size_t to) {
  if (from >= rows_.size() || to >= rows_.size() || from == to) return;
  Value moved = rows_[from];
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  // Under a filter only the rows shown are in order; the answer keeps its.
  if (!isFiltering()) *chosen_ = rows_;
}

void BrowseReviewModel::clearAll() {
  chosen_->clear();
  rows_.clear();
  cleared_ = true;
}

std::string BrowseReviewModel::countTitle() const {
  return platform::localizedString("Selected(") + std::to_string(chosen_->size()) + ")";
}

}  // namespace nimbra::contacts
