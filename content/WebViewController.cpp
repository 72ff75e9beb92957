#include "content/WebViewController.h"

#include <algorithm>
#include <cstdio>

#include "content/PageBridge.h"
#include "content/ServerPageSettings.h"
#include "content/page/PageAnswer.h"
#include "content/page/PageScreens.h"
#include "content/page/PersonPickerSheet.h"
#include "content/page/WebPage.h"
#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "home/LoadingIndicator.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Overloaded.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Url.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

using platform::Rect;
using platform::Screen;
using platform::Value;

namespace {

// The personal centre follows the page shown in the drawer's centre. A page
// pushed or presented over the drawer (the centre's own user-centre and
// quick-create pages) is not that page: its menus there outlived it, their
// web view gone with the page, in place of the centre page's own actions.
// Such a page tells the centre nothing. Nor does a page that is not on the
// drawer's screen: the module container keeps its last server page out of
// sight while another module shows, and that page's load (or its quiet
// retry) ending then would put its menus, acting on a page nobody sees, in
// place of the shown module's functions.
std::shared_ptr<services::PersonalCentre> personalCentreFor(platform::ViewController& page) {
  auto drawer = services::Registry::get<services::SideDrawer>();
  auto container = drawer ? drawer->viewController() : nullptr;
  if (!container) return nullptr;
  if (page.presentingViewController()) return nullptr;
  if (!page.isViewLoaded() || page.view()->rootView() != container->view()->rootView()) return nullptr;
  if (auto stack = page.navigationController()) {
    const auto& screens = stack->viewControllers();
    if (std::any_of(screens.begin(), screens.end(), [&](const auto& s) { return s.get() == &page; })) return nullptr;
  }
  return drawer->personalCentre();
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
WebViewController::~WebViewController() { stopTrying(); }

std::shared_ptr<WebViewController> WebViewController::self() {
  return std::static_pointer_cast<WebViewController>(shared_from_this());
}

void WebViewController::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::white());
  std::weak_ptr<WebViewController> weak = self();
  stopLoading_ = platform::NotificationCenter::defaultCenter().observe(
      services::notification::kWebViewStopLoading, [weak](const platform::Notification&) {
        if (auto me = weak.lock()) me->webViewStopLoading();
      });
  (void)MyNavBar::createStatusBarForView(view());
  const double width = Screen::width(), height = Screen::height();
  webView_ = std::make_shared<platform::WebView>(Rect(0, kTop, width, height - kTop));
  webView_->setBackgroundColor(platform::Color::white());
  webView_->setDelegate(weak);
  view()->addSubview(webView_);

  // The bar waits outside the view tree until a second page comes.
  webToolBar_ = std::make_shared<WebViewToolBar>(
      Rect(0, view()->bounds().height() - kToolBarHeight, width, kToolBarHeight));
  webToolBar_->delegate = std::static_pointer_cast<WebViewToolBarDelegate>(self());
  activityView_ =
      std::dynamic_pointer_cast<platform::ActivityIndicator>(webToolBar_->viewWithTag(WebViewToolBar::kSpinnerTag));

  pictureUpload_ = page::PictureUpload::make(std::static_pointer_cast<page::PictureUploadHost>(self()));
  pictureUpload_->buildPanel();

  loading_ = std::make_shared<LoadingIndicator>(webView_->frame());
  view()->addSubview(loading_);
  isFistComeIn_ = true;
  if (!url_.empty()) webView_->loadURL(url_);
}

void WebViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // Back from the palette (or any screen over this one): its mark goes.
  page::clearPaletteStyle();
}

void WebViewController::webViewStopLoading() {
  if (webView_ && webView_->isLoading()) webView_->stopLoading();
}

bool WebViewController::toolBarShown() const { return webToolBar_ && webToolBar_->superview(); }

// ---------------------------------------------------------------------------
// The request filter
// ---------------------------------------------------------------------------

bool WebViewController::navigationMayCommand(const platform::WebNavigation& navigation) const {
  if (navigation.startedByClient) return true;
  // The document that followed the link decides, not the page around it: a
  // frame of another origin inside a server page is that origin's.
  return bridge::pageMayCommand(navigation.source, Session::current().getBaseServerURL(), url_);
}

bool WebViewController::shouldStartLoad(platform::WebView& web, const platform::WebNavigation& navigation) {
  if (&web != webView_.get()) return false;
  const std::string& url = navigation.url;
  if (!navigationMayCommand(navigation)) {
    // A document that is not the server's may load pages where it is, but
    // it may not make the client act for it, nor move the bar.
    if (bridge::isClientCommand(url) || url.find("download.do") != std::string::npos ||
        !platform::WebView::isPageURL(url)) {
      std::fprintf(stderr, "WebViewController: refused the link %.200s of %.200s, which is not the server's\n",
                   url.c_str(), navigation.source.empty() ? "a document unknown" : navigation.source.c_str());
      return false;
    }
    return true;
  }
  urlString_ = url;
  layoutFor(url);
  const page::PageLink read =
      page::readServerPageLink(url, {"", ServerPageSettings::shared().refusedPortalSuffixes});
  for (const page::PageCommand& command : read.commands) perform(command);
  // A link the page may load but no web view can (an unknown "nimbra:"
  // command) leaves the page as it is instead of failing in its place.
  return read.load && platform::WebView::isPageURL(url);
}

void WebViewController::layoutFor(const std::string& link) {
  const double width = Screen::width(), height = Screen::height();
  if (!page::showsToolBar(link, isFistComeIn_)) {
    webToolBar_->removeFromSuperview();
    webView_->setFrame(Rect(0, kTop, width, height - kTop));
  } else {
    webToolBar_->setFrame(Rect(0, view()->bounds().height() - kToolBarHeight, width, kToolBarHeight));
    view()->addSubview(webToolBar_);
    webView_->setFrame(Rect(0, kTop, width, height - kTop - kToolBarHeight));
  }
  isFistComeIn_ = false;
  if (loading_) loading_->setFrame(webView_->frame());
  // A panel on screen stays in front of the bar a later link brings.
  if (pictureUpload_ && pictureUpload_->panelShown()) view()->bringSubviewToFront(pictureUpload_->panel());
}

void WebViewController::perform(const page::PageCommand& command) {
  namespace c = page::command;
  std::visit(platform::Overloaded{
                 [&](const c::PersonPicker& picker) { openPersonPicker(picker.link); },
                 [&](const c::BrowseList& list) {
                   (void)page::presentBrowseList(
                       *this, std::static_pointer_cast<services::SelectedPersonDelegate>(self()), list.link);
                 },
                 [&](const c::Download& file) { openAttachment(file.url); },
                 [&](const c::HandWrite& palette) {
                   // No palette in this build: nothing opens and "style" stays.
                   auto opened = page::presentPalette(
                       *this, std::static_pointer_cast<services::PaletteDelegate>(self()), palette);
                   sepratedArray_ = palette.fields;
                   if (opened) paletteVC_ = opened;
                 },
                 [&](const c::Upload& upload) { pictureUpload_->show(upload); },
                 // The page's own reading gives no other command.
                 [&](const auto&) {},
             },
             command);
}

void WebViewController::openPersonPicker(const std::string& link) {
  page::dismissPersonPicker(browserView_);
  browserView_ =
      page::showPersonPicker(*this, std::static_pointer_cast<services::SelectedPersonDelegate>(self()), link);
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

// ---------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------

void WebViewController::answer(const std::optional<std::string>& script) {
  // A function name that is no plain name gives no script at all.
  if (!script || !webView_) return;
  if (!bridge::pageMayCommand(webView_->currentURL(), Session::current().getBaseServerURL(), url_)) {
    std::fprintf(stderr, "WebViewController: an answer for the page %.200s was dropped: the page is not the server's\n",
                 webView_->currentURL().c_str());
    return;
  }
  (void)webView_->stringByEvaluatingJavaScript(*script);
}

void WebViewController::selectedPerson(const std::vector<services::PickedPerson>& persons, int type) {
  page::slideAwayPersonPicker(browserView_);
  // The picker answers the link read last.
  answer(page::personPickerAnswer(urlString_, persons, type));
}

void WebViewController::selectedCommon(const Value& rows, int type) {
  answer(page::browseListAnswer(urlString_, rows, type));
}

void WebViewController::processDataFinished(const std::string& reply) {
  page::clearPaletteStyle();
  // The reply object itself when it is JSON, else its text.
  answer(page::handwritingAnswer(sepratedArray_, reply));
}

// ---------------------------------------------------------------------------
// Loads and the bar
// ---------------------------------------------------------------------------

void WebViewController::didStartLoad(platform::WebView&) {
  if (loading_ && !quietLoad_) loading_->show("");
  webToolBar_->backbutton->setImage(platform::Image::named("webback"), platform::ControlState::Normal);
  webToolBar_->backbutton->setEnabled(true);
  if (activityView_) activityView_->startAnimating();
}

void WebViewController::didFailLoad(platform::WebView&, int code, const std::string&) {
  if (loading_) loading_->hide();
  if (activityView_) activityView_->stopAnimating();
  // A load stopped on purpose (a menu press, a newer load) is no failure.
  quietLoad_ = false;
  if (code == platform::kWebErrorCancelled) return;
  const auto address = platform::url::parse(url_);
  const ServerFailure failure = failureOfLoad(code);
  showFailure(failureWords(failure, address ? address->host : std::string(), ""));
  // The personal centre covers its area with a loading box (its buttons,
  // the way to the settings, go with it) until the page says whether it
  // has menus. A page that did not come says it has none, once: the quiet
  // attempts that follow do not build the centre's area again.
  if (!hasMenu_ && !failureToldCentre_) {
    if (auto centre = personalCentreFor(*this)) {
      failureToldCentre_ = true;
      centre->removeLodingviewOnfunctionView();
      centre->displayFunctionViewWithModule(moduleconfig_, {});
    }
  }
  // A server that is away may come back; a refused certificate stays
  // refused until the user decides, and a link the engine cannot show
  // never will.
  namespace e = platform::http_error;
  if (code == e::kTimedOut || code == e::kCannotConnect || code == e::kConnectionLost || code == e::kHostNotFound)
    keepTrying();
  else
    stopTrying();
}

void WebViewController::keepTrying() {
  if (retryTimer_) return;
  std::weak_ptr<WebViewController> weak = self();
  retryTimer_ = platform::Timer::scheduled(kRetrySeconds, true, [weak](platform::Timer&) {
    if (auto me = weak.lock()) me->tryQuietly();
  });
}

void WebViewController::stopTrying() {
  if (retryTimer_) retryTimer_->invalidate();
  retryTimer_.reset();
}

void WebViewController::tryQuietly() {
  // An attempt still under way (the server that does not answer) is left
  // to end by itself.
  if (!webView_ || url_.empty() || webView_->isLoading()) return;
  quietLoad_ = true;
  webView_->loadURL(url_);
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
    std::weak_ptr<WebViewController> weak = self();
    failureTap_ = failureNote_->addTarget(
        [weak](platform::Control&) {
          if (auto me = weak.lock()) me->loadAgain();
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
  quietLoad_ = false;
  if (failureNote_) failureNote_->setHidden(true);
  // The page shown stays until the new one arrives.
  if (!url_.empty()) webView_->loadURL(url_);
}

void WebViewController::didFinishLoad(platform::WebView& web) {
  if (loading_) loading_->hide();
  if (failureNote_) failureNote_->setHidden(true);
  quietLoad_ = false;
  failureToldCentre_ = false;
  stopTrying();
  const Value menus = page::pageMenus(web.stringByEvaluatingJavaScript("getMenus()"));
  auto centre = personalCentreFor(*this);
  if (!menus.empty()) {
    hasMenu_ = true;
    if (centre) centre->displayFunctionViewWithModule(moduleconfig_, {nullptr, menus, webView_});
  } else if (!hasMenu_) {
    if (centre) {
      centre->removeLodingviewOnfunctionView();
      centre->displayFunctionViewWithModule(moduleconfig_, {});
    }
  }
  if (activityView_) activityView_->stopAnimating();
}

void WebViewController::webBackClick(platform::Button&) {
  if (!webView_) return;
  (void)webView_->stringByEvaluatingJavaScript("doLeftButton();");
  webView_->goBack();
}

void WebViewController::webRefreshClick(platform::Button&) {
  if (webView_) webView_->reload();
}

}  // namespace nimbra
