#include "tests/host/HostFixture.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/WebKitBackend.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Color.h"
#include "platform/device/CalendarAccess.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {

using platform::Point;

namespace {

pid_t gServer = 0;

void stopServer() {
  if (gServer > 0) {
    kill(gServer, SIGTERM);
    waitpid(gServer, nullptr, 0);
    gServer = 0;
  }
}

Display* xDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// The UTF-8 text as code points.
std::vector<uint32_t> codePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

// The desktop's folders of the test process, with its programs for links,
// made before anything reads them: GLib reads XDG_DATA_HOME and
// XDG_CONFIG_HOME once and keeps its list of programs, so a test that
// changed them later would only be seen when it ran first. They outlive
// every test's sandbox, as GTK keeps writing to them.
struct DesktopPrograms {
  std::string root;
  DesktopPrograms() {
    char pattern[] = "/tmp/nimbra-host-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root = pattern;
    const std::string dialer = root + "/bin/dialer";
    const std::string opened = root + "/opened.txt";
    // Plain files (before main nothing of the platform is set up); a write
    // that fails leaves the links test without a dialer, which it reports.
    auto write = [](const std::string& path, const std::string& text, mode_t mode) {
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
      std::ofstream(path) << text;
      ::chmod(path.c_str(), mode);
    };
    write(dialer, "#!/bin/sh\necho \"$1\" >> '" + opened + "'\n", 0755);
    auto program = [&](const std::string& name, const std::string& exec, const std::string& types) {
      write(root + "/xdg-data/applications/nimbra-test-" + name + ".desktop",
            "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + " %u\nMimeType=" + types +
                ";\nNoDisplay=true\n",
            0644);
    };
    // Calls and plain-text files reach the recording program.
    program("dialer", dialer, "x-scheme-handler/tel");
    program("viewer", dialer, "text/plain");
    write(root + "/xdg-config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/tel=nimbra-test-dialer.desktop\n"
          "text/plain=nimbra-test-viewer.desktop\n",
          0644);
    setenv("XDG_DATA_HOME", (root + "/xdg-data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/xdg-config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/xdg-cache").c_str(), 1);
  }
  ~DesktopPrograms() {
    if (!root.empty()) std::filesystem::remove_all(root);
  }
};
DesktopPrograms gDesktopPrograms;

}  // namespace

std::string desktopLinksOpened() { return gDesktopPrograms.root + "/opened.txt"; }

namespace {

struct SpawnedServer {
  std::string command;
  std::string outputFile;
  std::string ended;  // how it ended, once it has
};
std::map<pid_t, SpawnedServer>& spawnedServers() {
  static std::map<pid_t, SpawnedServer> servers;
  return servers;
}

}  // namespace

pid_t spawnServer(const std::vector<std::string>& args, int keepFd, const std::string& outputDir) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  std::string command;
  for (auto& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
    command += (command.empty() ? "" : " ") + a;
  }
  argv.push_back(nullptr);
  // Opened before the fork, so a sandbox that cannot take the file is
  // said here and not lost in the child.
  const std::string dir = outputDir.empty() ? platform::fs::join(sandboxRoot(), "servers") : outputDir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  static int started = 0;
  const std::string output =
      platform::fs::join(dir, platform::fs::lastComponent(args[0]) + "-" + std::to_string(++started) + ".log");
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) ADD_FAILURE() << "cannot keep the output of " << args[0] << " in " << output << ": " << std::strerror(errno);
  pid_t pid = fork();
  if (pid == 0) {
    // The server goes when the test process goes, however it ends, and
    // holds none of the test's output open: ctest waits for the output to
    // close.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out >= 0 ? out : null, 1);
    dup2(out >= 0 ? out : null, 2);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keepFd) close(fd);
    execvp(argv[0], argv.data());
    dprintf(2, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  if (out >= 0) close(out);
  adoptChild(pid);  // ended with a case stopped at its time limit too
  if (pid > 0) spawnedServers()[pid] = SpawnedServer{command, output, ""};
  return pid;
}

bool serverRunning(pid_t pid) {
  auto it = spawnedServers().find(pid);
  if (it == spawnedServers().end()) return false;
  if (!it->second.ended.empty()) return false;
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return true;
  it->second.ended = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                       : "ended by signal " + std::to_string(WTERMSIG(status));
  return false;
}

std::string serverOutput(pid_t pid) {
  auto it = spawnedServers().find(pid);
  if (it == spawnedServers().end()) return "(no server " + std::to_string(pid) + " was started here)";
  const std::string state = serverRunning(pid) ? "still running" : it->second.ended;
  std::ifstream in(it->second.outputFile);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return "\n`" + it->second.command + "` (" + state + ") wrote to " + it->second.outputFile + ":\n" +
         (text.empty() ? std::string("(nothing)") : text);
}

void useVirtualDisplay() {
  static bool started = false;
  if (started) return;
  started = true;
  // Never a developer's own desktop: the tests move the pointer. The
  // server serves every test of the process, so what it writes is kept
  // beside the process's desktop folders rather than in one test's sandbox.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string fd = std::to_string(fds[1]);
  gServer = spawnServer({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1280x24", "-nolisten",
                         "tcp", "-noreset"},
                        fds[1], gDesktopPrograms.root);
  int rc = gServer > 0 ? 0 : -1;
  close(fds[1]);
  ASSERT_EQ(rc, 0) << "Xvfb could not be started (scripts/install-deps installs it)";
  std::atexit(&stopServer);
  // Xvfb writes its display number once it accepts clients (and closes its
  // end when it ends without one).
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start" << serverOutput(gServer);
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  // No accessibility bus or session bus on a test machine.
  setenv("GTK_A11Y", "none", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  // GTK's own files (recently chosen files, caches) go to the process's
  // desktop folders (DesktopPrograms), not to the home of whoever runs the
  // tests.
  // Input methods of the developer's desktop would take keys away.
  setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  // Xvfb has no graphics card: GL would run on the software rasteriser,
  // slower than drawing with cairo, and GTK loads and unloads that driver
  // while it probes for GL. The unloaded driver's thread-local slot is
  // left behind, and the leak checker of a sanitized build crashes on it
  // when it scans the threads at exit. The window's pixels are the same.
  setenv("GDK_DEBUG", "gl-disable", 0);
}

// What GTK has handed the window so far, counted as each event is
// dispatched to it; the window's screens take an event in that same
// dispatch. The X server queues the input at once, but on a loaded machine
// the loop may take a while to dispatch it, and a check made right after
// the input would look at a window that has not had it yet: the input
// helpers wait for their own events to be counted instead.
struct HostFixture::InputSeen {
  uint64_t presses = 0, releases = 0, scrolls = 0;
  std::map<unsigned, uint64_t> keyPresses, keyReleases;  // by key code

  static gboolean event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
    auto* seen = static_cast<InputSeen*>(self);
    switch (gdk_event_get_event_type(event)) {
      case GDK_BUTTON_PRESS: ++seen->presses; break;
      case GDK_BUTTON_RELEASE: ++seen->releases; break;
      case GDK_SCROLL: ++seen->scrolls; break;
      case GDK_KEY_PRESS: ++seen->keyPresses[gdk_key_event_get_keycode(event)]; break;
      case GDK_KEY_RELEASE: ++seen->keyReleases[gdk_key_event_get_keycode(event)]; break;
      default: break;
    }
    return FALSE;  // only counted: the window goes on to handle it
  }
};

void HostFixture::waitForInput(const uint64_t& counted, uint64_t before, const char* what) {
  EXPECT_TRUE(waitUntil([&] { return counted > before; }, 60)) << what << " never reached the window";
}

void HostFixture::SetUp() {
  useVirtualDisplay();
  ASSERT_TRUE(host::DesktopHost::displayAvailable());
  desktop = std::make_unique<host::DesktopHost>(host::HostOptions{scale, "Nimbra test"});
  ASSERT_TRUE(desktop->start().ok());
  // The host asks for the calendar in the window, and a logged-in home asks
  // at its first refresh: these tests start with the question answered
  // "Don't Allow", as the calendar was before there was a question, and a
  // test of the question forgets the answer. A fixture that answered
  // before keeps its answer.
  if (platform::CalendarAccess::authorizationStatus() == platform::CalendarAuthorization::NotDetermined)
    platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Deny);
  // A loaded test machine (or a sanitized build) can take longer than the
  // client's few seconds to answer a script; only the test of the time-out
  // itself wants it short.
  host::WebKitBackend::setScriptTimeout(kTestScriptTimeout);
  window = platform::Window::make();
  window->setBackgroundColor(platform::Color::white());
  window->makeKeyAndVisible();
  desktop->show();
  // Counted at the top of the window before anything inside it handles
  // the event, so even input a page's engine takes is seen.
  seen_ = std::make_shared<InputSeen>();
  countInputOf(GTK_WIDGET(gtk_widget_get_root(desktop->window().canvas())));
  ASSERT_TRUE(waitUntil([&] {
    GtkWidget* canvas = desktop->window().canvas();
    return gtk_widget_get_mapped(canvas) && desktop->window().redrawCount() > 0;
  })) << "the window never showed";
  waitForPaint();
}

void HostFixture::TearDown() {
  host::WebKitBackend::setScriptTimeout(usualScriptTimeout_);
  window.reset();
  desktop.reset();
}

bool HostFixture::waitUntil(const std::function<bool()>& done, double timeout) {
  return desktop->runUntil(done, scaledWait(timeout));
}

void HostFixture::pump(double seconds) {
  desktop->runUntil([] { return false; }, seconds);
}

void HostFixture::waitForPaint() {
  GtkWidget* canvas = desktop->window().canvas();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(canvas);
  ASSERT_NE(clock, nullptr);
  // Two frames: the one that draws the latest picture and the next, so the
  // first has reached the X server.
  int painted = 0;
  gulong id = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer n) {
                                 ++*static_cast<int*>(n);
                               }),
                               &painted);
  desktop->window().look();
  gtk_widget_queue_draw(canvas);
  EXPECT_TRUE(waitUntil([&] {
    if (painted == 1) gtk_widget_queue_draw(canvas);
    return painted >= 2;
  }));
  g_signal_handler_disconnect(clock, id);
  sync();
}

void HostFixture::sync() {
  XSync(xDisplay(), False);
  pump(0.02);
}

Point HostFixture::toRoot(Point p) {
  GtkWidget* canvas = desktop->window().canvas();
  GtkNative* native = gtk_widget_get_native(canvas);
  double wx = 0, wy = 0;
  gtk_widget_translate_coordinates(canvas, GTK_WIDGET(native), 0, 0, &wx, &wy);
  double nx = 0, ny = 0;
  gtk_native_get_surface_transform(native, &nx, &ny);
  Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(xDisplay(), xid, DefaultRootWindow(xDisplay()), static_cast<int>(wx + nx),
                        static_cast<int>(wy + ny), &rx, &ry, &child);
  double s = desktop->window().scale();
  return Point(rx + p.x * s, ry + p.y * s);
}

void HostFixture::countInputOf(GtkWidget* root) {
  static const char* const kCounted = "nimbra-test-input-counted";
  if (g_object_get_data(G_OBJECT(root), kCounted)) return;
  g_object_set_data(G_OBJECT(root), kCounted, seen_.get());
  GtkEventController* counter = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(counter, GTK_PHASE_CAPTURE);
  g_signal_connect(counter, "event", G_CALLBACK(InputSeen::event), seen_.get());
  gtk_widget_add_controller(root, counter);
}

Point HostFixture::rootCentreOf(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  graphene_point_t middle = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(widget)) / 2,
                                                static_cast<float>(gtk_widget_get_height(widget)) / 2);
  graphene_point_t inNative;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &middle, &inNative)) inNative = middle;
  double nx = 0, ny = 0;
  gtk_native_get_surface_transform(native, &nx, &ny);
  Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(xDisplay(), xid, DefaultRootWindow(xDisplay()), static_cast<int>(inNative.x + nx),
                        static_cast<int>(inNative.y + ny), &rx, &ry, &child);
  return Point(rx, ry);
}

void HostFixture::clickWidget(GtkWidget* widget) {
  ASSERT_TRUE(widget && gtk_widget_get_mapped(widget)) << "nothing shown to click";
  countInputOf(GTK_WIDGET(gtk_widget_get_root(widget)));
  // The keys go to the window clicked, as a window manager gives them; when
  // it closes they follow the pointer again, back to the client's window.
  GtkNative* native = gtk_widget_get_native(widget);
  XSetInputFocus(xDisplay(), gdk_x11_surface_get_xid(gtk_native_get_surface(native)), RevertToPointerRoot,
                 CurrentTime);
  const Point at = rootCentreOf(widget);
  XTestFakeMotionEvent(xDisplay(), -1, static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)),
                       CurrentTime);
  sync();
  const uint64_t pressed = seen_->presses;
  XTestFakeButtonEvent(xDisplay(), 1, True, CurrentTime);
  sync();
  waitForInput(seen_->presses, pressed, "the press");
  pump(0.05);
  const uint64_t released = seen_->releases;
  XTestFakeButtonEvent(xDisplay(), 1, False, CurrentTime);
  sync();
  waitForInput(seen_->releases, released, "the release");
}

void HostFixture::moveTo(Point p) {
  Point r = toRoot(p);
  XTestFakeMotionEvent(xDisplay(), -1, static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                       CurrentTime);
  sync();
}

void HostFixture::press(Point p) {
  moveTo(p);
  const uint64_t before = seen_->presses;
  XTestFakeButtonEvent(xDisplay(), 1, True, CurrentTime);
  sync();
  waitForInput(seen_->presses, before, "the press");
}

void HostFixture::release(Point p) {
  moveTo(p);
  const uint64_t before = seen_->releases;
  XTestFakeButtonEvent(xDisplay(), 1, False, CurrentTime);
  sync();
  waitForInput(seen_->releases, before, "the release");
}

void HostFixture::click(Point p) {
  press(p);
  pump(0.05);  // held as long as a hand holds a click
  release(p);
}

void HostFixture::drag(Point from, Point to, int steps) {
  press(from);
  for (int i = 1; i <= steps; ++i) {
    double f = double(i) / steps;
    moveTo(Point(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
    pump(0.02);
  }
  release(to);
}

void HostFixture::wheel(Point p, int notches) {
  moveTo(p);
  unsigned button = notches > 0 ? 5 : 4;
  // The notches go out together, as a turn of the wheel does (a wait
  // between them could outlast the pause that ends a run of notches), and
  // then are waited for: GTK hands the window one event a notch.
  const uint64_t before = seen_->scrolls;
  const uint64_t sent = static_cast<uint64_t>(std::abs(notches));
  for (uint64_t i = 0; i < sent; ++i) {
    XTestFakeButtonEvent(xDisplay(), button, True, CurrentTime);
    XTestFakeButtonEvent(xDisplay(), button, False, CurrentTime);
  }
  sync();
  if (sent > 0) waitForInput(seen_->scrolls, before + sent - 1, "the wheel's notches");
}

void HostFixture::pressKey(unsigned long keysym, bool shift, bool control) {
  Display* d = xDisplay();
  KeyCode code = XKeysymToKeycode(d, keysym);
  ASSERT_NE(code, 0) << "no key for keysym " << keysym;
  KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
  KeyCode controlCode = XKeysymToKeycode(d, XK_Control_L);
  const uint64_t before = seen_->keyReleases[code];
  if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
  if (control) XTestFakeKeyEvent(d, controlCode, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (control) XTestFakeKeyEvent(d, controlCode, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
  sync();
  waitForInput(seen_->keyReleases[code], before, "the key");
}

void HostFixture::pressKeyInClosingWindow(unsigned long keysym) {
  Display* d = xDisplay();
  KeyCode code = XKeysymToKeycode(d, keysym);
  ASSERT_NE(code, 0) << "no key for keysym " << keysym;
  const uint64_t before = seen_->keyPresses[code];
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  sync();
  waitForInput(seen_->keyPresses[code], before, "the key");
}

void HostFixture::typeText(const std::string& utf8) {
  Display* d = xDisplay();
  // A key code without symbols to lend to each character in turn.
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(d, &minCode, &maxCode);
  int perCode = 0;
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
  int spare = 0;
  for (int code = maxCode; code >= minCode && !spare; --code) {
    bool empty = true;
    for (int k = 0; k < perCode; ++k)
      if (map[(code - minCode) * perCode + k] != NoSymbol) empty = false;
    if (empty) spare = code;
  }
  XFree(map);
  ASSERT_NE(spare, 0) << "no spare key code";
  for (uint32_t cp : codePoints(utf8)) {
    KeySym sym = cp < 0x100 ? cp : (0x01000000 | cp);
    KeySym syms[2] = {sym, sym};
    // The server tells every client of the new mapping before it sends
    // them the key below, and GDK reads its connection in order: the key
    // is translated with this character whenever the loop gets to it.
    XChangeKeyboardMapping(d, spare, 2, syms, 1);
    const uint64_t before = seen_->keyReleases[static_cast<unsigned>(spare)];
    XTestFakeKeyEvent(d, static_cast<unsigned>(spare), True, CurrentTime);
    XTestFakeKeyEvent(d, static_cast<unsigned>(spare), False, CurrentTime);
    sync();
    waitForInput(seen_->keyReleases[static_cast<unsigned>(spare)], before, "a typed character");
  }
  KeySym none[2] = {NoSymbol, NoSymbol};
  XChangeKeyboardMapping(d, spare, 2, none, 1);
  sync();
}

platform::Image::Ptr HostFixture::screenshot() {
  waitForPaint();
  Point origin = toRoot(Point(0, 0));
  double s = desktop->window().scale();
  auto size = desktop->window().size();
  int w = static_cast<int>(std::lround(size.width * s)), h = static_cast<int>(std::lround(size.height * s));
  Display* d = xDisplay();
  XImage* image = XGetImage(d, DefaultRootWindow(d), static_cast<int>(origin.x), static_cast<int>(origin.y),
                            static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return nullptr;
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned long px = XGetPixel(image, x, y);
      size_t i = (static_cast<size_t>(y) * w + x) * 4;
      rgba[i] = static_cast<unsigned char>((px >> 16) & 0xFF);
      rgba[i + 1] = static_cast<unsigned char>((px >> 8) & 0xFF);
      rgba[i + 2] = static_cast<unsigned char>(px & 0xFF);
      rgba[i + 3] = 255;
    }
  XDestroyImage(image);
  return platform::Image::fromRGBA(rgba, w, h, s);
}

Point HostFixture::centreOfElement(platform::WebView& web, const std::string& id) {
  std::string at = web.stringByEvaluatingJavaScript(
      "(function(){var r=document.getElementById('" + id +
      "').getBoundingClientRect();return (r.left+r.width/2)+','+(r.top+r.height/2);})()");
  auto comma = at.find(',');
  EXPECT_NE(comma, std::string::npos) << "no element '" << id << "' in the page: " << at;
  if (comma == std::string::npos) return Point(-1, -1);
  platform::Rect frame = web.convertRect(web.bounds(), nullptr);
  return Point(frame.minX() + std::stod(at.substr(0, comma)), frame.minY() + std::stod(at.substr(comma + 1)));
}

bool HostFixture::pageTakesPressAt(platform::WebView& web, Point p) {
  auto* engine = host::WebKitBackend::of(web);
  if (!engine || !engine->isShown()) return false;
  GtkWidget* canvas = desktop->window().canvas();
  GtkWidget* top = GTK_WIDGET(gtk_widget_get_native(canvas));
  const double s = desktop->window().scale();
  double x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(canvas, top, p.x * s, p.y * s, &x, &y)) return false;
  GtkWidget* hit = gtk_widget_pick(top, x, y, GTK_PICK_DEFAULT);
  return hit && (hit == engine->box() || gtk_widget_is_ancestor(hit, engine->box()));
}

void HostFixture::clickElement(platform::WebView& web, const std::string& id) {
  Point at;
  // The element's place is asked again each time: the page may still be
  // laid out anew as it comes back.
  if (!waitUntil([&] { return pageTakesPressAt(web, at = centreOfElement(web, id)); }, 60)) {
    auto* engine = host::WebKitBackend::of(web);
    FAIL() << "the page never took a click on '" << id << "' at " << at.x << "," << at.y
           << (engine && engine->isShown() ? " (its engine is shown, something else lies there)"
                                           : " (its engine is not shown)");
  }
  click(at);
}

// ---- Another program on the display ----

struct OtherProgram::X {
  Display* display = nullptr;
  Window window = 0;
  Atom clipboard = 0, utf8 = 0, targets = 0, plain = 0, text = 0, property = 0;
  std::string owned;
  std::vector<XSelectionRequestEvent> held;
};

OtherProgram::OtherProgram() : x_(std::make_unique<X>()) {
  x_->display = XOpenDisplay(nullptr);
  if (!x_->display) {
    ADD_FAILURE() << "the other program cannot open the display";
    return;
  }
  Display* d = x_->display;
  x_->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  x_->clipboard = XInternAtom(d, "CLIPBOARD", False);
  x_->utf8 = XInternAtom(d, "UTF8_STRING", False);
  x_->targets = XInternAtom(d, "TARGETS", False);
  x_->plain = XInternAtom(d, "text/plain;charset=utf-8", False);
  x_->text = XInternAtom(d, "TEXT", False);
  x_->property = XInternAtom(d, "NIMBRA_OTHER_PROGRAM", False);
  XFlush(d);
}

OtherProgram::~OtherProgram() {
  if (!x_->display) return;
  XDestroyWindow(x_->display, x_->window);
  XCloseDisplay(x_->display);
}

void OtherProgram::askClipboard() {
  if (!x_->display) return;
  received.reset();
  XConvertSelection(x_->display, x_->clipboard, x_->utf8, x_->property, x_->window, CurrentTime);
  XFlush(x_->display);
}

void OtherProgram::ownClipboard(const std::string& text) {
  if (!x_->display) return;
  x_->owned = text;
  XSetSelectionOwner(x_->display, x_->clipboard, x_->window, CurrentTime);
  XFlush(x_->display);
  if (XGetSelectionOwner(x_->display, x_->clipboard) != x_->window) ADD_FAILURE() << "the clipboard was not taken";
}

int OtherProgram::heldRequests() const { return static_cast<int>(x_->held.size()); }

namespace {

void answerRequest(OtherProgram::X& x, const XSelectionRequestEvent& request);

}  // namespace

void OtherProgram::answerHeld() {
  auto held = std::move(x_->held);
  x_->held.clear();
  for (const auto& request : held) answerRequest(*x_, request);
  if (x_->display) XFlush(x_->display);
}

bool OtherProgram::serve() {
  Display* d = x_->display;
  if (!d) return true;
  while (XPending(d)) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == SelectionNotify && event.xselection.requestor == x_->window) {
      if (event.xselection.property == None) {
        received = "";
        continue;
      }
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(d, x_->window, x_->property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                         &after, &data);
      received = data ? std::string(reinterpret_cast<char*>(data), items) : std::string();
      if (data) XFree(data);
    } else if (event.type == SelectionRequest) {
      if (holdAnswers) x_->held.push_back(event.xselectionrequest);
      else answerRequest(*x_, event.xselectionrequest);
    }
  }
  XFlush(d);
  return true;
}

namespace {

void answerRequest(OtherProgram::X& x, const XSelectionRequestEvent& request) {
  XSelectionEvent answer{};
  answer.type = SelectionNotify;
  answer.display = request.display;
  answer.requestor = request.requestor;
  answer.selection = request.selection;
  answer.target = request.target;
  answer.time = request.time;
  answer.property = request.property ? request.property : request.target;
  if (request.target == x.targets) {
    const Atom offered[] = {x.targets, x.utf8, x.plain, x.text, XA_STRING};
    XChangeProperty(x.display, request.requestor, answer.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 5);
  } else if (request.target == x.utf8 || request.target == x.plain || request.target == x.text ||
             request.target == XA_STRING) {
    XChangeProperty(x.display, request.requestor, answer.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(x.owned.data()), static_cast<int>(x.owned.size()));
  } else {
    answer.property = None;
  }
  XSendEvent(x.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
}

}  // namespace

double differingShare(const platform::Image& a, const platform::Image& b, int tolerance) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 1.0;
  size_t differing = 0, total = static_cast<size_t>(a.pixelWidth()) * a.pixelHeight();
  std::vector<unsigned char> diff(total * 4, 0);
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x) {
      auto p = a.pixel(x, y), q = b.pixel(x, y);
      int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      size_t i = (static_cast<size_t>(y) * a.pixelWidth() + x) * 4;
      diff[i + 3] = 255;
      if (d > tolerance) {
        ++differing;
        diff[i] = 255;
      }
    }
  if (differing > 0) {
    std::string dir = sandboxRoot();
    a.writePng(platform::fs::join(dir, "compare-a.png"));
    b.writePng(platform::fs::join(dir, "compare-b.png"));
    platform::Image::fromRGBA(diff, a.pixelWidth(), a.pixelHeight())->writePng(
        platform::fs::join(dir, "compare-diff.png"));
  }
  return double(differing) / double(total);
}

}  // namespace nimbra::test
