// The personal centre against the demo server: the header (user, date, sign
// button), the quick-create bar, the function area by module, the counts
// and the taps of its rows.
#include <gtest/gtest.h>

#include <map>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "home/centre/CentreServer.h"
#include "home/services/Schedule.h"
#include "platform/base/Dates.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "server/ServerTypes.h"
#include "tests/home_centre/CentreFixture.h"

namespace centretest {

using nimbra::Session;
using nimbra::NetAccess;
using nimbra::centre::CentreServer;
using nimbra::test::Reply;

namespace {

// Gives null for a missing button and for a tagged view that is no label. The tests assert the
// button before they use the result.
std::shared_ptr<platform::Label> titleOf(const platform::View::Ptr& button) {
  return button ? std::dynamic_pointer_cast<platform::Label>(button->viewWithTag(RightViewController::kTitleTag))
                : nullptr;
}

std::shared_ptr<platform::ImageView> pictureOf(const platform::View::Ptr& button) {
  return button ? std::dynamic_pointer_cast<platform::ImageView>(button->viewWithTag(RightViewController::kImageTag))
                : nullptr;
}

// Two pictures are the same artwork.
bool samePicture(const platform::Image::Ptr& a, const platform::Image::Ptr& b) {
  // A missing picture equals nothing. This matters to the avatar check, which waits until the
  // picture differs from the placeholder.
  if (!a || !b) return false;
  if (a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
  for (int y = 0; y < a->pixelHeight(); y += 3)
    for (int x = 0; x < a->pixelWidth(); x += 3) {
      auto p = a->pixel(x, y), q = b->pixel(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
    }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Date line

struct DateCase {
  // The calendar day, the client language code and the exact text expected for them.
  int year, month, day;
  const char* language;
  const char* line;
};

class DateLineTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateLineTest, ChineseOrEnglishByTheClientLanguage) {
  const DateCase& c = GetParam();
  // Noon lies well away from both ends of the day, so the expected date does not hang on a
  // boundary.
  const double noon = platform::dates::makeDate(c.year, c.month, c.day, 12, 0, 0);
  EXPECT_EQ(RightViewController::dateLine(noon, c.language), c.line);
}

// The three codes that begin with "zh" give the Chinese line, while English, an empty code and
// Japanese give the English one. Day and month have no leading zero, and two blanks stand before
// the weekday in both forms.
INSTANTIATE_TEST_SUITE_P(
    Days, DateLineTest,
    ::testing::Values(DateCase{2026, 3, 5, "zh-Hans", "2026年3月5日  星期四"},
                      DateCase{2026, 3, 5, "zh-Hant", "2026年3月5日  星期四"},
                      // The device language of this platform: Chinese too.
                      DateCase{2026, 3, 5, "zh", "2026年3月5日  星期四"},
                      DateCase{2026, 3, 5, "en", "Mar. 5. 2026  Thursday"},
                      DateCase{2026, 3, 5, "", "Mar. 5. 2026  Thursday"},
                      DateCase{2026, 3, 5, "ja", "Mar. 5. 2026  Thursday"},
                      // The ends of the month and weekday names.
                      DateCase{2026, 12, 27, "en", "Dec. 27. 2026  Sunday"},
                      DateCase{2026, 12, 27, "zh-Hans", "2026年12月27日  星期日"},
                      DateCase{2027, 1, 2, "en", "Jan. 2. 2027  Saturday"},
                      DateCase{2027, 1, 2, "zh-Hans", "2027年1月2日  星期六"}));

// ---------------------------------------------------------------------------
// Header

class PersonalCentreTest : public CentreFixture {};

TEST_F(PersonalCentreTest, StartShowsTheUserTodayAndTheSignStateOfTheServer) {
  openPanel();
  EXPECT_EQ(data().login().resultServerCurrentName(), "张三");
  EXPECT_EQ(data().login().resultServerCurrentId(), "1");
  EXPECT_EQ(panel->nameLabel()->text(), "张三");
  EXPECT_EQ(data().login().resultServerHeaderUrl(), server.baseUrl() + "downloadpic.do?url=/avatars/1.png");
  // The expected line comes from dateLine itself with the same clock and language. This checks
  // that the label uses it, while DateLineTest checks its wording.
  EXPECT_EQ(panel->datelabel()->text(), RightViewController::dateLine(platform::Clock::now(), data().identity().clientLanguage()));
  EXPECT_FALSE(panel->signWork()->isHidden());
  EXPECT_EQ(panel->signTitle(), tr("Sign in"));
  // The avatar arrives in place of the placeholder.
  auto picture = std::dynamic_pointer_cast<platform::ImageView>(panel->headerView()->subviews().front());
  ASSERT_TRUE(picture);
  // The picture is loaded on its own and may come after the rest of the header, so the test waits
  // for the change instead of checking once.
  ASSERT_TRUE(until([&] { return !samePicture(picture->image(), platform::Image::named("main_user_avatar")); }));
  // Nothing went wrong: no reason under the name.
  EXPECT_TRUE(panel->reasonLabel()->isHidden());
  renderScreen("centre-panel");
}

struct AvatarCase {
  // The picture address as the user details give it, the server context in force, and the address
  // the client should end up with.
  const char* headerpic;
  const char* context;
  const char* expected;  // "<base>" stands for the server address
};

TEST_F(PersonalCentreTest, HeaderPictureAddressByItsForm) {
  openPanel();
  // A full address passes unchanged, even with a blank in it or a context set. A path goes through
  // downloadpic.do, behind the context if there is one, with "&" and "=" escaped as %26 and %3D so
  // they cannot split the query, while its slashes stay. An empty path stays empty, so no picture
  // is asked for under a bare address.
  const AvatarCase cases[] = {
      {"http://pictures.example/a b.png", "", "http://pictures.example/a b.png"},
      {"https://pictures.example/x.png", "oa", "https://pictures.example/x.png"},
      {"/avatars/1.png", "", "<base>downloadpic.do?url=/avatars/1.png"},
      {"/avatars/a&b=c.png", "oa", "<base>oa/downloadpic.do?url=/avatars/a%26b%3Dc.png"},
      {"", "", ""},
  };
  for (const AvatarCase& c : cases) {
    SCOPED_TRACE(c.headerpic);
    data().settings().setServerContext(c.context);
    // The details are parsed and taken over directly, without a request, so each form of address
    // is tried by itself.
    panel->centreModel().takeUser(CentreServer::readUser(Value{{"id", "7"}, {"name", "王五"}, {"headerpic", c.headerpic}}));
    std::string expected = c.expected;
    // Replaces the six characters of the marker with the server's address, which is known only at
    // run time and already ends in a slash.
    if (expected.rfind("<base>", 0) == 0) expected = server.baseUrl() + expected.substr(6);
    EXPECT_EQ(data().login().resultServerHeaderUrl(), expected);
    EXPECT_EQ(data().login().resultServerCurrentId(), "7");
  }
}

// Without a name the header says the details failed, and why; a name known
// from before stays whatever a later load says.
TEST_F(PersonalCentreTest, NoNameShowsTheFailureTextAndWhyUntilANameIsKnown) {
  openPanel();
  // Sets the server's answer, loads the details and waits until they are dealt with. A failed
  // assertion in here leaves only the lambda, so the test itself carries on to its next check.
  auto loadUserAnswering = [&](Reply reply) {
    server.onMethod("getuser", [reply](const nimbra::server::Request&) { return reply; });
    server.clearLog();
    panel->centreModel().loadUser();
    // Both conditions are needed. Right after the load nothing may be on its way yet, and the
    // second one alone could then end the wait too early.
    ASSERT_TRUE(until([&] { return !server.requestsTo("client.do", "getuser").empty() && noRequestsOut(); }));
  };
  // A reply with a usable id and an empty name is a success. The name label shows the failure text
  // for want of a name, but there is no reason to give.
  loadUserAnswering(Reply::json(Value{{"id", "1"}, {"name", ""}, {"headerpic", ""}}));
  EXPECT_EQ(panel->nameLabel()->text(), tr("Personal information request failed"));
  EXPECT_TRUE(panel->reasonLabel()->isHidden()) << "the details came: nothing failed";
  Reply closed = Reply::json(Value{{"id", "9"}});
  // The body would be valid JSON, but the connection closes on it, so the load counts as failed
  // with a bad reply.
  closed.failure = Reply::Failure::CloseConnection;
  loadUserAnswering(closed);
  EXPECT_EQ(panel->nameLabel()->text(), tr("Personal information request failed"));
  EXPECT_FALSE(panel->reasonLabel()->isHidden());
  EXPECT_EQ(panel->reasonLabel()->text(), tr("FailureBadReply"));
  renderScreen("centre-details-failed");
  // The longest words there are fit beside the sign button.
  const auto reason = panel->reasonLabel()->convertRect(panel->reasonLabel()->bounds(), nullptr);
  const auto sign = panel->signWork()->convertRect(panel->signWork()->bounds(), nullptr);
  EXPECT_LE(reason.maxX(), sign.minX());
  // With a name known, a refused load changes nothing the user sees: the name stays and the
  // earlier reason is hidden again.
  data().login().setResultServerCurrentName("李四");
  loadUserAnswering(Reply::error("没有权限", "201"));
  EXPECT_EQ(panel->nameLabel()->text(), "李四");
  EXPECT_TRUE(panel->reasonLabel()->isHidden());
}

TEST_F(PersonalCentreTest, UserDetailsAreAskedAgainOnlyWhileNoNameIsKnown) {
  openPanel();
  // Opening the panel has already asked for the details. That request must not count as one made
  // by the reload.
  server.clearLog();
  panel->reloadUserInfo();
  EXPECT_TRUE(until(noRequestsOut));
  EXPECT_TRUE(server.requestsTo("client.do", "getuser").empty());
  // Emptying the name is enough to make the next reload ask again, although the id is still known.
  data().login().setResultServerCurrentName("");
  panel->reloadUserInfo();
  EXPECT_TRUE(until([&] { return !server.requestsTo("client.do", "getuser").empty(); }));
}

// The user's id names the user's conversation store: a user-details reply
// without a usable one keeps the user the client knows, whole.
TEST_F(PersonalCentreTest, AUserDetailsReplyWithoutAUsableIdChangesNothing) {
  openPanel();
  // Kept to show that a rejected reply leaves the picture address alone too, and not only the id
  // and the name.
  const std::string header = data().login().resultServerHeaderUrl();
  // Sends the given text as the body just as it stands, labelled as JSON, so broken, empty and
  // non-object bodies can be tried.
  auto cut = [](std::string body) {
    Reply r = Reply::text(std::move(body), "application/json");
    return r;
  };
  Reply closed = Reply::json(Value{{"id", "9"}, {"name", "赵六"}});
  closed.failure = Reply::Failure::CloseConnection;
  struct Case {
    const char* what;
    Reply reply;
  };
  // The first six replies hold no readable object, the others an object whose id is unusable. An
  // id must be text or a whole number, not empty, free of path steps such as "../1", and shorter
  // than the 65 characters tried here. Several replies carry a different name, which must not be
  // taken over beside the old id.
  const Case cases[] = {
      {"cut body", cut(R"({"id":"9","name":"赵)")},
      {"connection closed before the body", closed},
      {"HTML with 200", Reply::text("<html><body>Gateway login</body></html>", "text/html")},
      {"empty body", cut("")},
      {"null", cut("null")},
      {"an array", cut(R"([{"id":"9"}])")},
      {"id null", Reply::json(Value{{"id", nullptr}, {"name", "赵六"}, {"headerpic", ""}})},
      {"id an object", Reply::json(Value{{"id", Value{{"v", 9}}}, {"name", "赵六"}})},
      {"id empty", Reply::json(Value{{"id", ""}, {"name", "赵六"}})},
      {"id a float", Reply::json(Value{{"id", 1e300}, {"name", "赵六"}})},
      {"id climbing out of its folder", Reply::json(Value{{"id", "../1"}, {"name", "赵六"}})},
      {"id too long", Reply::json(Value{{"id", std::string(65, '9')}, {"name", "赵六"}})},
      {"no id", Reply::json(Value{{"name", "赵六"}, {"headerpic", "/avatars/9.png"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The handler keeps its own copy of the reply, so it does not depend on the loop's case.
    server.onMethod("getuser", [r = c.reply](const nimbra::server::Request&) { return r; });
    server.clearLog();
    panel->centreModel().loadUser();
    ASSERT_TRUE(until([&] { return !server.requestsTo("client.do", "getuser").empty() && noRequestsOut(); }));
    // Leaves time for a wrongly accepted reply to take effect. Otherwise the checks below could
    // pass merely because they came too early.
    advance(0.1);
    EXPECT_EQ(data().login().resultServerCurrentId(), "1");
    EXPECT_EQ(data().login().resultServerCurrentName(), "张三");
    EXPECT_EQ(data().login().resultServerHeaderUrl(), header);
    EXPECT_EQ(panel->nameLabel()->text(), "张三");
    // The progress display may never have been made, or it may exist and be hidden. Either is
    // right, as long as nothing is showing.
    EXPECT_FALSE(panel->HUD() && panel->HUD()->isShowing());
  }
  // A whole number is an id like its text.
  server.onMethod("getuser", [](const nimbra::server::Request&) {
    return Reply::json(Value{{"id", 7}, {"name", "王五"}, {"headerpic", ""}});
  });
  // The number 7 in the reply is stored as the text "7", and the name that comes with it is taken
  // over as well.
  panel->centreModel().loadUser();
  ASSERT_TRUE(until([&] { return data().login().resultServerCurrentId() == "7"; }));
  EXPECT_EQ(data().login().resultServerCurrentName(), "王五");
}

TEST_F(PersonalCentreTest, SignButtonShowsExactlyWhileTheServerOffersSigning) {
  openPanel();
  // The button shows for a flag of 1, as text or as number. A flag of "0" or no flag at all hides
  // it. The title is taken over in each case, even while the button is hidden.
  struct Case {
    Value reply;
    bool hidden;
    std::string title;
  } cases[] = {
      {Value{{"isEnableCheckin", "0"}, {"signName", "签到"}}, true, "签到"},
      {Value{{"isEnableCheckin", "1"}, {"signName", "签退"}}, false, "签退"},
      {Value{{"signName", "上班打卡"}}, true, "上班打卡"},
      {Value{{"isEnableCheckin", 1}, {"signName", "Sign in"}}, false, "Sign in"},
  };
  auto statusAnswering = [&](Reply reply) {
    // Init.php serves several requests told apart by their "m" parameter. Only the sign status is
    // replaced here, and the rest go on to the demo server, so the panel keeps working.
    server.on("Init.php", [this, reply](const nimbra::server::Request& r) {
      return r.paramOr("m") == "showSign_Sign" ? reply : server.demo().handle(r);
    });
    server.clearLog();
    panel->getSignStatus();
    ASSERT_TRUE(until([&] { return !server.requestsTo("Init.php").empty() && noRequestsOut(); }));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    statusAnswering(Reply::json(c.reply));
    EXPECT_EQ(panel->signWork()->isHidden(), c.hidden);
    EXPECT_EQ(panel->signTitle(), c.title);
  }
  // A failed status request changes nothing.
  statusAnswering(Reply::withStatus(500, "broken"));
  // The last case left the button visible with the title "Sign in", and the failed request must
  // leave both as they were.
  EXPECT_FALSE(panel->signWork()->isHidden());
  EXPECT_EQ(panel->signTitle(), "Sign in");
}

TEST_F(PersonalCentreTest, SignButtonStaysHiddenWhileTheServerDoesNotOfferSigning) {
  // The answer is set before the panel is made, so the panel's very first status request is told
  // that signing is not offered.
  server.on("Init.php", [this](const nimbra::server::Request& r) {
    if (r.paramOr("m") == "showSign_Sign") return Reply::json(Value{{"isEnableCheckin", "0"}, {"signName", "签到"}});
    return server.demo().handle(r);
  });
  panel = std::make_shared<RightViewController>();
  navigation = platform::NavigationController::withRoot(panel);
  window->setRootViewController(navigation);
  // Waits for the sign status request in particular. Other requests go to Init.php as well, and
  // the button's state would mean nothing before this one is answered.
  ASSERT_TRUE(until([this] {
    for (const auto& r : server.requestsTo("Init.php"))
      if (r.paramOr("m") == "showSign_Sign") return panel->headerView() && noRequestsOut();
    return false;
  }));
  EXPECT_TRUE(panel->signWork()->isHidden());
}

// ---------------------------------------------------------------------------
// Quick-create bar

TEST_F(PersonalCentreTest, QuickCreateBarHasTheServersEntriesAndTheSixthTakesTheFifthPicture) {
  openPanel();
  // The loop below reads six entries by index, so the count has to be right before it starts.
  ASSERT_EQ(panel->fastinArray().size(), 6u);
  auto bar = panel->createNewView();
  // It ends at the screen's edge; the entries past it scroll into view.
  EXPECT_EQ(bar->frame(), platform::Rect(40, 125, 280, 65));
  auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(bar);
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->contentSize(), platform::Size(6 * 56, 65));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Entries are found by consecutive tags, so the first has the base tag and the sixth the base
    // tag plus 5.
    auto entry = bar->viewWithTag(RightViewController::kQuickCreateFirstTag + i);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->frame(), platform::Rect(56.0 * i, 5, 56, 60));
    EXPECT_EQ(titleOf(entry)->text(), panel->fastinArray()[i].title);
    EXPECT_EQ(pictureOf(entry)->frame(), platform::Rect(17, 5, 26, 26));
    // The picture numbers run from 001 to 005. Index 0 gives createnew001 and index 4 gives
    // createnew005, and index 5 has no picture of its own and uses createnew005 again.
    const std::string picture = "createnew00" + std::to_string(i < 5 ? i + 1 : 5);
    EXPECT_TRUE(samePicture(pictureOf(entry)->image(), platform::Image::named(picture))) << picture;
  }
  // The loop has matched entry 404 with the fifth picture. This fails only if the fourth picture
  // looks the same as the fifth, since the match would then say little about which of them was
  // chosen.
  EXPECT_FALSE(samePicture(pictureOf(bar->viewWithTag(404))->image(), platform::Image::named("createnew004")) &&
               samePicture(platform::Image::named("createnew004"), platform::Image::named("createnew005")));
}

TEST_F(PersonalCentreTest, QuickCreateEntryOpensItsPageModallyAndClosesTheDrawer) {
  openPanel();
  // The fifth entry is the last one inside the screen's width.
  auto entry = panel->createNewView()->viewWithTag(404);
  ASSERT_TRUE(entry);
  driver.tap(entry);
  // The page is created at once by the tap, whereas the drawer closes only later, as the two
  // checks of its count show.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]->url(), server.baseUrl() + "mobile/plugin/quickcreate.jsp?kind=blog");
  ASSERT_TRUE(pages[0]->myNavBar());
  EXPECT_EQ(pages[0]->myNavBar()->titleLabel->text(), "发微博");
  EXPECT_TRUE(pages[0]->myNavBar()->isDescendantOf(pages[0]->controller->view().get()));
  // Quick-create pages are presented over the panel and not pushed, so the navigation stack stays
  // as it is.
  EXPECT_EQ(panel->presentedViewController(), pages[0]->controller);
  EXPECT_EQ(drawer->closes, 0);
  advance(0.5);
  // The drawer closes once the page has had time to come up, and it closes just once.
  EXPECT_EQ(drawer->closes, 1);
  // Its bar's back button takes the page away again.
  driver.tap(pages[0]->myNavBar()->leftControl);
  advance(0.5);
  EXPECT_FALSE(panel->presentedViewController());
  // The sixth entry, past the screen's edge, is dragged into view and
  // opens its own page.
  auto sixth = panel->createNewView()->viewWithTag(405);
  ASSERT_TRUE(sixth);
  // The drag goes 150 points to the left, more than the 56 the bar can scroll, so it ends at the
  // limit. The sixth entry then reaches from 264 to 320.
  driver.drag(platform::Point(300, 160), platform::Point(150, 160));
  advance(1.0);
  // The entry's place is measured on the window after the scrolling has settled, because its frame
  // inside the bar does not change.
  const auto place = sixth->convertRect(sixth->bounds(), nullptr);
  ASSERT_LE(place.maxX(), 320) << "the sixth entry cannot be brought onto the screen";
  driver.tap(sixth);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1]->url(), server.baseUrl() + "mobile/plugin/quickcreate.jsp?kind=task");
  EXPECT_EQ(pages[1]->myNavBar()->titleLabel->text(), "新建任务");
}

TEST_F(PersonalCentreTest, NoQuickCreateBarWhenItsRequestFails) {
  // Only the request for the quick-create entries fails. The sign status and the rest are answered
  // as usual, so the rest of the panel can be waited for.
  server.on("Init.php", [this](const nimbra::server::Request& r) {
    if (r.paramOr("m") == "rightNewMenus_Create") return Reply::withStatus(500, "broken");
    return server.demo().handle(r);
  });
  panel = std::make_shared<RightViewController>();
  navigation = platform::NavigationController::withRoot(panel);
  window->setRootViewController(navigation);
  // The sign button appearing shows that the other answers have come. A missing bar then means a
  // failed request and not one still out.
  ASSERT_TRUE(until([this] { return panel->headerView() && !panel->signWork()->isHidden() && noRequestsOut(); }));
  // A failed request leaves no bar at all, unlike a reply of the wrong form, which gives an empty
  // one.
  EXPECT_FALSE(panel->createNewView());
  EXPECT_TRUE(panel->fastinArray().empty());
}

TEST_F(PersonalCentreTest, AReplyThatIsNoListGivesAnEmptyBar) {
  openPanel();
  // The reply is handed over directly. An object where a list is expected counts as a list without
  // entries.
  panel->requestRightClickDataFinished(Value{{"error", "x"}});
  ASSERT_TRUE(panel->createNewView());
  EXPECT_TRUE(panel->fastinArray().empty());
  EXPECT_TRUE(panel->createNewView()->subviews().empty());
}

// ---------------------------------------------------------------------------
// Function area

TEST_F(PersonalCentreTest, FunctionAreaFollowsTheModuleInTheCentre) {
  openPanel();
  auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 400));
  // Two entries, which the area shows under the tags 132 and 133.
  services::FunctionViewArgument withMenu;
  withMenu.menuarray = Value::array({Value{{"title", "公司新闻"}, {"icon", ""}, {"url", "news.jsp"}},
                                     Value{{"title", "规章制度"}, {"icon", ""}, {"url", "rules.jsp"}}});
  withMenu.web = web;
  struct Case {
    Value module;
    bool menu;
    std::vector<int> tags;  // controls the area shows besides "System"
  };
  // The alert row and the two attention rows come from the module alone. A page menu appears only
  // when the page brings one, so module "13" is tried both with and without it.
  const Case cases[] = {
      {moduleWith("1"), false, {RightViewController::kProcessAlertTag}},
      {moduleWith("10", "9"), false, {RightViewController::kProcessAlertTag}},
      {moduleWith("11"), false, {RightViewController::kMyConcernedTag, RightViewController::kBeConcernedTag}},
      {moduleWith("13"), true, {132, 133}},
      {moduleWith("0", "-2"), true, {132, 133}},
      {moduleWith("17"), true, {132, 133}},
      {moduleWith("13"), false, {}},
      {moduleWith("2"), false, {}},
      {moduleWith("5"), false, {}},
      // Chat and schedule without their subsystems: an empty area.
      {moduleWith("12"), false, {}},
      {moduleWith("4"), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module.dump() + (c.menu ? " with menu" : ""));
    // Cases without a menu pass an empty argument. The same panel runs through all the cases, so
    // each one also checks that the controls of the one before are gone.
    panel->displayFunctionViewWithModule(c.module, c.menu ? withMenu : services::FunctionViewArgument{});
    auto area = panel->functionView();
    ASSERT_TRUE(area);
    // The area begins at 190, where the quick-create bar ends with its top of 125 and height of
    // 65, and it fills the rest of the screen.
    EXPECT_EQ(area->frame(), platform::Rect(0, 190, 320, platform::Screen::height() - 190));
    EXPECT_NE(area->tag(), RightViewController::kWorkCentreViewTag);
    // Each listed control has to be there. The loop after this one takes one tag for each kind of
    // area, such as 132 for a menu and 211 for the categories, and wants it absent unless it is
    // listed.
    for (int tag : c.tags) EXPECT_TRUE(control(tag)) << tag;
    // Nothing of another kind of area.
    for (int tag : {RightViewController::kProcessAlertTag, RightViewController::kMyConcernedTag, 132, 211})
      if (std::find(c.tags.begin(), c.tags.end(), tag) == c.tags.end()) { EXPECT_FALSE(control(tag)) << tag; }
    auto system = control(RightViewController::kSystemTag);
    ASSERT_TRUE(system);
    // The row ends at height minus 195, 5 points above the lower end of an area that is height
    // minus 190 tall.
    EXPECT_EQ(system->frame(), platform::Rect(250, platform::Screen::height() - 240, 60, 45));
    EXPECT_EQ(titleOf(system)->text(), tr("System"));
    EXPECT_EQ(area->backgroundColor(), platform::Color::white(0.96));
  }
  // The last page's menu stays known while other modules are shown.
  EXPECT_EQ(panel->mailFucDict()["menuarray"].size(), 2u);
  EXPECT_EQ(panel->webMenuView(), web);
}

TEST_F(PersonalCentreTest, APageOfNoModuleWithoutMenuLeavesTheCategories) {
  // The work centre's home page finishes loading after the panel was built;
  // it belongs to no module and has no menu. The categories stay.
  openPanel();
  // Held to compare identity. The area must stay the very same view, not be replaced by a new one
  // that looks alike.
  auto categories = panel->functionView();
  ASSERT_EQ(categories->tag(), RightViewController::kWorkCentreViewTag);
  // A null module and an empty object both mean that the page belongs to no module.
  for (const Value& noModule : {Value(), Value::object()}) {
    panel->displayFunctionViewWithModule(noModule, {});
    EXPECT_EQ(panel->functionView(), categories) << noModule.dump();
    EXPECT_TRUE(control(211));
  }
  // Such a page with a menu shows its menu.
  services::FunctionViewArgument withMenu;
  withMenu.menuarray = Value::array({Value{{"title", "公司新闻"}, {"icon", ""}, {"url", "news.jsp"}}});
  withMenu.web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 400));
  // A menu outweighs the missing module, so the page's entries take the place of the categories.
  panel->displayFunctionViewWithModule(Value(), withMenu);
  EXPECT_TRUE(control(132));
  EXPECT_FALSE(control(211));
  // Away from the categories, a page of no module without menu empties the
  // area as before.
  panel->displayFunctionViewWithModule(moduleWith("1"), {});
  // The area shown before this call decides the result: the categories would have stayed, but the
  // area of module "1" is emptied. The categories do not come back by themselves.
  panel->displayFunctionViewWithModule(Value(), {});
  EXPECT_FALSE(control(RightViewController::kProcessAlertTag));
  EXPECT_NE(panel->functionView()->tag(), RightViewController::kWorkCentreViewTag);
}

TEST_F(PersonalCentreTest, ChatAndSchedulePanelsBecomeTheAreaAndChildren) {
  openPanel();
  // The factory keeps the panel it makes, so the test can check what was handed to it once the
  // area has been built.
  registerFake<services::ChatPanel>(services::classname::kRightSideDrawerViewController, [this] {
    chatPanel = std::make_shared<RecordingChatPanel>();
    return chatPanel;
  });
  registerFake<services::ScheduleSidePanel>(services::classname::kScheduleRight, [this] {
    schedulePanel = std::make_shared<RecordingSchedulePanel>();
    return schedulePanel;
  });
  auto chatHome = std::make_shared<platform::ViewController>();
  services::FunctionViewArgument other;
  other.controller = chatHome;
  panel->displayFunctionViewWithModule(moduleWith("12"), other);
  ASSERT_TRUE(chatPanel);
  // The chat panel is told which controller it belongs to. This is the controller passed in the
  // argument, not the panel under test.
  EXPECT_EQ(chatPanel->home, chatHome);
  EXPECT_EQ(panel->functionView(), chatPanel->controller->view());
  // The chat controller has to become a child as well as lend its view, and it is taken out again
  // when another area comes.
  EXPECT_EQ(chatPanel->controller->parentViewController(), panel);
  EXPECT_EQ(panel->functionView()->frame(), platform::Rect(0, 190, 320, platform::Screen::height() - 190));
  EXPECT_TRUE(control(RightViewController::kSystemTag));

  auto schedule = std::make_shared<platform::ViewController>();
  other.controller = schedule;
  panel->displayFunctionViewWithModule(moduleWith("4"), other);
  ASSERT_TRUE(schedulePanel);
  // The schedule panel gets the same controller in two roles. Both are weak references, so the
  // test keeps the controller alive in a variable of its own.
  EXPECT_EQ(schedulePanel->functionDelegate.lock(), schedule);
  EXPECT_EQ(schedulePanel->scheduleDelegate.lock(), schedule);
  EXPECT_EQ(panel->functionView(), schedulePanel->controller->view());
  // The chat panel left with its area.
  EXPECT_FALSE(chatPanel->controller->parentViewController());
  EXPECT_FALSE(chatPanel->controller->view()->superview());
}

TEST_F(PersonalCentreTest, MicroBlogAreaShowsTheAttentionCounts) {
  openPanel();
  // Only the request made by the change of area is of interest, so earlier ones are dropped.
  blog->requests.clear();
  panel->displayFunctionViewWithModule(moduleWith("11"), {});
  ASSERT_EQ(blog->requests.size(), 1u);
  const Value& params = blog->requests[0].params;
  EXPECT_EQ(params["userid"], "1");
  EXPECT_EQ(params["method"], "getpage");
  EXPECT_EQ(params["operation"], "getBlogCount");
  EXPECT_FALSE(params.contains("sessionkey")) << "the helper sends the key as its marked field";
  // The answer is given by hand. One count is a number and the other is text, and both have to end
  // up as plain text on their labels.
  blog->requests[0].success(Value{{"myAttentionCount", 12}, {"attentionMeCount", "30"}});
  advance(0);
  // Gathers the labels that lie directly in the area, in the order of its subviews. The titles of
  // the rows sit deeper and are not picked up.
  std::vector<std::string> counts;
  for (const auto& v : panel->functionView()->subviews())
    if (auto label = std::dynamic_pointer_cast<platform::Label>(v)) counts.push_back(label->text());
  EXPECT_EQ(counts, (std::vector<std::string>{"12", "30"}));
}

TEST_F(PersonalCentreTest, HomeWithSomethingBesideClearsTheChosenCategory) {
  openPanel();
  driver.tap(control(212));
  ASSERT_EQ(panel->tempTag(), 212);
  // Home with an empty argument keeps the choice, while home with a controller beside it clears
  // the choice.
  panel->displayFunctionViewWithModule(Value{{"module", "home"}}, {});
  EXPECT_EQ(panel->tempTag(), 212);
  services::FunctionViewArgument other;
  other.controller = std::make_shared<platform::ViewController>();
  panel->displayFunctionViewWithModule(Value{{"module", "home"}}, other);
  EXPECT_EQ(panel->tempTag(), RightViewController::kNoCategory);
}

TEST_F(PersonalCentreTest, LoadingStateOverTheAreaUntilThePageReports) {
  openPanel();
  panel->displayFunctionViewWithModule(moduleWith("13"), {});
  panel->addLodingviewOnfunctionView();
  auto hud = panel->webFucHUD();
  ASSERT_TRUE(hud);
  EXPECT_TRUE(hud->isShowing());
  // The loading display is the only thing left in the area, so even the "System" row is gone while
  // a page loads.
  EXPECT_EQ(panel->functionView()->subviews(), std::vector<platform::View::Ptr>{hud});
  // A second call must replace the first display and not add to it. Otherwise one of them would
  // stay behind when the page reports.
  panel->addLodingviewOnfunctionView();
  EXPECT_FALSE(hud->superview());
  panel->removeLodingviewOnfunctionView();
  // The display may take a moment to go, so its state is checked only after a second.
  advance(1);
  EXPECT_FALSE(panel->webFucHUD()->isShowing());
}

TEST_F(PersonalCentreTest, WebMenuEntryLoadsInThePagesWebViewAndClosesTheDrawer) {
  openPanel();
  auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 400));
  // The web view is in the window for the change of area and is taken out before the tap, because
  // at 320 by 400 it could catch the touch meant for the menu.
  window->addSubview(web);
  services::FunctionViewArgument menu;
  menu.menuarray = Value::array({Value{{"title", "公司新闻"}, {"icon", ""}, {"url", "news.jsp?a=1"}},
                                 Value{{"title", "规章制度"}, {"icon", ""}, {"url", "rules.jsp"}}});
  menu.web = web;
  panel->displayFunctionViewWithModule(moduleWith("13"), menu);
  web->removeFromSuperview();
  driver.tap(control(133));
  // The entry holds only "rules.jsp", so the address is completed with that of the server. The
  // page loads in the web view that brought the menu.
  EXPECT_EQ(web->currentURL(), server.baseUrl() + "rules.jsp");
  EXPECT_EQ(drawer->closes, 1);
  // Tags past the menu do nothing.
  panel->btnClick(134);
  EXPECT_EQ(drawer->closes, 1);
}

// ---------------------------------------------------------------------------
// Work-centre categories and counts

TEST_F(PersonalCentreTest, CategoriesOfTheLoginWithTheirCountsFromTheServer) {
  openPanel();
  auto area = panel->functionView();
  ASSERT_EQ(area->tag(), RightViewController::kWorkCentreViewTag);
  // The tag of a row is 210 plus the id of its category, so category "1" is row 211 and category
  // "5" is row 215.
  const std::pair<int, const char*> rows[] = {{211, "待办流程"}, {212, "我的日程"}, {213, "会议安排"},
                                              {214, "内部邮件"}, {215, "工作微博"}};
  for (size_t k = 0; k < 5; ++k) {
    auto row = control(rows[k].first);
    ASSERT_TRUE(row) << rows[k].first;
    EXPECT_EQ(row->frame(), platform::Rect(40, 45.0 * k, 300, 45));
    EXPECT_EQ(titleOf(row)->text(), rows[k].second);
    // No category was remembered from before, so none of the marks is shown.
    EXPECT_TRUE(row->viewWithTag(RightViewController::kMarkTag)->isHidden());
  }
  // The login has a micro-blog module: its attention row follows.
  auto focus = control(RightViewController::kMyconcernedRowTag);
  ASSERT_TRUE(focus);
  // The attention row is not simply the sixth: after five rows of 45 it leaves a gap of 19, which
  // puts it at 244.
  EXPECT_EQ(focus->frame(), platform::Rect(40, 45.0 * 5 + 19, 300, 45));

  // Any other operation gets a 404, so the count can only come from the right one.
  server.on("BlogOperation.jsp", [](const nimbra::server::Request& r) {
    if (r.paramOr("operation") != "getBlogCount") return Reply::withStatus(404);
    return Reply::json(Value{{"myAttentionCount", "7"}});
  });
  panel->loadRightNumbers();
  // The category counts and the attention count come from different requests. The wait covers one
  // of each and then the end of the rest.
  ASSERT_TRUE(until([this] { return countText(211) == "12" && countText(311) == "7" && noRequestsOut(); }));
  EXPECT_EQ(countText(212), "3");
  EXPECT_EQ(countText(213), "1");
  EXPECT_EQ(countText(214), "5");
  EXPECT_EQ(countText(215), "8");
  auto blogCount = server.requestsTo("BlogOperation.jsp");
  ASSERT_EQ(blogCount.size(), 1u);
  EXPECT_EQ(blogCount[0].paramOr("userid"), "1");
  // The request as it reaches the server does carry the session key, although the parameters
  // handed to the micro-blog helper leave it out.
  EXPECT_EQ(blogCount[0].paramOr("sessionkey"), data().login().resultServerSessionKey());
  EXPECT_NE(blogCount[0].target.find("//mobile/plugin/11/BlogOperation.jsp"), std::string::npos);
  renderScreen("centre-counts");
}

TEST_F(PersonalCentreTest, CountAnswersReachOnlyTheirRows) {
  openPanel();
  // The rows are filled with a text no reply contains. An empty label at the end was therefore
  // cleared by an answer and is not just one that nothing reached.
  for (int tag : {211, 212, 215, 311}) panel->countLabelOfRow(tag)->setText("x");
  // Categories "1", "2" and "5" have rows here. "6", "0" and "15" have none, and their "9" must
  // not turn up in any row.
  const std::map<std::string, Value> answers = {{"1", Value::object()},  // no "count": empty
                                                {"2", Value{{"count", 42}}},
                                                {"6", Value{{"count", "9"}}},
                                                {"0", Value{{"count", "9"}}},
                                                {"15", Value{{"count", "9"}}},
                                                {"5", Value{{"count", "3"}}}};
  // The handler copies the table and looks up the category asked for. An unknown one gets an empty
  // object, the same as a reply without a count.
  server.onMethod("getworkcenter", [answers](const nimbra::server::Request& r) {
    const auto found = answers.find(r.paramOr("categoryid"));
    return Reply::json(found == answers.end() ? Value::object() : found->second);
  });
  // The micro-blog reads its own key.
  server.on("BlogOperation.jsp", [](const nimbra::server::Request&) { return Reply::json(Value{{"count", "9"}}); });
  panel->centreModel().loadCounts({"1", "2", "6", "0", "15", "5"}, "1");
  // Waits for the six category requests, so that a wrongly placed count has had its chance to
  // appear.
  ASSERT_TRUE(until([&] { return server.requestsTo("client.do", "getworkcenter").size() >= 6 && noRequestsOut(); }));
  EXPECT_EQ(countText(211), "");
  EXPECT_EQ(countText(212), "42");
  // The micro-blog answer holds "count" and not "myAttentionCount", so the attention row is
  // emptied instead of showing 9.
  EXPECT_EQ(countText(311), "");
  EXPECT_EQ(countText(215), "3");
  for (int tag : {213, 214}) EXPECT_EQ(countText(tag), "") << tag;
  // A category of no row shows nothing anywhere.
  panel->showCount("6", "9");
  panel->showCount("15", "9");
  for (int tag : {211, 213, 214, 311}) EXPECT_EQ(countText(tag), "") << tag;
}

TEST_F(PersonalCentreTest, CountsArriveOnlyWhileTheWorkCentreAreaIsShownAndLateOnesAreDropped) {
  openPanel();
  server.clearLog();
  // The area of module "1" has no category rows, so asking for counts there must send nothing.
  panel->displayFunctionViewWithModule(moduleWith("1"), {});
  panel->loadRightNumbers();
  EXPECT_TRUE(until(noRequestsOut));
  EXPECT_TRUE(server.requestsTo("client.do", "getworkcenter").empty());

  // Asked for one work-centre area, answered after another one came.
  panel->displayFunctionViewWithModule(Value{{"module", "home"}}, {});
  // The delay keeps the answers out long enough for the area to be changed twice before they come.
  server.setDelay(0.4);
  panel->loadRightNumbers();
  ASSERT_TRUE(server.waitForRequests(5));
  panel->displayFunctionViewWithModule(moduleWith("1"), {});
  // The categories are shown again, with the same tags as before. The late replies would find rows
  // to fill, so they have to be told apart by the area they were asked for.
  panel->displayFunctionViewWithModule(Value{{"module", "home"}}, {});
  EXPECT_TRUE(until(noRequestsOut));
  // The late replies have come and reached no row.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return server.inFlight() == 0; }));
  ASSERT_TRUE(nimbra::test::waitUntilQuiet());
  for (int tag : {211, 212, 213, 214, 215}) EXPECT_EQ(countText(tag), "") << tag;
}

TEST_F(PersonalCentreTest, ChoosingACategoryMarksItAndAgainClearsIt) {
  // Each choice closes the drawer and has it take the work centre back to
  // its first page (the drawer leaves another centre alone: DrawerTest).
  openPanel();
  // Before any choice the value is 0, and a cleared choice is expected as kNoCategory.
  EXPECT_EQ(panel->tempTag(), 0);
  auto mark = [&](int tag) { return !control(tag)->viewWithTag(RightViewController::kMarkTag)->isHidden(); };
  driver.tap(control(211));
  EXPECT_EQ(panel->tempTag(), 211);
  EXPECT_TRUE(mark(211));
  EXPECT_EQ(drawer->closes, 1);
  EXPECT_EQ(drawer->firstPages, 1);
  // The order counts as well as the numbers: the last two calls include the close, and the return
  // to the first page comes after it.
  ASSERT_GE(drawer->calls.size(), 2u);
  EXPECT_EQ(drawer->calls.back(), "work centre first page") << "after the close";
  driver.tap(control(213));
  EXPECT_EQ(panel->tempTag(), 213);
  // Only one category is marked at a time, so choosing 213 takes the mark off 211.
  EXPECT_FALSE(mark(211));
  EXPECT_TRUE(mark(213));
  driver.tap(control(213));
  EXPECT_EQ(panel->tempTag(), RightViewController::kNoCategory);
  EXPECT_FALSE(mark(213));
  // The micro-blog category is not chosen, and does not close the drawer.
  driver.tap(control(215));
  EXPECT_EQ(panel->tempTag(), RightViewController::kNoCategory);
  EXPECT_FALSE(mark(215));
  // The three taps on 211, 213 and 213 again each closed the drawer, the clearing one included.
  // The tap on 215 added nothing.
  EXPECT_EQ(drawer->closes, 3);
  EXPECT_EQ(drawer->firstPages, 3);
}

TEST_F(PersonalCentreTest, RememberedCategoryStartsChosen) {
  // Stored before the panel opens, since the panel takes it up while it is being built. The stored
  // text is the category id, so "3" leads to row 213.
  ASSERT_TRUE(NetAccess::sharedNetAccess().egoPrivateCache()->setString("3", RightViewController::kLastCategoryKey));
  openPanel();
  EXPECT_EQ(panel->tempTag(), 213);
  EXPECT_FALSE(control(213)->viewWithTag(RightViewController::kMarkTag)->isHidden());
  EXPECT_TRUE(control(211)->viewWithTag(RightViewController::kMarkTag)->isHidden());
}

// ---------------------------------------------------------------------------
// Screens the rows open

TEST_F(PersonalCentreTest, RowsPushTheScreensOfTheirSubsystems) {
  openPanel();
  // The attention screen can be reached from two places, the home area and the micro-blog area,
  // each with a tag of its own.
  struct Case {
    Value module;
    int tag;
    const char* screen;
  } cases[] = {
      {Value{{"module", "home"}}, RightViewController::kMyconcernedRowTag, services::classname::kMyAttentionViewController},
      {moduleWith("11"), RightViewController::kMyConcernedTag, services::classname::kMyAttentionViewController},
      {moduleWith("11"), RightViewController::kBeConcernedTag, services::classname::kAttentionMeViewController},
      {moduleWith("1"), RightViewController::kProcessAlertTag, services::classname::kWorkFlowSettingViewController},
      {moduleWith("1"), RightViewController::kSystemTag, services::classname::kSettingView},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    panel->displayFunctionViewWithModule(c.module, {});
    // A real tap on the control, so the row must also be visible and not covered for the screen to
    // open.
    driver.tap(control(c.tag));
    advance(0.5);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->topViewController()->className(), c.screen);
    // The pushed screen is taken away before the next round. Otherwise it would cover the panel
    // and the count of two controllers would be wrong.
    navigation->popViewController(false);
    advance(0.5);
  }
  // Without the subsystem the row does nothing.
  platform::ClassRegistry::shared().unregister(services::classname::kSettingView);
  // The class is looked up when the row is tapped, so removing it works although the row is
  // already on the screen.
  driver.tap(control(RightViewController::kSystemTag));
  advance(0.5);
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// The schedule page the new-entry button opens its form through: the
// recipient of each form it was asked to open.
class RecordingSchedulePage : public platform::ViewController, public services::ScheduleScreen {
 public:
  // Uses shared_from_this, so a page has to be owned by a shared pointer, as recordSchedulePages
  // makes it.
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setModuleInfo(const Value&) override {}
  // The recipient is read from the session at the moment of the call. The caller must therefore
  // have stored it before it asks for the form.
  void addSchedule() override { forms.push_back(Session::current().scheduleHandOver().ToUserId()); }
  std::vector<std::string> forms;
};

// The schedule's form that a new entry opens, recorded in place of the real one.
std::shared_ptr<RecordingSchedulePage> recordSchedulePages() {
  // Registers a source that hands out this one page, and returns the page so that the test can
  // read the forms it was asked for.
  auto page = std::make_shared<RecordingSchedulePage>();
  auto pages = std::make_shared<nimbra::test::FixedSchedulePage>();
  pages->page = page;
  services::Registry::set<services::SchedulePage>(pages);
  return page;
}

// Right after login the user's id may still be out: the form waits for it,
// and a tap while it is out adds no second request and no second form; a
// reply without an id opens nothing and leaves the next tap free to ask.
TEST_F(PersonalCentreTest, NewEntryTappedTwiceBeforeTheUserIsKnownOpensOneForm) {
  openPanel();
  auto page = recordSchedulePages();
  // Counts the user-details requests since the log was last cleared.
  auto asked = [&] { return server.requestsTo("client.do", "getuser").size(); };
  auto tapTwiceAndWait = [&] {
    // Without an id the button cannot open its form at once and has to ask for the user first.
    data().login().setResultServerCurrentId("");
    server.clearLog();
    panel->btnClick(RightViewController::kNewScheduleTag);
    panel->btnClick(RightViewController::kNewScheduleTag);
    ASSERT_TRUE(until([&] { return asked() > 0 && noRequestsOut(); }));
    // Gives the reply time to open its form, and gives a second form, if there were one, time to
    // show up too.
    advance(0.1);
  };

  tapTwiceAndWait();
  EXPECT_EQ(asked(), 1u);
  // The form carries the id that came with the reply, not the empty one known at the time of the
  // tap.
  EXPECT_EQ(page->forms, std::vector<std::string>{"1"});

  server.onMethod("getuser", [](const nimbra::server::Request&) { return Reply::json(Value{{"name", "张三"}}); });
  tapTwiceAndWait();
  EXPECT_EQ(asked(), 1u);
  // The list still holds the form of the first round only.
  EXPECT_EQ(page->forms.size(), 1u) << "a form opened for no one";

  server.onMethod("getuser", [](const nimbra::server::Request&) {
    return Reply::json(Value{{"id", "1"}, {"name", "张三"}, {"headerpic", ""}});
  });
  tapTwiceAndWait();
  EXPECT_EQ(asked(), 1u);
  // The second entry proves that the failed round did not leave the button waiting for good.
  EXPECT_EQ(page->forms, (std::vector<std::string>{"1", "1"}));
}

// The user's details the new entry waits for are the panel's own load: a
// tap while that load is out joins it, and a load that fails says why under
// the name, as the panel's first load does, instead of leaving the tap
// unanswered.
TEST_F(PersonalCentreTest, NewEntryWaitsForThePanelsOwnLoadAndAFailureSaysWhy) {
  openPanel();
  auto page = recordSchedulePages();
  auto asked = [&] { return server.requestsTo("client.do", "getuser").size(); };
  // Empties the id, so that the button has to wait, and also the name, since a known name would
  // stop reloadUserInfo from asking and would hide the reason for a failure.
  auto unknown = [&] {
    data().login().setResultServerCurrentId("");
    data().login().setResultServerCurrentName("");
    server.clearLog();
  };

  unknown();
  Reply closed = Reply::json(Value{{"id", "9"}});
  closed.failure = Reply::Failure::CloseConnection;
  server.onMethod("getuser", [closed](const nimbra::server::Request&) { return closed; });
  // This tap starts the load itself, and its failure has to show in the header just like that of
  // the panel's own load.
  panel->btnClick(RightViewController::kNewScheduleTag);
  ASSERT_TRUE(until([&] { return asked() > 0 && noRequestsOut(); }));
  advance(0.1);
  EXPECT_TRUE(page->forms.empty());
  EXPECT_EQ(panel->nameLabel()->text(), tr("Personal information request failed"));
  EXPECT_FALSE(panel->reasonLabel()->isHidden()) << "the tap's load failed without a word";
  EXPECT_EQ(panel->reasonLabel()->text(), tr("FailureBadReply"));

  // The panel's own load is out when the tap comes: one request, and the
  // form opens for the user it brings.
  unknown();
  server.onMethod("getuser", [](const nimbra::server::Request&) {
    return Reply::json(Value{{"id", "7"}, {"name", "张三"}, {"headerpic", ""}});
  });
  // The reload sends its request first. The tap then finds it under way and waits for it, so the
  // server is asked once and the form is opened for user "7".
  panel->reloadUserInfo();
  panel->btnClick(RightViewController::kNewScheduleTag);
  ASSERT_TRUE(until([&] { return asked() > 0 && noRequestsOut(); }));
  advance(0.1);
  EXPECT_EQ(asked(), 1u);
  EXPECT_EQ(page->forms, std::vector<std::string>{"7"});
  EXPECT_EQ(panel->nameLabel()->text(), "张三");
  // The successful load also takes away the reason the failed one had left under the name.
  EXPECT_TRUE(panel->reasonLabel()->isHidden());
}

TEST_F(PersonalCentreTest, HeaderOpensTheUserCentrePage) {
  openPanel();
  driver.tap(panel->nameLabel());
  advance(0.5);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]->url(), server.baseUrl() + "Nimbra/App/Init.php?m=userCenter_Home_System");
  // The user centre is pushed onto the navigation stack, unlike the quick-create pages, so its
  // back button returns to the panel by popping.
  EXPECT_EQ(navigation->topViewController(), pages[0]->controller);
  auto bar = pages[0]->myNavBar();
  ASSERT_TRUE(bar);
  // The bar starts 20 points below the top of the screen and takes its full width.
  EXPECT_EQ(bar->frame(), platform::Rect(0, 20, platform::Screen::width(), 64));
  EXPECT_EQ(bar->titleLabel->text(), "个人中心");
  driver.tap(bar->leftControl);
  advance(0.5);
  EXPECT_EQ(navigation->topViewController(), panel);
}

}  // namespace centretest
