// Opening a tapped row: the item page of the main screen through
// "refreshViewByList", the person card of the address book, the workflow
// process screen and the link page of a workflow link row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/WebView.h"
#include "home/services/Workflow.h"
#include "tests/content_list/ListFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProcessScreensClosed.h"

namespace listtest {
namespace {

using nimbra::Session;
namespace services = nimbra::services;
using platform::IndexPath;

// What the workflow's process screens were given.
struct PersonCardLog {
  // One entry per setDictionary call, in call order, so a size of 1 shows that a tap handed its
  // row over exactly once.
  std::vector<Value> dictionaries;
  int fetches = 0;
};
// The registry makes the cards, so a test holds no pointer to one it could ask. They write here
// instead, and whoever counts on the log must empty it first.
PersonCardLog gPersonCards;

// Both a view controller that can be pushed and the service interface the list talks to.
// viewController() answers the object itself through shared_from_this(), so a card must be owned
// by a shared_ptr before that call.
class RecordingPersonCard : public platform::ViewController, public services::PersonCard {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDictionary(const Value& dictionary) override { gPersonCards.dictionaries.push_back(dictionary); }
  // Only counts. No request leaves, so the tests can tell that a card was asked to load without a
  // reply having to arrive.
  void getUserInfomation() override { ++gPersonCards.fetches; }
};

class ListOpeningTest : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    // The log is a global and outlives the fixture, so entries of an earlier test would otherwise
    // be counted in this one.
    gPersonCards = {};
    observeItemRequests();
  }
  void TearDown() override {
    // ProcessScreens::shared() outlives the test as well. A screen left in it would show up in the
    // next test's shown(), which is compared with exact counts.
    nimbra::test::closeProcessScreens();
    ListFixture::TearDown();
  }
  static void select(const std::shared_ptr<ListView>& list, int row) {
    list->theTable()->userSelectRow(IndexPath(row, 0));
  }
  // Asks only whether something is stored under the key, whatever its value. Opening a process
  // screen stores "1" there; the tests use the absence of an entry to show that no process screen
  // was opened.
  static bool styleWritten() { return platform::UserDefaults::standardUserDefaults().objectForKey("style").has_value(); }

  // The workflow's process screen, made by class name; each one kept.
  void registerProcessScreens() {
    // Screens are created by class name, so the factory is how a test gets hold of them: madeInto
    // appends each new one to processScreens, which keeps it alive for processDictionaries() to
    // read after the tap.
    platform::ClassRegistry::shared().registerFactory<services::ProcessScreen>(
        services::classname::kParentViewController,
        nimbra::test::madeInto<services::ProcessScreen>(processScreens));
    registered.push_back(services::classname::kParentViewController);
  }
  // What every process screen made was given, in order.
  std::vector<Value> processDictionaries() const {
    // Flattens the screens into one list. Two screens with one dictionary each and one screen
    // given two both yield size 2, so a size of 1 rules out both a second screen and a second
    // hand-over.
    std::vector<Value> out;
    for (const auto& screen : processScreens)
      out.insert(out.end(), screen->dictionaries.begin(), screen->dictionaries.end());
    return out;
  }
  std::vector<std::shared_ptr<nimbra::test::RecordingProcessScreen>> processScreens;
};

TEST_F(ListOpeningTest, ARowOpensItsItemPageUnlessItIsTheOneShown) {
  auto list = makeList("3", "4");
  ASSERT_TRUE(showList(list));
  // Taken before the tap, so the expectations compare with the row as it was when it was tapped.
  const Value first = list->data()[0];

  select(list, 0);
  ASSERT_EQ(itemRequests.size(), 1u);
  const platform::Notification& n = itemRequests[0];
  EXPECT_EQ(n.sender, list.get());
  // The whole dictionary is compared, so a missing key fails the test and so does an additional
  // one. "data" carries the row's "old" value, not the row itself.
  EXPECT_EQ(n.userInfo, (Value{{"group", "1"}, {"module", "3"}, {"scope", "4"}, {"type", "1"},
                               {"detail", first["id"]}, {"subject", first["subject"]}, {"data", first["old"]}}));
  EXPECT_EQ(n.userInfo["data"]["docsubject"], first["subject"]);
  // The list remembers the opened row as its address and subject. That is what makes the second
  // tap on the same row below a tap on the item already shown.
  EXPECT_EQ(list->address().detail, first["id"].get<std::string>());
  EXPECT_EQ(list->subject(), first["subject"].get<std::string>());

  // The same row again: it is the item shown.
  select(list, 0);
  EXPECT_EQ(itemRequests.size(), 1u);
  select(list, 1);
  ASSERT_EQ(itemRequests.size(), 2u);
  EXPECT_EQ(itemRequests[1].userInfo["detail"], list->data()[1]["id"]);
  // The last row opens nothing.
  select(list, static_cast<int>(list->data().size()));
  // Data rows have the indexes 0 to size() - 1, so the row tapped here is the one after them. A
  // handler that indexed data() with it would read past the end.
  EXPECT_EQ(itemRequests.size(), 2u);
  EXPECT_FALSE(styleWritten());
}

TEST_F(ListOpeningTest, TheAddressBookOpensPersonCardsOnServersNewerThanFourPointFive) {
  registerClass<services::PersonCard, RecordingPersonCard>(services::classname::kUserViewController);
  auto main = std::make_shared<platform::ViewController>();
  auto navigation = platform::NavigationController::withRoot(main);
  window->setRootViewController(navigation);
  struct Case {
    // The comparison is by number and strict: "4.50" equals 4.5 and gets no card, although as text
    // it sorts after "4.5". An empty version counts as old and falls back to the item page.
    const char* version;
    bool card;
  } cases[] = {{"4.5", false}, {"4.6", true}, {"4.50", false}, {"", false}, {"5.0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    data().config().setVersion(c.version);
    // The cases share the log, the requests and the navigation stack. Without popping, the card of
    // "4.6" would still be on the stack when "4.50" expects a single controller.
    itemRequests.clear();
    gPersonCards = {};
    navigation->popToRootViewController(false);
    auto list = makeList("6", "8");
    // The card is expected on the navigation stack whose root is main, so the list has to know
    // main before the tap.
    list->setMainVC(main);
    ASSERT_TRUE(showList(list));
    select(list, 1);
    if (c.card) {
      EXPECT_TRUE(itemRequests.empty());
      ASSERT_EQ(gPersonCards.dictionaries.size(), 1u);
      EXPECT_EQ(gPersonCards.dictionaries[0]["detail"], "2");
      EXPECT_EQ(gPersonCards.dictionaries[0]["data"]["lastname"], "李四");
      // Handing over the dictionary does not load anything by itself; the list has to ask the card
      // to fetch, and just once.
      EXPECT_EQ(gPersonCards.fetches, 1);
      EXPECT_EQ(navigation->viewControllers().size(), 2u);
      EXPECT_TRUE(std::dynamic_pointer_cast<RecordingPersonCard>(navigation->topViewController()));
    } else {
      ASSERT_EQ(itemRequests.size(), 1u);
      EXPECT_EQ(itemRequests[0].userInfo["detail"], "2");
      EXPECT_TRUE(gPersonCards.dictionaries.empty());
      EXPECT_EQ(navigation->viewControllers().size(), 1u);
    }
  }
}

TEST_F(ListOpeningTest, WithoutTheContactsSubsystemAnAddressBookRowSaysWhyItOpensNothing) {
  // The wiring registers the contacts' card: this client is one without it.
  platform::ClassRegistry::shared().unregister(services::classname::kUserViewController);
  // A version that does open cards, as the test above shows. What stops the row here is therefore
  // the class that is not registered, not an old server.
  data().config().setVersion("4.6");
  auto list = makeList("6", "8");
  ASSERT_TRUE(showList(list));
  select(list, 0);
  EXPECT_TRUE(itemRequests.empty());
  // Still "0", so the tapped row was not noted as the item shown.
  EXPECT_EQ(list->address().detail, "0");
  // A row that opens nothing would look broken: the person reads why.
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert) << "the tap said nothing";
  EXPECT_EQ(alert->message, platform::stringOf(list->data()[0], "subject") + ": " +
                                platform::localizedString("ModuleNotInThisVersion"));
  // The alert is found through a static call, so one left standing could be taken for the alert of
  // a later test.
  alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(ListOpeningTest, AWorkflowRowOpensTheProcessScreenOnTheWindow) {
  registerProcessScreens();
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  const Value second = list->data()[1];
  // Counted rather than assumed to be zero, since the window already holds the list's own views.
  const size_t before = window->subviews().size();

  select(list, 1);
  EXPECT_TRUE(itemRequests.empty());
  ASSERT_EQ(processDictionaries().size(), 1u);
  // The process screen gets the same keys as an item page request, so the row is described in one
  // form whichever way it opens.
  EXPECT_EQ(processDictionaries()[0],
            (Value{{"group", "1"}, {"module", "1"}, {"scope", "1"}, {"type", "1"}, {"detail", second["id"]},
                   {"subject", second["subject"]}, {"data", second["old"]}}));
  ASSERT_EQ(window->subviews().size(), before + 1);
  ASSERT_EQ(nimbra::ProcessScreens::shared().shown().size(), 1u);
  // The last subview is the topmost one, so this checks that the registered screen is the one in
  // front.
  EXPECT_EQ(nimbra::ProcessScreens::shared().shown()[0]->view(), window->subviews().back());
  // The hand-over flag, written on this path only: the item page and the link page leave it unset.
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey("style"), "1");
  // It slides in from the right.
  auto keys = platform::LayerAnimations::keys(window.get());
  ASSERT_EQ(keys.size(), 1u);
  auto push = std::dynamic_pointer_cast<platform::Transition>(platform::LayerAnimations::get(window.get(), keys[0]));
  ASSERT_TRUE(push);
  EXPECT_EQ(push->type, platform::TransitionType::Push);
  EXPECT_EQ(push->subtype, platform::TransitionSubtype::FromRight);
  EXPECT_DOUBLE_EQ(push->duration, 0.3);
}

TEST_F(ListOpeningTest, WithoutTheWorkflowSubsystemAWorkflowRowOpensNothing) {
  // The wiring registers the workflow's screen: this build goes without.
  platform::ClassRegistry::shared().unregister(services::classname::kParentViewController);
  // Module "7" takes the workflow path too, not only module "1" as above. With the screen's class
  // gone it does not fall back to an item page either.
  auto list = makeList("7", "2");
  ASSERT_TRUE(showList(list));
  const size_t before = window->subviews().size();
  select(list, 0);
  EXPECT_EQ(window->subviews().size(), before);
  EXPECT_TRUE(nimbra::ProcessScreens::shared().shown().empty());
  EXPECT_TRUE(itemRequests.empty());
  EXPECT_FALSE(styleWritten());
  EXPECT_EQ(list->address().detail, "0");
}

// ---------------------------------------------------------------------------
// The link page

class ListLinkPageTest : public ListOpeningTest {
 protected:
  // The workflow list of the demo's scope with a link row, its link opened.
  std::shared_ptr<ListView> openLink() {
    auto list = makeList("1", "9");
    // EXPECT instead of ASSERT, because a gtest ASSERT returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_TRUE(showList(list));
    // The id "-1" marks the link row. If the demo data put another row first, the tap below would
    // open something else and the tests would fail for an unclear reason.
    EXPECT_EQ(list->data()[0]["id"], "-1");
    select(list, 0);
    return list;
  }
  // Answers null when no link page is open, and also when the tagged view is missing or no web
  // view, so callers assert the result before using it.
  static std::shared_ptr<platform::WebView> webOf(const std::shared_ptr<ListView>& list) {
    if (!list->linkPage()) return nullptr;
    return std::dynamic_pointer_cast<platform::WebView>(list->linkPage()->view()->viewWithTag(ListView::kLinkWebViewTag));
  }
};

TEST_F(ListLinkPageTest, ALinkRowOpensItsAddressInAPageOfItsOwn) {
  // Registered although none should be made: only with the recording factory in place would a
  // screen opened by mistake appear in processDictionaries().
  registerProcessScreens();
  auto list = openLink();
  ASSERT_TRUE(list->linkPage());
  EXPECT_EQ(list->linkPage()->view()->superview(), window);
  auto web = webOf(list);
  ASSERT_TRUE(web);
  // The page leaves the top 64 points for its title bar and gives the web view the remaining 568 -
  // 64 = 504.
  EXPECT_EQ(web->frame(), platform::Rect(0, 64, 320, 568 - 64));
  // The HUD shows while the page loads and goes when it is there.
  ASSERT_TRUE(list->HUD());
  EXPECT_TRUE(list->HUD()->isShowing());
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !web->isLoading(); }));
  // The page arrives in real time, while the HUD's fading out follows the test clock, which moves
  // only when it is advanced.
  platform::Clock::advance(0.5);
  EXPECT_FALSE(list->HUD()->isShowing());
  EXPECT_EQ(web->currentURL(), server.url("processform.jsp?form=leave"));
  // The page defines the function that the back button calls, the one the next test gives its
  // answers for.
  EXPECT_NE(web->html().find("doLeftButton"), std::string::npos);
  // No process screen, no hand-over flag, no item page.
  EXPECT_TRUE(processDictionaries().empty());
  EXPECT_FALSE(styleWritten());
  EXPECT_TRUE(itemRequests.empty());
}

TEST_F(ListLinkPageTest, BackClosesThePageWhenThePageSaysSoElseGoesBackInIt) {
  struct Case {
    // A page that answers nothing must close like one that says "BACK". Otherwise a page without
    // the function could not be left.
    const char* answer;  // of doLeftButton(); nullptr: the page answers nothing
    bool closes;
  } cases[] = {{"BACK", true}, {nullptr, true}, {"STAY", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(nothing)");
    auto list = openLink();
    auto web = webOf(list);
    ASSERT_TRUE(web);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !web->isLoading(); }));
    // The user followed a link inside the page.
    web->loadURL(server.url("processform.jsp?form=step2"));
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !web->isLoading(); }));
    if (c.answer) web->setScriptAnswer("doLeftButton();", c.answer);
    // Something else lies on the window above the page by now.
    auto other = std::make_shared<platform::View>(platform::Rect(0, 0, 10, 10));
    window->addSubview(other);
    // Kept because the list drops its own reference on closing, and the view must still be asked
    // whether it left the window.
    auto page = list->linkPage();

    list->titleBackBtnPressed();
    ASSERT_FALSE(web->scriptLog().empty());
    EXPECT_EQ(web->scriptLog().back(), "doLeftButton();");
    EXPECT_EQ(other->superview(), window);  // never the window's last view
    if (c.closes) {
      EXPECT_FALSE(page->view()->superview());
      EXPECT_FALSE(list->linkPage());
    } else {
      EXPECT_EQ(page->view()->superview(), window);
      ASSERT_TRUE(nimbra::test::waitFor([&] { return !web->isLoading(); }));
      EXPECT_EQ(web->currentURL(), server.url("processform.jsp?form=leave"));
      list->titleBackBtnPressed();  // still "STAY": one more page back is none
    }
    other->removeFromSuperview();
    // After "STAY" the page is still on the window, and it has to go before the next list uses the
    // same window.
    if (list->linkPage()) list->linkPage()->view()->removeFromSuperview();
  }
}

TEST_F(ListLinkPageTest, TheBackButtonIsTappable) {
  auto list = openLink();
  auto web = webOf(list);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !web->isLoading(); }));
  web->setScriptAnswer("doLeftButton();", "BACK");
  auto page = list->linkPage();
  platform::TouchDriver driver(window);
  // Twenty points of status bar plus 22 gives y = 42, within the 64 points above the web view. The
  // touch goes to a point of the window, not to a button, so a view covering the button would make
  // this fail.
  driver.tapAt(platform::Point(27, 20 + 22));
  EXPECT_FALSE(page->view()->superview());
}

}  // namespace
}  // namespace listtest
