// The title bar, the search strip and the ways back out of a page.
#include "home/LeftViewController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TouchDriver.h"
#include "tests/home_router/RouterFixture.h"

namespace nimbra::test {
namespace {

using platform::Rect;
using platform::Value;

class TitleBarTest : public RouterFixture {
 protected:
  // The tap-catchers on the main screen.
  int catchers() const {
    int n = 0;
    for (const auto& v : hub->view()->subviews()) n += v->tag() == MainView::kTapCatcherTag;
    return n;
  }
};

TEST_F(TitleBarTest, ClearingTheSearchShowsTheWholeListTypingWaitsForTheKey) {
  route("1", "1", "1", "0", "1");
  hub->mySearchBar()->setText("bud");
  hub->mySearchBar()->pressSearch();
  settle();
  ASSERT_EQ(listRequests().size(), 2u);

  // Typing goes nowhere until the search key.
  platform::TouchDriver driver(window);
  window->layoutIfNeeded();  // as drawing the screen would
  driver.tap(hub->mySearchBar()->textField());
  ASSERT_TRUE(driver.typeText("get"));
  settle();
  EXPECT_EQ(listRequests().size(), 2u);
  EXPECT_EQ(list()->keyword(), "bud");

  // Emptied, the bar asks for the list without a keyword at once.
  ASSERT_TRUE(driver.deleteBackward(6));
  settle();
  ASSERT_EQ(listRequests().size(), 3u);
  EXPECT_EQ(listRequests()[2].paramOr("keyword"), "");
  EXPECT_EQ(list()->keyword(), "");
}

// Typing asks for nothing in any module list, the address book's included:
// a list is searched by the search key (and at once when the bar is
// emptied).
TEST_F(TitleBarTest, TypingWaitsForTheSearchKeyInEveryList) {
  const struct {
    const char* module;
    const char* scope;
    std::vector<std::string> keywordsAsked;  // by typing "zh" after the first load
  } cases[] = {{"6", "8", {}}, {"1", "1", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    route(c.module, c.module, c.scope, "0", "1");
    const size_t before = listRequests().size();
    ASSERT_GT(before, 0u) << "the list was never asked for";
    platform::TouchDriver driver(window);
    window->layoutIfNeeded();  // as drawing the screen would
    driver.tap(hub->mySearchBar()->textField());
    for (const char* key : {"z", "h"}) {
      ASSERT_TRUE(driver.typeText(key));
      settle();
    }
    const auto asked = listRequests();
    std::vector<std::string> keywords;
    for (size_t i = before; i < asked.size(); ++i) keywords.push_back(asked[i].paramOr("keyword"));
    EXPECT_EQ(keywords, c.keywordsAsked);
    EXPECT_EQ(list()->keyword(), c.keywordsAsked.empty() ? "" : "zh");
    hub->controlClick();
    hub->mySearchBar()->setText("");
  }
}

TEST_F(TitleBarTest, OneTapCatcherWhateverTheEditStartsAndOneTapRemovesIt) {
  // The news: a row opens its item page.
  route("3", "3", "4", "0", "1");
  hub->titleBar()->searchBarTextDidBeginEditing(*hub->mySearchBar());
  hub->titleBar()->searchBarTextDidBeginEditing(*hub->mySearchBar());
  ASSERT_EQ(catchers(), 1);
  auto catcher = hub->view()->viewWithTag(MainView::kTapCatcherTag);
  EXPECT_EQ(catcher->frame(), Rect(0, 104, 320, 568));

  // The tap beside the bar ends the editing, the catcher goes, and the tap
  // goes on to the row it landed on, which opens: one tap, not two.
  platform::TouchDriver driver(window);
  window->layoutIfNeeded();  // as drawing the screen would
  auto table = list()->theTable();
  ASSERT_GT(table->numberOfRows(0), 0);
  const Rect first = table->convertRect(table->rectForRow(platform::IndexPath(0, 0)), nullptr);
  const size_t pagesBefore = pageRequests().size();
  EXPECT_EQ(driver.tapAt(platform::Point(first.midX(), first.midY())), catcher);
  settle();
  EXPECT_EQ(catchers(), 0);
  EXPECT_FALSE(hub->mySearchBar()->isEditing());
  EXPECT_EQ(hub->currType(), "2") << "the tap that ended the editing opened nothing";
  EXPECT_EQ(pageRequests().size(), pagesBefore + 1);
}

TEST_F(TitleBarTest, TheSearchButtonIsTaggedWithTheFirstListsGroup) {
  route("3", "3", "4", "0", "1");
  route("1", "1", "1", "0", "1");
  EXPECT_EQ(hub->searchView()->searchButton()->tag(), 3);
  EXPECT_EQ(hub->mySearchBar()->tag(), MainView::kSearchBarTag);
  EXPECT_EQ(hub->mySearchBar()->placeholder(), tr("Search"));
}

TEST_F(TitleBarTest, LeavingAMapDropsItAndReturnsToTheItemPage) {
  route("3", "3", "4", "12", "2", "Budget");
  route(Text(), "1001", Text(), Text(), "2", Text(), Value{{"showBlogLocation", "77"}});
  ASSERT_EQ(maps.size(), 1u);
  ASSERT_EQ(hub->leftButton()->tag(), MainView::kLeaveMapTag);
  const size_t pagesBefore = pageRequests().size();

  platform::TouchDriver driver(window);
  driver.tap(hub->leftButton());
  settle();
  EXPECT_FALSE(hub->showMapView());
  EXPECT_FALSE(maps[0]->view()->superview());
  ASSERT_FALSE(hub->routes.empty());
  EXPECT_EQ(hub->routes.back().data, (Value{{"from", "map"}}));
  EXPECT_TRUE(shown(hub->detailView()->viewController()));
  EXPECT_TRUE(shown(hub->leftButton()));
  EXPECT_EQ(hub->leftButton()->tag(), MainView::kBackToPageTag);
  // The item page shows the item it had.
  ASSERT_EQ(pageRequests().size(), pagesBefore + 1);
  EXPECT_EQ(pageRequests().back().paramOr("detailid"), "12");

  route(Text(), "1001", Text(), Text(), "2", Text(), Value{{"showBlogLocation", "78"}});
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[1]->mapDetail, "78");
}

TEST_F(TitleBarTest, TheLeftButtonElsewhereAsksTheItemPage) {
  route("3", "3", "4", "0", "1");
  route("3", "3", "4", "12", "2", "Budget");
  hub->refreshTitleBtnByDetail(Value{{"leftButtonInfo", "1"}, {"rightButtonInfo", "0"}});
  // The demo page has no left-button script: the page goes back to its list.
  platform::TouchDriver driver(window);
  driver.tap(hub->leftButton());
  settle();
  EXPECT_EQ(hub->currType(), "1");
  EXPECT_EQ(hub->currModule(), "3");
  EXPECT_TRUE(shown(list()->view()));
}

TEST_F(TitleBarTest, BackFromThePictureReturnsOnlyFromAnItemPage) {
  const Value picture = {{"group", "3"}, {"module", "3"}, {"scope", "4"}, {"detail", "12"},
                         {"subject", "Budget"}, {"imageurl", "/images/module_1.png"}};
  route("3", "3", "4", "12", "2", "Budget");
  route("3", "1000", "4", "1", "2", "Budget", picture);
  ASSERT_TRUE(hub->showBigView());
  auto pictureView = hub->showBigView()->viewController()->view();
  hub->routes.clear();
  hub->goBack(picture);
  settle();
  EXPECT_FALSE(hub->showBigView());
  EXPECT_FALSE(pictureView->superview());
  ASSERT_EQ(hub->routes.size(), 1u);
  EXPECT_EQ(hub->routes[0].module, "3");
  EXPECT_EQ(hub->routes[0].detail, "12");
  EXPECT_EQ(hub->routes[0].data, (Value{{"from", "back"}}));
  EXPECT_TRUE(shown(hub->detailView()->viewController()));

  // On a list the picture only goes.
  route("3", "1000", "4", "1", "2", "Budget", picture);
  route("3", "3", "4", "0", "1");
  hub->routes.clear();
  hub->goBack(picture);
  EXPECT_FALSE(hub->showBigView());
  EXPECT_TRUE(hub->routes.empty());
}

TEST_F(TitleBarTest, APersonCardFromAConversationNeedsAnAddressBookModule) {
  hub->showUserView("15", "Li", "6", "12", "9");
  settle();
  ASSERT_EQ(hub->routes.size(), 1u);
  EXPECT_EQ(hub->routes[0].group, "5");
  EXPECT_EQ(hub->routes[0].module, "6");
  EXPECT_EQ(hub->routes[0].scope, "8");
  EXPECT_EQ(hub->routes[0].detail, "15");
  EXPECT_EQ(hub->routes[0].subject, "Li");
  EXPECT_EQ(hub->routes[0].data, (Value{{"from", "weixin"}}));

  Value withoutBook = Value::array();
  for (const Value& m : modules())
    if (m["module"] != "6") withoutBook.push_back(m);
  data().login().setResultServerModules(withoutBook);
  hub->routes.clear();
  hub->showUserView("15", "Li", "6", "12", "9");
  EXPECT_TRUE(hub->routes.empty());
}

TEST_F(TitleBarTest, LeftBtnCallPressesOnlyADrawerButtonOnScreen) {
  auto post = [] { platform::NotificationCenter::defaultCenter().post("leftBtnCall", nullptr, Value()); };
  // The start's bare state: no bar on screen.
  post();
  EXPECT_EQ(drawer->lefts, 0);
  route("1", "1", "1", "0", "1");
  post();
  EXPECT_EQ(drawer->lefts, 1);
  drawer->closeSideBar();
  // After a conversation the button carries another tag and still opens
  // the menu (the conversation's swipe back asks for it).
  route("6", "12", "9", "15", "2", "Li");
  post();
  EXPECT_EQ(drawer->lefts, 2);
}

// The menu button is the way out of every page, whatever tag the chat
// pages gave it: a tap opens the menu, the next closes it. On an item's
// conversation the bar's Back lies in front of it and leads to the list,
// where the menu button is at hand.
TEST_F(TitleBarTest, TheMenuButtonOpensTheMenuOnEveryPage) {
  struct Case {
    const char* what;
    Text group, module, scope, detail, type;
    Value data;
  };
  const Case cases[] = {
      {"a list", "1", "1", "1", "0", "1", Value()},
      {"a conversation", "6", "12", "9", "15", "2", Value()},
      {"a person card from a conversation", "5", "6", "8", "15", "2", Value{{"from", "weixin"}}},
      {"a list after them", "3", "3", "4", "0", "1", Value()},
  };
  platform::TouchDriver driver(window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    route(c.group, c.module, c.scope, c.detail, c.type, "Li", c.data);
    window->layoutIfNeeded();
    if (shown(hub->leftButton())) {
      EXPECT_EQ(driver.tap(hub->leftButton()), hub->leftButton());
      settle();
      window->layoutIfNeeded();
      EXPECT_EQ(hub->currType(), Text("1")) << "Back leads to the list";
    }
    ASSERT_TRUE(shown(hub->backBtn()));
    const int before = drawer->lefts;
    EXPECT_EQ(driver.tap(hub->backBtn()), hub->backBtn());
    EXPECT_EQ(drawer->lefts, before + 1);
    EXPECT_TRUE(drawer->open);
    driver.tap(hub->backBtn());
    EXPECT_FALSE(drawer->open);
  }
}

// A page asks for a map while this client has no map page: the person
// stays on the page, with its back, and reads why nothing opened.
TEST_F(TitleBarTest, AMapThisClientDoesNotHaveLeavesThePersonOnThePage) {
  platform::ClassRegistry::shared().unregister(services::classname::kMicroBlogMapView);
  route("3", "3", "4", "0", "1");
  route("3", "3", "4", "12", "2", "Budget");
  hub->refreshTitleBtnByDetail(Value{{"leftButtonInfo", "1"}, {"rightButtonInfo", "0"}});
  const auto container = hub->mainView();
  hub->routes.clear();
  platform::NotificationCenter::defaultCenter().post("showMapView", nullptr, Value{{"showBlogLocation", "77"}});
  settle();
  EXPECT_TRUE(hub->routes.empty());
  EXPECT_EQ(hub->mainView(), container);
  EXPECT_TRUE(shown(hub->detailView()->viewController()));
  EXPECT_EQ(hub->currModule(), "3");
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert) << "no note";
  EXPECT_EQ(alert->message, tr("Location") + ": " + tr(LeftViewController::kNotBuiltKey));
  platform::Clock::advance(1.0);  // the note closes itself
  // The page's back still leads to its list.
  platform::TouchDriver driver(window);
  ASSERT_TRUE(shown(hub->leftButton()));
  driver.tap(hub->leftButton());
  settle();
  EXPECT_EQ(hub->currType(), "1");
  EXPECT_TRUE(shown(list()->view()));
}

TEST_F(TitleBarTest, PageTitleButtonsFollowThePage) {
  route("3", "3", "4", "12", "2", "Budget");
  const std::string back = tr("Back");
  struct Case {
    const char* left;
    const char* right;
    bool leftShown;
    std::string leftTitle;
    bool rightShown;
    std::string rightTitle;
  };
  const Case cases[] = {
      {"", "", true, back, false, ""},
      {"1,Close", "1,Save,All", true, "Close", true, "Save,All"},
      {"1,Back", "1", true, "Close", true, tr("BtnDone")},
      {"", "0", true, "Close", false, tr("BtnDone")},
      {"0", "1,Send", false, "Close", true, "Send"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " / " + c.right);
    hub->refreshTitleBtnByDetail(Value{{"leftButtonInfo", c.left}, {"rightButtonInfo", c.right}});
    EXPECT_EQ(shown(hub->leftButton()), c.leftShown);
    EXPECT_EQ(hub->leftButton()->titleForState(platform::ControlState::Normal), c.leftTitle);
    EXPECT_EQ(shown(hub->rightButton()), c.rightShown);
    EXPECT_EQ(hub->rightButton()->titleForState(platform::ControlState::Normal), c.rightTitle);
    EXPECT_FALSE(shown(hub->titleView()->rightControl));
  }
  // The bar's own right button returns with the next route.
  route("3", "3", "4", "0", "1");
  EXPECT_TRUE(shown(hub->titleView()->rightControl));
}

}  // namespace
}  // namespace nimbra::test
