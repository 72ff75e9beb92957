#include "host/WebKitBackend.h"

#include <libsoup/soup.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "host/MainLoopSource.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/net/CertificatePins.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"

namespace host {

using platform::HttpRequest;
using platform::Rect;
using platform::WebNavigationType;
using platform::WebView;

namespace {

WebKitNetworkSession* gSession = nullptr;
std::vector<WebKitBackend*>& liveBackends() {
  static std::vector<WebKitBackend*> all;
  return all;
}
// Pages to show afresh after their web process ended, and the one whose
// reload is under way (see WebKitBackend::reloadNextAfterEnd).
std::vector<WebKitBackend*> gToReload;
WebKitBackend* gReloading = nullptr;
bool gReloadQueued = false;
double gScriptTimeout = 3.0;
double gIdleRelease = 10.0;

// A web view shown nowhere that holds the web process while no page is:
// started ahead of the first page, or left by the last page to close for
// the next one. It shows a blank page at most: a page's scripts and timers
// would go on in it, and its requests.
struct Spare {
  WebKitWebView* view = nullptr;
  WebKitNetworkSession* session = nullptr;
  guint timer = 0;
  bool ready = false;  // its blank page is shown: the process is up
};
Spare gSpare;
guint gPrestart = 0;  // the spare's start, waiting for an idle loop

// Lets the spare go. `endProcess`: no page uses its web process, so the
// process ends now (its memory back at once, not when the engine's
// process cache would let it go); else a page took the process over.
void releaseSpare(bool endProcess) {
  if (!gSpare.view) return;
  if (gSpare.timer) g_source_remove(gSpare.timer);
  if (endProcess) webkit_web_view_terminate_web_process(gSpare.view);
  g_object_unref(gSpare.view);
  g_object_unref(gSpare.session);
  gSpare = Spare{};
}

// A view of `session` sharing the web process of `related` (a new one
// when null), with the client's settings.
WebKitWebView* newEngineView(WebKitNetworkSession* session, WebKitWebView* related,
                             WebKitUserContentManager* content) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "related-view", related,
                                            "user-content-manager", content, nullptr));
  g_object_ref_sink(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  return view;
}

// Holds the web process of `related` (a new one when null) for a page
// opened later: for `seconds`, then the process ends; until a page takes
// it over when 0.
void holdSpare(WebKitNetworkSession* session, WebKitWebView* related, double seconds) {
  releaseSpare(true);
  gSpare.view = newEngineView(session, related, nullptr);
  gSpare.session = WEBKIT_NETWORK_SESSION(g_object_ref(session));
  if (seconds <= 0) return;
  gSpare.timer = g_timeout_add(
      static_cast<guint>(seconds * 1000),
      [](gpointer) -> gboolean {
        gSpare.timer = 0;
        releaseSpare(true);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return "";
  std::string s = url.substr(0, colon);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The schemes of the client's commands and the system's links. The engine
// hands their loads to us (never to the network): a load of one tells which
// document asked for it, when a page holds documents of other origins.
constexpr const char* kCommandSchemes[] = {"nimbra", "nimbla", "tel", "sms", "mailto", "telprompt"};

// The script world of the client's own page scripts, which pages cannot see.
constexpr const char* kClientWorld = "nimbra-client";
constexpr const char* kFrameMessage = "nimbraFrames";

// Run at the start of every document of the page, in every frame, before
// the document's own scripts: a document whose origin is not the page's
// (a frame of another site, a sandboxed or data: frame) says so once.
constexpr const char* kFrameScript =
    "(function () {"
    "  var same = false;"
    "  try { same = window.top.location.origin === window.location.origin; } catch (e) { same = false; }"
    "  if (!same) window.webkit.messageHandlers.nimbraFrames.postMessage('foreign');"
    "})();";

// The document that started a navigation to a page address, as the engine
// tells the server: the Referer of its request ("" when the document sent
// none).
std::string refererOf(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referer ? referer : "";
}

WebNavigationType typeOf(WebKitNavigationType t) {
  switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WebNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WebNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WebNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WebNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WebNavigationType::FormResubmitted;
    default: return WebNavigationType::Other;
  }
}

// The engine's reasons as the platform's URL error codes.
int codeOf(const GError* error) {
  namespace e = platform::http_error;
  if (!error) return e::kUnknown;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return platform::kWebErrorCancelled;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return e::kUnsupportedUrl;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return e::kBadUrl;
      default: return e::kCannotConnect;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR) {
    // A navigation refused by the delegate or taken over by another one.
    return platform::kWebErrorCancelled;
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED: return platform::kWebErrorCancelled;
      case G_IO_ERROR_TIMED_OUT: return e::kTimedOut;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE: return e::kCannotConnect;
      case G_IO_ERROR_CONNECTION_CLOSED: return e::kConnectionLost;  // the same code as a broken pipe
      default: return e::kCannotConnect;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return e::kHostNotFound;
  if (error->domain == G_TLS_ERROR) return e::kSecureConnectionFailed;
  return e::kUnknown;
}

// Host and port of an address (the scheme's port when it names none).
std::pair<std::string, int> endpointOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return {"", 0};
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  int port = g_uri_get_port(uri);
  if (port <= 0) port = schemeOf(url) == "https" ? 443 : 80;
  g_uri_unref(uri);
  return {host, port};
}

// The result of a script as the phone's web view gives it: strings as they
// are, numbers and truth values written out, nothing for the rest.
std::string textOf(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return "";
  if (jsc_value_is_string(value) || jsc_value_is_number(value) || jsc_value_is_boolean(value)) {
    char* s = jsc_value_to_string(value);
    std::string out = s ? s : "";
    g_free(s);
    return out;
  }
  return "";
}

// Waits on the GLib main context for a script's answer; the screens' own
// work is held back meanwhile, so nothing runs inside the caller's call.
struct ScriptWait {
  bool done = false;
  bool abandoned = false;
  bool failed = false;
  std::string result;
  std::string error;
};

void scriptAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* wait = static_cast<std::shared_ptr<ScriptWait>*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  (*wait)->done = true;
  if (value) {
    (*wait)->result = textOf(value);
    g_object_unref(value);
  } else {
    (*wait)->failed = true;
    (*wait)->error = error ? error->message : "no result";
  }
  if (error) g_error_free(error);
  delete wait;
}

std::string shortened(const std::string& script) {
  std::string s = script.substr(0, 80);
  for (auto& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return script.size() > 80 ? s + "…" : s;
}

}  // namespace

// ---------------------------------------------------------------------------

struct WebKitBackend::Signals {
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer self) {
    static_cast<WebKitBackend*>(self)->decideNavigation(decision, type);
    return TRUE;
  }
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    static_cast<WebKitBackend*>(self)->onLoadChanged(event);
  }
  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    static_cast<WebKitBackend*>(self)->onLoadFailed(uri, error);
    return TRUE;  // no error page of the engine's: the screen shows its own
  }
  static gboolean tlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                            gpointer self) {
    return static_cast<WebKitBackend*>(self)->onTlsErrors(uri, certificate);
  }
  static void terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    static_cast<WebKitBackend*>(self)->onProcessTerminated(reason);
  }
  static void frameMessage(WebKitUserContentManager*, JSCValue*, gpointer self) {
    static_cast<WebKitBackend*>(self)->foreignDocuments_ = true;
  }
  static void commandLoad(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    for (WebKitBackend* backend : liveBackends()) {
      if (backend->view_ == view) {
        backend->onCommandLoad(request);
        return;
      }
    }
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "not a page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
};

void WebKitBackend::install(WebKitNetworkSession* session) {
  if (session) g_object_ref(session);
  if (gSession) {
    // Never released: the engine still finishes work for the views of a
    // session after they closed (timers of its script engine drop their
    // last objects later) and crashes if the session went first. Only a
    // process that starts a second host (the window tests, one after the
    // other) retires one; the client keeps its one session to the end.
    static std::vector<WebKitNetworkSession*> retired;
    retired.push_back(gSession);
  }
  // A process kept for the old session's pages serves no new one.
  releaseSpare(true);
  if (gPrestart) g_source_remove(gPrestart);
  gPrestart = 0;
  gSession = session;
  if (!session) {
    WebView::setBackendFactory(nullptr);
    return;
  }
  static bool schemesRegistered = false;
  if (!schemesRegistered) {
    schemesRegistered = true;
    WebKitWebContext* context = webkit_web_context_get_default();
    // The client shows a few server pages, not a browser's history: the
    // engine's caches at their moderate sizes, so the one web process that
    // shows every page does not grow to a browser's.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : kCommandSchemes) {
      webkit_web_context_register_uri_scheme(context, scheme, &Signals::commandLoad, nullptr, nullptr);
      // As trustworthy as the page, so a page reached over https still
      // tells (by its Referer) that it asked.
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    }
  }
  WebView::setBackendFactory([](WebView& web) -> std::unique_ptr<platform::WebViewBackend> {
    if (!gSession) return nullptr;
    return std::make_unique<WebKitBackend>(web, gSession);
  });
}

void WebKitBackend::prepareEnvironment() {
  // Read by JavaScriptCore in the web process, which the engine starts with
  // this process's environment.
  setenv("JSC_numberOfGCMarkers", "1", 0);
  // Read by the engine in this process when it makes its process pool.
  setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 0);
}

bool WebKitBackend::isInstalled() { return gSession != nullptr; }

WebKitBackend* WebKitBackend::of(const WebView& web) { return dynamic_cast<WebKitBackend*>(web.backend()); }

double WebKitBackend::scriptTimeout() { return gScriptTimeout; }

void WebKitBackend::setScriptTimeout(double seconds) { gScriptTimeout = seconds > 0 ? seconds : 3.0; }

void WebKitBackend::prestart() {
  // Once the loop has nothing else to do: making the first engine view
  // holds the main thread a while (~0.1 s), which the client's first
  // screens should not wait for.
  if (!gSession || gPrestart) return;
  gPrestart = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        gPrestart = 0;
        startAhead();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void WebKitBackend::startAhead() {
  if (!gSession || gSpare.view) return;
  for (const WebKitBackend* backend : liveBackends())
    if (backend->session_ == gSession) return;  // it runs already
  // Held until a page takes the process over, not for the idle release:
  // the first page may come long after the client's start.
  holdSpare(gSession, nullptr, 0);
  // The engine starts a view's process with its first load.
  g_signal_connect(gSpare.view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED && view == gSpare.view) gSpare.ready = true;
                   }),
                   nullptr);
  webkit_web_view_load_uri(gSpare.view, "about:blank");
}

bool WebKitBackend::isPrestarted() { return gSpare.view && gSpare.ready; }

double WebKitBackend::idleRelease() { return gIdleRelease; }

void WebKitBackend::setIdleRelease(double seconds) { gIdleRelease = seconds > 0 ? seconds : 0; }

const std::vector<WebKitBackend*>& WebKitBackend::all() { return liveBackends(); }

std::vector<WebKitBackend::WebProcess> WebKitBackend::webProcesses() {
  // A process's name, state and parent, from /proc/<pid>/stat
  // ("pid (name) state ppid ...").
  struct Stat {
    std::string name;
    char state = 0;
    int parent = 0;
  };
  auto statOf = [](const std::string& pid, Stat& out) {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(file, line)) return false;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) return false;
    out.name = line.substr(open + 1, close - open - 1);
    return std::sscanf(line.c_str() + close + 2, "%c %d", &out.state, &out.parent) == 2;
  };
  std::vector<WebProcess> out;
  const int self = static_cast<int>(getpid());
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = readdir(proc)) {
    if (std::atoi(entry->d_name) <= 0) continue;
    Stat stat;
    // The kernel keeps 15 characters of a name; an ended process not yet
    // reaped holds no memory.
    if (!statOf(entry->d_name, stat) || stat.name.rfind("WebKitWebProces", 0) != 0) continue;
    if (stat.state == 'Z' || stat.state == 'X') continue;
    bool ours = false;
    for (int level = 0, parent = stat.parent; level < 6 && !ours && parent > 1; ++level) {
      ours = parent == self;
      Stat up;
      if (!statOf(std::to_string(parent), up)) break;
      parent = up.parent;
    }
    if (!ours) continue;
    WebProcess p;
    p.pid = std::atoi(entry->d_name);
    std::ifstream rollup("/proc/" + std::string(entry->d_name) + "/smaps_rollup");
    for (std::string l; std::getline(rollup, l);) {
      if (l.rfind("Rss:", 0) == 0) p.residentMb = std::atof(l.c_str() + 4) / 1024.0;
      if (l.rfind("Pss:", 0) == 0) p.proportionalMb = std::atof(l.c_str() + 4) / 1024.0;
    }
    out.push_back(p);
  }
  closedir(proc);
  std::sort(out.begin(), out.end(), [](const WebProcess& a, const WebProcess& b) { return a.pid < b.pid; });
  return out;
}

WebKitBackend::WebKitBackend(WebView& web, WebKitNetworkSession* session) : web_(web), session_(session) {
  liveBackends().push_back(this);
  g_object_ref(session_);
  content_ = webkit_user_content_manager_new();
  WebKitUserScript* frames = webkit_user_script_new_for_world(
      kFrameScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kClientWorld,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, frames);
  webkit_user_script_unref(frames);
  webkit_user_content_manager_register_script_message_handler(content_, kFrameMessage, kClientWorld);
  g_signal_connect(content_, "script-message-received::nimbraFrames", G_CALLBACK(Signals::frameMessage), this);
  // Every page in the one web process: a page open already, else the
  // spare that kept it (after the last page closed, or started ahead).
  WebKitWebView* related = nullptr;
  for (const WebKitBackend* backend : liveBackends())
    if (backend != this && backend->session_ == session_ && backend->view_) {
      related = backend->view_;
      break;
    }
  if (!related && gSpare.view && gSpare.session == session_) related = gSpare.view;
  view_ = newEngineView(session_, related, content_);
  // This page holds the process now.
  if (gSpare.view && related == gSpare.view) releaseSpare(false);
  gtk_widget_set_hexpand(GTK_WIDGET(view_), FALSE);
  gtk_widget_set_vexpand(GTK_WIDGET(view_), FALSE);

  // The box clips the page to what the screen shows of the web view (a web
  // view partly scrolled out of its scroll view).
  box_ = gtk_fixed_new();
  g_object_ref_sink(box_);
  gtk_widget_set_overflow(box_, GTK_OVERFLOW_HIDDEN);
  gtk_fixed_put(GTK_FIXED(box_), GTK_WIDGET(view_), 0, 0);
  gtk_widget_set_visible(box_, FALSE);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(Signals::tlsErrors), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(Signals::terminated), this);
}

WebKitBackend::~WebKitBackend() {
  auto& live = liveBackends();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  gToReload.erase(std::remove(gToReload.begin(), gToReload.end(), this), gToReload.end());
  if (gReloading == this) reloadAfterEndSettled();
  *alive_ = false;
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  webkit_web_view_stop_loading(view_);
  if (layer_) gtk_fixed_remove(GTK_FIXED(layer_), box_);
  g_object_unref(box_);
  // The last page of the session keeps its web process for a while, for
  // the next page; then the process and all its memory go.
  const bool last = std::none_of(live.begin(), live.end(),
                                 [&](const WebKitBackend* b) { return b->session_ == session_; });
  if (last && session_ == gSession) {
    if (gIdleRelease > 0) holdSpare(session_, view_, gIdleRelease);
    else webkit_web_view_terminate_web_process(view_);
  }
  g_object_unref(view_);
  g_object_unref(content_);
  g_object_unref(session_);
}

// ---- Loading ----

void WebKitBackend::load(const HttpRequest& request) {
  stop();
  const uint64_t generation = ++generation_;
  const std::string scheme = schemeOf(request.url);
  if (WebView::isSystemURL(request.url)) {
    // As on the phone: the system takes calls, messages and mail over, and
    // for the page the load ends as interrupted.
    platform::Application::shared().openURL(request.url);
    failLater(platform::kWebErrorCancelled, "handed to the system");
    return;
  }
  if (scheme != "http" && scheme != "https" && request.url != "about:blank") {
    failLater(platform::http_error::kUnsupportedUrl, "unsupported URL");
    return;
  }
  // The engine keeps cookies of its own: give it the client's for this
  // address first, and load once it has them all.
  std::vector<platform::Cookie> cookies = platform::HttpClient::shared().cookiesForUrl(request.url);
  if (cookies.empty()) {
    startEngineLoad(generation, request);
    return;
  }
  struct Pending {
    WebKitBackend* self;
    std::weak_ptr<bool> alive;
    uint64_t generation;
    HttpRequest request;
    size_t left;
  };
  auto* pending = new Pending{this, alive_, generation, request, cookies.size()};
  WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(session_);
  for (const auto& c : cookies) {
    SoupCookie* cookie = soup_cookie_new(c.name.c_str(), c.value.c_str(), c.domain.c_str(), c.path.c_str(), -1);
    soup_cookie_set_secure(cookie, c.secure);
    soup_cookie_set_http_only(cookie, c.httpOnly);
    if (c.expires > 0) {
      GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(c.expires));
      soup_cookie_set_expires(cookie, expires);
      g_date_time_unref(expires);
    }
    webkit_cookie_manager_add_cookie(
        manager, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          GError* error = nullptr;
          if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error)) {
            std::fprintf(stderr, "web view: a cookie was not taken: %s\n", error ? error->message : "?");
          }
          if (error) g_error_free(error);
          if (--p->left > 0) return;
          auto alive = p->alive.lock();
          if (alive && *alive && p->generation == p->self->generation_)
            p->self->startEngineLoad(p->generation, p->request);
          delete p;
        },
        pending);
    soup_cookie_free(cookie);
  }
}

void WebKitBackend::startEngineLoad(uint64_t generation, const HttpRequest& request) {
  if (generation != generation_) return;
  ownDecisionPending_ = true;
  ownLoadPending_ = true;
  if (request.method != "GET" || !request.body.empty() || request.form || request.multipart) {
    // The engine loads addresses only; a page the client would post to is
    // fetched as a plain address.
    std::fprintf(stderr, "web view: %s with a body is loaded without it: %s\n", request.method.c_str(),
                 request.url.c_str());
  }
  WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.c_str());
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest)) {
    for (const auto& [name, value] : request.headers)
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  webkit_web_view_load_request(view_, uriRequest);
  g_object_unref(uriRequest);
}

void WebKitBackend::loadHTML(const std::string& html, const std::string& baseUrl) {
  stop();
  ++generation_;
  ownDecisionPending_ = true;
  ownLoadPending_ = true;
  webkit_web_view_load_html(view_, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str());
}

void WebKitBackend::stop() {
  ++generation_;
  ownDecisionPending_ = false;
  engineLoading_ = false;
  webkit_web_view_stop_loading(view_);
}

void WebKitBackend::tellWebView(std::function<void(WebView&)> call) {
  // From the main loop, never from inside the engine's signals: the web
  // view's delegate may run scripts, load again or drop the web view, and
  // the window looks for the changes it makes after each turn.
  std::weak_ptr<bool> alive = alive_;
  platform::dispatchMain([this, alive, call = std::move(call)] {
    auto a = alive.lock();
    if (a && *a) call(web_);
  });
}

void WebKitBackend::failLater(int code, std::string message) {
  std::weak_ptr<bool> alive = alive_;
  uint64_t generation = generation_;
  platform::dispatchMain([this, alive, generation, code, message] {
    auto a = alive.lock();
    if (!a || !*a || generation != generation_) return;
    web_.backendDidFail(code, message);
  });
}

// ---- Navigation decisions ----

void WebKitBackend::decideNavigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    // A command's load shows nothing (it was answered when it reached us);
    // downloads (what the engine cannot show) are not the page's to start.
    if (uri && !WebView::isPageURL(uri)) webkit_policy_decision_ignore(decision);
    else if (webkit_response_policy_decision_is_mime_type_supported(response)) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uriText = webkit_uri_request_get_uri(request);
  std::string uri = uriText ? uriText : "";
  const bool redirect = webkit_navigation_action_is_redirect(action);
  const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const WebNavigationType navType = redirect ? WebNavigationType::Other
                                             : typeOf(webkit_navigation_action_get_navigation_type(action));

  if (ownDecisionPending_ && !newWindow && !redirect) {
    // The load the client started; its delegate said yes already.
    ownDecisionPending_ = false;
    webkit_policy_decision_use(decision);
    return;
  }
  platform::WebNavigation navigation;
  navigation.url = uri;
  navigation.type = navType;
  if (!WebView::isPageURL(uri) && !newWindow && foreignDocuments_) {
    // Some document of the page is another origin's, and the engine does
    // not say which one asked. The load of the command tells (onCommandLoad):
    // it goes ahead into the engine, which hands it to us, never to the
    // network, and shows nothing of it.
    pendingCommands_.push_back({uri, navType});
    webkit_policy_decision_use(decision);
    return;
  }
  // The document that asked: the one the Referer names for a page address;
  // else, while every document of the page is the page's own origin, the
  // page (any of them speaks for it). Unknown otherwise.
  navigation.source = refererOf(request);
  if (navigation.source.empty() && !foreignDocuments_) {
    const char* page = webkit_web_view_get_uri(view_);
    navigation.source = page ? page : "";
  }
  // The delegate is asked from the main loop, not from inside the engine's
  // signal: it may run scripts in this very page or replace the web view.
  g_object_ref(decision);
  std::weak_ptr<bool> alive = alive_;
  platform::dispatchMain([this, alive, decision, navigation, newWindow, redirect] {
    auto a = alive.lock();
    const bool approved = a && *a && web_.backendShouldStart(navigation);
    // Asking may have destroyed this web view.
    a = alive.lock();
    if (!a || !*a || !approved || !WebView::isPageURL(navigation.url)) {
      webkit_policy_decision_ignore(decision);
      g_object_unref(decision);
      if (a && *a && approved) endAllowedCommand(navigation.url);
      return;
    }
    if (newWindow) {
      // The phone's web view has no second window: the page opens here.
      webkit_policy_decision_ignore(decision);
      g_object_unref(decision);
      ++generation_;
      web_.backendDidBeginNavigation(navigation.url, navigation.type);
      ownDecisionPending_ = true;
      ownLoadPending_ = true;
      webkit_web_view_load_uri(view_, navigation.url.c_str());
      return;
    }
    if (!redirect) lastApproved_ = navigation.type;
    webkit_policy_decision_use(decision);
    g_object_unref(decision);
  });
}

void WebKitBackend::onCommandLoad(WebKitURISchemeRequest* request) {
  const char* uriText = webkit_uri_scheme_request_get_uri(request);
  const std::string uri = uriText ? uriText : "";
  // Answered at once with nothing to show; the engine then drops the load
  // (decideNavigation ignores its response) and the frame keeps its page.
  GInputStream* nothing = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(nothing, 0);
  webkit_uri_scheme_response_set_status(response, 204, "No Content");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(nothing);

  auto pending = std::find_if(pendingCommands_.begin(), pendingCommands_.end(),
                              [&](const PendingCommand& p) { return p.url == uri; });
  // A load no navigation of ours asked for (a picture or script of a
  // command scheme) is not a command.
  if (pending == pendingCommands_.end()) return;
  platform::WebNavigation navigation;
  navigation.url = uri;
  navigation.type = pending->type;
  pendingCommands_.erase(pending);
  // The Referer of the command's load is the document that followed it
  // (its origin); without one, no document is known to have asked.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  navigation.source = referer ? referer : "";
  std::weak_ptr<bool> alive = alive_;
  platform::dispatchMain([this, alive, navigation] {
    auto a = alive.lock();
    if (!a || !*a || !web_.backendShouldStart(navigation)) return;
    a = alive.lock();
    if (a && *a) endAllowedCommand(navigation.url);
  });
}

void WebKitBackend::endAllowedCommand(const std::string& url) {
  const bool system = WebView::isSystemURL(url);
  if (system) platform::Application::shared().openURL(url);
  auto delegate = web_.delegate();
  if (!delegate) return;
  delegate->didStartLoad(web_);
  // Ended from the main loop, as a load's failure always comes.
  std::weak_ptr<bool> alive = alive_;
  platform::dispatchMain([this, alive, system] {
    auto a = alive.lock();
    if (!a || !*a) return;
    if (auto d = web_.delegate())
      d->didFailLoad(web_, system ? platform::kWebErrorCancelled : platform::http_error::kUnsupportedUrl,
                     system ? "handed to the system" : "unsupported URL");
  });
}

void WebKitBackend::onLoadChanged(WebKitLoadEvent event) {
  const char* uriText = webkit_web_view_get_uri(view_);
  std::string uri = uriText ? uriText : "";
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      if (!pendingCommands_.empty() && !ownLoadPending_ && uri == web_.currentURL()) {
        // The load of a command (which the page never shows) started in the
        // page's own frame, the page's address still showing: it is no
        // navigation of the page's.
        commandStarted_ = true;
        return;
      }
      if (ownLoadPending_) {
        ownLoadPending_ = false;
      } else {
        // A navigation of the page's own (link, form, script) that the
        // delegate allowed: from now on it is the web view's load.
        tellWebView([uri, type = lastApproved_](WebView& web) { web.backendDidBeginNavigation(uri, type); });
      }
      lastApproved_ = WebNavigationType::Other;
      engineLoading_ = true;
      ++engineLoads_;
      break;
    case WEBKIT_LOAD_COMMITTED:
      // A new page: its documents will say again whether any of them is of
      // another origin, and no command of the old one is still coming.
      foreignDocuments_ = false;
      pendingCommands_.clear();
      reloadAfterEndSettled();
      break;
    case WEBKIT_LOAD_FINISHED:
      commandStarted_ = false;
      reloadAfterEndSettled();
      if (ownLoadPending_ || !engineLoading_) return;  // an older load's end
      engineLoading_ = false;
      finishWithPage(uri);
      break;
    default:
      break;
  }
}

void WebKitBackend::finishWithPage(const std::string& url) {
  // The web view keeps the page's markup, as the headless engine does;
  // screens read it through html(). A page too busy to answer finishes
  // without it after the script time-out.
  struct Finish {
    WebKitBackend* self;
    std::weak_ptr<bool> alive;
    uint64_t generation;
    uint64_t loads;
    std::string url;
    bool reported = false;
    void report(const std::string& html) {
      if (reported) return;
      reported = true;
      auto a = alive.lock();
      if (a && *a && generation == self->generation_ && loads == self->engineLoads_)
        self->tellWebView([url = url, html](WebView& web) { web.backendDidFinish(url, html); });
    }
  };
  auto finish = std::make_shared<Finish>(Finish{this, alive_, generation_, engineLoads_, url});
  webkit_web_view_evaluate_javascript(
      view_, "document.documentElement ? document.documentElement.outerHTML : ''", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* f = static_cast<std::shared_ptr<Finish>*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        (*f)->report(textOf(value));
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        delete f;
      },
      new std::shared_ptr<Finish>(finish));
  std::weak_ptr<Finish> late = finish;
  platform::dispatchAfter(gScriptTimeout, [late] {
    if (auto f = late.lock()) f->report("");
  });
}

void WebKitBackend::onLoadFailed(const char* uri, GError* error) {
  // A command's load, dropped once answered, is no failure of the page.
  if (uri && !WebView::isPageURL(uri)) return;
  reloadAfterEndSettled();
  int code = codeOf(error);
  if (ownLoadPending_ && code == platform::kWebErrorCancelled) return;  // the load ours replaced
  if (!engineLoading_ && !ownLoadPending_) return;
  engineLoading_ = false;
  ownLoadPending_ = false;
  tellWebView([code, message = std::string(error ? error->message : "load failed")](WebView& web) {
    web.backendDidFail(code, message);
  });
}

bool WebKitBackend::onTlsErrors(const char* uri, GTlsCertificate* certificate) {
  // A server the HTTP client accepted at first contact (its certificate
  // pinned for its host and port) is the same server here; any other
  // certificate is refused.
  const auto [host, port] = endpointOf(uri ? uri : "");
  auto pinned = platform::cert_pins::pinnedFingerprint(host, port);
  GByteArray* der = nullptr;
  g_object_get(certificate, "certificate", &der, nullptr);
  std::string fingerprint;
  if (der) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, der->data, der->len);
    fingerprint = hex;
    g_free(hex);
    g_byte_array_unref(der);
  }
  if (!pinned || !*pinned || fingerprint.empty() || **pinned != fingerprint) {
    std::fprintf(stderr, "web view: certificate of %s refused\n", host.c_str());
    return false;
  }
  webkit_network_session_allow_tls_certificate_for_host(session_, certificate, host.c_str());
  ownDecisionPending_ = true;
  ownLoadPending_ = true;
  webkit_web_view_load_uri(view_, uri);
  return true;
}

void WebKitBackend::endWebProcess() {
  endingProcess_ = true;
  webkit_web_view_terminate_web_process(view_);
}

// The pages that shared an ended process come back one at a time, the
// oldest first, each once the one before has its new process: a page is
// made related to the oldest page open (or the spare), and the engine
// gives a reloaded page its related page's process only when that process
// runs. Reloaded at once, side by side, two pages could each start a
// process of their own, and the one shared process became two.
void WebKitBackend::reloadAfterEnd() {
  if (std::find(gToReload.begin(), gToReload.end(), this) == gToReload.end()) gToReload.push_back(this);
  if (!gReloading) queueNextReload();
}

void WebKitBackend::queueNextReload() {
  if (gReloadQueued) return;
  // After the caller's turn: every page the end reached is told of it
  // within that turn.
  gReloadQueued = true;
  platform::dispatchMain([] {
    gReloadQueued = false;
    reloadNextAfterEnd();
  });
}

void WebKitBackend::reloadNextAfterEnd() {
  while (!gReloading && !gToReload.empty()) {
    const auto& live = liveBackends();
    auto oldest = std::min_element(gToReload.begin(), gToReload.end(), [&](WebKitBackend* x, WebKitBackend* y) {
      return std::find(live.begin(), live.end(), x) < std::find(live.begin(), live.end(), y);
    });
    WebKitBackend* next = *oldest;
    gToReload.erase(oldest);
    gReloading = next;
    const uint64_t before = next->generation_;
    next->web_.reload();
    // A page with nothing to show again starts no load: the next one goes.
    if (next->generation_ == before) gReloading = nullptr;
  }
}

void WebKitBackend::reloadAfterEndSettled() {
  if (gReloading != this) return;
  gReloading = nullptr;
  if (!gToReload.empty()) queueNextReload();
}

void WebKitBackend::onProcessTerminated(WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    if (endingProcess_) {
      endingProcess_ = false;  // this page's own doing: it reloads itself
      return;
    }
    // Another page, stuck, ended the process they share: this page did
    // nothing wrong and is shown afresh, in a new process.
    engineLoading_ = false;
    ownLoadPending_ = false;
    if (!web_.currentURL().empty()) reloadAfterEnd();
    return;
  }
  std::fprintf(stderr, "web view: the page's process ended (%s)\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
  if (engineLoading_ || ownLoadPending_) {
    engineLoading_ = false;
    ownLoadPending_ = false;
    tellWebView([](WebView& web) { web.backendDidFail(platform::http_error::kUnknown, "the page's process ended"); });
  }
}

// ---- Scripts ----

std::string WebKitBackend::evaluate(const std::string& script) {
  auto wait = std::make_shared<ScriptWait>();
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, &scriptAnswered, new std::shared_ptr<ScriptWait>(wait));
  {
    MainLoopSource::Hold hold;
    bool timedOut = false;
    guint timer = g_timeout_add(
        static_cast<guint>(gScriptTimeout * 1000),
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!wait->done && !timedOut) g_main_context_iteration(nullptr, TRUE);
    if (!timedOut) g_source_remove(timer);
  }
  if (!wait->done) {
    wait->abandoned = true;
    std::fprintf(stderr, "web view: script gave no answer in %.1f s: %s\n", gScriptTimeout, shortened(script).c_str());
    // The page is stuck in the script: end its process, so it does not
    // burn the processor for ever, and show the page again afresh.
    endWebProcess();
    engineLoading_ = false;
    ownLoadPending_ = false;
    reloadAfterEnd();
    return "";
  }
  if (wait->failed) {
    std::fprintf(stderr, "web view: script failed (%s): %s\n", wait->error.c_str(), shortened(script).c_str());
    return "";
  }
  return wait->result;
}

// ---- Snapshot ----

namespace {

struct SnapshotWait {
  bool done = false;
  std::string png;
};

void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
  auto* wait = static_cast<std::shared_ptr<SnapshotWait>*>(data);
  GError* error = nullptr;
  GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  (*wait)->done = true;
  if (texture) {
    if (GBytes* bytes = gdk_texture_save_to_png_bytes(texture)) {
      gsize length = 0;
      const auto* at = static_cast<const char*>(g_bytes_get_data(bytes, &length));
      (*wait)->png.assign(at, length);
      g_bytes_unref(bytes);
    }
    g_object_unref(texture);
  }
  if (error) g_error_free(error);
  delete wait;
}

}  // namespace

std::shared_ptr<platform::Image> WebKitBackend::snapshot(platform::Size size) {
  auto wait = std::make_shared<SnapshotWait>();
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               &snapshotTaken, new std::shared_ptr<SnapshotWait>(wait));
  {
    MainLoopSource::Hold hold;
    bool timedOut = false;
    guint timer = g_timeout_add(
        static_cast<guint>(gScriptTimeout * 1000),
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!wait->done && !timedOut) g_main_context_iteration(nullptr, TRUE);
    if (!timedOut) g_source_remove(timer);
  }
  auto page = wait->png.empty() ? nullptr : platform::Image::fromData(wait->png);
  if (!page) return nullptr;
  // The engine draws at the screen's pixel scale: back to points.
  const double scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view_)));
  auto out = platform::Context::bitmap(size, 1.0, true);
  out->setFillColor(platform::Color::white());
  out->fillRect(platform::Rect(platform::Point(), size));
  out->drawImage(*page, platform::Rect(0, 0, page->size().width / scale, page->size().height / scale));
  return out->makeImage();
}

// ---- Placement ----

void WebKitBackend::place(GtkWidget* layer, const Rect& visible, const Rect& page, double zoom) {
  if (layer_ != layer) {
    if (layer_) gtk_fixed_remove(GTK_FIXED(layer_), box_);
    layer_ = layer;
    gtk_fixed_put(GTK_FIXED(layer_), box_, visible.minX(), visible.minY());
  } else {
    gtk_fixed_move(GTK_FIXED(layer_), box_, visible.minX(), visible.minY());
  }
  gtk_widget_set_size_request(box_, static_cast<int>(visible.width()), static_cast<int>(visible.height()));
  gtk_fixed_move(GTK_FIXED(box_), GTK_WIDGET(view_), page.minX() - visible.minX(), page.minY() - visible.minY());
  gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<int>(page.width()), static_cast<int>(page.height()));
  if (zoom != zoom_) {
    zoom_ = zoom;
    webkit_web_view_set_zoom_level(view_, zoom);
  }
  gtk_widget_set_visible(box_, TRUE);
}

void WebKitBackend::hide() { gtk_widget_set_visible(box_, FALSE); }

void WebKitBackend::leaveLayer() {
  if (!layer_) return;
  gtk_fixed_remove(GTK_FIXED(layer_), box_);
  layer_ = nullptr;
}

bool WebKitBackend::isShown() const { return layer_ && gtk_widget_get_visible(box_); }

std::string WebKitBackend::title() const {
  const char* t = webkit_web_view_get_title(view_);
  return t ? t : "";
}

}  // namespace host
