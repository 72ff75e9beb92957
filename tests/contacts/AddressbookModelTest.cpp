// The address book without views: the view it opens on and its sheet, the
// A-Z sections by full pinyin, the search over pinyin, name and mobile and
// the way back from it, the sheet's choices (groups named like a fixed
// view), and the organisation tree's first opening and replacement.
#include <gmock/gmock.h>

#include "contacts/addressbook/models/AddressbookModel.h"
#include "platform/base/Localization.h"

namespace nimbra::contacts::addressbook {
namespace {

using ::testing::ElementsAre;
using platform::Value;

// The optional fields are passed on as given, so a test can tell an absent field (nullopt) from an
// empty one (""). Both cases are used below and are expected to behave alike for sections.
QuelorPersonModePtr person(const std::string& name, std::optional<std::string> converted,
                           std::optional<std::string> py = std::nullopt, std::optional<std::string> mobile = std::nullopt) {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setName(name);
  p->setConvertedPyName(std::move(converted));
  p->setPyName(std::move(py));
  p->setMobile(std::move(mobile));
  return p;
}

// Flattens a list to its names in list order, so one comparison checks both who is present and in
// what order. An absent name becomes "" and keeps its place.
std::vector<std::string> names(const PersonList& people) {
  std::vector<std::string> out;
  for (const auto& p : people) out.push_back(p->name().value_or(""));
  return out;
}

TEST(AddressbookSections, LettersAscendPeopleKeepListOrderAndNoPinyinMeansNoSection) {
  const PersonList people = {person("张三", "zhangsan"), person("Anna", "anna"), person("无名", ""),
                             person("赵六", "zhaoliu"),  person("Nobody", std::nullopt), person("李四", "lisi"),
                             person("Émile", "émile")};
  const Sections sections = foundSectionArray(people);
  // The heading is the first whole character of the pinyin in upper case, so "émile" gives "É" and
  // not a lone byte of it. "É" is a heading of its own that sorts between "A" and "L"; comparing
  // plain UTF-8 bytes would put it after "Z".
  EXPECT_THAT(sections.sectionHeaderArray, ElementsAre("A", "É", "L", "Z"));
  ASSERT_EQ(sections.dataSourceArray.size(), 4u);
  EXPECT_THAT(names(sections.dataSourceArray[3]), ElementsAre("张三", "赵六"));
  EXPECT_THAT(names(sections.dataSourceArray[1]), ElementsAre("Émile"));
  size_t filed = 0;
  // One person each under A, É and L and two under Z make 5 of the 7 people. The sum shows that
  // nobody was filed under another heading by mistake.
  for (const auto& s : sections.dataSourceArray) filed += s.size();
  EXPECT_EQ(filed, 5u) << "the two without pinyin are in no section";
}

TEST(AddressbookSearch, FindsByPinyinNameOrMobileInAnyCaseAndAnAbsentFieldNeverMatches) {
  const PersonList people = {person("张三", "zhangsan", "ZS", "13800000001"),
                             person("Zhou", "", std::nullopt, std::nullopt),
                             person("李四", "lisi", "lzh", "13900000002"),
                             person("王五", "wangwu", std::nullopt, "0138")};
  struct Case {
    const char* text;
    std::vector<std::string> found;
  };
  // The text may match anywhere in a field, not just at its start: "138" finds 13800000001 and
  // also 0138, and "zh" finds the initials "lzh". "wang wu" matches although the stored pinyin has
  // no space. An empty text finds nobody rather than everybody.
  const Case cases[] = {
      {"zh", {"张三", "Zhou", "李四"}},  // the full pinyin, the name in any case, the initials
      {"ZS", {"张三"}},
      {"138", {"张三", "王五"}},
      {"张", {"张三"}},
      {"lisi", {"李四"}},  // the full pinyin run together (it found nobody)
      {"wang wu", {"王五"}},
      {"", {}},
  };
  // The vectors are compared whole, so the people found must also keep the order of the list
  // searched.
  for (const Case& c : cases) EXPECT_EQ(names(searchPeople(people, c.text)), c.found) << c.text;
}

TEST(AddressbookSheet, RecentPeopleDecideTheFirstViewAndTheSheetsTexts) {
  AddressbookModel model;
  // The department's sections must be in place before appear() runs, because the fallback from an
  // empty recent view shows them at once.
  model.workmateDict = foundSectionArray({person("张三", "zhangsan")});
  // No recent people while the recent view is current: the same department.
  EXPECT_TRUE(model.appear({}, 320));
  EXPECT_EQ(model.mode, kSameDepartment);
  EXPECT_THAT(model.sheet.keys, ElementsAre(kSameDepartmentText, kSubordinatesText, kPeoples, kOrganigram));
  // Four rows give 144 and the five rows further down give 180, so a row is 36 high. The resting
  // position above the screen also depends on the row count: -100 for four rows, -150 for five.
  EXPECT_EQ(model.sheet.height, 144);
  EXPECT_EQ(model.sheet.orginY, -100);
  EXPECT_EQ(model.sheet.width, 160);
  // The sheet is centred: (320 - 160) / 2 = 80. Resting and open frames differ in y alone, so
  // opening is a pure vertical move.
  EXPECT_EQ(model.sheet.restingFrame(320), platform::Rect(80, -100, 160, 144));
  EXPECT_EQ(model.sheet.openFrame(320), platform::Rect(80, 42, 160, 144));
  EXPECT_TRUE(model.indexShown);
  EXPECT_THAT(model.sectionArray, ElementsAre("Z"));
  // The next appearance, on another view, offers "Current" again.
  EXPECT_FALSE(model.appear({}, 320));
  // The recent list is still empty here. "Current" is left out just on the appearance that
  // switches away from the recent view, which is also the one for which appear() returns true.
  EXPECT_EQ(model.sheet.keys.size(), 5u);

  AddressbookModel withRecent;
  EXPECT_FALSE(withRecent.appear({person("李四", "lisi")}, 320));
  EXPECT_EQ(withRecent.mode, kRecent);
  EXPECT_THAT(withRecent.sheet.keys, ElementsAre(kCurrent, kSameDepartmentText, kSubordinatesText, kPeoples, kOrganigram));
  EXPECT_EQ(withRecent.sheet.height, 180);
  EXPECT_EQ(withRecent.sheet.orginY, -150);
  // The recent view is one plain section, so its row count is the number of recent people.
  EXPECT_EQ(withRecent.numberOfRows(0), 1);
}

TEST(AddressbookSheet, TheArrowSitsHalfTheTitlesWidthPastNinety) {
  // The result is 90 plus half the title's width: a title 28 wide gives 90 + 14 = 104, and one 120
  // wide gives 90 + 60 = 150.
  EXPECT_EQ(arrowX(0), 90);
  EXPECT_EQ(arrowX(28), 104);
  EXPECT_EQ(arrowX(120), 150);
}

TEST(AddressbookSheet, FixedTextsComeBeforeGroupsAndAGroupNamedLikeOneIsThatView) {
  // The prefix makes a localized text differ from its key, so the bare key "Peoples" must match
  // nothing. This proves that titles are compared with the localized texts.
  auto localized = [](const char* key) { return std::string("L:") + key; };
  // Group 1 carries the text of a fixed view and can't be reached by its title. Groups 2 and 3
  // share a name, and the first in the list wins, hence Choice{kGroup, 2}. For fixed views the
  // second member is 0.
  const std::vector<SheetGroup> groups = {{1, "L:Peoples"}, {2, "读书会"}, {3, "读书会"}};
  struct Case {
    std::string title;
    std::optional<Choice> choice;
  };
  const Case cases[] = {
      {"L:Peoples", Choice{kAllPeople, 0}},   {"L:Organigram", Choice{kTree, 0}},
      {"L:Current", Choice{kRecent, 0}},      {"L:Same Department", Choice{kSameDepartment, 0}},
      {"L:My subordinates", Choice{kSubordinates, 0}}, {"读书会", Choice{kGroup, 2}},
      {"Peoples", std::nullopt},              {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(choiceFor(c.title, localized, groups), c.choice) << c.title;
}

TEST(AddressbookSearch, ClearingReturnsToTheViewShownWhenEditingBeganWithItsIndex) {
  AddressbookModel model;
  model.personDict = foundSectionArray({person("张三", "zhangsan"), person("李四", "lisi")});
  model.choose(Choice{kAllPeople, 0}, {});
  EXPECT_THAT(model.sectionArray, ElementsAre("L", "Z"));
  // Must come before the results: it notes the current view, kAllPeople, as the one that
  // searchCleared() goes back to.
  model.searchBegan();
  model.searchResult({person("张三", "zhangsan")});
  EXPECT_EQ(model.mode, kSearch);
  EXPECT_FALSE(model.indexShown);
  // Results are one flat section whatever sections the view before had; here that view had two.
  EXPECT_EQ(model.numberOfSections(), 1);
  EXPECT_EQ(model.numberOfRows(0), 1);
  // Editing again while results show keeps the view to return to.
  model.searchBegan();
  // An empty result stays in the search too. Had the second searchBegan() noted kSearch as the
  // view to return to, clearing would not lead back to all people.
  model.searchResult({});
  model.searchCleared();
  EXPECT_EQ(model.mode, kAllPeople);
  EXPECT_TRUE(model.indexShown);
  EXPECT_THAT(model.sectionArray, ElementsAre("L", "Z"));
  EXPECT_EQ(model.numberOfSections(), 2);

  // From the recent view: back to it, without an index.
  model.choose(Choice{kRecent, 0}, {person("李四", "lisi")});
  model.searchBegan();
  model.searchResult({});
  model.searchCleared();
  EXPECT_EQ(model.mode, kRecent);
  EXPECT_FALSE(model.indexShown);
}

TEST(AddressbookLists, NoticesReplaceTheSectionsAndTheIndexOfTheViewShown) {
  AddressbookModel model;
  model.choose(Choice{kSubordinates, 0}, {});
  EXPECT_TRUE(model.sectionArray.empty());
  // The first argument is the department's people and the second the subordinates. With
  // subordinates on view, the index must come from the second, so "L" and not "Z".
  model.colleaguesChanged(foundSectionArray({person("张三", "zhangsan")}), foundSectionArray({person("李四", "lisi")}));
  EXPECT_THAT(model.sectionArray, ElementsAre("L"));
  EXPECT_EQ(model.personAt(0, 0)->name(), "李四");
  // personAt takes the section, then the row. Past the end of either it returns null, so callers
  // must check before using the result.
  EXPECT_EQ(model.personAt(0, 1), nullptr);
  EXPECT_EQ(model.personAt(1, 0), nullptr);
  // People of another view change nothing shown.
  model.peopleChanged(foundSectionArray({person("Anna", "anna")}), platform::PackedValue::emptyArray());
  EXPECT_THAT(model.sectionArray, ElementsAre("L"));
  // For a group the sections are built from the people passed in. 无 has no pinyin, so one section
  // remains and that person is not listed.
  model.choose(Choice{kGroup, 7}, {person("赵六", "zhaoliu"), person("无", "")});
  EXPECT_THAT(model.sectionArray, ElementsAre("Z"));
  EXPECT_EQ(model.numberOfSections(), 1);
}

// Company > [Sales (3 entries: two people and a team) > [Ann, Bo, Team > [Cy]], Empty > []]
Value personRow(const std::string& id, const std::string& name, int level) {
  // A person's name is under "Name" but a unit's is under "name", and shown() reads them
  // accordingly. The id must be a single digit to give an eleven-digit mobile: id "2" gives
  // 13800000002.
  return {{"ID", id}, {"Name", name}, {"mobile", "1380000000" + id}, {"level", std::to_string(level)}};
}
Value unit(const std::string& name, int level, Value children) {
  return {{"name", name}, {"level", std::to_string(level)}, {"Objects", std::move(children)}};
}
// The company's name can be changed so that a test can tell a replacement tree from the first one.
OrgTreeRows::Tree sampleTree(const std::string& company = "Company") {
  return platform::PackedValue::fromValue(Value::array(
      {unit(company, 0,
            Value::array({unit("Sales", 1,
                               Value::array({personRow("1", "Ann", 2), personRow("2", "Bo", 2),
                                             unit("Team", 2, Value::array({personRow("3", "Cy", 3)}))})),
                          unit("Empty", 1, Value::array())}))}));
}

// Writes the visible rows as text: a person as the bare name, a unit as name, entry count and
// icon, for example "Sales(3)workjia". One comparison then covers order, counts and open state.
std::vector<std::string> shown(const AddressbookModel& model) {
  std::vector<std::string> out;
  for (const auto& r : model.orgArray.rows()) {
    if (!r.isOrganisation) {
      out.push_back(r.text("Name"));
      continue;
    }
    out.push_back(r.text("name") + "(" + std::to_string(r.childCount) + ")" +
                  orgRowIcon(r.level(), r.isOpen(), r.childCount));
  }
  return out;
}

TEST(AddressbookTree, TheFirstVisitOpensTheCompanyOnceAndDepartmentsShowTheirEntries) {
  AddressbookModel model;
  model.peopleChanged({}, sampleTree());
  model.choose(Choice{kTree, 0}, {});
  EXPECT_EQ(model.mode, kTree);
  EXPECT_FALSE(model.indexShown);
  // The company at level 0 has its own icon. A closed unit with entries shows workjia, while one
  // without entries shows workjian, the icon an open unit has, even before it is tapped.
  EXPECT_THAT(shown(model), ElementsAre("Company(2)workhome", "Sales(3)workjia", "Empty(0)workjian"));
  EXPECT_EQ(rowHeight(kTree), 41);
  EXPECT_EQ(rowHeight(kRecent), 59);

  // Sales opens: its direct entries, the icon turns.
  auto tap = model.tapTree(1);
  ASSERT_TRUE(tap.toggle);
  // These are row positions after the insertion, directly below Sales at row 1. Cy is not among
  // them, because Team arrives closed.
  EXPECT_THAT(tap.toggle->inserted, ElementsAre(2, 3, 4));
  EXPECT_THAT(shown(model), ElementsAre("Company(2)workhome", "Sales(3)workjian", "Ann", "Bo", "Team(1)workjia",
                                        "Empty(0)workjian"));
  // An empty department inserts nothing.
  tap = model.tapTree(5);
  ASSERT_TRUE(tap.toggle);
  EXPECT_TRUE(tap.toggle->inserted.empty());
  // The six rows are Company, Sales, Ann, Bo, Team and Empty. The tap still reports a toggle, so a
  // caller must accept one with no inserted rows.
  EXPECT_EQ(model.orgArray.size(), 6u);
  // A person opens the card with the row's fields.
  tap = model.tapTree(3);
  ASSERT_TRUE(tap.person);
  EXPECT_EQ(tap.person->name(), "Bo");
  EXPECT_EQ(tap.person->uId(), "2");
  EXPECT_EQ(tap.person->mobile(), "13800000002");
  // A row beyond the end is ignored and yields no toggle.
  EXPECT_FALSE(model.tapTree(99).toggle);

  // Collapsing the company and opening it again shows Sales closed.
  model.tapTree(0);
  // Closing a unit removes its whole subtree, including the rows of the open Sales below it.
  EXPECT_THAT(shown(model), ElementsAre("Company(2)workhome"));
  model.tapTree(0);
  EXPECT_THAT(shown(model), ElementsAre("Company(2)workhome", "Sales(3)workjia", "Empty(0)workjian"));

  // A later visit shows the tree as it was left.
  model.tapTree(1);
  model.choose(Choice{kAllPeople, 0}, {});
  model.choose(Choice{kTree, 0}, {});
  EXPECT_EQ(model.orgArray.size(), 6u);
}

TEST(AddressbookTree, ANewSyncWhileTheTreeShowsReplacesItCollapsed) {
  AddressbookModel model;
  model.choose(Choice{kTree, 0}, {});  // no tree yet: nothing to open, the first opening waits
  EXPECT_EQ(model.orgArray.size(), 0u);
  model.peopleChanged({}, sampleTree());
  EXPECT_THAT(shown(model), ElementsAre("Company(2)workhome"));
  // The opening that choose() could not do without a tree is done here, which brings the company's
  // two units into view: 1 + 2 = 3 rows.
  model.orgOpenFirst();
  EXPECT_EQ(model.orgArray.size(), 3u);
  model.peopleChanged({}, sampleTree("New company"));
  EXPECT_THAT(shown(model), ElementsAre("New company(2)workhome"));
  model.choose(Choice{kTree, 0}, {});
  EXPECT_THAT(shown(model), ElementsAre("New company(2)workhome")) << "opened once per screen only";
}

}  // namespace
}  // namespace nimbra::contacts::addressbook

namespace nimbra::contacts::addressbook {
namespace {

// Opened before the first sync has brought the directory: each step of the
// sync is told over the list with a spinner, a failure with its reason and
// no spinner; once the lists arrive nothing more is shown, whatever later
// syncs do.
TEST(AddressbookWait, TheSyncsStepsShowUntilTheListsArrive) {
  // The expected texts below are literal English, so the language is fixed first. It is not part
  // of the model, which is why the test sets it again at its end.
  platform::setPreferredLanguage("en");
  using Step = DirectoryProgress::Step;
  // The total is fixed at 6 tables, so at(Step::Fetching, 2) reads "2 of 6". The other steps leave
  // out the figures they don't show.
  auto at = [](Step step, size_t tables = 0, size_t people = 0, std::string failure = "") {
    DirectoryProgress p;
    p.step = step;
    p.tablesDone = tables;
    p.tablesTotal = 6;
    p.peopleStored = people;
    p.failure = std::move(failure);
    return p;
  };
  struct Case {
    DirectoryProgress progress;
    bool spinning;
    std::string text;
  };
  const std::vector<Case> cases = {
      {at(Step::Waiting), true, "Asking the server for the directory…"},
      {at(Step::Asking), true, "Asking the server for the directory…"},
      {at(Step::Fetching, 2), true, "Fetching the directory: 2 of 6 tables in"},
      {at(Step::Storing, 0, 124000), true, "Storing the directory: 124,000 people so far"},
      {at(Step::Storing, 0, 1000000), true, "Storing the directory: 1,000,000 people so far"},
      {at(Step::Listing, 6), true, "Preparing the directory's lists…"},
      {at(Step::Failed, 3, 0, "HrmResource could not be downloaded: the server answered 503"), false,
       "The directory could not be loaded: HrmResource could not be downloaded: the server answered 503. It will "
       "be tried again shortly."},
  };
  AddressbookModel model;
  // This call starts the wait. Progress alone does not, as the model at the end of the test shows.
  model.directoryMissing(at(Step::Asking));
  for (const Case& c : cases) {
    model.directoryProgress(c.progress);
    ASSERT_TRUE(model.waiting) << c.text;
    EXPECT_EQ(model.waiting->spinning, c.spinning) << c.text;
    EXPECT_EQ(model.waiting->text, c.text);
  }
  // Ready clears the wait by itself, without directoryArrived().
  model.directoryProgress(at(Step::Ready));
  EXPECT_FALSE(model.waiting) << "the directory is there";

  model.directoryMissing(at(Step::Storing, 0, 2000));
  ASSERT_TRUE(model.waiting);
  // The arrival ends the wait even though the last step told was Storing and no Ready came.
  model.directoryArrived();
  EXPECT_FALSE(model.waiting);
  model.directoryProgress(at(Step::Asking));
  EXPECT_FALSE(model.waiting) << "a later sync runs unseen";

  AddressbookModel opened;
  opened.directoryProgress(at(Step::Storing, 0, 2000));
  EXPECT_FALSE(opened.waiting) << "a screen opened with the directory there waits for nothing";
  platform::setPreferredLanguage("");
}

}  // namespace
}  // namespace nimbra::contacts::addressbook
