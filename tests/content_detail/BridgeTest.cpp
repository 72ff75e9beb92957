// The command bridge of the item page: for each link a page follows, whether
// the web view may load it, what the client posts or opens, and where the
// recorder's and palette's results go ("style").
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/ServerPageSettings.h"
#include "core/Session.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "tests/support/DetailFixture.h"
#include "tests/support/TestServer.h"
#include "home/ProcessScreens.h"

namespace detailtest {
namespace {

using nimbra::Session;

class BridgeTest : public DetailFixture {
 protected:
  void SetUp() override {
    DetailFixture::SetUp();
    auto& settings = nimbra::ServerPageSettings::shared();
    settings.refusedPortalSuffixes = {"portal-a.example", "portal-b.example", "portal-c.example"};
    page = embeddedPage("3", "4", "8023");
    ASSERT_TRUE(page->detailView);
    settlePage(page);
  }

  // The bridge's answer for `link`, as the web view asks it.
  bool follow(const std::string& link) {
    // A link of the page itself, as the web view asks about it.
    return page->shouldStartLoad(*page->detailView, {link, platform::WebNavigationType::LinkClicked,
                                                     page->detailView->currentURL()});
  }
  std::string url(const std::string& path) const { return server.url(path); }
  static std::optional<std::string> style() {
    return platform::UserDefaults::standardUserDefaults().stringForKey("style");
  }

  std::shared_ptr<DetailView> page;
};

TEST_F(BridgeTest, EachLinkIsLoadedOrServedByTheClient) {
  struct Case {
    std::string link;
    bool load;
    std::vector<std::pair<std::string, Value>> posts;
    std::optional<std::string> style;  // "style" afterwards; unchanged when unset
  };
  const std::vector<Case> cases = {
      {"nimbra:palette:saveSign", false, {{"showPalette", {{"function", "saveSign"}}}}, std::nullopt},
      {"nimbra:palette:saveSign:x", true, {}, std::nullopt},
      // Handed to the system here, so the web view does not hand it over again.
      {"tel:01088886666", false, {}, std::nullopt},
      {url("files/agenda.PDF"), false, {{"showAttachmentByWeb", {{"url", url("files/agenda.PDF")}}}}, std::nullopt},
      {url("download.do?fileid=1&filename=report.pdf"),
       false,
       {{"showAttachmentByWeb", {{"url", url("download.do?fileid=1&filename=report.pdf")}}}},
       std::nullopt},
      {url("home.do"),
       false,
       {{"refreshListByWeb",
         {{"group", "g1"}, {"module", "3"}, {"scope", "4"}, {"type", "2"}, {"detail", "8023"}, {"subject", "subject 8023"}}},
        {"refreshViewByDetail",
         {{"group", "g1"}, {"module", "3"}, {"scope", "4"}, {"type", "1"}, {"detail", ""}, {"subject", ""}}}},
       std::nullopt},
      {url("home.do#top"), true, {}, std::nullopt},
      {url("login.do"), false, {}, std::nullopt},
      {url("mobile/plugin/6/view.jsp?a=1&detailid=5&detailid=9&x=2"),
       false,
       {{"refreshViewByList",
         {{"group", "g1"}, {"module", "3"}, {"scope", "4"}, {"type", "2"}, {"detail", "9"}, {"subject", "subject 8023"}}}},
       std::nullopt},
      {url("mobile/plugin/6/view.jsp?detailid=5"), true, {}, std::nullopt},  // needs "&detailid="
      {"nimbra:gps:savePos", false, {{"showGetGps", {{"doSaveBlog", "savePos"}}}}, std::nullopt},
      {"nimbra:gps:savePos:x", true, {}, std::nullopt},
      {"nimbra:showBlogLocation:1001", false, {{"showMapView", {{"showBlogLocation", "1001"}}}}, std::nullopt},
      {"nimbra:QRCode:saveQr", false, {{"showGetQRCode", {{"function", "saveQr"}}}}, std::nullopt},
      // The picture upload is the page's own strip: nothing is posted.
      {"nimbra:upload:setUpload:0:300:clearUpload", false, {}, std::nullopt},
      {"nimbra:upload:setUpload:0:300", true, {}, std::nullopt},
      {"http://wap.portal-b.example/", false, {}, std::nullopt},
      {url("mobile/plugin/3/comments.jsp?detailid=1"), true, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    log.clear();
    page->address.detail = "8023";
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString("unset", "style"));
    const std::string before = page->urlString;
    EXPECT_EQ(follow(c.link), c.load);
    // Every link is stored for the answers, but a page the web view is let
    // load only once its load starts, with "style" (AnAllowedLinkChangesThePageWhenItsLoadStarts).
    const bool pageLoad = c.load && c.link.rfind("http", 0) == 0;
    EXPECT_EQ(page->urlString, pageLoad ? before : c.link);
    std::vector<std::pair<std::string, Value>> posted;
    for (const auto& p : log.posts()) posted.emplace_back(p.name, p.info);
    EXPECT_EQ(posted, c.posts);
    EXPECT_EQ(style(), c.style.value_or("unset"));
  }
}

// One tap on a call, message or mail link opens the system's program once:
// the bridge hands it over and the web view does not load it a second time.
// Only the link's scheme makes it one: "…?name=hotel:5" is a page.
TEST_F(BridgeTest, SystemLinksOpenTheirServiceOnceAndOnlyByTheirScheme) {
  struct Case {
    std::string link;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"tel:01088886666", {"tel://01088886666"}},
      {"sms:13800138000", {"sms://13800138000"}},
      {"mailto:office@example.com", {"mailto://office@example.com"}},
      {"TEL://95588", {"tel://95588"}},
      {url("mobile/plugin/3/comments.jsp?name=hotel:5"), {}},
      {url("mobile/plugin/3/comments.jsp?to=mailto:a@b.example&sms:1"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    platform::Application::shared().reset();
    (void)page->detailView->clickLink(c.link);  // a tap in the page
    ASSERT_TRUE(nimbra::test::waitUntilQuiet());
    EXPECT_EQ(platform::Application::shared().openedURLs(), c.opened);
  }
}

// The effects of a link the page loads come when its load starts: the link
// is stored, the tool bar follows, the spinner turns and "style" is "0".
TEST_F(BridgeTest, AnAllowedLinkChangesThePageWhenItsLoadStarts) {
  ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString("unset", "style"));
  const std::string link = url("mobile/plugin/3/comments.jsp?detailid=1");
  ASSERT_TRUE(page->detailView->clickLink(link));
  EXPECT_EQ(page->urlString, link);
  EXPECT_EQ(style(), "0");
  ASSERT_TRUE(page->webToolBar);
  EXPECT_TRUE(page->webToolBar->superview());
}

// A link the bridge lets through that no web view shows (a command of a
// shape this client does not know) starts like any allowed link ("style"
// "0", the spinner) and ends again: the spinner stops and, as it says
// nothing of the connection, no "check the connection" alert; the page
// stays.
TEST_F(BridgeTest, AnAllowedLinkNoWebViewShowsEndsWithoutAnAlert) {
  ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString("unset", "style"));
  const std::string shown = page->detailView->currentURL();
  ASSERT_TRUE(page->detailView->clickLink("nimbra:palette:saveSign:x"));
  EXPECT_EQ(style(), "0");
  ASSERT_TRUE(nimbra::test::waitUntilQuiet());
  EXPECT_FALSE(page->detailView->isLoading());
  ASSERT_TRUE(page->activityView);
  EXPECT_FALSE(page->activityView->isAnimating()) << "the spinner kept turning";
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty())
      << platform::AlertView::topAlert()->title << " " << platform::AlertView::topAlert()->message;
  EXPECT_EQ(page->detailView->currentURL(), shown);
}

// Inside a server page, a frame of another origin may load pages where it
// is, but it commands nothing and changes nothing: no notification, no
// call, no stored link, tool bar or "style". A frame of the server's own
// commands as the page does.
TEST_F(BridgeTest, AFrameOfAnotherOriginCommandsNothingAndChangesNothing) {
  const std::string foreign = "https://ads.example/frame.html";
  platform::Application::shared().reset();
  ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString("unset", "style"));
  log.clear();
  const std::string before = page->urlString;
  for (const char* link : {"nimbra:gps:x", "nimbra:Browser:HRMRESOURCE:0:1:f:a:b", "tel:10086",
                           "http://nimbra/workflow?detailid=1"}) {
    EXPECT_FALSE(page->detailView->clickLinkInFrame(foreign, link)) << link;
  }
  EXPECT_FALSE(page->detailView->clickLinkInFrame(foreign, url("mobile/plugin/1/view.jsp?detailid=5035")));
  EXPECT_TRUE(page->detailView->clickLinkInFrame(foreign, "next.html")) << "its own pages load where it is";
  // The engine could not tell which document asked: the same.
  EXPECT_FALSE(page->shouldStartLoad(*page->detailView, {"nimbra:gps:x", platform::WebNavigationType::Other, ""}));
  ASSERT_TRUE(nimbra::test::waitUntilQuiet());
  EXPECT_TRUE(log.names().empty());
  EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
  EXPECT_TRUE(pickers.empty());
  EXPECT_TRUE(processScreens.empty());
  EXPECT_EQ(page->urlString, before);
  EXPECT_EQ(style(), "unset");
  EXPECT_TRUE(!page->webToolBar || !page->webToolBar->superview());

  EXPECT_FALSE(page->detailView->clickLinkInFrame(url("mobile/plugin/3/frame.jsp"), "nimbra:gps:savePos"));
  ASSERT_EQ(log.count("showGetGps"), 1u);
  EXPECT_EQ(log.named("showGetGps")[0].info, (Value{{"doSaveBlog", "savePos"}}));
}

TEST_F(BridgeTest, DocumentLinksNameThePageAsSender) {
  EXPECT_FALSE(follow(url("files/minutes.Docx")));
  ASSERT_EQ(log.count("showAttachmentByWeb"), 1u);
  EXPECT_EQ(log.named("showAttachmentByWeb")[0].sender, static_cast<const void*>(page.get()));
  // A download asks the main screen without a sender.
  EXPECT_FALSE(follow(url("download.do?fileid=2")));
  EXPECT_EQ(log.named("showAttachmentByWeb")[1].sender, nullptr);
}

TEST_F(BridgeTest, LoginPageIsNeverLoadedEvenAsTheContentPage) {
  EXPECT_FALSE(follow(url("login.do?back=mobile/plugin/2/content.jsp")));
  EXPECT_EQ(page->disStr, "content");
  EXPECT_TRUE(follow(url("mobile/plugin/2/content.jsp?detailid=1")));
}

TEST_F(BridgeTest, VoiceCommandsReadTheKeyFromThePage) {
  page->detailView->setScriptAnswer("$('#voiceKey').val();", "nimbra:upload:abc");
  page->detailView->setScriptAnswer("$('#greeting').val();", "hello");
  page->detailView->setScriptAnswer("$('#empty').val();", "");

  EXPECT_FALSE(follow("nimbra:speech:saveVoice:voiceKey"));
  EXPECT_FALSE(follow("nimbra:speech:saveVoice:empty"));
  EXPECT_FALSE(follow("nimbra:play:voiceKey"));
  EXPECT_FALSE(follow("nimbra:play:greeting"));
  EXPECT_FALSE(follow("nimbra:play:empty"));  // nothing to play, still not loaded
  EXPECT_TRUE(follow("nimbra:speech:saveVoice"));  // three fields: no command

  auto speech = log.named("showSpeech");
  ASSERT_EQ(speech.size(), 2u);
  EXPECT_EQ(speech[0].info, (Value{{"function", "saveVoice"}, {"uploadkey", "abc"}}));
  EXPECT_EQ(speech[1].info, (Value{{"function", "saveVoice"}}));
  auto play = log.named("playSpeech");
  ASSERT_EQ(play.size(), 2u);
  EXPECT_EQ(play[0].info, (Value{{"uploadkey", "abc"}}));
  EXPECT_EQ(play[1].info, (Value{{"data", "hello"}}));
}

TEST_F(BridgeTest, WorkflowViewPageOpensTheProcessScreenOnItsClientPage) {
  const std::string link = url("mobile/plugin/1/view.jsp?detailid=5035&module=1");
  EXPECT_FALSE(follow(link));
  ASSERT_EQ(processScreens.size(), 1u);
  const auto& screen = processScreens[0];
  const std::string clientPage = url("mobile/plugin/1/client.jsp?detailid=5035&module=1");
  EXPECT_EQ(screen->webURL, clientPage);
  EXPECT_EQ(screen->dictionary, (Value{{"group", "g1"},
                                       {"module", "3"},
                                       {"scope", "4"},
                                       {"type", "2"},
                                       {"detail", "8023"},
                                       {"subject", "subject 8023"},
                                       {"processURL", clientPage}}));
  // On the window, kept while it shows, results to it.
  EXPECT_EQ(screen->view()->superview(), window);
  ASSERT_EQ(nimbra::ProcessScreens::shared().shown().size(), 1u);
  EXPECT_EQ(nimbra::ProcessScreens::shared().shown()[0], screen);
  EXPECT_EQ(style(), "1");
  EXPECT_TRUE(page->isGoToWorkflowView());

  // In the workflow-search module (-2) the same link is an ordinary page.
  page->address.module = "-2";
  EXPECT_TRUE(follow(link));
  EXPECT_EQ(processScreens.size(), 1u);
}

TEST_F(BridgeTest, WorkflowLinkOpensTheServersPageWithTheLinksQuery) {
  EXPECT_FALSE(follow("http://nimbra/workflow?detailid=77&module=1"));
  ASSERT_EQ(processScreens.size(), 1u);
  EXPECT_EQ(processScreens[0]->webURL, url("client.do?method=getpage&sessionkey=") +
                                           Session::current().login().resultServerSessionKey() +
                                           "&detailid=77&module=1");
  EXPECT_EQ(processScreens[0]->dictionary, Value());
  EXPECT_EQ(style(), "1");
  // A link of another form names no request: not loaded, nothing opened.
  EXPECT_FALSE(follow("nimbra:go:nimbra/workflow?detailid=77"));
  EXPECT_EQ(processScreens.size(), 1u);
}

TEST_F(BridgeTest, PickerOpensOverThePageWithTheLink) {
  const std::string link = "nimbra:Browser:HRMRESOURCE:0:12:setPerson:a:b";
  EXPECT_FALSE(follow(link));
  ASSERT_EQ(pickers.size(), 1u);
  auto picker = pickers[0];
  EXPECT_EQ(picker->urlString, link);
  EXPECT_EQ(picker->parentViewController(), page);
  EXPECT_EQ(picker->view()->superview(), page->view());
  EXPECT_EQ(picker->view()->frame().minY(), 568);  // slides up from below
  platform::Clock::advance(0.3);
  EXPECT_EQ(picker->view()->frame(), platform::Rect(0, 0, 320, 568));

  // A second picker link takes the first away.
  EXPECT_FALSE(follow(link));
  ASSERT_EQ(pickers.size(), 2u);
  EXPECT_EQ(pickers[0]->view()->superview(), nullptr);
  EXPECT_EQ(pickers[0]->parentViewController(), nullptr);
  EXPECT_EQ(page->browserView(), pickers[1]);
}

TEST_F(BridgeTest, BrowseListAndPaletteArePresented) {
  const std::string browse =
      "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=1@@TYLLKFGF@@1@@TYLLKFGF@@0"
      "@@TYLLKFGF@@setBrowse@@TYLLKFGF@@c@@TYLLKFGF@@d";
  EXPECT_FALSE(follow(browse));
  ASSERT_EQ(browseLists.size(), 1u);
  EXPECT_EQ(browseLists[0]->urlString, browse);
  EXPECT_EQ(browseLists[0]->presentingViewController(), root);
  browseLists[0]->dismissViewController(false);

  EXPECT_FALSE(follow("nimbra:handWrite:2:handWriteDone"));
  ASSERT_EQ(palettes.size(), 1u);
  EXPECT_EQ(palettes[0]->uploadType, "2");
  EXPECT_EQ(palettes[0]->presentingViewController(), root);
  EXPECT_EQ(page->sepratedArray(), (std::vector<std::string>{"nimbra", "handWrite", "2", "handWriteDone"}));
  EXPECT_EQ(style(), "1");
  // With three fields the palette keeps its own upload type.
  palettes[0]->dismissViewController(false);
  EXPECT_FALSE(follow("nimbra:handWrite:x"));
  ASSERT_EQ(palettes.size(), 2u);
  EXPECT_EQ(palettes[1]->uploadType, std::nullopt);
}

TEST_F(BridgeTest, AbsentScreensLeaveTheLinkUnloadedAndDoNothing) {
  for (const char* name : {"BrowserView", "QuelorCommonCtrl", "DYPaletteViewController", "ParentViewController"})
    platform::ClassRegistry::shared().unregister(name);
  ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString("0", "style"));
  EXPECT_FALSE(follow("nimbra:Browser:HRMRESOURCE:0:12:setPerson:a:b"));
  EXPECT_FALSE(follow("nimbra:handWrite:2:handWriteDone"));
  EXPECT_FALSE(follow(url("mobile/plugin/1/view.jsp?detailid=5035")));
  EXPECT_FALSE(follow("http://nimbra/workflow?detailid=77"));
  EXPECT_EQ(page->browserView(), nullptr);
  EXPECT_EQ(style(), "0");
  EXPECT_FALSE(page->isGoToWorkflowView());
  EXPECT_TRUE(nimbra::ProcessScreens::shared().shown().empty());
}

// A page the user reached by a link off the server may not make the client
// act: read the position, pick people or photos, open screens.
TEST_F(BridgeTest, PageOfAnotherServerCannotCommandTheClient) {
  nimbra::test::TestServer other;
  other.on("page.jsp", [](const nimbra::test::RecordedRequest&) {
    return nimbra::test::Reply::text("<html><body><a href=\"nimbra:gps:steal\">x</a></body></html>",
                                     "text/html; charset=utf-8");
  });
  ASSERT_TRUE(page->detailView->clickLink(other.url("page.jsp")));  // an ordinary link: loaded
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !page->detailView->isLoading(); }));
  ASSERT_EQ(page->detailView->currentURL(), other.url("page.jsp"));
  log.clear();
  const std::string before = page->urlString;

  for (const char* link : {"nimbra:gps:steal", "nimbra:palette:steal", "nimbra:Browser:HRMRESOURCE:0:1:f:a:b",
                           "http://nimbra/workflow?detailid=1"}) {
    EXPECT_FALSE(page->detailView->clickLink(link)) << link;
  }
  EXPECT_FALSE(page->detailView->clickLink(server.url("mobile/plugin/1/view.jsp?detailid=5035")));
  EXPECT_TRUE(log.names().empty());
  EXPECT_TRUE(pickers.empty());
  EXPECT_TRUE(processScreens.empty());
  EXPECT_EQ(page->urlString, before);
  // Answers meant for the server's page do not reach it either.
  page->detailView->clearScriptLog();
  page->processLocation("116.4,39.9", "savePos", true);
  EXPECT_TRUE(scripts(page).empty());
  // Its ordinary links still work.
  EXPECT_TRUE(page->detailView->clickLink(other.url("page.jsp?next=1")));
}

}  // namespace
}  // namespace detailtest
