/*
 * Decides what a single table shows: a mode number selects one of several stored lists, and the
 * section, row and person queries read that list afresh at each call. Sheet choices, searches and
 * directory notices change the mode or replace the lists, so a table over this has to reload
 * afterwards. The letters for the index are a separate copy in sectionArray, renewed whenever a
 * sectioned list comes into view or is replaced while shown. A search overwrites the mode, so
 * searchBegan must run before searchResult for searchCleared to find its way back. Nothing here
 * locks; calls must not overlap.
 */
#include "contacts/addressbook/models/AddressbookModel.h"

#include <algorithm>
#include <map>

#include "platform/base/StandardCompare.h"
#include "platform/base/Strings.h"

namespace nimbra::contacts::addressbook {

using platform::Rect;

// Must name the same modes as sectionsOfMode: headers and the return from a search go by this
// test, the section and row counts by the other.
bool isSectioned(int mode) {
  return mode == kAllPeople || mode == kSameDepartment || mode == kSubordinates || mode == kGroup;
}

const char* reuseIdentifier(int mode) {
  switch (mode) {
    case kAllPeople: return "allperosoncell";
    case kRecent: return "lastpersoncell";
    case kSameDepartment: return "woekmatecell";
    case kSubordinates: return "subordinacell";
    case kSearch: return "findcell";
    case kGroup: return "groupcell";
    default: return "";
  }
}

double rowHeight(int mode) { return mode == kTree ? 41 : 59; }

namespace {

// The first character (one UTF-8 sequence) of a text.
std::string_view firstCharacter(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two bytes; 0xE5 >> 4 is
  // 0xE, so three. A stray continuation byte counts as one, so the result is never empty for
  // non-empty text.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  return text.substr(0, std::min(length, text.size()));
}

}  // namespace

// Groups by letter in one pass, then sorts only the letters. "zhang", "an", "Zhou" in that order
// give headers A, Z, with zhang before Zhou under Z.
Sections foundSectionArray(const PersonList& people) {
  std::vector<std::string> letters;
  std::map<std::string, PersonList> byLetter;
  for (const auto& person : people) {
    if (!person) continue;
    const auto pinyin = person->textView(QuelorPersonMode::kConvertedPyName);
    if (!pinyin || pinyin->empty()) continue;
    std::string letter = platform::toUpper(firstCharacter(*pinyin));
    // try_emplace leaves an existing group alone, and `added` puts each letter into `letters` just
    // once.
    auto [it, added] = byLetter.try_emplace(letter);
    if (added) letters.push_back(letter);
    it->second.push_back(person);
  }
  // The map's own order is by bytes, so the headers are sorted separately by the locale's rules.
  std::stable_sort(letters.begin(), letters.end(), [](const std::string& a, const std::string& b) {
    return platform::localizedStandardCompare(a, b) < 0;
  });
  Sections sections;
  for (auto& letter : letters) {
    // The group is looked up before the letter is moved away; the other way round the lookup would
    // use a moved-from key.
    sections.dataSourceArray.push_back(std::move(byLetter[letter]));
    sections.sectionHeaderArray.push_back(std::move(letter));
  }
  return sections;
}

PersonList searchPeople(const PersonList& people, std::string_view text) {
  return filterPeople(people, text,
                      {QuelorPersonMode::kPyName, QuelorPersonMode::kName, QuelorPersonMode::kConvertedPyName,
                       QuelorPersonMode::kMobile});
}

Rect Sheet::restingFrame(double screenWidth) const { return Rect((screenWidth - width) / 2, orginY, width, height); }
Rect Sheet::openFrame(double screenWidth, double top) const {
  return Rect((screenWidth - width) / 2, kSheetOpenY + top, width, height);
}

// The height allows 36 points per key: 5 keys give 180, 4 give 144. On a 320 point screen the
// width is 160, which restingFrame and openFrame centre at x = 80.
Sheet sheetFor(bool offerCurrent, double screenWidth) {
  Sheet sheet;
  if (offerCurrent) {
    sheet.keys = {kCurrent, kSameDepartmentText, kSubordinatesText, kPeoples, kOrganigram};
    sheet.orginY = -150;
    sheet.height = 180;
  } else {
    sheet.keys = {kSameDepartmentText, kSubordinatesText, kPeoples, kOrganigram};
    sheet.orginY = -100;
    sheet.height = 144;
  }
  sheet.width = screenWidth - 160;
  return sheet;
}

double arrowX(double titleWidth) { return titleWidth / 2 + 90; }

std::optional<Choice> choiceFor(const std::string& title, const std::function<std::string(const char*)>& localized,
                                const std::vector<SheetGroup>& groups) {
  static const std::pair<const char*, int> kFixed[] = {{kPeoples, kAllPeople},
                                                       {kOrganigram, kTree},
                                                       {kCurrent, kRecent},
                                                       {kSameDepartmentText, kSameDepartment},
                                                       {kSubordinatesText, kSubordinates}};
  // Without a localiser the title is compared with the keys themselves.
  for (const auto& [key, mode] : kFixed)
    if (title == (localized ? localized(key) : std::string(key))) return Choice{mode, 0};
  for (const auto& group : groups)
    if (group.name == title) return Choice{kGroup, group.id};
  return std::nullopt;
}

// The recent list is replaced in every mode, but the mode changes only from kRecent with nobody in
// it. tempTag is left alone here; searchBegan records the new mode before a search.
bool AddressbookModel::appear(PersonList recent, double screenWidth) {
  lastPersonArray = std::move(recent);
  if (!lastPersonArray.empty() || mode != kRecent) {
    sheet = sheetFor(true, screenWidth);
    return false;
  }
  sheet = sheetFor(false, screenWidth);
  mode = kSameDepartment;
  showSections(workmateDict);
  return true;
}

// Copies the headers, so replacing a Sections that is on show needs another call, or the index
// keeps the old letters.
void AddressbookModel::showSections(const Sections& sections) {
  sectionArray = sections.sectionHeaderArray;
  indexShown = true;
}

void AddressbookModel::choose(const Choice& choice, PersonList people) {
  closeSheet();
  switch (choice.mode) {
    case kAllPeople:
      mode = kAllPeople;
      showSections(personDict);
      break;
    case kTree:
      indexShown = false;
      mode = kTree;
      orgOpenFirst();
      break;
    case kRecent:
      indexShown = false;
      mode = kRecent;
      lastPersonArray = std::move(people);
      break;
    case kSameDepartment:
      mode = kSameDepartment;
      showSections(workmateDict);
      break;
    case kSubordinates:
      mode = kSubordinates;
      showSections(subordinateDict);
      break;
    case kGroup:
      mode = kGroup;
      groupDict = foundSectionArray(people);
      showSections(groupDict);
      break;
    // Any other mode, kSearch included, closes the sheet but changes neither the mode nor tempTag.
    default: return;
  }
  tempTag = mode;
}

void AddressbookModel::searchBegan() {
  // Editing may begin again while results show. Recording kSearch then would make clearing the
  // text return to the results: from mode 1, tempTag stays 1 through both starts.
  if (mode != kSearch) tempTag = mode;
}

void AddressbookModel::searchResult(PersonList found) {
  findArray = std::move(found);
  mode = kSearch;
  indexShown = false;
}

void AddressbookModel::searchCleared() {
  mode = tempTag;
  if (isSectioned(mode)) {
    // The headers are taken anew because the directory may have replaced this list during the
    // search, when the mode kept it from being shown.
    if (const Sections* sections = sectionsOfMode()) showSections(*sections);
  } else {
    indexShown = false;
  }
}

void AddressbookModel::directoryMissing(const DirectoryProgress& progress) {
  // Set first, since directoryProgress drops any progress while the flag is off.
  awaitingDirectory_ = true;
  directoryProgress(progress);
}

void AddressbookModel::directoryProgress(const DirectoryProgress& progress) {
  waiting = awaitingDirectory_ ? directoryWait(progress) : std::nullopt;
}

void AddressbookModel::directoryArrived() {
  awaitingDirectory_ = false;
  waiting.reset();
}

void AddressbookModel::peopleChanged(Sections people, OrgTreeRows::Tree tree) {
  personDict = std::move(people);
  // The new tree shows collapsed; it is not opened again by itself.
  orgArray = OrgTreeRows(std::move(tree));
  // Only the list on show may renew the index; otherwise its letters would belong to another list.
  if (mode == kAllPeople) showSections(personDict);
}

void AddressbookModel::colleaguesChanged(Sections mates, Sections subordinates) {
  workmateDict = std::move(mates);
  subordinateDict = std::move(subordinates);
  if (mode == kSameDepartment) showSections(workmateDict);
  if (mode == kSubordinates) showSections(subordinateDict);
}

// Null means a flat list or the tree, which callers treat as a single section. The pointer is to a
// member, so its contents change with the next notice or choice.
const Sections* AddressbookModel::sectionsOfMode() const {
  switch (mode) {
    case kAllPeople: return &personDict;
    case kSameDepartment: return &workmateDict;
    case kSubordinates: return &subordinateDict;
    case kGroup: return &groupDict;
    default: return nullptr;
  }
}

int AddressbookModel::numberOfSections() const {
  // A sectioned list without people has 0 sections, whereas an empty flat list still has 1.
  if (const Sections* sections = sectionsOfMode()) return static_cast<int>(sections->sectionHeaderArray.size());
  return 1;
}

int AddressbookModel::numberOfRows(int section) const {
  if (const Sections* sections = sectionsOfMode()) {
    if (section < 0 || section >= static_cast<int>(sections->dataSourceArray.size())) return 0;
    return static_cast<int>(sections->dataSourceArray[static_cast<size_t>(section)].size());
  }
  switch (mode) {
    case kTree: return static_cast<int>(orgArray.size());
    case kRecent: return static_cast<int>(lastPersonArray.size());
    case kSearch: return static_cast<int>(findArray.size());
    default: return 0;
  }
}

QuelorPersonModePtr AddressbookModel::personAt(int section, int row) const {
  if (row < 0) return nullptr;
  const auto at = [row](const PersonList& list) -> QuelorPersonModePtr {
    return static_cast<size_t>(row) < list.size() ? list[static_cast<size_t>(row)] : nullptr;
  };
  if (const Sections* sections = sectionsOfMode()) {
    if (section < 0 || section >= static_cast<int>(sections->dataSourceArray.size())) return nullptr;
    return at(sections->dataSourceArray[static_cast<size_t>(section)]);
  }
  if (mode == kRecent) return at(lastPersonArray);
  if (mode == kSearch) return at(findArray);
  return nullptr;
}

AddressbookModel::TreeTap AddressbookModel::tapTree(int row) {
  TreeTap tap;
  if (row < 0 || static_cast<size_t>(row) >= orgArray.size()) return tap;
  const OrgTreeRow& shown = orgArray[static_cast<size_t>(row)];
  if (shown.isOrganisation) {
    // Toggling may change the shown rows, so `shown` is not read after it.
    tap.toggle = orgArray.toggle(static_cast<size_t>(row));
    return tap;
  }
  // A new object is filled on each tap, so it is not the pointer held in the sectioned lists even
  // for the same person.
  auto person = std::make_shared<QuelorPersonMode>();
  person->setValuesForKeysWithDictionary(shown.row);
  tap.person = std::move(person);
  return tap;
}

void AddressbookModel::orgOpenFirst() {
  // An empty tree leaves the flag set, so the first choice of a filled tree still opens its top
  // row. Later choices keep the rows as the user left them.
  if (!isOpenFirst || orgArray.size() == 0) return;
  (void)tapTree(0);  // the first company opens; nothing to tell
  isOpenFirst = false;
}

const char* orgRowIcon(int level, bool open, size_t childCount) {
  if (level == 0) return "workhome";
  // A department with no entries looks open even when closed, as there is nothing to unfold: level
  // 1, closed, 3 entries gives "workjia"; 0 entries gives "workjian".
  return open || childCount == 0 ? "workjian" : "workjia";
}

}  // namespace nimbra::contacts::addressbook
