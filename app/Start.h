#pragma once
// Starting the client: what the command line asks for, the start on an
// application object (shared by every host), and the headless run.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace platform {
class Application;
}

namespace nimbra {
class AppDelegate;
}
namespace nimbra::app {

struct StartOptions {
  // Long enough for the splash to hand over to the login screen (1.0 s)
  // and for that push to end (0.35 s).
  static constexpr double kDefaultRenderAfter = 2.0;

  // --render FILE: write the key window to FILE as PNG and quit.
  std::optional<std::string> renderPath;
  // --after S: how long the client runs before the picture is taken.
  double renderAfter = kDefaultRenderAfter;
  // --push FILE: the client starts as if opened from this remote
  // notification (a JSON object).
  std::optional<std::string> pushPayloadFile;
  // --headless: no window even when a display is there.
  bool headless = false;
  // --demo: the demo server runs in the client's process.
  bool demo = false;
  // --scale 1|2: pixels per point of the desktop window.
  double scale = 1;
  // --help or -h: the usage goes to standard output and nothing starts.
  bool help = false;
};

// The options of `args` (without the program name); a failure names the
// argument that is wrong.
[[nodiscard]] platform::Result<StartOptions> parseStartOptions(const std::vector<std::string>& args);
extern const char* const kUsage;

// The launch options of `options`: the start payload when one was given.
[[nodiscard]] platform::Result<platform::Value> launchOptionsFor(const StartOptions& options);

// Starts the client on `app`, on the main thread: the services are wired,
// the device answers registrations with its push token, AppDelegate becomes
// the application's delegate and the application launches (and becomes
// active) with `launchOptions`. Answers the delegate.
std::shared_ptr<AppDelegate> startClient(platform::Application& app, const platform::Value& launchOptions);

// The headless client on the real clock: starts it and runs the main loop,
// delivering payloads dropped into the push inbox. With a render path it
// runs for `renderAfter` seconds, writes the key window and answers 0 when
// the picture was written; otherwise it runs until SIGINT or SIGTERM.
int runHeadless(const StartOptions& options);

// Whether the client is to run in a window: not asked to stay headless, no
// picture to write, and a display named in the environment (DISPLAY or
// WAYLAND_DISPLAY). Whether one can really be opened only the desktop host
// knows.
bool wantsDesktop(const StartOptions& options);

// How a program runs the client in a window. nimbra has none (it links no
// desktop library); nimbra-desktop has the desktop host (app/desktop).
struct DesktopRun {
  // Whether a window opens for these options; null: never.
  bool (*opens)(const StartOptions&) = nullptr;
  // Runs the client in the window until it is closed; answers the exit status.
  int (*run)(const StartOptions&) = nullptr;
};
DesktopRun desktopRun();
// Sets what the desktop's web engine reads from the environment (how its
// processes run at rest): first thing in nimbra-desktop's main, before any
// thread runs, since the environment is not to change under them.
void prepareDesktopProcess();

// How a program starts --demo's server: answers what keeps it running for
// the program's run, or null when it did not start (the reason printed).
// Only programs that link the demo server (app/demo) have one; nimbra
// hands --demo over to nimbra-desktop, which does.
using DemoStart = std::shared_ptr<void> (*)();

// A program's whole run on `args` (without the program name): refuses a
// bad command line (2, with the usage), starts the demo server through
// `demo` when asked (1 when the program has none or it did not start),
// then the client in a window through `desktop` when one opens, headless
// otherwise. Answers the exit status.
int runProgram(const std::vector<std::string>& args, const DesktopRun& desktop, DemoStart demo = nullptr);


}  // namespace nimbra::app
