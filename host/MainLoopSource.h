#pragma once
// The platform's main run loop as a source of GLib's default main context:
// queued main-queue work, timers and delayed calls run when GLib dispatches
// it, at the time they are due on the real clock, for at most a short turn
// (8 ms, under a frame) while more keeps coming. The source's priority is
// below GTK's redraw: between two turns, GLib runs what outranks it (a
// signal, the window's events, a frame that is due), so a flood of work
// holds back neither the program's end nor the window's frames. Between
// them nothing polls: the source tells GLib how long it may sleep, and
// work queued from any thread wakes the context.
#include <glib.h>

#include <functional>

namespace host {

class MainLoopSource {
 public:
  // Binds the platform's main loop to the calling thread (the one running
  // `context`, GLib's default one unless given) and attaches the source.
  // Idempotent while attached.
  static void attach(GMainContext* context = nullptr);
  static void detach();

  // Called after every turn that ran work (the window looks for changes).
  static void setAfterWork(std::function<void()> afterWork);

  // While held, the source runs nothing: a nested wait on the GLib context
  // (a script in the web engine) must not run the screens' work in the
  // middle of the caller's. Nests.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };
  static bool isHeld();
};

}  // namespace host
