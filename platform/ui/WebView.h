#pragma once
// The web view. Behind one interface sit two backends: the headless one
// here (pages fetched with HttpClient, HTML kept as text, scripts answered
// from a table that tests fill, links "clicked" by tests) and the desktop
// host's real browser engine, installed with setBackendFactory.
//
// Every navigation asks the delegate first (shouldStartLoad with the
// absolute URL text and the document that started it); a refused one
// changes nothing. A load of the page then reports did-start and ends with
// did-finish or did-fail (code -999 when cancelled by stop() or by a newer
// load). A navigation inside a frame of the page is asked about too, but
// never reports a load: only the page's own loads do.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace platform {

class WebView;
class ScrollView;
struct HttpRequest;

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

inline constexpr int kWebErrorCancelled = -999;

// A navigation the delegate is asked about.
struct WebNavigation {
  // The absolute URL text of the request about to load.
  std::string url;
  WebNavigationType type = WebNavigationType::Other;
  // The document that started it, as its address or just its origin
  // ("http://host:port/"): the page, or a frame inside it, whichever
  // followed the link or ran the script. Empty when the client started the
  // load itself (loadRequest, reload, back and forward), and when the
  // engine cannot tell which document it was: a delegate then lets that
  // document command nothing.
  std::string source;
  bool startedByClient = false;
};

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool shouldStartLoad(WebView& web, const WebNavigation& navigation) { return true; }
  virtual void didStartLoad(WebView& web) {}
  virtual void didFinishLoad(WebView& web) {}
  virtual void didFailLoad(WebView& web, int code, const std::string& message) {}
};

// What a backend does; WebView forwards to it.
class WebViewBackend {
 public:
  virtual ~WebViewBackend() = default;
  // Starts loading `request` (already approved by the delegate).
  virtual void load(const HttpRequest& request) = 0;
  virtual void loadHTML(const std::string& html, const std::string& baseUrl) = 0;
  virtual void stop() = 0;
  virtual std::string evaluate(const std::string& script) = 0;
  // The page as it shows, `size` points from the top left of the whole
  // page at one pixel a point; null when the engine draws no page (the
  // web view then draws itself as a view does).
  virtual std::shared_ptr<Image> snapshot(Size size) { return nullptr; }
};

class WebView : public View {
 public:
  using Ptr = std::shared_ptr<WebView>;
  using BackendFactory = std::function<std::unique_ptr<WebViewBackend>(WebView&)>;

  explicit WebView(const Rect& frame = Rect());
  ~WebView() override;
  std::string className() const override { return "WebView"; }

  void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

  void loadRequest(const HttpRequest& request);
  void loadURL(const std::string& url);
  // Shows `html` as if it came from `baseUrl` (relative links resolve
  // against it); the delegate is asked with the base URL ("about:blank"
  // without one).
  void loadHTMLString(const std::string& html, const std::string& baseUrl);
  bool isLoading() const { return loading_; }
  // Ends a load in progress (did-fail with -999).
  void stopLoading();
  void reload();
  bool canGoBack() const { return historyIndex_ > 0; }
  bool canGoForward() const { return historyIndex_ + 1 < static_cast<int>(history_.size()); }
  void goBack();
  void goForward();
  // The URL loading, else the one shown; "" before any load. A load that
  // fails or is stopped leaves the address of the page still shown.
  std::string currentURL() const;

  // Runs `script` in the page; its result as text, "" when there is none.
  std::string stringByEvaluatingJavaScript(const std::string& script);

  bool scalesPageToFit = false;
  bool allowsInlineMediaPlayback = false;
  std::shared_ptr<ScrollView> scrollView() const;
  // A picture of `size` points (one pixel a point) of the page from its top
  // left: the engine's picture of the whole page, or, headless, the view
  // as it draws. Null for an empty size.
  std::shared_ptr<Image> snapshot(Size size);

  // ---- The headless backend ----
  // The HTML of the page shown (as fetched or given).
  const std::string& html() const { return html_; }
  // The answer for `script` (exact text), or a function for any script
  // (consulted when no exact answer matches; nullopt = no answer, "").
  void setScriptAnswer(const std::string& script, std::string answer);
  void setScriptHandler(std::function<std::optional<std::string>(const std::string& script)> handler);
  // Every script evaluated, in order.
  const std::vector<std::string>& scriptLog() const { return scriptLog_; }
  void clearScriptLog() { scriptLog_.clear(); }
  // A tap on a link with `href` (resolved against the page's URL): the
  // delegate is asked first, with the page as the source; answers whether
  // the load started.
  bool clickLink(const std::string& href, WebNavigationType type = WebNavigationType::LinkClicked);
  // A tap on a link inside a frame of the page whose document is at
  // `frameURL` (`href` resolved against it): the delegate is asked with the
  // frame as the source. The frame's content is not kept, so an allowed page
  // link loads nothing and the page stays; an allowed call, message or mail
  // link goes to the system, as the engine does. Answers whether the
  // delegate allowed it.
  bool clickLinkInFrame(const std::string& frameURL, const std::string& href,
                        WebNavigationType type = WebNavigationType::LinkClicked);
  // The href values of the <a> elements of the page, in order.
  std::vector<std::string> links() const;

  // The desktop host installs its engine here (null: headless).
  static void setBackendFactory(BackendFactory factory);

  // Resolves `href` against `base` as a browser does.
  static std::string resolveURL(const std::string& base, const std::string& href);

  // ---- For backends ----
  void backendDidStart();
  void backendDidFinish(const std::string& url, const std::string& html);
  void backendDidFail(int code, const std::string& message);
  // A navigation the page or one of its frames starts by itself (desktop
  // backend): asks the delegate; answers whether it may go ahead.
  bool backendShouldStart(const WebNavigation& navigation);
  // Whether `url` is handed to the system (calls, messages, mail) rather
  // than loaded as a page.
  static bool isSystemURL(const std::string& url);
  // Whether `url` is something the engine shows as a page (http, https,
  // about, data, blob); every other scheme ("nimbra:" among them) is the
  // client's or the system's and is never loaded.
  static bool isPageURL(const std::string& url);

  // The engine went ahead with such a navigation of the whole page: it
  // becomes this view's load (a load in progress ends as cancelled, did-start
  // now, did-finish or did-fail later from the backend). A new page joins
  // the history; a reload keeps its entry and a move back or forward lands
  // on the neighbouring entry of that address.
  void backendDidBeginNavigation(const std::string& url, WebNavigationType type);
  // The engine behind this view (the host finds its own through it).
  WebViewBackend* backend() const { return backend_.get(); }
  std::string headlessEvaluate(const std::string& script);

 private:
  // `source`: the document that followed a link; none for the client's own loads.
  bool start(const HttpRequest& request, WebNavigationType type, bool record, const std::optional<std::string>& source);
  bool ask(const std::string& url, WebNavigationType type, const std::optional<std::string>& source);
  std::weak_ptr<WebViewDelegate> delegate_;
  std::unique_ptr<WebViewBackend> backend_;
  std::shared_ptr<ScrollView> scroll_;
  bool loading_ = false;
  std::string url_;
  std::optional<std::string> shownURL_;  // of the last page that finished loading
  std::string html_;
  struct Entry {
    std::string url;
    std::optional<std::string> html;  // set for pages given as text
  };
  bool startEntry(const Entry& entry, WebNavigationType type);
  std::vector<Entry> history_;
  int historyIndex_ = -1;
  uint64_t generation_ = 0;  // loads that ended or were replaced are ignored
  std::map<std::string, std::string> answers_;
  std::function<std::optional<std::string>(const std::string&)> handler_;
  std::vector<std::string> scriptLog_;
  friend class HeadlessWebBackend;
};

}  // namespace platform
