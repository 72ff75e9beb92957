#pragma once
// The real browser engine behind platform::WebView on the desktop: one
// WebKitWebView per web view, placed by the window over the web view's
// frame.
//
// Every navigation the page or a frame in it makes (links, forms, scripts,
// redirects, new windows) is put to the web view's delegate before the
// engine may go on, so "nimbra:" links reach the client and are never
// loaded; loads the client starts were asked already and go straight
// through. The delegate hears which document asked (WebNavigation::source):
// the engine names no frame, so it is the Referer of a page address; while
// every document of the page is the page's origin (each says so from a
// script of the client's, in a world pages cannot reach) it is the page;
// otherwise a command is let into the engine, whose load of it (handed to
// us, never to the network) carries the asking document's origin. The session
// cookies the HTTP client holds for a page's address are copied into the
// engine before the client loads it, so server pages open signed in.
// Scripts run for real; the caller waits for the answer on the GLib main
// context, at most scriptTimeout() seconds.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/WebView.h"

namespace host {

class WebKitBackend : public platform::WebViewBackend {
 public:
  // Makes every web view created from now on use the engine, with cookies
  // and caches in `session`. null uninstalls (web views made later are
  // headless).
  static void install(WebKitNetworkSession* session);
  // Sets, in the process's environment, how the engine runs at rest, each
  // unless the environment sets it already: its web process's garbage
  // collector marks on one thread (no helper threads started for every
  // collection, which an idle page has every two minutes), and its poll of
  // the system's memory every few seconds is off (the one web process
  // shows a few server pages, within the cache model's bounds, and ends
  // ten seconds after the last). Before the engine starts and before any
  // other thread runs.
  static void prepareEnvironment();
  static bool isInstalled();
  // The engine of `web`, or null when it is headless.
  static WebKitBackend* of(const platform::WebView& web);

  // How long stringByEvaluatingJavaScript waits (seconds, 3 unless set).
  static double scriptTimeout();
  static void setScriptTimeout(double seconds);

  // Every web view shows its page in one web process of the engine's,
  // started with the first and ended a while after the last closed (a
  // page opened meanwhile takes it over at once). prestart() starts it
  // ahead of the first web view (at the client's start), so the first
  // page need not wait for it; it is kept until a web view takes it over.
  static void prestart();
  // The process prestart() started is up and waits for a web view (once
  // the main loop had a moment with nothing else to do).
  static bool isPrestarted();
  // Seconds the process is kept once no web view is left (10 unless set;
  // 0: ended as the last one closes).
  static double idleRelease();
  static void setIdleRelease(double seconds);

  WebKitBackend(platform::WebView& web, WebKitNetworkSession* session);
  ~WebKitBackend() override;

  void load(const platform::HttpRequest& request) override;
  void loadHTML(const std::string& html, const std::string& baseUrl) override;
  void stop() override;
  std::string evaluate(const std::string& script) override;
  // The engine's picture of the whole page, the top left `size` points of
  // it; null when the engine gives none in the script time-out.
  std::shared_ptr<platform::Image> snapshot(platform::Size size) override;

  // ---- For the window ----
  // The box (clipping the engine's view) that the window places in its layer.
  GtkWidget* box() const { return box_; }
  WebKitWebView* engine() const { return view_; }
  // Shows the engine in `layer` (a GtkFixed): the box at `visible` and the
  // page at `page` (both in layer pixels), pages drawn `zoom` times larger.
  void place(GtkWidget* layer, const platform::Rect& visible, const platform::Rect& page, double zoom);
  void hide();
  bool isShown() const;
  // Takes the box out of the window's layer (the window is going).
  void leaveLayer();
  // Every engine alive now.
  static const std::vector<WebKitBackend*>& all();

  // The engine's web processes working for this process now (its own
  // children or the children of the sandbox launcher it starts them
  // through), with their memory: resident, and proportional (libraries
  // they share with others counted by share).
  struct WebProcess {
    int pid = 0;
    double residentMb = 0;
    double proportionalMb = 0;
  };
  static std::vector<WebProcess> webProcesses();
  platform::WebView& webView() const { return web_; }

  // The page's title as the engine has it ("" before one).
  std::string title() const;

 private:
  struct Signals;
  void startEngineLoad(uint64_t generation, const platform::HttpRequest& request);
  void failLater(int code, std::string message);
  // A link the client let through that is no page (a command, a call): as
  // the headless view and the phone do, it is a load that begins and then
  // fails (handed to the system: cancelled; else unsupported), so what a
  // screen starts when it lets a link load (a spinner) ends again. The page
  // and its address stay.
  void endAllowedCommand(const std::string& url);
  void tellWebView(std::function<void(platform::WebView&)> call);
  void decideNavigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void onLoadChanged(WebKitLoadEvent event);
  void onLoadFailed(const char* uri, GError* error);
  bool onTlsErrors(const char* uri, GTlsCertificate* certificate);
  void onProcessTerminated(WebKitWebProcessTerminationReason reason);
  // Ends the web process this page shares with the others (the page is
  // stuck); the others are shown afresh.
  void endWebProcess();
  // Shows the page afresh after its web process ended, in turn with the
  // other pages that lost it (see reloadNextAfterEnd()).
  void reloadAfterEnd();
  // reloadNextAfterEnd() once, after the caller's turn.
  static void queueNextReload();
  static void reloadNextAfterEnd();
  // The page reloaded after the end has its new process (its load
  // committed or failed): the next page may follow.
  void reloadAfterEndSettled();
  // prestart()'s work, from the idle loop.
  static void startAhead();
  void onCommandLoad(WebKitURISchemeRequest* request);
  void finishWithPage(const std::string& url);

  struct PendingCommand {
    std::string url;
    platform::WebNavigationType type;
  };

  platform::WebView& web_;
  WebKitNetworkSession* session_;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* layer_ = nullptr;  // where box_ is placed, while it is
  double zoom_ = 1;
  // Goes false when this backend is destroyed; callbacks still in flight
  // (cookies, policy decisions, scripts) check it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  uint64_t generation_ = 0;        // loads the client started; stop() moves it on
  bool ownDecisionPending_ = false;  // the next navigation decision is our own load's
  bool ownLoadPending_ = false;      // our load has not started in the engine yet
  bool engineLoading_ = false;       // the engine's current load is reported to the web view
  uint64_t engineLoads_ = 0;         // loads the engine has started
  platform::WebNavigationType lastApproved_ = platform::WebNavigationType::Other;
  // Some document of the page shown is of another origin than the page (a
  // frame of another site): which document asks for a command is then
  // found from the command's own load.
  bool foreignDocuments_ = false;
  // Commands let into the engine to find the document that asked.
  std::vector<PendingCommand> pendingCommands_;
  bool commandStarted_ = false;  // such a load started in the page's own frame
  bool endingProcess_ = false;   // this page asked for the web process to end
};

}  // namespace host
