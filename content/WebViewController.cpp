#include "content/WebViewController.h"

#include "content/PageBridge.h"
#include "core/FailureWords.h"
#include "home/LoadingIndicator.h"
#include "home/SliderViewController.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Url.h"
#include "platform/graphics/Font.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Value;

namespace {

std::shared_ptr<services::PersonalCentre> personalCentre() {
  auto drawer = SliderViewController::current();
  return drawer ? std::dynamic_pointer_cast<services::PersonalCentre>(drawer->RightVC()) : nullptr;
}

// What a load of the page that did not end says to the person: the
// engine's error as the server road words it.
ServerFailure failureOfLoad(int code) {
  namespace e = platform::http_error;
  switch (code) {
    case e::kTimedOut: return ServerFailure::TimedOut;
    case e::kCertificateChanged: return ServerFailure::CertificateChanged;
    case e::kCertificateUntrusted: return ServerFailure::CertificateRefused;
    default: return ServerFailure::Unreachable;
  }
}

constexpr double kFailureNoteHeight = 64;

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
  loading_ = std::make_shared<LoadingIndicator>(webView_->frame());
  view()->addSubview(loading_);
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

void WebViewController::didStartLoad(platform::WebView&) {
  if (loading_) loading_->show("");
}

void WebViewController::didFailLoad(platform::WebView&, int code, const std::string&) {
  if (loading_) loading_->hide();
  // A load stopped on purpose (a menu press, a newer load) is no failure.
  if (code == platform::kWebErrorCancelled) return;
  const auto address = platform::url::parse(url_);
  showFailure(failureWords(failureOfLoad(code), address ? address->host : std::string(), ""));
}

void WebViewController::showFailure(const std::string& words) {
  if (!failureNote_) {
    const platform::Rect page = webView_ ? webView_->frame() : view()->bounds();
    failureNote_ = std::make_shared<platform::Button>(
        platform::Rect(page.minX(), page.minY(), page.width(), kFailureNoteHeight), platform::ButtonType::Custom);
    failureNote_->setBackgroundColor(platform::Color::rgba(0.2, 0.2, 0.2, 0.85));
    auto label = failureNote_->titleLabel();
    label->setNumberOfLines(3);
    label->setFont(platform::Font::named("MicrosoftYaHei", 13));
    label->setTextAlignment(platform::TextAlignment::Center);
    failureNote_->setTitleColor(platform::Color::white());
    std::weak_ptr<WebViewController> weak = std::static_pointer_cast<WebViewController>(shared_from_this());
    failureTap_ = failureNote_->addTarget(
        [weak](platform::Control&) {
          if (auto self = weak.lock()) self->loadAgain();
        },
        platform::ControlEvent::TouchUpInside);
    view()->addSubview(failureNote_);
  }
  failureNote_->setTitle(words + "\n" + platform::localizedString("TapToLoadAgain"));
  failureNote_->setHidden(false);
  view()->bringSubviewToFront(failureNote_);
}

void WebViewController::loadAgain() {
  if (!webView_) return;
  if (failureNote_) failureNote_->setHidden(true);
  // The page shown stays until the new one arrives.
  if (!url_.empty()) webView_->loadURL(url_);
}

void WebViewController::didFinishLoad(platform::WebView& web) {
  if (loading_) loading_->hide();
  if (failureNote_) failureNote_->setHidden(true);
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
