// The main screen's native services for server pages, each tested alone:
// a host screen on a white window, item pages that record their answers,
// and no main screen. A service that answers later answers the page that
// asked, never the page shown when the answer comes, and nothing once that
// page is gone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"
#include "home/HubDrawing.h"
#include "home/hub/BusyIndicator.h"
#include "home/hub/PaletteService.h"
#include "home/hub/PhotoService.h"
#include "home/hub/PositionService.h"
#include "home/hub/QRCodeService.h"
#include "home/hub/VoiceClipService.h"
#include "home/services/Content.h"
#include "home/services/Handwriting.h"
#include "home/services/Home.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Reader.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/Fakes.h"
#include "tests/support/WindowFixture.h"

namespace nimbra::test {
namespace {

using hub::PageRequest;
using hub::PageService;
using platform::Value;
namespace n = services::notification;

class PageServicesTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    host = std::make_shared<platform::ViewController>();
    nav = platform::NavigationController::withRoot(host);
    window->setRootViewController(nav);
    // The services find these screens by class name, so registering a factory here is enough to
    // put a recording object in place of the real screen.
    platform::ClassRegistry::shared().registerFactory<services::Palette>(
        services::classname::kDYPaletteViewController, madeInto<services::Palette>(palettes));
    platform::ClassRegistry::shared().registerFactory<services::DocumentViewer>(
        services::classname::kDocumentsViewController, madeInto<services::DocumentViewer>(viewers));
  }
  void TearDown() override {
    // The registry is shared by the whole process while the lists the factories fill belong to
    // this fixture, so the factories must not outlive it.
    platform::ClassRegistry::shared().unregister(services::classname::kDYPaletteViewController);
    platform::ClassRegistry::shared().unregister(services::classname::kDocumentsViewController);
  }

  // A request with its asking page. Requests built with an empty last field carry no page; the
  // tests use them for results and for asks whose answer does not matter.
  static PageRequest from(const std::shared_ptr<RecordingItemPage>& page, std::string name, Value info = {}) {
    return PageRequest{std::move(name), std::move(info), page};
  }
  // Runs what the services have queued for the main thread, so that a check sees its effect.
  static void drain() { platform::MainLoop::shared().drainMain(); }

 public:
  // The screen the services present over, as the main screen is.
  std::shared_ptr<platform::ViewController> host;
  // Has the host as its root, so popping to the root between table rows brings the host back
  // whatever a service pushed.
  std::shared_ptr<platform::NavigationController> nav;
  std::vector<std::shared_ptr<RecordingPalette>> palettes;
  std::vector<std::shared_ptr<RecordingDocumentViewer>> viewers;
};

// One service per row: page A asks, page B asks the same service nothing
// (it is the page shown when the answer comes), then the service's result
// arrives.
struct AnswerCase {
  // Shown in the failure trace, but also searched for the word "position" by both table tests,
  // which treat that row differently. Renaming a row can therefore change how it is checked.
  const char* what;
  // Takes the fixture because each row needs a fresh service over that test's own host.
  std::function<std::shared_ptr<PageService>(PageServicesTest&)> make;
  const char* ask;
  Value askInfo;
  // The result arriving, as the device or the later screen gives it.
  std::function<void(PageService&)> answer;
  // One text per answer, its parts separated by spaces. An empty key leaves two spaces in a row,
  // as in "palette  sign". An empty list means that no answer may come.
  std::vector<std::string> expected;  // on page A
};

std::shared_ptr<PageService> palette(PageServicesTest& t) {
  return std::make_shared<hub::PaletteService>(t.host);
}
std::shared_ptr<PageService> voice(PageServicesTest& t) {
  return std::make_shared<hub::VoiceClipService>(t.host, hubDrawing().recorderPanel);
}
std::shared_ptr<PageService> qr(PageServicesTest& t) { return std::make_shared<hub::QRCodeService>(t.host, hubDrawing().qrResult); }
std::shared_ptr<PageService> position(PageServicesTest& t) {
  auto busy = std::make_shared<hub::BusyIndicator>(t.host);
  auto service = std::make_shared<hub::PositionService>(busy);
  // A fix before the page asks (39.9841 N, 116.3075 E, moved for the
  // maps of China).
  service->startFollowing();
  platform::Location here;
  here.coordinate = {39.9841, 116.3075};
  // The fix is handed over by calling the manager's callback directly, so no device is needed. As
  // it comes before the page asks, the service can answer within serve().
  if (service->manager()) service->didUpdateToLocation(*service->manager(), here, std::nullopt);
  return service;
}

// Sends a result the way a later screen does: through serve(), without a page. The service has to
// remember from the earlier ask whom to answer.
void served(PageService& service, const char* name, Value info) {
  service.serve(PageRequest{name, std::move(info), {}});
}

// Plays the part of the camera. The cast holds only for the QR rows, and the ask must have been
// served first, since the service's reader is dereferenced here.
void read(PageService& service, const std::string& text) {
  auto& reader = static_cast<hub::QRCodeService&>(service);
  platform::ReaderResults results;
  platform::Symbol symbol;
  symbol.typeName = "QR-Code";
  symbol.data = text;
  results.symbols.push_back(symbol);
  reader.readerDidFinishPicking(*reader.reader(), results);
}

// Each row pairs an ask with its result. The answer joins the key from the result with the
// function from the ask: a clip asked for with key u1 and uploaded as k2 gives "speech k2 say
// close". The "from" value decides the last word: "upload" gives close, "clear" gives open.
std::vector<AnswerCase> answerCases() {
  return {
      {"a cleared drawing", palette, n::kShowPalette, Value{{"function", "sign"}},
       [](PageService& s) { served(s, n::kProcessPalette, Value{{"uploadkey", ""}}); },
       {"palette  sign"}},
      {"an uploaded drawing", palette, n::kShowPalette, Value{{"function", "sign"}},
       [](PageService& s) { static_cast<hub::PaletteService&>(s).uploadFinished("k1", R"({"result":"1"})"); },
       {"palette k1 sign"}},
      {"an uploaded clip closes the recorder", voice, n::kShowSpeech, Value{{"function", "say"}, {"uploadkey", "u1"}},
       [](PageService& s) { served(s, n::kProcessSpeech, Value{{"uploadkey", "k2"}, {"from", "upload"}}); },
       {"speech k2 say close"}},
      {"a deleted clip keeps the recorder open", voice, n::kShowSpeech, Value{{"function", "say"}},
       [](PageService& s) { served(s, n::kProcessSpeech, Value{{"uploadkey", ""}, {"from", "clear"}}); },
       {"speech  say open"}},
      {"a code read", qr, n::kShowGetQRCode, Value{{"function", "scan"}}, [](PageService& s) { read(s, "T-1"); },
       {"qr T-1 scan"}},
      {"a code read for an empty function is dropped", qr, n::kShowGetQRCode, Value{{"function", ""}},
       [](PageService& s) { read(s, "T-1"); }, {}},
      {"the position, at once", position, n::kShowGetGps, Value{{"doSaveBlog", "where"}}, [](PageService&) {},
       {"location 116.313731,39.985419 where close"}},
  };
}

TEST_F(PageServicesTest, AnAnswerReachesThePageThatAskedOnly) {
  for (const AnswerCase& c : answerCases()) {
    SCOPED_TRACE(c.what);
    auto service = c.make(*this);
    auto asking = std::make_shared<RecordingItemPage>();
    // This page is never handed to the service; it stands for whichever page is on screen, and its
    // list must stay empty.
    auto shown = std::make_shared<RecordingItemPage>();
    service->serve(from(asking, c.ask, c.askInfo));
    drain();
    // Another page is shown meanwhile; it asks nothing of this service.
    c.answer(*service);
    drain();
    if (c.expected.empty()) {
      EXPECT_TRUE(asking->answers.empty());
    } else if (std::string(c.what).find("position") == std::string::npos) {
      // The whole list is compared, so a second answer to the same ask would fail as well.
      EXPECT_EQ(asking->answers, c.expected);
    } else {
      // Degrees as the client writes them; only the form is pinned here.
      ASSERT_EQ(asking->answers.size(), 1u);
      // A match at position 0 means the answer starts with the longitude; the latitude follows
      // after the comma. The decimals are left open, so the figures in the table row are not
      // compared.
      EXPECT_EQ(asking->answers[0].rfind("location 116.", 0), 0u) << asking->answers[0];
      EXPECT_NE(asking->answers[0].find(",39."), std::string::npos) << asking->answers[0];
      EXPECT_NE(asking->answers[0].find(" where close"), std::string::npos) << asking->answers[0];
    }
    EXPECT_TRUE(shown->answers.empty());
    service->stop();
    // All rows share one host, so a screen left presented or pushed by this service would be in
    // the way of the next one.
    if (host->presentedViewController()) host->dismissViewController(false);
    nav->popToRootViewController(false);
    drain();
  }
}

TEST_F(PageServicesTest, AnAnswerForAPageThatIsGoneIsDropped) {
  for (const AnswerCase& c : answerCases()) {
    if (std::string(c.what).find("position") != std::string::npos) continue;  // answers at once
    SCOPED_TRACE(c.what);
    auto service = c.make(*this);
    auto asking = std::make_shared<RecordingItemPage>();
    // Watches the page without keeping it alive, so the check below can tell whether anything else
    // does.
    std::weak_ptr<RecordingItemPage> gone = asking;
    service->serve(from(asking, c.ask, c.askInfo));
    drain();
    asking.reset();
    // With the test's own pointer gone the page must be destroyed, which proves the service holds
    // no owning pointer to it. Otherwise the rest of the row would test an answer to a living
    // page.
    ASSERT_TRUE(gone.expired());
    c.answer(*service);  // nothing to answer, nothing broken
    drain();
    service->stop();
    if (host->presentedViewController()) host->dismissViewController(false);
    nav->popToRootViewController(false);
    drain();
  }
}

TEST_F(PageServicesTest, ALaterAskMovesTheAnswerToTheLaterPage) {
  // The palette and the recorder keep one ask: the page that asked last is
  // the one whose drawing or clip the result is.
  auto service = std::make_shared<hub::PaletteService>(host);
  auto first = std::make_shared<RecordingItemPage>();
  auto second = std::make_shared<RecordingItemPage>();
  service->serve(from(first, n::kShowPalette, Value{{"function", "a"}}));
  // Takes the first palette off the host so that the second ask can present its own.
  host->dismissViewController(false);
  service->serve(from(second, n::kShowPalette, Value{{"function", "b"}}));
  service->serve(PageRequest{n::kProcessPalette, Value{{"uploadkey", ""}}, {}});
  EXPECT_TRUE(first->answers.empty());
  // Both the page and the function name come from the later ask: "b" arrives at the second page,
  // and nothing at all at the first.
  EXPECT_EQ(second->answers, (std::vector<std::string>{"palette  b"}));
}

TEST_F(PageServicesTest, ThePaletteGetsCopiesOfWhatTheLastOneHandedBack) {
  // One service serves all rows, so their order matters. The second row hands back a drawing and
  // the third only a flag, which switches the whiteboard off while the drawing stays. The fourth
  // hands back a plain text, which leaves both as they were.
  auto service = std::make_shared<hub::PaletteService>(host);
  struct Case {
    const char* what;
    Value handedBack;
    bool showPaletteView;
    bool keptDrawing;
  } cases[] = {
      {"nothing yet", Value(), false, false},
      {"a drawing and the whiteboard flag as text", Value{{"isShowPaletteView", "YES"}, {"paletteDic", {{"n", 1}}}},
       true, true},
      {"the flag as a number, the drawing kept", Value{{"isShowPaletteView", 0}}, false, true},
      {"no object: nothing changes", Value("x"), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A null value stands for nothing handed back, so the first row shows what a new service gives
    // its palette.
    if (!c.handedBack.is_null()) service->serve(PageRequest{n::kPaletteVCForOld, c.handedBack, {}});
    service->serve(PageRequest{n::kShowPalette, Value{{"function", "f"}}, {}});
    ASSERT_FALSE(palettes.empty());
    EXPECT_EQ(palettes.back()->showPaletteView, c.showPaletteView);
    EXPECT_EQ(palettes.back()->paletteDic.has_value(), c.keptDrawing);
    EXPECT_EQ(host->presentedViewController(), palettes.back());
    // The host must be free again, because the next row expects its own new palette to be the
    // presented screen.
    host->dismissViewController(false);
  }
  // The title bar's left button empties what is kept.
  service->emptyKeptState();
  // The last row still had a drawing, so its absence now is the work of emptyKeptState().
  service->serve(PageRequest{n::kShowPalette, Value{{"function", "f"}}, {}});
  EXPECT_FALSE(palettes.back()->paletteDic.has_value());
}

TEST_F(PageServicesTest, TheBusyIndicatorFollowsShowAndHide) {
  // One indicator goes through all the steps, and each step builds on the text the one before left
  // behind.
  hub::BusyIndicator busy(host);
  struct Step {
    const char* name;
    Value info;
    bool showing;
    const char* text;
  } steps[] = {
      {n::kShowLoading, Value{{"label", "Saving"}}, true, "Saving"},
      {n::kHideLoading, Value(), false, "Saving"},
      // An empty label keeps the text shown last.
      {n::kShowLoading, Value{{"label", ""}}, true, "Saving"},
      {n::kShowLoading, Value{{"label", "Uploading"}}, true, "Uploading"},
      {n::kHideLoading, Value(), false, "Uploading"},
  };
  EXPECT_FALSE(busy.indicator()) << "made on first use";
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " " + s.text);
    // A hide carries no label and leaves the text alone, which is why "Saving" is still there when
    // the empty label comes.
    busy.serve(PageRequest{s.name, s.info, {}});
    ASSERT_TRUE(busy.indicator());
    EXPECT_EQ(busy.indicator()->isShowing(), s.showing);
    EXPECT_EQ(busy.indicator()->label->text(), s.text);
    // Holds after a hide too: the indicator stays in the host's view and only stops showing.
    EXPECT_EQ(busy.indicator()->superview(), host->view());
  }
}

TEST_F(PageServicesTest, AnAttachmentOpensTheViewerWithThePayload) {
  hub::AttachmentService attachments(host);
  // The address has a query with several signs of its own, and the viewer must receive the payload
  // exactly as the page sent it.
  const Value payload{{"url", "http://127.0.0.1/a.doc?x=1&y=2"}};
  attachments.serve(PageRequest{n::kShowAttachmentByWeb, payload, {}});
  ASSERT_EQ(viewers.size(), 1u);
  EXPECT_EQ(viewers[0]->downloadDict, payload);
  // The viewer is presented inside a navigation controller of its own, so the host's presented
  // screen is that controller and the viewer is its top page.
  auto presented = std::dynamic_pointer_cast<platform::NavigationController>(host->presentedViewController());
  ASSERT_TRUE(presented);
  EXPECT_EQ(presented->topViewController(), viewers[0]);

  // Without a viewer in the client nothing opens.
  host->dismissViewController(false);
  // Removing the factory makes a client that has no viewer. The count staying at 1 and the host
  // presenting nothing show that the request is passed over.
  platform::ClassRegistry::shared().unregister(services::classname::kDocumentsViewController);
  attachments.serve(PageRequest{n::kShowAttachmentByWeb, payload, {}});
  EXPECT_EQ(viewers.size(), 1u);
  EXPECT_FALSE(host->presentedViewController());
}

TEST_F(PageServicesTest, APhotoPickerOpensForTheSourcesItKnows) {
  struct Case {
    const char* source;
    bool opens;
  } cases[] = {{"library", true}, {"album", false}, {"", false}};
  // Counts the notifications that would carry a picture to the page, over all rows together.
  int sent = 0;
  auto observation = platform::NotificationCenter::defaultCenter().observe(
      n::kGetImageFromMain, [&](const platform::Notification&) { ++sent; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // A new service for each source, so an open picker from one row cannot make the next look
    // open.
    auto photos = std::make_shared<hub::PhotoService>(host, hubDrawing().photo);
    photos->serve(PageRequest{hub::PhotoService::kOpenPhoto, Value{{"source", c.source}}, {}});
    EXPECT_EQ(photos->isOpen(), c.opens);
    EXPECT_EQ(static_cast<bool>(photos->picker()), c.opens);
    // The second half is needed: for an unknown source both pointers are null and would compare
    // equal, which would pass for an open picker.
    EXPECT_EQ(host->presentedViewController() == photos->picker() && photos->picker(), c.opens);
    if (photos->picker()) {
      // A cancelled picker closes and sends nothing.
      photos->didCancel(*photos->picker());
      EXPECT_FALSE(photos->picker());
    }
    if (host->presentedViewController()) host->dismissViewController(false);
    drain();
  }
  // Neither the cancelled picker nor the two refused sources sent a picture.
  EXPECT_EQ(sent, 0);
}

}  // namespace
}  // namespace nimbra::test
