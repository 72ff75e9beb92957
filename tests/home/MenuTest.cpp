// The module menu: unread badges from the demo server and the chat engine,
// what a press on an entry opens by its component, the chosen marking and
// the grid's ring, and the geometry of the two layouts on both screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "home/MainViewController.h"
#include "home/centre/CentreServer.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"
#include "tests/home/HomeTestFixture.h"

namespace nimbra::test {
namespace {

using centre::CentreServer;
using platform::Color;
using platform::Value;

const Color kListChosen = Color::rgba(0.04, 0.28, 0.31, 0.55);
const Color kCircle = Color::rgba(35 / 255.0, 242 / 255.0, 1, 0.3);
const Color kCircleChosen = Color::rgba(123 / 255.0, 1, 173 / 255.0, 0.3);

using MenuTest = SubsystemsTest;

TEST_F(MenuTest, OpeningAsksTheCountsAndShowsThemAsBadges) {
  // The demo server counts 3, 0, 120, 5, "", 1, 2, 0, 4 (chat), 0 and 4
  // (the item conversations, module 12 too).
  chat->unread = "7";
  openLeft();
  waitForCounts(11);
  EXPECT_EQ(badgeOf(0), "3");
  EXPECT_EQ(badgeOf(1), "");     // "0"
  EXPECT_EQ(badgeOf(2), "99+");  // "120"
  EXPECT_EQ(badgeOf(4), "");     // ""
  EXPECT_EQ(badgeOf(6), "2");
  // The chat's badge is the engine's total, not the server's 4.
  EXPECT_EQ(badgeOf(8), "7");
  // Each module was asked once, with its code, scope and the session key.
  auto asked = server.requestsTo("client.do", "getcount");
  ASSERT_EQ(asked.size(), 11u);
  std::map<std::string, std::string> scopes;
  for (const auto& r : asked) {
    EXPECT_EQ(r.paramOr("sessionkey"), data().login().resultServerSessionKey());
    scopes[r.paramOr("module")] = r.paramOr("scope");
  }
  EXPECT_EQ(scopes.size(), 10u);  // module 12 twice: the chat and the item conversations
  EXPECT_EQ(scopes["2"], "3");
  EXPECT_EQ(scopes["13"], "10");

  // The chat engine's list changed: its badge follows at once.
  chat->unread = "12";
  platform::NotificationCenter::defaultCenter().post("addBadgeView");
  EXPECT_EQ(badgeOf(8), "12");
  chat->unread = "0";
  platform::NotificationCenter::defaultCenter().post("addBadgeView");
  EXPECT_EQ(badgeOf(8), "");
}

TEST_F(MenuTest, CountTextsInBothLayouts) {
  struct Case {
    Value unread;
    const char* shown;
  };
  const Case cases[] = {{"120", "99+"}, {"100", "99+"}, {"99", "99"}, {5, "5"}, {"0", ""},
                        {"", ""},       {nullptr, ""},  {"abc", ""},
                        // Out of range or no count at all: no badge, never "1e+300" or a wrapped 1.
                        {1e300, ""}, {"1e300", ""}, {4294967297LL, "99+"}, {Value(18446744073709551615ULL), ""},
                        {-3, ""}, {"-3", ""}, {2.5, ""}, {3.0, "3"}, {"5 new", ""}, {true, ""},
                        {Value{{"n", 5}}, ""}, {Value::array({5}), ""}};
  for (const char* layout : {"listnavmenu", "sudokunavmenu"}) {
    useLayout(layout);
    buildHome();
    const Value first = data().login().resultServerModules()[0];
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layout) + " " + c.unread.dump());
      menu->showBadge(first, CentreServer::unreadOf(c.unread));
      EXPECT_EQ(badgeOf(0), c.shown);
    }
    // An entry that is not in the menu changes no badge.
    menu->showBadge(Value{{"module", "99"}, {"scope", "1"}}, 8);
    EXPECT_EQ(badgeOf(0), "");
    // The chat's entry takes the engine's count whatever the server sent.
    chat->unread = "130";
    menu->showBadge(data().login().resultServerModules()[8], 1);
    EXPECT_EQ(badgeOf(8), "99+");
    // The item conversations are module 12 too, with a screen of their
    // own: they keep the server's count and leave the chat's alone.
    const Value modules = data().login().resultServerModules();
    int conversations = -1;
    for (size_t i = 0; i < modules.size(); ++i)
      if (platform::stringOf(modules[i], "label") == "事项交流") conversations = static_cast<int>(i);
    ASSERT_GE(conversations, 0);
    menu->showBadge(modules[static_cast<size_t>(conversations)], 2);
    EXPECT_EQ(badgeOf(conversations), "2");
    EXPECT_EQ(badgeOf(8), "99+");
  }
}

TEST_F(MenuTest, ACountReplyWithAnErrorNumberLeavesTheBadge) {
  server.onMethod("getcount", [](const RecordedRequest& r) {
    if (r.paramOr("module") == "1") return Reply::error("busy", "001");
    return Reply::json(Value{{"unread", "6"}});
  });
  menu->showBadge(data().login().resultServerModules()[0], 3);
  openLeft();
  waitForCounts(10);
  EXPECT_EQ(badgeOf(0), "3");
  EXPECT_EQ(badgeOf(1), "6");
}

// What a press opens, by the entry's component.
TEST_F(MenuTest, APressOpensTheModuleByItsComponent) {
  useModules(Value::array({
      Value{{"module", "4"}, {"scope", "5"}, {"component", "4"}, {"label", "日程"}},
      Value{{"module", "12"}, {"scope", "9"}, {"component", "12"}, {"label", "即时通讯"}},
      Value{{"module", "13"}, {"scope", "10"}, {"component", "13"}, {"label", "企业门户"}},
      Value{{"module", "30"}, {"scope", "11"}, {"label", "无组件"}},
      Value{{"module", "31"}, {"scope", "12"}, {"component", "17"}, {"label", "十七"}},
      Value{{"module", "1"}, {"scope", "1"}, {"component", "1"}, {"label", "待办"}},
      Value{{"module", "6"}, {"scope", "8"}, {"component", "8"}, {"label", "通讯录"}},
  }));
  data().config().setOrginOrlithServer("127.0.0.1|true");
  const Value modules = data().login().resultServerModules();

  // 4: the schedule in the module container.
  press(0);
  auto container = centre<MainViewController>();
  ASSERT_TRUE(container);
  // Shown from the open drawer: full size, though the drawer was closing.
  EXPECT_EQ(container->view()->frame(), platform::Rect(0, 0, 320, 568));
  EXPECT_EQ(container->currentController(), container->controllersDict().at("4"));
  EXPECT_EQ(schedules.size(), 1u);
  EXPECT_EQ(schedules[0]->moduleInfo, (Value{{"scope", "5"}, {"module", "4"}}));
  EXPECT_EQ(right()->lastArgument.controller, schedules[0]);

  // 12 with chat on: the chat home, on its first tab.
  press(1);
  EXPECT_EQ(container->currentController(), container->controllersDict().at("12"));
  ASSERT_EQ(chatHomes.size(), 1u);
  EXPECT_EQ(chatHomes[0]->tabs, (std::vector<std::string>{"0/0"}));
  EXPECT_EQ(right()->log->calls.back(), "display:12");

  // 13, no component, 17: a server page of the module, in the container.
  for (int i : {2, 3, 4}) {
    SCOPED_TRACE(i);
    right()->log->calls.clear();
    press(i);
    ASSERT_EQ(centre<MainViewController>(), container);
    ASSERT_TRUE(container->wvc());
    EXPECT_EQ(container->currentController(), container->wvc()->viewController());
    EXPECT_NE(container->wvc()->url().find("module=" + platform::stringOf(modules[i], "module")), std::string::npos);
    EXPECT_EQ(container->wvc()->moduleconfig(), modules[i]);
    // The press puts the loading view up. The page itself may already have
    // arrived while the menu closed (a busy machine's clock runs on), and
    // then its display comes after the loading view, never before.
    const auto& calls = right()->log->calls;
    const auto loading = std::find(calls.begin(), calls.end(), "addLoading");
    ASSERT_NE(loading, calls.end());
    EXPECT_EQ(std::find(calls.begin(), loading, "display:" + platform::stringOf(modules[i], "module")), loading);
  }

  // Any other: the main screen hub, which gets the entry.
  for (int i : {5, 6}) {
    SCOPED_TRACE(i);
    press(i);
    EXPECT_TRUE(centre<RecordingHub>());
    ASSERT_FALSE(hub()->entries.empty());
    EXPECT_EQ(hub()->entries.back(), modules[i]);
    EXPECT_EQ(right()->log->calls.back(), "display:" + platform::stringOf(modules[i], "module"));
  }
  EXPECT_EQ(entry(6)->backgroundColor(), kListChosen);
  EXPECT_EQ(entry(5)->backgroundColor(), Color::clear());
  EXPECT_TRUE(isClosed());
}

TEST_F(MenuTest, ChatRefusedByTheServerShowsTheAlertAndKeepsTheCentre) {
  data().config().setOrginOrlithServer("127.0.0.1|false");
  auto before = drawer->MainVC();
  press(8);  // the demo login's chat entry
  EXPECT_EQ(drawer->MainVC(), before);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message, platform::localizedString(LeftViewController::kChatRefusedKey));
  EXPECT_NE(alert->message, LeftViewController::kChatRefusedKey);  // our own words, not the key
  EXPECT_TRUE(chatHomes.empty() || chatHomes[0]->tabs.empty());
  // The entry is marked all the same.
  EXPECT_EQ(entry(8)->backgroundColor(), kListChosen);
  EXPECT_EQ(menu->currentButton(), entry(8));
}

TEST_F(MenuTest, AnEntryWhoseScreenIsNotBuiltSaysSoAndLeavesThePersonInTheMenu) {
  // The demo login's schedule, micro-blog and chat entries, with no screen
  // registered for them, and a module the page screen shows.
  for (const char* name : {services::classname::kScheduleView, services::classname::kWeiboViewController,
                           services::classname::kPersonListViewController})
    platform::ClassRegistry::shared().unregister(name);
  data().config().setOrginOrlithServer("127.0.0.1|true");
  buildHome();
  const Value modules = data().login().resultServerModules();
  for (int i : {4, 6, 8}) {
    SCOPED_TRACE(i);
    auto before = drawer->MainVC();
    auto chosen = menu->currentButton();
    openMenu();
    ASSERT_FALSE(isClosed());
    driver.tap(entry(i));
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert) << "no note";
    EXPECT_EQ(alert->message, platform::stringOf(modules[static_cast<size_t>(i)], "label") + ": " +
                                  platform::localizedString(LeftViewController::kNotBuiltKey));
    EXPECT_NE(platform::localizedString(LeftViewController::kNotBuiltKey), LeftViewController::kNotBuiltKey);
    // Where they were: the same centre, the menu open, no entry marked.
    EXPECT_EQ(drawer->MainVC(), before);
    EXPECT_FALSE(isClosed());
    EXPECT_EQ(menu->currentButton(), chosen);
    advance(1.0);  // the note closes itself
    EXPECT_FALSE(platform::AlertView::topAlert());
    // The menu still takes a press: the news opens.
    driver.tap(entry(3));
    advance();
    EXPECT_TRUE(centre<RecordingHub>());
    EXPECT_TRUE(isClosed());
  }
}

TEST_F(MenuTest, HomeClearsTheChosenGridEntryAndNoRingIsDrawnAfterIt) {
  useLayout("sudokunavmenu");
  buildHome();
  ASSERT_EQ(menu->type(), 2);
  auto rings = [&](int index) {
    int n = 0;
    for (const auto& sub : entry(index)->subviews()) n += std::dynamic_pointer_cast<platform::ShapeLayer>(sub) != nullptr;
    return n;
  };
  press(0);  // a module of the hub
  auto circle = entry(0)->viewWithTag(LeftViewController::kCircleTag);
  EXPECT_EQ(circle->backgroundColor(), kCircleChosen);
  // Each opening of the panel draws a further ring round the chosen entry,
  // with a dot turning once round it for a second.
  openMenu();
  EXPECT_EQ(rings(0), 1);
  ASSERT_TRUE(entry(0)->viewWithTag(LeftViewController::kDotViewTag));
  advance(1.0);
  EXPECT_FALSE(entry(0)->viewWithTag(LeftViewController::kDotViewTag));
  drawer->closeSideBar();
  advance();
  openMenu();
  EXPECT_EQ(rings(0), 2);

  driver.tap(homeButton());
  advance();
  EXPECT_EQ(circle->backgroundColor(), kCircle);
  EXPECT_EQ(rings(0), 0);
  EXPECT_FALSE(entry(0)->viewWithTag(LeftViewController::kDotViewTag));
  openMenu();
  EXPECT_EQ(rings(0), 0);
}

TEST_F(MenuTest, TheRingIsStrokedOnTheClock) {
  useLayout("sudokunavmenu");
  buildHome();
  press(0);
  openMenu();  // advances 0.5 s of the ring's 1 s
  std::shared_ptr<platform::ShapeLayer> ring;
  for (const auto& sub : entry(0)->subviews())
    if (auto r = std::dynamic_pointer_cast<platform::ShapeLayer>(sub)) ring = r;
  ASSERT_TRUE(ring);
  EXPECT_NEAR(ring->presentationStrokeEnd(), 0.5, 0.01);
  EXPECT_EQ(ring->frame(), entry(0)->viewWithTag(LeftViewController::kCircleTag)->frame());
  advance(0.6);
  EXPECT_EQ(ring->presentationStrokeEnd(), 1.0);
}

TEST_F(MenuTest, ALayoutSwitchKeepsTheChosenEntry) {
  press(0);
  ASSERT_EQ(entry(0)->backgroundColor(), kListChosen);
  menu->changeLeftNavViewWithYType(2);
  EXPECT_EQ(menu->type(), 2);
  EXPECT_EQ(menu->currentButton(), entry(0));
  EXPECT_EQ(entry(0)->viewWithTag(LeftViewController::kCircleTag)->backgroundColor(), kCircleChosen);
  menu->changeLeftNavViewWithYType(1);
  EXPECT_EQ(entry(0)->backgroundColor(), kListChosen);
  // While the work centre is shown nothing is marked.
  openMenu();
  driver.tap(homeButton());
  advance();
  menu->changeLeftNavViewWithYType(2);
  EXPECT_EQ(entry(0)->viewWithTag(LeftViewController::kCircleTag)->backgroundColor(), kCircle);
}

TEST_F(MenuTest, GridPagesOnBothScreens) {
  struct Case {
    int entries;
    double height;  // points; 568 is the 640 x 1136 screen
    int pages;
    int perPage;
  };
  for (const Case& c : {Case{13, 568, 2, 12}, Case{13, 480, 2, 9}, Case{19, 568, 2, 12}, Case{19, 480, 3, 9},
                        Case{9, 480, 1, 9}}) {
    SCOPED_TRACE(testing::Message() << c.entries << " at " << c.height);
    platform::Screen::setSize(320, c.height);
    useLayout("sudokunavmenu");
    useModules(entries(c.entries));
    auto pages = menu->pageControl();
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->numberOfPages(), c.pages);
    EXPECT_EQ(pages->isHidden(), c.pages == 1);
    const int rowsPerPage = c.perPage / 3;
    const double visible = c.height - 40 - 20 - 60;
    auto grid = menu->navScrollView();
    EXPECT_EQ(grid->frame(), platform::Rect(0, 60, 275, visible));
    EXPECT_NEAR(grid->contentSize().height, visible / rowsPerPage * (c.pages * rowsPerPage) + 5, 1e-9);
    // The last entry lies on the last page.
    EXPECT_NEAR(entry(c.entries - 1)->frame().minY(), visible / rowsPerPage * ((c.entries - 1) / 3) + 5, 1e-9);
    // Scrolling a page down shows the next page's dot.
    grid->setContentOffset(platform::Point(0, visible), false);
    EXPECT_EQ(pages->currentPage(), c.pages > 1 ? 1 : 0);
  }
}

TEST_F(MenuTest, TheListHintShowsFromTenEntriesOnTheTallScreenAndFlipsAtTheEnd) {
  struct Case {
    int entries;
    double height;
    bool shown;
  };
  for (const Case& c : {Case{9, 568, false}, Case{10, 568, true}, Case{10, 480, false}}) {
    SCOPED_TRACE(testing::Message() << c.entries << " at " << c.height);
    platform::Screen::setSize(320, c.height);
    useModules(entries(c.entries));
    auto hint = menu->hintButton();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->isHidden(), !c.shown);
    const double row = c.height == 568 ? 46 : 40;
    EXPECT_EQ(menu->navScrollView()->frame(), platform::Rect(0, 60, 200, 9 * row));
    EXPECT_EQ(hint->frame(), platform::Rect(150, 60 + 9 * row + 5, 25, 25));
  }
  // 10 entries on the tall screen: the hint scrolls to the end and turns up.
  platform::Screen::setSize(320, 568);
  useModules(entries(10));
  auto hint = menu->hintButton();
  auto list = menu->navScrollView();
  EXPECT_EQ(hint->tag(), LeftViewController::kHintDownTag);
  openLeft();
  driver.tap(hint);
  advance();
  EXPECT_EQ(list->contentOffset().y, 46);
  EXPECT_EQ(hint->tag(), LeftViewController::kHintUpTag);
  EXPECT_EQ(hint->currentBackgroundImage(), platform::Image::named("scrollhintup"));
  driver.tap(hint);
  advance();
  EXPECT_EQ(list->contentOffset().y, 0);
  EXPECT_EQ(hint->tag(), LeftViewController::kHintDownTag);
}

TEST_F(MenuTest, GroupsAreSeparatedAndIconsFollowTheComponent) {
  useModules(Value::array({
      Value{{"module", "1"}, {"scope", "1"}, {"component", "1"}, {"group", "a"}, {"label", "一"}},
      Value{{"module", "2"}, {"scope", "1"}, {"component", "2"}, {"group", "a"}, {"label", "二"}},
      Value{{"module", "4"}, {"scope", "1"}, {"component", ""}, {"group", "b"}, {"label", "三"}},
      Value{{"module", "12"}, {"scope", "1"}, {"component", "12"}, {"group", "b"}, {"label", "四"}},
  }));
  auto list = menu->navScrollView();
  std::vector<double> lines;
  for (const auto& sub : list->subviews())
    if (sub->frame().height() == 0.5) lines.push_back(sub->frame().minY());
  EXPECT_EQ(lines, (std::vector<double>{2 * 46}));
  auto icon = [&](int index) {
    return std::static_pointer_cast<platform::ImageView>(entry(index)->viewWithTag(LeftViewController::kIconTag))->image();
  };
  EXPECT_EQ(icon(0), platform::Image::named("work-001.png"));
  EXPECT_EQ(icon(2), platform::Image::named("work-004.png"));  // no component: by the module
  EXPECT_EQ(icon(3), platform::Image::named("work-0012.png"));
  ASSERT_TRUE(icon(3));
}

}  // namespace
}  // namespace nimbra::test
