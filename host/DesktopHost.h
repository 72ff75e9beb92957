#pragma once
// The desktop host: the client in a phone-sized GTK window. It runs the
// platform's main loop on GLib's with the real clock, puts the browser
// engine behind web views and the desktop's services behind the device
// ones, and shows the platform's visible windows in a DesktopWindow.
//
// The screens do not know which host runs them: the same code runs
// headless (tests, CI, `nimbra --headless`) and here.
#include <functional>
#include <memory>
#include <string>

#include "host/DesktopWindow.h"
#include "platform/base/Result.h"

namespace host {

struct HostOptions {
  double scale = 1;  // pixels per point: 1 or 2
  std::string title = "Nimbra";
};

class DesktopHost {
 public:
  // Whether a display can be opened (initialises GTK when it can).
  static bool displayAvailable();

  explicit DesktopHost(HostOptions options = {});
  ~DesktopHost();
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Opens GTK on the display, switches to the real clock with the main
  // loop on GLib's, and installs the browser engine and the desktop's
  // services. Fails when there is no display. Web views made before this
  // stay headless.
  [[nodiscard]] platform::Result<void> start();
  bool isStarted() const { return window_ != nullptr; }

  DesktopWindow& window() { return *window_; }

  // Shows the window and runs until it is closed or quit() is called.
  void run();
  void quit();

  // Shows the window without running (tests run the loop with runUntil).
  void show();
  // Turns GLib's loop until `done` answers true or `timeout` real seconds
  // pass; answers done(). For tests: it looks at `done` every 10 ms.
  bool runUntil(const std::function<bool()>& done, double timeout = 10.0);

 private:
  HostOptions options_;
  std::unique_ptr<DesktopWindow> window_;
  GMainLoop* loop_ = nullptr;
};

}  // namespace host
