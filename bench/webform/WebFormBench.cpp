// A workflow form in the desktop host's browser engine, as the process
// screen opens one: a web view on the key window, the form page of a
// pending request loaded from the in-process demo server with the session,
// until the page has loaded. Three forms one after the other, each closed
// (its web view gone) before the next; after each, the resident memory of
// the engine's web processes (proportional share, so libraries they share
// count once) and how many there are, also a few seconds after the last
// form closed. Budget: the first form within 1.5 s; one web process for
// the forms; the memory given back once no form is open.
//
//   build/bench/webform/bench_webform
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "host/DesktopHost.h"
#include "host/WebKitBackend.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "tests/host/HostFixture.h"
#include "tests/support/DemoServerFixture.h"

namespace nimbra::test {
namespace {

constexpr double kFirstFormBudget = 1.5;

struct Processes {
  int count = 0;
  double pssMb = 0;
};

// The engine's web processes under this one (a child or a grandchild).
Processes webProcesses() {
  Processes out;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    if (name.rfind("WebKitWebProces", 0) != 0) continue;
    // Ours when this process is among its ancestors (WebKit may start it
    // through its network helper or a sandbox launcher, a few levels down).
    bool ours = false;
    std::string at = line.substr(close + 2);
    for (int level = 0; level < 6 && !ours; ++level) {
      int ppid = 0;
      if (std::sscanf(at.c_str(), "%*c %d", &ppid) != 1 || ppid <= 1) break;
      ours = ppid == self;
      std::ifstream parent("/proc/" + std::to_string(ppid) + "/stat");
      std::string p;
      if (!std::getline(parent, p)) break;
      const auto pc = p.rfind(')');
      if (pc == std::string::npos) break;
      at = p.substr(pc + 2);
    }
    if (!ours) continue;
    ++out.count;
    std::ifstream rollup("/proc/" + std::string(entry->d_name) + "/smaps_rollup");
    for (std::string l; std::getline(rollup, l);)
      if (l.rfind("Pss:", 0) == 0) out.pssMb += std::atof(l.c_str() + 4) / 1024.0;
  }
  closedir(proc);
  return out;
}

class WebFormBench : public DemoServerFixture, public platform::WebViewDelegate {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    loginToDemo();
    app::wireServices();
    useVirtualDisplay();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(host::DesktopHost::displayAvailable());
    desktop = std::make_unique<host::DesktopHost>(host::HostOptions{1, "Nimbra forms"});
    ASSERT_TRUE(desktop->start().ok());
    window = platform::Window::make();
    window->setBackgroundColor(platform::Color::white());
    window->makeKeyAndVisible();
    desktop->show();
    ASSERT_TRUE(desktop->runUntil([&] { return desktop->window().redrawCount() > 0; }, 20));
  }
  void TearDown() override {
    window.reset();
    desktop.reset();
  }
  void didFinishLoad(platform::WebView&) override { finished = true; }
  void didFailLoad(platform::WebView&, int code, const std::string& message) override {
    failed = true;
    std::fprintf(stderr, "form failed: %d %s\n", code, message.c_str());
  }

  // Opens a form, waits for it, closes it: the seconds it took to load.
  double oneForm(const std::string& detail) {
    finished = failed = false;
    const auto start = std::chrono::steady_clock::now();
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 64, 320, 504));
    web->setDelegate(std::weak_ptr<platform::WebViewDelegate>(self));
    window->addSubview(web);
    web->loadURL(data().textOf(ServerUrl(data().getBaseServerURL() + "client.do")
                                   .add("method", "getpage")
                                   .addSessionKey()
                                   .add("detailid", detail)
                                   .add("module", "1")));
    EXPECT_TRUE(desktop->runUntil([&] { return finished || failed; }, 60)) << "the form never loaded";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(failed);
    desktop->runUntil([] { return false; }, 0.5);  // shown
    open = webProcesses();
    web->removeFromSuperview();
    web.reset();
    return seconds;
  }

  std::unique_ptr<host::DesktopHost> desktop;
  platform::Window::Ptr window;
  std::shared_ptr<WebFormBench> self{this, [](WebFormBench*) {}};
  bool finished = false, failed = false;
  Processes open;
};

TEST_F(WebFormBench, ThreeFormsOneAfterTheOther) {
  const char* details[] = {"5034", "5035", "5034"};
  std::vector<double> seconds;
  std::printf("\n%-6s %10s %16s %14s\n", "form", "load s", "web processes", "their PSS MB");
  for (int i = 0; i < 3; ++i) {
    seconds.push_back(oneForm(details[i]));
    std::printf("%-6d %10.2f %16d %14.1f\n", i + 1, seconds.back(), open.count, open.pssMb);
    desktop->runUntil([] { return false; }, 1.0);
    const Processes closed = webProcesses();
    std::printf("%-6s %10s %16d %14.1f   (1 s after it closed)\n", "", "", closed.count, closed.pssMb);
  }
  desktop->runUntil([] { return false; }, 5.0);
  const Processes later = webProcesses();
  std::printf("5 s after the last form closed: %d web processes, %.1f MB\n", later.count, later.pssMb);
  double load[1] = {-1};
  getloadavg(load, 1);
  std::printf("load average (1 min): %.2f on %ld cores\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("summary: first form %.2f s vs %.1f s: %s; later forms %.2f s, %.2f s\n", seconds[0], kFirstFormBudget,
              seconds[0] <= kFirstFormBudget ? "meets" : "misses", seconds[1], seconds[2]);
  std::printf("summary: web processes once no form is open: %d (%.1f MB): %s\n", later.count, later.pssMb,
              later.count == 0 ? "memory given back" : "memory kept");
}

}  // namespace
}  // namespace nimbra::test
