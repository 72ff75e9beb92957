// The three tabs as a user meets them: logged in on the login screen's
// road, the home's timers syncing the demo directory from the demo server,
// each tab hosted where the picker shows it and touched with a finger.
#include <gmock/gmock.h>

#include "contacts/picker/QuelorContactsCtrl.h"
#include "contacts/picker/QuelorContactsGroupsCtrl.h"
#include "contacts/picker/QuelorContactsOrgCtrl.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

using ::testing::ElementsAre;
using platform::IndexPath;

class PickerTabsEndToEndTest : public HomeFixture {
 protected:
  static std::shared_ptr<BrowserData> browser() { return BrowserData::sharedInstance(); }

  // Lets the home's timers run a second at a time until the directory is
  // synced and cached.
  bool directoryReady(int seconds = 30) {
    for (int i = 0; i <= seconds; ++i) {
      const bool quiet = waitFor([] {
        return browser()->pendingCalls() == 0 && browser()->waitForJobs() &&
               NetAccess::sharedNetAccess().waitForJobs() && browser()->pendingCalls() == 0;
      });
      if (!quiet) return false;
      if (browser()->syncState().isCached && browser()->isDirectoryReady()) return true;
      advance(1.0);
    }
    return false;
  }
  void host(const std::shared_ptr<platform::ViewController>& tab) {
    if (!content) {
      content = std::make_shared<platform::View>(platform::Rect(0, 64, 320, 480));
      content->setClipsToBounds(true);
      content->setBackgroundColor(platform::Color::white());
      window->addSubview(content);
    }
    for (const auto& v : std::vector<platform::View::Ptr>(content->subviews())) v->removeFromSuperview();
    tab->view()->setFrame(content->bounds());
    content->addSubview(tab->view());
    // As a drawn frame would: every view laid out before a finger comes.
    window->layoutIfNeeded();
    advance(0.5);
  }
  // The row showing `name` in `table` (scrolled into view), or null.
  static platform::TableViewCell::Ptr rowNamed(platform::TableView& table, const std::string& name) {
    for (int s = 0; s < table.numberOfSections(); ++s)
      for (int r = 0; r < table.numberOfRows(s); ++r) {
        table.scrollToRow(IndexPath(r, s), platform::TableViewScrollPosition::Top, false);
        auto cell = table.cellForRow(IndexPath(r, s));
        if (!cell) continue;
        for (const auto& v : cell->contentView()->subviews())
          if (auto label = std::dynamic_pointer_cast<platform::Label>(v); label && label->text() == name) return cell;
      }
    return nullptr;
  }
  void tapRow(platform::TableView& table, const std::string& name) {
    auto cell = rowNamed(table, name);
    ASSERT_TRUE(cell) << name;
    driver.tap(cell->contentView());
    platform::Animation::finishAll();
    advance(0.1);
  }

  platform::View::Ptr content;
  int posts = 0;
  platform::Subscription watch = platform::NotificationCenter::defaultCenter().observe(
      "selectedPerson", [this](const platform::Notification&) { ++posts; });
};

TEST_F(PickerTabsEndToEndTest, SearchOpenAndPickAGroupTickingOnePersonInEachTab) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(directoryReady());
  browser()->clearSelect();

  // People: search a pinyin, tick the one found.
  auto people = std::make_shared<contacts::QuelorContactsCtrl>();
  host(people);
  // The tab files the directory off the main thread: its rows come after.
  ASSERT_TRUE(waitFor([&] { return people->array.size() == 40u; })) << people->array.size() << " people listed";
  driver.tap(people->quelorSearchBar->textField());
  driver.typeText("hxm");
  ASSERT_TRUE(waitFor([&] { return !people->isSearching(); })) << "the search is answered off the main thread";
  ASSERT_EQ(people->array.size(), 1u);
  tapRow(*people->personTableView, "黄小明");
  EXPECT_THAT(browser()->getSelect(), ElementsAre("16"));

  // Organisation: the company is open; open a sub-company and a
  // department, tick someone.
  auto org = std::make_shared<contacts::QuelorContactsOrgCtrl>();
  host(org);
  tapRow(*org->orgTableView, "总部");
  tapRow(*org->orgTableView, "财务部");
  tapRow(*org->orgTableView, "王五");
  EXPECT_THAT(browser()->getSelect(), ElementsAre("16", "3"));

  // Groups: pick the reading club by the drop-down's row, tick a member.
  auto groups = std::make_shared<contacts::QuelorContactsGroupsCtrl>();
  host(groups);
  const auto& names = groups->nameArr();
  auto club = std::find(names.begin(), names.end(), "读书会");
  ASSERT_NE(club, names.end());
  groups->selectIndexRow(static_cast<int>(club - names.begin()), "读书会");
  tapRow(*groups->personTableView, "Anna Lee");

  EXPECT_THAT(browser()->getSelect(), ElementsAre("16", "3", "25"));
  EXPECT_EQ(posts, 3);
}

TEST_F(PickerTabsEndToEndTest, FullPinyinFindsAPersonAsHisInitialsDo) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(directoryReady());
  auto people = std::make_shared<contacts::QuelorContactsCtrl>();
  host(people);
  driver.tap(people->quelorSearchBar->textField());
  auto typed = [&](const std::string& text) {
    people->quelorSearchBar->setText("");
    people->searchBarTextDidChange(*people->quelorSearchBar, "");
    driver.typeText(text);
    EXPECT_TRUE(waitFor([&] { return !people->isSearching(); })) << text;
    std::vector<std::string> names;
    for (const auto& p : people->array) names.push_back(p->name().value_or(""));
    return names;
  };
  // 李四: "ls" by his initials, and by his full pinyin run together, in
  // part, or with its blank.
  EXPECT_THAT(typed("ls"), ::testing::Contains("李四"));
  EXPECT_THAT(typed("lisi"), ElementsAre("李四"));
  EXPECT_THAT(typed("li"), ::testing::Contains("李四"));
  EXPECT_THAT(typed("Li Si"), ElementsAre("李四"));
  EXPECT_THAT(typed("huangxiaoming"), ElementsAre("黄小明"));
}

}  // namespace
}  // namespace nimbra::test
