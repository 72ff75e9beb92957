// The item page: its views, the page request, the page's functions, the
// title bars and going back. The command bridge and the answers are in
// DetailViewBridge.cpp.
#include "content/DetailView.h"

#include "content/PageBridge.h"
#include "content/PageParts.h"
#include "content/ServerPageSettings.h"
#include "content/page/ItemPageRules.h"
#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/services/Home.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/graphics/Font.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

namespace nimbra {

using platform::Color;
using platform::NotificationCenter;
using platform::Rect;
using platform::Screen;
using platform::Value;
namespace notification = services::notification;

namespace {

constexpr double kPageCheckInterval = 0.1;
// The module list behind a page is refreshed this long after the page was
// told to reload its data.
constexpr double kListRefreshDelay = 1.0;
constexpr double kBarHeight = 44;
constexpr double kToolBarHeight = 40;

// "flag,title": a button with the title when the flag is "1".
struct ButtonInfo {
  bool shown = false;
  std::string title;
};

ButtonInfo readButtonInfo(const std::string& info) {
  const auto comma = info.find(',');
  if (info.empty() || comma == std::string::npos) return {};
  return {info.substr(0, comma) == "1", info.substr(comma + 1)};
}

// The bar's top edge: below the status bar from system version 7 on.
double statusBarOffset() { return Screen::systemMajorVersion() >= 7 ? 20 : 0; }

}  // namespace

DetailView::DetailView() = default;

DetailView::~DetailView() {
  if (timer_) timer_->invalidate();
  cancelPageRequest();
}

std::shared_ptr<DetailView> DetailView::self() {
  return std::static_pointer_cast<DetailView>(shared_from_this());
}

std::shared_ptr<platform::ViewController> DetailView::viewController() { return shared_from_this(); }

void DetailView::initData(const Value& info) { moduleInfo = info.is_object() ? info : Value::object(); }

std::string DetailView::moduleCode() const { return address.module.value_or(""); }

bool DetailView::isListItem() const { return page::isListItem(address); }

double DetailView::webTop() const {
  // A page at an address of its own is the stand-alone page: it starts
  // under its title bar, whose buttons must stay reachable.
  return webURL.empty() ? 0 : statusBarOffset() + kBarHeight;
}

// ---------------------------------------------------------------------------
// Appearance
// ---------------------------------------------------------------------------

void DetailView::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  loadCount_ = 0;
  checkCount_ = 0;
  if (detailViewFrame_.height() == 0) detailViewFrame_ = view()->frame();
}

void DetailView::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  view()->setFrame(detailViewFrame_);
}

void DetailView::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  cancelPageRequest();
}

void DetailView::placeInContainer(const std::shared_ptr<platform::View>& container, const Rect& frame) {
  auto v = view();
  v->setFrame(frame);
  detailViewFrame_ = frame;  // where the main screen wants it from now on
  if (container && v->superview() != container) container->addSubview(v);
  // The page may already sit in this container, in a window that stays on
  // screen: no appearance reopens the gate then, and the main screen shows
  // every item it routes to.
  loadCount_ = 0;
  checkCount_ = 0;
}

// ---------------------------------------------------------------------------
// Showing a page
// ---------------------------------------------------------------------------

void DetailView::showView(bool load) {
  platform::assertMainThread("DetailView::showView");
  isFormHome_ = !isListItem();
  if (loadCount_++ != 0) return;

  auto v = view();
  if (detailView) {
    detailView->setDelegate({});
    detailView->removeFromSuperview();
  }
  if (loadingView) loadingView->removeFromSuperview();

  const double w = v->bounds().width();
  const Rect frame = webURL.empty() ? Rect(0, 0, w, v->bounds().height())
                                    : Rect(0, webTop(), w, Screen::height() - 64);
  detailView = makePageWebView(frame);
  detailView->setDelegate(std::static_pointer_cast<platform::WebViewDelegate>(self()));
  v->addSubview(detailView);
  buildUploadStrip();
  if (webToolBar && webToolBar->superview()) v->bringSubviewToFront(webToolBar);
  if (titleBar) v->bringSubviewToFront(titleBar);

  if (!isFormHome_) buildLoadingOverlay();
  if (!load) return;

  if (detailView->isLoading()) {
    toStop_ = true;
    detailView->stopLoading();
  }
  // The check of an earlier load must not run in this one.
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  runScript("document.open();document.close();");

  ServerUrl address = pageAddress();
  if (!address.empty()) {
    sendPageRequest(std::move(address));
    if (loadingView) loadingView->setHidden(false);
  }
  isFirstPage_ = true;
}

ServerUrl DetailView::pageAddress() const {
  // The given address escaped once, here: the text itself stays as it was
  // given, so showing the page again does not escape it a second time.
  auto& data = Session::current();
  if (!webURL.empty())
    return ServerUrl::fromText(platform::url::escapeUrl(webURL, platform::TextEncoding::Utf8, /*keepEscapes=*/true),
                               data.login().resultServerSessionKey());
  const ModuleAddress& a = address;
  return data.getPageURL(a.group.value_or(""), moduleCode(), a.scope.value_or(""), a.detail.value_or(""),
                         a.type.value_or(""));
}

void DetailView::buildLoadingOverlay() {
  PageLoadingOverlay overlay = makePageLoadingOverlay(view()->bounds());
  loadingView = overlay.view;
  loadingLabel = overlay.label;
  processView = overlay.progress;
  view()->addSubview(loadingView);
}

void DetailView::sendPageRequest(ServerUrl address) {
  auto weak = weakFactory_.weak();
  pageLoad_.load(std::move(address), [weak](platform::Result<ContentServer::Page> page) {
    DetailView* view = weak.get();
    if (!view) return;
    // The server's refusal (its error envelope: a refused page, an expired
    // session on a server without the re-login) leaves the page empty and
    // says nothing; any other failure (no answer, a re-login refused) is
    // told in words, unless it was cancelled.
    if (!page) view->webLoadFailed(page.error().is(platform::Error::Code::Cancelled) ? "" : page.error().message());
    else if (page->refusal) view->webLoadFailed("");
    else view->webLoadFinished(*page);
  });
}

void DetailView::cancelPageRequest() {
  // Whatever is still under way for an earlier load is no longer heard.
  pageLoad_.stop();
}

void DetailView::webLoadFinished(const ContentServer::Page& page) {
  checkCount_ = 0;
  if (!detailView) {
    if (loadingView) loadingView->setHidden(true);
    return;
  }
  // The busy box stays until the engine has shown the page (didFinishLoad
  // or didFailLoad): laying out a long page takes it seconds, and a white
  // page meanwhile looks like nothing happens.
  const std::string html = patchServerPage(page.html, ServerPageSettings::shared());
  const std::string& url = page.url;
  clientLoadedURL_ = url;
  clientLoad([&] { detailView->loadHTMLString(html, url); });
  if (timer_) timer_->invalidate();
  auto weak = weakFactory_.weak();
  timer_ = platform::Timer::scheduled(kPageCheckInterval, true, [weak](platform::Timer&) {
    if (DetailView* page = weak.get()) page->doCheck();
  });
}

void DetailView::webLoadFailed(const std::string& words) {
  if (loadingView) loadingView->setHidden(true);
  // Nothing is said of a load the user stopped.
  if (!toStop_ && !words.empty()) {
    platform::AlertView::make(platform::localizedString("Failedserver"), words, {},
                              platform::localizedString("Dismiss"))
        ->show();
  }
  toStop_ = false;
}

void DetailView::doCheck() {
  if (!detailView || detailView->isLoading()) return;
  auto weak = weakFactory_.weak();
  platform::dispatchMain([weak] {
    DetailView* page = weak.get();
    if (!page || page->checkCount_ != 0) return;
    page->runScript("reloadData();");
    ++page->checkCount_;
    if (page->timer_) {
      page->timer_->invalidate();
      page->timer_.reset();
    }
    platform::dispatchAfter(kListRefreshDelay, [weak] {
      if (DetailView* later = weak.get()) later->refreshMiddleList();
    });
  });
}

std::string DetailView::runScript(const std::string& script) {
  return detailView ? detailView->stringByEvaluatingJavaScript(script) : std::string();
}

// ---------------------------------------------------------------------------
// The loaded page
// ---------------------------------------------------------------------------

void DetailView::didFinishLoad(platform::WebView& web) {
  if (&web != detailView.get()) return;
  if (activityView) activityView->stopAnimating();
  if (loadingView) loadingView->setHidden(true);

  if (page::holdsError(runScript("document.body.innerHTML;"))) return;
  if (isFirstPage_) {
    isFirstPage_ = false;
    doRefresh();
  }
  refreshTitleBtn(runScript("getLeftButton();"), runScript("getRightButton();"));
  toStop_ = false;

  if (platform::intValue(moduleCode()) == 5) {
    auto hub = mainDelegate.lock();
    auto label = hub ? hub->titleLabel() : nullptr;
    const std::string title = page::requestTitle(runScript("getRequestTitle();"),
                                                 Session::current().login().resultServerModules());
    if (label && !title.empty()) label->setText(title);
  }
}

void DetailView::didFailLoad(platform::WebView& web, int code, const std::string&) {
  if (&web != detailView.get()) return;
  if (activityView) activityView->stopAnimating();
  if (loadingView) loadingView->setHidden(true);
  // A link the page followed that no web view shows (a command this client
  // does not know) says nothing of the connection: no alert for it.
  if (!toStop_ && code != platform::kWebErrorCancelled && code != platform::http_error::kUnsupportedUrl &&
      !isGoToWorkflowView_) {
    platform::AlertView::make(platform::localizedString("Failedserver"), platform::localizedString("CheckConnection"),
                              {}, platform::localizedString("Dismiss"))
        ->show();
  }
  toStop_ = false;
}

// ---------------------------------------------------------------------------
// Title buttons
// ---------------------------------------------------------------------------

void DetailView::refreshTitleBtn(const std::string& leftButtonInfo, const std::string& rightButtonInfo) {
  Value info = address.toDictionary();
  info["leftButtonInfo"] = page::leftButtonInfo(address, leftButtonInfo);
  info["rightButtonInfo"] = rightButtonInfo;
  if (!isFormHome_) NotificationCenter::defaultCenter().post(notification::kRefreshTitleBtnByDetail, nullptr, info);

  if (isOnDetailView_) {
    const ButtonInfo left = readButtonInfo(leftButtonInfo), right = readButtonInfo(rightButtonInfo);
    if (left.shown) {
      leftBtn->setTitle(left.title);
      leftBtn->setHidden(false);
      backBtn->setHidden(true);
    } else {
      leftBtn->setHidden(true);
      backBtn->setHidden(false);
    }
    if (right.shown) rightBtn->setTitle(right.title);
    rightBtn->setHidden(!right.shown);
  }
}

void DetailView::showTitleView() {
  auto v = view();
  v->setBackgroundColor(pageTitleBarColour());
  if (titleBar) titleBar->removeFromSuperview();
  buttonActions_.clear();
  PageTitleBar parts = makePageTitleBar(Screen::width(), statusBarOffset(), kBarHeight, name);
  titleBar = parts.bar;
  titleLabel = parts.title;
  backBtn = parts.back;
  leftBtn = parts.left;
  rightBtn = parts.right;

  auto weak = weakFactory_.weak();
  const unsigned up = platform::ControlEvent::TouchUpInside;
  buttonActions_.push_back(backBtn->addTarget(
      [weak](platform::Control&) { if (DetailView* page = weak.get()) page->titleBackBtnPressed(); }, up));
  buttonActions_.push_back(leftBtn->addTarget(
      [weak](platform::Control&) { if (DetailView* page = weak.get()) page->leftButtonPressed(); }, up));
  buttonActions_.push_back(rightBtn->addTarget(
      [weak](platform::Control&) { if (DetailView* page = weak.get()) page->rightButtonPressed(); }, up));

  v->addSubview(titleBar);
  isOnDetailView_ = true;
}

void DetailView::titleBackBtnPressed() {
  if (disStr == "content") {
    // A content page the page opened itself goes back inside the page.
    runScript("doLeftButton();");
    disStr.clear();
  } else {
    dismissViewController(true);
  }
  isOnDetailView_ = false;
}

void DetailView::leftButtonPressed() {
  const std::string result = runScript("doLeftButton();");
  if (result != "BACK" && !result.empty()) return;  // the page went back by itself
  if (isOnDetailView_) {
    titleBackBtnPressed();
  } else if (disStr == "content" && detailView && detailView->canGoBack()) {
    // A content page the item page opened, with no back of its own: back
    // to the item page it came from. Leaving for the list here dropped the
    // item the person had just been reading.
    disStr.clear();
    detailView->goBack();
  } else {
    doBack();
  }
}

void DetailView::rightButtonPressed() {
  const std::string result = runScript("doRightButton();");
  if (result == "BACK" || result.empty()) doBack();
}

// ---------------------------------------------------------------------------
// Back and the list behind the page
// ---------------------------------------------------------------------------

void DetailView::refreshMiddleList() {
  if (!page::refreshesList(address)) return;
  NotificationCenter::defaultCenter().post(notification::kRefreshListByWeb, nullptr, address.toDictionary());
}

void DetailView::doRefresh() {
  // The list refresh of a first load: the main screen reloads its list
  // view, so it is posted on the main thread, after the load's own work.
  auto weak = weakFactory_.weak();
  platform::dispatchMain([weak] {
    if (DetailView* page = weak.get()) page->refreshMiddleList();
  });
}

void DetailView::doBack() {
  refreshMiddleList();
  if (!isListItem()) return;
  // Back to the module's list.
  NotificationCenter::defaultCenter().post(notification::kRefreshViewByDetail, nullptr,
                                           page::listOf(address).toDictionary());
}

void DetailView::webBackClick(platform::Button&) { leftButtonPressed(); }

void DetailView::webRefreshClick(platform::Button&) {
  if (detailView) clientLoad([&] { detailView->reload(); });
}

}  // namespace nimbra
