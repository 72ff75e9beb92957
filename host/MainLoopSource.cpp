#include "host/MainLoopSource.h"

#include <gdk/gdk.h>
#include <glib.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/base/RunLoop.h"

namespace host {

namespace {

GSource* gSource = nullptr;
// The context the source is attached to (owned). Any thread that queues
// work wakes it, and a worker may have taken the wake-up just before the
// source is detached, so it is read and let go of under this lock.
std::mutex gContextMutex;
GMainContext* gContext = nullptr;
int gHolds = 0;
std::function<void()>& afterWorkHook() {
  static std::function<void()> hook;
  return hook;
}

// Whether work is ready; otherwise how many milliseconds until some is
// (-1: nothing scheduled).
bool ready(int* timeout) {
  *timeout = -1;
  if (gHolds > 0) return false;
  auto& loop = platform::MainLoop::shared();
  if (loop.hasQueuedWork()) {
    *timeout = 0;
    return true;
  }
  double next = loop.nextScheduledTime();
  if (next == platform::kDistantFuture) return false;
  double delay = next - platform::Clock::now();
  if (delay <= 0) {
    *timeout = 0;
    return true;
  }
  // Rounded up: waking a little late is harmless, waking early only turns
  // the loop for nothing.
  double ms = std::ceil(delay * 1000.0);
  *timeout = ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
  return false;
}

gboolean prepare(GSource*, gint* timeout) { return ready(timeout); }

gboolean check(GSource*) {
  int timeout;
  return ready(&timeout);
}

// The longest one turn of the source runs the client's work while more
// keeps coming (seconds): well under a frame. Work that never lets the
// queue empty (a colleague's texts arriving faster than they are stored,
// the thousands the server kept for the user handed over at his login)
// then leaves GLib a turn several times a frame, in which whatever outranks
// the source runs: a signal's source and the window's events (the program's
// end, the window's close), and GTK's redraw, so the window paints its
// frames all along.
constexpr double kTurnBudget = 0.008;

// Below GTK's redraw (GDK_PRIORITY_REDRAW) and the window's look for
// changes that comes just before it, above the idle handlers: between two
// turns a frame that is due is laid out and painted first.
constexpr int kPriority = GDK_PRIORITY_REDRAW + 10;
static_assert(kPriority > GDK_PRIORITY_REDRAW && kPriority < G_PRIORITY_DEFAULT_IDLE);

gboolean dispatch(GSource*, GSourceFunc, gpointer) {
  size_t ran = platform::MainLoop::shared().drainMainFor(kTurnBudget);
  if (ran > 0 && afterWorkHook()) afterWorkHook()();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs gFuncs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

void wake() {
  std::lock_guard lock(gContextMutex);
  if (gContext) g_main_context_wakeup(gContext);
}

}  // namespace

void MainLoopSource::attach(GMainContext* context) {
  if (gSource) return;
  platform::MainLoop::shared().bindToCurrentThread();
  GMainContext* attached = g_main_context_ref(context ? context : g_main_context_default());
  {
    std::lock_guard lock(gContextMutex);
    gContext = attached;
  }
  gSource = g_source_new(&gFuncs, sizeof(GSource));
  g_source_set_name(gSource, "nimbra main loop");
  // A frame that is due is drawn before more of the screens' work runs;
  // idle handlers come after it.
  g_source_set_priority(gSource, kPriority);
  g_source_attach(gSource, attached);
  platform::MainLoop::shared().setWakeHook(&wake);
}

void MainLoopSource::detach() {
  if (!gSource) return;
  platform::MainLoop::shared().setWakeHook(nullptr);
  g_source_destroy(gSource);
  g_source_unref(gSource);
  gSource = nullptr;
  GMainContext* released;
  {
    std::lock_guard lock(gContextMutex);
    released = std::exchange(gContext, nullptr);
  }
  g_main_context_unref(released);
}

void MainLoopSource::setAfterWork(std::function<void()> afterWork) { afterWorkHook() = std::move(afterWork); }

MainLoopSource::Hold::Hold() { ++gHolds; }

MainLoopSource::Hold::~Hold() {
  if (--gHolds == 0) wake();
}

bool MainLoopSource::isHeld() { return gHolds > 0; }

}  // namespace host
