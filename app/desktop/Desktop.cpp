// The client in a window on the desktop: only nimbra-desktop links this
// (and with it GTK and WebKit).
#include <glib-unix.h>

#include <csignal>
#include <cstdio>

#include "app/Start.h"
#include "host/DesktopHost.h"
#include "host/WebKitBackend.h"
#include "platform/device/Push.h"
#include "platform/ui/Application.h"
#include "shell/AppDelegate.h"

namespace nimbra::app {

namespace {

int runOnDesktop(const StartOptions& options) {
  auto launchOptions = launchOptionsFor(options);
  if (!launchOptions) {
    std::fprintf(stderr, "nimbra: %s\n", launchOptions.error().describe().c_str());
    return 2;
  }
  // The host first: web views made by the first screens get the engine.
  host::DesktopHost desktop(host::HostOptions{options.scale, "Nimbra"});
  if (auto started = desktop.start(); !started) {
    std::fprintf(stderr, "nimbra: %s\n", started.error().describe().c_str());
    return 1;
  }
  platform::Application& app = platform::Application::shared();
  auto delegate = startClient(app, *launchOptions);
  // The web process comes up while the user signs in, not when the first
  // form opens.
  host::WebKitBackend::prestart();
  auto inbox = platform::PushService::watchInbox(app);
  // Ctrl-C in the terminal closes the window the way closing it does.
  auto quit = [](gpointer host) -> gboolean {
    static_cast<host::DesktopHost*>(host)->quit();
    return G_SOURCE_CONTINUE;  // removed below, after the loop
  };
  guint onInt = g_unix_signal_add(SIGINT, quit, &desktop);
  guint onTerm = g_unix_signal_add(SIGTERM, quit, &desktop);
  desktop.run();
  g_source_remove(onInt);
  g_source_remove(onTerm);
  inbox.cancel();
  app.terminate();
  // The screens go before the host and the process's static objects.
  app.setDelegate(nullptr);
  return 0;
}

}  // namespace

void prepareDesktopProcess() { host::WebKitBackend::prepareEnvironment(); }

DesktopRun desktopRun() {
  return DesktopRun{
      [](const StartOptions& options) { return wantsDesktop(options) && host::DesktopHost::displayAvailable(); },
      runOnDesktop};
}

}  // namespace nimbra::app
