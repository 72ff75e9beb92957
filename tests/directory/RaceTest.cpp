// The sync, its stores and the cache build run on the directory's queue and
// the request helper's jobs on its own, while the main thread goes on
// ticking people in and out of the selection and marking the records it
// holds. Built with ThreadSanitizer (scripts/test-sanitized thread), any
// record or list touched from two threads at once fails the run.
#include "tests/directory/SyncFixture.h"

namespace nimbra::test {
namespace {

class RaceTest : public SyncFixture {};

TEST_F(RaceTest, TheMainThreadTicksPeopleWhileTheDirectorySyncsAndCaches) {
  server::generateDirectory(server.demo(), 2000);
  size_t rounds = 0;
  auto tickPeople = [&] {
    ++rounds;
    const std::string id = std::to_string(rounds % 2000 + 1);
    browser->addSelect(id);
    auto people = browser->getAllArray();
    for (size_t i = rounds % 7; i < people->size(); i += 97) {
      const auto& person = (*people)[i];
      person->setIsClicked(browser->isSelect(person->uId().value_or("")) ? "1" : "0");
      if (!person->pyName() || person->pyName()->empty()) person->setPyName("    ");
    }
    for (const auto& section : *browser->getDividedData1()) (void)section.size();
    (void)browser->dict()->size();
    (void)browser->getGroupData()->size();
    if (rounds % 3 == 0) browser->removeSelect(id);
  };

  tick();
  ASSERT_TRUE(waitFor([&] {
    tickPeople();
    tick();  // completes the run once every table is stored
    return !state().isUpdating;
  }, 120.0));
  ASSERT_TRUE(state().isUpdated) << state().lastFailure;
  ASSERT_TRUE(waitFor([&] {
    tickPeople();
    return state().isCached;
  }, 120.0));
  ASSERT_TRUE(waitFor([&] {
    tickPeople();
    return browser->isDirectoryReady() && browser->getAllArray()->size() == 2000;
  }, 120.0));
  EXPECT_TRUE(state().isUpdated) << state().lastFailure;
  EXPECT_EQ(browser->getAllArray()->size(), 2000u);
  EXPECT_GT(rounds, 0u);
}

}  // namespace
}  // namespace nimbra::test
