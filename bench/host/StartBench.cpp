// Cold start: a new process of the headless client, on a first start (an
// empty home), until its login screen has been rendered, against a new
// process of a bare program that draws one label with pango and cairo alone
// (bench_start_label, its own tiny executable). The floor is what any
// program drawing text pays; everything above it (the libraries the client
// loads, its static initialisers, its own start) counts against the client.
//
// The client child starts exactly as `nimbra --headless` does
// (app::startClient on the main loop) but skips the waits that are there
// by design (the splash's second, the 0.35 s push) by moving a virtual
// clock to the next timer whenever the main queue and the background
// queues are idle. It renders the login screen as `--render` does.
//
// Each child is timed from fork to exit; the children also note when they
// reached their phases (on the system's monotonic clock, which the parent
// passes in), and the parent prints the median of every phase, so a slow
// start shows where its time goes.
//
//   build/bench/host/bench_start [rounds]   (default 15)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/Start.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/FontWarmUp.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "shell/LoginView.h"

namespace {

// The client's cold start may take at most this many times the bare label's.
constexpr double kAim = 1.5;

using Steady = std::chrono::steady_clock;

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count(); }

// ---- The children ----

// Notes to the parent on stdout: "<phase> <ns since the fork>".
// With each phase the process's CPU time so far ("cpu:<phase> <ns>").
struct Phases {
  int64_t forked;
  void mark(const char* phase) const {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("%s %lld\ncpu:%s %lld\n", phase, static_cast<long long>(nowNs() - forked), phase,
                static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
  }
};

int runClient(const Phases& phases, const std::string& png) {
  phases.mark("main");
  platform::MainLoop& loop = platform::MainLoop::shared();
  loop.bindToCurrentThread();
  platform::Clock::useVirtual(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  platform::Application& app = platform::Application::shared();
  platform::leaveSystemFontConfigUnread();  // as a run without a window does
  auto delegate = nimbra::app::startClient(app, platform::Value::object());
  phases.mark("launched");
  auto loginOnTop = [&] {
    auto nav = delegate->navigationController();
    return nav && std::dynamic_pointer_cast<nimbra::LoginView>(nav->topViewController()) != nullptr;
  };
  bool shown = false;
  for (int turn = 0; turn < 100000 && !shown; ++turn) {
    loop.drainMain();
    if (loginOnTop()) {
      shown = true;
      break;
    }
    if (!platform::waitGlobalIdle(10.0)) break;
    if (loop.hasQueuedWork()) continue;
    const double next = loop.nextScheduledTime();
    if (next == platform::kDistantFuture) break;  // nothing left to happen
    platform::Clock::advance(std::max(0.0, next - platform::Clock::now()));
  }
  if (!shown) {
    std::fprintf(stderr, "bench_start: the login screen never came\n");
    return 1;
  }
  phases.mark("login");
  // The push that brings it in ends on the clock.
  platform::Clock::advance(platform::NavigationController::kTransitionDuration);
  loop.drainMain();
  auto window = app.keyWindow();
  auto picture = window ? platform::renderToImage(*window) : nullptr;
  if (!picture) return 1;
  phases.mark("drawn");
  // Written as the floor writes its picture (cairo's PNG writer into a
  // plain file, no flush of the disk): the comparison is of the starts, and
  // Image::writePng's atomic replacement waits for the disk, tens of
  // milliseconds on a busy one, which only one side would pay.
  const std::string bytes = picture->pngData();
  std::FILE* file = bytes.empty() ? nullptr : std::fopen(png.c_str(), "wb");
  if (!file) return 1;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) return 1;
  phases.mark("rendered");
  app.setDelegate(nullptr);
  return 0;
}

// ---- The parent ----

struct Run {
  double total = 0;                      // ms from fork to exit
  double cpu = 0;                        // ms of CPU (user and system, every thread)
  std::map<std::string, double> phases;  // ms from fork
};

bool runChild(const char* self, const std::string& mode, Run& run) {
  char pattern[] = "/tmp/nimbra-bench-start-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (!home) return false;
  int out[2];
  if (pipe(out) != 0) return false;
  const int64_t forked = nowNs();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    setenv("NIMBRA_HOME", home, 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const std::string since = std::to_string(forked);
    if (mode == "label") execl(NIMBRA_BARE_LABEL, NIMBRA_BARE_LABEL, since.c_str(), static_cast<char*>(nullptr));
    else execl(self, self, "--child", mode.c_str(), since.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.total = (nowNs() - forked) / 1e6;
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  run.cpu = ms(usage.ru_utime) + ms(usage.ru_stime);
  char phase[64];
  long long ns = 0;
  for (const char* p = text.c_str(); std::sscanf(p, "%63s %lld", phase, &ns) == 2;) {
    run.phases[phase] = ns / 1e6;
    p = std::strchr(p, '\n');
    if (!p) break;
    ++p;
  }
  const bool drawn = std::filesystem::exists(std::string(home) + "/start.png");
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !drawn) {
    std::fprintf(stderr, "bench_start: the %s child failed (status %d)\n", mode.c_str(), status);
    return false;
  }
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void report(const char* name, const std::vector<Run>& runs) {
  std::vector<double> totals, cpu;
  std::map<std::string, std::vector<double>> phases;
  for (const auto& r : runs) {
    totals.push_back(r.total);
    cpu.push_back(r.cpu);
    for (const auto& [p, ms] : r.phases) phases[p].push_back(ms);
  }
  std::printf("%-7s to exit: median %7.1f ms (min %.1f, max %.1f)\n", name, median(totals),
              *std::min_element(totals.begin(), totals.end()), *std::max_element(totals.begin(), totals.end()));
  std::printf("        CPU time: median %7.1f ms (min %.1f, max %.1f)\n", median(cpu), *std::min_element(cpu.begin(), cpu.end()),
              *std::max_element(cpu.begin(), cpu.end()));
  for (const char* p : {"main", "launched", "login", "drawn", "rendered"})
    if (phases.count(p))
      std::printf("        %-9s at %7.1f ms (median), %7.1f ms of CPU\n", p, median(phases[p]),
                  median(phases[std::string("cpu:") + p]));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") {
    Phases phases{std::atoll(argv[3])};
    const std::string png = platform::fs::join(std::getenv("NIMBRA_HOME"), "start.png");
    const std::string mode = argv[2];
    int rc = mode == "client" ? runClient(phases, png) : 2;
    std::fflush(stdout);
    return rc;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::vector<Run> client, label;
  // One of each first, unmeasured, so both find the libraries in the page cache.
  Run warm;
  if (!runChild("/proc/self/exe", "client", warm) || !runChild("/proc/self/exe", "label", warm)) return 1;
  for (int i = 0; i < rounds; ++i) {
    // Alternate the order so neither always follows the other.
    for (const char* mode : i % 2 ? std::vector<const char*>{"label", "client"} : std::vector<const char*>{"client", "label"}) {
      Run r;
      if (!runChild("/proc/self/exe", mode, r)) return 1;
      (std::string(mode) == "client" ? client : label).push_back(r);
    }
  }
  report("client", client);
  report("label", label);
  std::vector<double> c, l, cc, lc;
  for (const auto& r : client) {
    c.push_back(r.total);
    cc.push_back(r.cpu);
  }
  for (const auto& r : label) {
    l.push_back(r.total);
    lc.push_back(r.cpu);
  }
  const double ratio = median(c) / median(l), cpuRatio = median(cc) / median(lc);
  double load[1] = {-1};
  getloadavg(load, 1);
  std::printf("cold start to the login screen / bare label program (medians of %d): %.2fx in wall time, %.2fx in CPU "
              "time (load %.1f)\n",
              rounds, ratio, cpuRatio, load[0]);
  std::printf("verdict: %s the aim of at most %.1fx (wall time)\n", ratio <= kAim ? "meets" : "misses", kAim);
  return 0;
}
