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
// The floor, in the same run once the forms' processes were counted: the
// engine alone, a bare web view of WebKitGTK (a web context of its own) in
// a window of its own loading the same addresses one after the other until
// each has finished. Its first load starts its web process (the floor of a
// first form without a head start); the later ones find it up (the floor
// of the later forms, and of a first form whose process was started
// ahead). Each form's ratio to its floor is printed.
//
//   build/bench/webform/bench_webform
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
  double rssMb = 0;
  double pssMb = 0;
  std::string pids;  // "4711 4712"
};

Processes webProcesses() {
  Processes out;
  for (const auto& p : host::WebKitBackend::webProcesses()) {
    ++out.count;
    out.rssMb += p.residentMb;
    out.pssMb += p.proportionalMb;
    out.pids += (out.pids.empty() ? "" : " ") + std::to_string(p.pid);
  }
  return out;
}

void printRow(const std::string& what, const std::string& seconds, const Processes& p) {
  std::printf("%-28s %8s %6d %9.1f %9.1f   %s\n", what.c_str(), seconds.c_str(), p.count, p.rssMb, p.pssMb,
              p.pids.empty() ? "-" : p.pids.c_str());
}

class WebFormBench : public DemoServerFixture, public platform::WebViewDelegate {
 public:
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
  // The form's commands to the client (a "nimbra:" link when the page is
  // ready) are answered by the client, as the form screen does, never loaded.
  bool shouldStartLoad(platform::WebView&, const platform::WebNavigation& navigation) override {
    return platform::WebView::isPageURL(navigation.url);
  }
  void didFinishLoad(platform::WebView&) override { finished = true; }
  void didFailLoad(platform::WebView&, int code, const std::string& message) override {
    failed = true;
    std::fprintf(stderr, "form failed: %d %s\n", code, message.c_str());
  }

  // Opens a form on the window and waits for it: the seconds it took.
  double openForm(const std::string& detail, std::shared_ptr<platform::WebView>& web) {
    finished = failed = false;
    const auto start = std::chrono::steady_clock::now();
    web = std::make_shared<platform::WebView>(platform::Rect(0, 64, 320, 504));
    web->setDelegate(std::weak_ptr<platform::WebViewDelegate>(self));
    window->addSubview(web);
    web->loadURL(formUrl(detail));
    EXPECT_TRUE(desktop->runUntil([&] { return finished || failed; }, 60)) << "the form never loaded";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(failed);
    desktop->runUntil([] { return false; }, 0.5);  // shown
    return seconds;
  }

  std::string formUrl(const std::string& detail) {
    return data().textOf(ServerUrl(data().getBaseServerURL() + "client.do")
                             .add("method", "getpage")
                             .addSessionKey()
                             .add("detailid", detail)
                             .add("module", "1"));
  }

  // The floor: a bare web view of a web context of its own, in a window of
  // its own, loading addresses one after the other until each has finished;
  // the page's commands to a client ("nimbra:" links) are not followed.
  struct BareView {
    GtkWidget* window = nullptr;
    WebKitWebContext* context = nullptr;
    WebKitWebView* view = nullptr;
    bool done = false, failed = false;
  };
  void openBare(BareView& bare) {
    bare.context = webkit_web_context_new();
    bare.window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(bare.window), 320, 504);
    bare.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", bare.context, nullptr));
    gtk_window_set_child(GTK_WINDOW(bare.window), GTK_WIDGET(bare.view));
    gtk_window_present(GTK_WINDOW(bare.window));
    g_signal_connect(bare.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) static_cast<BareView*>(data)->done = true;
                     }),
                     &bare);
    g_signal_connect(bare.view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) {
                       static_cast<BareView*>(data)->failed = true;
                       return FALSE;
                     }),
                     &bare);
    g_signal_connect(bare.view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) -> gboolean {
                       if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                       auto* action = webkit_navigation_policy_decision_get_navigation_action(
                           WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                       const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                       if (platform::WebView::isPageURL(uri ? uri : "")) return FALSE;
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }),
                     nullptr);
  }
  // Loads `url` in the bare view: the seconds it took.
  double bareLoad(BareView& bare, const std::string& url) {
    bare.done = bare.failed = false;
    const auto start = std::chrono::steady_clock::now();
    webkit_web_view_load_uri(bare.view, url.c_str());
    EXPECT_TRUE(desktop->runUntil([&] { return bare.done || bare.failed; }, 60)) << "the bare view never loaded";
    EXPECT_FALSE(bare.failed);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  void closeBare(BareView& bare) {
    gtk_window_destroy(GTK_WINDOW(bare.window));
    g_object_unref(bare.context);
    bare = BareView{};
  }

  // Opens a form, waits for it, closes it: the seconds it took to load.
  double oneForm(const std::string& detail) {
    std::shared_ptr<platform::WebView> web;
    const double seconds = openForm(detail, web);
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

// Three forms one after the other, each closed before the next, as a user
// goes down the list of pending requests; the web process started at the
// client's start (`headStart`) or not.
void threeForms(WebFormBench& bench, bool headStart) {
  if (headStart) {
    host::WebKitBackend::prestart();
    // The client's start (signing in, the first screens) takes longer
    // than the process takes to come up.
    EXPECT_TRUE(bench.desktop->runUntil([] { return host::WebKitBackend::isPrestarted(); }, 30));
  }
  const char* details[] = {"5034", "5035", "5034"};
  std::vector<double> seconds, floors;
  std::printf("\n%-28s %8s %6s %9s %9s   %s\n", headStart ? "(process started ahead)" : "(no head start)", "load s",
              "procs", "RSS MB", "PSS MB", "pids");
  printRow("before any form", "", webProcesses());
  std::string formPids;
  bool samePids = true;
  for (int i = 0; i < 3; ++i) {
    seconds.push_back(bench.oneForm(details[i]));
    char s[16];
    std::snprintf(s, sizeof s, "%.2f", seconds.back());
    printRow("form " + std::to_string(i + 1) + " (" + details[i] + ") open", s, bench.open);

    if (i == 0) formPids = bench.open.pids;
    else samePids = samePids && bench.open.pids == formPids;
    bench.desktop->runUntil([] { return false; }, 1.0);
    printRow("  1 s after it closed", "", webProcesses());
  }
  const auto closed = std::chrono::steady_clock::now();
  const double patience = host::WebKitBackend::idleRelease() + 20;
  const bool released =
      bench.desktop->runUntil([] { return host::WebKitBackend::webProcesses().empty(); }, patience);
  const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count() + 1;
  const Processes later = webProcesses();
  printRow(released ? "after the idle release" : "long after the last closed", "", later);
  // The floor, once the forms' processes were counted: the bare view's first
  // load starts its web process; the next ones find it up.
  {
    WebFormBench::BareView bare;
    bench.openBare(bare);
    const double cold = bench.bareLoad(bare, bench.formUrl(details[0]));
    char s[16];
    std::snprintf(s, sizeof s, "%.2f", cold);
    std::printf("%-28s %8s\n", "floor: first load", s);
    for (int i = 0; i < 3; ++i) {
      floors.push_back(bench.bareLoad(bare, bench.formUrl(details[i])));
      std::snprintf(s, sizeof s, "%.2f", floors.back());
      std::printf("%-28s %8s\n", ("floor: load " + std::to_string(i + 2)).c_str(), s);
    }
    bench.closeBare(bare);
    bench.desktop->runUntil([&] { return webProcesses().count <= later.count; }, 30);
    floors.insert(floors.begin(), cold);
  }
  double load[1] = {-1};
  getloadavg(load, 1);
  std::printf("load average (1 min): %.2f on %ld cores\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("summary: %s: first form %.2f s vs %.1f s: %s; later forms %.2f s, %.2f s\n",
              headStart ? "process started ahead" : "no head start", seconds[0], kFirstFormBudget,
              seconds[0] <= kFirstFormBudget ? "meets" : "misses", seconds[1], seconds[2]);
  // The first form against the bare view's first load (its process started
  // then) or, with the head start, against a load with the process up; the
  // later forms against the loads with the process up (their median).
  std::vector<double> up(floors.begin() + 1, floors.end());
  std::sort(up.begin(), up.end());
  const double firstFloor = headStart ? up[1] : floors[0];
  std::printf("summary: %s: forms against the floor (a bare web view: first load %.2f s, later %.2f s median): "
              "first %.1fx, later %.1fx and %.1fx\n",
              headStart ? "process started ahead" : "no head start", floors[0], up[1], seconds[0] / firstFloor,
              seconds[1] / up[1], seconds[2] / up[1]);
  std::printf("summary: forms shown by %s web process%s (%s)\n", samePids ? "the same" : "different",
              samePids ? "" : "es", formPids.c_str());
  if (released)
    std::printf("summary: memory given back %.1f s after the last form closed (idle release %.0f s)\n", after,
                host::WebKitBackend::idleRelease());
  else
    std::printf("summary: web processes %.0f s after the last form closed: %d (%.1f MB RSS): memory kept\n", after,
                later.count, later.rssMb);
}

TEST_F(WebFormBench, ThreeFormsOneAfterTheOther) { threeForms(*this, true); }

TEST_F(WebFormBench, ThreeFormsWithoutAHeadStart) { threeForms(*this, false); }

// A form opened over another (a request's form over the page it was linked
// from): both pages at once.
TEST_F(WebFormBench, TwoFormsOpenAtOnce) {
  std::shared_ptr<platform::WebView> first, second;
  std::printf("\n%-28s %8s %6s %9s %9s   %s\n", "", "load s", "procs", "RSS MB", "PSS MB", "pids");
  char s[16];
  std::snprintf(s, sizeof s, "%.2f", openForm("5034", first));
  const Processes one = webProcesses();
  printRow("first form open", s, one);
  std::snprintf(s, sizeof s, "%.2f", openForm("5035", second));
  const Processes both = webProcesses();
  printRow("second form open over it", s, both);
  first->removeFromSuperview();
  second->removeFromSuperview();
  first.reset();
  second.reset();
  desktop->runUntil([] { return false; }, 1.0);
  printRow("  1 s after both closed", "", webProcesses());
  std::printf("summary: two forms open at once in %d web process%s (%.1f MB RSS, %.1f MB for one)\n", both.count,
              both.count == 1 ? "" : "es", both.rssMb, one.rssMb);
}

}  // namespace
}  // namespace nimbra::test
