// Finding people: the keys stored with the people (real SQLite file), the
// list's index made from them, what a typed text finds and in what order,
// and the keystrokes answered off the main thread, the newest only.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "directory/PeopleSearch.h"
#include "platform/base/RunLoop.h"
#include "tests/directory/DirectoryFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using directory::PeopleIndex;
using directory::PeopleSearch;
using directory::SearchFields;
using platform::Value;
using ::testing::ElementsAre;

// Two people share a surname, two share initials, two have no initials of
// the server's (made from their names), one has Latin letters with a mark
// and one quotes in the name.
constexpr const char* kPeople = R"({"timestamp":"t1","data":[
  {"ID":1,"Name":"张三","PYName":"zs","mobile":"13800000001"},
  {"ID":2,"Name":"李四","PYName":"ls","mobile":"13800000002"},
  {"ID":3,"Name":"李思思","mobile":"13900000003"},
  {"ID":4,"Name":"Anna Lee","mobile":"13800000004"},
  {"ID":5,"Name":"Élise Durand","PYName":"ED","mobile":"13800000005"},
  {"ID":6,"Name":"周\"小\"宇","PYName":"zxy","mobile":"13800000006"},
  {"ID":7,"Name":"郑十","PYName":"zs","mobile":"13800000007"}]})";

std::vector<std::string> namesAt(const QuelorDBUtils::PersonList& people, const std::vector<uint32_t>& positions) {
  std::vector<std::string> out;
  for (uint32_t at : positions) out.push_back(people.at(at)->name().value_or("?"));
  return out;
}

std::vector<std::string> namesOf(const QuelorDBUtils::PersonList& people) {
  std::vector<std::string> out;
  for (const auto& p : people) out.push_back(p->name().value_or("?"));
  return out;
}

class SearchTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(Value::parse(kPeople)));
  }
};

struct Case {
  const char* text;
  SearchFields fields;
  std::vector<std::string> found;  // in list order
};

TEST_F(SearchTest, ATextFindsByNameInitialsOrFullPinyinInListOrderIgnoringCase) {
  const auto read = QuelorDBUtils::queryPeople();
  ASSERT_TRUE(read.index);
  // The list's own order: first initial, then name (bytes).
  ASSERT_THAT(namesOf(read.people),
              ElementsAre("Anna Lee", "Élise Durand", "李四", "李思思", "周\"小\"宇", "张三", "郑十"));
  const auto pickers = SearchFields::NameAndPinyin;
  const auto book = SearchFields::NamePinyinAndMobile;
  const Case cases[] = {
      {"李", pickers, {"李四", "李思思"}},
      {"李四", pickers, {"李四"}},
      {"ls", pickers, {"李四", "李思思"}},   // the server's initials, and those made from the name
      {"LS", pickers, {"李四", "李思思"}},
      {"zs", pickers, {"张三", "郑十"}},
      // Full pinyin, syllables run together or apart.
      {"lisi", pickers, {"李四", "李思思"}},
      {"li si", pickers, {"李四", "李思思"}},
      {"zhang", pickers, {"张三"}},
      {"ZhangSan", pickers, {"张三"}},
      {"li", pickers, {"Élise Durand", "李四", "李思思"}},  // "élise" holds it too
      {"lee", pickers, {"Anna Lee"}},
      {"ÉLISE", pickers, {"Élise Durand"}},
      {"\"小\"", pickers, {"周\"小\"宇"}},
      // Digits of a mobile number: the address book's search only.
      {"1390", pickers, {}},
      {"1390", book, {"李思思"}},
      {"1380000000", book, {"Anna Lee", "Élise Durand", "李四", "周\"小\"宇", "张三", "郑十"}},
      {"", book, {}},
      {"nobody", book, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(namesAt(read.people, read.index->find(c.text, c.fields)), c.found) << c.text;
    // The keys folded from the records say the same as the stored ones.
    EXPECT_EQ(namesAt(read.people, PeopleIndex::of(read.people)->find(c.text, c.fields)), c.found)
        << c.text << " (folded from the records)";
  }
}

TEST_F(SearchTest, TheKeysAreStoredAndReplacedWithThePeople) {
  EXPECT_THAT(column("SELECT Pinyin FROM HrmResourceSearch WHERE resourceid = 2"), ElementsAre("li si"));
  EXPECT_THAT(column("SELECT SearchPinyin FROM HrmResourceSearch WHERE resourceid = 2"), ElementsAre("lisi"));
  EXPECT_THAT(column("SELECT SearchInitials FROM HrmResourceSearch WHERE resourceid = 3"), ElementsAre("lss"));
  EXPECT_THAT(column("SELECT SearchName FROM HrmResourceSearch WHERE resourceid = 5"), ElementsAre("élise durand"));
  // The records read their transliteration from the store.
  const auto read = QuelorDBUtils::queryPeople();
  EXPECT_EQ(read.people.at(2)->convertedPyName(), "li si");

  // A refused write keeps the old people and their keys; a stored one
  // replaces both.
  EXPECT_FALSE(QuelorDBUtils::insertDataToHrmResource(Value::parse(R"({"timestamp":"t2","data":[{"ID":8},7]})")));
  EXPECT_EQ(column("SELECT COUNT(*) FROM HrmResourceSearch"), std::vector<std::string>{"7"});
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(
      Value::parse(R"({"timestamp":"t3","data":[{"ID":9,"Name":"王五","PYName":"ww"}]})")));
  EXPECT_THAT(column("SELECT resourceid || ' ' || SearchPinyin FROM HrmResourceSearch"), ElementsAre("9 wangwu"));
  EXPECT_FALSE(tableExists("HrmResourceSearch_Temp"));
}

TEST_F(SearchTest, ADatabaseWithoutStoredKeysIsSearchedAllTheSame) {
  // As an older client left it: the people without their keys.
  queue->inDatabase([](platform::Db& db) { ASSERT_TRUE(db.execute("DROP TABLE HrmResourceSearch")); });
  const auto read = QuelorDBUtils::queryPeople();
  ASSERT_EQ(read.people.size(), 7u);
  ASSERT_TRUE(read.index);
  EXPECT_THAT(namesAt(read.people, read.index->find("lisi", SearchFields::NameAndPinyin)), ElementsAre("李四", "李思思"));
  EXPECT_EQ(read.people.at(2)->convertedPyName(), "li si");
}

TEST_F(SearchTest, OnlyTheNewestKeystrokeIsAnsweredOnTheMainThread) {
  const auto read = QuelorDBUtils::queryPeople();
  auto people = std::make_shared<const QuelorDBUtils::PersonList>(read.people);
  PeopleSearch search;
  std::vector<std::string> answers;
  bool onMain = true;
  auto record = [&](const char* which) {
    return [&, which](directory::PersonList found) {
      onMain = onMain && platform::isMainThread();
      answers.push_back(std::string(which) + ":" + std::to_string(found.size()));
    };
  };
  // Three keystrokes before the queue has had a turn: the last one counts.
  search.search(people, read.index, "l", SearchFields::NameAndPinyin, record("l"));
  search.search(people, read.index, "li", SearchFields::NameAndPinyin, record("li"));
  search.search(people, read.index, "lis", SearchFields::NameAndPinyin, record("lis"));
  EXPECT_TRUE(search.isSearching());
  ASSERT_TRUE(waitFor([&] { return !search.isSearching(); }));
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_THAT(answers, ElementsAre("lis:3"));  // 李四, 李思思 and Élise
  EXPECT_TRUE(onMain);

  // A list without an index (a short one handed over as it is) is searched
  // too; a cancelled search is not answered.
  search.search(people, nullptr, "张", SearchFields::NameAndPinyin, record("张"));
  ASSERT_TRUE(waitFor([&] { return !search.isSearching(); }));
  search.search(people, read.index, "zs", SearchFields::NameAndPinyin, record("zs"));
  search.cancel();
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_THAT(answers, ElementsAre("lis:3", "张:1"));
}

TEST(SearchFolding, CaseIsFoldedAndNothingElse) {
  struct Fold {
    const char* text;
    const char* folded;
  };
  const Fold folds[] = {
      {"ZhangSan", "zhangsan"}, {"张三", "张三"},        {"ÉLISE", "élise"},
      {"Straße", "strasse"},    {"ＡＢＣ", "ａｂｃ"}, {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},
  };
  for (const Fold& f : folds) EXPECT_EQ(directory::foldForSearch(f.text), f.folded) << f.text;
  EXPECT_EQ(directory::foldPinyin("Li Si"), "lisi");
  // Bytes that are no UTF-8 do not stop the folding.
  EXPECT_FALSE(directory::foldForSearch(std::string("A\xff") + "B").empty());
}

}  // namespace
}  // namespace nimbra::test
