// The desktop program's end after a whole road, in its window on the test's
// X server: started from a push message, logged in at its start, its
// session lost on the server while it works, logged in again by the client
// itself, the message's request opened from its alert (a process screen
// the session keeps), then ended by SIGTERM as a shutdown ends it (the
// window closes as when Ctrl-C is pressed). The host, the screens, the
// session and the view layer's registries are all still there when
// the exit handlers run; the end must be clean whatever order those run
// in. (Under scripts/test-sanitized the program is the sanitized build,
// and a report fails the test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/host/HostFixture.h"
#include "tests/support/ClientProgram.h"
#include "tests/support/ColleagueFlood.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"
// Last: Xlib's macros (None, Status, Bool) would rename what the others declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace nimbra::test {
namespace {

// The test's own connection to its X server, where the program's window is.
class XServer {
 public:
  XServer() : x_(XOpenDisplay(nullptr)) {}
  ~XServer() {
    if (x_) XCloseDisplay(x_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool open() const { return x_ != nullptr; }

  // Whether a top-level window named `title` is shown.
  bool windowShown(const std::string& title) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(x_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      XTextProperty name{};
      if (XGetWMName(x_, children[i], &name) && name.value) {
        found = title == reinterpret_cast<const char*>(name.value);
        XFree(name.value);
      }
    }
    if (children) XFree(children);
    return found;
  }

  // The alert over the window's middle, found as a near-white box on the
  // dimmed screen down a column inside its left edge, where no text lies:
  // its top and bottom (window points; the window lies at the screen's
  // origin at one pixel a point).
  std::optional<std::pair<int, int>> alertBox() {
    constexpr int kTop = 64, kBottom = 540, kX = 32;
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), kX, 0, 1, kBottom, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    auto white = [&](int y) {
      const unsigned long p = XGetPixel(image, 0, y);
      return ((p >> 16) & 0xff) > 0xf0 && ((p >> 8) & 0xff) > 0xf0 && (p & 0xff) > 0xf0;
    };
    // The dimmed screen has no white: the first white row is the alert's
    // top; a thin rule between its rows does not end it.
    std::optional<std::pair<int, int>> box;
    int top = -1;
    for (int y = kTop; y < kBottom; ++y) {
      if (top < 0 && white(y)) top = y;
      if (top >= 0 && !white(y) && !white(std::min(y + 8, kBottom - 1))) {
        if (y - top > 60) box = std::pair{top, y};
        break;
      }
    }
    XDestroyImage(image);
    return box;
  }

  // A click of the first button at `x`, `y` (screen pixels).
  void click(int x, int y) {
    XTestFakeMotionEvent(x_, -1, x, y, 0);
    XTestFakeButtonEvent(x_, 1, True, 0);
    XTestFakeButtonEvent(x_, 1, False, 0);
    XSync(x_, False);
  }

 private:
  ::Display* x_;
};

// Waits (real time, a guard against a hang) until `done`, looking again
// every 50 ms: what is watched (the other process's window, the server's
// log) has no event this process could wait on.
bool waitOutside(const std::function<bool()>& done, double timeout) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(timeout));
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(ProgramEndOnDesktopTest, SigtermAfterALoginASessionLossASecondLoginAndAScreenOpenedEndsCleanly) {
  useVirtualDisplay();
  if (HasFatalFailure()) return;
  XServer display;
  ASSERT_TRUE(display.open());
  ASSERT_FALSE(display.windowShown("Nimbra")) << "a client's window is already there";
  TestServer server;
  SessionLoss loss(server);
  const std::string home = platform::fs::join(sandboxRoot(), "program");
  ASSERT_TRUE(saveAutoLogin(home, server));
  // A pending request of the demo's first module: after the login the home
  // offers to open it.
  const std::string push = platform::fs::join(home, "push.json");
  ASSERT_TRUE(platform::fs::writeFileAtomic(
      push, R"({"aps": {"alert": "New request"}, "module": "1", "scope": "1", "detail": "5001"})"));
  // The maker's update service is never asked (a closed port refuses at
  // once), and the calendar question, answered, never comes over the alert.
  ClientProgram program(NIMBRA_DESKTOP_PROGRAM, {"--push", push}, home,
                        {{Session::kEnvCheckVersionHost, "127.0.0.1:1"}, {"NIMBRA_CALENDAR_ACCESS", "deny"}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(loss.waitForSecondLogin(120)) << loss.seen() << "\n" << program.output();
  // The window opens before the login screen that logs in.
  EXPECT_TRUE(display.windowShown("Nimbra")) << "the program ran without its window";

  // "Open" is the alert's right-hand button, on its bottom row.
  std::optional<std::pair<int, int>> alert;
  ASSERT_TRUE(waitOutside([&] { return (alert = display.alertBox()).has_value(); }, 120))
      << "the message's alert never came\n" << program.output();
  display.click(227, alert->second - 20);
  ASSERT_TRUE(waitOutside([&] { return !server.requestsTo("client.do", "getpage").empty(); }, 120))
      << "the request's screen never asked for its form\n" << program.output();

  const auto status = program.terminate(120);
  ASSERT_TRUE(status) << "SIGTERM did not end the program\n" << program.output();
  EXPECT_EQ(describeStatus(*status), "exit status 0") << program.output();
  EXPECT_EQ(crashReport(program.output()), "");
  EXPECT_FALSE(display.windowShown("Nimbra")) << "the window outlived its program";
}

// A colleague's flood of texts is arriving at the program in its window
// and the machine shuts down: the window closes and the program ends at
// once (GLib's loop gives the signal its turn between short turns of the
// client's items, however many texts are still to store). What it received and had not stored yet
// was not counted as handled to the server, which keeps it: at the next
// login every text is there, once.
TEST(ProgramEndOnDesktopTest, SigtermWhileAColleaguesFloodArrivesEndsAtOnceAndTheNextLoginHasEveryTextOnce) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  useVirtualDisplay();
  if (HasFatalFailure()) return;
  XServer display;
  ASSERT_TRUE(display.open());
  ASSERT_FALSE(display.windowShown("Nimbra")) << "a client's window is already there";
  ColleagueFlood flood(15'000);
  ASSERT_TRUE(flood.ready()) << flood.serverLog();
  const auto end = flood.endWhileFlooding(NIMBRA_DESKTOP_PROGRAM, {}, [&] {
    EXPECT_TRUE(display.windowShown("Nimbra")) << "the program ran without its window";
  });
  if (HasFailure()) return;
  EXPECT_EQ(flood.endedAtOnce(end), "");
  EXPECT_FALSE(display.windowShown("Nimbra")) << "the window outlived its program";
  // The next login, in the window again.
  EXPECT_EQ(flood.nextLoginHasEveryTextOnce(NIMBRA_DESKTOP_PROGRAM, {}), "");
}

}  // namespace
}  // namespace nimbra::test
