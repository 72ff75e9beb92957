/*
 * Keeps the page, address and history of a web view and leaves the fetching to a backend, which
 * reports through the backendDid methods. A load asks the delegate first, cancels the one in
 * progress, then hands the request to the backend; a finish or failure counts only while loading_
 * is set. The backend comes from a factory or is the headless one, which fetches over HttpClient
 * and answers scripts from a table. html_ and shownURL_ describe the last finished page, while
 * url_ may already name the one being loaded. Delegate calls can re-enter the view, so loading_ is
 * updated before the start, finish and failure callbacks.
 */
#include "platform/ui/WebView.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollView.h"

namespace platform {

namespace {

// Built on first use, so it may be set during static initialization. A change affects web views
// constructed afterwards.
WebView::BackendFactory& factory() {
  static WebView::BackendFactory f;
  return f;
}

// Accepts a letter followed by letters, digits, "+", "-" or "." up to the first colon: "mailto:x"
// has a scheme, "a/b:c" and ":x" have none. The casts matter because the character tests are
// undefined for negative values.
bool hasScheme(const std::string& s) {
  auto colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
  }
  return std::isalpha(static_cast<unsigned char>(s[0])) != 0;
}

// Lower case, so callers can compare with plain literals: "HTTP:" gives "http". Empty means that
// the text has no scheme.
std::string schemeOf(const std::string& url) {
  if (!hasScheme(url)) return "";
  std::string s = url.substr(0, url.find(':'));
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Drops "." and ".." segments of a path.
std::string normalizePath(const std::string& path) {
  // The segments kept so far. "/a/b/../c" collects a and b, drops b at "..", adds c and gives
  // "/a/c". A ".." at the root has nothing to drop, so "/../x" gives "/x"; empty segments from
  // doubled slashes vanish.
  std::vector<std::string> out;
  size_t i = 0;
  bool trailing = !path.empty() && path.back() == '/';
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    if (seg == "..") {
      if (!out.empty()) out.pop_back();
      // A path ending in ".." or "." names a directory and needs a final slash: "/a/b/.." gives
      // "/a/". An ordinary segment after it clears the flag again.
      trailing = true;
    } else if (seg == ".") {
      trailing = true;
    } else if (!seg.empty()) {
      out.push_back(seg);
      trailing = false;
    }
    i = j + 1;
  }
  std::string r;
  for (auto& seg : out) r += "/" + seg;
  if (r.empty() || (trailing && !out.empty())) r += "/";
  // An ordinary last segment has cleared the flag, so a slash that ended the input is restored
  // here: "/a/" stays "/a/".
  if (!path.empty() && path.back() == '/' && r.back() != '/') r += "/";
  return r;
}

}  // namespace

// With a base path of /a/b, the href "../c?z" merges to /a/../c, normalizes to /c and gets "?z"
// back, all behind the base's origin. A base that cannot carry a relative reference returns the
// href unchanged.
std::string WebView::resolveURL(const std::string& base, const std::string& href) {
  if (href.empty()) return base;
  if (hasScheme(href)) return href;
  std::string scheme = schemeOf(base);
  if (scheme.empty()) return href;
  // A reference starting with "//" brings its own host and takes over just the scheme.
  if (href.rfind("//", 0) == 0) return scheme + ":" + href;
  // Split the base into origin, path, query.
  size_t authStart = base.find("//");
  // A base such as "about:blank" has a scheme but no host to build on.
  if (authStart == std::string::npos) return href;
  size_t pathStart = base.find_first_of("/?#", authStart + 2);
  std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
  std::string rest = pathStart == std::string::npos ? "" : base.substr(pathStart);
  std::string path = rest.substr(0, rest.find_first_of("?#"));
  std::string query;
  // Without a "#" the count is npos - q, still larger than what remains, so substr runs to the
  // end.
  if (auto q = rest.find('?'); q != std::string::npos) query = rest.substr(q, rest.find('#', q) - q);
  if (path.empty()) path = "/";
  // A fragment keeps the base's query, while a new query replaces it; both keep the path.
  if (href[0] == '#') return origin + path + query + href;
  if (href[0] == '?') return origin + path + href;
  std::string hrefPath = href, tail;
  // The query and fragment are set aside, so that slashes and dots inside them are not normalized
  // as path segments.
  if (auto cut = href.find_first_of("?#"); cut != std::string::npos) {
    hrefPath = href.substr(0, cut);
    tail = href.substr(cut);
  }
  // The base path starts with "/" by now, so rfind finds a slash and the cut keeps the directory:
  // "/a/b" gives "/a/".
  std::string merged = hrefPath[0] == '/' ? hrefPath : path.substr(0, path.rfind('/') + 1) + hrefPath;
  return origin + normalizePath(merged) + tail;
}

// Pages over the HTTP client; scripts from the answer table.
class HeadlessWebBackend : public WebViewBackend {
 public:
  explicit HeadlessWebBackend(WebView& web) : web_(web) {}
  // Cancels a running request, whose callback captures this object.
  ~HeadlessWebBackend() override { stop(); }

  void load(const HttpRequest& request) override {
    stop();
    uint64_t gen = ++generation_;
    std::string scheme = schemeOf(request.url);
    if (request.url == "about:blank") {
      // Goes through dispatchMain like the other local results, so the view is told after load has
      // returned, when the history index is settled.
      finishLater(gen, request.url, "");
      return;
    }
    if (WebView::isSystemURL(request.url)) {
      // The system takes calls, messages and mail over; for the page the
      // load ends as interrupted, which screens treat as no error.
      Application::shared().openURL(request.url);
      failLater(gen, kWebErrorCancelled, "handed to the system");
      return;
    }
    if (scheme != "http" && scheme != "https") {
      // Schemes the page engine cannot load end as the platform's
      // unsupported-URL failure.
      failLater(gen, http_error::kUnsupportedUrl, "unsupported URL");
      return;
    }
    std::weak_ptr<View> weak = web_.weak_from_this();
    requestId_ = HttpClient::shared().start(request, [this, weak, gen](const HttpRequest& req,
                                                                        const HttpResponse& res) {
      // The order of the tests matters: the web view owns this backend, so once the view is gone
      // `this` is gone too and generation_ must not be read.
      if (!weak.lock() || gen != generation_) return;
      requestId_ = 0;
      if (!res.completed()) {
        web_.backendDidFail(res.error, res.errorMessage);
      } else {
        // The response's own address wins when it has one, so the page may end up under a
        // different address than the one requested.
        web_.backendDidFinish(res.url.empty() ? req.url : res.url, res.text());
      }
    });
  }

  void loadHTML(const std::string& html, const std::string& baseUrl) override {
    stop();
    finishLater(++generation_, baseUrl.empty() ? "about:blank" : baseUrl, html);
  }

  void stop() override {
    // Raised, and the id cleared, before the cancel, so that a callback made from within cancel
    // already counts as stale.
    ++generation_;
    if (requestId_) {
      uint64_t id = requestId_;
      requestId_ = 0;
      HttpClient::shared().cancel(id);
    }
  }

  std::string evaluate(const std::string& script) override { return web_.headlessEvaluate(script); }

 private:
  void finishLater(uint64_t gen, std::string url, std::string html) {
    std::weak_ptr<View> weak = web_.weak_from_this();
    dispatchMain([this, weak, gen, url, html] {
      if (!weak.lock() || gen != generation_) return;
      web_.backendDidFinish(url, html);
    });
  }
  void failLater(uint64_t gen, int code, std::string message) {
    std::weak_ptr<View> weak = web_.weak_from_this();
    dispatchMain([this, weak, gen, code, message] {
      if (!weak.lock() || gen != generation_) return;
      web_.backendDidFail(code, message);
    });
  }
  WebView& web_;
  // Tells the current load from older ones. At 4, a load stops the old one (5) and takes 6; a
  // later stop makes it 7, and an answer carrying 6 is ignored.
  uint64_t generation_ = 0;
  uint64_t requestId_ = 0;
};

void WebView::setBackendFactory(BackendFactory f) { factory() = std::move(f); }

WebView::WebView(const Rect& frame) : View(frame) {
  scroll_ = std::make_shared<ScrollView>(Rect(0, 0, frame.width(), frame.height()));
  scroll_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  addSubview(scroll_);
  // No shared pointer owns the web view during construction, so weak_from_this is still empty; a
  // backend should keep the reference and obtain the weak pointer later, as the headless one does
  // when loading.
  backend_ = factory() ? factory()(*this) : nullptr;
  if (!backend_) backend_ = std::make_unique<HeadlessWebBackend>(*this);
}

// Released while the other members still exist, since a backend may touch the view as it shuts
// down.
WebView::~WebView() { backend_.reset(); }

std::shared_ptr<ScrollView> WebView::scrollView() const { return scroll_; }

std::string WebView::currentURL() const { return url_; }

bool WebView::isSystemURL(const std::string& url) {
  const std::string scheme = schemeOf(url);
  return scheme == "tel" || scheme == "sms" || scheme == "mailto" || scheme == "telprompt";
}

// Wider than what HeadlessWebBackend loads: that one takes http, https and "about:blank" and ends
// the rest of these as unsupported.
bool WebView::isPageURL(const std::string& url) {
  const std::string scheme = schemeOf(url);
  return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" || scheme == "blob";
}

// A missing source means that the program started the load; a present one names the document whose
// link was followed. startedByClient depends on its presence, not on its text. Without a delegate
// the load is allowed.
bool WebView::ask(const std::string& url, WebNavigationType type, const std::optional<std::string>& source) {
  auto d = delegate();
  if (!d) return true;
  WebNavigation navigation;
  navigation.url = url;
  navigation.type = type;
  navigation.source = source.value_or("");
  navigation.startedByClient = !source;
  return d->shouldStartLoad(*this, navigation);
}

bool WebView::start(const HttpRequest& request, WebNavigationType type, bool record,
                    const std::optional<std::string>& source) {
  // The delegate may release the last outside reference to this view during a callback; this one
  // keeps it alive to the end.
  auto keep = weak_from_this().lock();
  // Asked before anything changes, so a refusal leaves the load in progress, the address and the
  // history as they were.
  if (!ask(request.url, type, source)) return false;
  if (loading_) {
    // A newer load replaces the one in progress.
    backend_->stop();
    // Cleared before the delegate hears of it, so that a stopLoading call from the callback finds
    // nothing to stop.
    loading_ = false;
    if (auto d = delegate()) d->didFailLoad(*this, kWebErrorCancelled, "cancelled");
  }
  if (record) {
    // A new load from the middle of the history drops the entries ahead: with 3 entries and index
    // 0 it cuts to 1, appends, and ends with 2 entries and index 1.
    if (historyIndex_ + 1 < static_cast<int>(history_.size())) history_.resize(static_cast<size_t>(historyIndex_ + 1));
    history_.push_back({request.url, std::nullopt});
    historyIndex_ = static_cast<int>(history_.size()) - 1;
  }
  url_ = request.url;
  loading_ = true;
  if (auto d = delegate()) d->didStartLoad(*this);
  // didStartLoad may have called stopLoading, in which case the backend must not start.
  if (loading_) backend_->load(request);
  return true;
}

// Text entries are given to the backend again, since their address cannot bring the text back. The
// history index is left to the callers, which move it after a true result.
bool WebView::startEntry(const Entry& entry, WebNavigationType type) {
  if (!entry.html) return start(HttpRequest::get(entry.url), type, false, std::nullopt);
  auto keep = weak_from_this().lock();
  if (!ask(entry.url, type, std::nullopt)) return false;
  if (loading_) {
    backend_->stop();
    loading_ = false;
    if (auto d = delegate()) d->didFailLoad(*this, kWebErrorCancelled, "cancelled");
  }
  url_ = entry.url;
  loading_ = true;
  if (auto d = delegate()) d->didStartLoad(*this);
  // loadHTMLString stores an empty base as "about:blank"; here it is turned back, so the backend
  // sees an empty base.
  if (loading_) backend_->loadHTML(*entry.html, entry.url == "about:blank" ? "" : entry.url);
  return true;
}

void WebView::loadRequest(const HttpRequest& request) { start(request, WebNavigationType::Other, true, std::nullopt); }

void WebView::loadURL(const std::string& url) { loadRequest(HttpRequest::get(url)); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
  Entry e{baseUrl.empty() ? "about:blank" : baseUrl, html};
  // startEntry does not record, so the entry is added here once the delegate has agreed; a refused
  // load leaves no trace in the history.
  if (!startEntry(e, WebNavigationType::Other)) return;
  if (historyIndex_ + 1 < static_cast<int>(history_.size())) history_.resize(static_cast<size_t>(historyIndex_ + 1));
  history_.push_back(e);
  historyIndex_ = static_cast<int>(history_.size()) - 1;
}

void WebView::stopLoading() {
  if (!loading_) return;
  backend_->stop();
  loading_ = false;
  // Goes back to the address of the page still shown. Before any page has finished, url_ keeps the
  // address that was being loaded.
  if (shownURL_) url_ = *shownURL_;
  if (auto d = delegate()) d->didFailLoad(*this, kWebErrorCancelled, "cancelled");
}

void WebView::reload() {
  // A negative index means that nothing has been recorded yet.
  if (historyIndex_ < 0) return;
  startEntry(history_[static_cast<size_t>(historyIndex_)], WebNavigationType::Reload);
}

void WebView::goBack() {
  if (!canGoBack()) return;
  // The index moves once the load is accepted, so a refusal by the delegate keeps the place in the
  // history.
  if (startEntry(history_[static_cast<size_t>(historyIndex_ - 1)], WebNavigationType::BackForward)) --historyIndex_;
}

void WebView::goForward() {
  if (!canGoForward()) return;
  if (startEntry(history_[static_cast<size_t>(historyIndex_ + 1)], WebNavigationType::BackForward)) ++historyIndex_;
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script) { return backend_->evaluate(script); }

void WebView::setScriptAnswer(const std::string& script, std::string answer) { answers_[script] = std::move(answer); }

void WebView::setScriptHandler(std::function<std::optional<std::string>(const std::string&)> handler) {
  handler_ = std::move(handler);
}

// Logs the script before looking for an answer, so unanswered ones appear in the log too. An exact
// match in the table beats the handler, and an unknown script yields an empty string.
std::string WebView::headlessEvaluate(const std::string& script) {
  scriptLog_.push_back(script);
  if (auto it = answers_.find(script); it != answers_.end()) return it->second;
  if (handler_) {
    if (auto r = handler_(script)) return *r;
  }
  return "";
}

bool WebView::clickLink(const std::string& href, WebNavigationType type) {
  std::string url = resolveURL(url_, href);
  // The page's own document followed it ("about:blank" for a page given as
  // text without an address).
  return start(HttpRequest::get(url), type, true, url_.empty() ? std::string("about:blank") : url_);
}

// The main page's address, history and loading state are untouched: the delegate is asked and
// system addresses are handed over. True means that the delegate allowed the link, not that
// anything was loaded.
bool WebView::clickLinkInFrame(const std::string& frameURL, const std::string& href, WebNavigationType type) {
  const std::string url = resolveURL(frameURL, href);
  auto keep = weak_from_this().lock();
  if (!ask(url, type, frameURL.empty() ? std::string("about:blank") : frameURL)) return false;
  if (isSystemURL(url)) Application::shared().openURL(url);
  return true;
}

namespace {

// The value of the attribute `name` in the start tag `tag` (its text
// between "<" and ">"), when it has one.
std::optional<std::string> attributeOf(std::string_view tag, std::string_view name) {
  // The first turn of the loop skips the tag name. In a tag with class=x and then href="p q", it
  // reads class, passes over x, then returns "p q", since a quoted value may contain spaces.
  size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    const size_t start = i;
    while (i < tag.size() && tag[i] != '=' && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    std::string attribute(tag.substr(start, i - start));
    // Names are lowered before the comparison, so `name` must be given in lower case. Values keep
    // their case.
    for (auto& c : attribute) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    std::string value;
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
      const char quote = tag[i++];
      // A quote that is not closed takes the rest of the tag as its value.
      const size_t end = tag.find(quote, i);
      value = std::string(tag.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      i = end == std::string_view::npos ? tag.size() : end + 1;
    } else {
      const size_t start2 = i;
      while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
      value = std::string(tag.substr(start2, i - start2));
    }
    if (attribute == name) return value;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> WebView::links() const {
  // A plain scan of the tags (no pattern engine, which recurses on long
  // pages): every <a ...> start tag with an href.
  std::vector<std::string> out;
  // A view into html_, not a copy; the links themselves are copied out as written, without being
  // resolved against the page's address.
  const std::string_view page = html_;
  size_t i = 0;
  while ((i = page.find('<', i)) != std::string_view::npos) {
    const size_t end = page.find('>', i);
    if (end == std::string_view::npos) break;
    const std::string_view tag = page.substr(i + 1, end - i - 1);
    // The space after the letter keeps out other tags that begin with "a", such as <abbr>.
    if (tag.size() >= 2 && (tag[0] == 'a' || tag[0] == 'A') && std::isspace(static_cast<unsigned char>(tag[1])))
      if (auto href = attributeOf(tag, "href")) out.push_back(*href);
    i = end + 1;
  }
  return out;
}

// Just passes the news on; loading_ and url_ are set by the methods that begin a load.
void WebView::backendDidStart() {
  if (auto d = delegate()) d->didStartLoad(*this);
}

void WebView::backendDidFinish(const std::string& url, const std::string& html) {
  // Drops a result that comes after stopLoading, or a second one for the same load.
  if (!loading_) return;
  auto keep = weak_from_this().lock();
  loading_ = false;
  html_ = html;
  url_ = url;
  shownURL_ = url;
  // The entry takes the final address, so a reload asks for that one; text entries keep their
  // base. This needs historyIndex_ to point at the loaded entry already, so a backend has to
  // report after the call that began the load has returned.
  if (historyIndex_ >= 0 && !history_[static_cast<size_t>(historyIndex_)].html) {
    history_[static_cast<size_t>(historyIndex_)].url = url;
  }
  if (auto d = delegate()) d->didFinishLoad(*this);
}

void WebView::backendDidFail(int code, const std::string& message) {
  if (!loading_) return;
  auto keep = weak_from_this().lock();
  loading_ = false;
  // The page shown stays, and so does its address: a failed load (a link
  // the engine cannot show, a server that does not answer) is not the page.
  if (shownURL_) url_ = *shownURL_;
  if (auto d = delegate()) d->didFailLoad(*this, code, message);
}

// Skips ask because the backend has already filled in the navigation. Without a delegate the
// answer is yes.
bool WebView::backendShouldStart(const WebNavigation& navigation) {
  if (auto d = delegate(); d && !d->shouldStartLoad(*this, navigation)) return false;
  return true;
}

// For navigations that the engine began by itself: brings the address, history and loading state
// into line without calling the backend's load.
void WebView::backendDidBeginNavigation(const std::string& url, WebNavigationType type) {
  auto keep = weak_from_this().lock();
  if (loading_) {
    // The engine has already dropped the page it was loading.
    loading_ = false;
    if (auto d = delegate()) d->didFailLoad(*this, kWebErrorCancelled, "cancelled");
  }
  // Checks the range first, so the neighbours of the first and last entries can be tested without
  // care.
  auto entryIs = [&](int index) {
    return index >= 0 && index < static_cast<int>(history_.size()) && history_[static_cast<size_t>(index)].url == url;
  };
  // The engine gives an address but no direction, so the neighbours are compared, back before
  // forward: with entries a, b, a and index 1, a move to a goes to index 0. Anything that matches
  // no entry is recorded as new.
  if (type == WebNavigationType::Reload && entryIs(historyIndex_)) {
    // The same entry again.
  } else if (type == WebNavigationType::BackForward && entryIs(historyIndex_ - 1)) {
    --historyIndex_;
  } else if (type == WebNavigationType::BackForward && entryIs(historyIndex_ + 1)) {
    ++historyIndex_;
  } else {
    if (historyIndex_ + 1 < static_cast<int>(history_.size())) history_.resize(static_cast<size_t>(historyIndex_ + 1));
    history_.push_back({url, std::nullopt});
    historyIndex_ = static_cast<int>(history_.size()) - 1;
  }
  url_ = url;
  loading_ = true;
  if (auto d = delegate()) d->didStartLoad(*this);
}

}  // namespace platform

namespace platform {

std::shared_ptr<Image> WebView::snapshot(Size size) {
  // Written as negations so that NaN is refused along with zero and negative sizes.
  if (!(size.width > 0) || !(size.height > 0)) return nullptr;
  // A backend that can picture its page goes first; when it returns null, the view tree is drawn
  // into a bitmap.
  if (auto picture = backend_->snapshot(size)) return picture;
  auto context = Context::bitmap(size, 1.0, false);
  renderInContext(*this, *context);
  return context->makeImage();
}

}  // namespace platform
