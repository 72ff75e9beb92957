// The client with nothing to do. Measured: the CPU time of the whole
// process as a share of one core, and how often each of its threads woke
// (context switches, from /proc).
//
//   Programs  the real programs as a user runs them: `nimbra --headless`
//             and `nimbra-desktop` (in a virtual X server), each a process
//             of its own on a home where the demo user logged in before
//             with automatic login on, against the demo server of this
//             process with chat enabled on Prosody; each is measured once
//             it has logged in, its chat is online and its first minute's
//             work is done. Its budget is on the whole tree as the kernel
//             counts it: a context-switch counter (perf) opened on the
//             program before it starts and inherited by every thread and
//             process it starts (the desktop's web and network processes
//             too), those that ended during the measure included, so
//             short-lived threads a sample of /proc misses are counted.
//             Each process's threads, and each process it started, are
//             also shown apart from /proc.
//   headless  in this process: logged in on the in-process demo server by
//   desktop   the login screen, the home shown, the directory synced; the
//             loop as `nimbra --headless` runs it, and GLib's loop in the
//             desktop host's window as nimbra-desktop runs it.
//
// Budget: at most 1 % of a core and at most one wake-up a second.
//
//   build/bench/idle/bench_idle [--gtest_filter=ProgramIdle.*]
//   NIMBRA_IDLE_SECONDS=<s> measures longer than 10 s.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/BrowserData.h"
#include "host/DesktopHost.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "server/ServerTypes.h"
#include "tests/host/HostFixture.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/ProsodyServer.h"

extern char** environ;

namespace nimbra::test {
namespace {

constexpr double kBudgetCpuShare = 0.01;
constexpr double kBudgetWakeups = 1.0;

double measuredSeconds() {
  const char* s = std::getenv("NIMBRA_IDLE_SECONDS");
  return s && std::atof(s) > 0 ? std::atof(s) : 10.0;
}

double monotonic() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double processCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// Thread id -> (name, context switches so far).
std::map<long, std::pair<std::string, long>> threadSwitches() {
  std::map<long, std::pair<std::string, long>> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    const long tid = std::atol(entry.path().filename().c_str());
    std::string name;
    std::ifstream(entry.path() / "comm") >> name;
    std::ifstream status(entry.path() / "status");
    long switches = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        switches += std::atol(line.substr(line.find(':') + 1).c_str());
    }
    out[tid] = {name, switches};
  }
  return out;
}

struct Idle {
  double seconds = 0, cpu = 0;
  long wakeups = 0;
};

using Switches = std::map<long, std::pair<std::string, long>>;

// Prints what every thread did between the two samples, and the verdict.
Idle report(const char* what, double seconds, double cpu, const Switches& before, const Switches& after,
            long mainTid) {
  Idle idle;
  idle.seconds = seconds;
  idle.cpu = cpu;
  std::printf("\n[%s] %.1f s with nothing to do\n", what, idle.seconds);
  std::printf("  %-22s %8s %10s\n", "thread", "wakeups", "per second");
  for (const auto& [tid, end] : after) {
    auto start = before.find(tid);
    const long woke = end.second - (start == before.end() ? 0 : start->second.second);
    idle.wakeups += woke;
    if (woke == 0) continue;
    std::printf("  %-22s %8ld %10.2f%s\n", end.first.c_str(), woke, woke / idle.seconds,
                tid == mainTid ? "   (the main thread)" : "");
  }
  const double share = idle.cpu / idle.seconds, rate = idle.wakeups / idle.seconds;
  std::printf("  whole process: %.2f %% of a core, %.2f wakeups a second\n", share * 100, rate);
  double load[1] = {-1};
  getloadavg(load, 1);
  std::printf("  load average (1 min): %.2f on %ld cores\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("summary: idle %s: %.2f %% of a core (budget %.0f %%), %.2f wakeups/s (budget %.0f): %s\n", what,
              share * 100, kBudgetCpuShare * 100, rate, kBudgetWakeups,
              share <= kBudgetCpuShare && rate <= kBudgetWakeups ? "meets" : "misses");
  std::fflush(stdout);
  return idle;
}

// Runs `loop` for the measured while and prints what every thread did.
Idle measure(const char* what, const std::function<void(double)>& loop) {
  const double seconds = measuredSeconds();
  const long mainTid = static_cast<long>(syscall(SYS_gettid));
  const auto before = threadSwitches();
  const double cpu0 = processCpu(), t0 = monotonic();
  loop(seconds);
  const double cpu1 = processCpu(), t1 = monotonic();
  return report(what, t1 - t0, cpu1 - cpu0, before, threadSwitches(), mainTid);
}

// ---- Another process, from /proc ----

// Thread id -> (name, context switches so far) of process `pid`.
Switches threadSwitchesOf(pid_t pid) {
  Switches out;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (auto it = std::filesystem::directory_iterator(tasks, error); !error && it != std::filesystem::directory_iterator();
       it.increment(error)) {
    const long tid = std::atol(it->path().filename().c_str());
    std::string name;
    std::ifstream(it->path() / "comm") >> name;
    std::ifstream status(it->path() / "status");
    long switches = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        switches += std::atol(line.substr(line.find(':') + 1).c_str());
    out[tid] = {name, switches};
  }
  return out;
}

// Fields of /proc/<pid>/stat after the program's name.
std::vector<std::string> statOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields;
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 2));
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;
}

// The CPU time (user and system, every thread) of process `pid`, seconds.
double cpuOf(pid_t pid) {
  const auto f = statOf(pid);  // f[0] is field 3 (state): utime is field 14
  if (f.size() < 13) return 0;
  return (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The processes `pid` started (the desktop's web process), by pid.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc", error); !error && it != std::filesystem::directory_iterator();
       it.increment(error)) {
    const pid_t other = static_cast<pid_t>(std::atol(it->path().filename().c_str()));
    if (other <= 0) continue;
    const auto f = statOf(other);
    if (f.size() > 1 && std::atol(f[1].c_str()) == pid) out.push_back(other);
  }
  return out;
}

std::string commOf(pid_t pid) {
  std::string name;
  std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> name;
  return name;
}

// ---- The whole tree, as the kernel counts it ----

// A counter of the context switches of process `pid` and of every thread
// and process it starts from now on (an inherited counter: what ends adds
// its count to it). -1 when the kernel refuses it (perf_event_paranoid, or
// no perf events in a container), with the reason on standard error.
int treeSwitchCounter(pid_t pid) {
  perf_event_attr attr{};
  attr.type = PERF_TYPE_SOFTWARE;
  attr.size = sizeof attr;
  attr.config = PERF_COUNT_SW_CONTEXT_SWITCHES;
  attr.inherit = 1;
  const int fd = static_cast<int>(::syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC));
  if (fd < 0) std::perror("bench_idle: no context-switch counter for the program's tree (perf_event_open)");
  return fd;
}

long long readCounter(int fd) {
  long long value = -1;
  if (fd < 0 || ::read(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return -1;
  return value;
}

// Measures process `pid` (and, apart, each process it started) for the
// measured while, the loop of this process turning meanwhile; then the
// whole tree from `treeCounter` (treeSwitchCounter), which holds the
// budget's figure.
Idle measureProcess(const std::string& what, pid_t pid, int treeCounter) {
  const double seconds = measuredSeconds();
  const auto children = childrenOf(pid);
  std::map<pid_t, std::pair<double, Switches>> childrenBefore;
  for (pid_t child : children) childrenBefore[child] = {cpuOf(child), threadSwitchesOf(child)};
  const auto before = threadSwitchesOf(pid);
  std::printf("\nmeasuring %s (process %d) for %.0f s\n", what.c_str(), static_cast<int>(pid), seconds);
  std::fflush(stdout);
  const long long tree0 = readCounter(treeCounter);
  const double cpu0 = cpuOf(pid), t0 = monotonic();
  platform::MainLoop::shared().runUntil([] { return false; }, seconds);
  const double cpu1 = cpuOf(pid), t1 = monotonic();
  const long long tree1 = readCounter(treeCounter);
  Idle idle = report(what.c_str(), t1 - t0, cpu1 - cpu0, before, threadSwitchesOf(pid), pid);
  double childrenCpu = 0;
  for (pid_t child : children) {
    const std::string name = what + ": its " + commOf(child) + " (process " + std::to_string(child) + ")";
    const double cpu = cpuOf(child) - childrenBefore[child].first;
    childrenCpu += cpu;
    (void)report(name.c_str(), t1 - t0, cpu, childrenBefore[child].second, threadSwitchesOf(child), child);
  }
  if (tree0 < 0 || tree1 < 0) {
    std::printf("summary: idle %s, the whole tree: not counted (no context-switch counter): misses\n", what.c_str());
    idle.wakeups = -1;
    return idle;
  }
  const double rate = static_cast<double>(tree1 - tree0) / (t1 - t0);
  const double share = (cpu1 - cpu0 + childrenCpu) / (t1 - t0);
  std::printf("summary: idle %s, the whole tree (every thread and process it started, those that ended "
              "included, as the kernel counts them): %.2f wakeups/s (budget %.0f), %.2f %% of a core (budget %.0f "
              "%%): %s\n",
              what.c_str(), rate, kBudgetWakeups, share * 100, kBudgetCpuShare * 100,
              rate <= kBudgetWakeups && share <= kBudgetCpuShare ? "meets" : "misses");
  std::fflush(stdout);
  idle.wakeups = tree1 - tree0;
  idle.seconds = t1 - t0;
  idle.cpu = cpu1 - cpu0 + childrenCpu;
  return idle;
}

class IdleBench : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void SetUp() override {
    HomeFixture::SetUp();
    // The virtual clock runs from now, so that the real clock takes over
    // where it stands.
    platform::Clock::useVirtual(realNow());
  }
  void TearDown() override {
    platform::Clock::useVirtual(kTestEpoch);
    HomeFixture::TearDown();
  }
  static double realNow() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
  }
  // Logged in on the screen, and the home's first minutes run (the
  // directory and the user's organisation synced, the first schedule
  // refresh asked), on the virtual clock from now.
  void loggedInAndSettled() {
    loginOnTheScreen();
    ASSERT_FALSE(HasFatalFailure());
    auto browser = BrowserData::sharedInstance();
    auto quiet = [&] {
      return ServerCall::shared().pending() == 0 && browser->pendingCalls() == 0 && browser->waitForJobs(0) &&
             NetAccess::sharedNetAccess().waitForJobs(0);
    };
    for (int i = 0; i < 120 && !(browser->syncState().isCached && quiet()); ++i) {
      ASSERT_TRUE(waitFor(quiet, 60));
      advance(0.5);
    }
    ASSERT_TRUE(browser->syncState().isCached) << "the directory was not synced";
    // Past the home's one-shot preload.
    advance(3);
    ASSERT_TRUE(waitUntilQuiet(30));
  }
};

TEST_F(IdleBench, Headless) {
  loggedInAndSettled();
  ASSERT_FALSE(HasFatalFailure());
  platform::Clock::useReal();
  auto& loop = platform::MainLoop::shared();
  // Whatever the switch of clocks made due runs first.
  loop.runUntil([] { return false; }, 1.0);
  measure("headless", [&](double seconds) {
    platform::dispatchAfter(seconds, [&loop] { loop.stop(); });
    loop.run();
  });
}

TEST_F(IdleBench, Desktop) {
  loggedInAndSettled();
  ASSERT_FALSE(HasFatalFailure());
  useVirtualDisplay();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(host::DesktopHost::displayAvailable());
  host::DesktopHost desktop(host::HostOptions{1, "Nimbra idle"});
  ASSERT_TRUE(desktop.start().ok());  // the real clock from here
  desktop.show();
  ASSERT_TRUE(desktop.runUntil([&] { return desktop.window().redrawCount() > 0; }, 20)) << "the window never showed";
  // The window's first pictures and whatever the switch of clocks made due.
  desktop.runUntil([] { return false; }, 2.0);
  measure("desktop", [&](double seconds) {
    GMainLoop* glib = g_main_loop_new(nullptr, false);
    g_timeout_add(static_cast<guint>(seconds * 1000), [](gpointer l) {
      g_main_loop_quit(static_cast<GMainLoop*>(l));
      return G_SOURCE_REMOVE;
    }, glib);
    g_main_loop_run(glib);
    g_main_loop_unref(glib);
  });
  std::printf("  redraws of the window: %llu\n", static_cast<unsigned long long>(desktop.window().redrawCount()));
}


// ---- The real programs ----

class ProgramIdle : public DemoServerFixture {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "Prosody is not installed: no chat to be online";
    DemoServerFixture::SetUp();
    prosody_ = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(prosody_->running());
    // The demo's configuration with chat on Prosody's host, as a server
    // with chat answers it.
    server.onMethod("getconfig", [this, host = prosody_->domain()](const RecordedRequest&) {
      platform::Value config = server.demo().data("config");
      if (!config.is_object() || !config.contains("config")) return server::Reply::error("no configuration", "001");
      config["config"]["orlithServer"] = chat_ ? host + "|true" : "";
      return server::Reply::json(config);
    });
  }
  void TearDown() override {
    stop();
    if (prosody_) prosody_->stop();
  }

  // A home where the demo user logged in before with automatic login on,
  // as the login screen saves it. The demo server is named by the chat
  // host's name, so the user's chat address has its domain.
  std::string homeLoggedInBefore(const std::string& name) {
    const std::string home = platform::fs::join(sandboxRoot(), name);
    auto& d = data();
    d.settings().setServerIP(prosody_->domain());
    d.login().setLoginID("demo");
    d.login().setLoginPassword("demo");
    d.login().setLoginRememberMe("1");
    d.login().setLoginAutoLogin("1");
    platform::fs::setHome(home);
    const bool saved = d.saveClientData().ok() && platform::BackgroundWriter::shared().flush();
    platform::fs::setHome(sandboxRoot());
    EXPECT_TRUE(saved);
    return home;
  }

  // Starts `program` on `home` as a user would, with the chat settings of
  // this run and the calendar question answered (a person answered it).
  void start(const std::string& program, const std::vector<std::string>& args, const std::string& home) {
    std::vector<std::string> environment{"NIMBRA_HOME=" + home, "NIMBRA_CHAT_CA_FILE=" + prosody_->caFile(),
                                         "NIMBRA_CHAT_PORT=" + std::to_string(prosody_->port()),
                                         "NIMBRA_CALENDAR_ACCESS=deny"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool ours = false;
      for (const std::string& set : environment) ours = ours || entry.rfind(set.substr(0, set.find('=') + 1), 0) == 0;
      if (!ours) environment.push_back(entry);
    }
    std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child waits until the tree's counter is on it, then becomes the
    // program: every thread and process the program starts is counted.
    int go[2];
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      char byte = 0;
      ::close(go[1]);
      if (::read(go[0], &byte, 1) == 1) ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(go[0]);
    treeCounter_ = treeSwitchCounter(pid_);
    const char byte = 1;
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    ::close(go[1]);
  }
  bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) platform::MainLoop::shared().runUntil([] { return false; }, 0.1);
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (treeCounter_ >= 0) ::close(treeCounter_);
    treeCounter_ = -1;
  }

  // Until the program has logged in, its chat is online (when the server
  // has chat) and nothing has been asked of the demo server for ten
  // seconds (its first minute's work done).
  void waitLoggedInAndSettled(size_t loginsBefore, size_t chatsBefore) {
    ASSERT_TRUE(waitFor([&] { return !alive() || server.requestsTo("client.do", "login").size() > loginsBefore; }, 120));
    ASSERT_TRUE(alive()) << "the program ended";
    if (chat_) {
      ASSERT_TRUE(waitFor([&] { return !alive() || prosody_->logCount("Authenticated as demo@") > chatsBefore; }, 120))
          << "the chat did not come online; Prosody's log ends:\n"
          << prosody_->log().substr(prosody_->log().size() > 4000 ? prosody_->log().size() - 4000 : 0);
    }
    size_t seen = server.requestCount();
    double quietSince = monotonic();
    ASSERT_TRUE(waitFor(
        [&] {
          if (server.requestCount() != seen) {
            seen = server.requestCount();
            quietSince = monotonic();
          }
          return monotonic() - quietSince > 10;
        },
        300));
  }

  // Measures `program` (with `args`) started on a home of its own, once
  // logged in and settled, with chat or without.
  void measureProgram(const std::string& program, const std::vector<std::string>& args, const std::string& what,
                      bool chat) {
    chat_ = chat;
    const size_t logins = server.requestsTo("client.do", "login").size();
    const size_t chats = prosody_->logCount("Authenticated as demo@");
    start(program, args, homeLoggedInBefore(what + (chat ? "-chat" : "")));
    ASSERT_NO_FATAL_FAILURE(waitLoggedInAndSettled(logins, chats));
    const Idle idle = measureProcess(what + (chat ? ", logged in, chat online" : ", logged in, no chat"), pid_, treeCounter_);
    EXPECT_GE(idle.wakeups, 0) << "the tree's wake-ups were not counted";
    ASSERT_TRUE(alive()) << "the program ended while it was measured";
    stop();
  }

  std::unique_ptr<ProsodyServer> prosody_;
  pid_t pid_ = -1;
  int treeCounter_ = -1;
  bool chat_ = true;
};

TEST_F(ProgramIdle, Headless) {
  for (bool chat : {true, false})
    ASSERT_NO_FATAL_FAILURE(measureProgram(NIMBRA_PROGRAM, {"--headless"}, "nimbra --headless", chat));
}

TEST_F(ProgramIdle, Desktop) {
  useVirtualDisplay();
  ASSERT_FALSE(HasFatalFailure());
  for (bool chat : {true, false})
    ASSERT_NO_FATAL_FAILURE(measureProgram(NIMBRA_DESKTOP_PROGRAM, {}, "nimbra-desktop", chat));
}

}  // namespace
}  // namespace nimbra::test
