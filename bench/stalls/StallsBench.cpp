// Main-thread stalls over a person's first minutes, against the in-process
// demo server with the client's files on the real disk (/tmp): the start
// and the login typed on the login screen, the work centre it hands over
// to, a list with pictures from the menu (the news), an item page from it,
// and a conversation. The stall probe is on with a 16 ms bound for the
// whole run: every main-loop item, timer and request completion over it is
// collected, and so is every step a finger or the keyboard drives directly
// (a tap runs its handler outside the loop). Prints the count, the worst
// and each stall with where it came from; aim: none.
//
//   build/bench/stalls/bench_stalls        (NIMBRA_STALL_PROBE=<ms> for
//                                           another bound than 16)
//
// NIMBRA_STALL_CLOCK=cpu times with the main thread's CPU time instead of
// the steady clock: on a machine busy with other work, what the client
// itself spends on the main thread, without the time other processes took
// the core away (but also without the time it waited for the disk or a
// lock, which the steady clock counts).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/ListView.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "platform/base/StallProbe.h"
#include "platform/graphics/FontWarmUp.h"
#include "platform/ui/TableView.h"
#include "shell/WelcomeView.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

std::vector<platform::stallprobe::Stall> gStalls;

void report(double boundMs, bool cpuClock) {
  std::printf("\nstalls over %.0f ms%s on the main thread: %zu\n", boundMs, cpuClock ? " of CPU time" : "",
              gStalls.size());
  if (gStalls.empty()) return;
  auto worst = *std::max_element(gStalls.begin(), gStalls.end(),
                                 [](const auto& a, const auto& b) { return a.ms < b.ms; });
  std::printf("worst: %.1f ms (%s) %s\n", worst.ms, worst.kind.c_str(), worst.label.c_str());
  for (const auto& s : gStalls) std::printf("  %7.1f ms  %-7s %s\n", s.ms, s.kind.c_str(), s.label.c_str());
}

class StallsBench : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void SetUp() override {
    platform::stallprobe::setSink([](const platform::stallprobe::Stall& s) { gStalls.push_back(s); });
    const char* clock = std::getenv("NIMBRA_STALL_CLOCK");
    cpuClock = clock && std::string(clock) == "cpu";
    if (cpuClock)
      platform::stallprobe::setClockForTesting([] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
      });
    bound = platform::stallprobe::boundMs() > 0 ? platform::stallprobe::boundMs() : 16;
    platform::stallprobe::setBoundMs(bound);
    gStalls.clear();
    HomeFixture::SetUp();
  }
  void TearDown() override {
    HomeFixture::TearDown();
    platform::stallprobe::setBoundMs(0);
    platform::stallprobe::setSink(nullptr);
    platform::stallprobe::setClockForTesting(nullptr);
    report(bound, cpuClock);
  }
  double bound = 16;
  bool cpuClock = false;
  static bool idle() {
    const bool done = waitFor([] { return ServerCall::shared().pending() == 0; }, 10.0);
    platform::MainLoop::shared().drainMain();
    return done;
  }
  void settle() {
    advance();
    EXPECT_TRUE(idle());
    advance();
  }
  // The menu's entry of `module`, opened in the main screen.
  std::shared_ptr<MainView> openModule(const std::string& module) {
    platform::Value modules = data().login().resultServerModules();
    size_t entry = modules.size();
    for (size_t i = 0; i < modules.size(); ++i)
      if (platform::stringOf(modules[i], "module") == module) {
        entry = i;  // the first: later entries may lie below the menu's fold
        break;
      }
    if (entry == modules.size()) return nullptr;
    if (!menu && drawer) menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());  // the login built this home
    if (!menu) return nullptr;
    {
      platform::stallprobe::Scope step("step", [] { return std::string("open the menu"); });
      if (!tapBarButton(1)) return nullptr;
    }
    advance();
    {
      platform::stallprobe::Scope step("step", [module] { return "menu entry of module " + module; });
      driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + static_cast<int>(entry)));
    }
    settle();
    return centre<MainView>();
  }
  void openFirstRow(MainView& hub, const char* what) {
    auto list = std::dynamic_pointer_cast<ListView>(hub.listView());
    ASSERT_TRUE(list) << what;
    ASSERT_FALSE(list->data().empty()) << what;
    auto cell = list->theTable()->cellForRow(platform::IndexPath(0, 0));
    ASSERT_TRUE(cell) << what;
    {
      platform::stallprobe::Scope step("step", [what] { return std::string("tap the first row of ") + what; });
      driver.tap(cell);
    }
    settle();
  }
};

TEST_F(StallsBench, StartLoginWorkCentreListItemAndConversation) {
  // The client warms its fonts on a thread of their own while the splash
  // shows its second (app::startClient); the login screen comes after it.
  // So does the login screen's artwork, which the splash decodes aside.
  bool fontsWarm = false, artworkIn = false;
  platform::warmUpFonts([&] { fontsWarm = true; });
  WelcomeView::preloadLoginArtwork([&] { artworkIn = true; });
  ASSERT_TRUE(waitFor([&] { return fontsWarm && artworkIn; })) << "the font warm-up or the artwork never came";
  // The fixture times each step a finger or the keyboard drives (the
  // login screen shown, each tap and typing); the waits for the server
  // between them leave the main thread idle, and the loop's items in them
  // are timed each on its own.
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(idle());
  settle();  // the work centre, as the login hands over

  auto news = openModule("3");
  ASSERT_TRUE(news) << "the news list";
  openFirstRow(*news, "the news list");
  ASSERT_EQ(news->currType(), "2") << "the item page";

  // The conversation module is listed as a module list by this server.
  platform::Value modules = data().login().resultServerModules();
  for (auto& m : modules)
    if (platform::stringOf(m, "module") == "12") m["component"] = "3";
  data().login().setResultServerModules(modules);
  buildHome();
  ASSERT_TRUE(idle());
  auto chats = openModule("12");
  ASSERT_TRUE(chats) << "the conversations";
  openFirstRow(*chats, "the conversations");
  EXPECT_TRUE(chats->messageView()) << "the conversation";
}

}  // namespace
}  // namespace nimbra::test
