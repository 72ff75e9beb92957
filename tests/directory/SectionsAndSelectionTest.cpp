// The A-Z sections of a list of people and the shared person selection:
// pure functions and one small object, driven by tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "directory/BrowserData.h"
#include "directory/PersonSections.h"

namespace nimbra {
namespace {

using ::testing::ElementsAreArray;

using Py = std::optional<std::string>;

// Each record's id is its position in the list as decimal text, which indexes() below turns back
// into a number. An entry of nullopt gives a person whose initials are absent, as distinct from
// empty.
std::vector<QuelorPersonModePtr> peopleWith(const std::vector<Py>& pyNames) {
  std::vector<QuelorPersonModePtr> people;
  for (size_t i = 0; i < pyNames.size(); ++i) {
    auto person = std::make_shared<QuelorPersonMode>();
    person->setUId(std::to_string(i));
    person->setName("P" + std::to_string(i));
    person->setPyName(pyNames[i]);
    people.push_back(person);
  }
  return people;
}

// Each section as the indexes of its people.
std::vector<std::vector<int>> indexes(const PersonSections& sections) {
  // One inner list per section, in section order. Reading the id without a check relies on
  // peopleWith() having set a numeric one on each record.
  std::vector<std::vector<int>> out;
  for (const auto& section : sections.divided) {
    out.emplace_back();
    for (const auto& person : section) out.back().push_back(std::stoi(*person->uId()));
  }
  return out;
}

// One list of initials with the outcome expected from each of the two sectionings. Letters and
// sections run in parallel: the letter at a position heads the people at the same position.
struct SectionCase {
  const char* name;
  std::vector<Py> pyNames;
  std::vector<std::string> firstLetters;
  std::vector<std::vector<int>> firstSections;
  std::vector<std::string> secondLetters;
  std::vector<std::vector<int>> secondSections;
};

class SectionsTest : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SectionsTest, LettersInTheOrderTheyFirstOccurWithTheirPeople) {
  const SectionCase& c = GetParam();
  auto people = peopleWith(c.pyNames);
  // The first set has to be made and checked before the second, because secondSections() writes
  // into the records both share. In BlankInitials, persons 1 and 2 would otherwise already hold
  // four blanks and join person 3 under " " instead of being left out.
  const PersonSections first = firstSections(people);
  EXPECT_EQ(first.letters, c.firstLetters);
  EXPECT_EQ(indexes(first), c.firstSections);
  const PersonSections second = secondSections(people);
  EXPECT_EQ(second.letters, c.secondLetters);
  EXPECT_EQ(indexes(second), c.secondSections);
  // A person without initials is in no section of the first set, yet the name is still expected
  // here, at its place in the list.
  std::vector<std::string> names;
  for (size_t i = 0; i < people.size(); ++i) names.push_back("P" + std::to_string(i));
  EXPECT_EQ(first.names, names) << "every person's name, sectioned or not";
  EXPECT_EQ(second.names, names);
}

// PaddedInitials shows the two sets parting: "  zh " goes under " " in the first, but under "z" in
// the second, where it joins "zx" as {0, 1}. The last argument turns each case's name into a part
// of the test's name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionsTest,
    ::testing::Values(
        SectionCase{"CapitalAndSmallShareALetter", {"Zhang", "zs", "an"}, {"z", "a"}, {{0, 1}, {2}}, {"z", "a"}, {{0, 1}, {2}}},
        SectionCase{"BlankInitials",
                    {"ls", "", std::nullopt, "  "},
                    {"l", " "},  // the first set takes the first character as it is
                    {{0}, {3}},
                    {"l", " "},
                    {{0}, {1, 2, 3}}},
        SectionCase{"PaddedInitials", {"  zh ", "zx"}, {" ", "z"}, {{0}, {1}}, {"z"}, {{0, 1}}},
        SectionCase{"ChineseInitialKeptWhole", {"张s", "Ω"}, {"张", "ω"}, {{0}, {1}}, {"张", "ω"}, {{0}, {1}}},
        SectionCase{"Empty", {}, {}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sections, BlankInitialsBecomeFourBlanksInTheSecondSetOnly) {
  auto people = peopleWith({"", std::nullopt, " \t", "ab"});
  (void)firstSections(people);
  EXPECT_EQ(people[0]->pyName(), "") << "the first set changes nothing";
  (void)secondSections(people);
  // The change is seen through the list passed in, since the records themselves are rewritten.
  // Absent, empty and tab-holding initials all end up the same.
  EXPECT_EQ(people[0]->pyName(), "    ");
  EXPECT_EQ(people[1]->pyName(), "    ");
  EXPECT_EQ(people[2]->pyName(), "    ");
  EXPECT_EQ(people[3]->pyName(), "ab");
}

// ---------------------------------------------------------------------------
// The shared selection

struct SelectionStep {
  // Add, Set and Remove use the first id, AddArray takes the whole list, and SetNone and Clear
  // read none.
  enum Op { Add, AddArray, Set, SetNone, Remove, Clear } op;
  std::vector<std::string> ids;
};

struct SelectionCase {
  const char* name;
  std::vector<SelectionStep> steps;
  std::vector<std::string> selection;
  std::vector<std::string> selected, notSelected;
};

class SelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, OperationsLeaveTheSelection) {
  SharedSelection s;
  // The steps run on one selection, so each starts from what the last one left. A step lacking its
  // id throws at at(0) instead of reading past the end.
  for (const auto& step : GetParam().steps) {
    switch (step.op) {
      case SelectionStep::Add: s.addSelect(step.ids.at(0)); break;
      case SelectionStep::AddArray: s.addSelectArray(step.ids); break;
      case SelectionStep::Set: s.setSelect(step.ids.at(0)); break;
      case SelectionStep::SetNone: s.setSelect(std::nullopt); break;
      case SelectionStep::Remove: s.removeSelect(step.ids.at(0)); break;
      case SelectionStep::Clear: s.clearSelect(); break;
    }
  }
  // Compared in order and with repeats, so {"3", "1", "3"} differs from {"1", "3"}.
  EXPECT_THAT(s.getSelect(), ElementsAreArray(GetParam().selection));
  for (const auto& id : GetParam().selected) EXPECT_TRUE(s.isSelect(id)) << id;
  for (const auto& id : GetParam().notSelected) EXPECT_FALSE(s.isSelect(id)) << id;
}

using S = SelectionStep;
// Repeats are kept on adding, yet one removal drops them all: "7" added twice and removed once
// leaves nothing. An empty id is ignored by addSelect() but kept by setSelect() and
// addSelectArray().
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTest,
    ::testing::Values(
        SelectionCase{"AddedTwiceRemovedOnce", {{S::Add, {"7"}}, {S::Add, {"7"}}, {S::Remove, {"7"}}}, {}, {}, {"7"}},
        SelectionCase{"AddKeepsOrderAndRepeats", {{S::Add, {"3"}}, {S::Add, {"1"}}, {S::Add, {"3"}}}, {"3", "1", "3"}, {"1", "3"}, {"2"}},
        SelectionCase{"AddOfAnEmptyIdChangesNothing", {{S::Add, {"1"}}, {S::Add, {""}}}, {"1"}, {"1"}, {""}},
        SelectionCase{"SetOfAnEmptyIdSelectsIt", {{S::Add, {"1"}}, {S::Set, {""}}}, {""}, {""}, {"1"}},
        SelectionCase{"SetOfNoIdEmpties", {{S::Add, {"1"}}, {S::SetNone, {}}}, {}, {}, {"1"}},
        SelectionCase{"AddArrayTakesEverything", {{S::AddArray, {"1", "", "1"}}}, {"1", "", "1"}, {"1", ""}, {"2"}},
        SelectionCase{"ClearUnselectsAll", {{S::AddArray, {"1", "2"}}, {S::Clear, {}}}, {}, {}, {"1", "2"}},
        SelectionCase{"NeverAdded", {}, {}, {}, {"9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, ThreadsChangingAndReadingItAtOnceSeeWholeStates) {
  SharedSelection s;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      auto ids = s.getSelect();
      // The writer adds only "0" to "9", so an empty id could only come from a half-made change. A
      // failure here ends the reader alone; the main thread still finishes its loop and joins it.
      for (const auto& id : ids) ASSERT_FALSE(id.empty());
      (void)s.isSelect("5");
    }
  });
  for (int i = 0; i < 20000; ++i) {
    s.addSelect(std::to_string(i % 10));
    if (i % 3 == 0) s.removeSelect(std::to_string(i % 7));
    // Clearing each thousandth round keeps the list, and so the reader's copies, from growing with
    // all 20000 additions.
    if (i % 1000 == 0) s.clearSelect();
  }
  // Must come before the join, as the reader loops until it sees this.
  stop = true;
  reader.join();
}

}  // namespace
}  // namespace nimbra
