// The desktop program's end after a whole road, in its window on the test's
// X server: logged in at its start, its session lost on the server while it
// works, logged in again by the client itself, then ended by SIGTERM as a
// shutdown ends it (the window closes as when Ctrl-C is pressed). The host,
// the screens, the data object and the view layer's registries are all
// still there when the exit handlers run; the end must be clean whatever
// order those run in. (Under scripts/test-sanitized the program is the
// sanitized build, and a report fails the test.)
#include <gtest/gtest.h>

#include <string>

#include "tests/host/HostFixture.h"
#include "tests/support/ClientProgram.h"
#include "tests/support/TestEnvironment.h"
// Last: Xlib's macros (None, Status, Bool) would rename what the others declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace nimbra::test {
namespace {

// Whether a top-level window named `title` is shown on this process's X
// display.
bool windowShown(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      XTextProperty name{};
      if (XGetWMName(display, children[i], &name) && name.value) {
        found = title == reinterpret_cast<const char*>(name.value);
        XFree(name.value);
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

TEST(ProgramEndOnDesktopTest, SigtermAfterALoginASessionLossAndASecondLoginEndsCleanly) {
  useVirtualDisplay();
  if (HasFatalFailure()) return;
  ASSERT_FALSE(windowShown("Nimbra")) << "a client's window is already there";
  TestServer server;
  SessionLoss loss(server);
  const std::string home = platform::fs::join(sandboxRoot(), "program");
  ASSERT_TRUE(saveAutoLogin(home, server));
  // The maker's update service is never asked: a closed port refuses at once.
  ClientProgram program(NIMBRA_DESKTOP_PROGRAM, {}, home, {{MobileData::kEnvCheckVersionHost, "127.0.0.1:1"}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(loss.waitForSecondLogin(120)) << loss.seen() << "\n" << program.output();
  // The window opens before the login screen that logs in.
  EXPECT_TRUE(windowShown("Nimbra")) << "the program ran without its window";

  const auto status = program.terminate(120);
  ASSERT_TRUE(status) << "SIGTERM did not end the program\n" << program.output();
  EXPECT_EQ(describeStatus(*status), "exit status 0") << program.output();
  EXPECT_EQ(crashReport(program.output()), "");
  EXPECT_FALSE(windowShown("Nimbra")) << "the window outlived its program";
}

}  // namespace
}  // namespace nimbra::test
