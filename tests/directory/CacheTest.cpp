// The directory lists after the sync: what the cache build makes from the
// demo server's directory, where it keeps its copies, and what the readers
// hand out.
#include <gmock/gmock.h>

#include "directory/DirectoryCacheBuild.h"
#include "directory/PersonLists.h"
#include "platform/base/Archive.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "tests/directory/SyncFixture.h"

namespace nimbra::test {
namespace {

using ::testing::ElementsAre;
using platform::Value;

// Flattens the browser's lists into plain strings so the tests can compare names and ids with
// matchers; a person or group without the value shows up as an empty string instead of dropping
// out.
class CacheTest : public SyncFixture {
 protected:
  std::vector<std::string> groupNames() {
    std::vector<std::string> out;
    for (const auto& group : *browser->getGroupNameData()) out.push_back(group->GroupName().value_or(""));
    return out;
  }
  std::vector<std::string> memberIds() {
    std::vector<std::string> out;
    for (const auto& person : *browser->getGroupData()) out.push_back(person->uId().value_or(""));
    return out;
  }
  std::string prefix() const { return "127.0.0.1_" + std::to_string(server.port()); }
};

TEST_F(CacheTest, ReadersBeforeABuildGiveEmptyLists) {
  EXPECT_TRUE(browser->getGroupNameData()->empty());
  EXPECT_TRUE(browser->getGroupData()->empty());
  EXPECT_EQ(browser->getGroupID(), 0);
  // The lists are dereferenced without a null check, so a reader must give an empty list, not a
  // null pointer, before the first build.
  for (const auto& letters : {browser->getSectionData1(), browser->getAllPersonData1()}) EXPECT_TRUE(letters->empty());
  EXPECT_TRUE(browser->getDividedData1()->empty());
  EXPECT_TRUE(browser->dict()->empty());
  EXPECT_EQ(browser->getOrgTreeData()->root().size(), 0u);
  EXPECT_TRUE(browser->getAllArray()->empty());
  EXPECT_FALSE(browser->isDirectoryReady());
}

TEST_F(CacheTest, TheFirstBuildHoldsGroupsMembersSectionsAndAvatars) {
  // Each notification adds one entry saying whether it came on the main thread, so a single
  // comparison checks both how often it was posted and where.
  std::vector<bool> hidden;
  auto observation = platform::NotificationCenter::defaultCenter().observe(
      services::notification::kHideLoading, [&](const platform::Notification&) { hidden.push_back(platform::isMainThread()); });
  runToCompletion();
  EXPECT_THAT(hidden, ElementsAre(true)) << "one \"hideLoading\", on the main thread";
  EXPECT_TRUE(browser->isDirectoryReady());

  EXPECT_THAT(groupNames(), ElementsAre("项目组", "读书会", "羽毛球队"));
  EXPECT_EQ(browser->getGroupID(), 1);
  EXPECT_EQ(memberIds().size(), 8u);
  // The first build on a device uses the members it has just read.
  EXPECT_FALSE(browser->getSectionData1()->empty());
  // The sections and their divided lists go together, one for one, so a position in one is valid
  // in the other.
  EXPECT_EQ(browser->getDividedData1()->size(), browser->getSectionData1()->size());
  // These are the eight members of group 1 again, not the 40 people of the whole directory checked
  // below.
  EXPECT_EQ(browser->getAllPersonData1()->size(), 8u);

  ASSERT_EQ(browser->getAllArray()->size(), 40u);
  for (const auto& person : *browser->getAllArray())
    EXPECT_FALSE(person->pyName().value_or("").empty()) << "initials were made for the rows that came without";
  EXPECT_EQ(browser->dict()->size(), 4u) << "the four people with avatars";
  EXPECT_EQ(browser->dict()->at("1"), "/avatars/1.png");
  EXPECT_EQ(*browser->getDictionary(), *browser->dict());

  // The cache entries and their copies in the user defaults.
  auto global = NetAccess::globalCache();
  // In the global cache the keys carry no server prefix, while the copies in the user defaults do.
  // The number at the end of "groupArray_1" is the group id that getGroupID() gave above.
  EXPECT_TRUE(global->hasObjectForKey("groupNameArray"));
  EXPECT_TRUE(global->hasObjectForKey("groupArray_1"));
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  auto copy = defaults.dataForKey(prefix() + "_groupNameArray");
  ASSERT_TRUE(copy);
  // The copy is stored as JSON text in bytes, so it parses back into an array with one entry for
  // each of the three groups.
  EXPECT_EQ(Value::parse(platform::stringFromBytes(*copy)).size(), 3u);
  EXPECT_TRUE(defaults.dataForKey(prefix() + "_groupArray_1"));
}

TEST_F(CacheTest, TheGroupPositionPicksTheGroupAndOnePastTheIdsKeepsIt) {
  // Set before the run, because the build picks the group from it. Position 1 leads to group id 2:
  // it is an index into the ids, not an id.
  browser->setOrgTableViewRow(1);
  runToCompletion();
  EXPECT_EQ(browser->getGroupID(), 2);
  EXPECT_THAT(memberIds(), ::testing::UnorderedElementsAre("2", "5", "25", "26", "27"));

  // The demo directory has three groups, so 99 points past the last id and the build has nothing
  // to pick by it.
  browser->setOrgTableViewRow(99);
  pastTheHour();
  runToCompletion();
  EXPECT_EQ(browser->getGroupID(), 2) << "a position past the ids keeps the group";
  EXPECT_EQ(memberIds().size(), 5u);
}

TEST_F(CacheTest, AllPeopleAreTheHelpersListMarkedByTheSelection) {
  runToCompletion();
  browser->addSelect("7");
  auto people = browser->getAllArray();
  // Comparing the two pointers checks identity, so a mark set through one of them is seen through
  // the other.
  EXPECT_EQ(people, nimbra::PersonLists::sharedInstance()->allPersonArray()) << "the list itself, not a copy";
  ASSERT_EQ(people->size(), 40u);
  for (const auto& person : *people)
    EXPECT_EQ(person->isClicked(), person->uId() == "7" ? "1" : "0") << *person->uId();
  // The mark has to follow the selection both ways: at the next getAllArray() person 7 goes back
  // to "0" and person 8 turns to "1".
  browser->removeSelect("7");
  browser->addSelect("8");
  people = browser->getAllArray();
  for (const auto& person : *people)
    EXPECT_EQ(person->isClicked(), person->uId() == "8" ? "1" : "0") << *person->uId();
  EXPECT_EQ(browser->getOrgTreeData(), nimbra::PersonLists::sharedInstance()->orgArray());
}

// The copy of all people in the user defaults, written by the request
// helper under "<host>_<port>_array" (the host alone without a port), puts
// the list back into the global cache when its entry has gone.
struct PrefixCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // Given as text, where the empty string stands for a server without a port.
  const char* port;
  // The full key expected in the user defaults, with the "_array" ending.
  const char* key;
};

class CachePrefixTest : public CacheTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(CachePrefixTest, TheCopyOfAllPeopleIsFoundUnderTheServersKey) {
  // The key is made from the settings, so the port has to be in place before cachePubilcKey() is
  // read.
  data().settings().setServerPort(GetParam().port);
  browser->reset();
  EXPECT_EQ(browser->cachePubilcKey() + "_array", GetParam().key);

  // The copy is written by hand in the archived form, so the test depends on the key and the
  // format and not on an earlier sync.
  Value archived = Value::array();
  for (const char* name : {"Ann", "Bo"}) {
    QuelorPersonMode person;
    person.setUId(name);
    person.setName(name);
    person.setPyName(name);
    archived.push_back(platform::Archive::archive(person));
  }
  ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setData(platform::bytesOf(archived.dump()), GetParam().key));
  auto global = NetAccess::globalCache();
  // The entry has to be gone, since the copy is used only to fill a gap.
  global->removeObjectForKey(NetAccess::kGlobalAllPerson);

  // The build is called directly on this thread, so its effect on the cache can be checked as soon
  // as it returns.
  CacheBuildInput input;
  input.prefix = browser->cachePubilcKey();
  input.global = global;
  (void)buildDirectoryCache(input);
  auto restored = global->objectForKey(NetAccess::kGlobalAllPerson);
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, archived);
}

INSTANTIATE_TEST_SUITE_P(Keys, CachePrefixTest,
                         ::testing::Values(PrefixCase{"WithAPort", "8080", "127.0.0.1_8080_array"},
                                           PrefixCase{"WithoutAPort", "", "127.0.0.1_array"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CacheTest, TheAvatarsAreThoseOfTheStoredPeopleNotOfAnOlderCachedList) {
  runToCompletion();
  // A list of one in the global cache, as an older directory left it.
  QuelorPersonMode old;
  old.setUId("99");
  old.setName("Old");
  old.setHeadUrl("/avatars/old.png");
  auto global = NetAccess::globalCache();
  // Replaces the list the run has just cached. Person 99 is not in the stored directory, so an
  // avatar under that id could come only from this entry.
  ASSERT_TRUE(global->setObject(Value::array({platform::Archive::archive(old)}), NetAccess::kGlobalAllPerson));

  CacheBuildInput input;
  input.prefix = browser->cachePubilcKey();
  input.global = global;
  const CacheBuildResult result = buildDirectoryCache(input);
  // Four avatars, as after a plain first build: the planted list neither adds to them nor hides
  // them.
  EXPECT_EQ(result.dict->size(), 4u);
  EXPECT_EQ(result.dict->count("99"), 0u);
  EXPECT_EQ(*result.dict, avatarsOf(*browser->getAllArray())) << "the same as the helper's list of all people gives";
}

}  // namespace
}  // namespace nimbra::test
