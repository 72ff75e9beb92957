#include "app/Start.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/Wiring.h"
#include "platform/base/BackgroundWork.h"
#include "platform/base/Files.h"
#include "platform/base/NetworkReport.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Push.h"
#include "platform/graphics/FontWarmUp.h"
#include "platform/ui/Application.h"
#include "platform/ui/Render.h"
#include "shell/AppDelegate.h"

namespace nimbra::app {

const char* const kUsage =
    "usage: nimbra [--demo] [--headless] [--scale 1|2] [--render FILE [--after SECONDS]] [--push PAYLOAD.json]\n"
    "  --help         this text\n"
    "  --demo         run the demo server in this process and use it when no server is set up\n"
    "  --headless     no window, even when a display is there (also without a display)\n"
    "  --scale N      pixels per point of the window: 1 (320 x 568) or 2 (640 x 1136)\n"
    "  --render FILE  run SECONDS (default 2), write the screen to FILE as PNG, quit (headless)\n"
    "  --push FILE    start as if opened from the remote notification in FILE\n"
    "Remote notifications dropped as *.json into <NIMBRA_HOME>/Library/Push/ arrive while it runs.\n"
    "Settings from the environment:\n"
    "  NIMBRA_HOME         where the client keeps its data (default ~/.local/share/nimbra)\n"
    "  NIMBRA_LOCATION     the computer's position for signing in, \"latitude,longitude\" in degrees\n"
    "                      (e.g. 39.9841,116.3075); without it signing in says there is no position\n"
    "  NIMBRA_LOCATION_SERVICES=off  location services switched off\n"
    "  NIMBRA_LOCATION_AUTH=denied   the position refused to the client\n"
    "  NIMBRA_UPDATE_HOST  host[:port] asked by \"Check for updates\" (the demo's address with --demo)\n"
    "  NIMBRA_BIOMETRICS   accept or refuse: a fingerprint sensor that answers so (default none)\n"
    "  NIMBRA_AUDIO_INPUT  a WAV file the microphone hears (without it there is no microphone)\n"
    "  NIMBRA_CAMERA=on    a camera, which takes NIMBRA_CAMERA_PICTURE (an image file; drawn scenery without)\n"
    "  NIMBRA_PHOTOS       the folder of the photo library (default <NIMBRA_HOME>/Media/Photos)\n"
    "  NIMBRA_CALENDAR_ACCESS  grant or deny: overrides the remembered answer to the calendar question\n"
    "  NIMBRA_DEMO_CHAT_HOST  with --demo: the chat server the demo's configuration enables (\"host|true\")\n"
    "  NIMBRA_CHAT_CA_FILE    a CA the chat connection trusts besides the system's (PEM)\n"
    "  NIMBRA_CHAT_PORT       the chat server's port (default 5222)\n";

platform::Result<StartOptions> parseStartOptions(const std::vector<std::string>& args) {
  StartOptions options;
  bool afterGiven = false;
  auto refuse = [](const std::string& why) {
    return platform::Error(platform::Error::Code::RefusedInput, why);
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--scale") {
      if (!hasValue) return refuse(arg + " needs a value");
      const std::string& value = args[++i];
      if (value != "1" && value != "2") return refuse("--scale is 1 or 2, not \"" + value + "\"");
      options.scale = value == "2" ? 2 : 1;
    } else if (arg == "--render" || arg == "--after" || arg == "--push") {
      if (!hasValue) return refuse(arg + " needs a value");
      const std::string& value = args[++i];
      if (arg == "--render") {
        options.renderPath = value;
      } else if (arg == "--push") {
        options.pushPayloadFile = value;
      } else {
        char* end = nullptr;
        double seconds = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !(seconds >= 0) || seconds > 24 * 3600)
          return refuse("--after needs a number of seconds, not \"" + value + "\"");
        options.renderAfter = seconds;
        afterGiven = true;
      }
    } else {
      return refuse("unknown argument \"" + arg + "\"");
    }
  }
  if (afterGiven && !options.renderPath) return refuse("--after goes with --render");
  return options;
}

platform::Result<platform::Value> launchOptionsFor(const StartOptions& options) {
  if (!options.pushPayloadFile) return platform::Value::object();
  return platform::PushService::launchOptionsWithPayloadFile(*options.pushPayloadFile);
}

std::shared_ptr<AppDelegate> startClient(platform::Application& app, const platform::Value& launchOptions) {
  // The fonts load on a thread of their own while the splash shows, so the
  // login's first text measurement finds them ready.
  platform::warmUpFonts();
  wireServices();
  platform::PushService::install(app);
  // Logins waiting for their back-off try again when the network changes.
  if (auto report = platform::NetlinkReport::open())
    platform::NetworkReport::install(*report);
  else
    std::fprintf(stderr, "nimbra: network changes go unnoticed: %s\n", report.error().describe().c_str());
  auto delegate = std::make_shared<AppDelegate>();
  app.setDelegate(delegate);
  (void)app.launch(launchOptions);  // the delegate's launch always answers true
  return delegate;
}

namespace {

// How long the end waits for the background queues (seconds).
constexpr double kBackgroundEndWait = 10.0;

// Where SIGINT and SIGTERM are told: an eventfd a thread sleeps on, so the
// loop is stopped as the signal comes and nothing looks for one meanwhile.
std::atomic<int> gStopSignal{-1};
void requestStop(int) {
  const int fd = gStopSignal.load();
  if (fd < 0) return;
  const uint64_t one = 1;
  (void)!::write(fd, &one, sizeof one);  // async-signal-safe; a full counter has been told already
}

// While it lives, SIGINT and SIGTERM stop `loop` (as Ctrl-C and a
// shutdown end the headless client).
class StopOnSignal {
 public:
  explicit StopOnSignal(platform::MainLoop& loop) : fd_(::eventfd(0, EFD_CLOEXEC)) {
    if (fd_ < 0) {
      std::perror("nimbra: no way to hear SIGINT and SIGTERM");
      return;
    }
    gStopSignal = fd_;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    waiter_ = std::thread([this, &loop] {
      uint64_t told = 0;
      while (::read(fd_, &told, sizeof told) < 0 && errno == EINTR) {
      }
      if (!ending_) loop.stop();
    });
  }
  ~StopOnSignal() {
    if (fd_ < 0) return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    gStopSignal = -1;
    ending_ = true;
    const uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
    waiter_.join();
    ::close(fd_);
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  int fd_;
  std::atomic<bool> ending_{false};
  std::thread waiter_;
};

}  // namespace

bool wantsDesktop(const StartOptions& options) {
  auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  return !options.headless && !options.renderPath && (named("DISPLAY") || named("WAYLAND_DISPLAY"));
}

int runProgram(const std::vector<std::string>& args, const DesktopRun& desktop, DemoStart demoStart) {
  auto options = parseStartOptions(args);
  if (!options) {
    std::fprintf(stderr, "nimbra: %s\n%s", options.error().message().c_str(), kUsage);
    return 2;
  }
  if (options->help) {
    std::printf("%s", kUsage);
    return 0;
  }
  // Without a window no toolkit looks fonts up beside the client's own
  // text, which needs only the bundled family.
  if (!desktop.opens || !wantsDesktop(*options)) platform::leaveSystemFontConfigUnread();
  platform::warmUpFonts();  // under way while the demo server starts, too
  std::shared_ptr<void> demo;
  if (options->demo) {
    if (!demoStart) {
      std::fprintf(stderr, "nimbra: --demo: this program has no demo server (nimbra-desktop has)\n");
      return 1;
    }
    demo = demoStart();
    if (!demo) return 1;
  }
  const int status =
      desktop.opens && desktop.run && desktop.opens(*options) ? desktop.run(*options) : runHeadless(*options);
  // The queues made for the whole run stay: what their jobs still do (a
  // picture stored, a record written) ends before the exit handlers destroy
  // what those jobs use. A job that never ends (one waiting on the stopped
  // main loop) only delays the end by the time-out.
  if (!platform::waitForBackgroundWork(kBackgroundEndWait))
    std::fprintf(stderr, "nimbra: background work was still running at the end\n");
  return status;
}

int runHeadless(const StartOptions& options) {
  auto launchOptions = launchOptionsFor(options);
  if (!launchOptions) {
    std::fprintf(stderr, "nimbra: %s\n", launchOptions.error().describe().c_str());
    return 2;
  }
  platform::MainLoop& loop = platform::MainLoop::shared();
  loop.bindToCurrentThread();
  platform::Application& app = platform::Application::shared();
  auto delegate = startClient(app, *launchOptions);
  auto inbox = platform::PushService::watchInbox(app);
  // The screens go before the process's static objects do: the view tree
  // leans on registries of its own that exit would destroy first.
  struct TearDown {
    platform::Application& app;
    ~TearDown() { app.setDelegate(nullptr); }
  } tearDown{app};

  if (options.renderPath) {
    (void)loop.runUntil([] { return false; }, options.renderAfter);  // runs the whole time on purpose
    auto window = app.keyWindow();
    auto picture = window ? platform::renderToImage(*window) : nullptr;
    const std::string png = picture ? picture->pngData() : std::string();
    if (png.empty()) {
      std::fprintf(stderr, "nimbra: could not draw the screen for %s\n", options.renderPath->c_str());
      return 1;
    }
    // The path a person named may be a pipe or a device (/dev/stdout):
    // written into, never replaced by a file.
    if (auto written = platform::fs::writeOutputFile(*options.renderPath, png); !written) {
      std::fprintf(stderr, "nimbra: %s\n", written.error().describe().c_str());
      return 1;
    }
    return 0;
  }

  {
    StopOnSignal stop(loop);
    loop.run();
  }
  inbox.cancel();
  app.terminate();
  return 0;
}

}  // namespace nimbra::app
