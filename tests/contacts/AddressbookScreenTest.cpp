// The work centre's address book and the colleague card as a user meets
// them: the demo user logged into the in-process demo server, the demo
// directory synced, the address book the root of a navigation controller
// of its own as the work centre shows it, touched with the UI driver; the
// counts and the chat, mail and call actions through the real request
// helper; and how the screens look (PNG renders).
#include <gmock/gmock.h>

#include "contacts/addressbook/AddressbookViewController.h"
#include "contacts/cards/UserDetailViewController.h"
#include "core/Registry.h"
#include "directory/PersonLists.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Gestures.h"
#include "tests/contacts/ContactsFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using contacts::AddressbookViewController;
using contacts::UserDetailViewController;
using ::testing::ElementsAre;
using platform::IndexPath;
using platform::Value;
namespace colleague = contacts::colleague;
namespace addressbook = contacts::addressbook;

class AddressbookTest : public ContactsFixture {
 protected:
  void beforeLogin() override {
    if (shortcutsLogin) server.demo().useData("login", "login-shortcuts");
    services::Registry::set<services::MicroBlog>(blog);
  }
  void SetUp() override {
    ContactsFixture::SetUp();
    if (HasFatalFailure()) return;
    // What the home does at every login.
    net().defineModuleDict();
  }
  void TearDown() override {
    if (book) book->waitForBackground(nimbra::test::scaledWait(120));
    ContactsFixture::TearDown();
  }

  // The address book in a navigation controller of its own, on the window,
  // as the work centre would show it.
  void showAddressbook() {
    auto made = platform::ClassRegistry::shared().create<platform::ViewController>(
        services::classname::kAddressbookViewController);
    book = std::dynamic_pointer_cast<AddressbookViewController>(made);
    ASSERT_TRUE(book);
    nav = platform::NavigationController::withRoot(book);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    settle();
  }
  // Lets every list build, search and reply finish.
  void settle() {
    ASSERT_TRUE(quiet());
    if (book) { ASSERT_TRUE(book->waitForBackground(nimbra::test::scaledWait(120))); }
    platform::Animation::finishAll();
    platform::Clock::advance(0.5);
    window->layoutIfNeeded();
  }

  // The directory synced and the demo user's colleagues and subordinates
  // made, as the home does once the user's record is known.
  void syncAll() {
    syncDirectory();
    nimbra::PersonLists::sharedInstance()->getWorkMateArrayAndsubordinateArrayWithmyID("1", false);
    ASSERT_TRUE(quiet());
    ASSERT_FALSE(nimbra::PersonLists::sharedInstance()->workMateArray().empty());
  }

  // A person of the synced directory.
  QuelorPersonModePtr directoryPerson(const std::string& id) {
    for (const auto& p : *nimbra::PersonLists::sharedInstance()->allPersonArray())
      if (p->uId() == id) return p;
    ADD_FAILURE() << "no person " << id;
    return std::make_shared<QuelorPersonMode>();
  }

  // The card for `person` pushed on a navigation controller of its own.
  std::shared_ptr<UserDetailViewController> showCard(QuelorPersonModePtr person) {
    auto root = std::make_shared<platform::ViewController>();
    nav = platform::NavigationController::withRoot(root);
    nav->setNavigationBarHidden(true, false);
    window->setRootViewController(nav);
    auto card = std::make_shared<UserDetailViewController>();
    card->setPerson(std::move(person));
    nav->pushViewController(card, false);
    window->layoutIfNeeded();
    return card;
  }

  std::vector<std::string> countCategories(const std::string& userid) {
    std::vector<std::string> out;
    for (const auto& r : server.requestsTo("client.do", "getworkcenter"))
      if (r.paramOr("func") == "getCount" && r.paramOr("userid") == userid) out.push_back(r.paramOr("categoryid"));
    return out;
  }

  std::vector<int> tileTags(const UserDetailViewController& card) {
    std::vector<int> tags;
    for (const auto& t : card.tiles) tags.push_back(t.tag);
    return tags;
  }

  std::shared_ptr<platform::Label> sheetLabel(size_t i) {
    return std::dynamic_pointer_cast<platform::Label>(
        book->sheetButtons.at(i)->viewWithTag(AddressbookViewController::kSheetLabelTag));
  }
  void choose(const std::string& key) {
    driver.tap(book->titleButton);
    platform::Animation::finishAll();
    const std::string text = platform::localizedString(key);
    for (size_t i = 0; i < book->sheetButtons.size(); ++i)
      if (sheetLabel(i)->text() == text) {
        EXPECT_EQ(driver.tap(book->sheetButtons[i]) != nullptr, true) << key;
        settle();
        return;
      }
    ADD_FAILURE() << "no sheet row " << key;
  }
  std::string titleText() { return book->titleLabel->text(); }

  bool shortcutsLogin = false;
  std::shared_ptr<RecordingMicroBlogRequests> blog = std::make_shared<RecordingMicroBlogRequests>();
  std::shared_ptr<AddressbookViewController> book;
  std::shared_ptr<platform::NavigationController> nav;
};

// ---- the colleague card -------------------------------------------------------------------

class ColleagueCardTest : public AddressbookTest {
 protected:
  ColleagueCardTest() { shortcutsLogin = true; }
  void SetUp() override {
    AddressbookTest::SetUp();
    if (HasFatalFailure()) return;
    syncDirectory();
  }
};

TEST_F(ColleagueCardTest, SixTilesInTheServersOrderFillWithTheColleaguesCounts) {
  auto card = showCard(directoryPerson("2"));
  EXPECT_THAT(tileTags(*card), ElementsAre(colleague::kEmailTile, colleague::kProcessTile, colleague::kWeiboTile,
                                           colleague::kScheduleTile, colleague::kMeetingTile,
                                           colleague::kConcernedTile));
  EXPECT_EQ(card->detailView->frame().y(), 260);
  for (int tag : {colleague::kScheduleTag, colleague::kChatTag, colleague::kMailTag, colleague::kCallTag,
                  colleague::kSmsTag})
    EXPECT_TRUE(card->controlWithTag(tag)) << tag;
  EXPECT_EQ(card->controlWithTag(colleague::kChatTag)->frame(), platform::Rect(106, 0, 106, 45));

  ASSERT_TRUE(quiet());
  // One request per counted tile, for this colleague.
  EXPECT_THAT(countCategories("2"), ::testing::UnorderedElementsAre("4", "1", "5", "2", "3"));
  EXPECT_EQ(card->countLabel(colleague::kProcessTile)->text(), "7");     // a number
  EXPECT_EQ(card->countLabel(colleague::kScheduleTile)->text(), "3");    // a text
  EXPECT_EQ(card->countLabel(colleague::kMeetingTile)->text(), "");      // no count
  EXPECT_EQ(card->countLabel(colleague::kEmailTile)->text(), "15");
  EXPECT_EQ(card->countLabel(colleague::kWeiboTile)->text(), "4");

  // The followed people come from the micro-blog.
  ASSERT_EQ(blog->requests.size(), 1u);
  EXPECT_EQ(blog->requests[0].params,
            (Value{{"userid", "2"}, {"method", "getpage"}, {"operation", "getBlogCount"}}));
  blog->requests[0].success(Value{{"myAttentionCount", 12}});
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(card->countLabel(colleague::kConcernedTile)->text(), "12");
  renderTo("contacts_colleague_card_six_tiles");

  // Back: the card leaves, and its colleague heads the recent people.
  driver.tap(card->controlWithTag(colleague::kBackTag));
  platform::Animation::finishAll();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  auto recent = nimbra::PersonLists::sharedInstance()->readPersonFromType(1);
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent[0]->uId(), "2");
  EXPECT_EQ(card->counts().pending(), 0u) << "no count of the card is still out";
}

// Every caption of the card reads whole at 320 points, in the longer
// English words too: the action strip, the tiles and the detail rows.
TEST_F(ColleagueCardTest, EveryCaptionReadsWholeInEnglish) {
  ASSERT_EQ(platform::localizedString("Weibo"), "Micro-blog") << "the test runs in English";
  auto card = showCard(directoryPerson("2"));
  ASSERT_TRUE(quiet());
  window->layoutIfNeeded();
  // The background picture reaching above the header is the card's design.
  for (const auto& fault : layoutFaults(*card->view()))
    if (fault.find("ImageView: frame (0.0, -20.0") == std::string::npos) ADD_FAILURE() << fault;
  renderTo("contacts_colleague_card_captions");
  // The detail rows lie in a table, which the walk over the card leaves
  // out: each row is made again and looked at alone.
  for (int r = 0; r < 8; ++r) {
    auto cell = card->cellForRow(*card->tableView, IndexPath(r, 0));
    const double h = card->heightForRow(*card->tableView, IndexPath(r, 0));
    cell->setFrame(platform::Rect(0, 0, 320, h));
    for (const auto& fault : layoutFaults(*cell, {320, h})) ADD_FAILURE() << "row " << r << ": " << fault;
  }
}

TEST_F(ColleagueCardTest, LeavingBeforeTheCountsArriveCancelsThemAndWritesNothing) {
  server.setDelay(0.3);
  auto card = showCard(directoryPerson("2"));
  nav->popViewController(false);
  EXPECT_EQ(card->counts().pending(), 0u) << "no count of the card is still out";
  ASSERT_TRUE(quiet());
  platform::Clock::advance(1);
  for (int tag : {colleague::kProcessTile, colleague::kScheduleTile, colleague::kEmailTile, colleague::kWeiboTile})
    EXPECT_EQ(card->countLabel(tag)->text(), "") << tag;
  // A micro-blog answer after the card left writes nothing either.
  ASSERT_EQ(blog->requests.size(), 1u);
  blog->requests[0].success(Value{{"myAttentionCount", "3"}});
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(card->countLabel(colleague::kConcernedTile)->text(), "");
}

TEST_F(ColleagueCardTest, AColleagueWithoutAnIdAsksForNoCounts) {
  auto person = std::make_shared<QuelorPersonMode>(*directoryPerson("2"));
  person->setUId(std::nullopt);
  server.clearLog();
  auto card = showCard(person);
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(server.requestsTo("client.do", "getworkcenter").empty());
  EXPECT_TRUE(blog->requests.empty());
  EXPECT_EQ(card->tiles.size(), 6u) << "the tiles show, without counts";
  EXPECT_EQ(card->countLabel(colleague::kConcernedTile), nullptr);
}

TEST_F(ColleagueCardTest, WithoutMicroBlogServiceTheFollowedCountStaysEmpty) {
  services::Registry::set<services::MicroBlog>(nullptr);
  auto card = showCard(directoryPerson("2"));
  ASSERT_TRUE(quiet());
  ASSERT_TRUE(card->countLabel(colleague::kConcernedTile));
  EXPECT_EQ(card->countLabel(colleague::kConcernedTile)->text(), "");
}

TEST_F(ColleagueCardTest, ButtonsAndRowsRunTheirActions) {
  auto card = showCard(directoryPerson("2"));
  ASSERT_TRUE(quiet());
  // The header's call asks first; OK dials.
  driver.tap(card->controlWithTag(colleague::kCallTag));
  platform::MainLoop::shared().drainMain();
  auto alerts = platform::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  alerts[0]->pressButton(1);
  EXPECT_THAT(platform::Application::shared().openedURLs(), ElementsAre("tel://13800000002"));

  driver.tap(card->controlWithTag(colleague::kSmsTag));
  driver.tap(card->controlWithTag(colleague::kMailTag));
  EXPECT_THAT(platform::Application::shared().openedURLs(),
              ElementsAre("tel://13800000002", "sms://13800000002", "mailto://captcha%40nimbra.example"));

  // Rows: 1 calls the office phone (after asking), 2 mails, 3 to 7 do nothing.
  card->didSelectRow(*card->tableView, IndexPath(2, 0));
  for (int r = 3; r < 8; ++r) card->didSelectRow(*card->tableView, IndexPath(r, 0));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(platform::Application::shared().openedURLs().size(), 4u);
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  card->didSelectRow(*card->tableView, IndexPath(1, 0));
  platform::MainLoop::shared().drainMain();
  ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
  platform::AlertView::visibleAlerts()[0]->pressButton(1);
  EXPECT_EQ(platform::Application::shared().openedURLs().back(), "tel://01065000002");
}

TEST_F(ColleagueCardTest, AbsentValuesShowUnsettingInTheirOwnRowsAndNoMobileMeansNoHeaderButtons) {
  auto person = std::make_shared<QuelorPersonMode>(*directoryPerson("2"));
  person->setMobile(std::nullopt);
  person->setManagerName(std::string());
  auto card = showCard(person);
  EXPECT_FALSE(card->controlWithTag(colleague::kCallTag));
  EXPECT_FALSE(card->controlWithTag(colleague::kSmsTag));
  const std::string unsetting = platform::localizedString("Unsetting");
  const std::vector<std::string> values = {unsetting, "010-65000002", "captcha@nimbra.example", unsetting,
                                           "市场部", "上海分公司", "正式", "上海"};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(card->rowValueText(r), values[static_cast<size_t>(r)]) << r;
}

// The action strip and the tiles on a server without schedule and chat
// modules: one action for a colleague with an address, none without.
class PlainServerCardTest : public AddressbookTest {
 protected:
  void SetUp() override {
    AddressbookTest::SetUp();
    if (HasFatalFailure()) return;
    syncDirectory();
    data().login().setResultServerModules(Value::array({Value{{"module", "1"}, {"component", "1"}}}));
    net().defineModuleDict();
  }
};

TEST_F(PlainServerCardTest, OneActionSpansTheStripAndNoneLeavesItEmpty) {
  auto card = showCard(directoryPerson("3"));
  ASSERT_TRUE(card->controlWithTag(colleague::kMailTag));
  EXPECT_EQ(card->controlWithTag(colleague::kMailTag)->frame(), platform::Rect(0, 0, 320, 45));
  EXPECT_EQ(card->detailView->frame().y(), 190) << "one tile: the details start under its row";
  EXPECT_THAT(tileTags(*card), ElementsAre(colleague::kProcessTile));
  ASSERT_TRUE(quiet());
  renderTo("contacts_colleague_card_one_action");

  auto person = std::make_shared<QuelorPersonMode>(*directoryPerson("3"));
  person->setEmail(std::nullopt);
  card = showCard(person);
  EXPECT_TRUE(card->actionStrip->subviews().empty());
  ASSERT_TRUE(quiet());
  renderTo("contacts_colleague_card_no_actions");
}

// ---- the address book ------------------------------------------------------------------------

class AddressbookScreenTest : public AddressbookTest {};

TEST_F(AddressbookScreenTest, WithoutRecentPeopleItOpensOnTheDepartmentWithASheetOfFour) {
  syncAll();
  showAddressbook();
  EXPECT_EQ(book->model.mode, addressbook::kSameDepartment);
  EXPECT_EQ(book->tableView->tag(), addressbook::kSameDepartment);
  EXPECT_EQ(titleText(), platform::localizedString("Same Department"));
  EXPECT_EQ(book->sheet->frame(), platform::Rect(80, -100, 160, 144));
  // Four views and the directory's three groups.
  ASSERT_EQ(book->sheetButtons.size(), 7u);
  EXPECT_EQ(sheetLabel(0)->text(), platform::localizedString("Same Department"));
  EXPECT_EQ(sheetLabel(4)->text(), "项目组");
  ASSERT_TRUE(book->indexView);
  EXPECT_FALSE(book->model.sectionArray.empty());
  EXPECT_GT(book->tableView->numberOfRows(0), 0);

  // The title opens the sheet under the bar; a second tap closes it.
  driver.tap(book->titleButton);
  platform::Animation::finishAll();
  // Under the bar's row, which the status strip pushes down.
  EXPECT_EQ(book->sheet->frame(), platform::Rect(80, 42 + 20, 160, 144));
  EXPECT_EQ(book->searchBar->frame().y(), 64);
  EXPECT_EQ(book->tableView->frame(), platform::Rect(0, 104, 320, 568 - 104 - 50));
  renderTo("contacts_addressbook_sheet_open");
  driver.tap(book->titleButton);
  platform::Animation::finishAll();
  EXPECT_EQ(book->sheet->frame().y(), -100);
  EXPECT_TRUE(book->sheet->isHidden());
}

TEST_F(AddressbookScreenTest, TheTitleArrowFollowsTheTitlesWidth) {
  syncAll();
  showAddressbook();
  auto expected = [&] {
    return platform::boundingSize(titleText(), book->titleLabel->font(), 320 - 136).width / 2 + 90;
  };
  EXPECT_DOUBLE_EQ(book->arrowView->frame().x(), expected());
  const double before = book->arrowView->frame().x();
  choose("My subordinates");
  EXPECT_EQ(book->model.mode, addressbook::kSubordinates);
  EXPECT_DOUBLE_EQ(book->arrowView->frame().x(), expected());
  EXPECT_NE(book->arrowView->frame().x(), before);
}

TEST_F(AddressbookScreenTest, TheHudWaitsForTheFirstPeopleNoticeEvenAnEmptyOne) {
  showAddressbook();
  ASSERT_TRUE(book->HUD);
  EXPECT_TRUE(book->HUD->isShowing());
  auto hud = book->HUD;
  // The directory job finds nothing yet: the notice still ends the wait.
  book->changeHrmResourceDataForOrgArrayAndAllPerson();
  settle();
  EXPECT_FALSE(book->HUD);
  EXPECT_FALSE(hud->isShowing());
}

// A new login opens the address book during its first directory sync: the
// HUD says what the sync does, step by step, and goes when the rows come;
// a sync that fails says why, without a spinner, until the next run.
TEST_F(AddressbookScreenTest, DuringTheFirstSyncTheHudSaysWhatTheSyncDoesThenTheRowsCome) {
  platform::setPreferredLanguage("en");
  showAddressbook();
  ASSERT_TRUE(book->HUD);
  EXPECT_EQ(book->HUD->detailsLabelText, platform::localizedString("DirectoryAsking"));
  std::vector<std::string> shown;
  auto observed = platform::NotificationCenter::defaultCenter().observe(
      BrowserData::kProgressChanged, [&](const platform::Notification&) {
        if (book->HUD) shown.push_back(book->HUD->detailsLabelText);
      });
  browser->updateData();
  ASSERT_TRUE(quiet());
  renderTo("addressbook-first-sync");
  browser->updateData();  // completes the run
  ASSERT_TRUE(book->HUD);
  EXPECT_EQ(book->HUD->detailsLabelText, "Preparing the directory's lists…");
  EXPECT_EQ(book->HUD->mode, platform::ProgressHUDMode::Indeterminate);
  settle();
  EXPECT_FALSE(book->HUD) << "the lists came";
  choose("Peoples");
  EXPECT_GT(book->tableView->numberOfSections(), 0);
  EXPECT_THAT(shown, ::testing::Contains("Storing the directory: 0 people so far"));
  EXPECT_THAT(shown, ::testing::Contains(::testing::StartsWith("Fetching the directory: ")));
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](const std::string& t) { return t.starts_with("Fetching the directory: 6 of 6"); }),
            1)
      << "each change told once";
  platform::setPreferredLanguage("");
}

TEST_F(AddressbookScreenTest, AFailedFirstSyncSaysWhyWithoutASpinnerUntilTheNextRun) {
  platform::setPreferredLanguage("en");
  server.onMethod("syncData", [](const RecordedRequest&) { return Reply::withStatus(503); });
  showAddressbook();
  browser->updateData();
  ASSERT_TRUE(quiet());
  ASSERT_FALSE(browser->syncState().lastFailure.empty());
  ASSERT_TRUE(book->HUD);
  EXPECT_EQ(book->HUD->mode, platform::ProgressHUDMode::Text);
  EXPECT_EQ(book->HUD->detailsLabelText, "The directory could not be loaded: " + browser->syncState().lastFailure +
                                             ". It will be tried again shortly.");
  renderTo("addressbook-first-sync-failed");
  // The next run, once its wait is over, shows its steps again.
  server.clearScripts();
  platform::Clock::advance(browser->syncState().retryAt - platform::Clock::now());
  browser->updateData();
  ASSERT_TRUE(book->HUD);
  EXPECT_EQ(book->HUD->mode, platform::ProgressHUDMode::Indeterminate);
  EXPECT_EQ(book->HUD->detailsLabelText, "Asking the server for the directory…");
  ASSERT_TRUE(quiet());
  browser->updateData();
  settle();
  EXPECT_FALSE(book->HUD);
  platform::setPreferredLanguage("");
}

TEST_F(AddressbookScreenTest, SearchFindsByPinyinNameOrMobileAndClearingReturnsWithTheIndex) {
  syncAll();
  showAddressbook();
  choose("Peoples");
  ASSERT_TRUE(book->indexView);
  driver.tap(book->searchBar->textField());
  driver.typeText("Z");
  settle();
  EXPECT_EQ(book->model.mode, addressbook::kSearch);
  EXPECT_FALSE(book->indexView);
  std::vector<std::string> found;
  for (const auto& p : book->model.findArray) found.push_back(p->name().value_or(""));
  // Initials with a "z" in any case (the directory makes them for people
  // the server sent none for), and Zoe by her name.
  EXPECT_THAT(found, ::testing::UnorderedElementsAre("张三", "赵六", "郑十", "高志强", "曾强", "Zoe Wang", "周\"小\"宇",
                                                     "周八", "朱婷"));
  driver.typeText("o");
  driver.typeText("E");
  settle();
  ASSERT_EQ(book->model.findArray.size(), 1u);
  EXPECT_EQ(book->model.findArray[0]->name(), "Zoe Wang");
  // A mobile number.
  book->searchBar->setText("");
  driver.typeText("00000002");
  settle();
  ASSERT_EQ(book->model.findArray.size(), 1u);
  EXPECT_EQ(book->model.findArray[0]->uId(), "2");
  driver.deleteBackward(8);
  settle();
  EXPECT_EQ(book->model.mode, addressbook::kAllPeople);
  EXPECT_TRUE(book->indexView);
}

TEST_F(AddressbookScreenTest, TheTreeOpensItsCompanyOnceAndShowsEntryCounts) {
  syncAll();
  showAddressbook();
  choose("Organigram");
  EXPECT_EQ(book->model.mode, addressbook::kTree);
  EXPECT_FALSE(book->indexView);
  ASSERT_GT(book->model.orgArray.size(), 1u);
  auto company = std::dynamic_pointer_cast<contacts::OrgTableViewCell>(book->tableView->cellForRow(IndexPath(0, 0)));
  ASSERT_TRUE(company);
  EXPECT_EQ(company->iconName, "workhome");
  auto unit = std::dynamic_pointer_cast<contacts::OrgTableViewCell>(book->tableView->cellForRow(IndexPath(1, 0)));
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->iconName, "workjia");
  EXPECT_EQ(unit->numerlabel->text(), "(" + std::to_string(book->model.orgArray[1].childCount) + ")");
  driver.tap(unit);
  settle();
  EXPECT_EQ(std::dynamic_pointer_cast<contacts::OrgTableViewCell>(book->tableView->cellForRow(IndexPath(1, 0)))->iconName,
            "workjian");
  renderTo("contacts_addressbook_tree");
  // Another view and back: the tree as it was left, not opened again.
  const size_t rows = book->model.orgArray.size();
  choose("Peoples");
  choose("Organigram");
  EXPECT_EQ(book->model.orgArray.size(), rows);
  // A new directory run while the tree shows: the new tree, collapsed.
  book->changeHrmResourceDataForOrgArrayAndAllPerson();
  settle();
  EXPECT_EQ(book->model.orgArray.size(), 1u);
}

TEST_F(AddressbookScreenTest, LeavingClosesASwipedOpenCell) {
  syncAll();
  showAddressbook();
  auto cell = std::dynamic_pointer_cast<MyTableViewCell>(book->tableView->cellForRow(IndexPath(0, 0)));
  ASSERT_TRUE(cell);
  cell->_slideOutContentViewInDirection();
  platform::Animation::finishAll();
  ASSERT_EQ(cell->cellStatus, 0);
  book->pushToUserdetail(book->model.personAt(0, 0));
  platform::Animation::finishAll();
  platform::Clock::advance(1);
  EXPECT_EQ(cell->cellStatus, 1);
}

// End to end: the address book as the work centre shows it, "Peoples", the
// index, a person, the card's counts, a call, and back to "Current".
TEST_F(AddressbookScreenTest, APersonFromTheIndexToTheCardAndBackToCurrent) {
  syncAll();
  showAddressbook();
  choose("Peoples");
  EXPECT_EQ(titleText(), platform::localizedString("Peoples"));
  ASSERT_TRUE(book->indexView);
  renderTo("contacts_addressbook_peoples");

  // The index: the letter L jumps to its section.
  const auto& titles = book->indexView->titles();
  const auto l = std::find(titles.begin(), titles.end(), "L");
  ASSERT_NE(l, titles.end());
  const int section = static_cast<int>(l - titles.begin());
  const auto frame = book->indexView->titleFrame(section);
  const auto point = book->indexView->convertPoint(platform::Point(frame.midX(), frame.midY()), nullptr);
  platform::TouchDispatcher::touchDown(point);
  platform::TouchDispatcher::touchUp(point);
  platform::Animation::finishAll();
  platform::Clock::advance(0.5);
  const double top = book->tableView->rectForRow(IndexPath(0, section)).y();
  EXPECT_NEAR(book->tableView->contentOffset().y, std::min(top, book->tableView->maximumContentOffset().y), 25);

  // 李四 is the first of "L".
  auto person = book->model.personAt(section, 0);
  ASSERT_EQ(person->name(), "李四");
  window->layoutIfNeeded();
  auto cell = book->tableView->cellForRow(IndexPath(0, section));
  server.clearLog();
  driver.tap(cell);
  platform::Animation::finishAll();
  platform::Clock::advance(0.5);
  auto card = std::dynamic_pointer_cast<UserDetailViewController>(nav->topViewController());
  ASSERT_TRUE(card);
  ASSERT_TRUE(quiet());
  // The default login: processes, schedule, meetings, micro-blog and mail.
  EXPECT_THAT(countCategories("2"), ::testing::UnorderedElementsAre("1", "2", "3", "5", "4"));
  EXPECT_EQ(card->countLabel(colleague::kProcessTile)->text(), "7");
  EXPECT_EQ(card->countLabel(colleague::kEmailTile)->text(), "15");

  driver.tap(card->controlWithTag(colleague::kCallTag));
  platform::MainLoop::shared().drainMain();
  auto alerts = platform::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), platform::localizedString("OK"));
  alerts[0]->pressButton(1);
  EXPECT_THAT(platform::Application::shared().openedURLs(), ElementsAre("tel://13800000002"));

  driver.tap(card->controlWithTag(colleague::kBackTag));
  settle();
  EXPECT_EQ(nav->topViewController(), book);
  // Back on "Peoples"; "Current" now lists 李四 first.
  choose("Current");
  EXPECT_EQ(book->model.mode, addressbook::kRecent);
  ASSERT_FALSE(book->model.lastPersonArray.empty());
  EXPECT_EQ(book->model.personAt(0, 0)->name(), "李四");
  auto first = std::dynamic_pointer_cast<MyTableViewCell>(book->tableView->cellForRow(IndexPath(0, 0)));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->person->name(), "李四");
}

}  // namespace
}  // namespace nimbra::test
