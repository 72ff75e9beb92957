// Starting the client: the command line, the start on the application
// object, and the nimbra program writing what it shows.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/Start.h"
#include "app/demo/Demo.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/device/Push.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "server/ServerHost.h"
#include "shell/AppDelegate.h"
#include "shell/LoginView.h"
#include "tests/support/FsyncCounter.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/MappedLibraries.h"
#include "tests/support/WaitScale.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

namespace {

using nimbra::app::StartOptions;
using nimbra::app::parseStartOptions;
namespace fs = platform::fs;

TEST(StartOptionsTest, TheCommandLineNamesWhatToRenderAndWhenAndAPayload) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> render;
    double after;
    std::optional<std::string> push;
  };
  const double standard = StartOptions::kDefaultRenderAfter;
  const Case cases[] = {
      {{}, std::nullopt, standard, std::nullopt},
      {{"--render", "out.png"}, "out.png", standard, std::nullopt},
      {{"--render", "out.png", "--after", "3.5"}, "out.png", 3.5, std::nullopt},
      {{"--after", "0", "--render", "out.png"}, "out.png", 0, std::nullopt},
      {{"--push", "p.json"}, std::nullopt, standard, "p.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto options = parseStartOptions(c.args);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->renderPath, c.render);
    EXPECT_EQ(options->renderAfter, c.after);
    EXPECT_EQ(options->pushPayloadFile, c.push);
  }
  const std::vector<std::string> refused[] = {
      {"--render"}, {"--after", "1"}, {"--render", "x.png", "--after", "soon"},
      {"--render", "x.png", "--after", "-1"}, {"--render", "x.png", "--after", "nan"}, {"--verbose"}, {"x.png"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_FALSE(parseStartOptions(args));
  }
}

TEST(StartOptionsTest, TheCommandLineChoosesTheHostTheScaleAndTheDemo) {
  auto plain = parseStartOptions({});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->headless);
  EXPECT_FALSE(plain->demo);
  EXPECT_EQ(plain->scale, 1);
  auto chosen = parseStartOptions({"--demo", "--scale", "2", "--headless"});
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->headless);
  EXPECT_TRUE(chosen->demo);
  EXPECT_EQ(chosen->scale, 2);
  // A picture is always taken headless.
  auto render = parseStartOptions({"--render", "x.png"});
  ASSERT_TRUE(render);
  EXPECT_FALSE(nimbra::app::wantsDesktop(*render));
  EXPECT_FALSE(nimbra::app::wantsDesktop(*chosen));
  EXPECT_FALSE(plain->help);
  for (const char* asked : {"--help", "-h"}) {
    auto help = parseStartOptions({"--demo", asked});
    ASSERT_TRUE(help) << asked;
    EXPECT_TRUE(help->help);
  }
  const std::vector<std::string> refused[] = {{"--scale"}, {"--scale", "3"}, {"--scale", "1.5"}};
  for (const auto& args : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_FALSE(parseStartOptions(args));
  }
}

TEST(StartOptionsTest, AWindowIsWantedOnlyWithADisplayNamedAndNeitherHeadlessNorAPicture) {
  // The headless program hands over to the desktop one on this answer alone.
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    ::unsetenv(name);
  }
  auto plain = parseStartOptions({});
  auto headless = parseStartOptions({"--headless"});
  auto render = parseStartOptions({"--render", "x.png"});
  ASSERT_TRUE(plain && headless && render);
  const struct {
    const char* display;
    const char* wayland;
    bool plainWants;
  } cases[] = {{nullptr, nullptr, false}, {":0", nullptr, true}, {nullptr, "wayland-0", true}, {"", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "(none)") + " / " + (c.wayland ? c.wayland : "(none)"));
    if (c.display) ::setenv("DISPLAY", c.display, 1);
    else ::unsetenv("DISPLAY");
    if (c.wayland) ::setenv("WAYLAND_DISPLAY", c.wayland, 1);
    else ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(nimbra::app::wantsDesktop(*plain), c.plainWants);
    EXPECT_FALSE(nimbra::app::wantsDesktop(*headless));
    EXPECT_FALSE(nimbra::app::wantsDesktop(*render));
  }
  for (const auto& s : saved) {
    if (s.value) ::setenv(s.name.c_str(), s.value->c_str(), 1);
    else ::unsetenv(s.name.c_str());
  }
}

// Whether the settings file holds the loopback demo at `port`.
bool savedAt(const std::string& port) {
  for (const auto& s : nimbra::Session::savedServers())
    if (s.serverIP == "127.0.0.1" && s.serverPort == port) return true;
  return false;
}

TEST(DemoServerTest, TheDemoBecomesTheServerOnlyWhereNoneOfThePersonsIsSetUp) {
  auto& data = nimbra::Session::current();
  unsetenv(nimbra::Session::kEnvCheckVersionHost);
  {
    // A first start: the demo is saved as the server, at its port, and
    // answers "Check for updates" too.
    auto demo = nimbra::app::startDemoServer();
    ASSERT_TRUE(demo);
    EXPECT_EQ(nimbra::Session::checkVersionHost(), "127.0.0.1:" + data.settings().serverPort());
    unsetenv(nimbra::Session::kEnvCheckVersionHost);
    EXPECT_EQ(data.settings().serverIP(), "127.0.0.1");
    EXPECT_NE(data.settings().serverPort(), "");
    EXPECT_TRUE(savedAt(data.settings().serverPort()));
    const std::string greeting = nimbra::app::demoGreeting(*demo);
    EXPECT_NE(greeting.find("http://127.0.0.1:" + data.settings().serverPort() + "/"), std::string::npos);
    EXPECT_NE(greeting.find("demo"), std::string::npos);
    EXPECT_NE(greeting.find("captcha (captcha 4739)"), std::string::npos) << greeting;
  }
  // The next start comes back at the same port, so the saved address
  // still reaches it.
  const std::string first = data.settings().serverPort();
  {
    auto demo = nimbra::app::startDemoServer();
    ASSERT_TRUE(demo);
    EXPECT_EQ(data.settings().serverPort(), first);
    EXPECT_TRUE(savedAt(first));
  }
  // The port was taken meanwhile: the demo takes another and saves it.
  {
    nimbra::server::HostOptions taken;
    taken.port = std::stoi(first);
    nimbra::server::ServerHost squatter([](const nimbra::server::Request&) { return nimbra::server::Reply{}; },
                                        taken);
    ASSERT_TRUE(squatter.start()) << squatter.error();
    auto demo = nimbra::app::startDemoServer();
    ASSERT_TRUE(demo);
    EXPECT_NE(data.settings().serverPort(), first);
    EXPECT_TRUE(savedAt(data.settings().serverPort()));
  }
  // A server the person set up is theirs.
  data.settings().setServerName("office");
  data.settings().setServerIP("oa.example.com");
  data.settings().setServerPort("443");
  ASSERT_TRUE(data.saveClientData());
  // (The start reads the saved settings again.)
  auto demo = nimbra::app::startDemoServer();
  ASSERT_TRUE(demo);
  EXPECT_EQ(data.settings().serverIP(), "oa.example.com");
  EXPECT_EQ(data.settings().serverPort(), "443");
  unsetenv(nimbra::Session::kEnvCheckVersionHost);
}

// A login saves the demo's entry again under a name of its own ("custom");
// the next run still knows the entry for the demo's, so the login screen
// shows the address the demo answers at, also after the demo had to move.
TEST(DemoServerTest, ALoginsRenamingOfTheEntryLeavesTheNextRunsAddressLive) {
  auto& data = nimbra::Session::current();
  data.settings().setServerIP("");
  ASSERT_TRUE(data.saveClientData());
  // What a login that remembers the person saves of the address it used.
  const auto aLoginSavesTheEntry = [&] {
    data.settings().setServerID("0");
    data.settings().setServerName("custom");
    data.login().setLoginID("demo");
    data.login().setLoginPassword("demo");
    data.login().setLoginRememberMe("1");
    ASSERT_TRUE(data.saveClientData());
  };
  const auto answersAtTheSavedAddress = [&](nimbra::app::DemoRun& demo) {
    EXPECT_EQ(data.settings().serverIP(), "127.0.0.1");
    EXPECT_NE(nimbra::app::demoGreeting(demo).find("http://127.0.0.1:" + data.settings().serverPort() + "/"),
              std::string::npos)
        << "the login screen shows port " << data.settings().serverPort() << " but the demo runs elsewhere";
  };
  std::string first;
  {
    auto demo = nimbra::app::startDemoServer();
    ASSERT_TRUE(demo);
    first = data.settings().serverPort();
  }
  aLoginSavesTheEntry();
  {
    auto demo = nimbra::app::startDemoServer();
    ASSERT_TRUE(demo);
    answersAtTheSavedAddress(*demo);
    EXPECT_EQ(data.settings().serverPort(), first) << "the demo came back elsewhere though its port was free";
  }
  aLoginSavesTheEntry();
  {
    nimbra::server::HostOptions taken;
    taken.port = std::stoi(first);
    nimbra::server::ServerHost squatter([](const nimbra::server::Request&) { return nimbra::server::Reply{}; },
                                        taken);
    ASSERT_TRUE(squatter.start()) << squatter.error();
    auto demo = nimbra::app::startDemoServer();
    ASSERT_TRUE(demo);
    answersAtTheSavedAddress(*demo);
  }
  unsetenv(nimbra::Session::kEnvCheckVersionHost);
}

TEST(StartClientTest, TheStartWiresTheServicesAndLaunchesTheDelegate) {
  platform::Application& app = platform::Application::shared();
  auto delegate = nimbra::app::startClient(app, platform::Value::object());
  ASSERT_TRUE(delegate);
  EXPECT_EQ(nimbra::AppDelegate::shared(), delegate);
  EXPECT_NE(nimbra::services::Registry::get<nimbra::services::IconBadge>(), nullptr);
  EXPECT_TRUE(platform::ClassRegistry::shared().has("TestViewController"));
  EXPECT_TRUE(platform::ClassRegistry::shared().has("ResetGesView"));
  EXPECT_TRUE(platform::ClassRegistry::shared().has("FingerprintVC"));
  ASSERT_TRUE(delegate->window());
  EXPECT_TRUE(delegate->window()->isKeyWindow());
  EXPECT_EQ(app.state(), platform::ApplicationState::Active);
  // The token is answered once it is stored, on the background writer's thread.
  EXPECT_TRUE(nimbra::test::waitFor(
      [] { return !nimbra::Session::current().identity().clientToken().empty(); }, nimbra::test::kHangGuard));
  EXPECT_EQ(nimbra::Session::current().identity().clientToken().size(), 64u) << "the device's token";
}

// A first start makes what it keeps (the device's id and push token, the
// first-launch defaults) and reaches its login screen without the main
// thread flushing the disk once: on a busy disk each flush costs
// milliseconds, all paid before the first frame.
// Starts the client and turns the main loop (the splash hands over after
// its second on the virtual clock) until the login screen is on top; an
// empty string then, else why it never came.
std::string startToTheLoginScreen(std::shared_ptr<nimbra::AppDelegate>& delegate) {
  platform::MainLoop& loop = platform::MainLoop::shared();
  delegate = nimbra::app::startClient(platform::Application::shared(), platform::Value::object());
  auto loginOnTop = [&] {
    auto nav = delegate->navigationController();
    return nav && std::dynamic_pointer_cast<nimbra::LoginView>(nav->topViewController()) != nullptr;
  };
  while (!loginOnTop()) {
    loop.drainMain();
    if (loginOnTop()) break;
    if (!platform::waitGlobalIdle(nimbra::test::scaledWait(30.0))) return "the background work never ended";
    if (loop.hasQueuedWork()) continue;
    const double next = loop.nextScheduledTime();
    if (next == platform::kDistantFuture) return "nothing left to bring the login screen";
    platform::Clock::advance(std::max(0.0, next - platform::Clock::now()));
  }
  return "";
}

TEST(StartClientTest, AFirstStartReachesItsLoginScreenWithoutFlushingOnTheMainThread) {
  const nimbra::test::MainThreadFsyncs fsyncs;
  std::shared_ptr<nimbra::AppDelegate> delegate;
  ASSERT_EQ(startToTheLoginScreen(delegate), "");
  EXPECT_EQ(fsyncs.count(), 0) << fsyncs.where();
  EXPECT_TRUE(nimbra::test::waitFor(
      [] { return !nimbra::Session::current().identity().clientToken().empty(); }, nimbra::test::kHangGuard));
  EXPECT_EQ(nimbra::Session::current().identity().clientToken().size(), 64u) << "registered with the device's token";

  // What was made lands all the same, and is what this run uses.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  EXPECT_EQ(fs::readFile(fs::join(fs::libraryDir(), "deviceid")), platform::Device::deviceId());
  auto token = platform::PushService::deviceToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(fs::readFile(platform::PushService::tokenPath()), std::string(token->begin(), token->end()));
}

// No database is opened before the login screen, so SQLite, opened by the
// first database, is not in the process yet. In a process of its own (the
// test program started again), so that earlier tests' databases do not count.
TEST(StartClientTest, AFirstStartReachesItsLoginScreenWithoutSqlite) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (nimbra::test::isLibraryMapped("libsqlite3")) std::exit(3);
        std::shared_ptr<nimbra::AppDelegate> delegate;
        if (const std::string why = startToTheLoginScreen(delegate); !why.empty()) {
          std::fprintf(stderr, "%s\n", why.c_str());
          std::exit(4);
        }
        std::exit(nimbra::test::isLibraryMapped("libsqlite3") ? 5 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StartClientTest, APayloadFileStartsTheClientAsIfOpenedFromIt) {
  const std::string file = fs::join(fs::tmpDir(), "push.json");
  ASSERT_TRUE(fs::writeFileAtomic(file, R"({"aps": {"alert": "New request"}, "module": "1", "detail": "42"})", 0600));
  StartOptions options;
  options.pushPayloadFile = file;
  auto launchOptions = nimbra::app::launchOptionsFor(options);
  ASSERT_TRUE(launchOptions);
  nimbra::app::startClient(platform::Application::shared(), *launchOptions);
  auto& push = nimbra::Session::current().push();
  EXPECT_EQ(push.resultPushMessage(), "New request");
  EXPECT_EQ(push.resultPushMessageDetail(), "42");

  options.pushPayloadFile = fs::join(fs::tmpDir(), "missing.json");
  EXPECT_FALSE(nimbra::app::launchOptionsFor(options));
}

// Runs the program with a home of its own; answers its exit status.
int runProgram(const std::string& home, const std::string& args) {
  const std::string command = "NIMBRA_HOME='" + home + "' '" NIMBRA_PROGRAM "' " + args + " 2>/dev/null";
  int status = nimbra::test::runShell(command);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramTest, RenderWritesWhatTheClientShowsOnceTheSplashHasHandedOver) {
  const std::string home = fs::join(nimbra::test::sandboxRoot(), "program");
  ASSERT_TRUE(fs::makeDir(home));
  const std::string png = fs::join(nimbra::test::sandboxRoot(), "screen.png");
  ASSERT_EQ(runProgram(home, "--render '" + png + "' --after 4"), 0);
  auto picture = platform::Image::fromFile(png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixelWidth(), 640);
  EXPECT_EQ(picture->pixelHeight(), 1136);

  // The login screen, once one is registered; the splash until then.
  nimbra::app::startClient(platform::Application::shared(), platform::Value::object());
  const bool loginRegistered = platform::ClassRegistry::shared().has(nimbra::services::classname::kLoginView);
  auto splash = platform::Image::named("bg_welcome.png");
  int same = 0;
  for (int i = 1; i < 8; ++i) {
    auto p = picture->pixel(640 * i / 8, 1136 * i / 8), q = splash->pixel(640 * i / 8, 1136 * i / 8);
    same += p.r == q.r && p.g == q.g && p.b == q.b;
  }
  if (loginRegistered) {
    EXPECT_LT(same, 7) << "the login screen, not the splash";
  } else {
    EXPECT_EQ(same, 7) << "without a login screen the splash stays";
  }
  EXPECT_TRUE(fs::exists(fs::join(home, "Library/pushtoken"))) << "registered for remote notifications";
}

// nimbra has no demo server of its own: --demo hands the run over to
// nimbra-desktop, which starts the demo in the same process and, asked to
// stay headless, draws as nimbra would have.
TEST(ProgramTest, DemoOnTheHeadlessProgramRunsTheDemoServer) {
  const std::string home = fs::join(nimbra::test::sandboxRoot(), "program");
  ASSERT_TRUE(fs::makeDir(home));
  const std::string png = fs::join(nimbra::test::sandboxRoot(), "demo.png");
  const std::string said = fs::join(nimbra::test::sandboxRoot(), "said.txt");
  ASSERT_EQ(runProgram(home, "--headless --demo --render '" + png + "' --after 0 >'" + said + "'"), 0);
  const std::string greeting = fs::readFile(said).value_or("");
  EXPECT_EQ(greeting.rfind("Demo server: http://127.0.0.1:", 0), 0u) << greeting;
  EXPECT_NE(greeting.find("Accounts"), std::string::npos) << greeting;
  auto picture = platform::Image::fromFile(png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixelWidth(), 640);
}

// `--render` to a path that names no file: run as root, a rename over
// the null device made it a plain file and broke every program of the
// machine. A named pipe gets the picture and a device takes it, each
// staying what it was; a socket is refused with its reason, left as it is.
// (The device is made in the test's own folder, by root only.)
TEST(ProgramTest, RenderWritesIntoAPipeOrADeviceAndNeverReplacesIt) {
  const std::string home = fs::join(nimbra::test::sandboxRoot(), "program");
  ASSERT_TRUE(fs::makeDir(home));
  const std::string dir = fs::join(nimbra::test::sandboxRoot(), "nodes");
  ASSERT_TRUE(fs::makeDir(dir));
  auto nodeOf = [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? std::make_tuple(st.st_mode & S_IFMT, st.st_rdev, st.st_ino)
                                           : std::make_tuple(mode_t{0}, dev_t{0}, ino_t{0});
  };

  const std::string pipe = fs::join(dir, "pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string spare = fs::join(dir, "pipe-spare");
  ASSERT_EQ(::link(pipe.c_str(), spare.c_str()), 0);
  const auto pipeBefore = nodeOf(pipe);
  // The reader is there before the program opens the pipe (one that
  // nobody reads is refused, below). It reads until a writer that came
  // closes its end.
  const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(readEnd, 0);
  std::string received;
  std::thread reader([&] {
    char chunk[8192];
    for (;;) {
      pollfd ready{readEnd, POLLIN, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) break;
      const ssize_t n = ::read(readEnd, chunk, sizeof chunk);
      if (n > 0) received.append(chunk, static_cast<size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    ::close(readEnd);
  });
  const int status = runProgram(home, "--headless --render '" + pipe + "' --after 0");
  // A program that never opened the pipe leaves the reader waiting: a
  // writer that comes and goes through the pipe's second name ends it.
  if (int fd = ::open(spare.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
  reader.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(nodeOf(pipe), pipeBefore) << "still the pipe";
  ASSERT_GT(received.size(), 8u);
  EXPECT_EQ(received.substr(1, 3), "PNG");

  // A pipe nobody reads is refused with the reason: the open used to wait
  // for a reader for ever. (The guard only stops a hang.)
  const std::string unread = fs::join(dir, "unread");
  ASSERT_EQ(::mkfifo(unread.c_str(), 0600), 0);
  const std::string saidUnread = fs::join(dir, "said-unread.txt");
  const std::string unreadCommand = "NIMBRA_HOME='" + home + "' timeout 300 '" NIMBRA_PROGRAM "' --headless --render '" +
                                    unread + "' --after 0 2>'" + saidUnread + "'";
  const int unreadStatus = nimbra::test::runShell(unreadCommand);
  EXPECT_TRUE(WIFEXITED(unreadStatus) && WEXITSTATUS(unreadStatus) == 1) << unreadStatus;
  EXPECT_NE(fs::readFile(saidUnread).value_or("").find("nobody reads the pipe"), std::string::npos)
      << fs::readFile(saidUnread).value_or("");

  const std::string device = fs::join(dir, "null");
  if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    const auto before = nodeOf(device);
    EXPECT_EQ(runProgram(home, "--headless --render '" + device + "' --after 0"), 0);
    EXPECT_EQ(nodeOf(device), before) << "still the device";
  }

  const std::string socketPath = fs::join(dir, "sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  const auto socketBefore = nodeOf(socketPath);
  const std::string said = fs::join(dir, "said.txt");
  const std::string command = "NIMBRA_HOME='" + home + "' '" NIMBRA_PROGRAM "' --headless --render '" + socketPath +
                              "' --after 0 2>'" + said + "'";
  const int refused = nimbra::test::runShell(command);
  EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 1);
  EXPECT_NE(fs::readFile(said).value_or("").find("socket"), std::string::npos) << fs::readFile(said).value_or("");
  EXPECT_EQ(nodeOf(socketPath), socketBefore) << "still the socket";
}

// The headless client at rest looks at nothing on a timer: a payload
// dropped into its inbox arrives as it lands, and SIGTERM ends it at once,
// cleanly, with what it wrote on the disk.
TEST(ProgramTest, TheHeadlessClientTakesAPayloadAsItLandsAndEndsOnSigterm) {
  const std::string home = fs::join(nimbra::test::sandboxRoot(), "program");
  ASSERT_TRUE(fs::makeDir(home));
  const std::string program = NIMBRA_PROGRAM;
  const std::string homeVariable = "NIMBRA_HOME=" + home;
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--headless"), nullptr};
  std::vector<std::string> environment{homeVariable};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("NIMBRA_HOME=", 0) != 0 && std::string(*e).rfind("DISPLAY=", 0) != 0)
      environment.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(nimbra::test::spawnChild(&pid, program, nullptr, nullptr, argv.data(), envp.data()), 0);
  struct Reaped {
    pid_t& pid;
    ~Reaped() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaped{pid};

  // Up once it has registered for remote notifications.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return fs::exists(fs::join(home, "Library/pushtoken")); }));
  const std::string payload = fs::join(home, "Library/Push/p.json");
  ASSERT_TRUE(fs::writeFileAtomic(payload, R"({"aps": {"alert": "New request"}, "module": "1", "detail": "42"})"));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !fs::exists(payload); })) << "the payload was never taken";

  // Started and at rest, it has mapped none of the libraries that features
  // it has not reached open on first use: HTTP, databases, chat and the
  // cryptography they bring.
  std::ifstream mapsFile("/proc/" + std::to_string(pid) + "/maps");
  const std::string maps((std::istreambuf_iterator<char>(mapsFile)), std::istreambuf_iterator<char>());
  ASSERT_NE(maps.find("/libpangocairo"), std::string::npos) << "the maps were read";
  for (const char* library : {"/libcurl.so", "/libsqlite3.so", "/libstrophe.so", "/libssl.so", "/libcrypto.so"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library;

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  pid = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(fs::join(home, "Library/Push/p.json.rejected")));
}

TEST(ProgramTest, HelpNamesTheOptionsAndTheSettingsAndStartsNothing) {
  const std::string home = fs::join(nimbra::test::sandboxRoot(), "program");
  ASSERT_TRUE(fs::makeDir(home));
  const std::string out = fs::join(nimbra::test::sandboxRoot(), "help.txt");
  ASSERT_EQ(runProgram(home, "--help > '" + out + "'"), 0);
  auto text = fs::readFile(out);
  ASSERT_TRUE(text);
  // Every setting the README tells a person about.
  for (const char* named : {"--demo", "--scale", "--headless", "--render", "--after", "--push", "NIMBRA_HOME",
                            "NIMBRA_LOCATION", "NIMBRA_LOCATION_SERVICES", "NIMBRA_LOCATION_AUTH", "NIMBRA_UPDATE_HOST",
                            "NIMBRA_BIOMETRICS", "NIMBRA_AUDIO_INPUT", "NIMBRA_CAMERA", "NIMBRA_CAMERA_PICTURE",
                            "NIMBRA_PHOTOS", "NIMBRA_CALENDAR_ACCESS", "NIMBRA_DEMO_CHAT_HOST", "NIMBRA_CHAT_CA_FILE",
                            "NIMBRA_CHAT_PORT"})
    EXPECT_NE(text->find(named), std::string::npos) << named;
  EXPECT_FALSE(fs::exists(fs::join(home, "Library/pushtoken"))) << "the client did not start";
}

// Settings and user defaults files nested far deeper than any reader may
// go (200,000 arrays, 3 MB each) ended the program with a stack overflow
// at every start. Each is refused before it is parsed, kept aside whole,
// and the client starts on fresh ones. (The keychain, read later, is held
// by KeychainTest.)
TEST(ProgramTest, DeeplyNestedFilesAreSetAsideAndTheClientStarts) {
  const std::string home = fs::join(nimbra::test::sandboxRoot(), "program");
  std::string deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  for (int i = 0; i < 200000; ++i) deep += "<array>";
  for (int i = 0; i < 200000; ++i) deep += "</array>";
  deep += "</plist>\n";
  const std::string files[] = {
      fs::join(home, "Documents/Nimbra.plist"),
      fs::join(home, "Library/Preferences/" + platform::Device::bundleIdentifier() + ".plist"),
  };
  for (const auto& file : files) {
    ASSERT_TRUE(fs::makeDir(fs::parentDir(file), true));
    ASSERT_TRUE(fs::writeFileAtomic(file, deep, 0600));
  }
  const std::string png = fs::join(nimbra::test::sandboxRoot(), "screen.png");
  ASSERT_EQ(runProgram(home, "--headless --render '" + png + "' --after 0"), 0);
  EXPECT_TRUE(platform::Image::fromFile(png)) << "the client started and drew its screen";
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(fs::readFile(file + ".unreadable").value_or(""), deep) << "kept aside whole";
    // Whatever the client wrote in its place reads.
    if (fs::exists(file)) { EXPECT_TRUE(platform::plist::readFile(file).ok()); }
  }
}

// A run without a window lays out all its text in the bundled family, yet
// every start had fontconfig read the machine's whole configuration (the
// file FONTCONFIG_FILE names, every file it includes, the caches of every
// font folder): Pango's first font map loads it on a thread of its own,
// 3-4 ms of processor time. Such a run reads none of it now. The watch on
// the file is shown to see fontconfig reading it first.
TEST(ProgramTest, ARunWithoutAWindowLeavesTheMachinesFontConfigurationUnread) {
  const std::string conf = fs::join(nimbra::test::sandboxRoot(), "fonts.conf");
  ASSERT_TRUE(fs::writeFileAtomic(conf,
                                  "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                  "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                                  "</fontconfig>\n",
                                  0644));
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, conf.c_str(), IN_OPEN), 0);
  auto opens = [&] {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++count;
    return count;
  };
  FcConfig* reader = FcConfigCreate();
  EXPECT_TRUE(FcConfigParseAndLoad(reader, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue));
  FcConfigDestroy(reader);
  ASSERT_GT(opens(), 0) << "the watch does not see fontconfig read the file";

  const std::string home = fs::join(nimbra::test::sandboxRoot(), "program");
  ASSERT_TRUE(fs::makeDir(home));
  const std::string png = fs::join(nimbra::test::sandboxRoot(), "screen.png");
  const std::string command = "FONTCONFIG_FILE='" + conf + "' NIMBRA_HOME='" + home + "' '" NIMBRA_PROGRAM
                              "' --headless --render '" + png + "' --after 0 2>/dev/null";
  ASSERT_EQ(nimbra::test::runShell(command), 0);
  EXPECT_TRUE(platform::Image::fromFile(png)) << "the client drew its screen";
  EXPECT_EQ(opens(), 0) << "the run read the machine's font configuration";
  close(watch);
}

TEST(ProgramTest, ABadCommandLineOrPayloadStopsBeforeTheStart) {
  const std::string home = fs::join(nimbra::test::sandboxRoot(), "program");
  ASSERT_TRUE(fs::makeDir(home));
  EXPECT_EQ(runProgram(home, "--frobnicate"), 2);
  EXPECT_EQ(runProgram(home, "--render x.png --push '" + fs::join(home, "missing.json") + "'"), 2);
  EXPECT_FALSE(fs::exists(fs::join(home, "Library/pushtoken")));
}

}  // namespace
