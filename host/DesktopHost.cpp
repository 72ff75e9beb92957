#include "host/DesktopHost.h"

#include <webkit/webkit.h>

#include <chrono>

#include "host/DeviceServices.h"
#include "host/MainLoopSource.h"
#include "host/WebKitBackend.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"

namespace host {

bool DesktopHost::displayAvailable() {
  static const bool available = gtk_init_check();
  return available;
}

DesktopHost::DesktopHost(HostOptions options) : options_(std::move(options)) {}

DesktopHost::~DesktopHost() {
  if (!window_) return;
  MainLoopSource::setAfterWork(nullptr);
  uninstallDeviceServices();
  WebKitBackend::install(nullptr);
  window_.reset();
  if (loop_) g_main_loop_unref(loop_);
  // The platform's loop goes back to being run by whoever runs it.
  MainLoopSource::detach();
}

platform::Result<void> DesktopHost::start() {
  if (window_) return platform::success();
  if (!displayAvailable())
    return platform::Error(platform::Error::Code::RefusedInput, "no display to open a window on");
  // Dialogs and the desktop's list of recent files name the program (GTK
  // fails on a recent file whose program has no name).
  if (!g_get_prgname()) g_set_prgname("nimbra");
  g_set_application_name(options_.title.c_str());
  platform::Clock::useReal();
  MainLoopSource::attach();

  // The engine's cookies, storage and caches live in the sandbox like
  // everything else of the client's.
  std::string data = platform::fs::join(platform::fs::libraryDir(), "WebKit");
  std::string cache = platform::fs::join(platform::fs::cachesDir(), "WebKit");
  WebKitNetworkSession* session = webkit_network_session_new(data.c_str(), cache.c_str());
  // Cookies the engine gets from server pages are kept with its data, so a
  // page opened again later is still signed in.
  std::string cookies = platform::fs::join(data, "cookies.sqlite");
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitBackend::install(session);
  g_object_unref(session);

  window_ = std::make_unique<DesktopWindow>(options_.scale, options_.title);
  window_->setOnClose([this] { quit(); });
  MainLoopSource::setAfterWork([this] {
    if (window_) window_->scheduleLook();
  });
  installDeviceServices(window_->gtkWindow());
  loop_ = g_main_loop_new(nullptr, FALSE);
  return platform::success();
}

void DesktopHost::show() {
  if (window_) window_->present();
}

void DesktopHost::run() {
  if (!window_) return;
  show();
  g_main_loop_run(loop_);
  gtk_widget_set_visible(GTK_WIDGET(window_->gtkWindow()), FALSE);
}

void DesktopHost::quit() {
  if (loop_) g_main_loop_quit(loop_);
}

bool DesktopHost::runUntil(const std::function<bool()>& done, double timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeout);
  // Looks again at least every 10 ms: what `done` watches may change
  // without anything waking the loop (another process writing a file).
  guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

}  // namespace host
