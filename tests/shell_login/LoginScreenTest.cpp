// The login screen as a person sees and touches it: the form's layout on a
// 320 x 568 screen, the keyboard, the saved-account list sliding in and
// out, and the shake that changes the background.
#include <algorithm>
#include <functional>
#include <optional>

#include "platform/device/Accelerometer.h"
#include "platform/graphics/FontWarmUp.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "shell/SelectView.h"
#include "tests/shell_login/LoginFixture.h"
#include "tests/support/NetTestUtil.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::Rect;
using platform::Value;

class LoginScreenTest : public LoginFixture {
 protected:
  // Saved entries as the picker lists them.
  void saveEntries(const std::vector<ServerSettings>& entries) {
    Value list = Value::array();
    for (const auto& e : entries) list.push_back(e.toValue());
    Value file = Value::object();
    file[Session::kKeyConfig] = Value{{Session::kKeyServerList, list}};
    ASSERT_TRUE(data().saveClientData(file));
  }
  static ServerSettings entry(const std::string& host, const std::string& port, const std::string& context,
                              const std::string& id) {
    ServerSettings e;
    e.serverID = "0";
    e.serverName = "custom";
    e.serverProtocol = "http";
    e.serverIP = host;
    e.serverPort = port;
    e.serverContext = context;
    e.loginID = id;
    e.loginPassword = "demo";
    e.loginRememberMe = "1";
    e.loginAutoLogin = "0";
    e.lastSaved = "2026-3-1";
    return e;
  }
  // Opens the list, lets its slide end and picks row `row`.
  void pick(int row) {
    driver.tap(login->accountSelBtn());
    Clock::advance(0.3);
    auto table = login->selectView()->theTable();
    ASSERT_NE(table->cellForRow(platform::IndexPath(row, 0)), nullptr);
    driver.tap(table->cellForRow(platform::IndexPath(row, 0)));
    Clock::advance(0.3);
  }
};

TEST_F(LoginScreenTest, FormLaidOutOnThePhoneScreen) {
  show();
  // The rows start at x 5 and stand one under the other.
  for (const auto& [row, y] : {std::pair{login->serverUrlBg(), 174.0}, std::pair{login->loginIdBg(), 216.0},
                               std::pair{login->passwordBg(), 258.0}}) {
    EXPECT_EQ(row->frame(), Rect(5, y, 310, 42));
    EXPECT_EQ(row->superview(), login->loginPanel());
  }
  EXPECT_EQ(login->loginBtn()->frame(), Rect(5, 337, 310, 38));
  EXPECT_EQ(login->loginLogo()->frame(), Rect(50, 80, 220, 67));
  // The account button covers the right end of the server row.
  EXPECT_EQ(login->accountSelBtn()->frame(), Rect(272.5, 172, 42, 42));
  // Each field runs from its caption to the row's end; the address stops
  // short of the account button.
  for (const auto& field : {login->serverUrl(), login->loginId(), login->password()}) {
    const double caption = field->frame().minX() - 33;
    EXPECT_GT(caption, 10);
    EXPECT_EQ(field->frame().height(), 42);
  }
  EXPECT_DOUBLE_EQ(login->serverUrl()->frame().maxX(), 285);
  EXPECT_DOUBLE_EQ(login->loginId()->frame().maxX(), 310);
  EXPECT_DOUBLE_EQ(login->password()->frame().maxX(), 310);
  EXPECT_TRUE(login->password()->isSecureTextEntry());
  EXPECT_FALSE(login->loginId()->isSecureTextEntry());
  EXPECT_EQ(login->serverUrl()->placeholder(), tr("holdServer"));
  // The panel within its scroll view, the picture under it, the overlay down.
  EXPECT_EQ(login->loginPanel()->frame(), Rect(0, 50, 320, 488));
  EXPECT_EQ(login->loginScroll()->contentSize(), platform::Size(320, 488));
  EXPECT_EQ(login->bg()->frame(), Rect(0, 0, 320, 568));
  EXPECT_EQ(login->bg()->image(), platform::Image::named("bg_1.png"));
  EXPECT_EQ(login->loginLogo()->image(), platform::Image::named("loginlogo.png"));
  EXPECT_EQ(login->footLabel()->frame(), Rect(0, 528, 320, 20));
  EXPECT_FALSE(login->isLoadingShown());
  EXPECT_EQ(login->loadingView()->superview()->subviews().back(), login->loadingView());
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_EQ(defaults().stringForKey("isloginview").value_or(""), "YES");
  keepPng(*window, "login_empty");
}

// The start opens the faces of its first screen before any other, and the
// first layout waits for those: a font the shown form uses that is not
// among them is opened on the main thread while the first frame waits.
TEST_F(LoginScreenTest, EveryTextOfTheShownFormIsInAFontTheStartWarmsFirst) {
  show();
  const auto& warmed = platform::detail::fontsWarmedFirst();
  auto describe = [](const platform::Font& f) {
    return std::to_string(f.pointSize()) + (f.bold() ? " bold" : "") + (f.italic() ? " italic" : "");
  };
  int texts = 0;
  std::function<void(const platform::View::Ptr&)> walk = [&](const platform::View::Ptr& view) {
    if (view->isHidden()) return;
    std::optional<platform::Font> font;
    std::string text;
    if (auto label = std::dynamic_pointer_cast<platform::Label>(view)) {
      font = label->font();
      text = label->text();
    } else if (auto field = std::dynamic_pointer_cast<platform::TextField>(view)) {
      font = field->font();
      text = field->text().empty() ? field->placeholder() : field->text();
    }
    if (font && !text.empty()) {
      ++texts;
      EXPECT_NE(std::find(warmed.begin(), warmed.end(), *font), warmed.end())
          << "\"" << text << "\" in " << describe(*font) << " is not warmed first";
    }
    for (const auto& sub : view->subviews()) walk(sub);
  };
  walk(login->view());
  EXPECT_GE(texts, 7) << "three captions, three fields and the button";
}

// The shown form, with the demo server's logo and footer after its
// configuration came.
TEST_F(LoginScreenTest, TheServersLogoAndFooterAfterItsConfiguration) {
  show();
  type(login->serverUrl(), address());
  driver.tapAt(platform::Point(160, 540));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(waitFor([&] { return login->loginLogo()->image() != platform::Image::named("loginlogo.png"); }));
  EXPECT_EQ(login->footLabel()->text(), "Nimbra 演示服务器");
  EXPECT_EQ(data().config().resultServerLogoUrl(), data().textOf(data().configImageURL("1001")));
  keepPng(*window, "login_demo_logo");
}

TEST_F(LoginScreenTest, TappingOutsideTheFieldPutsThePanelBackSavesAndFetches) {
  show();
  type(login->password(), "demo");
  EXPECT_TRUE(login->keyboardVisible());
  EXPECT_EQ(login->loginPanel()->frame().minY(), 50 - LoginView::kPanelLift);
  ASSERT_TRUE(login->cancelGesture());
  // A tap on another field is a tap outside the edited one: it puts the
  // keyboard away (saving, but without an address nothing to fetch).
  driver.tap(login->loginId());
  EXPECT_FALSE(login->loginId()->isFirstResponder());
  EXPECT_EQ(login->loginPanel()->frame().minY(), 50);
  EXPECT_EQ(data().login().loginPassword(), "demo");
  EXPECT_FALSE(login->isLoadingShown());
  type(login->loginId(), "demo");
  // Focus moving between fields by a second keyboard moves nothing more.
  login->serverUrl()->becomeFirstResponder();
  EXPECT_EQ(login->loginPanel()->frame().minY(), 50 - LoginView::kPanelLift);
  ASSERT_TRUE(driver.typeText(address()));
  EXPECT_TRUE(configRequests().empty());

  // The configuration is held at the server until "Loading" was seen: the
  // tap turns the main queue, and a reply that came back within it would
  // take the overlay away before anyone looked.
  nettest::Gate configuration(nimbra::test::kHangGuard);
  server.onMethod("getconfig", [&, wait = configuration.waiter()](const auto& request) {
    wait();
    return server.demo().handle(request);
  });
  driver.tapAt(platform::Point(160, 540));
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_FALSE(login->keyboardVisible());
  EXPECT_EQ(login->loginPanel()->frame().minY(), 50);
  EXPECT_FALSE(login->cancelGesture());
  EXPECT_TRUE(platform::gestureRecognizers(login->view().get()).empty());
  // Saved ...
  EXPECT_EQ(data().login().loginID(), "demo");
  EXPECT_EQ(data().login().loginPassword(), "demo");
  EXPECT_EQ(data().settings().serverPort(), std::to_string(server.port()));
  // ... and the server's configuration fetched under "Loading".
  EXPECT_TRUE(login->isLoadingShown());
  EXPECT_EQ(login->loadingLabel()->text(), tr("Loading"));
  configuration.open();
  ASSERT_TRUE(idle());
  EXPECT_EQ(configRequests().size(), 1u);
  EXPECT_TRUE(loginRequests().empty());
  EXPECT_FALSE(login->isLoadingShown()) << "the overlay outlived the configuration";
}

TEST_F(LoginScreenTest, ReturnInThePasswordLogsInAsTheButtonDoes) {
  show();
  // Without an address it is the button's press without one: the reason
  // shows, nothing is fetched.
  type(login->password(), "secret");
  EXPECT_TRUE(login->password()->pressReturn());
  EXPECT_FALSE(login->keyboardVisible());
  EXPECT_EQ(data().login().loginPassword(), "secret");
  platform::MainLoop::shared().drainMain();
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr("Failedserver"));
  alert->pressButton(0);
  settle();
  EXPECT_TRUE(configRequests().empty());
  // Return in the other fields only ends the typing.
  type(login->serverUrl(), address());
  type(login->loginId(), "demo");
  EXPECT_TRUE(login->loginId()->pressReturn());
  settle();
  EXPECT_TRUE(loginRequests().empty());
  // The whole form: Return after the password logs in.
  login->password()->setText("");
  type(login->password(), "demo");
  EXPECT_TRUE(login->password()->pressReturn());
  ASSERT_TRUE(idle());
  EXPECT_EQ(configRequests().size(), 1u);
  EXPECT_EQ(loginRequests().size(), 1u);
  EXPECT_TRUE(handedOver());
}

TEST_F(LoginScreenTest, APressWithTheKeyboardUpSavesFirstAndFetchesOnce) {
  show();
  type(login->loginId(), "demo");
  type(login->password(), "demo");
  type(login->serverUrl(), address());
  ASSERT_TRUE(login->keyboardVisible());
  driver.tap(login->loginBtn());
  // Saved before the configuration was asked for: the request went to the
  // typed server at all.
  EXPECT_FALSE(login->keyboardVisible());
  EXPECT_EQ(login->loginPanel()->frame().minY(), 50);
  EXPECT_EQ(login->loadingLabel()->text(), tr("LoadingHold"));
  ASSERT_TRUE(idle());
  EXPECT_EQ(configRequests().size(), 1u);
  EXPECT_EQ(loginRequests().size(), 1u);
  EXPECT_TRUE(handedOver());
}

// ---------------------------------------------------------------------------
// Saved accounts

TEST_F(LoginScreenTest, TheAccountListSlidesInAndOut) {
  saveEntries({entry("127.0.0.1", std::to_string(server.port()), "", "demo"), entry("h2", "8080", "oa", "u2")});
  show();
  driver.tap(login->accountSelBtn());
  auto list = login->selectView()->view();
  ASSERT_TRUE(login->selectMask());
  EXPECT_FALSE(login->selectMask()->isHidden());
  EXPECT_EQ(list->superview(), login->view());
  Clock::advance(0.3);
  EXPECT_EQ(list->frame(), Rect(0, 0, 320, 568));
  EXPECT_EQ(login->selectView()->data().size(), 2u);
  keepPng(*window, "login_accounts");

  driver.tap(login->selectView()->closeBtn());
  Clock::advance(0.3);
  EXPECT_EQ(list->frame(), Rect(0, 568, 320, 568));
  EXPECT_TRUE(list->isHidden());
  EXPECT_TRUE(login->selectMask()->isHidden());
  EXPECT_TRUE(configRequests().empty());

  // Opened again: the same list, read anew from the file.
  saveEntries({entry("h3", "", "", "u3")});
  driver.tap(login->accountSelBtn());
  Clock::advance(0.3);
  EXPECT_FALSE(list->isHidden());
  EXPECT_EQ(login->selectView()->data().size(), 1u);
}

TEST_F(LoginScreenTest, PickingAnAccountOfAnotherServerFetchesItsConfiguration) {
  saveEntries({entry("127.0.0.1", std::to_string(server.port()), "", "demo"),
               entry("127.0.0.1", std::to_string(server.port()), "other", "u2")});
  show();
  pick(0);
  EXPECT_EQ(login->serverUrl()->text(), "http://" + address());
  EXPECT_EQ(login->loginId()->text(), "demo");
  EXPECT_EQ(login->password()->text(), "demo");
  EXPECT_EQ(data().settings().serverName(), "custom");
  EXPECT_TRUE(login->selectView()->view()->isHidden());
  ASSERT_TRUE(idle());
  EXPECT_EQ(configRequests().size(), 1u);

  // The same protocol, host and port with another context path: the
  // configuration is the one already fetched.
  pick(1);
  EXPECT_EQ(data().settings().serverContext(), "other");
  EXPECT_EQ(login->loginId()->text(), "u2");
  ASSERT_TRUE(idle());
  EXPECT_EQ(configRequests().size(), 1u);
  EXPECT_TRUE(loginRequests().empty());
}

TEST_F(LoginScreenTest, APickedAccountWithAutoLoginLogsIn) {
  auto e = entry("127.0.0.1", std::to_string(server.port()), "", "demo");
  e.loginAutoLogin = "1";
  saveEntries({e});
  show();
  pick(0);
  ASSERT_TRUE(idle());
  EXPECT_EQ(loginRequests().size(), 1u);
  EXPECT_TRUE(handedOver());
}

// ---------------------------------------------------------------------------
// Shake

platform::Acceleration strong() { return {1.2, 1.0, -0.8, 0}; }  // about 1.76 g
platform::Acceleration weak() { return {0, 0, -1, 0}; }

TEST(ShakeBackgroundTest, NextPictureInTheCycle) {
  struct Row {
    const char* current;
    bool server;
    const char* next;
  };
  const Row rows[] = {
      {"", false, "bg_1.png"},        {"bg_1.png", false, "bg_2.png"}, {"bg_8.png", false, "bg_9.png"},
      {"bg_9.png", false, "bg_1.png"}, {"", true, "bg_1.png"},         {"bg_8.png", true, "bg_9.png"},
      // The server's own picture (the empty name) follows the ninth.
      {"bg_9.png", true, ""},          {"bg_x.png", false, "bg_1.png"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.current) + (row.server ? " with" : " without") + " a server picture");
    EXPECT_EQ(LoginView::nextBackgroundName(row.current, row.server), row.next);
  }
}

TEST_F(LoginScreenTest, ElevenStrongSamplesChangeTheBackgroundOnce) {
  show();
  auto& sensor = platform::Accelerometer::shared();
  EXPECT_EQ(sensor.delegate(), login);
  EXPECT_DOUBLE_EQ(sensor.updateInterval(), 1.0 / 60);
  data().settings().setClientBackgroundImageName("bg_3.png");

  // Ten are not enough, and the device at rest counts them back down.
  sensor.inject(std::vector<platform::Acceleration>(10, strong()));
  Clock::advance(10.0 / 60 + 0.001);
  EXPECT_EQ(login->count(), 10);
  Clock::advance(1);
  EXPECT_EQ(login->count(), 0);
  EXPECT_EQ(data().settings().clientBackgroundImageName(), "bg_3.png");

  // Strong and weak by turns never get there.
  std::vector<platform::Acceleration> alternating;
  for (int i = 0; i < 60; ++i) alternating.push_back(i % 2 ? weak() : strong());
  sensor.inject(alternating);
  Clock::advance(1);
  EXPECT_EQ(data().settings().clientBackgroundImageName(), "bg_3.png");

  sensor.inject(std::vector<platform::Acceleration>(11, strong()));
  Clock::advance(11.0 / 60 + 0.001);
  EXPECT_EQ(data().settings().clientBackgroundImageName(), "bg_4.png");
  EXPECT_EQ(login->count(), 0);
  Clock::advance(1);
  EXPECT_EQ(login->bg()->image(), platform::Image::named("bg_4.png"));
}

TEST_F(LoginScreenTest, TheSensorRunsOnlyWhileTheScreenIsShown) {
  show();
  auto& sensor = platform::Accelerometer::shared();
  ASSERT_TRUE(sensor.isRunning());
  // Covered by the next screen (it stays alive below it): no more samples.
  nav->pushViewController(std::make_shared<platform::ViewController>(), false);
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(sensor.isRunning());
  // Shown again: they flow again.
  nav->popViewController(false);
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(sensor.isRunning());
  EXPECT_EQ(sensor.delegate(), login);
}

TEST_F(LoginScreenTest, ShakesCycleThroughTheServersPictureToo) {
  show();
  auto& sensor = platform::Accelerometer::shared();
  auto shake = [&] {
    sensor.inject(std::vector<platform::Acceleration>(11, strong()));
    Clock::advance(0.5);
  };
  data().config().setResultServerBgUrl(data().textOf(data().configImageURL("1002")));
  data().settings().setClientBackgroundImageName("bg_9.png");
  shake();
  EXPECT_EQ(data().settings().clientBackgroundImageName(), "");
  shake();
  EXPECT_EQ(data().settings().clientBackgroundImageName(), "bg_1.png");

  // Without a server picture the ninth is followed by the first.
  data().config().setResultServerBgUrl("");
  data().settings().setClientBackgroundImageName("bg_9.png");
  shake();
  EXPECT_EQ(data().settings().clientBackgroundImageName(), "bg_1.png");
}

}  // namespace
}  // namespace nimbra::test
