// The result screen of a scanned code that no page waits for, against the
// demo server: a QR-login code asks for confirmation and sends the key after
// the marker (escaped, and to the server every time), any other text sits in
// a box at the top with Copy and Open, and Back reopens the reader.
// Set NIMBRA_RENDER_DIR to keep the pictures of both layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "core/Services.h"
#include "home/ScanQRcodeViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/DemoServerFixture.h"

namespace {

using nimbra::ScanQRcodeViewController;
using platform::Rect;

// Without the variable the picture goes to the test sandbox, so the render checks write a real
// file either way.
std::string renderPath(const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  return platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
}

// Messages shown from here on.
size_t gMark = 0;
// The message list keeps growing across tests and cases, so its length is stored here and shown()
// looks only at entries from that index on. Call it before the action whose message is to be
// checked.
void markMessages() { gMark = platform::AlertView::shownMessages().size(); }
// Takes a localization key, not the displayed text, and matches a message only when it equals the
// whole localized string.
bool shown(const std::string& key) {
  const auto all = platform::AlertView::shownMessages();
  for (size_t i = gMark; i < all.size(); ++i)
    if (all[i] == platform::localizedString(key)) return true;
  return false;
}

// Puts a plain home screen at the root of a navigation stack, pushes result screens over it and
// drives them by touch. A screen that closes leaves home on top, which is how the tests notice it.
class QRResultTest : public nimbra::test::DemoServerFixture {
 protected:
  void SetUp() override {
    // The base goes first because it brings up the demo server that the tests talk to.
    DemoServerFixture::SetUp();
    markMessages();
    window = platform::Window::make();
    window->setBackgroundColor(platform::Color::white());
    home = std::make_shared<platform::ViewController>();
    nav = platform::NavigationController::withRoot(home);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    driver = platform::TouchDriver(window);
    // Stands in for the part of the app that opens the reader: it only counts the requests and
    // checks that each comes without user info. The subscription is kept in a member because the
    // callback uses this fixture.
    reopened = platform::NotificationCenter::defaultCenter().observe(
        nimbra::services::notification::kShowGetQRCode, [this](const platform::Notification& n) {
          ++readerRequests;
          EXPECT_TRUE(n.userInfo.is_null()) << "the reader opens as from the settings: no page function";
        });
  }

  // The text is set before the push because it decides between the login layout and the text
  // layout. The push is not animated and the layout is forced, so frames can be compared and
  // buttons tapped as soon as this returns.
  std::shared_ptr<ScanQRcodeViewController> pushResult(const std::string& text) {
    auto screen = std::make_shared<ScanQRcodeViewController>();
    screen->setQRcodeString(text);
    nav->pushViewController(screen, false);
    screen->view()->layoutIfNeeded();
    return screen;
  }

  // Confirms the login and waits for the answer.
  void confirm(const std::shared_ptr<ScanQRcodeViewController>& screen) {
    // A failed ASSERT leaves only this helper, and the calling test goes on with its own checks.
    ASSERT_TRUE(screen->loginButton);
    driver.tap(screen->loginButton);
    // The wait ends when loginRequest() is back at 0, so the checks after confirm() see the
    // message and the navigation stack as the answer left them.
    ASSERT_TRUE(nimbra::test::waitFor([&] { return screen->loginRequest() == 0; }));
  }

  // The keys as the server read them from the query, in order of arrival since the log was last
  // cleared. An escaped key therefore compares equal to its plain form.
  std::vector<std::string> keysSent() const {
    std::vector<std::string> keys;
    for (const auto& r : server.requestsTo("QCLoginManagerOperation.jsp")) keys.push_back(r.paramOr("loginkey"));
    return keys;
  }

  platform::Window::Ptr window;
  std::shared_ptr<platform::ViewController> home;
  std::shared_ptr<platform::NavigationController> nav;
  platform::TouchDriver driver;
  platform::Subscription reopened;
  // Starts at 0 in each test, since googletest builds a new fixture object for every one.
  int readerRequests = 0;
};

TEST_F(QRResultTest, ALoginCodeSendsTheKeyAfterTheMarkerAndSaysHowItWent) {
  // The scanned text, the key the server must receive and the localization key of the message that
  // follows.
  struct Case {
    const char* text;
    const char* key;
    const char* outcome;
  };
  const Case cases[] = {
      {"lumbraelogin:abc", "abc", "Login Failure"},  // a key the server never issued: "0"
      {"lumbraelogin:demo-pc-4711", "demo-pc-4711", "Login Success"},  // "1" and a line end
      // The marker later in the text: the key is what follows it.
      {"PC sign-in lumbraelogin:demo-pc-4711", "demo-pc-4711", "Login Success"},
      // A key with characters that mean something in a query stays one value.
      {"lumbraelogin:a&b=c#d+e f", "a&b=c#d+e f", "Login Failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both the request log and the message mark start afresh for each row; otherwise an earlier
    // "Login Success" could satisfy a later row.
    server.clearLog();
    markMessages();
    auto screen = pushResult(c.text);
    EXPECT_FALSE(screen->textLabel) << "the login layout";
    confirm(screen);
    // Comparing the whole list also proves that exactly one request was sent. In the third row "PC
    // sign-in " must be gone from the key as well as the marker.
    EXPECT_EQ(keysSent(), std::vector<std::string>{c.key});
    EXPECT_TRUE(shown(c.outcome));
    EXPECT_EQ(nav->topViewController(), home) << "the screen closes after the answer";
    platform::Clock::advance(1.0);  // the message closes itself
  }
}

TEST_F(QRResultTest, EveryLoginReachesTheServerNeverAStoredAnswer) {
  for (int i = 0; i < 2; ++i) {
    markMessages();
    confirm(pushResult("lumbraelogin:demo-pc-4711"));
    EXPECT_TRUE(shown("Login Success"));
    platform::Clock::advance(1.0);
  }
  // The log is not cleared between the rounds, so an answer taken from a store in the second round
  // would leave the count at 1.
  EXPECT_EQ(keysSent().size(), 2u);
  // With the server gone the same key fails; no stored "1" stands in.
  server.stop();
  // Moves the mark past the successes of the loop, without which the check for no "Login Success"
  // below would fail.
  markMessages();
  confirm(pushResult("lumbraelogin:demo-pc-4711"));
  EXPECT_TRUE(shown("Login Failure"));
  EXPECT_FALSE(shown("Login Success"));
  EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(QRResultTest, AKeyTheServerIssuedJustNowLogsIn) {
  const std::string code = get(server.url("mobile/plugin/login/QCLoginKey.jsp"));
  // rfind with position 0 can match only at the start, so this tests for the prefix.
  ASSERT_EQ(code.rfind("lumbraelogin:", 0), 0u) << code;
  confirm(pushResult(code));
  EXPECT_TRUE(shown("Login Success"));
}

TEST_F(QRResultTest, ATextSitsAtTheTopOfItsBoxWithCopyAndOpenBelow) {
  auto screen = pushResult("hello");
  ASSERT_TRUE(screen->textLabel);
  EXPECT_FALSE(screen->loginButton);
  const Rect box = screen->textLabel->frame();
  // The box ends at 74 + 80 = 154, which puts Copy at 174 to 214 and Open at 234, with 20 points
  // between neighbours.
  EXPECT_EQ(box, Rect(10, 74, 300, 80));
  const Rect text = screen->textLabel->textRectForBounds(screen->textLabel->bounds(), 0);
  EXPECT_EQ(text.minY(), 0) << "the text starts at the box's top edge";
  EXPECT_EQ(screen->copyButton->frame(), Rect(10, box.maxY() + 20, 300, 40));
  EXPECT_EQ(screen->openButton->frame(), Rect(10, box.maxY() + 80, 300, 40));
  EXPECT_EQ(screen->openButton->currentTitle(), platform::localizedString("Open with Safari"));
  EXPECT_TRUE(platform::render(*window, renderPath("qr-result-text")));

  // A long text makes the box grow.
  auto longer = pushResult(std::string(400, 'x') + " " + std::string(300, 'y'));
  // 80 is the height that the short text got, and Copy must follow the lower edge down.
  EXPECT_GT(longer->textLabel->frame().height(), 80);
  EXPECT_EQ(longer->copyButton->frame().minY(), longer->textLabel->frame().maxY() + 20);
}

TEST_F(QRResultTest, CopyAndOpenKeepTheScreen) {
  struct Case {
    const char* text;
    bool opens;
  };
  const Case cases[] = {
      {"https://oa.example.com/news/view?id=7&lang=zh", true},
      {"Meeting at 3 o'clock in room \"A\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    markMessages();
    // The application object is shared and its list of opened addresses outlives a row, so only
    // the growth is compared.
    const size_t openedBefore = platform::Application::shared().openedURLs().size();
    auto screen = pushResult(c.text);
    driver.tap(screen->copyButton);
    EXPECT_EQ(platform::Pasteboard::general().string(), c.text);
    EXPECT_TRUE(shown("Text copied successfully"));
    // Lets the copy message close before Open is tapped.
    platform::Clock::advance(1.0);
    driver.tap(screen->openButton);
    const auto& opened = platform::Application::shared().openedURLs();
    if (c.opens) {
      ASSERT_EQ(opened.size(), openedBefore + 1);
      EXPECT_EQ(opened.back(), c.text);
    } else {
      EXPECT_EQ(opened.size(), openedBefore);
      EXPECT_TRUE(shown("Not valid url"));
    }
    // Neither button pops the screen. The second row's screen is therefore pushed over the first
    // one's, which stays in the stack.
    EXPECT_EQ(nav->topViewController(), screen);
    platform::Clock::advance(1.0);
  }
}

TEST_F(QRResultTest, BackReopensTheReader) {
  auto screen = pushResult("lumbraelogin:demo-pc-4711");
  EXPECT_TRUE(platform::render(*window, renderPath("qr-result-login")));
  ASSERT_TRUE(screen->navBar && screen->navBar->leftControl);
  driver.tap(screen->navBar->leftControl);
  // Gives the closing of the screen time to finish before the stack is checked.
  platform::Clock::advance(1.0);
  EXPECT_EQ(nav->topViewController(), home);
  EXPECT_EQ(readerRequests, 1);
  // The screen held a valid login code, yet leaving by Back must not send its key.
  EXPECT_TRUE(server.requestsTo("QCLoginManagerOperation.jsp").empty());
}

TEST(VerticallyAlignedLabelTest, TheTextMovesToTheChosenEdge) {
  nimbra::VerticallyAlignedLabel label(Rect(0, 0, 200, 100));
  label.setText("one line");
  EXPECT_EQ(label.verticalAlignment(), nimbra::VerticallyAlignedLabel::kMiddle);
  const double h = label.textRectForBounds(label.bounds(), 1).height();
  ASSERT_GT(h, 0);
  // Each pair is an alignment and the expected top of the text. With a text 20 high in the 100
  // high label the tops would be 0, 40, 80 and 40: the unknown value 7 falls back to the middle.
  const std::pair<int, double> cases[] = {{0, 0}, {1, (100 - h) / 2}, {2, 100 - h}, {7, (100 - h) / 2}};
  for (auto [alignment, top] : cases) {
    label.setVerticalAlignment(alignment);
    EXPECT_DOUBLE_EQ(label.textRectForBounds(label.bounds(), 1).minY(), top) << alignment;
  }
}

}  // namespace
