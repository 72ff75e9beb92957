#include "workflow/process/MenuViewController.h"

#include <cstdio>

#include "content/PageBridge.h"
#include "content/ServerPageSettings.h"
#include "core/RepeatableWrite.h"
#include "content/page/PageAnswer.h"
#include "content/page/PersonPickerSheet.h"
#include "core/Session.h"
#include "core/Services.h"
#include "core/text/WorkCenterUtility.h"
#include "home/services/Content.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/Overloaded.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "workflow/ReplyBounds.h"
#include "workflow/opinions/SignOpinionList.h"
#include "workflow/parts/BinaryValue.h"
#include "workflow/parts/ProcessChannel.h"
#include "workflow/parts/WorkflowNotifications.h"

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
MenuViewController::~MenuViewController() { *alive_ = false; }

std::shared_ptr<MenuViewController> MenuViewController::self() {
  return std::static_pointer_cast<MenuViewController>(shared_from_this());
}

// ---------------------------------------------------------------------------
// Views

void MenuViewController::loadView() {
  auto parent = screen();
  const Rect frame = ProcessHost::tabFrameIn(parent.get());
  auto v = std::make_shared<platform::View>(frame);
  v->setBackgroundColor(Color::white());
  setView(v);
  const double W = Screen::width(), h = frame.height();

  std::weak_ptr<MenuViewController> weak = self();
  if (auto channel = parent ? parent->channel() : nullptr) {
    observers_ += channel->observe(note::kLoadDocuments, [weak](const Value& info) {
      if (auto tab = weak.lock()) tab->loadDocument(textOf(info, "webURL"));
    });
    // The opinion panel's keys are heard from the start: a panel opened by
    // the form itself ("inputRemarksign") or by a review hands them over too.
    handOvers_ += channel->observe(note::kSendSpeech, [weak](const Value& info) {
      auto tab = weak.lock();
      auto parent = tab ? tab->screen() : nullptr;
      if (!parent) return;
      const std::string key = textOf(info, "uploadkey");
      parent->processModel().speechUploadkey = key;
      tab->runAnswer(page::speechAnswer(textOf(info, "speechCallFunc"), key));
      if (textOf(info, "from") != "clear") tab->post(note::kHideSpeechView);
      tab->post(note::kHideLoadingView);
    });
    handOvers_ += channel->observe(note::kSendPalette, [weak](const Value& info) {
      auto tab = weak.lock();
      if (auto parent = tab ? tab->screen() : nullptr) parent->processModel().paletteUploadkey = textOf(info, "uploadkey");
    });
  }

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
  auto parent = screen();
  opinionList = std::make_shared<opinions::SignOpinionList>(
      [weakTab](const std::string& script) {
        auto tab = weakTab.lock();
        return tab ? tab->evaluate(script) : std::string();
      },
      parent ? parent->channel() : nullptr, parent ? parent->processModel().server() : nullptr);
  opinionList->build(Rect(0, kStripHeight, W, h - kStripHeight));
  actionView->addSubview(opinionList->opinionTableView);
  // The open list closes when pulled down past its top, as the strip does
  // when swiped down.
  opinionList->onPulledDown = [weak] {
    if (auto tab = weak.lock(); tab && tab->open_) tab->setOpen(false, true);
  };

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

void MenuViewController::loadMenuWebView() {
  auto parent = screen();
  if (reload != "reload" || !parent) return;
  startLoadingText();
  std::weak_ptr<MenuViewController> weak = self();
  parent->processModel().loadForm([weak](platform::Result<FormPage> page) {
    if (auto tab = weak.lock()) tab->pageLoaded(page);
  });
}

void MenuViewController::startLoadingText() { loading_.show(menuWebView.get()); }

void MenuViewController::endLoadingText() { loading_.drop(); }

void MenuViewController::stopLoading() {
  endLoadingText();
  if (auto parent = screen()) parent->processModel().cancelForm();
}

void MenuViewController::pageLoaded(const platform::Result<FormPage>& page) {
  if (!page.ok()) {
    if (page.error().is(platform::Error::Code::Cancelled)) return;
    // The session recovery has run already: whatever failed now (no
    // answer, an error reply, a session that could not be renewed) is told,
    // with its reason.
    loading_.fail(300, page.error().message());
    return;
  }
  endLoadingText();
  showPage(page.value().text, page.value().url);
}

void MenuViewController::showPage(const std::string& text, const std::string& baseURL) {
  if (menuWebView) menuWebView->loadHTMLString(text, baseURL);
}

// ---------------------------------------------------------------------------
// After every finished load

void MenuViewController::didFinishLoad(platform::WebView&) {
  auto parent = screen();
  if (!parent) return;
  ProcessModel& model = parent->processModel();
  model.markLoaded(ProcessTabIndex::Form);
  model.markers.webLoaded = "webLoaded";
  (void)evaluate("reloadData();");
  uploadTimeAndGps();
  if (sessionEndedInPage()) return;
  readOperations();
  // The sign-opinions are asked for once (their list reads them).
  if (webIsLoaded != "webIsLoaded") loadOpinionData();
  model.answers.process = evaluate("getWfPicUrl();");
  model.answers.state = evaluate("getWfStatusUrl();");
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
  // The home logs out: that crosses to another subsystem, on the bus, and
  // its login screen gives the page's words as the reason.
  Session::current().endSession(platform::stringOf(*error, "error"), this);
  return true;
}

void MenuViewController::readOperations() {
  isOperation = evaluate("hasOperation();");
  if (isOperation != "true") return;
  auto parent = screen();
  editBtn->setHidden(false);
  FormAnswers& a = parent->processModel().answers;
  Value operations = platform::parseJson(evaluate("getOperationList();"));
  a.operationDict = operations.is_object() ? operations : Value::object();
  // Built once: later loads refresh the operations, not the buttons.
  if (parent->processModel().markers.itemIsLoaded != "itemIsLoaded") parent->showOperationItem();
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
  // The first files only, past the bound (workflow/ReplyBounds.h).
  Value data = formAttachments(platform::parseJson(evaluate("getAllAttachmentsData()")));
  const bool listed = !data.is_null();
  if (listed) parent->processModel().answers.attachVCDictionary = std::move(data);
  post(listed ? note::kHasAttachments : note::kHasNoAttachments);
}

void MenuViewController::didFailLoad(platform::WebView&, int code, const std::string&) {
  if (code == platform::kWebErrorCancelled) return;
  // A load the web view made itself (a form sent, another site's page):
  // the page shown stays, and so does the screen with the opinion in it.
  post(note::kHideLoadingView);
  platform::AlertView::make(platform::localizedString("Failedserver"), platform::localizedString("CheckConnection"),
                            {}, platform::localizedString("Dismiss"))
      ->show();
}

// ---------------------------------------------------------------------------
// Links the page follows

bool MenuViewController::shouldStartLoad(platform::WebView&, const platform::WebNavigation& navigation) {
  if (navigation.startedByClient) return true;
  auto parent = screen();
  urlString = navigation.url;
  // A frame of another origin inside the form commands nothing.
  auto& data = Session::current();
  if (bridge::isClientCommand(navigation.url) &&
      !bridge::pageMayCommand(navigation.source, data.getBaseServerURL(), menuWebView->currentURL()))
    return false;
  FormLinkContext context;
  context.nextStep = parent && parent->isNextStep();
  context.ownWebURL = webURL;
  context.refusedPortals = ServerPageSettings::shared().refusedPortalSuffixes;
  const FormLink read = readFormLink(navigation.url, context);
  for (const FormCommand& command : read.commands) perform(command);
  if (read.load && followedByModel(navigation)) {
    followPage(navigation.url);
    return false;
  }
  return read.load;
}

// A page of the OA server the form goes to by a link or a script (an
// operation submits the form so) is asked for by the screen's model and
// shown as the form is: the web view, left to itself, would drop the form
// for an error page, or for nothing when no answer comes, and the opinion
// handed to the form with it. A form sent (a POST, whose body the web view
// does not hand out), a move in the history, another site's page and a
// move inside the page shown stay the web view's.
bool MenuViewController::followedByModel(const platform::WebNavigation& navigation) const {
  using platform::WebNavigationType;
  if (navigation.type != WebNavigationType::LinkClicked && navigation.type != WebNavigationType::Other) return false;
  if (!platform::startsWith(navigation.url, "http://") && !platform::startsWith(navigation.url, "https://"))
    return false;
  if (!bridge::sameOrigin(navigation.url, Session::current().getBaseServerURL())) return false;
  auto withoutFragment = [](const std::string& url) { return url.substr(0, url.find('#')); };
  const std::string shown = menuWebView ? menuWebView->currentURL() : "";
  return navigation.url.find('#') == std::string::npos || withoutFragment(navigation.url) != withoutFragment(shown);
}

void MenuViewController::followPage(const std::string& url) {
  auto parent = screen();
  if (!parent) return;
  std::weak_ptr<MenuViewController> weak = self();
  parent->processModel().followPage(url, [weak, url](platform::Result<FormPage> page) {
    auto tab = weak.lock();
    if (!tab) return;
    if (page.ok()) {
      tab->showPage(page.value().text, page.value().url);
      return;
    }
    if (page.error().is(platform::Error::Code::Cancelled)) return;
    tab->pageNotFollowed(url, page.error().message(), answerLost(page.error()));
  });
}

void MenuViewController::pageNotFollowed(const std::string& url, const std::string& reason, bool answerLost) {
  // The form stays as it was, with the opinion it was handed; the press's
  // overlay goes, and the person decides when to send it again. Without an
  // answer the server may have taken a submission: sent again (either
  // way), it is the same one.
  post(note::kHideLoadingView);
  auto alert = platform::AlertView::make(
      platform::localizedString("FormNotAnswered"),
      reason + "\n" + platform::localizedString(answerLost ? "FormMayHaveKept" : "FormKeptMessage"), {},
      platform::localizedString("Dismiss"), {platform::localizedString("Try again")});
  std::weak_ptr<MenuViewController> weak = self();
  alert->onClick = [weak, url](platform::AlertView& shown, int index) {
    auto tab = weak.lock();
    if (!tab || index == shown.cancelButtonIndex()) return;
    tab->post(note::kShowLoadingView, Value{{"label", platform::localizedString("Processing date")}});
    tab->followPage(url);
  };
  alert->show();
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
    if (auto presenter = parent->presenter())
      browserView_ =
          page::showPersonPicker(*presenter, std::static_pointer_cast<services::SelectedPersonDelegate>(self()), link);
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
  // Over the opinion panel when it is up (the form's signature is asked
  // for from there): a screen that presents something presents no more.
  auto from = parent->presenter();
  while (from && from->presentedViewController()) from = from->presentedViewController();
  if (auto controller = list->viewController(); controller && from)
    (void)from->presentViewController(controller, true);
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
  // Any other answer is the path of the form's signature picture: once it
  // arrived, the panel shows it.
  auto parent = screen();
  if (!parent) return;
  std::weak_ptr<MenuViewController> weak = self();
  parent->processModel().fetchSignature(answer, [weak](platform::Result<std::string> picture) {
    auto tab = weak.lock();
    if (!tab || !picture.ok()) return;
    tab->post(note::kShowSignatureView, Value{{"signatureView", binaryValue(picture.value())}});
  });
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
  if (auto controller = page->viewController()) (void)parent->presenter()->presentViewController(controller, false);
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
  auto parent = screen();
  if (auto channel = parent ? parent->channel() : nullptr) channel->post(name, std::move(userInfo));
}

}  // namespace nimbra::workflow
