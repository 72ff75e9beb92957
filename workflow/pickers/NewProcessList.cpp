/*
 * Turns the server's answers into the rows on display, edits those rows in place as types open and
 * close, and keeps answers by keyword. A question goes out through ask and its answer comes in
 * through receive; search and textChanged either bring a kept list back or return the keyword the
 * caller must ask with. The shown list and its kept entry are one shared object, so a change made
 * by tap is seen through both.
 */
#include "workflow/pickers/NewProcessList.h"

#include <algorithm>
#include <utility>


namespace nimbra::workflow {


void NewProcessList::ask(const std::string& keyword, std::function<void(const platform::Result<void>&)> done) {
  // Raised before the old call is cancelled, so a callback that runs during the cancel already
  // holds a stale serial and is dropped.
  const uint64_t serial = ++serial_;
  server_.cancel(std::exchange(call_, 0));
  auto weak = weakFactory_.weak();
  // Shared with the callback, which may run before newProcesses returns. Storing the id of a call
  // already over would leave asking() true with nothing out.
  auto ended = std::make_shared<bool>(false);
  const std::string keyWord = keyword.empty() ? std::string(kFullList) : keyword;
  const uint64_t call =
      server_.newProcesses(keyword, [weak, serial, ended, keyWord, done = std::move(done)](platform::Result<NewProcessRows> answer) {
        *ended = true;
        NewProcessList* list = weak.get();
        if (!list || serial != list->serial_) return;
        list->call_ = 0;
        if (!answer) {
          if (!answer.error().is(platform::Error::Code::Cancelled) && done) done(answer.error());
          return;
        }
        // The list is in place before `done` runs, so the caller can reload its table from rows()
        // there.
        list->receive(keyWord, std::move(*answer));
        if (done) done({});
      });
  if (!*ended) call_ = call;
}

void NewProcessList::cancel() {
  ++serial_;
  server_.cancel(std::exchange(call_, 0));
}

void NewProcessList::receive(const std::string& keyWord, NewProcessRows answer) {
  // A null answer becomes an empty list. It is shown but not kept, so the same keyword is asked
  // again next time.
  shown_ = answer ? std::move(answer) : std::make_shared<Rows>();
  if (shown_->empty()) return;
  for (auto& [key, rows] : kept_)
    if (key == keyWord) {
      rows = shown_;
      return;
    }
  kept_.emplace_back(keyWord, shown_);
}

bool NewProcessList::isCached(const std::string& keyWord) const {
  return std::any_of(kept_.begin(), kept_.end(), [&](const auto& kept) { return kept.first == keyWord; });
}

std::optional<std::string> NewProcessList::search(const std::string& text) {
  for (const auto& [key, rows] : kept_)
    if (key == text) {
      shown_ = rows;
      return std::nullopt;
    }
  return text;
}

std::optional<std::string> NewProcessList::textChanged(const std::string& text) {
  if (!text.empty()) return std::nullopt;
  for (const auto& [key, rows] : kept_)
    if (key == kFullList) {
      shown_ = rows;
      return std::nullopt;
    }
  return std::string();
}

const NewProcessList::Rows& NewProcessList::rows() const {
  static const Rows none;
  return shown_ ? *shown_ : none;
}

NewProcessList::Tap NewProcessList::tap(int row) {
  if (!shown_ || row < 0 || static_cast<size_t>(row) >= shown_->size()) return Nothing{};
  Rows& rows = *shown_;
  // A copy of the pointer, not a reference: the inserts below may move the vector's storage.
  const NewProcessRowPtr tapped = rows[static_cast<size_t>(row)];
  if (tapped->objects.empty()) {
    if (tapped->isType) return Nothing{};
    return OpenWorkflow{tapped->url()};
  }
  if (tapped->open) {
    tapped->open = false;
    Collapsed collapsed;
    collapse(tapped->objects, collapsed.deleted);
    return collapsed;
  }
  Expanded expanded;
  for (size_t i = 0; i < tapped->objects.size(); ++i) {
    // Opening row 2 with three entries inserts at 3, 4 and 5. Going upwards, each recorded place
    // is also the final one.
    const int at = row + 1 + static_cast<int>(i);
    rows.insert(rows.begin() + at, tapped->objects[i]);
    expanded.inserted.push_back(at);
  }
  tapped->open = true;
  return expanded;
}

// Takes away exactly the rows an expansion put in, found by identity (an
// entry not shown is skipped), innermost first; `deleted` gets the places
// they had before any was taken, in ascending order.
void NewProcessList::collapse(const Rows& entries, std::vector<int>& deleted) {
  Rows& rows = *shown_;
  std::vector<NewProcessRowPtr> going;
  auto gather = [&](const Rows& list, auto& self) -> void {
    for (const auto& entry : list) {
      if (!entry->objects.empty()) self(entry->objects, self);
      if (std::find(rows.begin(), rows.end(), entry) == rows.end()) continue;
      entry->open = false;
      going.push_back(entry);
    }
  };
  gather(entries, gather);
  // Places are read before the erase, because the table needs them as they were.
  for (size_t i = 0; i < rows.size(); ++i)
    if (std::find(going.begin(), going.end(), rows[i]) != going.end()) deleted.push_back(static_cast<int>(i));
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const auto& r) { return std::find(going.begin(), going.end(), r) != going.end(); }),
             rows.end());
}

}  // namespace nimbra::workflow
