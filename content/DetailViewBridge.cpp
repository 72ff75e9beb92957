// The item page's command bridge: what the client does for each link the
// page follows, and the answers it gives the page.
#include <cstdio>

#include "content/DetailView.h"
#include "content/PageBridge.h"
#include "content/ServerPageSettings.h"
#include "core/MobileData.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::NotificationCenter;
using platform::Rect;
using platform::Screen;
using platform::Value;
namespace notification = services::notification;
namespace classname = services::classname;

namespace {

constexpr double kPickerSlideSeconds = 0.3;
constexpr double kProcessPushSeconds = 0.3;
constexpr double kToolBarHeight = 40;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Attachments the page links to by name.
constexpr const char* kDocumentEndings[] = {".pdf", ".html", ".rtf", ".doc", ".docx", ".xls",  ".xlsx",
                                            ".ppt", ".pptx", ".png", ".jpg", ".jpeg", ".bmp", ".gif"};

template <typename T>
std::shared_ptr<T> createScreen(const char* className) {
  return platform::ClassRegistry::shared().create<T>(className);
}

// The application's window: its delegate's, else the key window.
platform::Window::Ptr applicationWindow() {
  if (auto delegate = platform::Application::shared().delegate())
    if (auto window = delegate->window()) return window;
  return platform::Window::keyWindow();
}

// The value after the last `marker` in `link`, up to the next "&".
std::string lastParameter(const std::string& link, const std::string& marker) {
  const auto at = link.rfind(marker);
  if (at == std::string::npos) return "";
  const auto start = at + marker.size();
  const auto end = link.find('&', start);
  return link.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// ---------------------------------------------------------------------------
// The bridge
// ---------------------------------------------------------------------------

bool DetailView::currentPageMayCommand() const {
  if (!detailView) return false;
  return bridge::pageMayCommand(detailView->currentURL(), MobileData::sharedInstance().getBaseServerURL(),
                                clientLoadedURL_);
}

bool DetailView::navigationMayCommand(const platform::WebNavigation& navigation) const {
  if (clientLoading_ || navigation.startedByClient) return true;
  // The document that followed the link decides, not the page around it: a
  // frame of another origin inside a server page is that origin's.
  return bridge::pageMayCommand(navigation.source, MobileData::sharedInstance().getBaseServerURL(),
                                clientLoadedURL_);
}

bool DetailView::shouldStartLoad(platform::WebView& web, const platform::WebNavigation& navigation) {
  if (&web != detailView.get()) return false;
  const std::string& url = navigation.url;
  if (!navigationMayCommand(navigation)) {
    // A document that is not the server's (a page the user followed off the
    // server, a frame of another origin) may load pages where it is, but it
    // may not make the client act for it: read the position, pick photos,
    // upload, look into the directory, call. Nor does it change the stored
    // link, the tool bar or "style".
    if (bridge::isClientCommand(url) || bridge::systemLinkAddress(url) || !platform::WebView::isPageURL(url)) {
      std::fprintf(stderr, "DetailView: refused the link %.200s of %.200s, which is not the server's\n",
                   url.c_str(), navigation.source.empty() ? "a document unknown" : navigation.source.c_str());
      return false;
    }
    return true;
  }
  // Every link the bridge handles is stored for the pickers' answers; a
  // page the web view is let load is stored when its load starts
  // (didStartLoad), so a frame's own page loads, which start nothing here,
  // leave the stored link, the tool bar and "style" alone.
  const std::string before = urlString;
  urlString = url;
  bool load = true;
  runBridge(url, load);
  if (load && platform::WebView::isPageURL(url)) urlString = before;
  else layoutForLink();
  return load;
}

void DetailView::didStartLoad(platform::WebView& web) {
  if (&web != detailView.get()) return;
  // The page itself loads a link: it becomes the stored link, the tool bar
  // follows it, and the recorder's and palette's results go to this page.
  urlString = web.currentURL();
  layoutForLink();
  if (activityView) activityView->startAnimating();
  setStyle("0", false);
}

void DetailView::layoutForLink() {
  auto v = view();
  const double w = Screen::width(), top = webTop();
  const double height = Screen::height() - 64;
  if (contains(urlString, "backType=1") || isFistComeIn_) {
    if (webToolBar) webToolBar->removeFromSuperview();
    if (detailView) detailView->setFrame(Rect(0, top, w, height));
  } else {
    if (!webToolBar) {
      webToolBar = std::make_shared<WebViewToolBar>(Rect(0, v->bounds().height() - kToolBarHeight, w, kToolBarHeight));
      webToolBar->delegate = std::static_pointer_cast<WebViewToolBarDelegate>(self());
      activityView = std::dynamic_pointer_cast<platform::ActivityIndicator>(
          webToolBar->viewWithTag(WebViewToolBar::kSpinnerTag));
    }
    v->addSubview(webToolBar);
    if (detailView) detailView->setFrame(Rect(0, top, w, height - kToolBarHeight));
  }
  // An upload strip on screen stays above the tool bar a later link brings.
  if (uploadPaletteToolView && !uploadPaletteToolView->isHidden()) v->bringSubviewToFront(uploadPaletteToolView);
  isFistComeIn_ = false;
}

void DetailView::runBridge(const std::string& link, bool& load) {
  auto& center = NotificationCenter::defaultCenter();

  if (contains(link, "nimbra:Browser:HRMRESOURCE")) {
    openPersonPicker(link);
    load = false;
    return;
  }
  if (contains(urlString, "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?")) {
    openBrowseList();
    load = false;
    return;
  }
  // Calls, messages and mail go to the system, once: the web view is not
  // let load the link after it (which would hand it over a second time),
  // but the tests below still run.
  const auto systemAddress = bridge::systemLinkAddress(link);
  if (systemAddress) (void)platform::Application::shared().openURL(*systemAddress);  // a device that cannot open it does nothing
  if (contains(link, "nimbra:handWrite")) {
    openPalette(link);
    load = false;
    return;
  }
  if (contains(link, "download.do")) {
    const Value info = {{"url", link}};
    if (isOnDetailView_) showAttachmentByWeb(info);
    else center.post(notification::kShowAttachmentByWeb, nullptr, info);
    load = false;
    return;
  }
  const std::string lower = platform::toLower(link);
  for (const char* ending : kDocumentEndings) {
    if (platform::endsWith(lower, ending)) {
      center.post(notification::kShowAttachmentByWeb, this, Value{{"url", link}});
      load = false;
      return;
    }
  }

  // Every other link: each test below runs, in this order.
  bool allow = true;
  std::string l = link;
  if (contains(l, "home.do") && !contains(l, "home.do#")) {
    doBack();
    allow = false;
  }
  if (contains(l, "login.do")) allow = false;
  if (contains(l, "mobile/plugin/2/content.jsp")) disStr = "content";
  if (contains(l, "mobile/plugin/1/view.jsp") && platform::intValue(module) != -2) {
    // The workflow request opens in the process screen, on its client page.
    l = platform::replaceAll(l, "view.jsp", "client.jsp");
    loadProcessView(Value{{"group", group},
                          {"module", module},
                          {"scope", scope},
                          {"type", type},
                          {"detail", detail},
                          {"subject", subject},
                          {"processURL", l}});
    allow = false;
  }
  if (contains(l, "mobile/plugin/6/view.jsp") && platform::intValue(module) != -2 && contains(l, "&detailid=")) {
    detail = lastParameter(l, "&detailid=");
    center.post(notification::kRefreshViewByList, nullptr,
                Value{{"group", group},
                      {"module", module},
                      {"scope", scope},
                      {"type", type},
                      {"detail", detail},
                      {"subject", subject}});
    allow = false;
  }
  if (auto f = bridge::commandFields(l, "nimbra:palette:", 3)) {
    center.post(notification::kShowPalette, nullptr, Value{{"function", (*f)[2]}});
    allow = false;
  }
  if (auto f = bridge::commandFields(l, "nimbra:speech:", 4)) {
    // Field 3 names the page element that keeps the key of an earlier clip.
    const std::string value = runScript("$(" + bridge::stringLiteral("#" + (*f)[3]) + ").val();");
    Value info = {{"function", (*f)[2]}};
    if (platform::startsWith(value, "nimbra:upload:")) info["uploadkey"] = bridge::splitFields(value)[2];
    center.post(notification::kShowSpeech, nullptr, info);
    allow = false;
  }
  if (auto f = bridge::commandFields(l, "nimbra:play:", 3)) {
    const std::string value = runScript("$(" + bridge::stringLiteral("#" + (*f)[2]) + ").val();");
    if (platform::startsWith(value, "nimbra:upload:")) {
      center.post(notification::kPlaySpeech, nullptr,
                  Value{{"uploadkey", value.substr(std::string_view("nimbra:upload:").size())}});
    } else if (!value.empty()) {
      center.post(notification::kPlaySpeech, nullptr, Value{{"data", value}});
    }
    allow = false;
  }
  if (auto f = bridge::commandFields(l, "nimbra:upload:", 6)) {
    showUploadView(Value{{"function", (*f)[2]}, {"index", (*f)[3]}, {"top", (*f)[4]}, {"clearAppendix", (*f)[5]}});
    allow = false;
  }
  if (auto f = bridge::commandFields(l, "nimbra:gps:", 3)) {
    center.post(notification::kShowGetGps, nullptr, Value{{"doSaveBlog", (*f)[2]}});
    allow = false;
  }
  if (auto f = bridge::commandFields(l, "nimbra:showBlogLocation:", 3)) {
    center.post(notification::kShowMapView, nullptr, Value{{"showBlogLocation", (*f)[2]}});
    allow = false;
  }
  if (auto f = bridge::commandFields(l, "nimbra:QRCode:", 3)) {
    center.post(services::notification::kShowGetQRCode, nullptr, Value{{"function", (*f)[2]}});
    allow = false;
  }
  if (contains(l, "nimbra/workflow")) {
    openWorkflowLink(l);
    allow = false;
  }
  if (isRefusedPortal(l, ServerPageSettings::shared())) allow = false;
  // An allowed link starts the spinner and sets "style" when its load
  // starts (didStartLoad).
  load = allow && !systemAddress;
}

void DetailView::setStyle(const std::string& value, bool synchronize) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)defaults.setString(value, services::kStyleDefaultsKey);  // kept in memory even when the file fails
  if (synchronize) (void)defaults.synchronize();                  // likewise
}

// ---------------------------------------------------------------------------
// Pickers, palette, process screens, attachments
// ---------------------------------------------------------------------------

std::shared_ptr<platform::ViewController> DetailView::presenter() {
  if (auto window = applicationWindow())
    if (auto root = window->rootViewController()) return root;
  return shared_from_this();
}

void DetailView::openPersonPicker(const std::string& link) {
  closePersonPicker();
  auto picker = createScreen<services::PersonPicker>(classname::kBrowserView);
  if (!picker) return;  // no person picker in this build
  auto controller = picker->viewController();
  if (!controller) return;
  browserView_ = picker;
  auto pickerView = controller->view();
  pickerView->setFrame(Rect(0, Screen::height(), Screen::width(), Screen::height()));
  view()->addSubview(pickerView);
  addChildViewController(controller);
  controller->didMoveToParentViewController(this);
  picker->setDelegate(std::static_pointer_cast<services::SelectedPersonDelegate>(self()));
  picker->setUrlString(link);
  platform::Animation::animate(kPickerSlideSeconds, [pickerView] {
    pickerView->setFrame(Rect(0, 0, Screen::width(), Screen::height()));
  });
}

void DetailView::closePersonPicker() {
  if (!browserView_) return;
  if (auto controller = browserView_->viewController()) {
    if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
    controller->willMoveToParentViewController(nullptr);
    controller->removeFromParentViewController();
  }
  browserView_.reset();
}

void DetailView::openBrowseList() {
  auto list = createScreen<services::BrowseList>(classname::kQuelorCommonCtrl);
  if (!list) return;  // no browse list in this build
  list->setDelegate(std::static_pointer_cast<services::SelectedPersonDelegate>(self()));
  list->setUrlString(urlString);
  if (auto controller = list->viewController()) (void)presenter()->presentViewController(controller, true);
}

void DetailView::openPalette(const std::string& link) {
  auto palette = createScreen<services::Palette>(classname::kDYPaletteViewController);
  if (!palette) return;  // no handwriting in this build
  auto controller = palette->viewController();
  if (!controller) return;
  sepratedArray_ = bridge::splitFields(link);
  paletteVC_ = palette;
  palette->setDelegate(std::static_pointer_cast<services::PaletteDelegate>(self()));
  if (sepratedArray_.size() >= 4) palette->setUpLoadType(sepratedArray_[2]);
  setStyle("1", true);
  (void)presenter()->presentViewController(controller, true);
}

void DetailView::openProcessScreen(const std::shared_ptr<services::ProcessScreen>& screen) {
  auto controller = screen->viewController();
  auto window = applicationWindow();
  if (!controller || !window) return;
  auto push = platform::Transition::make(platform::TransitionType::Push, platform::TransitionSubtype::FromRight);
  push->duration = kProcessPushSeconds;
  push->timing = platform::MediaTiming::EaseInEaseOut;
  platform::LayerAnimations::add(window, push);
  window->addSubview(controller->view());
  // The window holds the view only; the data object keeps the screen.
  MobileData::sharedInstance().parentVCArr.push_back(controller);
}

void DetailView::loadProcessView(const Value& info) {
  auto screen = createScreen<services::ProcessScreen>(classname::kParentViewController);
  if (!screen) return;  // no workflow screens in this build
  screen->setDictionary(info);
  screen->setWebURL(platform::stringOf(info, "processURL"));
  openProcessScreen(screen);
  isGoToWorkflowView_ = true;
  setStyle("1", true);
}

void DetailView::openWorkflowLink(const std::string& link) {
  auto& data = MobileData::sharedInstance();
  ServerUrl base(data.getBaseServerURL() + "client.do");
  base.add("method", "getpage").addSessionKey();
  const std::string address = bridge::workflowAddress(link, base.render(data.login().resultServerSessionKey()));
  // A link of another form names no request: there is nothing to open.
  if (address.empty()) return;
  auto screen = createScreen<services::ProcessScreen>(classname::kParentViewController);
  if (!screen) return;
  screen->setWebURL(address);
  openProcessScreen(screen);
  setStyle("1", false);
  isGoToWorkflowView_ = true;
}

void DetailView::showAttachmentByWeb(const Value& info) {
  auto viewer = createScreen<services::DocumentViewer>(classname::kDocumentsViewController);
  if (!viewer) return;  // no document viewer in this build
  viewer->setDownloadDict(info.is_object() ? info : Value::object());
  auto controller = viewer->viewController();
  if (!controller) return;
  (void)presentViewController(platform::NavigationController::withRoot(controller), true);
}

// ---------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------

void DetailView::answer(const std::optional<std::string>& script) {
  // A function name that is no plain name gives no script at all.
  if (!script || !detailView) return;
  if (!currentPageMayCommand()) {
    std::fprintf(stderr, "DetailView: an answer for the page %.200s was dropped: the page is not the server's\n",
                 detailView->currentURL().c_str());
    return;
  }
  runScript(*script);
}

void DetailView::selectedPerson(const std::vector<services::PickedPerson>& persons, int pickType) {
  if (browserView_) {
    auto picker = browserView_;
    browserView_.reset();
    if (auto controller = picker->viewController()) {
      auto pickerView = controller->view();
      platform::Animation::animate(
          kPickerSlideSeconds,
          [pickerView] { pickerView->setFrame(Rect(0, Screen::height(), Screen::width(), Screen::height())); },
          [pickerView, controller](bool) {
            pickerView->removeFromSuperview();
            controller->willMoveToParentViewController(nullptr);
            controller->removeFromParentViewController();
          });
    }
  }
  std::string ids, names;
  for (size_t i = 0; i < persons.size(); ++i) {
    if (i) {
      ids += ",";
      names += " ";
    }
    ids += persons[i].uId;
    names += persons[i].name;
  }
  // The picker answers the link stored last.
  const auto fields = bridge::splitFields(urlString);
  if (fields.size() < 8) return;
  answer(bridge::callScript(fields[5],
                            {bridge::stringLiteral(fields[6]), bridge::stringLiteral(fields[7]),
                             bridge::stringLiteral(ids), bridge::stringLiteral(names), std::to_string(pickType)}));
}

void DetailView::selectedCommon(const Value& rows, int pickType) {
  std::string ids, shows;
  if (rows.is_array()) {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i) {
        ids += ",";
        shows += ",";
      }
      ids += platform::stringOf(rows[i], "id");
      shows += platform::stringOf(rows[i], "show1");
    }
  }
  if (!contains(urlString, bridge::kBrowseSeparator)) return;
  const auto fields = bridge::splitFields(urlString, bridge::kBrowseSeparator);
  if (fields.size() < 8) return;
  answer(bridge::callScript(fields[5],
                            {bridge::stringLiteral(fields[6]), bridge::stringLiteral(fields[7]),
                             bridge::stringLiteral(ids), bridge::stringLiteral(shows), std::to_string(pickType)}));
}

void DetailView::processDataFinished(const std::string& reply) {
  if (sepratedArray_.size() < 4) return;
  // The reply object itself when it is JSON, else its text.
  answer(bridge::callScript(sepratedArray_[3], {bridge::replyExpression(reply)}, ""));
}

void DetailView::answerPaletteReply(const std::string& reply, const std::string& function) {
  answer(bridge::callScript(function, {bridge::replyExpression(reply)}, ""));
}

std::string DetailView::uploadAddress(const std::string& key) const {
  auto& data = MobileData::sharedInstance();
  ServerUrl url(data.getBaseServerURL() + "client.do");
  url.add("method", "getupload").add("uploadID", key).addSessionKey();
  return url.render(data.login().resultServerSessionKey());
}

void DetailView::processPalette(const std::string& key, const std::string& function) {
  const std::string keyText = key.empty() ? "" : bridge::uploadKeyText(key);
  const std::string address = key.empty() ? "" : uploadAddress(key);
  auto script = bridge::callScript(function, {bridge::stringLiteral(keyText), bridge::stringLiteral(address)});
  auto weak = weakFactory_.weak();
  platform::dispatchMain([weak, script] {
    if (DetailView* page = weak.get()) page->answer(script);
  });
  NotificationCenter::defaultCenter().post(services::notification::kHideLoading);
}

void DetailView::processSpeech(const std::string& key, const std::string& function, bool close) {
  const std::string keyText = key.empty() ? "" : bridge::uploadKeyText(key);
  auto script = bridge::callScript(function, {bridge::stringLiteral(keyText)});
  auto weak = weakFactory_.weak();
  platform::dispatchMain([weak, script] {
    if (DetailView* page = weak.get()) page->answer(script);
  });
  if (close) NotificationCenter::defaultCenter().post(services::notification::kHideSpeech);
  NotificationCenter::defaultCenter().post(services::notification::kHideLoading);
}

void DetailView::processLocation(const std::string& location, const std::string& function, bool) {
  if (!location.empty()) answer(bridge::callScript(function, {bridge::stringLiteral(location)}));
  NotificationCenter::defaultCenter().post(services::notification::kHideLoading);
}

void DetailView::processQRCode(const std::string& text, const std::string& function) {
  if (text.empty() || function.empty()) return;
  answer(bridge::callScript(function, {bridge::stringLiteral(text)}));
}

}  // namespace nimbra
