#include "workflow/process/MenuViewController.h"

#include <cstdio>

#include "content/PageBridge.h"
#include "content/ServerPageSettings.h"
#include "content/page/PageAnswer.h"
#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "core/Services.h"
#include "home/services/Content.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Overloaded.h"
#include "content/page/PersonPickerSheet.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Url.h"
#include "platform/net/DownloadCache.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Screen.h"
#include "core/text/WorkCenterUtility.h"
#include "workflow/opinions/SignOpinionList.h"
#include "workflow/process/ParentViewController.h"
#include "workflow/process/WorkflowNotifications.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;
namespace note = workflow::notification;

namespace {

constexpr double kStripHeight = 50;
constexpr double kSlideSeconds = 0.3;

using platform::Overloaded;

std::string textOf(const Value& info, const char* key) { return platform::stringOf(info, key); }

}  // namespace

MenuViewController::MenuViewController() = default;
MenuViewController::~MenuViewController() {
  *alive_ = false;
  if (pageCall_) ServerCall::shared().cancel(pageCall_);
  if (signatureCall_) ServerCall::shared().cancel(signatureCall_);
}

std::shared_ptr<MenuViewController> MenuViewController::self() {
  return std::static_pointer_cast<MenuViewController>(shared_from_this());
}

// ---------------------------------------------------------------------------
// Views

void MenuViewController::loadView() {
  auto parent = screen();
  const Rect frame = ParentViewController::tabFrame(parent.get());
  auto v = std::make_shared<platform::View>(frame);
  v->setBackgroundColor(Color::white());
  setView(v);
  const double W = Screen::width(), h = frame.height();

  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<MenuViewController> weak = self();
  auto fromOwnScreen = [weak](const platform::Notification& n) {
    auto tab = weak.lock();
    auto parent = tab ? tab->screen() : nullptr;
    return parent && parent->fromOwn(n.sender) ? tab : nullptr;
  };
  observers_ += center.observe(note::kLoadDocuments, [fromOwnScreen](const platform::Notification& n) {
    if (auto tab = fromOwnScreen(n)) tab->loadDocument(textOf(n.userInfo, "webURL"));
  });
  // The opinion panel's keys are heard from the start: a panel opened by
  // the form itself ("inputRemarksign") or by a review hands them over too.
  handOvers_ += center.observe(note::kSendSpeech, [fromOwnScreen](const platform::Notification& n) {
    auto tab = fromOwnScreen(n);
    auto parent = tab ? tab->screen() : nullptr;
    if (!parent) return;
    const std::string key = textOf(n.userInfo, "uploadkey");
    parent->model.speechUploadkey = key;
    tab->runAnswer(page::speechAnswer(textOf(n.userInfo, "speechCallFunc"), key));
    if (textOf(n.userInfo, "from") != "clear") tab->post(note::kHideSpeechView);
    tab->post(note::kHideLoadingView);
  });
  handOvers_ += center.observe(note::kSendPalette, [fromOwnScreen](const platform::Notification& n) {
    auto tab = fromOwnScreen(n);
    if (auto parent = tab ? tab->screen() : nullptr) parent->model.paletteUploadkey = textOf(n.userInfo, "uploadkey");
  });

  menuWebView = std::make_shared<platform::WebView>(Rect(0, 0, W, h - kStripHeight));
  menuWebView->setDelegate(std::static_pointer_cast<platform::WebViewDelegate>(self()));
  menuWebView->setUserInteractionEnabled(true);
  menuWebView->setBackgroundColor(Color::white());
  menuWebView->scalesPageToFit = true;
  (void)menuWebView->stringByEvaluatingJavaScript("document.open();document.close();");
  v->addSubview(menuWebView);
  buildOpinionStrip(W, h);
  startLocation();
}

void MenuViewController::buildOpinionStrip(double W, double h) {
  actionView = std::make_shared<platform::View>(Rect(0, h - kStripHeight, W, h));
  actionView->setBackgroundColor(Color::clear());
  view()->addSubview(actionView);
  sectionView = std::make_shared<platform::View>(Rect(0, 0, W, kStripHeight));
  sectionView->setBackgroundColor(Color::white());
  actionView->addSubview(sectionView);
  for (double y : {0.0, 49.0}) {
    auto line = std::make_shared<platform::View>(Rect(0, y, W, 1));
    line->setBackgroundColor(Color::rgba(0.7644, 0.7644, 0.7644, 1));
    sectionView->addSubview(line);
  }
  std::weak_ptr<MenuViewController> weak = self();
  auto toggle = [weak](platform::Control&) {
    if (auto tab = weak.lock()) tab->setOpen(!tab->open_, true);
  };
  auto strip = platform::Button::create();
  strip->setFrame(Rect(0, 1, W, 48));
  controls_ += strip->addTarget(toggle, platform::ControlEvent::TouchUpInside);
  sectionView->addSubview(strip);

  auto title = std::make_shared<platform::Label>(Rect(10, 10, 70, 30));
  title->setBackgroundColor(Color::clear());
  title->setUserInteractionEnabled(true);
  title->setTextColor(Color::rgba(0.0711, 0.44, 1.0, 1));
  title->setText(platform::localizedString("Signature opinion"));
  title->setAdjustsFontSizeToFitWidth(true);
  title->setMinimumScaleFactor(0.6);
  platform::addGestureRecognizer(title, platform::TapGestureRecognizer::make([weak](platform::GestureRecognizer&) {
                                   if (auto tab = weak.lock()) tab->editOPinions();
                                 }));
  sectionView->addSubview(title);

  editBtn = platform::Button::create();
  editBtn->setFrame(Rect(85, 8.5, 82.5, 31.5));
  editBtn->setImage(platform::Image::named("pen"));
  editBtn->setImage(platform::Image::named("pen a"), platform::ControlState::Highlighted);
  editBtn->setHidden(true);
  controls_ += editBtn->addTarget(
      [weak](platform::Control&) {
        if (auto tab = weak.lock()) tab->editOPinions();
      },
      platform::ControlEvent::TouchUpInside);
  sectionView->addSubview(editBtn);

  checkView = std::make_shared<platform::ImageView>(Rect(W - 54, 38, 44, 11));
  checkView->setUserInteractionEnabled(true);
  checkView->setImage(platform::Image::named("up"));
  auto arrow = platform::Button::create();
  arrow->setFrame(checkView->bounds());
  controls_ += arrow->addTarget(toggle, platform::ControlEvent::TouchUpInside);
  checkView->addSubview(arrow);
  sectionView->addSubview(checkView);

  // The earlier opinions, under the strip.
  std::weak_ptr<MenuViewController> weakTab = self();
  opinionList = std::make_shared<opinions::SignOpinionList>(
      [weakTab](const std::string& script) {
        auto tab = weakTab.lock();
        return tab ? tab->evaluate(script) : std::string();
      },
      this);
  opinionList->build(Rect(0, kStripHeight, W, h - kStripHeight));
  actionView->addSubview(opinionList->opinionTableView);

  using platform::SwipeDirection::Down;
  using platform::SwipeDirection::Up;
  platform::addGestureRecognizer(sectionView, platform::SwipeGestureRecognizer::make(Up, [weak](auto&) {
                                   if (auto tab = weak.lock(); tab && !tab->open_) tab->setOpen(true, true);
                                 }));
  platform::addGestureRecognizer(sectionView, platform::SwipeGestureRecognizer::make(Down, [weak](auto&) {
                                   if (auto tab = weak.lock()) tab->setOpen(false, true);
                                 }));
}

void MenuViewController::loadOpinionData() {
  webIsLoaded = "webIsLoaded";
  if (opinionList) opinionList->loadOpinionData();
}

void MenuViewController::setOpen(bool open, bool animated) {
  open_ = open;
  if (opinionList) opinionList->opinionTableView->scrollEnabled = open;
  const double W = Screen::width(), h = view()->bounds().height();
  checkView->setImage(platform::Image::named(open ? "down" : "up"));
  const Rect frame = open ? Rect(0, 0, W, h) : Rect(0, h - kStripHeight, W, h);
  auto area = actionView;
  platform::Animation::animate(animated ? kSlideSeconds : 0, [area, frame] { area->setFrame(frame); });
}

void MenuViewController::startLocation() {
  if (!locationManager_) {
    locationManager_ = platform::LocationManager::make();
    locationManager_->setDelegate(std::static_pointer_cast<platform::LocationManagerDelegate>(self()));
  }
  canGetLocation = platform::LocationManager::locationServicesEnabled();
  if (!canGetLocation) return;
  locationManager_->desiredAccuracy = platform::kLocationAccuracyBest;
  locationManager_->distanceFilter = 5;
  locationManager_->requestAlwaysAuthorization();
  locationManager_->startUpdatingLocation();
  // No position before a fix: the form hears nothing rather than 0,0.
  if (const auto& location = locationManager_->location()) didUpdateToLocation(*locationManager_, *location, {});
}

void MenuViewController::didUpdateToLocation(platform::LocationManager&, const platform::Location& newLocation,
                                             const std::optional<platform::Location>&) {
  const Coordinate mars =
      WorkCenterUtility::transformToMars({newLocation.coordinate.latitude, newLocation.coordinate.longitude});
  char text[64];
  std::snprintf(text, sizeof text, "%f", mars.latitude);
  mobileLatitude = text;
  std::snprintf(text, sizeof text, "%f", mars.longitude);
  mobileLongitude = text;
}

void MenuViewController::viewWillAppear(bool) { loadMenuWebView(); }

void MenuViewController::viewDidDisappear(bool) { reload = "noReload"; }

// ---------------------------------------------------------------------------
// Loading the form page

ServerUrl MenuViewController::pageAddress() {
  auto& data = MobileData::sharedInstance();
  if (!webURL.empty()) {
    // Escaped once: escapes already in it (a GB 18030 keyword) stay.
    return ServerUrl::fromText(platform::url::escapeUrl(webURL, platform::TextEncoding::Utf8, /*keepEscapes=*/true),
                               data.login().resultServerSessionKey());
  }
  auto parent = screen();
  if (!parent) return {};
  const ModuleAddress& a = parent->model.address();
  return data.getPageURL(a.group.value_or(""), a.module.value_or(""), a.scope.value_or(""),
                                                 a.detail.value_or(""), a.type.value_or(""));
}

void MenuViewController::loadMenuWebView() {
  auto parent = screen();
  if (reload != "reload" || !parent) return;
  const ServerUrl address = pageAddress();
  const std::string key = parent->model.pageCacheKey();
  // The page the module list fetched ahead: shown at once, nothing asked.
  if (auto cached = NetAccess::globalCache()->stringForKey(key); cached && !address.empty()) {
    endLoadingText();
    showPage(patchServerPage(*cached, ServerPageSettings::shared()), MobileData::sharedInstance().textOf(address));
    return;
  }
  startLoadingText();
  sendPageRequest(address);
}

void MenuViewController::startLoadingText() { loading_.show(menuWebView.get()); }

void MenuViewController::endLoadingText() { loading_.drop(); }

void MenuViewController::stopLoading() {
  endLoadingText();
  if (pageCall_) ServerCall::shared().cancel(std::exchange(pageCall_, 0));
}

void MenuViewController::sendPageRequest(const ServerUrl& address) {
  auto& data = MobileData::sharedInstance();
  if (pageCall_) ServerCall::shared().cancel(std::exchange(pageCall_, 0));
  ServerRequest request = data.requestWith(address);
  // Kept across launches: a fresh copy answers, a stale one is asked
  // about (304), and without an answer the stored copy is shown.
  request.http.cachePolicy = platform::kCacheUseFresh | platform::kCacheFallbackOnFailure;
  request.http.cacheStorage = platform::CacheStorage::Lasting;
  request.http.secondsToCache = platform::intValue(data.config().resultServerCachetime());
  ServerCall::Options options;
  options.queue = data.tempRequestQueue.get();
  options.expect = ServerReplyKind::Page;
  std::weak_ptr<MenuViewController> weak = self();
  auto id = std::make_shared<uint64_t>(0);
  *id = ServerCall::shared().send(
      std::move(request),
      [weak, id](const ServerReply& reply) {
        auto tab = weak.lock();
        if (!tab) return;
        if (auto parent = tab->screen()) parent->requestEnded(*id);
        if (tab->pageCall_ == *id) tab->pageCall_ = 0;
        tab->pageReplied(reply);
      },
      options);
  pageCall_ = *id;
  if (auto parent = screen()) parent->ownRequest(*id);
}

void MenuViewController::pageReplied(const ServerReply& reply) {
  if (reply.cancelled()) return;
  // The session recovery has run already: whatever failed now (no answer,
  // an error reply, a session that could not be renewed) is told.
  if (!reply.ok()) {
    // An error the server answered with status 200 must not be the stored
    // form that the next open (or the title's retry) shows.
    if (!reply.errorNo.empty()) platform::DownloadCache::shared().remove(reply.request.url);
    loading_.fail(300);
    return;
  }
  endLoadingText();
  showPage(patchServerPage(reply.text(), ServerPageSettings::shared()), reply.request.url);
}

void MenuViewController::showPage(const std::string& text, const std::string& baseURL) {
  if (menuWebView) menuWebView->loadHTMLString(text, baseURL);
}

// ---------------------------------------------------------------------------
// After every finished load

void MenuViewController::didFinishLoad(platform::WebView&) {
  auto parent = screen();
  if (!parent) return;
  parent->model.markLoaded(ProcessTabIndex::Form);
  parent->model.markers.webLoaded = "webLoaded";
  (void)evaluate("reloadData();");
  uploadTimeAndGps();
  if (sessionEndedInPage()) return;
  readOperations();
  // The sign-opinions are asked for once (their list reads them).
  if (webIsLoaded != "webIsLoaded") loadOpinionData();
  parent->model.answers.process = evaluate("getWfPicUrl();");
  parent->model.answers.state = evaluate("getWfStatusUrl();");
  parent->refreshMiddleList();
  const std::string result = evaluate("submitResult();");
  if (result.empty()) {
    if (webIsLoaded == "webIsLoaded") post(note::kHideLoadingView);
    return;
  }
  // A submission's answer: the overlay goes, the screen tells the result.
  auto keep = self();
  post(note::kHideLoadingView);
  parent->showSubmissionResult(result);
}

// The page shown may not be a reply at all (the prefetched "page_…" copy, a
// stored copy shown as the fallback) and a server writes an expired session
// into the form's HTML as an error object: ServerCall recovers a "005" only
// when it is the whole reply, so the page the user sees is checked here.
bool MenuViewController::sessionEndedInPage() {
  const auto error = errorObjectInBody(evaluate("document.body.innerHTML;"));
  if (!error || platform::stringOf(*error, "errorno") != "005") return false;
  auto keep = self();
  if (auto parent = screen()) parent->goListView();
  MobileData::sharedInstance().login().setResultServerMessage(platform::stringOf(*error, "error"));
  post(services::notification::kLogout);
  return true;
}

void MenuViewController::readOperations() {
  isOperation = evaluate("hasOperation();");
  if (isOperation != "true") return;
  auto parent = screen();
  editBtn->setHidden(false);
  FormAnswers& a = parent->model.answers;
  Value operations = platform::parseJson(evaluate("getOperationList();"));
  a.operationDict = operations.is_object() ? operations : Value::object();
  // Built once: later loads refresh the operations, not the buttons.
  if (parent->model.markers.itemIsLoaded != "itemIsLoaded") parent->showOperationItem();
  a.isWrite = evaluate("isMustInputRemark();");
  a.detail = evaluate("getRemarkString();");
  a.isFormSignature = evaluate("isFormSignature();");
  a.isUplod = evaluate("getIsAnnexUpload();");
  a.catalog = evaluate("getSignatureAppendfix();");
  a.phrases = evaluate("getWorkflowPhrases();");
}

void MenuViewController::uploadTimeAndGps() {
  if (!canGetLocation) {
    canGetLocation = true;  // the next load sends it
    return;
  }
  if (mobileLatitude.empty() || mobileLongitude.empty()) return;
  const std::string value =
      positionValue(platform::Clock::now(), std::stod(mobileLatitude), std::stod(mobileLongitude));
  runAnswer(bridge::callScript("doSaveBlog", {bridge::stringLiteral(value)}));
}

void MenuViewController::loadAttachmentMessage() {
  auto parent = screen();
  if (!parent) return;
  Value data = platform::parseJson(evaluate("getAllAttachmentsData()"));
  const bool listed = data.is_object() && data.contains("fileattach") && data["fileattach"].is_array() &&
                      !data["fileattach"].empty();
  if (listed) parent->model.answers.attachVCDictionary = data;
  post(listed ? note::kHasAttachments : note::kHasNoAttachments);
}

void MenuViewController::didFailLoad(platform::WebView&, int code, const std::string&) {
  if (code == platform::kWebErrorCancelled) return;
  auto alert = platform::AlertView::make(platform::localizedString("Failedserver"),
                                         platform::localizedString("CheckConnection"), {},
                                         platform::localizedString("Dismiss"));
  std::weak_ptr<MenuViewController> weak = self();
  alert->onClick = [weak](platform::AlertView&, int) {
    auto tab = weak.lock();
    if (auto parent = tab ? tab->screen() : nullptr) parent->goMainView();
  };
  alert->show();
}

// ---------------------------------------------------------------------------
// Links the page follows

bool MenuViewController::shouldStartLoad(platform::WebView&, const platform::WebNavigation& navigation) {
  if (navigation.startedByClient) return true;
  auto parent = screen();
  urlString = navigation.url;
  // A frame of another origin inside the form commands nothing.
  auto& data = MobileData::sharedInstance();
  if (bridge::isClientCommand(navigation.url) &&
      !bridge::pageMayCommand(navigation.source, data.getBaseServerURL(), menuWebView->currentURL()))
    return false;
  FormLinkContext context;
  context.nextStep = parent && parent->isNextStep();
  context.ownWebURL = webURL;
  context.refusedPortals = ServerPageSettings::shared().refusedPortalSuffixes;
  const FormLink read = readFormLink(navigation.url, context);
  for (const FormCommand& command : read.commands) perform(command);
  return read.load;
}

void MenuViewController::perform(const FormCommand& command) {
  namespace pc = page::command;
  namespace fc = formcommand;
  auto parent = screen();
  if (!parent) return;
  std::visit(
      Overloaded{
          [&](const pc::PersonPicker& c) { openPersonPicker(c.link); },
          [&](const fc::AttachmentsReady&) { loadAttachmentMessage(); },
          [&](const fc::PageFinished&) {
            if (webIsLoaded == "webIsLoaded") return;
            post(note::kHasNoAttachments);
            loadOpinionData();
          },
          [&](const fc::InputRemark&) { parent->handleProcessVC(); },
          [&](const pc::BrowseList& c) { openBrowseList(c.link); },
          [&](const pc::Download& c) { post(note::kDownloadAnnex, Value{{"url", c.url}}); },
          [&](const fc::DocumentPage& c) { loadDocument(c.webURL); },
          [&](const pc::Upload& c) {
            post(note::kShowUploadView,
                 Value{{"function", c.function}, {"index", c.index}, {"top", c.top}, {"clearAppendix", c.clear}});
          },
          [&](const pc::QRCode& c) { post(note::kShowQRCodeView, Value{{"function", c.function}}); },
          [&](const pc::SystemLink& c) { (void)platform::Application::shared().openURL(c.address); },
          [&](const pc::GoBack&) { parent->refreshMiddleList(); },
          [&](const fc::NextStep& c) { post(note::kShowNextProcess, Value{{"webURL", c.webURL}}); },
          [&](const pc::Position& c) { answerPosition(c.function); },
      },
      command);
}

void MenuViewController::answerPosition(const std::string& function) {
  if (mobileLatitude.empty() || mobileLongitude.empty()) return;
  const std::string value =
      positionValue(platform::Clock::now(), std::stod(mobileLatitude), std::stod(mobileLongitude));
  runAnswer(page::positionAnswer(function, value));
}

void MenuViewController::openPersonPicker(const std::string& link) {
  closePersonPicker();
  // No person picker in this build: the link does nothing.
  if (auto parent = screen())
    browserView_ = page::showPersonPicker(*parent, std::static_pointer_cast<services::SelectedPersonDelegate>(self()), link);
}

void MenuViewController::closePersonPicker() { page::dismissPersonPicker(browserView_); }

void MenuViewController::selectedPerson(const std::vector<services::PickedPerson>& persons, int type) {
  closePersonPicker();
  runAnswer(page::personPickerAnswer(urlString, persons, type));
}

void MenuViewController::openBrowseList(const std::string& link) {
  auto parent = screen();
  auto list = platform::ClassRegistry::shared().create<services::BrowseList>(services::classname::kQuelorCommonCtrl);
  if (!list || !parent) return;  // no browse list in this build
  browseList_ = list;
  list->setDelegate(std::static_pointer_cast<services::SelectedPersonDelegate>(self()));
  list->setUrlString(link);
  if (auto controller = list->viewController()) (void)parent->presentViewController(controller, true);
}

void MenuViewController::selectedCommon(const Value& rows, int type) {
  browseList_.reset();
  const auto script = formBrowseAnswer(urlString, rows, type);
  if (!script) return;
  browseAnswered(evaluate(*script));
}

void MenuViewController::browseAnswered(const std::string& answer) {
  if (answer == "markId:Empty") {
    post(note::kDeleteSignatureView);
    return;
  }
  if (answer.empty() || answer == "false") return;
  // Any other answer is the path of the form's signature picture.
  auto& data = MobileData::sharedInstance();
  std::string base = data.getBaseServerURL();
  if (!base.empty() && base.back() == '/') base.pop_back();
  ServerRequest request = data.requestWith(ServerUrl::fromText(
      platform::url::escapeUrl(base + answer, platform::TextEncoding::Utf8, true), data.login().resultServerSessionKey()));
  request.http.cachePolicy = platform::kCacheUseFresh | platform::kCacheFallbackOnFailure;
  request.http.cacheStorage = platform::CacheStorage::Lasting;
  ServerCall::Options options;
  options.queue = data.tempRequestQueue.get();
  std::weak_ptr<MenuViewController> weak = self();
  if (signatureCall_) ServerCall::shared().cancel(std::exchange(signatureCall_, 0));
  signatureCall_ = ServerCall::shared().fetchBytes(
      std::move(request),
      [weak, answer](const ServerReply& reply) {
        auto tab = weak.lock();
        if (!tab) return;
        tab->signatureCall_ = 0;
        if (!reply.ok() || reply.bytes().empty()) return;
        tab->post(note::kShowSignatureView, Value{{"signatureView", answer}});
      },
      options);
  if (auto parent = screen()) parent->ownRequest(signatureCall_);
}

void MenuViewController::loadDocument(const std::string& address) {
  auto parent = screen();
  auto page = platform::ClassRegistry::shared().create<services::ItemPage>(services::classname::kDetailView);
  if (!page || !parent) return;  // no item pages in this build
  detailView = page;
  page->setName(platform::localizedString("Document"));
  page->setWebURL(address);
  page->showTitleView();
  page->showView(true);
  if (auto controller = page->viewController()) (void)parent->presentViewController(controller, false);
}

void MenuViewController::processQRCode(const std::string& text, const std::string& function) {
  runAnswer(page::qrCodeAnswer(function, text));
}

void MenuViewController::editOPinions() {
  if (auto parent = screen()) parent->handleProcessVC();
}

// ---------------------------------------------------------------------------
// Scripts and posts

std::string MenuViewController::evaluate(const std::string& script) {
  return menuWebView ? menuWebView->stringByEvaluatingJavaScript(script) : "";
}

void MenuViewController::runAnswer(const std::optional<std::string>& script) {
  if (script) (void)evaluate(*script);
}

void MenuViewController::post(const char* name, Value userInfo) {
  platform::NotificationCenter::defaultCenter().post(name, this, std::move(userInfo));
}

}  // namespace nimbra::workflow
