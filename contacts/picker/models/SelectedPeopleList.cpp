/*
 * Shows the chosen people as rows and carries edits on those rows over to the lists shared with
 * the picker. Without a search text the rows copy the whole choice; with one they are a filtered
 * copy. Only construction and search rebuild them, so remove, move and empty update both lists
 * themselves.
 */
#include "contacts/picker/models/SelectedPeopleList.h"

#include <algorithm>

#include "platform/base/Localization.h"
#include "platform/base/Strings.h"

namespace nimbra::contacts {

SelectedPeopleList::SelectedPeopleList(std::shared_ptr<PersonList> chosen,
                                       std::shared_ptr<std::vector<std::string>> loginIds,
                                       std::shared_ptr<SharedSelection> selection)
    : chosen_(chosen ? std::move(chosen) : std::make_shared<PersonList>()),
      loginIds_(loginIds ? std::move(loginIds) : std::make_shared<std::vector<std::string>>()),
      selection_(std::move(selection)) {
  refresh();
}

void SelectedPeopleList::refresh() {
  if (text_.empty()) {
    rows_ = *chosen_;
    return;
  }
  rows_.clear();
  for (const auto& person : *chosen_) {
    const auto name = person ? person->textView(QuelorPersonMode::kName) : std::nullopt;
    if (name && platform::containsInsensitive(*name, text_)) rows_.push_back(person);
  }
}

void SelectedPeopleList::search(const std::string& text) {
  text_ = text;
  refresh();
}

void SelectedPeopleList::remove(size_t row) {
  if (row >= rows_.size()) return;
  const QuelorPersonModePtr person = rows_[row];
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  // Matched by record, not by name, so a namesake stays chosen.
  std::erase(*chosen_, person);
  if (!person) return;
  person->setIsClicked(std::string("0"));
  if (const auto login = person->loginid(); login && !login->empty()) {
    // Drops one entry only, so an equal login id listed a second time stays.
    auto it = std::find(loginIds_->begin(), loginIds_->end(), *login);
    if (it != loginIds_->end()) loginIds_->erase(it);
  }
  if (selection_) selection_->removeSelect(person->uId().value_or(""));
}

// The target counts after the row is taken out: moving 0 to 2 in A, B, C gives B, C, A.
void SelectedPeopleList::move(size_t from, size_t to) {
  if (from >= rows_.size() || to >= rows_.size() || from == to) return;
  const QuelorPersonModePtr person = rows_[from];
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), person);
  // Found rows are only part of the choice; writing them back would drop everyone the search left
  // out.
  if (isSearching()) return;
  *chosen_ = rows_;
}

void SelectedPeopleList::empty() {
  for (const auto& person : *chosen_)
    if (person) person->setIsClicked(std::nullopt);
  chosen_->clear();
  loginIds_->clear();
  rows_.clear();
  if (selection_) selection_->clearSelect();
}

std::string SelectedPeopleList::countTitle() const {
  return platform::localizedString("Selected(") + std::to_string(rows_.size()) + ")";
}

}  // namespace nimbra::contacts
