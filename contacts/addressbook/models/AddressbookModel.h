#pragma once
// The address book of the work centre without views: which list it shows
// (the mode), the drop-down sheet of views, the A-Z sections of each list,
// the search and the view it returns to, and the organisation tree's shown
// rows. AddressbookViewController lays out the title bar, the sheet, the
// search field, the list and the index over it and forwards events; tests
// drive it with tables.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/models/DirectoryWait.h"
#include "contacts/models/OrgTreeRows.h"
#include "contacts/models/PersonListSections.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::contacts::addressbook {

// The list's modes (the list's tag).
enum Mode : int {
  kAllPeople = 1,
  kTree = 2,
  kRecent = 3,
  kSameDepartment = 4,
  kSubordinates = 5,
  kSearch = 6,
  kGroup = 7,
};
// Modes listed in A-Z sections with the index beside them.
bool isSectioned(int mode);
// The reuse identifier of the person cells of a mode ("" for the tree).
const char* reuseIdentifier(int mode);
// Row heights: the tree's rows are compact.
double rowHeight(int mode);

// Localisation keys of the sheet's fixed texts.
inline constexpr const char* kCurrent = "Current";
inline constexpr const char* kSameDepartmentText = "Same Department";
inline constexpr const char* kSubordinatesText = "My subordinates";
inline constexpr const char* kPeoples = "Peoples";
inline constexpr const char* kOrganigram = "Organigram";

// People in sections by the upper-case first character of their full
// pinyin (`convertedPyName`); people without one are in no section. Letters
// in the locale's standard order, people in list order.
struct Sections {
  std::vector<std::string> sectionHeaderArray;
  std::vector<PersonList> dataSourceArray;
  bool operator==(const Sections&) const = default;
};
Sections foundSectionArray(const PersonList& people);

// The people whose pinyin initials, name or mobile contain `text`, ignoring
// case, in list order; an absent field never matches.
PersonList searchPeople(const PersonList& people, std::string_view text);

// The sheet: its texts (keys) and its frames, resting under the title bar
// and open below it.
struct Sheet {
  std::vector<std::string> keys;
  double orginY = 0, height = 0, width = 0;
  platform::Rect restingFrame(double screenWidth) const;
  // `top`: how far the title bar's row is pushed down by a status strip.
  platform::Rect openFrame(double screenWidth, double top = 0) const;
};
inline constexpr double kSheetRow = 33;
inline constexpr double kSheetOpenY = 42;
Sheet sheetFor(bool offerCurrent, double screenWidth);
// The arrow's x beside a title `titleWidth` wide.
double arrowX(double titleWidth);

// A directory group as the sheet offers it.
struct SheetGroup {
  int64_t id = 0;
  std::string name;
};

// What a chosen sheet text means: a fixed view, or a group's members.
struct Choice {
  int mode = 0;
  int64_t groupId = 0;
  bool operator==(const Choice&) const = default;
};
// The fixed texts (as localised by `localized`) first, in the order
// "Peoples", "Organigram", "Current", "Same Department", "My subordinates",
// then the groups by name: a group named like a fixed text is that fixed
// view. nullopt when nothing matches.
std::optional<Choice> choiceFor(const std::string& title, const std::function<std::string(const char*)>& localized,
                                const std::vector<SheetGroup>& groups);

class AddressbookModel {
 public:
  int mode = kRecent;
  int tempTag = kRecent;
  bool isOpenFirst = true;
  bool isUp = true;  // the sheet rests (closed)
  bool indexShown = false;
  Sections personDict, workmateDict, subordinateDict, groupDict;
  OrgTreeRows orgArray;
  PersonList lastPersonArray, findArray;
  std::vector<std::string> sectionArray;
  Sheet sheet;

  // About to show with the recent list as read now: the sheet of this
  // appearance; with no recent people while the recent view is current,
  // the same department's view instead and no "Current" in the sheet.
  // Returns true when the view switched to the same department.
  bool appear(PersonList recent, double screenWidth);

  // The sheet: a title tap opens a resting sheet and closes an open one.
  void titleTap() { isUp = !isUp; }
  void closeSheet() { isUp = true; }

  // A view chosen in the sheet; `people` are the recent people for
  // kRecent and the group's members for kGroup (unused otherwise). The
  // sheet closes; the mode to return to after a search is the new one.
  void choose(const Choice& choice, PersonList people);

  // Search: editing begins, the results of a text arrive, the text is
  // cleared.
  void searchBegan();
  void searchResult(PersonList found);
  void searchCleared();

  // The directory's notices, with the sections built off the main thread.
  void peopleChanged(Sections people, OrgTreeRows::Tree tree);
  void colleaguesChanged(Sections mates, Sections subordinates);

  // Until the directory's lists first arrive: what the sync is doing, or
  // why it failed, shown over the list. Unset once they are here (the
  // syncs after that run unseen).
  std::optional<DirectoryWait> waiting;
  // The screen opened without the directory: it waits for it.
  void directoryMissing(const DirectoryProgress& progress);
  // A change of the sync's progress.
  void directoryProgress(const DirectoryProgress& progress);
  // The directory's lists arrived (an empty directory too): the wait ends.
  void directoryArrived();

  // The list.
  int numberOfSections() const;
  int numberOfRows(int section) const;
  // The person of a row in the person modes (null for the tree and past
  // the end).
  QuelorPersonModePtr personAt(int section, int row) const;
  // The tree: a tapped row opens or closes (its Toggle), or is a person
  // (the person filled from the row).
  struct TreeTap {
    std::optional<OrgTreeRows::Toggle> toggle;
    QuelorPersonModePtr person;
  };
  TreeTap tapTree(int row);
  // Opens the first row of the tree once per screen.
  void orgOpenFirst();

 private:
  bool awaitingDirectory_ = false;
  const Sections* sectionsOfMode() const;
  void showSections(const Sections& sections);
};

// The icon of an organisation row: the company's, else open or empty
// ("workjian"), else closed ("workjia").
const char* orgRowIcon(int level, bool open, size_t childCount);

}  // namespace nimbra::contacts::addressbook
