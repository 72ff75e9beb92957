// The start of the client: the window and screen stack the launch builds,
// the launch keys, the splash and its hand-over to the login screen, the
// registration for remote notifications and the device token.
#include <gtest/gtest.h>

#include <string>

#include "core/Session.h"
#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Crypto.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Push.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "shell/AppDelegate.h"
#include "shell/WelcomeView.h"
#include "tests/shell_start/ShellFixture.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::Color;
using platform::Image;
using platform::Rect;

// Whether two pictures have the same size and the same pixels at a few
// points spread over them.
bool samePicture(const Image::Ptr& a, const Image::Ptr& b) {
  // A missing picture never equals anything, not even another missing one, so a comparison cannot
  // pass because both failed to load. Equal sizes also guarantee that every point taken from the
  // first picture exists in the second.
  if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
  for (int i = 1; i < 8; ++i) {
    // Seven points along the diagonal: a 320 by 568 picture is read at (40, 71), (80, 142) and so
    // on to (280, 497). Multiplying before dividing keeps small pictures covered too; at 8 by 8
    // the points are (1, 1) to (7, 7).
    int x = a->pixelWidth() * i / 8, y = a->pixelHeight() * i / 8;
    platform::RGBA8 p = a->pixel(x, y), q = b->pixel(x, y);
    if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
  }
  return true;
}

// Launches the app under varying stored settings and follows the splash by moving the clock by
// hand. State that the launch should read has to be in place before launch() is called.
class LaunchTest : public ShellFixture {
 protected:
  // Null as soon as another screen is on top, so tests that need the splash after the hand-over
  // keep the pointer from before it.
  std::shared_ptr<WelcomeView> splash() const { return std::dynamic_pointer_cast<WelcomeView>(topScreen()); }
};

TEST_F(LaunchTest, AFreshStartShowsTheBuiltInSplashAndHandsOverToLoginAfterOneSecond) {
  // Seeded so the launch has something to remove; without it, the check that the key is gone would
  // pass on its own.
  setDefault("isDocumentGoBackGround", "YES");
  setDefault("serverversion", "4.5");  // left by an earlier session; the version is unset now
  // The counter is a running total, so only the difference from this reading says what the launch
  // decoded.
  const long long decodes = Image::decodesOnMainThread();
  launch();

  EXPECT_FALSE(defaults().objectForKey("isDocumentGoBackGround"));
  EXPECT_EQ(defaults().stringForKey("firstLaunched"), "YES");
  EXPECT_EQ(app().statusBarStyle(), platform::StatusBarStyle::LightContent);

  // The stack: window, drawer container, navigation on the splash.
  auto window = delegate->window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(window->backgroundColor(), Color::black());
  auto drawer = delegate->mainController();
  ASSERT_TRUE(drawer);
  EXPECT_EQ(window->rootViewController(), drawer);
  EXPECT_EQ(drawer->openDrawerGestureModeMask, 0u);
  EXPECT_EQ(drawer->closeDrawerGestureModeMask, 254u) << "every closing gesture";
  EXPECT_FALSE(drawer->showsShadow);
  EXPECT_TRUE(drawer->visualState);
  EXPECT_EQ(drawer->centerViewController(), delegate->navigationController());
  EXPECT_EQ(AppDelegate::shared(), delegate);

  auto welcome = splash();
  ASSERT_TRUE(welcome);
  EXPECT_TRUE(delegate->navigationController()->isNavigationBarHidden());
  EXPECT_EQ(welcome->bg()->frame(), Rect(0, 0, 320, 568));
  // The built-in picture is decoded when the splash is drawn, not in the
  // launch (a start that never draws the splash never decodes it).
  EXPECT_EQ(Image::decodesOnMainThread() - decodes, 0) << "the built-in splash decoded in the launch";
  EXPECT_EQ(welcome->footerLabel()->frame(), Rect(0, 528, 320, 20));
  EXPECT_EQ(welcome->footerLabel()->text(), "") << "no configuration was read yet";
  // Drawing decodes the built-in picture, so this has to come after the decode count was checked.
  auto frame = renderForLook(*window, "splash_builtin");
  EXPECT_TRUE(samePicture(welcome->bg()->image(), Image::named("bg_welcome.png")));
  EXPECT_TRUE(samePicture(frame, Image::named("bg_welcome.png"))) << "the drawn screen shows it";

  // Stopping 0.01 short of the delay and then adding the rest pins the hand-over from both sides:
  // neither earlier nor later.
  Clock::advance(WelcomeView::kPushDelay - 0.01);
  EXPECT_EQ(topScreen(), welcome);
  // The old version is still stored while the splash waits; the key is brought up to date only at
  // the hand-over.
  EXPECT_EQ(defaults().stringForKey("serverversion"), "4.5");
  Clock::advance(0.01);
  ASSERT_TRUE(topScreen());
  EXPECT_EQ(topScreen()->className(), "LoginView");
  EXPECT_FALSE(defaults().objectForKey("serverversion")) << "an unset version removes the key";
  Clock::advance(platform::NavigationController::kTransitionDuration);
  EXPECT_TRUE(topScreen()->isVisible());
  // The login screen is pushed on top of the splash, which stays below it in the stack.
  EXPECT_EQ(delegate->navigationController()->viewControllers().size(), 2u);
}

TEST_F(LaunchTest, FirstLaunchedSaysWhetherALoginEverSucceeded) {
  struct Case {
    bool everLaunched;
    const char* expected;
  };
  // The row without the key runs first, before anything in this test has stored it.
  for (const Case& c : {Case{false, "YES"}, Case{true, "NO"}}) {
    SCOPED_TRACE(c.everLaunched);
    app().reset();
    if (c.everLaunched) setDefault("everLaunched", "YES");
    launch();
    EXPECT_EQ(defaults().stringForKey("firstLaunched"), c.expected);
  }
}

TEST_F(LaunchTest, EachAppearanceOfTheSplashHandsOverOnce) {
  launch();
  auto welcome = splash();
  // Waits out the transition as well, so the push has ended before the login screen is popped
  // again.
  Clock::advance(WelcomeView::kPushDelay + platform::NavigationController::kTransitionDuration);
  auto first = topScreen();
  ASSERT_NE(first, welcome);
  (void)delegate->navigationController()->popViewController(false);
  ASSERT_EQ(topScreen(), welcome);
  // The pop made the splash appear once more, which starts a new delay; a new login screen comes,
  // not the one from before.
  Clock::advance(WelcomeView::kPushDelay + platform::NavigationController::kTransitionDuration);
  EXPECT_EQ(topScreen()->className(), "LoginView");
  EXPECT_NE(topScreen(), first);
  // Several delays long, enough for a repeated push to show up as a third screen.
  Clock::advance(5.0);
  EXPECT_EQ(delegate->navigationController()->viewControllers().size(), 2u) << "no second push for one appearance";
}

TEST_F(LaunchTest, WithoutALoginScreenTheSplashStays) {
  // Done before the launch, so the hand-over finds no class under the login screen's name.
  platform::ClassRegistry::shared().unregister(services::classname::kLoginView);
  launch();
  auto welcome = splash();
  // Twice the splash's delay, so the moment of the hand-over has certainly passed.
  Clock::advance(2.0);
  EXPECT_EQ(topScreen(), welcome);
}

TEST_F(LaunchTest, TheWelcomeImageOfTheServerUsedLastIsShown) {
  // A server without a port keeps its picture under "<host>__bgimgforwelcome".
  data().settings().setServerIP("H");
  data().settings().setServerPort("");
  // Confirms the key before the picture is stored under it; with another key the test would wait
  // for an image that never comes.
  ASSERT_EQ(data().welcomeImageKey(), "H__bgimgforwelcome");
  auto red = Image::withColor(Color::rgb255(200, 10, 10), platform::Size(8, 8));
  ASSERT_TRUE(defaults().setData(platform::bytesOf(red->pngData()), "H__bgimgforwelcome"));
  const long long decodes = Image::decodesOnMainThread();
  launch();
  // Decoded aside: the splash is up before its picture.
  ASSERT_TRUE(waitFor([&] { return splash()->bg()->image() != nullptr; }));
  // The image is set by now, so a count that has not moved means the decoding took place on
  // another thread.
  EXPECT_EQ(Image::decodesOnMainThread() - decodes, 0) << "the welcome image decoded on the main thread";
  auto shown = splash()->bg()->image();
  ASSERT_TRUE(shown);
  // Red 200 at the middle of the 8 by 8 square identifies the stored picture.
  EXPECT_EQ(shown->pixel(4, 4).r, 200);
  EXPECT_FALSE(samePicture(shown, Image::named("bg_welcome.png")));
}

TEST_F(LaunchTest, AStoredWelcomeImageThatDoesNotDecodeShowsNothing) {
  ASSERT_TRUE(defaults().setData(platform::bytesOf("not a picture"), data().welcomeImageKey()));
  launch();
  // The image is expected to stay null, so there is no change to wait for. The background work has
  // to end and its reply has to run first; otherwise the check would pass merely because decoding
  // had not finished.
  ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10.0)));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(splash()->bg()->image(), nullptr);
}

TEST_F(LaunchTest, TheSplashShowsTheDemoServersWelcomeImage) {
  // The configuration of the demo server brings its welcome image.
  data().analysisWithConfigJsonString(get(data().textOf(data().getServerConfigURL())));
  // The picture arrives some time after the configuration was read. It has to be stored before the
  // launch, where the splash looks for it.
  ASSERT_TRUE(waitFor([&] { return defaults().dataForKey(data().welcomeImageKey()).has_value(); }));
  auto served = Image::fromData(platform::stringFromBytes(*defaults().dataForKey(data().welcomeImageKey())));
  ASSERT_TRUE(served);
  data().config().setResultServerFootText("");  // a new process knows no footer yet
  launch();
  ASSERT_TRUE(waitFor([&] { return splash()->bg()->image() != nullptr; }));
  EXPECT_TRUE(samePicture(splash()->bg()->image(), served));
  EXPECT_FALSE(samePicture(served, Image::named("bg_welcome.png")));
  renderForLook(*delegate->window(), "splash_demo_welcome");
}

TEST_F(LaunchTest, ThePreviousLoginIsReadBackAndItsVersionStoredBeforeTheLogin) {
  loginToDemo();  // stores the reply under "jsonstring"
  // What a new process knows before the splash reads the reply back.
  data().login().setResultServerSessionKey("");
  // With the key and the version both emptied, values found after the launch can only have been
  // read back from the stored reply.
  data().config().setResultServerVersion("");
  app().setApplicationIconBadgeNumber(3);
  // Drops the requests of the login above, so the single clearPush counted below belongs to the
  // launch.
  server.clearLog();

  launch();
  EXPECT_FALSE(data().login().resultServerSessionKey().empty());
  EXPECT_EQ(data().config().resultServerVersion(), "4.60");
  // The activation after the launch clears both badges of the session.
  EXPECT_EQ(app().applicationIconBadgeNumber(), 0);
  EXPECT_TRUE(waitFor([&] { return server.requestsTo("client.do", "clearPush").size() == 1; }));

  Clock::advance(WelcomeView::kPushDelay);
  // With a version known, the hand-over stores it; on a fresh start, where it is unset, the same
  // step removes the key.
  EXPECT_EQ(defaults().stringForKey("serverversion"), "4.60");
  EXPECT_EQ(topScreen()->className(), "LoginView");
}

TEST_F(LaunchTest, RegistrationGoesThroughSettingsFromSystem8AndTheTokenBecomesHex) {
  struct Case {
    const char* system;
    bool throughSettings;
  };
  const unsigned all = 7;
  // By these rows the border lies between 7.1 and 7.9: a 7.9 system already registers through
  // settings.
  for (const Case& c : {Case{"8.0", true}, Case{"7.9", true}, Case{"7.1", false}}) {
    SCOPED_TRACE(c.system);
    app().reset();
    // Emptied for each row, as the wait below ends at the first token it sees and must not be
    // satisfied by the previous row's.
    data().identity().setClientToken("");
    // Set before the launch, which chooses the way of registering by this version.
    platform::Device::setSystemVersion(c.system);
    launch();
    EXPECT_EQ(app().userNotificationTypes(), c.throughSettings ? all : 0u);
    // Read at once after the launch: on the settings path nothing is enabled yet, while the older
    // path has every type already. After the wait, both paths end with the same types.
    EXPECT_EQ(app().enabledRemoteNotificationTypes(), c.throughSettings ? 0u : all)
        << "through settings, the remote registration waits for the system's answer";
    // The registration is answered once the token is stored (the writer's
    // thread makes it on the first start).
    EXPECT_TRUE(nimbra::test::waitFor([&] { return !data().identity().clientToken().empty(); }));
    EXPECT_EQ(app().enabledRemoteNotificationTypes(), all);
    auto token = platform::PushService::deviceToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(data().identity().clientToken(), platform::hexString(*token, /*upperCase=*/false));
    // Two hex digits per byte, so 64 characters stand for a token of 32 bytes.
    EXPECT_EQ(data().identity().clientToken().size(), 64u);
  }
}

// Needs no launched app, as the conversion is a static function working on the text alone.
TEST(ClientTokenTest, TheDescriptionLosesItsBracketsAndBlanks) {
  struct Case {
    const char* description;
    const char* token;
  };
  // The first row shrinks from 16 characters to 12 by losing two brackets and two blanks; the
  // second joins eight groups of eight into the 64 digits of a full token. Text without brackets
  // passes unchanged, and empty input or bare brackets give an empty token.
  const Case cases[] = {
      {"<0a1b 2c3d 4e5f>", "0a1b2c3d4e5f"},
      {"<0a1b2c3d 4e5f6071 8293a4b5 c6d7e8f9 0a1b2c3d 4e5f6071 8293a4b5 c6d7e8f9>",
       "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9"},
      {"0a1b2c3d", "0a1b2c3d"},
      {"<>", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(AppDelegate::clientTokenFromDescription(c.description), c.token);
  }
}

}  // namespace
}  // namespace nimbra::test
