// The people and groups tabs' lists without views: filing into sections,
// the index jump and the search.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "contacts/addressbook/models/AddressbookModel.h"
#include "contacts/models/PersonListSections.h"

namespace nimbra::contacts {
namespace {

using ::testing::ElementsAre;

// Checks sectioning, index lookup and text search on small person lists built in memory, and
// compares the results by name. person() makes the records, with the name doubling as uId and with
// optional initials and full pinyin. namesByRow() turns a filed result into plain names, so whole
// sections compare at once. Filing straight from records can write blank keys back onto them, so a
// test that compares two filings needs separate records for each.
QuelorPersonModePtr person(const std::string& name, std::optional<std::string> pyName,
                           std::optional<std::string> fullPinyin = std::nullopt) {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setUId(name);
  p->setName(name);
  p->setPyName(std::move(pyName));
  p->setConvertedPyName(std::move(fullPinyin));
  return p;
}

// The outer list runs parallel to sectionArray: entry k holds the names filed under title k, in
// row order.
std::vector<std::vector<std::string>> namesByRow(const PersonListSections& s) {
  std::vector<std::vector<std::string>> out;
  for (const auto& rows : s.dividedArray) out.push_back(namesOf(rows));
  return out;
}

TEST(PeopleSectionsTest, InitialsAreTrimmedFoldedAndSortedWithTheBlankFirst) {
  const PersonList people = {
      person("Zhang", "  zh "), person("Zhao", "Zz"), person("Bai", "b"),  person("Blank", "   "),
      person("None", std::nullopt), person("Deng", "dx"), person("Seven", "7q"), person("Zou", "zy"),
  };
  // The key is the first character after trimming, in lower case: "  zh ", "Zz" and "zy" all give
  // "z", and "7q" gives "7". A person whose initials are blank or absent goes under " ".
  const auto s = sectionsByInitials(people);
  EXPECT_THAT(s.sectionArray, ElementsAre(" ", "7", "b", "d", "z"));
  EXPECT_THAT(namesByRow(s), ElementsAre(ElementsAre("Blank", "None"), ElementsAre("Seven"), ElementsAre("Bai"),
                                         ElementsAre("Deng"), ElementsAre("Zhang", "Zhao", "Zou")));
  // Blank initials become four blanks on the shared record, and the blank
  // section's header shows nothing; the others show upper case.
  EXPECT_EQ(people[3]->pyName(), kBlankPinyin);
  EXPECT_EQ(people[4]->pyName(), kBlankPinyin);
  EXPECT_EQ(people[0]->pyName(), "  zh ") << "only blank initials are rewritten";
  EXPECT_EQ(sectionHeaderTitle(" "), "");
  EXPECT_EQ(sectionHeaderTitle("z"), "Z");
}

// A whole directory is filed from its search index, off the main thread:
// the same sections as from the records, without touching one; the blank
// initials are written afterwards, on the main thread.
TEST(PeopleSectionsTest, FiledFromTheIndexTheSectionsAreThoseOfTheRecords) {
  // Each call builds new records. Filing from records rewrites blank initials, so with shared
  // records the first filing would change the input of the second.
  auto make = [] {
    return PersonList{person("Zhang", "  zh "), person("Zhao", "Zz"), person("Bai", "b"),    person("Blank", "   "),
                      person("None", std::nullopt), person("Deng", "dx"), person("Seven", "7q"), person("Zou", "zy"),
                      person("Tab", "\tq"),        person("Wide", "Ｗｗ"), person("Han", "张"),  nullptr};
  };
  const PersonList fromRecords = make(), fromIndex = make();
  const auto index = directory::PeopleIndex::of(fromIndex);
  const auto expected = sectionsByInitials(fromRecords);
  const auto filed = sectionsByInitials(fromIndex, *index);
  EXPECT_EQ(filed.sectionArray, expected.sectionArray);
  EXPECT_EQ(namesByRow(filed), namesByRow(expected));
  EXPECT_EQ(fromIndex[3]->pyName(), "   ") << "no record is written while filing";
  // Works from the filed result alone, and has to come after the check above, which still expects
  // the three original blanks.
  blankSectionInitials(filed);
  // Stops one short because the last entry is the null pointer, which must not be dereferenced.
  for (size_t i = 0; i + 1 < fromIndex.size(); ++i) EXPECT_EQ(fromIndex[i]->pyName(), fromRecords[i]->pyName()) << i;
}

TEST(PeopleSectionsTest, EveryPersonIsListedExactlyOnceInListOrder) {
  PersonList people;
  // The letter repeats every 26 people, so section "a" gets p0, p26, p52 and so on. As 200 is 7 *
  // 26 + 18, "a" to "r" hold eight people each and "s" to "z" seven.
  for (int i = 0; i < 200; ++i) people.push_back(person("p" + std::to_string(i), std::string(1, char('a' + i % 26))));
  const auto s = sectionsByInitials(people);
  size_t total = 0;
  for (size_t k = 0; k < s.sectionArray.size(); ++k) {
    ASSERT_FALSE(s.dividedArray[k].empty());
    // Compares the numbers after the "p", since as text "p104" would sort before "p26". Rising
    // numbers within a section mean that list order was kept, and that nobody is in it twice.
    for (size_t r = 1; r < s.dividedArray[k].size(); ++r)
      EXPECT_LT(std::stoi(s.dividedArray[k][r - 1]->name()->substr(1)), std::stoi(s.dividedArray[k][r]->name()->substr(1)));
    total += s.dividedArray[k].size();
  }
  EXPECT_EQ(total, people.size());
}

TEST(GroupSectionsTest, FullPinyinFilesMembersAndAnEmptyOneComesFirst) {
  const PersonList people = {person("Wang", "w", "wang wu"), person("Nobody", "n", std::nullopt),
                             person("Empty", "e", ""), person("Li", "l", "Li si")};
  // Only the full pinyin counts here: Nobody has the initials "n" but lands in the blank section,
  // ahead of Empty as in the list. "Li si" is folded to "l".
  const auto s = sectionsByFullPinyin(people);
  EXPECT_THAT(s.sectionArray, ElementsAre(" ", "l", "w"));
  EXPECT_THAT(namesByRow(s), ElementsAre(ElementsAre("Nobody", "Empty"), ElementsAre("Li"), ElementsAre("Wang")));
  EXPECT_EQ(people[1]->convertedPyName(), kBlankPinyin);
}

TEST(IndexJumpTest, ATitleLeadsToItsSectionOrTheNextLetterOrTheLast) {
  const std::vector<std::string> sections = {" ", "3", "b", "d", "x"};
  struct Case {
    const char* title;
    int section;
  };
  // The lookup passes over the blank and digit sections: "A" leads to "b" at 2, not to " " at 0.
  // "C" has no section and moves on to "d" at 3, while "Y" lies beyond "x" and falls back to the
  // last, 4.
  for (const Case& c : {Case{"B", 2}, Case{"C", 3}, Case{"A", 2}, Case{"D", 3}, Case{"E", 4}, Case{"Y", 4},
                        Case{"Z", 4}, Case{"X", 4}}) {
    EXPECT_EQ(sectionForIndexTitle(sections, c.title), c.section) << c.title;
  }
  // With no sections there is no last one to fall back to, hence -1.
  EXPECT_EQ(sectionForIndexTitle({}, "A"), -1);
  EXPECT_EQ(sectionForIndexTitle({" "}, "M"), 0) << "no letter at or after: the last section";
  EXPECT_EQ(indexTitles().size(), 26u);
  EXPECT_EQ(indexTitles().front(), "A");
  EXPECT_EQ(indexTitles().back(), "Z");
}

TEST(PeopleSearchTest, InitialsOrNamesContainTheTextInAnyCase) {
  const PersonList people = {person("Zhang San", "zs"), person("李四", "ZHls"), person("Anna", "an"),
                             person("zhu", "z"), person("王五", std::nullopt), person("黄小明", "hxm")};
  struct Case {
    const char* text;
    std::vector<std::string> found;
  };
  // "ZH" finds Zhang San and zhu by name but 李四 by the initials "ZHls", in list order. Missing
  // initials don't keep 王五 from being searched, and an empty text finds nobody rather than
  // everybody.
  for (const Case& c : {Case{"ZH", {"Zhang San", "李四", "zhu"}}, Case{"zh", {"Zhang San", "李四", "zhu"}},
                        Case{"AN", {"Zhang San", "Anna"}}, Case{"小明", {"黄小明"}}, Case{"q", {}}, Case{"", {}}}) {
    EXPECT_EQ(namesOf(filterPeople(people, c.text)), c.found) << c.text;
  }
  EXPECT_TRUE(sectionsByInitials(filterPeople(people, "q")).sectionArray.empty()) << "no match: no sections";
}

// People type the full pinyin run together, or its first syllables; the
// store keeps it with blanks between the syllables. Initials alone used to
// be searched, so "lisi" found nobody.
TEST(PeopleSearchTest, TheFullPinyinIsFoundRunTogetherOrInPart) {
  const PersonList people = {person("李四", "ls", "li si"), person("黎明", "lm", "Li Ming"),
                             person("张三", "zs", "zhang san"), person("无拼音", "wpy")};
  struct Case {
    const char* text;
    std::vector<std::string> found;
  };
  // "lisi" matches "li si" once the blanks are ignored, and "ls" still matches by initials.
  // "sisan" takes syllables from two different people, so nobody has it. A text of blanks alone
  // finds nobody, like an empty one.
  for (const Case& c : {Case{"lisi", {"李四"}}, Case{"LiSi", {"李四"}}, Case{"li si", {"李四"}},
                        Case{"li", {"李四", "黎明"}}, Case{"liming", {"黎明"}}, Case{"zhangsan", {"张三"}},
                        Case{"ls", {"李四"}}, Case{"sisan", {}}, Case{"  ", {}}}) {
    EXPECT_EQ(namesOf(filterPeople(people, c.text)), c.found) << c.text;
  }
  // The address book's search goes by the same keys, and the mobile number.
  EXPECT_EQ(namesOf(addressbook::searchPeople(people, "lisi")), std::vector<std::string>{"李四"});
}

}  // namespace
}  // namespace nimbra::contacts
