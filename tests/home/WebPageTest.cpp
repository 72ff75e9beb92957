// The web page screen on the demo server's work-centre pages: the bar that
// comes with every page after the first, the page's commands (pickers,
// palette, picture upload) and their answers, and the upload's failures.
// Set NIMBRA_RENDER_DIR to keep the pictures of the screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "content/WebViewController.h"
#include "content/page/PageScreens.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/services/Home.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/ImagePicker.h"
#include "platform/graphics/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Render.h"
#include "tests/home/HomeTestFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/FormPageScripts.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/DYPaletteToolView.h"
#include "widgets/WebViewToolBar.h"
#include "home/ProcessScreens.h"

namespace nimbra::test {
namespace {

using platform::Rect;
using platform::Value;

// A variable that is set but empty still counts as set, since only a null pointer selects the
// sandbox.
std::string renderPath(const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  return platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
}

// The palette's mark as it stands in the user defaults; nullopt means that no mark is there, which
// the tests tell apart from any stored text.
std::optional<std::string> style() {
  return platform::UserDefaults::standardUserDefaults().stringForKey(services::kStyleDefaultsKey);
}

// Runs the real page screen against recording pickers and palettes. Every screen the page asks for
// by class name is a new recorder, appended to a list of its kind, so the list's size tells how
// often one was opened and back() is the latest.
class WebPageTest : public HomeTest {
 protected:
  void registerScreens() override {
    HomeTest::registerScreens();
    // The recorder is stored before it is handed out, so the test and the page hold the same
    // object and the test can answer through its delegate.
    registerFake<services::PersonPicker>(services::classname::kBrowserView, [this] {
      pickers.push_back(std::make_shared<RecordingPicker>());
      return pickers.back();
    });
    registerFake<services::BrowseList>(services::classname::kQuelorCommonCtrl, [this] {
      browseLists.push_back(std::make_shared<RecordingBrowseList>());
      return browseLists.back();
    });
    registerFake<services::Palette>(services::classname::kDYPaletteViewController, [this] {
      palettes.push_back(std::make_shared<RecordingPalette>());
      return palettes.back();
    });
  }

  std::string address(const std::string& m) const { return server.url("Nimbra/App/Init.php?m=" + m); }

  // A page screen on `url` in the window, its page answering its scripts
  // from its own block, loaded.
  std::shared_ptr<WebViewController> open(const std::string& url) {
    // The address and module are set before the view is first asked for, and the script answers
    // are in place before settle() lets the load finish. The window is given only the view, so the
    // caller has to hold the returned screen.
    auto page = std::make_shared<WebViewController>();
    page->setUrl(url);
    page->setModuleconfig(Value{{"module", "13"}});
    window->addSubview(page->view());
    answerFormScripts(page->webView());
    settle(page);
    return page;
  }
  // The assertion leaves only this helper when the wait runs out: the test is marked as failed but
  // carries on with the page as it is.
  static void settle(const std::shared_ptr<WebViewController>& page) {
    ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading(); }));
    platform::MainLoop::shared().drainMain();
  }
  // Follows a link of the page shown, as the page itself does.
  static bool follow(const std::shared_ptr<WebViewController>& page, const std::string& href) {
    // True means that the web view goes on to load the link; false means that the screen refused
    // it or took it as a command.
    return page->webView()->clickLink(href);
  }
  // The scripts the page ran that are answers (not the screen's questions).
  static std::vector<std::string> answers(const std::shared_ptr<WebViewController>& page) {
    // Drops the two scripts the screen runs by itself, matched as exact text, and keeps the rest
    // in order. An empty result therefore means that the page was told nothing.
    std::vector<std::string> out;
    for (const auto& s : page->webView()->scriptLog())
      if (s != "getMenus()" && s != "doLeftButton();") out.push_back(s);
    return out;
  }

  // These lists keep each recorder alive after the page has let it go, so a test can still look at
  // a picker that was closed.
  std::vector<std::shared_ptr<RecordingPicker>> pickers;
  std::vector<std::shared_ptr<RecordingBrowseList>> browseLists;
  std::vector<std::shared_ptr<RecordingPalette>> palettes;
};

// ---------------------------------------------------------------------------
// The bar
// ---------------------------------------------------------------------------

TEST_F(WebPageTest, TheFirstPageHasNoBarTheNextOnesDoUnlessTheyAskForNone) {
  // The first page, whatever its address.
  auto page = open(address("workPage_Second"));
  // The same address gets the bar further down, when a link leads to it: what counts here is being
  // first, not which page it is.
  EXPECT_FALSE(page->toolBarShown());
  EXPECT_EQ(page->webView()->frame(), Rect(0, 64, 320, 504));

  struct Step {
    const char* href;
    bool bar;
  };
  // One screen goes through all the steps in this order, so each starts from the bar the last one
  // left. The upload command takes away the bar that workPage_Third brought, and the handWrite
  // command brings it back.
  const Step steps[] = {
      {"Init.php?m=workPage_Third", true},
      {"Init.php?m=workPage_Back&backType=1", false},
      {"Init.php?m=workPage_Second", true},
      {"Init.php?m=init_Home_System", false},
      {"Init.php?m=workPage_Third", true},
      // Command links move the bar too.
      {"nimbra:upload:setUpload:0:300:clearUpload", false},
      {"nimbra:handWrite:2:setHand", true},
  };
  // Page links give true and commands give false, so the result of follow() is dropped and the bar
  // alone is judged.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.href);
    (void)follow(page, step.href);
    settle(page);
    EXPECT_EQ(page->toolBarShown(), step.bar);
    if (step.bar) {
      // The page ends at 64 + 464 = 528, where the bar begins, and the bar's 40 points reach the
      // window's lower edge at 568.
      EXPECT_EQ(page->webView()->frame(), Rect(0, 64, 320, 464));
      EXPECT_EQ(page->webToolBar()->frame(), Rect(0, 528, 320, 40));
    } else {
      EXPECT_EQ(page->webView()->frame(), Rect(0, 64, 320, 504));
    }
    // Whatever the step opened is taken down before the next one: the upload panel by its own
    // button, a presented screen by dismissing it. An upload still open would make the screen
    // ignore a later upload command.
    if (page->pictureUpload()->isShowUpload()) driver.tap(page->pictureUpload()->panel()->viewWithTag(304));
    if (page->presentedViewController()) page->dismissViewController(false);
    advance(1.0);
  }
}

TEST_F(WebPageTest, TheBarGoesBackAfterThePageHadItsSayAndRefreshes) {
  auto page = open(address("init_Home_System"));
  ASSERT_TRUE(follow(page, "Init.php?m=workPage_Second"));
  // A load starts the spinner and offers the way back.
  EXPECT_TRUE(page->activityView()->isAnimating());
  // Checked before settle(), because the end of the load stops the spinner again.
  EXPECT_TRUE(page->webToolBar()->backbutton->isEnabled());
  settle(page);
  EXPECT_FALSE(page->activityView()->isAnimating()) << "the finished load stops it";
  ASSERT_TRUE(page->toolBarShown());

  // Counted just before the tap, so that exactly one more load can be put down to the refresh
  // button; the unchanged address then shows that the current page was loaded, not the first one.
  const size_t loads = homePageLoads();
  page->webView()->clearScriptLog();
  driver.tap(page->webToolBar()->refreshButton);
  settle(page);
  EXPECT_EQ(homePageLoads(), loads + 1);
  EXPECT_EQ(page->webView()->currentURL(), address("workPage_Second"));

  page->webView()->clearScriptLog();
  driver.tap(page->webToolBar()->backbutton);
  // Asserted first, as front() on an empty log would be undefined.
  ASSERT_FALSE(page->webView()->scriptLog().empty());
  // Read straight after the tap and before settle(), with a log emptied just before, so the first
  // entry is the first thing the button did.
  EXPECT_EQ(page->webView()->scriptLog().front(), "doLeftButton();") << "the page is asked first";
  settle(page);
  EXPECT_EQ(page->webView()->currentURL(), address("init_Home_System"));
  EXPECT_FALSE(page->toolBarShown());

  // A failed load stops the spinner too.
  server.on("Init.php", [](const server::Request&) {
    server::Reply reply = server::Reply::text("", "text/html");
    // The server drops the connection in place of an answer, so the load ends in an error and not
    // as an empty page.
    reply.failure = server::Reply::Failure::CloseConnection;
    return reply;
  });
  (void)follow(page, "Init.php?m=workPage_Third");
  // Without this check the one after settle() would also pass if the spinner had never started.
  EXPECT_TRUE(page->activityView()->isAnimating());
  settle(page);
  EXPECT_FALSE(page->activityView()->isAnimating());
}

// ---------------------------------------------------------------------------
// Refused links and attachments
// ---------------------------------------------------------------------------

TEST_F(WebPageTest, ListPagesPortalsAndShortPickerLinksAreNotFollowed) {
  auto page = open(address("init_Home_System"));
  const std::string shown = page->webView()->currentURL();
  // The picker and upload links are each too short. The person link has 6 fields where a complete
  // one has 8, the browse link 4 in place of 8, and the upload link 5 in place of 6, its clearing
  // function being absent.
  for (const char* href : {"home.do", "http://wap.10086.cn/", "nimbra:Browser:HRMRESOURCE:1:12,15:setPerson",
                           "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=161@@TYLLKFGF@@1",
                           "nimbra:upload:setUpload:0:300", "nimbra:back"}) {
    SCOPED_TRACE(href);
    EXPECT_FALSE(follow(page, href));
    // A refused link must leave the page where it was, so that every round starts from the same
    // address.
    EXPECT_EQ(page->webView()->currentURL(), shown);
  }
  EXPECT_TRUE(pickers.empty());
  EXPECT_TRUE(browseLists.empty());
  EXPECT_FALSE(page->pictureUpload()->isShowUpload());
  // A picker that could answer nothing says nothing either.
  page->selectedPerson({{"1", "A"}}, 0);
  EXPECT_TRUE(answers(page).empty());
  // An anchor of the list page is a page.
  EXPECT_TRUE(follow(page, "home.do#top"));
}

// ---------------------------------------------------------------------------
// Pickers and palette
// ---------------------------------------------------------------------------

TEST_F(WebPageTest, ThePersonPickerSlidesInAndItsChoiceGoesToTheLinksFunction) {
  auto page = open(address("init_Home_System"));
  // Split at the colons this gives 8 fields: the sixth names the function to call, and the last
  // two, a and b, come back as its first two arguments.
  const std::string link = "nimbra:Browser:HRMRESOURCE:1:12,15:setPerson:a:b";
  EXPECT_FALSE(follow(page, link));
  ASSERT_EQ(pickers.size(), 1u);
  auto picker = pickers[0];
  EXPECT_EQ(picker->urlString, link);
  // The picker is a child of the page and is not presented, which is why its slide is checked by
  // frame and superview.
  EXPECT_EQ(picker->parentViewController().get(), page.get());
  // The window is 568 high, so a top edge of 568 puts the whole picker out of sight until the
  // clock moves.
  EXPECT_EQ(picker->view()->frame().minY(), 568) << "it starts below the screen";
  advance(0.3);
  EXPECT_EQ(picker->view()->frame(), Rect(0, 0, 320, 568));

  // The delegate is a weak pointer, locked for the call. Ids are joined by commas and names by
  // blanks, so persons 1 and 2 become '1,2' and 'A B'; the number goes last, without quotes.
  picker->delegate.lock()->selectedPerson({{"1", "A"}, {"2", "B"}}, 0);
  EXPECT_EQ(answers(page), std::vector<std::string>{"setPerson('a','b','1,2','A B',0);"});
  // The page lets go of the picker as soon as it has answered, while the picker's view still needs
  // 0.3 seconds to slide out.
  EXPECT_FALSE(page->browserView());
  advance(0.3);
  EXPECT_FALSE(picker->view()->superview()) << "slid out and taken down";

  // A name holding a quote and a backslash stays one value.
  page->webView()->clearScriptLog();
  EXPECT_FALSE(follow(page, link));
  // The second link made a second picker, hence back(). The name is a, quote, b, backslash; each
  // of the two special characters gets a backslash in front, or the quote would end the script's
  // string early.
  pickers.back()->delegate.lock()->selectedPerson({{"7", "a'b\\"}}, 2);
  EXPECT_EQ(answers(page), std::vector<std::string>{"setPerson('a','b','7','a\\'b\\\\',2);"});
}

TEST_F(WebPageTest, TheBrowseListIsPresentedAndItsRowsGoBackJoinedByCommas) {
  auto page = open(address("init_Home_System"));
  const std::string link =
      "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=161@@TYLLKFGF@@1@@TYLLKFGF@@0"
      "@@TYLLKFGF@@setBrowse@@TYLLKFGF@@c@@TYLLKFGF@@d";
  EXPECT_FALSE(follow(page, link));
  ASSERT_EQ(browseLists.size(), 1u);
  // The link is relative: the list gets it as the page resolved it.
  EXPECT_EQ(browseLists[0]->urlString, server.url("Nimbra/App/") + link);
  EXPECT_EQ(page->presentedViewController(), browseLists[0]);
  // Each row gives its id and its show1 text, and both lists are joined by commas here: '3,4' and
  // '甲,乙'. The names of persons are joined by blanks instead.
  browseLists[0]->delegate.lock()->selectedCommon(Value::parse(R"([{"id":"3","show1":"甲"},{"id":"4","show1":"乙"}])"),
                                                  0);
  EXPECT_EQ(answers(page), std::vector<std::string>{"setBrowse('c','d','3,4','甲,乙',0);"});
  page->dismissViewController(false);
}

TEST_F(WebPageTest, WithoutThePickersOrThePaletteTheLinksOpenNothing) {
  // The page looks these screens up by class name, so taking the names away before it opens leaves
  // it nothing to create.
  for (const char* name : {services::classname::kBrowserView, services::classname::kQuelorCommonCtrl,
                           services::classname::kDYPaletteViewController})
    platform::ClassRegistry::shared().unregister(name);
  auto page = open(address("init_Home_System"));
  EXPECT_FALSE(follow(page, "nimbra:Browser:HRMRESOURCE:1:12,15:setPerson:a:b"));
  EXPECT_FALSE(follow(page,
                      "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=161@@TYLLKFGF@@1"
                      "@@TYLLKFGF@@0@@TYLLKFGF@@setBrowse@@TYLLKFGF@@c@@TYLLKFGF@@d"));
  EXPECT_FALSE(follow(page, "nimbra:handWrite:2:setHand"));
  // Both ways of opening are checked: the person picker would be held as browserView, the browse
  // list and the palette would be presented.
  EXPECT_FALSE(page->browserView());
  EXPECT_FALSE(page->presentedViewController());
  EXPECT_EQ(style(), std::nullopt) << "no palette: the mark stays as it was";
  // The fields are kept all the same.
  EXPECT_EQ(page->sepratedArray(), (std::vector<std::string>{"nimbra", "handWrite", "2", "setHand"}));
}

TEST_F(WebPageTest, ThePalettesReplyGoesToTheLinksFunctionAndItsMarkGoes) {
  auto page = open(address("init_Home_System"));
  EXPECT_FALSE(follow(page, "nimbra:handWrite:2:setHand"));
  ASSERT_EQ(palettes.size(), 1u);
  EXPECT_EQ(page->presentedViewController(), palettes[0]);
  // The link's third field is the palette's upload type, and the fourth, setHand, is the function
  // that gets the reply.
  EXPECT_EQ(palettes[0]->uploadType, "2");
  EXPECT_EQ(style(), "1") << "set before the palette opens";

  // The reply is handed over as JSON, whatever it holds.
  palettes[0]->delegate.lock()->processDataFinished(R"({"uploadKey":"K'1","result":"1"})");
  // The reply goes into the call as it came, as an object and not as a quoted string, so the quote
  // in K'1 gets no backslash, unlike the names from the person picker.
  EXPECT_EQ(answers(page), std::vector<std::string>{R"(setHand({"uploadKey":"K'1","result":"1"}))"});
  EXPECT_EQ(style(), std::nullopt) << "later clips and palettes of item pages go to the main screen again";
  page->dismissViewController(false);
  advance(1.0);

  // A link of three fields names no function: nothing is called.
  page->webView()->clearScriptLog();
  EXPECT_FALSE(follow(page, "nimbra:handWrite:2"));
  ASSERT_EQ(palettes.size(), 2u);
  // The type stays unset although the link does carry a 2: with only three fields the palette
  // opens, but neither a type nor a function is taken from the link.
  EXPECT_FALSE(palettes[1]->uploadType);
  palettes[1]->delegate.lock()->processDataFinished(R"({"uploadKey":"K2"})");
  EXPECT_TRUE(answers(page).empty());
  page->dismissViewController(false);
  advance(1.0);
}

TEST_F(WebPageTest, ThePaletteMarkGoesWhenTheScreenShowsAgainUnlessAProcessScreenIsOpen) {
  auto page = open(address("init_Home_System"));
  // The mark is put there directly, with no palette opened, so only viewWillAppear() can be what
  // removes it.
  page::setStyle("1", false);
  page->viewWillAppear(false);
  EXPECT_EQ(style(), std::nullopt);

  // A process screen on the window still takes the results.
  auto process = std::make_shared<platform::ViewController>();
  // The view has to be on the window before keep() is called, since a screen without one there is
  // not kept and the mark would then be removed.
  window->addSubview(process->view());
  nimbra::ProcessScreens::shared().keep(process);
  page::setStyle("1", false);
  page->viewWillAppear(false);
  EXPECT_EQ(style(), "1");
  // Closed, it no longer counts.
  process->view()->removeFromSuperview();
  page->viewWillAppear(false);
  EXPECT_EQ(style(), std::nullopt);
}

// ---------------------------------------------------------------------------
// Picture upload
// ---------------------------------------------------------------------------

class WebPageUploadTest : public WebPageTest {
 protected:
  // The album folder is filled and set before the page opens, so every test starts with one known
  // picture and a loaded first page. A failed assertion in here keeps the test's body from
  // running.
  void SetUp() override {
    WebPageTest::SetUp();
    photos = platform::fs::join(sandboxRoot(), "photos");
    ASSERT_TRUE(platform::fs::makeDir(photos));
    auto c = platform::Context::bitmap({400, 300}, 1.0, true);
    c->setFillColor(platform::Color::rgb255(40, 120, 200));
    c->fillRect(Rect(0, 0, 400, 150));
    ASSERT_TRUE(platform::fs::writeFileAtomic(platform::fs::join(photos, "photo.png"), c->makeImage()->pngData()));
    platform::ImagePickerController::setLibraryFolder(photos);
    page = open(address("init_Home_System"));
  }
  // Asks the page each time and keeps no copy, so it can be used only once SetUp() has opened the
  // page.
  std::shared_ptr<DYPaletteToolView> panel() const { return page->pictureUpload()->panel(); }
  bool panelShown() const { return page->pictureUpload()->panelShown(); }
  void press(int tag) { driver.tap(panel()->viewWithTag(tag)); }
  // Picks the album's picture and waits for the upload to end.
  void pickFromAlbum() {
    // The upload panel must already be shown, as this taps its album button. The picker is looked
    // for half a second later, and both it and its thumbnails are checked before the first picture
    // is tapped.
    press(DYPaletteToolView::kPhotoAlbumTag);
    advance(0.5);
    auto picker = page->pictureUpload()->picker();
    ASSERT_TRUE(picker);
    ASSERT_FALSE(picker->thumbnails().empty());
    driver.tap(picker->thumbnails()[0]);
    // This also holds for failed uploads: a command that did not end would run into the timeout
    // here.
    ASSERT_TRUE(waitFor([&] { return !page->pictureUpload()->isShowUpload(); }));
    ASSERT_TRUE(waitFor([&] { return ServerCall::shared().pending() == 0; }));
    advance(0.5);
  }
  std::string photos;
  std::shared_ptr<WebViewController> page;
};

TEST_F(WebPageUploadTest, ThePanelStandsNearThePagePositionOneCommandAtATime) {
  // The panel exists, hidden, before any command comes; a command only places and shows it.
  ASSERT_TRUE(panel());
  EXPECT_TRUE(panel()->isHidden());
  EXPECT_EQ(panel()->mark(), DYPaletteToolView::kUpload);
  EXPECT_FALSE(follow(page, "nimbra:upload:setUpload:1:10:clearUpload"));
  EXPECT_TRUE(panelShown());
  // The link's position 10 puts the top edge at 50, and with its height of 70 the panel ends at
  // 120.
  EXPECT_EQ(panel()->frame(), Rect(10, 50, 300, 70));
  // Being the last subview puts it above the web view; further back, the page could cover it and
  // take its taps.
  EXPECT_EQ(page->view()->subviews().back(), panel());
  EXPECT_TRUE(platform::render(*window, renderPath("webpage-upload-panel")));

  // A second command while it is shown changes nothing.
  EXPECT_FALSE(follow(page, "nimbra:upload:other:2:9999:otherClear"));
  EXPECT_EQ(panel()->frame().minY(), 50);
  // The first command's fields must survive, or the picture's key would go to the wrong function
  // of the page.
  EXPECT_EQ(page->pictureUpload()->command().function, "setUpload");

  press(DYPaletteToolView::kCancelTag);
  EXPECT_FALSE(panelShown());
  EXPECT_TRUE(answers(page).empty()) << "Cancel tells the page nothing";
  EXPECT_FALSE(follow(page, "nimbra:upload:other:2:9999:otherClear"));
  // A position far below the page is held back: 9999 gives 568 - 140 = 428, so the panel ends at
  // 498 and can still be reached. That the link works at all shows that Cancel freed the command.
  EXPECT_EQ(panel()->frame().minY(), 568 - 140);
  press(DYPaletteToolView::kClearTag);
  // Clear calls the link's last field with its fourth as the argument, so the page knows which of
  // its entries to empty.
  EXPECT_EQ(answers(page), std::vector<std::string>{"otherClear('2')"});
  EXPECT_FALSE(panelShown());
  EXPECT_FALSE(page->pictureUpload()->isShowUpload());
}

TEST_F(WebPageUploadTest, AnAlbumPictureIsUploadedAndThePageGetsItsKeyAfterThePanelWent) {
  // What the panel looked like when the page heard of the picture.
  std::optional<bool> shownWhenAnswered;
  // Looks at the panel at the very moment the script runs, since afterwards the order of the two
  // could no longer be told. Returning nullopt means that the handler only watches and gives no
  // answer of its own.
  page->webView()->setScriptHandler([&](const std::string& script) -> std::optional<std::string> {
    if (script.rfind("setUpload(", 0) == 0) shownWhenAnswered = panelShown();
    return std::nullopt;
  });
  EXPECT_FALSE(follow(page, "nimbra:upload:setUpload:0:300:clearUpload"));
  pickFromAlbum();

  const auto uploads = server.requestsTo("client.do", "upload");
  ASSERT_EQ(uploads.size(), 1u);
  std::vector<std::string> names;
  for (const auto& part : uploads[0].parts) names.push_back(part.name);
  // The vectors are compared whole, so the order of the parts counts as much as their names, and
  // an extra part fails too.
  EXPECT_EQ(names, (std::vector<std::string>{"method", "sessionkey", "uploadKey", "uploadFileName",
                                             "uploadContentType", "uploadFile"}));
  const auto* file = uploads[0].part("uploadFile");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->fileName, "photo.png");
  EXPECT_EQ(file->contentType, "image/jpeg");
  const std::string key = uploads[0].paramOr("uploadKey");
  // One key has to appear in three places: in the request, in the upload object, and in the link
  // the page is given.
  EXPECT_EQ(key, page->pictureUpload()->uploadKey());
  EXPECT_EQ(answers(page), std::vector<std::string>{"setUpload('photo.png','nimbra:upload:" + key + "','0')"});
  // The optional is still empty if setUpload never ran, and an empty optional does not equal
  // false, so a missing call fails here as well.
  EXPECT_EQ(shownWhenAnswered, false) << "the panel goes before the page hears of the picture";
}

TEST_F(WebPageUploadTest, AFailedOrUnkeptUploadIsSaidSoAndEndsTheCommand) {
  struct Case {
    const char* name;
    server::Handler reply;
  };
  // Three ways to fail: an answer that lists only another upload's key, an answer that is an
  // error, and no answer at all.
  const Case cases[] = {
      {"other keys only",
       [](const RecordedRequest&) {
         // The request itself succeeds here, so the client can notice the loss only by looking for
         // its own key in the list.
         return server::Reply::json(
             Value{{"upload", Value::array({Value{{"uploadKey", "someone-else"}, {"fileName", "x.jpg"}}})}});
       }},
      {"error 001", [](const RecordedRequest&) { return server::Reply::error("disk full", "001"); }},
      {"no connection",
       [](const RecordedRequest&) {
         server::Reply reply = server::Reply::text("", "text/html");
         reply.failure = server::Reply::Failure::CloseConnection;
         return reply;
       }},
  };
  // All cases share one page, so each also proves that the one before left the screen ready for a
  // new upload.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->webView()->clearScriptLog();
    server.onMethod("upload", c.reply);
    EXPECT_FALSE(follow(page, "nimbra:upload:setUpload:0:300:clearUpload"));
    ASSERT_TRUE(panelShown()) << "the previous failure freed the command";
    pickFromAlbum();
    EXPECT_TRUE(answers(page).empty()) << "no key for a picture the server did not keep";
    const auto alerts = platform::AlertView::visibleAlerts();
    // Guards the back() calls below, which are undefined on an empty list; the last alert is taken
    // as the newest.
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()->title, platform::localizedString("Failed in upload data"));
    // rfind() limited to position 0 tests how the message begins: the localized reason text and an
    // opening bracket. What follows differs from case to case and is left open.
    EXPECT_EQ(alerts.back()->message.rfind(platform::localizedString("Error Reason") + "(", 0), 0u);
    // Closed before the next round, so that an old alert cannot pass for the next case's own.
    alerts.back()->pressButton(0);
    EXPECT_FALSE(panelShown());
  }
}

}  // namespace
}  // namespace nimbra::test
