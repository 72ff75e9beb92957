// The people tab and the organisation tab as views, on the ground the
// picker gives them: hosted in its content area of a 320 x 568 window,
// logged into the demo server, their people and tree set on the request
// helper the way its directory job sets them.
#include <gmock/gmock.h>

#include "contacts/picker/QuelorContactsCtrl.h"
#include "contacts/picker/QuelorContactsOrgCtrl.h"
#include "directory/PersonLists.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Gestures.h"
#include "tests/contacts/ContactsFixture.h"
#include "widgets/ServerImage.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using contacts::QuelorContactsCell;
using contacts::QuelorContactsCtrl;
using contacts::QuelorContactsOrgCtrl;
using contacts::QuelorOrgCell;
using contacts::QuelorOrgForPersonCell;
using ::testing::ElementsAre;
using platform::IndexPath;
using platform::Value;

// Builds one person record by hand. The first letter of pyName decides the section in the tab, so
// "bl" files Bai Lu under "b". The avatar path stays empty unless given, and an empty path makes
// the row show the bundled picture.
QuelorPersonModePtr person(const std::string& id, const std::string& name, const std::string& pyName,
                           const std::string& headUrl = "") {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setUId(id);
  p->setName(name);
  p->setPyName(pyName);
  p->setHeadUrl(headUrl);
  return p;
}

// Hosts the people tab over five people who fall into three sections: "b" with ids 1 and 2, "d"
// with 3 and 4, "x" with 5. The section and row numbers in the tests follow from this list, so
// changing it changes them as well.
class PeopleTabTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    // A fatal assertion in the base set-up only leaves that function, so without this check the
    // tab would be built on a half-made fixture.
    if (HasFatalFailure()) return;
    // In the directory cache's order: by the first initial, then name.
    nimbra::PersonLists::sharedInstance()->setAllPersonArray({person("1", "Bai Lu", "bl"), person("2", "Bo Yi", "by"), person("3", "Deng Xi", "dx"),
                             person("4", "Du Fu", "df"), person("5", "Xu Le", "xl")});
    // Made after the people are set, because tests read the sections without calling loadData
    // first.
    tab = std::make_shared<QuelorContactsCtrl>();
    host(tab);
  }
  std::shared_ptr<QuelorContactsCell> cellAt(int section, int row) {
    // IndexPath takes the row first, while this helper takes the section first: cellAt(1, 1) is
    // the second row of "d", Du Fu. The result is null when the row has no cell of this class.
    return std::dynamic_pointer_cast<QuelorContactsCell>(tab->personTableView->cellForRow(IndexPath(row, section)));
  }
  std::shared_ptr<QuelorContactsCtrl> tab;
};

TEST_F(PeopleTabTest, SectionsAndTheFullWidthSeparatorOfEachSectionsLastRow) {
  EXPECT_THAT(tab->sectionArray, ElementsAre("b", "d", "x"));
  EXPECT_EQ(tab->personTableView->numberOfSections(), 3);
  // Section 0 has two rows, so its row 0 is not the last and row 1 is. Section 2 has one row,
  // which is first and last at once and must be drawn as a last row.
  auto first = cellAt(0, 0), last = cellAt(0, 1), only = cellAt(2, 0);
  ASSERT_TRUE(first && last && only);
  // An inner separator starts at 36.5 and still reaches the right edge, hence a width of 320 -
  // 36.5 = 283.5. A last row's separator starts at 0.
  EXPECT_EQ(first->line->frame(), platform::Rect(36.5, 49.5, 320 - 36.5, 0.5));
  EXPECT_EQ(last->line->frame(), platform::Rect(0, 49.5, 320, 0.5));
  EXPECT_EQ(only->line->frame(), platform::Rect(0, 49.5, 320, 0.5));
  EXPECT_EQ(first->name->text(), "Bai Lu");
  EXPECT_EQ(first->reuseIdentifier(), "sTableIdentifier");
}

// The synced directory comes with its search index: the tab files it off
// the main thread, shows the rows it had until then, and then the same
// sections the records give.
TEST_F(PeopleTabTest, TheSyncedDirectoryIsFiledOffTheMainThread) {
  // The tab was filled from the five people of SetUp, so the "b", "d", "x" expected right after
  // loadData are the old rows and not a result for the synced directory.
  syncDirectory();
  tab->loadData();
  EXPECT_TRUE(tab->isFilingEveryone());
  EXPECT_THAT(tab->sectionArray, ElementsAre("b", "d", "x")) << "the rows shown so far stay";
  ASSERT_TRUE(waitFor([&] { return !tab->isFilingEveryone(); }));
  // The expected sections are computed straight from the records. Comparing the letters, the rows
  // under each letter and the flat list holds both ways of filing to the same result.
  const auto expected = contacts::sectionsByInitials(*nimbra::PersonLists::sharedInstance()->allPersonArray());
  EXPECT_EQ(tab->sectionArray, expected.sectionArray);
  EXPECT_EQ(tab->dividedArray, expected.dividedArray);
  EXPECT_EQ(tab->array, *nimbra::PersonLists::sharedInstance()->allPersonArray());

  // A search typed meanwhile wins over a filing still under way, and
  // clearing it files everyone again.
  tab->loadData();
  driver.tap(tab->quelorSearchBar->textField());
  driver.typeText("zs");
  // Both flags must fall before the rows are judged: a filing that finished late and overwrote the
  // search result would then show up in the size checks below.
  ASSERT_TRUE(waitFor([&] { return !tab->isSearching() && !tab->isFilingEveryone(); }));
  // The two checks belong together, since an empty result would also be smaller than the whole
  // directory.
  EXPECT_FALSE(tab->array.empty());
  EXPECT_LT(tab->array.size(), nimbra::PersonLists::sharedInstance()->allPersonArray()->size()) << "the search's answer shows, not everyone";
  // Two deletions for the two letters of "zs"; the field is then empty and the whole directory is
  // filed again.
  driver.deleteBackward(2);
  ASSERT_TRUE(waitFor([&] { return !tab->isFilingEveryone(); }));
  EXPECT_EQ(tab->sectionArray, expected.sectionArray);
}

TEST_F(PeopleTabTest, ATapTicksAndPostsOnceAndASecondTapUnticks) {
  auto cell = cellAt(1, 1);
  ASSERT_TRUE(cell);
  // The touch lands on the name label inside the cell, so this also shows that a touch on a
  // subview still selects the row.
  driver.tap(cell->name);
  EXPECT_THAT(browser->getSelect(), ElementsAre("4"));
  ASSERT_EQ(posted.size(), 1u);
  // The sender is compared by address. The PersonTickSource part of the tab may lie at another
  // address than the tab itself, so the pointer is cast to that base before it is compared.
  EXPECT_EQ(posted[0].sender, static_cast<const contacts::PersonTickSource*>(tab.get()));
  EXPECT_EQ(posted[0].info["person"]["name"], "Du Fu");
  EXPECT_EQ(posted[0].info["person"]["isClicked"], "1");
  EXPECT_EQ(tab->lastTick().person->uId(), "4");
  EXPECT_EQ(tab->lastTick().cell, cell);
  EXPECT_TRUE(cellAt(1, 1)->isChecked);

  // The cell is looked up again instead of reusing the old pointer, because the table may have
  // replaced it after the first tick.
  driver.tap(cellAt(1, 1)->name);
  EXPECT_TRUE(browser->getSelect().empty());
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].info["person"]["isClicked"], "0");
  EXPECT_FALSE(cellAt(1, 1)->isChecked);

  // A tick made elsewhere shows at the next reload.
  browser->addSelect("1");
  tab->personTableView->reloadData();
  // Id "1" is Bai Lu, the first row of section 0. The selection was changed behind the tab's back,
  // so the tick can come only from reading the browser's selection while the cell is filled.
  EXPECT_TRUE(cellAt(0, 0)->isChecked);
}

TEST_F(PeopleTabTest, TheIndexJumpsWhenTheFingerLifts) {
  // Enough rows that the sections lie below the visible area.
  contacts::PersonList many;
  // Makes 36 rows in three sections of twelve, with ids from "b0" to "x11".
  for (char c : std::string("bdx"))
    for (int i = 0; i < 12; ++i) many.push_back(person(std::string(1, c) + std::to_string(i), "P", std::string(1, c)));
  nimbra::PersonLists::sharedInstance()->setAllPersonArray(many);
  tab->loadData();
  tab->personTableView->reloadData();
  auto index = tab->indexView;
  // Finds the letter among the 26 index titles and returns the middle of its frame in window
  // coordinates, the ones touches are sent in. An unknown letter gives a default point, so the
  // cases must use letters the index has.
  const auto titleAt = [&](const std::string& t) {
    for (int i = 0; i < 26; ++i)
      if (index->titles()[static_cast<size_t>(i)] == t) {
        const auto f = index->titleFrame(i);
        return index->convertPoint(platform::Point(f.midX(), f.midY()), nullptr);
      }
    return platform::Point();
  };
  struct Case {
    const char* title;
    int section;
  };
  // "C" has no section and goes to the next one, "d". "Y" lies past the last letter and goes to
  // the last section, "x". "B" comes last so that the list also has to scroll back up.
  for (const Case& c : {Case{"C", 1}, Case{"Y", 2}, Case{"B", 0}}) {
    platform::TouchDispatcher::touchDown(titleAt(c.title));
    platform::TouchDispatcher::touchUp(titleAt(c.title));
    platform::Animation::finishAll();
    platform::Clock::advance(0.5);
    const double top = tab->personTableView->rectForRow(IndexPath(0, c.section)).y();
    const double offset = tab->personTableView->contentOffset().y;
    // The list cannot scroll past its end, so a late section may stop below the top edge. The
    // expected offset is therefore the smaller of the section's top and the largest possible
    // offset.
    EXPECT_NEAR(offset, std::min(top, tab->personTableView->maximumContentOffset().y), 0.5) << c.title;
  }
  // A touch on the list beside the index's column reaches the rows.
  EXPECT_NE(platform::TouchDispatcher::touchDown(platform::Point(100, 64 + 200)), index);
  // The finger is lifted again so that no open touch is left behind.
  platform::TouchDispatcher::touchUp(platform::Point(100, 64 + 200));
}

TEST_F(PeopleTabTest, SearchKeepsInitialsOrNamesAndClearingShowsEverybody) {
  driver.tap(tab->quelorSearchBar->textField());
  // The capital letter must find the lower-case initials "dx" and "df", which makes two rows in
  // one section.
  driver.typeText("D");
  ASSERT_TRUE(waitFor([&] { return !tab->isSearching(); })) << "the search is answered off the main thread";
  EXPECT_THAT(tab->sectionArray, ElementsAre("d"));
  EXPECT_EQ(tab->personTableView->numberOfRows(0), 2);
  // The field now holds "Dz", which matches no initials and no name of the five.
  driver.typeText("z");
  ASSERT_TRUE(waitFor([&] { return !tab->isSearching(); }));
  EXPECT_TRUE(tab->sectionArray.empty()) << "no match: no sections";
  EXPECT_EQ(tab->personTableView->numberOfSections(), 0);
  // No wait follows the two deletions: these five people came without a search index, so the full
  // list is back at once.
  driver.deleteBackward(2);
  EXPECT_THAT(tab->sectionArray, ElementsAre("b", "d", "x"));
}

TEST_F(PeopleTabTest, AnAvatarPathWithBlanksAndChineseReachesTheServerEscapedOnce) {
  // Each odd character tests the escaping. An unescaped "&" would end the url parameter after "张 三
  // ", and the blanks and Chinese characters may not stand in a request line as they are.
  const std::string path = "/avatars/张 三 & 1.png";
  nimbra::PersonLists::sharedInstance()->setAllPersonArray({person("1", "Zhang San", "zs", path), person("2", "No Avatar", "na")});
  // Requests logged earlier are dropped, so front() and the count below speak of this reload
  // alone.
  server.clearLog();
  tab->loadData();
  tab->personTableView->reloadData();
  ASSERT_TRUE(waitFor([&] { return !server.requestsTo("downloadpic.do").empty(); }));
  const auto asked = server.requestsTo("downloadpic.do").front();
  // The server hands back the parameter unescaped once, so it equals the path only after exactly
  // one escaping. A second pass would turn each "%" into "%25", which the check on the raw target
  // looks for.
  EXPECT_EQ(asked.paramOr("url"), path);
  EXPECT_EQ(asked.paramOr("sessionkey"), data().login().resultServerSessionKey());
  EXPECT_EQ(asked.target.find("%25"), std::string::npos) << asked.target;
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 1u) << "nothing asked for an empty path";
  auto plain = std::dynamic_pointer_cast<QuelorContactsCell>(tab->personTableView->cellForRow(IndexPath(0, 1)));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->header->image(), platform::Image::named("main_user_avatar.png"));
  // Picture work still running in the background is let finish before the test ends. The limit is
  // scaled, so slow machines get longer.
  ASSERT_TRUE(ServerImageManager::waitForBackground(nimbra::test::scaledWait(120)));
  settle();
}

TEST_F(PeopleTabTest, ATickedAvatarFliesToTheBasketAndHidesWhenItLands) {
  auto cell = cellAt(0, 0);
  ASSERT_TRUE(cell);
  cell->beginAnimations();
  auto fly = cell->flight().flyView();
  ASSERT_TRUE(fly);
  EXPECT_EQ(fly->superview(), window) << "it flies in the key window, over the picker";
  // The flight starts at the avatar's point 15, 15. The point is converted to window coordinates
  // because the flying view sits in the window and not in the cell.
  EXPECT_EQ(fly->center(), cell->header->convertPoint(platform::Point(15, 15), nullptr));
  auto flight = std::dynamic_pointer_cast<platform::KeyframeAnimation>(
      platform::LayerAnimations::get(fly.get(), "flyHeatAnimation"));
  ASSERT_TRUE(flight);
  // back() on an empty vector is undefined, so an empty path has to stop the test here.
  ASSERT_FALSE(flight->pathPoints().empty());
  // The path ends 48 points above the bottom of the 568 point window, at y 520.
  EXPECT_EQ(flight->pathPoints().back(), platform::Point(275, 568 - 48));
  EXPECT_TRUE(platform::LayerAnimations::get(fly.get(), "flyHeatSmallAnimation"));
  EXPECT_FALSE(fly->isHidden());
  // The test clock is moved past the end of the flight, so no real time goes by.
  platform::Clock::advance(0.9);
  EXPECT_TRUE(fly->isHidden()) << "landed";
  EXPECT_FALSE(platform::LayerAnimations::get(fly.get(), "flyHeatAnimation"));

  // A second flight replaces the first one's view.
  cell->beginAnimations();
  // The test still holds the first view, so its address cannot be reused and the comparison means
  // something. Its missing superview shows that it has left the window.
  EXPECT_NE(cell->flight().flyView(), fly);
  EXPECT_FALSE(fly->superview());
}

// ---- The organisation tab -------------------------------------------------

Value personRow(const std::string& id, const std::string& name, int level, const std::string& head = "") {
  // The level is sent as text, and the login is the id with an "l" in front: "007" gives "l007",
  // which the tick test reads back.
  return {{"ID", id}, {"Name", name}, {"HeaderURL", head}, {"loginid", "l" + id}, {"level", std::to_string(level)}};
}
// A department differs from a person's row by its "Objects". An empty array there makes a
// department without children.
Value unit(const std::string& name, int level, Value children) {
  return {{"name", name}, {"level", std::to_string(level)}, {"Objects", std::move(children)}};
}

// Sets up a company tree with a department inside a department, an empty one and two equal ones.
// The tab is not made in SetUp: a test may first change the selection or the tree and then call
// show(), which must come before any helper that reads rows.
class TreeTabTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    if (HasFatalFailure()) return;
    // The two "Twin" units agree in name, level and content, so only their place tells them apart.
    // Ann's id is written "007" to differ from the plain number form of the selection.
    tree = Value::array(
        {unit("Company", 0,
              Value::array({unit("Finance", 1,
                                 Value::array({unit("Audit", 2, Value::array({personRow("5", "Eve", 3)})),
                                               personRow("007", "Ann", 2), personRow("8", "Bo", 2)})),
                            unit("Empty", 1, Value::array()), unit("Twin", 1, Value::array({personRow("9", "Cy", 2)})),
                            unit("Twin", 1, Value::array({personRow("9", "Cy", 2)}))}))});
    nimbra::PersonLists::sharedInstance()->setOrgArray(tree);
  }
  void show() {
    tab = std::make_shared<QuelorContactsOrgCtrl>();
    host(tab);
  }
  platform::TableViewCell::Ptr cellAt(int row) { return tab->orgTableView->cellForRow(IndexPath(row, 0)); }
  // Reads the visible rows from top to bottom, taking the name from whichever of the two cell
  // kinds a row has.
  std::vector<std::string> shownNames() {
    std::vector<std::string> out;
    for (int r = 0; r < tab->orgTableView->numberOfRows(0); ++r) {
      auto cell = tab->orgTableView->cellForRow(IndexPath(r, 0));
      if (auto org = std::dynamic_pointer_cast<QuelorOrgCell>(cell)) out.push_back(org->name->text());
      if (auto p = std::dynamic_pointer_cast<QuelorOrgForPersonCell>(cell)) out.push_back(p->name->text());
    }
    return out;
  }
  // The first match wins, so "Twin" means the upper one. An unknown name records a failure and
  // returns row 0, which lets the test go on with a row that exists.
  int rowOf(const std::string& name) {
    auto names = shownNames();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    ADD_FAILURE() << name;
    return 0;
  }
  // The row is searched for by name at each tap, because opening or closing a unit moves the rows
  // below it. Animations are finished so that the next read sees the settled table.
  void tapRow(const std::string& name) {
    driver.tap(cellAt(rowOf(name)));
    platform::Animation::finishAll();
  }
  Value tree;
  std::shared_ptr<QuelorContactsOrgCtrl> tab;
};

TEST_F(TreeTabTest, LoadingOpensTheCompanyAndUnitsOpenAndCloseWithTheirIcons) {
  show();
  // The company is open from the start and its four units are closed: 1 + 4 = 5 rows.
  EXPECT_THAT(shownNames(), ElementsAre("Company", "Finance", "Empty", "Twin", "Twin"));
  auto company = std::dynamic_pointer_cast<QuelorOrgCell>(cellAt(0));
  EXPECT_EQ(company->icon->image(), platform::Image::named("org_house.png"));
  EXPECT_EQ(company->reuseIdentifier(), "folderIdentifier");

  tapRow("Finance");
  EXPECT_EQ(tab->orgTableView->lastRowAnimation(), platform::TableViewRowAnimation::Left);
  tapRow("Audit");
  // Finance adds Audit, Ann and Bo, and Audit adds Eve: 5 + 3 + 1 = 9 rows. Children stand
  // directly below their unit.
  EXPECT_THAT(shownNames(), ElementsAre("Company", "Finance", "Audit", "Eve", "Ann", "Bo", "Empty", "Twin", "Twin"));
  EXPECT_EQ(std::dynamic_pointer_cast<QuelorOrgCell>(cellAt(rowOf("Finance")))->icon->image(),
            platform::Image::named("org_plus.png"));
  auto eve = std::dynamic_pointer_cast<QuelorOrgForPersonCell>(cellAt(rowOf("Eve")));
  ASSERT_TRUE(eve);
  EXPECT_EQ(eve->reuseIdentifier(), "ultimateNodeIdentifier");
  // The indent is 20 points a level less 10, so Eve on level 3 gets 50.
  EXPECT_EQ(eve->checkBox->frame().x(), 3 * 20 - 10);

  tapRow("Finance");
  EXPECT_EQ(tab->orgTableView->lastRowAnimation(), platform::TableViewRowAnimation::Right);
  // Closing Finance also takes away Eve, who was shown through Audit: 9 - 4 = 5 rows.
  EXPECT_THAT(shownNames(), ElementsAre("Company", "Finance", "Empty", "Twin", "Twin"));
  tapRow("Finance");
  EXPECT_THAT(shownNames(), ElementsAre("Company", "Finance", "Audit", "Ann", "Bo", "Empty", "Twin", "Twin"));
  EXPECT_EQ(std::dynamic_pointer_cast<QuelorOrgCell>(cellAt(rowOf("Audit")))->icon->image(),
            platform::Image::named("org_folder.png"))
      << "a reopened unit shows its sub-departments closed";

  tapRow("Empty");
  EXPECT_EQ(std::dynamic_pointer_cast<QuelorOrgCell>(cellAt(rowOf("Empty")))->icon->image(),
            platform::Image::named("org_plus.png"));
  EXPECT_EQ(shownNames().size(), 8u) << "an empty department shows no children";

  // Which units are open must be kept outside the cached tree, since any mark written into it
  // would break this comparison.
  EXPECT_EQ(nimbra::PersonLists::sharedInstance()->orgArray()->toValue(), tree) << "the cached tree is never changed";
}

TEST_F(TreeTabTest, TwinDepartmentsOpenApart) {
  show();
  // rowOf finds the upper twin in row 3, so the lower one is row 4. tapRow would not do, as it
  // goes by name and would hit the upper one.
  const int second = rowOf("Twin") + 1;
  driver.tap(cellAt(second));
  platform::Animation::finishAll();
  // Cy appears once, below the second twin. If units were told apart by name, the first would open
  // too.
  EXPECT_THAT(shownNames(), ElementsAre("Company", "Finance", "Empty", "Twin", "Twin", "Cy"));
}

TEST_F(TreeTabTest, TickingAddsTheIdInTheFormTheCheckReads) {
  // The selection holds the id as a plain number before the tab exists, so the tick has to be
  // found while the rows are first filled.
  browser->addSelect("7");
  show();
  tapRow("Finance");
  auto ann = std::dynamic_pointer_cast<QuelorOrgForPersonCell>(cellAt(rowOf("Ann")));
  ASSERT_TRUE(ann);
  EXPECT_TRUE(ann->isChecked) << "\"007\" is the person the selection holds as \"7\"";

  tapRow("Ann");
  EXPECT_TRUE(browser->getSelect().empty()) << "unticked";
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].info["person"]["isClicked"], "0");

  tapRow("Ann");
  // The id is added as "7" although the tree says "007". In the other form the check would not
  // find it again and the row would look unticked.
  EXPECT_THAT(browser->getSelect(), ElementsAre("7"));
  EXPECT_TRUE(std::dynamic_pointer_cast<QuelorOrgForPersonCell>(cellAt(rowOf("Ann")))->isChecked)
      << "a person ticked in the tree reads back ticked";
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].info["person"]["isClicked"], "1");
  EXPECT_EQ(posted[1].info["person"]["uId"], "7");
  // The login is passed on as it came; its zeros stay.
  EXPECT_EQ(tab->lastTick().person->loginid(), "l007");
}

TEST_F(TreeTabTest, AnEmptyTreeShowsNothing) {
  // Replaces the tree of SetUp before the tab is made, so the tab never sees the company.
  nimbra::PersonLists::sharedInstance()->setOrgArray(Value::array());
  show();
  EXPECT_EQ(tab->orgTableView->numberOfRows(0), 0);
}

}  // namespace
}  // namespace nimbra::test
