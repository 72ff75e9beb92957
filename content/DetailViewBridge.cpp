// The item page's command bridge: what the client does for each link the
// page follows, and the answers it gives the page.
#include <cstdio>

#include "content/DetailView.h"
#include "content/PageBridge.h"
#include "content/page/PageAnswer.h"
#include "content/page/PageCommand.h"
#include "content/page/PageScreens.h"
#include "content/page/PersonPickerSheet.h"
#include "content/ServerPageSettings.h"
#include "core/Session.h"
#include "home/services/Contacts.h"
#include "home/services/Content.h"
#include "home/services/Handwriting.h"
#include "home/services/Home.h"
#include "home/services/Workflow.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Overloaded.h"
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

constexpr double kToolBarHeight = 40;

using platform::Overloaded;

// The application's window: its delegate's, else the key window.
platform::Window::Ptr applicationWindow() {
  if (auto delegate = platform::Application::shared().delegate())
    if (auto window = delegate->window()) return window;
  return platform::Window::keyWindow();
}

}  // namespace

// ---------------------------------------------------------------------------
// The bridge
// ---------------------------------------------------------------------------

bool DetailView::currentPageMayCommand() const {
  if (!detailView) return false;
  return bridge::pageMayCommand(detailView->currentURL(), Session::current().getBaseServerURL(),
                                clientLoadedURL_);
}

bool DetailView::navigationMayCommand(const platform::WebNavigation& navigation) const {
  if (clientLoading_ || navigation.startedByClient) return true;
  // The document that followed the link decides, not the page around it: a
  // frame of another origin inside a server page is that origin's.
  return bridge::pageMayCommand(navigation.source, Session::current().getBaseServerURL(),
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
  const bool load = runBridge(url);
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
  if (urlString.find("backType=1") != std::string::npos || isFistComeIn_) {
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
  if (pictureUpload && pictureUpload->panelShown()) v->bringSubviewToFront(pictureUpload->panel());
  isFistComeIn_ = false;
}

bool DetailView::runBridge(const std::string& link) {
  const page::PageLink read = page::readPageLink(link, {moduleCode(), ServerPageSettings::shared().refusedPortalSuffixes});
  for (const page::PageCommand& command : read.commands) perform(command);
  // An allowed link starts the spinner and sets "style" when its load
  // starts (didStartLoad).
  return read.load;
}

void DetailView::perform(const page::PageCommand& command) {
  namespace c = page::command;
  auto& center = NotificationCenter::defaultCenter();
  std::visit(
      Overloaded{
          [&](const c::PersonPicker& picker) { openPersonPicker(picker.link); },
          [&](const c::BrowseList&) { openBrowseList(); },
          // A device that cannot open the scheme simply does nothing.
          [&](const c::SystemLink& system) { (void)platform::Application::shared().openURL(system.address); },
          [&](const c::HandWrite& palette) { openPalette(palette); },
          [&](const c::Download& file) {
            if (isOnDetailView_) showAttachmentByWeb(Value{{"url", file.url}});
            else center.post(notification::kShowAttachmentByWeb, nullptr, Value{{"url", file.url}});
          },
          [&](const c::Document& file) {
            center.post(notification::kShowAttachmentByWeb, this, Value{{"url", file.url}});
          },
          [&](const c::GoBack&) { doBack(); },
          [&](const c::ContentPage&) { disStr = "content"; },
          [&](const c::OpenProcess& process) {
            // The workflow request opens in the process screen, on its client page.
            Value info = address.toDictionary();
            info["processURL"] = process.processURL;
            loadProcessView(info);
          },
          [&](const c::OpenItem& item) {
            address.detail = item.detail;
            center.post(notification::kRefreshViewByList, nullptr, address.toDictionary());
          },
          [&](const c::Palette& palette) {
            center.post(notification::kShowPalette, nullptr, Value{{"function", palette.function}});
          },
          [&](const c::Speech& speech) {
            // The element keeps the key of an earlier clip, if there is one.
            const std::string value = runScript(page::elementValueScript(speech.element));
            Value info = {{"function", speech.function}};
            if (platform::startsWith(value, "nimbra:upload:")) info["uploadkey"] = bridge::splitFields(value)[2];
            center.post(notification::kShowSpeech, nullptr, info);
          },
          [&](const c::Play& play) {
            const std::string value = runScript(page::elementValueScript(play.element));
            if (platform::startsWith(value, "nimbra:upload:")) {
              center.post(notification::kPlaySpeech, nullptr,
                          Value{{"uploadkey", value.substr(std::string_view("nimbra:upload:").size())}});
            } else if (!value.empty()) {
              center.post(notification::kPlaySpeech, nullptr, Value{{"data", value}});
            }
          },
          [&](const c::Upload& upload) {
            showUploadView(Value{{"function", upload.function}, {"index", upload.index}, {"top", upload.top},
                                 {"clearAppendix", upload.clear}});
          },
          [&](const c::Position& position) {
            center.post(notification::kShowGetGps, nullptr, Value{{"doSaveBlog", position.function}});
          },
          [&](const c::Map& map) {
            center.post(notification::kShowMapView, nullptr, Value{{"showBlogLocation", map.location}});
          },
          [&](const c::QRCode& qr) {
            center.post(notification::kShowGetQRCode, nullptr, Value{{"function", qr.function}});
          },
          [&](const c::WorkflowLink& workflow) { openWorkflowLink(workflow.link); },
      },
      command);
}

void DetailView::setStyle(const std::string& value, bool synchronize) { page::setStyle(value, synchronize); }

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
  browserView_ = page::showPersonPicker(*this, std::static_pointer_cast<services::SelectedPersonDelegate>(self()), link);
}

void DetailView::closePersonPicker() { page::dismissPersonPicker(browserView_); }

void DetailView::openBrowseList() {
  (void)page::presentBrowseList(*presenter(), std::static_pointer_cast<services::SelectedPersonDelegate>(self()),
                                urlString);
}

void DetailView::openPalette(const page::command::HandWrite& command) {
  auto palette =
      page::presentPalette(*presenter(), std::static_pointer_cast<services::PaletteDelegate>(self()), command);
  if (!palette) return;  // no handwriting in this build
  sepratedArray_ = command.fields;
  paletteVC_ = palette;
}

void DetailView::loadProcessView(const Value& info) {
  if (!page::openProcessScreen(&info, platform::stringOf(info, "processURL"))) return;  // no workflow screens
  isGoToWorkflowView_ = true;
  setStyle("1", true);
}

void DetailView::openWorkflowLink(const std::string& link) {
  // A link of another form names no request: there is nothing to open.
  const std::string address = page::workflowPageAddress(link);
  if (address.empty() || !page::openProcessScreen(nullptr, address)) return;
  setStyle("1", false);
  isGoToWorkflowView_ = true;
}

void DetailView::showAttachmentByWeb(const Value& info) { (void)page::presentDocumentViewer(*this, info); }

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
  page::slideAwayPersonPicker(browserView_);
  // The picker answers the link stored last.
  answer(page::personPickerAnswer(urlString, persons, pickType));
}

void DetailView::selectedCommon(const Value& rows, int pickType) {
  answer(page::browseListAnswer(urlString, rows, pickType));
}

void DetailView::processDataFinished(const std::string& reply) {
  // The reply object itself when it is JSON, else its text.
  answer(page::handwritingAnswer(sepratedArray_, reply));
}

std::string DetailView::uploadAddress(const std::string& key) const {
  auto& data = Session::current();
  ServerUrl url(data.getBaseServerURL() + "client.do");
  url.add("method", "getupload").add("uploadID", key).addSessionKey();
  return url.render(data.login().resultServerSessionKey());
}

void DetailView::processPalette(const std::string& key, const std::string& function) {
  auto script = page::paletteAnswer(function, key, key.empty() ? "" : uploadAddress(key));
  auto weak = weakFactory_.weak();
  platform::dispatchMain([weak, script] {
    if (DetailView* page = weak.get()) page->answer(script);
  });
  NotificationCenter::defaultCenter().post(services::notification::kHideLoading);
}

void DetailView::processSpeech(const std::string& key, const std::string& function, bool close) {
  auto script = page::speechAnswer(function, key);
  auto weak = weakFactory_.weak();
  platform::dispatchMain([weak, script] {
    if (DetailView* page = weak.get()) page->answer(script);
  });
  if (close) NotificationCenter::defaultCenter().post(services::notification::kHideSpeech);
  NotificationCenter::defaultCenter().post(services::notification::kHideLoading);
}

void DetailView::processLocation(const std::string& location, const std::string& function, bool) {
  answer(page::positionAnswer(function, location));
  NotificationCenter::defaultCenter().post(services::notification::kHideLoading);
}

void DetailView::processQRCode(const std::string& text, const std::string& function) {
  answer(page::qrCodeAnswer(function, text));
}

}  // namespace nimbra
