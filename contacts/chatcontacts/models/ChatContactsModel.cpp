/*
 * Keeps two lists side by side, everybody and the chosen smaller one, each with its sections; the
 * row of the drop-down decides which is shown and which a search writes to. Row 0 searches
 * overwrite the full list, so it is fetched again when the text is emptied. Searches on other rows
 * replace just the sections and leave the people behind them for the way back. After each change
 * the caller has to read the sections anew.
 */
#include "contacts/chatcontacts/models/ChatContactsModel.h"

#include "platform/base/Strings.h"

namespace nimbra::contacts {

void ChatContactsModel::loadAll(PersonList people) {
  all_array_ = std::move(people);
  // Filed as in the people tab: a Latin name's capital and a blank pinyin
  // are listed too (under their lower-case letter and under " ").
  all_ = sectionsByInitials(all_array_);
}

void ChatContactsModel::setGroups(const std::vector<QuelorGroupModePtr>& groups) {
  nameArr_ = {kEveryone, kSameDepartment, kSubordinates};
  // A missing group still takes a place, with an empty name, so that the names after it keep their
  // rows.
  for (const auto& group : groups) nameArr_.push_back(group ? group->GroupName().value_or("") : "");
}

void ChatContactsModel::setGroupList(int64_t groupId, PersonList people) {
  groupId_ = groupId;
  groupArray_ = std::move(people);
  group_ = sectionsByInitials(groupArray_);
}

void ChatContactsModel::selectIndexRow(int index, const ChatContactsSources& sources) {
  orgTableViewRow_ = index;
  clearSearch_ = index != 0;
  if (index == 0) return;
  if (index == 1) {
    groupArray_ = sources.workMates ? sources.workMates() : PersonList{};
  } else if (index == 2) {
    groupArray_ = sources.subordinates ? sources.subordinates() : PersonList{};
  } else {
    // A group whose entry has no id keeps the group shown before.
    const auto ids = sources.groupIds ? sources.groupIds() : std::vector<std::string>{};
    // Row 3 is the first group, so row 5 reads ids[2]. A negative index would wrap to a huge
    // position here; the tests on the next line stop it.
    const size_t position = static_cast<size_t>(index - kFirstGroupRow);
    if (index >= kFirstGroupRow && position < ids.size()) groupId_ = platform::intValue(ids[position]);
    groupArray_ = sources.groupPeople ? sources.groupPeople(groupId_) : PersonList{};
  }
  group_ = sectionsByInitials(groupArray_);
}

void ChatContactsModel::searchTextChanged(const std::string& text, const ChatContactsSources& sources) {
  if (!text.empty()) {
    const PersonList cache = sources.cacheAll ? sources.cacheAll() : PersonList{};
    PersonList found = filterPeople(cache, text);
    // The helper's people are a second try for row 0 alone, when the cache holds no match.
    if (found.empty() && orgTableViewRow_ == 0 && sources.helperAll) found = filterPeople(sources.helperAll(), text);
    searchFound(text, std::move(found), sources);
    return;
  }
  if (orgTableViewRow_ == 0) {
    const PersonList cache = sources.cacheAll ? sources.cacheAll() : PersonList{};
    all_array_ = !cache.empty() ? cache : (sources.helperAll ? sources.helperAll() : PersonList{});
    all_ = sectionsByInitials(all_array_);
    return;
  }
  // `groupArray_` was not touched by the search, so the list comes back without asking the
  // sources.
  group_ = sectionsByInitials(groupArray_);
}

void ChatContactsModel::searchFound(const std::string& text, PersonList found, const ChatContactsSources& sources) {
  // Empty text goes to searchTextChanged(), which calls back here with non-empty text only, so the
  // two cannot loop.
  if (text.empty()) {
    searchTextChanged(text, sources);
    return;
  }
  if (orgTableViewRow_ == 0) {
    all_array_ = std::move(found);
    all_ = sectionsByInitials(all_array_);
    return;
  }
  // A group list searches the whole directory, not only the group.
  group_ = sectionsByInitials(found);
}

std::vector<std::string> ChatContactsModel::allPersons() const {
  return namesOf(orgTableViewRow_ == 0 ? all_array_ : groupArray_);
}

ChatContactsModel::Tap ChatContactsModel::tapOn(const QuelorPersonMode& person, bool checkButton, bool showKeyboard,
                                                bool selectViewShow, const std::string& ownLoginId) {
  // The order decides: the keyboard goes before a tick, and a tick before the test for the own
  // entry, so users can tick themselves.
  if (showKeyboard) return Tap::CloseKeyboard;
  if (checkButton || selectViewShow) return Tap::Toggle;
  const std::string loginId = person.loginid().value_or("");
  // Letter case is ignored: "Ann" and "ann" are the same user. An unknown own id matches nobody,
  // not even a person without a login id.
  if (!ownLoginId.empty() && platform::toLower(loginId) == platform::toLower(ownLoginId)) return Tap::Self;
  return Tap::Chat;
}

}  // namespace nimbra::contacts
