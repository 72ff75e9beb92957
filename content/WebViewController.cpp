#include "content/WebViewController.h"

#include "content/PageBridge.h"
#include "home/SliderViewController.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Value;

namespace {

std::shared_ptr<services::PersonalCentre> personalCentre() {
  auto drawer = SliderViewController::current();
  return drawer ? std::dynamic_pointer_cast<services::PersonalCentre>(drawer->RightVC()) : nullptr;
}

}  // namespace

WebViewController::WebViewController() = default;
WebViewController::~WebViewController() = default;

void WebViewController::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::white());
  std::weak_ptr<WebViewController> weak = std::static_pointer_cast<WebViewController>(shared_from_this());
  stopLoading_ = platform::NotificationCenter::defaultCenter().observe(
      services::notification::kWebViewStopLoading, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->webViewStopLoading();
      });
  const double width = platform::Screen::width(), height = platform::Screen::height();
  webView_ = std::make_shared<platform::WebView>(platform::Rect(0, kTop, width, height - kTop));
  webView_->setBackgroundColor(platform::Color::white());
  webView_->setDelegate(weak);
  view()->addSubview(webView_);
  if (!url_.empty()) webView_->loadURL(url_);
}

void WebViewController::webViewStopLoading() {
  if (webView_ && webView_->isLoading()) webView_->stopLoading();
}

bool WebViewController::shouldStartLoad(platform::WebView& web, const platform::WebNavigation& navigation) {
  const std::string& url = navigation.url;
  // Only the page's own documents make the client act (open an attachment,
  // hand a call to the system); a frame of another origin inside it may
  // only load pages where it is.
  const bool pagesOwn = navigation.startedByClient || bridge::sameOrigin(navigation.source, web.currentURL());
  // An attachment opens in the document viewer, over this page.
  if (url.find("download.do") != std::string::npos) {
    if (pagesOwn) openAttachment(url);
    return false;
  }
  // The client's command links ("nimbra:", "nimbra@@...", "nimbla...") are
  // not pages, and this page answers none of them yet.
  if (url.rfind("nimbra", 0) == 0 || url.rfind("nimbla", 0) == 0) return false;
  return pagesOwn || platform::WebView::isPageURL(url);
}

void WebViewController::openAttachment(const std::string& url) {
  auto viewer =
      platform::ClassRegistry::shared().create<services::DocumentViewer>(services::classname::kDocumentsViewController);
  if (!viewer) return;  // no document viewer: the link does nothing
  viewer->setDownloadDict(Value{{"url", url}});
  auto nav = platform::NavigationController::withRoot(viewer->viewController());
  if (!presentViewController(nav, true)) {
    // Already presenting something: the attachment waits for another tap.
  }
}

void WebViewController::didFinishLoad(platform::WebView& web) {
  Value menus = platform::parseJson(web.stringByEvaluatingJavaScript("getMenus()"));
  auto centre = personalCentre();
  if (menus.is_array() && !menus.empty()) {
    hasMenu_ = true;
    if (centre) centre->displayFunctionViewWithModule(moduleconfig_, {nullptr, menus, webView_});
  } else if (!hasMenu_) {
    if (centre) {
      centre->removeLodingviewOnfunctionView();
      centre->displayFunctionViewWithModule(moduleconfig_, {});
    }
  }
}

}  // namespace nimbra
