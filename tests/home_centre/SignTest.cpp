// Signing in and out from the personal centre: the button opens the map as
// sign-in or sign-out (or says at once how to give the desktop a position),
// the map hands back the device position and its
// address, the demo server records the sign and answers, the panel shows
// the answer and renames its button.
#include <gtest/gtest.h>

#include "core/Session.h"
#include "home/MapViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/ProgressHUD.h"
#include "server/DemoCentre.h"
#include "server/ServerTypes.h"
#include "tests/home_centre/CentreFixture.h"

namespace centretest {

using nimbra::MapViewController;
using nimbra::test::Reply;

namespace {

constexpr const char* kZhongguancun = "北京市海淀区中关村大街";

}  // namespace

class SignTest : public CentreFixture {
 protected:
  std::shared_ptr<MapViewController> shownMap() const {
    return std::dynamic_pointer_cast<MapViewController>(panel->presentedViewController());
  }
  // Taps the sign button and lets the map find the position and its
  // address.
  std::shared_ptr<MapViewController> openMap() {
    driver.tap(panel->signWork());
    auto map = shownMap();
    if (map) advance(1.0);
    return map;
  }
  // Taps the map's confirm area.
  void confirm(const std::shared_ptr<MapViewController>& map) {
    driver.tap(map->navView()->selectView);
    advance(0.5);
  }
  std::vector<nimbra::server::SignRecord> signs() { return nimbra::server::signRecords(server.demo()); }
  // Sign pages answered by `reply` (the other Init.php pages as the demo
  // has them).
  void answerSignsWith(std::function<Reply()> reply) {
    server.on("Init.php", [this, reply](const nimbra::server::Request& r) {
      const std::string m = r.paramOr("m");
      if (m == "signIn_Sign" || m == "signOut_Sign") return reply();
      return server.demo().handle(r);
    });
  }
  bool signRequestAnswered() const {
    for (const auto& r : server.requestsTo("Init.php"))
      if (r.paramOr("m") == "signIn_Sign" || r.paramOr("m") == "signOut_Sign") return noRequestsOut();
    return false;
  }
  // The server's sign state page answers `state`; the panel asks it again.
  void serverOffers(Value state) {
    server.on("Init.php", [this, state](const nimbra::server::Request& r) {
      return r.paramOr("m") == "showSign_Sign" ? Reply::json(state) : server.demo().handle(r);
    });
    server.clearLog();
    panel->getSignStatus();
    ASSERT_TRUE(until([this] { return !server.requestsTo("Init.php").empty() && noRequestsOut(); }));
  }
};

TEST_F(SignTest, ServicesOffOnlyAskToTurnThemOn) {
  openPanel();
  platform::LocationSimulator::setServicesEnabled(false);
  driver.tap(panel->signWork());
  advance(0.5);
  EXPECT_FALSE(panel->presentedViewController());
  const auto shown = platform::AlertView::shownMessages();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), tr("Turn on location services"));
  EXPECT_EQ(panel->signType(), 0);
}

TEST_F(SignTest, SignInSendsTheDevicePositionAndAddressAndRenamesTheButton) {
  openPanel();
  auto map = openMap();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->type(), MapViewController::kSignIn);
  EXPECT_EQ(map->navView()->titleLabel->text(), tr("Sign in"));
  EXPECT_EQ(map->mapView()->centerCoordinate(), kHere);
  EXPECT_EQ(map->label()->text(), kZhongguancun);
  renderScreen("centre-sign-map");

  confirm(map);
  EXPECT_FALSE(panel->presentedViewController());
  ASSERT_TRUE(panel->HUD());
  EXPECT_EQ(panel->HUD()->labelText, "正在" + tr("Sign in"));
  ASSERT_TRUE(until([this] { return signRequestAnswered(); }));
  advance(1);
  EXPECT_FALSE(panel->HUD()->isShowing());

  ASSERT_EQ(signs().size(), 1u);
  EXPECT_TRUE(signs()[0].signIn);
  EXPECT_EQ(signs()[0].latlng, "39.984100,116.307500");
  EXPECT_EQ(signs()[0].addr, kZhongguancun);
  EXPECT_EQ(signs()[0].sessionKey, data().login().resultServerSessionKey());
  // The address travels escaped as one query value.
  const auto sent = server.requestsTo("Init.php").back();
  EXPECT_NE(sent.target.find("addr=%E5%8C%97%E4%BA%AC"), std::string::npos) << sent.target;

  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr("Signed in"));
  EXPECT_NE(alert->message.find(kZhongguancun), std::string::npos);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), tr("OK"));
  EXPECT_EQ(panel->signTitle(), tr("Sign out"));
  alert->pressButton(0);

  // The next tap signs out.
  map = openMap();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->type(), MapViewController::kSignOut);
  EXPECT_EQ(map->navView()->titleLabel->text(), tr("Sign out"));
  confirm(map);
  ASSERT_TRUE(until([this] { return signs().size() == 2 && noRequestsOut(); }));
  advance(1);
  EXPECT_FALSE(signs()[1].signIn);
  EXPECT_EQ(panel->signTitle(), tr("Sign in"));
  // A fresh status agrees with the server's state.
  panel->getSignStatus();
  ASSERT_TRUE(until(noRequestsOut));
  EXPECT_EQ(panel->signTitle(), tr("Sign in"));
}

struct AnswerCase {
  const char* name;
  std::function<Reply()> reply;
  std::string title;    // of the alert
  std::string message;  // of the alert: the server's words, or why no answer came
  bool renamed;
};

TEST_F(SignTest, EveryAnswerEndsTheProgressAndOnlySuccessRenames) {
  openPanel();
  const AnswerCase cases[] = {
      {"refused", [] { return Reply::json(Value{{"result", "fail"}, {"error", "不在考勤范围内"}}); },
       tr("Sign-in failed"), "不在考勤范围内", false},
      {"success without a new name",
       [] { return Reply::json(Value{{"result", "success"}, {"msg", "ok"}}); }, tr("Signed in"), "ok",
       false},
      // No answer, or none the client can read: the progress ends with
      // words that say why, not an empty failure.
      {"network failure",
       [] {
         Reply r = Reply::json(Value::object());
         r.failure = Reply::Failure::CloseConnection;
         return r;
       },
       tr("Sign-in failed"), tr("FailureBadReply"), false},
      {"error number", [] { return Reply::error("拒绝", "999"); }, tr("Sign-in failed"), "拒绝", false},
      {"not JSON", [] { return Reply::text("<html>oops</html>", "text/html"); }, tr("Sign-in failed"),
       tr("FailureBadReply"), false},
      {"cut body", [] { return Reply::text(R"({"result": "succ)", "application/json"); }, tr("Sign-in failed"),
       tr("FailureBadReply"), false},
      {"a list", [] { return Reply::json(Value::array({Value{{"result", "success"}}})); }, tr("Sign-in failed"),
       tr("FailureBadReply"), false},
      {"refused without words", [] { return Reply::json(Value{{"result", "fail"}}); }, tr("Sign-in failed"),
       tr("FailureServerStatus"), false},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    answerSignsWith(c.reply);
    server.clearLog();
    auto map = openMap();
    ASSERT_TRUE(map);
    confirm(map);
    ASSERT_TRUE(until([this] { return signRequestAnswered(); }));
    advance(1);
    EXPECT_FALSE(panel->HUD()->isShowing());
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, c.title);
    EXPECT_EQ(alert->message, c.message);
    alert->pressButton(0);
    EXPECT_EQ(panel->signTitle(), tr("Sign in"));
    advance(1);
  }
}

// The sign state the panel shows stays while the server's state page
// sends something that is no answer.
TEST_F(SignTest, ASignStateReplyThatIsNoAnswerLeavesTheButton) {
  openPanel();
  ASSERT_FALSE(panel->signWork()->isHidden());
  const std::string title = panel->signTitle();
  Reply closed = Reply::json(Value{{"isEnableCheckin", "0"}});
  closed.failure = Reply::Failure::CloseConnection;
  const std::pair<const char*, Reply> cases[] = {
      {"cut body", Reply::text(R"({"isEnableCheckin": "1", "signNa)", "application/json")},
      {"connection closed", closed},
      {"HTML with 200", Reply::text("<html><body>Portal</body></html>", "text/html")},
      {"empty body", Reply::text("")},
      {"null", Reply::text("null", "application/json")},
      {"a list", Reply::json(Value::array({Value{{"isEnableCheckin", "0"}}}))},
      {"huge", Reply::json(Value{{"isEnableCheckin", "0"}, {"pad", std::string(9u << 20, 'x')}})},
  };
  for (const auto& [name, reply] : cases) {
    SCOPED_TRACE(name);
    server.on("Init.php", [this, reply](const nimbra::server::Request& r) {
      return r.paramOr("m") == "showSign_Sign" ? reply : server.demo().handle(r);
    });
    server.clearLog();
    panel->getSignStatus();
    ASSERT_TRUE(until([this] { return !server.requestsTo("Init.php").empty() && noRequestsOut(); }));
    advance(0.1);
    EXPECT_FALSE(panel->signWork()->isHidden());
    EXPECT_EQ(panel->signTitle(), title);
  }
}

TEST_F(SignTest, AnotherWordingOfTheButtonStillSignsOut) {
  openPanel();
  serverOffers(Value{{"isEnableCheckin", "1"}, {"signName", "下班打卡"}});
  auto map = openMap();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->type(), MapViewController::kSignOut);
  // The button changes its words while the map is open: the action stays.
  serverOffers(Value{{"isEnableCheckin", "1"}, {"signName", tr("Sign in")}});
  confirm(map);
  ASSERT_TRUE(until([this] { return signs().size() == 1 && noRequestsOut(); }));
  advance(1);
  EXPECT_FALSE(signs()[0].signIn);
  EXPECT_FALSE(panel->HUD()->isShowing());
}

TEST_F(SignTest, WithoutAPositionTheSignSaysHowToGiveOneAtOnce) {
  openPanel();
  // A desktop started without NIMBRA_LOCATION: no fix will ever come.
  platform::LocationSimulator::setPosition(std::nullopt);
  driver.tap(panel->signWork());
  advance(0.5);
  EXPECT_FALSE(panel->presentedViewController()) << "no map that waits forever";
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr("No position"));
  EXPECT_NE(alert->message.find("NIMBRA_LOCATION="), std::string::npos) << alert->message;
  alert->pressButton(0);
  EXPECT_TRUE(signs().empty());
  EXPECT_EQ(panel->signType(), 0);
  // Given a position, the same button signs.
  platform::LocationSimulator::setPosition(platform::LocationCoordinate{31.2397, 121.4997});
  auto map = openMap();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->label()->text(), "上海市浦东新区世纪大道");
  confirm(map);
  ASSERT_TRUE(until([this] { return signs().size() == 1 && noRequestsOut(); }));
  EXPECT_EQ(signs()[0].latlng, "31.239700,121.499700");
}

TEST_F(SignTest, TheOutcomeReadsAsWordsInEitherLanguage) {
  struct Case {
    const char* language;
    const char* action;  // the button's words
    const char* result;
    std::string title;
  };
  const Case cases[] = {
      {"en", "Sign in", "success", "Signed in"},
      {"en", "Sign out", "fail", "Sign-out failed"},
      {"en", "Clock off", "success", "Clock off: Success"},
      {"zh-Hans", "签到", "success", "签到成功"},
      {"zh-Hans", "签退", "fail", "签退失败"},
  };
  openPanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.action);
    platform::setPreferredLanguage(c.language);
    serverOffers(Value{{"isEnableCheckin", "1"}, {"signName", c.action}});
    const Value answer{{"result", c.result}, {"msg", "ok"}, {"error", "no"}};
    answerSignsWith([answer] { return Reply::json(answer); });
    ASSERT_TRUE(panel->centreModel().sign(nimbra::centre::SignAction::In, {"39.9841", "116.3075", "中关村"}));
    ASSERT_TRUE(until([this] { return signRequestAnswered(); }));
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, c.title);
    alert->pressButton(0);
    advance(0.5);
  }
  platform::setPreferredLanguage("");
}

TEST_F(SignTest, BackFromTheMapSendsNothing) {
  openPanel();
  auto map = openMap();
  ASSERT_TRUE(map);
  driver.tap(map->navView()->backLabel);
  advance(0.5);
  EXPECT_FALSE(panel->presentedViewController());
  EXPECT_TRUE(until(noRequestsOut));
  EXPECT_TRUE(signs().empty());
  EXPECT_FALSE(panel->HUD());
}

}  // namespace centretest
