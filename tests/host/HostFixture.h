#pragma once
// Host tests run the desktop host for real: a virtual X server (Xvfb) of
// their own, GTK's X11 backend, the real clock on GLib's loop. Input comes
// from the X server through XTest (the way a mouse and a keyboard would),
// and the window's pixels are read back from the X server.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/DesktopHost.h"
#include "host/WebKitBackend.h"
#include "platform/graphics/Image.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace nimbra::test {

// Starts Xvfb for this process (once) and points GTK at it. Fails the test
// when it cannot.
void useVirtualDisplay();

// Starts a server program (args[0] looked up on PATH) that dies with this
// process; `keepFd` stays open in it. Its standard output and error go to
// a file of its own in `outputDir` (by default the running test's sandbox;
// serverOutput reads it), never to the test's output, which ctest waits to
// see closed. -1 when it could not be started.
pid_t spawnServer(const std::vector<std::string>& args, int keepFd = -1, const std::string& outputDir = "");

// Whether the server `pid` started by spawnServer still runs (an ended one
// is reaped here, and how it ended kept for serverOutput).
bool serverRunning(pid_t pid);

// What the server `pid` started by spawnServer has written so far, headed
// by its command line and the file it is kept in, for a failure that says
// why the server did not come up. Whether it still runs is said too.
std::string serverOutput(pid_t pid);

// The file the desktop's program for tel: links and plain-text files (the
// only link program of the test process's desktop; nothing opens sms:
// links) appends each link it was given to, a line each.
std::string desktopLinksOpened();

// Another program on the test's X display, with a window of its own, that
// reads the desktop's clipboard and puts text on it, as an editor beside the
// client would. It is served by serve(), which a test calls while it waits
// (within waitUntil), as the client's loop runs at the same time.
class OtherProgram {
 public:
  OtherProgram();
  ~OtherProgram();
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Asks for the clipboard's text; `received` holds it once served (""
  // when the owner had none).
  void askClipboard();
  std::optional<std::string> received;
  // Takes the clipboard with `text`; requests for it are answered by
  // serve(), or kept while `holdAnswers` until answerHeld().
  void ownClipboard(const std::string& text);
  bool holdAnswers = false;
  int heldRequests() const;
  void answerHeld();
  // Handles what the X server sent it; answers true (for waitUntil's use).
  bool serve();

  struct X;  // its side of Xlib

 private:
  std::unique_ptr<X> x_;
};

// A desktop host showing one white key window of the screen's size.
class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Pixels per point of the host's window; a subclass may change it before SetUp.
  double scale = 1;

  // Turns the loop until `done` or `timeout` real seconds (a hang guard).
  bool waitUntil(const std::function<bool()>& done, double timeout = 60.0);
  // Turns the loop for `seconds` real seconds.
  void pump(double seconds);
  // Waits until the window has shown its latest picture on the X server.
  void waitForPaint();

  // ---- Input through the X server, at window points ----
  void click(platform::Point p);
  void press(platform::Point p);
  void moveTo(platform::Point p);
  void release(platform::Point p);
  void drag(platform::Point from, platform::Point to, int steps = 8);
  // One wheel notch (down: positive).
  void wheel(platform::Point p, int notches);
  // A key by its X keysym, with Shift or Control held when asked.
  void pressKey(unsigned long keysym, bool shift = false, bool control = false);
  // Text typed key by key; characters the keyboard lacks (Chinese) are
  // put on a spare key for the moment, as input tools do, so GTK's input
  // method composes them.
  void typeText(const std::string& utf8);

  // ---- Input to a window of the host's own beside the client's ----
  // Clicks the middle of `widget`, which lies in another toplevel of the
  // host (the speech box): from then on that window's input is counted
  // like the main window's, so keys typed into it are waited for as well.
  void clickWidget(GtkWidget* widget);
  // A key that closes the window it is typed into (Return in the speech
  // box): waited for until pressed, since its release lands elsewhere.
  void pressKeyInClosingWindow(unsigned long keysym);

  // What the X server shows of the window's screen area.
  platform::Image::Ptr screenshot();

  // The middle of the page element with id `id` in `web`'s page, in window
  // points (the page asked through the engine's script path).
  static platform::Point centreOfElement(platform::WebView& web, const std::string& id);
  // Whether a press at `p` (window points) would reach the engine of
  // `web`: its widget shown, laid out there and the topmost under `p`.
  bool pageTakesPressAt(platform::WebView& web, platform::Point p);
  // Clicks the middle of the page element `id` once the engine would take
  // the click there. A page comes back into the window after a screen that
  // covered it goes: the engine's widget is shown then and laid out at the
  // next frame, and a click before that lands on the window under it.
  void clickElement(platform::WebView& web, const std::string& id);

  std::unique_ptr<host::DesktopHost> desktop;
  platform::Window::Ptr window;

  // How long scripts may take in these tests (seconds).
  static constexpr double kTestScriptTimeout = 15;

 private:
  double usualScriptTimeout_ = host::WebKitBackend::scriptTimeout();
  platform::Point toRoot(platform::Point p);
  // The middle of `widget` on the X server's screen.
  platform::Point rootCentreOf(GtkWidget* widget);
  // Counts the input GTK hands `root` (a toplevel) in seen_.
  void countInputOf(GtkWidget* root);
  void sync();
  // Input GTK has handed the window so far (see HostFixture.cpp).
  struct InputSeen;
  std::shared_ptr<InputSeen> seen_;
  // Turns the loop until `counted` has moved past `before`: the input just
  // sent has been given to the window.
  void waitForInput(const uint64_t& counted, uint64_t before, const char* what);
};

// Share of pixels that differ by more than `tolerance` in any channel;
// also writes both images (and a difference) under the sandbox when they
// differ, for a look.
double differingShare(const platform::Image& a, const platform::Image& b, int tolerance = 2);

}  // namespace nimbra::test
