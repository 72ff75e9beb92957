// Main-thread stalls module by module, against the in-process demo server
// with the client's files on the real disk (/tmp), each a person's first
// minutes with it:
//
//   login        the start and the login typed on the login screen, the
//                work centre it hands over to, a list with pictures from
//                the menu (the news), an item page from it, and a
//                conversation;
//   directory    the login on the screen against an organisation of
//                10,000 and of 100,000 people, the home's timers run until
//                the directory is synced, stored, listed and cached and the
//                user's own copy of the organisation is synced too;
//   workflow     the pending requests from the menu and a request's form;
//   address book the work centre's address book shown, a name typed into
//                its search field and the result shown;
//   chat home    the chat home from the menu;
//   schedule     a calendar of 10,000 entries in the store (as the
//                home's refresh leaves it; the refresh itself is not
//                timed here), the schedule page from the menu, a month
//                forward and back, and a row of the week tapped;
//   documents    the documents from the menu and the first one opened;
//   meetings     the meetings from the menu and the first one opened;
//   personal centre  the panel from the home's bar;
//   micro-blog   the timeline from the menu, its pages and pictures;
//   speech       the assistant from the work centre's button and a call
//                asked by name, at a directory of 100,000 people;
//   conversation a one-to-one chat of 5,000 stored texts opened, its list
//                pulled down at its top until the oldest text shows;
//   handwriting  a whiteboard of 5,000 strokes, a stroke drawn on it (each
//                pen move drawn as the window draws it);
//   review       a 30-page report opened in the review and a page turned.
//
// The stall probe is on with a 16 ms bound for every run: every main-loop
// item, timer and request completion over it is collected, and so is every
// step a finger or the keyboard drives directly (a tap runs its handler
// outside the loop). Each module prints its stalls with where they came
// from; the end prints one line per module against its budget (16 ms; at
// 100,000 people 50 ms) and a verdict line against 16 ms.
//
//   build/bench/stalls/bench_stalls        (NIMBRA_STALL_PROBE=<ms> for
//                                           another bound than 16;
//                                           --gtest_filter=*Directory* for
//                                           one module)
//
// NIMBRA_STALL_CLOCK=cpu times with the main thread's CPU time instead of
// the steady clock: on a machine busy with other work, what the client
// itself spends on the main thread, without the time other processes took
// the core away (but also without the time it waited for the disk or a
// lock, which the steady clock counts).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Start.h"
#include "bench/support/ScheduleEntries.h"
#include "bench/support/StoredTexts.h"
#include "chat/conversation/MessageView.h"
#include "contacts/addressbook/AddressbookViewController.h"
#include "content/ListView.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/BrowserData.h"
#include "directory/PersonLists.h"
#include "handwriting/DYLiteView.h"
#include "handwriting/ReviewView.h"
#include "home/MainView.h"
#include "home/MainViewController.h"
#include "home/WorkCenterViewController.h"
#include "home/services/Contacts.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/base/StallProbe.h"
#include "platform/device/SpeechRecognizer.h"
#include "platform/graphics/FontWarmUp.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "schedule/ScheduleStore.h"
#include "schedule/ScheduleView.h"
#include "server/DemoDirectory.h"
#include "shell/HomeContainer.h"
#include "shell/WelcomeView.h"
#include "speech/SpeechViewController.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/LoginPages.h"
#include "tests/support/ReportPdf.h"
#include "tests/support/EngineParts.h"
#include "home/ProcessScreens.h"

namespace nimbra::test {
namespace {

using platform::stallprobe::Stall;

constexpr double kFrameMs = 16;

// What one module's run found.
struct ModuleRun {
  std::string module;
  double budgetMs = kFrameMs;
  std::vector<Stall> stalls;  // over the probe's bound (16 ms unless set)
  std::string notMeasured;    // why it did not run ("" when it did)
  bool failed = false;        // the run could not finish: its figures are partial
};

std::vector<ModuleRun> gRuns;
std::vector<Stall> gStalls;

double worstOf(const std::vector<Stall>& stalls) {
  double worst = 0;
  for (const auto& s : stalls) worst = std::max(worst, s.ms);
  return worst;
}

void printStalls(const ModuleRun& run, double boundMs, bool cpuClock) {
  std::printf("\n[%s] stalls over %.0f ms%s on the main thread: %zu\n", run.module.c_str(), boundMs,
              cpuClock ? " of CPU time" : "", run.stalls.size());
  if (run.stalls.empty()) return;
  auto worst = *std::max_element(run.stalls.begin(), run.stalls.end(),
                                 [](const auto& a, const auto& b) { return a.ms < b.ms; });
  double total = 0;
  for (const auto& s : run.stalls) total += s.ms;
  std::printf("worst: %.1f ms (%s) %s; %.1f ms frozen in all\n", worst.ms, worst.kind.c_str(), worst.label.c_str(),
              total);
  for (const auto& s : run.stalls) std::printf("  %7.1f ms  %-7s %s\n", s.ms, s.kind.c_str(), s.label.c_str());
}

double loadAverage() {
  double load[1] = {-1};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The summary after every module: one line each against its budget, then
// the verdict against a frame.
class Summary : public ::testing::Environment {
 public:
  void TearDown() override {
    if (gRuns.empty()) return;
    std::printf("\n%-40s %7s %10s %8s  %s\n", "module", "stalls", "worst ms", "budget", "verdict");
    size_t over = 0, measured = 0;
    double worst = 0;
    std::string worstModule;
    bool allWithinBudget = true;
    for (const auto& run : gRuns) {
      if (!run.notMeasured.empty()) {
        std::printf("%-40s %7s %10s %8s  not measured: %s\n", run.module.c_str(), "-", "-", "-",
                    run.notMeasured.c_str());
        continue;
      }
      ++measured;
      const double w = worstOf(run.stalls);
      size_t overFrame = 0;
      for (const auto& s : run.stalls) overFrame += s.ms > kFrameMs;
      over += overFrame;
      if (w > worst) {
        worst = w;
        worstModule = run.module;
      }
      const bool within = !run.failed && w <= run.budgetMs;
      allWithinBudget = allWithinBudget && within;
      std::printf("%-40s %7zu %10.1f %6.0f ms  %s%s\n", run.module.c_str(), overFrame, w, run.budgetMs,
                  within ? "meets" : "misses", run.failed ? " (the run did not finish)" : "");
    }
    std::printf("\nload average (1 min) at the end: %.2f on %ld cores\n", loadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("verdict: %zu main-thread items over %.0f ms in %zu modules measured, the worst %.1f ms (%s): %s a "
                "frame of %.0f ms; %s every module's budget\n",
                over, kFrameMs, measured, worst, worstModule.empty() ? "none" : worstModule.c_str(),
                over == 0 ? "every item within" : "misses", kFrameMs, allWithinBudget ? "meets" : "misses");
  }
};

const auto* const gSummary = ::testing::AddGlobalTestEnvironment(new Summary);

// The bound NIMBRA_STALL_PROBE asks for (16 ms unless it says), for every
// module: read once, before the first module's end turns the probe off.
double requestedBoundMs() {
  static const double bound = platform::stallprobe::boundMs() > 0 ? platform::stallprobe::boundMs() : kFrameMs;
  return bound;
}

class StallsBench : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void SetUp() override {
    platform::stallprobe::setSink([](const Stall& s) { gStalls.push_back(s); });
    const char* clock = std::getenv("NIMBRA_STALL_CLOCK");
    cpuClock = clock && std::string(clock) == "cpu";
    if (cpuClock)
      platform::stallprobe::setClockForTesting([] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
      });
    bound = requestedBoundMs();
    platform::stallprobe::setBoundMs(bound);
    gStalls.clear();
    HomeFixture::SetUp();
  }
  void TearDown() override {
    // The fixture's own teardown (the home and its lists let go) is no
    // part of what a user meets.
    platform::stallprobe::setBoundMs(0);
    HomeFixture::TearDown();
    platform::stallprobe::setSink(nullptr);
    platform::stallprobe::setClockForTesting(nullptr);
    if (module.empty()) return;
    ModuleRun run;
    run.module = module;
    run.budgetMs = budgetMs;
    run.stalls = gStalls;
    run.notMeasured = notMeasured;
    run.failed = HasFailure() && notMeasured.empty();
    printStalls(run, bound, cpuClock);
    gRuns.push_back(std::move(run));
  }
  // Names what this test measures; its stalls are reported under it.
  void measures(std::string name, double budget = kFrameMs) {
    module = std::move(name);
    budgetMs = budget;
  }

  double bound = kFrameMs;
  bool cpuClock = false;
  std::string module, notMeasured;
  double budgetMs = kFrameMs;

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
  // As the client's start does before the login screen: the fonts warmed
  // on a thread of their own and the login screen's artwork decoded aside
  // while the splash shows. The fonts warm once a process, as at the
  // client's start; a module after another (which may have laid text out
  // without a warm-up) hears at once that they are ready.
  void warmUpAsTheStartDoes() {
    bool fontsWarm = false, artworkIn = false;
    platform::warmUpFonts([&] { fontsWarm = true; });
    WelcomeView::preloadLoginArtwork([&] { artworkIn = true; });
    ASSERT_TRUE(waitFor([&] { return fontsWarm && artworkIn; })) << "the font warm-up or the artwork never came";
  }
  // The menu's entry of `module`, opened in the main screen.
  std::shared_ptr<MainView> openModule(const std::string& moduleId, const std::string& component = "") {
    platform::Value modules = data().login().resultServerModules();
    size_t entry = modules.size();
    for (size_t i = 0; i < modules.size(); ++i)
      if (platform::stringOf(modules[i], "module") == moduleId &&
          (component.empty() || platform::stringOf(modules[i], "component") == component)) {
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
      platform::stallprobe::Scope step("step", [moduleId] { return "menu entry of module " + moduleId; });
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
  // The home's timers run as the clock goes, a tenth of a second at a
  // time (the organisation check's step), until the directory is synced,
  // listed and cached, the user's own copy of the organisation is synced,
  // and nothing is under way. The waits in between are real time: the
  // stores and lists are made on background threads.
  bool directorySynced(double realSeconds) {
    auto browser = BrowserData::sharedInstance();
    auto& net = NetAccess::sharedNetAccess();
    const double until = platform::Clock::now() + 3600;  // virtual: a run waits an hour at most
    auto quiet = [&] {
      return ServerCall::shared().pending() == 0 && browser->pendingCalls() == 0 && browser->waitForJobs(0) &&
             net.waitForJobs(0);
    };
    auto done = [&] {
      return browser->syncState().isCached && browser->isDirectoryReady() &&
             !data().organisation().isLoading() && quiet();
    };
    struct timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    auto elapsed = [&] {
      struct timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      return static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
    };
    while (!done()) {
      if (platform::Clock::now() > until || elapsed() > realSeconds) return false;
      if (!waitFor(quiet, realSeconds)) return false;
      if (done()) break;
      advance(0.1);
    }
    return true;
  }
  void loginWithDirectoryOf(int people) {
    server::generateDirectory(server.demo(), people);
    warmUpAsTheStartDoes();
    loginOnTheScreen();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(directorySynced(900)) << "the directory of " << people << " people was not synced";
    EXPECT_EQ(nimbra::PersonLists::sharedInstance()->allPersonArray()->size(), static_cast<size_t>(people));
  }
};

TEST_F(StallsBench, Login) {
  measures("login, work centre, news, conversation");
  warmUpAsTheStartDoes();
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

TEST_F(StallsBench, DirectoryOf10000People) {
  measures("login, directory of 10,000 people");
  loginWithDirectoryOf(10000);
}

TEST_F(StallsBench, DirectoryOf100000People) {
  measures("login, directory of 100,000 people", 50);
  loginWithDirectoryOf(100000);
}

// Half a million people: run alone (--gtest_filter=*500000*), as the peak
// resident size it prints is the whole process's.
TEST_F(StallsBench, DirectoryOf500000People) {
  measures("login, directory of 500,000 people", 50);
  loginWithDirectoryOf(500000);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident size with 500,000 people: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

TEST_F(StallsBench, WorkflowForm) {
  measures("workflow: pending requests, a form");
  loginAndBuildHome();
  ASSERT_TRUE(idle());
  auto requests = openModule("1");
  ASSERT_TRUE(requests) << "the pending requests";
  openFirstRow(*requests, "the pending requests");
  // The form page loads in the request's web view; its pictures and
  // scripts come after.
  ASSERT_TRUE(waitUntilQuiet(30));
  settle();
  EXPECT_FALSE(nimbra::ProcessScreens::shared().shown().empty()) << "the request's screen";
}

TEST_F(StallsBench, AddressBook) {
  measures("address book: shown, a name searched");
  loginAndBuildHome();
  ASSERT_TRUE(directorySynced(120)) << "the demo directory was not synced";
  std::shared_ptr<contacts::AddressbookViewController> book;
  {
    platform::stallprobe::Scope step("step", [] { return std::string("show the address book"); });
    book = std::dynamic_pointer_cast<contacts::AddressbookViewController>(
        platform::ClassRegistry::shared().create<platform::ViewController>(
            services::classname::kAddressbookViewController));
    ASSERT_TRUE(book);
    window->setRootViewController(platform::NavigationController::withRoot(book));
    window->layoutIfNeeded();
  }
  settle();
  ASSERT_TRUE(book->searchBar);
  {
    platform::stallprobe::Scope step("step", [] { return std::string("tap the search field"); });
    driver.tap(book->searchBar->textField());
  }
  for (const char* key : {"张", "l", "s"}) {
    {
      platform::stallprobe::Scope step("step", [key] { return std::string("type \"") + key + "\" into the search"; });
      ASSERT_TRUE(driver.typeText(key));
    }
    book->waitForBackground();
    settle();
  }
}

TEST_F(StallsBench, ChatHome) {
  measures("chat home from the menu");
  // As a user meets it: the fonts warmed at the start, the home's artwork
  // decoded aside from the login's tap on, as the login screen does.
  warmUpAsTheStartDoes();
  shell::prepareHomeArtwork();
  loginAndBuildHome();
  ASSERT_TRUE(idle());
  (void)openModule("12", "12");
  settle();
  // The chat home is the login's one, over the centre.
  auto home = loginChatHome();
  ASSERT_TRUE(home) << "the chat home";
  EXPECT_TRUE(home->view()->superview()) << "the chat home shown";
}

TEST_F(StallsBench, Schedule) {
  constexpr int kEntries = 10000;
  measures("schedule: page at 10,000 entries");
  loginAndBuildHome();
  ASSERT_TRUE(idle());
  std::vector<ScheduleData> entries;
  const double now = platform::Clock::now();
  const std::string user = data().login().resultServerCurrentId();
  for (int i = 0; i < kEntries; ++i) entries.push_back(bench::scheduleEntryOf(i, kEntries, now, user));
  ASSERT_TRUE(ScheduleStore().updateScheduleData(entries));
  // On the disk before the page reads it, as long after a refresh.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush());
  ASSERT_TRUE(platform::waitGlobalIdle());
  settle();
  gStalls.clear();  // the calendar put in place is not what a user meets

  (void)openModule("4");
  // The module container shows the page in a navigation stack of its own.
  auto container = centre<MainViewController>();
  ASSERT_TRUE(container) << "the module container";
  auto shown = container->currentController();
  if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(shown)) shown = nav->topViewController();
  auto page = std::dynamic_pointer_cast<ScheduleView>(shown);
  ASSERT_TRUE(page) << "the schedule page";
  // The page reads its entries on the store's queue: until they show, and
  // what they bring along has run.
  auto entriesShown = [&] {
    const bool read = waitFor([&] { return page->readsUnderWay() == 0; }, 120);
    platform::MainLoop::shared().drainMain();
    return read;
  };
  ASSERT_TRUE(entriesShown());
  window->layoutIfNeeded();
  for (int step : {1, -1}) {
    const double target = step > 0 ? page->month().nextPeriod() : page->month().previousPeriod();
    {
      platform::stallprobe::Scope probe("step", [step] {
        return std::string("switch to the ") + (step > 0 ? "next" : "previous") + " month";
      });
      page->switchCalendar(platform::dates::add(target, platform::dates::Unit::Day, 14));
    }
    advance(ScheduleView::kSlideSeconds + 0.1);
    ASSERT_TRUE(entriesShown());
    window->layoutIfNeeded();
  }
  // A row of the chosen day, once its pictures had the time to decode
  // aside (a user reads the month before tapping).
  ASSERT_TRUE(platform::waitGlobalIdle());
  int section = -1;
  for (int s = 0; s < 7; ++s)
    if (platform::dates::isSameDay(page->month().weekDay(s), page->month().selectedDate())) section = s;
  ASSERT_GE(section, 0);
  ASSERT_GT(page->theTable()->numberOfRows(section), 0) << "the chosen day has entries";
  {
    // The row may lie below the fold: selected as its tap would.
    platform::stallprobe::Scope probe("step", [] { return std::string("tap a row of the week"); });
    page->didSelectRow(*page->theTable(), platform::IndexPath(0, section));
    platform::MainLoop::shared().drainMain();
    window->layoutIfNeeded();
  }
  // The form opens once the tap's read of the rows has answered.
  ASSERT_TRUE(entriesShown());
  EXPECT_TRUE(page->newScheduleVC()) << "the row's form";
  settle();
}

TEST_F(StallsBench, Documents) {
  measures("documents: the list, a document");
  loginAndBuildHome();
  ASSERT_TRUE(idle());
  auto documents = openModule("2");
  ASSERT_TRUE(documents) << "the documents";
  openFirstRow(*documents, "the documents");
  ASSERT_TRUE(waitUntilQuiet(30));
  settle();
}

TEST_F(StallsBench, Meetings) {
  measures("meetings: the list, a meeting");
  loginAndBuildHome();
  ASSERT_TRUE(idle());
  auto meetings = openModule("5");
  ASSERT_TRUE(waitUntilQuiet(30));
  settle();
  // The meetings are a list where the server lists them as one, a page of
  // the server's otherwise.
  auto list = meetings ? std::dynamic_pointer_cast<ListView>(meetings->listView()) : nullptr;
  if (list && !list->data().empty()) {
    openFirstRow(*meetings, "the meetings");
    ASSERT_TRUE(waitUntilQuiet(30));
    settle();
  }
}

TEST_F(StallsBench, PersonalCentre) {
  measures("personal centre: the panel shown");
  loginAndBuildHome();
  ASSERT_TRUE(idle());
  {
    platform::stallprobe::Scope step("step", [] { return std::string("open the personal centre"); });
    ASSERT_TRUE(tapBarButton(2));
  }
  settle();
  ASSERT_TRUE(waitUntilQuiet(30));
  settle();
  EXPECT_TRUE(drawer && drawer->RightVC()) << "the personal centre";
}

TEST_F(StallsBench, MicroBlog) {
  measures("micro-blog: the timeline from the menu");
  loginAndBuildHome();
  ASSERT_TRUE(idle());
  (void)openModule("11");
  // The timeline's pages and their pictures come after.
  ASSERT_TRUE(waitUntilQuiet(30));
  settle();
  ASSERT_TRUE(waitUntilQuiet(30));
  settle();
}

// The speech assistant from the work centre, a call asked by a person's
// name, at a directory of 100,000 people (the person searched by sound).
TEST_F(StallsBench, SpeechAt100000People) {
  measures("speech: a call by name at 100,000 people");
  loginWithDirectoryOf(100000);
  ASSERT_FALSE(HasFatalFailure());
  settle();
  gStalls.clear();  // the directory's sync is measured on its own
  auto work = centre<WorkCenterViewController>();
  ASSERT_TRUE(work && work->speechButton()) << "the work centre's speech button";
  auto nav = work->navigationController();
  ASSERT_TRUE(nav);
  {
    platform::stallprobe::Scope step("step", [] { return std::string("tap the speech button"); });
    driver.tap(work->speechButton());
  }
  settle();
  auto assistant = std::dynamic_pointer_cast<speech::SpeechViewController>(nav->topViewController());
  ASSERT_TRUE(assistant) << "the speech assistant";
  platform::SpeechInput::say("给张伟打电话");
  {
    platform::stallprobe::Scope step("step", [] { return std::string("tap the voice button"); });
    driver.tap(assistant->voiceButton());
  }
  advance(5);
  ASSERT_TRUE(waitUntilQuiet(60));
  settle();
  EXPECT_FALSE(assistant->session().rows().empty()) << "the command was heard";
}

// A long conversation opened from a person's login and pulled to its top:
// every pull's release and the main-loop items until its page shows.
TEST_F(StallsBench, ConversationHistoryOf5000Texts) {
  constexpr int kTexts = 5000;
  constexpr const char* kPeer = "li";
  measures("conversation: 5,000 texts pulled to the top");
  warmUpAsTheStartDoes();
  loginAndBuildHome();
  ASSERT_TRUE(idle());
  auto chat = std::make_shared<im::MessageData>();
  im::EngineParts::session(*chat).myJID = data().login().loginID() + "@oa.example.cn/mobile";
  ASSERT_TRUE(bench::fillConversation(chat->messageSqlitePath(), kPeer, kTexts));
  auto root = std::make_shared<platform::ViewController>();
  auto stack = platform::NavigationController::withRoot(root);
  stack->setNavigationBarHidden(true);
  window->setRootViewController(stack);
  settle();
  gStalls.clear();  // the texts put in place are not what a user meets
  auto screen = chat::MessageView::create(chat);
  {
    platform::stallprobe::Scope step("step", [] { return std::string("open the conversation"); });
    screen->setToJID(std::string(kPeer) + "@oa.example.cn/mobile");
    screen->setChatType(im::kChatSingle);
    screen->setCurrentlyUser(data().login().loginID());
    screen->setPersonListVC(root);
    stack->pushViewController(screen, false);
    window->layoutIfNeeded();
  }
  settle();
  auto table = screen->theTable();
  while (screen->rows().size() < static_cast<size_t>(kTexts)) {
    const size_t shown = screen->rows().size();
    table->setContentOffset(platform::Point(0, -30), false);
    {
      platform::stallprobe::Scope step("step", [shown] {
        return "let the list go at " + std::to_string(shown) + " rows shown";
      });
      screen->list().scrollViewDidEndDragging(*table, false);
    }
    ASSERT_TRUE(waitFor([&] { return !screen->pulls().history().isLoading(); }, 120)) << "a pull never ended";
    platform::MainLoop::shared().drainMain();
    window->layoutIfNeeded();
    ASSERT_GT(screen->rows().size(), shown) << "a pull showed nothing new";
  }
  stack->popViewController(false);
  settle();
  (void)chat->flushStores();
}

// A whiteboard of 5,000 strokes (a long meeting's), a stroke drawn on it:
// each pen move and the window's drawing of it.
TEST_F(StallsBench, HandwritingPenMovesOver5000Strokes) {
  constexpr int kStrokes = 5000;
  measures("handwriting: pen moves over 5,000 strokes");
  warmUpAsTheStartDoes();
  const platform::Size board(320, 450);
  auto layer = handwriting::DYLiteView::initWithFrame(platform::Rect(platform::Point(), board));
  layer->LState = handwriting::DYLiteView::kWhiteboard;
  window->addSubview(layer);
  handwriting::StrokeData strokes;
  for (int i = 0; i < kStrokes; ++i) {
    handwriting::PointList line;
    const platform::Point at(10 + (i * 37) % 300, 10 + (i * 53) % 430);
    for (int p = 0; p < 24; ++p) line.points.push_back(platform::Point(at.x + (p % 5) * 2, at.y + p));
    strokes.entries.push_back(handwriting::StrokeEntry{line, 1 + i % 6, 1 + i % 3});
  }
  layer->loadData(strokes);
  auto screen = platform::Context::bitmap(board, 2);
  platform::renderInContext(*layer, *screen);
  settle();
  gStalls.clear();  // the page put in place is not what a user meets
  auto touch = [&](platform::Point at, platform::Touch::Phase phase) {
    platform::Touch t;
    t.view = layer;
    t.windowLocation = at;
    t.previousWindowLocation = at;
    t.phase = phase;
    return platform::Touches{t};
  };
  const platform::Point from(40, 40);
  {
    platform::stallprobe::Scope step("step", [] { return std::string("the pen down"); });
    layer->touchesBegan(touch(from, platform::Touch::Phase::Began));
    platform::renderInContext(*layer, *screen);
  }
  for (int i = 1; i <= 60; ++i) {
    platform::stallprobe::Scope step("step", [i] { return "pen move " + std::to_string(i) + " drawn"; });
    layer->touchesMoved(touch(platform::Point(from.x + i * 3, from.y + i * 2), platform::Touch::Phase::Moved));
    platform::renderInContext(*layer, *screen);
  }
  {
    platform::stallprobe::Scope step("step", [] { return std::string("the pen up"); });
    layer->touchesEnded(touch(platform::Point(from.x + 180, from.y + 120), platform::Touch::Phase::Ended));
    platform::renderInContext(*layer, *screen);
  }
  settle();
  EXPECT_EQ(layer->getData().entries.size(), static_cast<size_t>(kStrokes + 1)) << "the stroke drawn";
  layer->removeFromSuperview();
}

// A 30-page report in the review: opened until its first page shows, then
// the next page.
TEST_F(StallsBench, ReviewOfA30PageReport) {
  measures("review: a 30-page report, a page turned");
  warmUpAsTheStartDoes();
  const std::string report = reportPdf(30);
  auto review = handwriting::ReviewView::initWithFrame(platform::Rect(0, 0, 320, 568));
  window->addSubview(review);
  {
    platform::stallprobe::Scope step("step", [] { return std::string("show the review"); });
    review->showView();
  }
  auto shown = [&](int page) {
    return waitFor(
        [&] { return !review->documentOpening() && review->pager().pdfCurrentFrame() == page && review->originalImage(); },
        120);
  };
  {
    platform::stallprobe::Scope step("step", [] { return std::string("hand the report to the review"); });
    review->loadPDFData(report);
  }
  ASSERT_TRUE(shown(1)) << "the first page never showed";
  settle();
  {
    platform::stallprobe::Scope step("step", [] { return std::string("turn to page 2"); });
    review->loadPDFPage(2);
  }
  ASSERT_TRUE(shown(2)) << "page 2 never showed";
  settle();
  review->removeFromSuperview();
}

}  // namespace
}  // namespace nimbra::test
