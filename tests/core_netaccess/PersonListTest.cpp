// Directory person lists: built from the real directory database, kept in
// the per-server and per-user caches, read back from them until they expire
// on the virtual clock; lasting settings; recent-contact archives; one
// writer at a time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

#include "directory/PersonLists.h"
#include "directory/QuelorPersonMode.h"
#include "platform/base/PropertyList.h"
#include "workflow/pickers/WorkFlowSettingMode.h"
#include "platform/base/BackgroundWriter.h"
#include "tests/core_netaccess/NetAccessFixture.h"
#include "tests/support/PrivateFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace netaccesstest {
namespace {

using nimbra::QuelorDBUtils;
using nimbra::QuelorPersonMode;
using nimbra::QuelorPersonModePtr;
using platform::Clock;

std::vector<std::string> namesOf(const nimbra::PersonLists::PersonList& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p ? p->name().value_or("?") : "<null>");
  return out;
}

class PersonListTest : public NetAccessFixture {
 protected:
  void SetUp() override {
    NetAccessFixture::SetUp();
    store(QuelorDBUtils::insertDataToHrmCompany, R"([{"ID":1,"Name":"Acme"}])");
    store(QuelorDBUtils::insertDataToHrmSubCompany,
          R"([{"ID":10,"Name":"North","supSubCompanyID":0,"companyID":1,"showorder":1}])");
    store(QuelorDBUtils::insertDataToHrmDepartment,
          R"([{"ID":100,"Name":"Sales","SubCompanyID":10,"supDepartmentID":0,"showorder":1}])");
    people(R"([
      {"ID":1,"Name":"Ann","PYName":"a","DepartmentID":100,"showorder":1},
      {"ID":2,"Name":"Bo","PYName":"b","DepartmentID":100,"showorder":2,"managerName":"Ann"},
      {"ID":3,"Name":"Cy","PYName":"c","DepartmentID":101,"showorder":1,"managerName":"Ann"},
      {"ID":4,"Name":"Di","PYName":"d","DepartmentID":100,"showorder":3}])");
    net().reset();
    listen(book);
  }

  template <class Write>
  void store(Write write, const std::string& rows) {
    ASSERT_TRUE(write(Value::parse(R"({"timestamp":"t","data":)" + rows + "}"))) << rows;
  }
  void people(const std::string& rows) { store(QuelorDBUtils::insertDataToHrmResource, rows); }

  static QuelorPersonModePtr person(const std::string& id) {
    auto found = QuelorDBUtils::queryInformationByID(id);
    EXPECT_EQ(found.size(), 1u) << id;
    return found.empty() ? nullptr : found.front();
  }

  static void finishJobs() {
    ASSERT_TRUE(net().waitForJobs());
    platform::MainLoop::shared().drainMain();
  }

  size_t notices(const std::string& name) const {
    size_t n = 0;
    for (const auto& c : book->calls()) n += c.name == name;
    return n;
  }

  std::shared_ptr<Recorder> book = std::make_shared<Recorder>();
};

TEST_F(PersonListTest, DirectoryListsComeFromTheDatabaseThenFromTheCacheUntilADayHasPassed) {
  // An empty cache: the address book hears twice, the second time with the
  // lists of the database.
  lists().getOrgArraAndPersonArrayFromCache(true);
  finishJobs();
  EXPECT_EQ(notices("changeOrgArray"), 2u);
  EXPECT_EQ(namesOf(*lists().allPersonArray()), (std::vector<std::string>{"Ann", "Bo", "Cy", "Di"}));
  const Value tree = QuelorDBUtils::queryDataHrmCompany();
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(lists().orgArray()->toValue(), tree);

  // Stored in the per-server cache, the global cache (for 360000 s) and the
  // defaults of this host.
  auto cache = net().egoPubilcCache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->folder(), data().serverFolderPath());
  EXPECT_TRUE(cache->hasObjectForKey(PersonLists::kCacheAllPersonArray));
  EXPECT_EQ(cache->objectForKey(PersonLists::kCacheOrgArray), tree);
  auto global = NetAccess::globalCache();
  EXPECT_EQ(global->store().expiryForKey(NetAccess::kGlobalAllPerson), Clock::now() + 360000);
  EXPECT_EQ(global->objectForKey(NetAccess::kGlobalOrgTree), tree);
  const std::string host = "127.0.0.1_" + std::to_string(server.port());
  EXPECT_EQ(net().hostKey(), host);
  EXPECT_EQ(defaults().objectForKey(host + "_arForTable"), tree);
  auto archived = defaults().dataForKey(host + "_array");
  ASSERT_TRUE(archived);
  EXPECT_EQ(namesOf(nimbra::PersonLists::unarchivePersons(
                platform::parseJson(platform::stringFromBytes(*archived)))),
            (std::vector<std::string>{"Ann", "Bo", "Cy", "Di"}));
  // Every copy is the user's alone: the lists streamed to the caches, the
  // defaults' value files and the databases.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  EXPECT_EQ(nimbra::test::openToOthers(nimbra::test::sandboxRoot()), std::vector<std::string>{});

  // The database changes; within the day the cache answers, once.
  people(R"([{"ID":5,"Name":"Eve","PYName":"e","DepartmentID":100}])");
  book->clear();
  Clock::advance(86399);
  lists().getOrgArraAndPersonArrayFromCache(true);
  finishJobs();
  EXPECT_EQ(notices("changeOrgArray"), 1u);
  EXPECT_EQ(namesOf(*lists().allPersonArray()), (std::vector<std::string>{"Ann", "Bo", "Cy", "Di"}));

  // A day after the write the entries read as absent: the database again.
  book->clear();
  Clock::advance(2);
  lists().getOrgArraAndPersonArrayFromCache(true);
  finishJobs();
  EXPECT_EQ(notices("changeOrgArray"), 2u);
  EXPECT_EQ(namesOf(*lists().allPersonArray()), std::vector<std::string>{"Eve"});
}

// Readers share one copy of the list and the tree; a new job replaces them
// as a whole and a reader holding the old ones keeps them unchanged.
TEST_F(PersonListTest, TheListOfAllPeopleAndTheTreeAreSharedNotCopied) {
  lists().getOrgArraAndPersonArrayFromCache(false);
  finishJobs();
  const auto everyone = lists().allPersonArray();
  const auto tree = lists().orgArray();
  EXPECT_EQ(lists().allPersonArray().get(), everyone.get());
  EXPECT_EQ(lists().orgArray().get(), tree.get());
  const Value treeBefore = tree->toValue();

  people(R"([{"ID":5,"Name":"Eve","PYName":"e","DepartmentID":100}])");
  lists().getOrgArraAndPersonArrayFromCache(false);
  finishJobs();
  EXPECT_EQ(namesOf(*lists().allPersonArray()), std::vector<std::string>{"Eve"});
  EXPECT_NE(lists().orgArray().get(), tree.get());
  EXPECT_EQ(namesOf(*everyone), (std::vector<std::string>{"Ann", "Bo", "Cy", "Di"}));
  EXPECT_EQ(tree->toValue(), treeBefore);
}

TEST_F(PersonListTest, ColleagueListsComeFromTheDatabaseAndFromTheCacheWithinADay) {
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("1", false);
  finishJobs();
  EXPECT_EQ(notices("changeWorkMate"), 1u);
  ASSERT_TRUE(lists().myPersonMode());
  EXPECT_EQ(lists().myPersonMode()->name(), "Ann");
  EXPECT_EQ(data().login().resultServerCurrentId(), "1");
  EXPECT_EQ(namesOf(lists().workMateArray()), (std::vector<std::string>{"Ann", "Bo", "Di"}));
  EXPECT_EQ(namesOf(lists().subordinateArray()), (std::vector<std::string>{"Bo", "Cy"}));

  // An id that is not in the directory keeps the record it had.
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("999", false);
  finishJobs();
  EXPECT_EQ(lists().myPersonMode()->name(), "Ann");
  EXPECT_EQ(namesOf(lists().subordinateArray()), (std::vector<std::string>{"Bo", "Cy"}));

  // A new session of the same user, the database changed: the cache answers.
  people(R"([{"ID":1,"Name":"Ann","PYName":"a","DepartmentID":100}])");
  net().reset();
  listen(book);
  data().login().setResultServerCurrentId("");
  EXPECT_TRUE(lists().workMateArray().empty());
  Clock::advance(86000);
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("", true);
  finishJobs();
  EXPECT_EQ(namesOf(lists().workMateArray()), (std::vector<std::string>{"Ann", "Bo", "Di"}));
  EXPECT_EQ(namesOf(lists().subordinateArray()), (std::vector<std::string>{"Bo", "Cy"}));
  EXPECT_EQ(lists().myPersonMode()->uId(), "1");
  EXPECT_EQ(data().login().resultServerCurrentId(), "1");

  // Past the day nothing is taken from the cache.
  net().reset();
  listen(book);
  book->clear();
  Clock::advance(401);
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("", true);
  finishJobs();
  EXPECT_EQ(notices("changeWorkMate"), 1u);
  EXPECT_TRUE(lists().workMateArray().empty());
  EXPECT_TRUE(lists().subordinateArray().empty());
  EXPECT_FALSE(lists().myPersonMode()->uId());
}

TEST_F(PersonListTest, ChosenSettingsOutliveTheCacheLifetime) {
  auto cache = net().egoPrivateCache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->folder(), data().userFolderPath());
  struct Entry {
    const char* key;
    Value value;
    bool lasting;
  };
  const Entry entries[] = {
      {"leftnavmenutype", "sudokunavmenu", true},
      {"syntomobileautomaic", "YES", true},
      {"syntoserverautomaic", "NO", true},
      {"syntomobileautomaiclastdate", Clock::now(), true},
      {"syntoserverautomaiclastdate", Clock::now() - 60, true},
      {"workMateArrayCache", Value::array(), false},
      {"myPersonMode", Value::object(), false},
  };
  for (const Entry& e : entries) ASSERT_TRUE(cache->setObject(e.value, e.key)) << e.key;
  ASSERT_TRUE(cache->setString("raw config", "serverconfig"));

  Clock::advance(10 * 86400.0);
  net().reset();  // a new login of the same user: a new cache on the same folder
  cache = net().egoPrivateCache();
  auto plain = data().privateCache();  // what other parts read, at the same keys
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.key);
    EXPECT_EQ(cache->hasObjectForKey(e.key), e.lasting);
    EXPECT_EQ(plain->objectForKey(e.key), e.lasting ? std::optional<Value>(e.value) : std::nullopt);
  }
  EXPECT_FALSE(cache->stringForKey("serverconfig"));
}

TEST_F(PersonListTest, RecentContactsNewestFirstWithoutTheOwnRecord) {
  EXPECT_TRUE(lists().readPersonFromType(1).empty());  // no file yet
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("1", false);
  finishJobs();

  const double start = Clock::now();
  auto bo = person("2");
  lists().insertPerson(bo, 1);
  Clock::advance(10);
  lists().insertPerson(person("3"), 1);
  Clock::advance(10);
  lists().insertPerson(person("2"), 1);  // the same person again: one entry, later date
  auto me = person("1");
  lists().insertPerson(me, 1);
  EXPECT_EQ(me->date(), start + 20);  // dated, but never kept
  lists().insertPerson(person("4"), 2);

  auto recent = lists().readPersonFromType(1);
  EXPECT_EQ(namesOf(recent), (std::vector<std::string>{"Bo", "Cy"}));
  EXPECT_EQ(recent[0]->date(), start + 20);
  EXPECT_EQ(recent[1]->date(), start + 10);
  EXPECT_EQ(namesOf(lists().readPersonFromType(2)), std::vector<std::string>{"Di"});

  // After a sync that removed Cy and renamed Bo, both archives follow the
  // directory and keep their dates.
  people(R"([{"ID":1,"Name":"Ann","PYName":"a"},{"ID":2,"Name":"Bob","PYName":"b"},
             {"ID":4,"Name":"Di","PYName":"d"}])");
  lists().synLastpersonArchive();
  finishJobs();
  recent = lists().readPersonFromType(1);
  EXPECT_EQ(namesOf(recent), std::vector<std::string>{"Bob"});
  EXPECT_EQ(recent[0]->date(), start + 20);
  EXPECT_EQ(namesOf(lists().readPersonFromType(2)), std::vector<std::string>{"Di"});
}

TEST_F(PersonListTest, ArchiveWritersNeverLoseEachOthersEntries) {
  std::string rows = "[";
  for (int id = 100; id < 300; ++id)
    rows += (id > 100 ? "," : "") + std::string(R"({"ID":)") + std::to_string(id) +
            R"(,"Name":"P)" + std::to_string(id) + R"(","PYName":"p"})";
  people(rows + "]");

  // Screens record people while background refreshes of the same archive
  // run and hand their results back in between: a refresh that read the
  // file before a person was recorded must not drop that person.
  for (int i = 0; i < 200; ++i) {
    lists().insertPerson(person(std::to_string(100 + i)), 1);
    if (i % 10 == 0) lists().synLastpersonArchive();
    platform::MainLoop::shared().drainMain();
  }
  finishJobs();
  const auto recent = lists().readPersonFromType(1);
  EXPECT_EQ(recent.size(), 200u);

  // And a person recorded again while a refresh runs keeps the new date.
  auto first = person("100");
  Clock::advance(50);
  lists().synLastpersonArchive();
  lists().insertPerson(first, 1);
  const double recorded = Clock::now();
  finishJobs();
  EXPECT_EQ(lists().readPersonFromType(1).front()->uId(), "100");
  EXPECT_EQ(lists().readPersonFromType(1).front()->date(), recorded);
}

// Counts how many directory calls run at the same moment, and on which
// threads they run.
class CountingDirectory : public nimbra::services::DirectoryServices {
 public:
  explicit CountingDirectory(std::shared_ptr<DirectoryServices> real) : real_(std::move(real)) {}
  int most() const { return most_; }
  std::set<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

  platform::Result<void> createTable() override { return real_->createTable(); }
  PersonList queryData() override { return timed([&] { return real_->queryData(); }); }
  std::shared_ptr<const platform::PackedValue> queryOrganisationTree() override {
    return timed([&] { return real_->queryOrganisationTree(); });
  }
  PersonList queryInformationByID(const std::string& id) override {
    return timed([&] { return real_->queryInformationByID(id); });
  }
  PersonList queryInformationBydepartmentID(const std::string& id) override {
    return timed([&] { return real_->queryInformationBydepartmentID(id); });
  }
  PersonList querySubordinateByManagerName(const std::string& name) override {
    return timed([&] { return real_->querySubordinateByManagerName(name); });
  }
  WorkFlowList queryWorkFlowSettingArray() override {
    return timed([&] { return real_->queryWorkFlowSettingArray(); });
  }
  QuelorPersonModePtr newPerson() override { return real_->newPerson(); }
  std::optional<std::string> uId(const QuelorPersonMode& p) override { return real_->uId(p); }
  void setUId(QuelorPersonMode& p, std::optional<std::string> id) override { real_->setUId(p, id); }
  std::optional<std::string> name(const QuelorPersonMode& p) override { return real_->name(p); }
  std::optional<std::string> departmnetID(const QuelorPersonMode& p) override { return real_->departmnetID(p); }
  std::optional<double> date(const QuelorPersonMode& p) override { return real_->date(p); }
  void setDate(QuelorPersonMode& p, std::optional<double> d) override { real_->setDate(p, d); }
  Value archivePerson(const QuelorPersonMode& p) override { return real_->archivePerson(p); }
  QuelorPersonModePtr unarchivePerson(const Value& v) override { return real_->unarchivePerson(v); }
  std::optional<long long> dsporder(const nimbra::WorkFlowSettingMode& n) override { return real_->dsporder(n); }

 private:
  template <class F>
  std::invoke_result_t<F> timed(F f) {
    const int now = ++active_;
    int seen = most_.load();
    while (now > seen && !most_.compare_exchange_weak(seen, now)) {}
    {
      std::lock_guard lock(mutex_);
      threads_.insert(std::this_thread::get_id());
    }
    auto result = f();
    --active_;
    return result;
  }
  std::shared_ptr<DirectoryServices> real_;
  std::atomic<int> active_{0};
  std::atomic<int> most_{0};
  mutable std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

TEST_F(PersonListTest, ListJobsRunOneAtATimeInOrder) {
  auto counting = std::make_shared<CountingDirectory>(
      nimbra::services::Registry::get<nimbra::services::DirectoryServices>());
  nimbra::services::Registry::set<nimbra::services::DirectoryServices>(counting);
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("1", false);
  for (int i = 0; i < 4; ++i) {
    lists().changeHrmResourceData();
    lists().changeWorkFlowArray();
  }
  finishJobs();
  EXPECT_EQ(counting->most(), 1);
  // One queue's thread ran them all, none of them the main thread: one at
  // a time by construction, not by luck of timing.
  const auto threads = counting->threads();
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  // The last colleague job ran after the first one had found the user.
  EXPECT_EQ(namesOf(lists().workMateArray()), (std::vector<std::string>{"Ann", "Bo", "Di"}));
  EXPECT_EQ(notices("changeOrgArray"), 4u);
}

// An address book that, as soon as it hears of new lists, marks every
// record it was handed, the way a picker marks a selection on the main
// thread.
class MarkingBook : public Recorder {
 public:
  void changeHrmResourceDataForWorkMateAndSubMate() override {
    Recorder::changeHrmResourceDataForWorkMateAndSubMate();
    mark(lists().workMateArray());
    mark(lists().subordinateArray());
    if (auto me = lists().myPersonMode()) me->setIsClicked("1");
  }
  void changeHrmResourceDataForOrgArrayAndAllPerson() override {
    Recorder::changeHrmResourceDataForOrgArrayAndAllPerson();
    mark(*lists().allPersonArray());
  }

 private:
  static void mark(const nimbra::PersonLists::PersonList& list) {
    for (const auto& p : list) p->setIsClicked("1");
  }
};

// The cached copies are taken before the records are handed to the screens:
// afterwards screens change them on the main thread, and the job reading
// them at the same time would race with those changes (and cache them).
TEST_F(PersonListTest, CachedListsAreTakenBeforeScreensHoldTheRecords) {
  auto marking = std::make_shared<MarkingBook>();
  listen(marking);
  lists().getOrgArraAndPersonArrayFromCache(false);
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("1", false);
  finishJobs();
  ASSERT_EQ(marking->count(), 2u);
  ASSERT_EQ(lists().allPersonArray()->size(), 4u);
  EXPECT_EQ((*lists().allPersonArray())[0]->isClicked(), "1");  // the screen's mark

  auto unmarked = [](const Value& archived) {
    const auto list = nimbra::PersonLists::unarchivePersons(archived);
    return !list.empty() && std::all_of(list.begin(), list.end(),
                                        [](const auto& p) { return p->isClicked() == "0"; });
  };
  EXPECT_TRUE(unmarked(net().egoPubilcCache()->objectForKey(PersonLists::kCacheAllPersonArray).value_or(nullptr)));
  EXPECT_TRUE(unmarked(NetAccess::globalCache()->objectForKey(NetAccess::kGlobalAllPerson).value_or(nullptr)));
  auto privateCache = net().egoPrivateCache();
  EXPECT_TRUE(unmarked(privateCache->objectForKey(PersonLists::kCacheWorkMateArray).value_or(nullptr)));
  EXPECT_TRUE(unmarked(privateCache->objectForKey(PersonLists::kCacheSubordinateArray).value_or(nullptr)));
  EXPECT_TRUE(unmarked(Value::array({privateCache->objectForKey(PersonLists::kCacheMyPersonMode).value_or(nullptr)})));
}

TEST_F(PersonListTest, WorkflowTypesSortedByDisplayOrder) {
  store(QuelorDBUtils::insertDataToWorkFlow, R"([
    {"id":"1","name":"Late","isParent":"1","dsporder":"9"},
    {"id":"2","name":"Early","isParent":"1","dsporder":"-2"},
    {"id":"3","name":"Middle","isParent":"1","dsporder":"4"},
    {"id":"31","name":"Leave","isParent":"0","parent":"3","dsporder":"1"}])");
  lists().getWorkFlowArray();
  finishJobs();
  const auto types = lists().workFlowArray();
  std::vector<std::string> names;
  for (const auto& t : types) names.push_back(t->name().value_or("?"));
  EXPECT_EQ(names, (std::vector<std::string>{"Early", "Middle", "Late"}));
  ASSERT_EQ(types[1]->sonModeArray().size(), 1u);
  EXPECT_EQ(types[1]->sonModeArray()[0]->name(), "Leave");
  EXPECT_TRUE(notices("changeOrgArray") == 0 && notices("changeWorkMate") == 0);  // nobody told
}

TEST_F(PersonListTest, ALogoutDropsQueuedJobs) {
  auto counting = std::make_shared<CountingDirectory>(
      nimbra::services::Registry::get<nimbra::services::DirectoryServices>());
  nimbra::services::Registry::set<nimbra::services::DirectoryServices>(counting);
  for (int i = 0; i < 30; ++i) lists().getOrgArraAndPersonArrayFromCache(false);
  net().reset();  // cancels what the ended session queued
  listen(book);
  finishJobs();
  EXPECT_LT(notices("changeOrgArray"), 30u);
  EXPECT_TRUE(lists().allPersonArray()->empty());
}


TEST_F(PersonListTest, CachePlistKeepsArchivedRecords) {
  EXPECT_FALSE(lists().setCache(nullptr, "nobody"));
  EXPECT_FALSE(lists().readCacheForKey("bo"));
  ASSERT_TRUE(lists().setCache(person("2"), "bo"));
  ASSERT_TRUE(lists().setCache(person("4"), "di"));
  auto bo = lists().readCacheForKey("bo");
  ASSERT_TRUE(bo);
  EXPECT_EQ(bo->name(), "Bo");
  EXPECT_EQ(bo->uId(), "2");
  EXPECT_EQ(lists().readCacheForKey("di")->name(), "Di");
  // Read back at once, on disk once the background writer has caught up.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  EXPECT_TRUE(platform::plist::readFile(net().getArrayPathWithFileName(NetAccess::kCachePlist)));
}


TEST_F(PersonListTest, EachUserHasItsOwnPrivateCache) {
  ASSERT_TRUE(net().egoPrivateCache()->setString("sudokunavmenu", NetAccess::kCacheLeftNavMenuType));
  ASSERT_TRUE(net().egoPrivateCache()->setObject(Value::array({1}), PersonLists::kCacheWorkMateArray));
  ASSERT_TRUE(net().egoPubilcCache()->setObject(Value::array({2}), PersonLists::kCacheOrgArray));
  const std::string demoFolder = net().egoPrivateCache()->folder();

  data().login().setLoginID("other");
  net().reset();
  EXPECT_NE(net().egoPrivateCache()->folder(), demoFolder);
  EXPECT_FALSE(net().egoPrivateCache()->hasObjectForKey(NetAccess::kCacheLeftNavMenuType));
  EXPECT_FALSE(net().egoPrivateCache()->hasObjectForKey(PersonLists::kCacheWorkMateArray));
  // The server's cache is shared by its users.
  EXPECT_EQ(net().egoPubilcCache()->objectForKey(PersonLists::kCacheOrgArray), Value::array({2}));
}

// Every list job hands its result to the main thread: the lists change and
// the address book hears of it there, whichever job and source.
TEST_F(PersonListTest, AddressBookHearsOnTheMainThreadOnly) {
  lists().getOrgArraAndPersonArrayFromCache(false);
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("1", false);
  lists().getOrgArraAndPersonArrayFromCache(true);
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("1", true);
  lists().changeHrmResourceData();
  finishJobs();
  // The cached jobs ran before any reply had the caches written: each
  // found them empty and fell through to the database (one notice more).
  const auto calls = book->calls();
  ASSERT_EQ(calls.size(), 7u);
  for (const auto& call : calls) EXPECT_TRUE(call.onMainThread) << call.name;
  EXPECT_EQ(namesOf(lists().workMateArray()), (std::vector<std::string>{"Ann", "Bo", "Di"}));
  EXPECT_EQ(data().login().resultServerCurrentId(), "1");
}

// Nothing of a list job reaches a screen or a helper that went before the
// job ended.
TEST_F(PersonListTest, RepliesFindTheirReceiversGone) {
  // The address book closed while its lists were being built.
  std::weak_ptr<Recorder> closed = book;
  lists().getOrgArraAndPersonArrayFromCache(false);
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("1", false);
  book.reset();
  EXPECT_TRUE(closed.expired());
  finishJobs();
  EXPECT_EQ(lists().allPersonArray()->size(), 4u);  // the lists still change

  // The helper itself gone (a new test case, or the process ending): the
  // replies of its jobs find nobody and touch nothing.
  auto other = std::make_shared<Recorder>();
  listen(other);
  for (int i = 0; i < 5; ++i) lists().getOrgArraAndPersonArrayFromCache(false);
  platform::runResetHooks();  // destroys the helper once its jobs have run
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(other->count(), 0u);
}

// Every observer of the session hears each change once; one whose
// observation ended, or that belongs to a session that ended, hears nothing.
TEST_F(PersonListTest, ListObserversHearWhileTheirObservationAndTheirSessionLast) {
  auto second = std::make_shared<Recorder>();
  std::weak_ptr<Recorder> weakSecond = second;
  auto alsoListening = lists().observeListChanges([weakSecond](nimbra::PersonLists::ListChange change) {
    if (auto r = weakSecond.lock(); r && change == nimbra::PersonLists::ListChange::Directory)
      r->changeHrmResourceDataForOrgArrayAndAllPerson();
  });
  lists().getOrgArraAndPersonArrayFromCache(false);
  finishJobs();
  EXPECT_EQ(notices("changeOrgArray"), 1u);
  EXPECT_EQ(second->count(), 1u);

  alsoListening.cancel();
  lists().getOrgArraAndPersonArrayFromCache(false);
  finishJobs();
  EXPECT_EQ(notices("changeOrgArray"), 2u);
  EXPECT_EQ(second->count(), 1u) << "an ended observation hears nothing";

  net().reset();  // a new session
  lists().getOrgArraAndPersonArrayFromCache(false);
  finishJobs();
  EXPECT_EQ(notices("changeOrgArray"), 2u) << "the earlier session's observer heard the new session";
  listen(book);
  lists().getOrgArraAndPersonArrayFromCache(false);
  finishJobs();
  EXPECT_EQ(notices("changeOrgArray"), 3u);
}

// The colleague job of a later call works with the record an earlier job
// found, even though the caller asked before that job had ended.
TEST_F(PersonListTest, ColleagueJobsFollowTheRecordTheJobsBeforeThemFound) {
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("1", false);
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("no such id", false);
  finishJobs();
  EXPECT_EQ(namesOf(lists().workMateArray()), (std::vector<std::string>{"Ann", "Bo", "Di"}));
  EXPECT_EQ(namesOf(lists().subordinateArray()), (std::vector<std::string>{"Bo", "Cy"}));

  // A record set by a screen counts for the jobs queued after it.
  lists().setMyPersonMode(person("3"));
  lists().getWorkMateArrayAndsubordinateArrayWithmyID("no such id", false);
  finishJobs();
  EXPECT_EQ(namesOf(lists().workMateArray()), std::vector<std::string>{"Cy"});
  EXPECT_TRUE(lists().subordinateArray().empty());  // nobody reports to Cy
}

// The directory's lists leave out what nobody registered: with no
// directory store the jobs find nobody and the lists stay empty.
TEST(PersonListsWithoutTheStore, ListsStayEmpty) {
  nimbra::services::Registry::reset();
  auto& net = NetAccess::sharedNetAccess();
  net.reset();
  net.cancelAllNetWork();
  EXPECT_EQ(lists().myPersonMode(), nullptr);
  lists().getOrgArraAndPersonArrayFromCache(false);
  lists().getWorkFlowArray();
  ASSERT_TRUE(lists().waitForJobs());
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(lists().allPersonArray()->empty());
  EXPECT_TRUE(lists().workFlowArray().empty());
  EXPECT_TRUE(lists().orgArray()->root().isArray() && lists().orgArray()->root().empty());
  EXPECT_TRUE(PersonLists::archivePersons({nullptr}).empty());
}

}  // namespace
}  // namespace netaccesstest
