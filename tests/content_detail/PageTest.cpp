// The item page itself: loading through the gate, the session recovery, the
// page functions after a load, the title buttons for the main screen and the
// stand-alone bar, going back, the list refresh on the clock, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/ServerPageSettings.h"
#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/WebView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/DetailFixture.h"

namespace detailtest {
namespace {

using nimbra::Session;
using nimbra::test::RecordedRequest;
using nimbra::test::Reply;

class PageTest : public DetailFixture {
 protected:
  // Counts the page requests that reached the server, which is how the tests below tell a load
  // from a mere showing.
  size_t pageRequests() const { return server.requestsTo("client.do", "getpage").size(); }
  // Scripts are compared whole, so "reloadData();" does not match a longer script that contains
  // it.
  static size_t count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<size_t>(std::count(v.begin(), v.end(), s));
  }
  // A stand-alone page on the window, as the push road opens one.
  std::shared_ptr<DetailView> standAlonePage(const std::string& address, const std::string& title) {
    // Address and title are set before the page is shown, so the first load already has them. No
    // container is involved, in contrast to the embedded pages.
    auto page = std::make_shared<DetailView>();
    page->setWebURL(address);
    page->setName(title);
    page->showView(true);
    page->showTitleView();
    // EXPECT is used and not ASSERT, because ASSERT returns without a value and this helper has to
    // return the page.
    EXPECT_TRUE(root->presentViewController(page, false));
    return page;
  }
};

TEST_F(PageTest, LoadsTheItemFromTheServerNeverFromTheCache) {
  // The server lets the page be kept for an hour; the page asks it anyway.
  auto demoPage = server.demo().methodHandler("getpage");
  // The demo's handler is fetched before this one takes its place, because the wrapper calls it to
  // make the ordinary reply and only adds a header.
  server.onMethod("getpage", [&](const RecordedRequest& r) {
    Reply reply = demoPage(server.demo(), r);
    reply.headers.emplace_back("Cache-Control", "max-age=3600");
    return reply;
  });
  auto page = embeddedPage("3", "4", "8023");
  ASSERT_EQ(pageRequests(), 1u);
  const RecordedRequest request = server.requestsTo("client.do", "getpage")[0];
  EXPECT_EQ(request.paramOr("module"), "3");
  EXPECT_EQ(request.paramOr("detailid"), "8023");
  EXPECT_EQ(request.paramOr("sessionkey"), Session::current().login().resultServerSessionKey());
  EXPECT_TRUE(request.header("Accept-Language").has_value());
  // The page shows at the request's address, its public references rewritten.
  EXPECT_EQ(page->detailView->currentURL().rfind(server.url("client.do?method=getpage"), 0), 0u);
  // The demo page refers to the public script and font hosts. Finding the local copy and no trace
  // of the font shows that the rewrite ran before the page was handed to the web view.
  EXPECT_NE(page->detailView->html().find("<script src=\"/js/libs/jquery-1.6.2.min.js\"></script>"), std::string::npos);
  EXPECT_EQ(page->detailView->html().find("family=Arvo"), std::string::npos);

  // Shown again: the server is asked again.
  page->placeInContainer(container, pageArea());
  page->showView(true);
  ASSERT_TRUE(waitLoaded(page));
  EXPECT_EQ(pageRequests(), 2u);
}

TEST_F(PageTest, RewritesTheConfiguredHostsOnly) {
  // The settings are taken by reference, so the two assignments change the shared object that
  // pages are rewritten with. They have to be in place before the page loads.
  auto& settings = nimbra::ServerPageSettings::shared();
  settings.webFontHost = "fonts.example";
  settings.scriptHost = "scripts.example";
  const std::string font = "<link href='http://fonts.example/css?family=Arvo' rel='stylesheet' type='text/css'>";
  const std::string script = "<script src=\"http://scripts.example/ajax/libs/jquery/1.6.2/jquery.min.js\"></script>";
  server.onMethod("getpage", [&](const RecordedRequest&) {
    return Reply::text("<html><head>" + font + script + "</head><body>" + font + script + "</body></html>",
                       "text/html; charset=utf-8");
  });
  auto page = embeddedPage("3", "4", "8023");
  const std::string copy = "<script src=\"/js/libs/jquery-1.6.2.min.js\"></script>";
  // The whole document is compared, so text added or lost anywhere would show. Each font link
  // disappears and each script tag becomes the copy.
  EXPECT_EQ(page->detailView->html(), "<html><head>" + copy + "</head><body>" + copy + "</body></html>");
}

TEST_F(PageTest, GateLoadsOncePerShowingInTheContainer) {
  auto page = embeddedPage("3", "4", "8023");
  // The main screen shows another item before the page was shown anew.
  page->address.detail = "8022";
  page->showView(true);
  // There is no load to wait for here, so the test waits until nothing is going on. Checking the
  // count at once could miss a request still on its way.
  ASSERT_TRUE(nimbra::test::waitUntilQuiet());
  EXPECT_EQ(pageRequests(), 1u);
  // Put into the container again (the same one, on screen all along): loads.
  page->placeInContainer(container, pageArea());
  page->showView(true);
  ASSERT_TRUE(waitLoaded(page));
  ASSERT_EQ(pageRequests(), 2u);
  // The second request carries the detail that was changed while the gate was shut, so the address
  // is read at each load and not remembered from the first.
  EXPECT_EQ(server.requestsTo("client.do", "getpage")[1].paramOr("detailid"), "8022");
  // An appearance opens the gate as well.
  page->viewWillAppear(false);
  page->showView(true);
  ASSERT_TRUE(waitLoaded(page));
  EXPECT_EQ(pageRequests(), 3u);
}

TEST_F(PageTest, ReloadDataOncePerLoadAndTheListRefreshOneSecondLaterOnTheMainThread) {
  // The flag gathers with "|=", so a single notification off the main thread is enough to fail the
  // test, even if later ones arrive correctly.
  bool offMain = false;
  auto watch = platform::NotificationCenter::defaultCenter().observe(
      "refreshListByWeb", [&](const platform::Notification&) { offMain |= !platform::isMainThread(); });
  auto page = embeddedPage("3", "4", "8023");
  // The first load's own refresh came at once.
  EXPECT_EQ(log.count("refreshListByWeb"), 1u);
  EXPECT_EQ(count(scripts(page), "reloadData();"), 0u);

  // The clock is moved by hand. After 0.1 s reloadData has run; at 1.05 s the list refresh is
  // still due, and at 1.15 s it has come. The second is thus counted from reloadData and not from
  // the end of the load, which would have fired before 1.05 s.
  platform::Clock::advance(0.1);
  EXPECT_EQ(count(scripts(page), "reloadData();"), 1u);
  platform::Clock::advance(0.95);
  EXPECT_EQ(log.count("refreshListByWeb"), 1u);
  platform::Clock::advance(0.1);
  ASSERT_EQ(log.count("refreshListByWeb"), 2u);
  EXPECT_EQ(log.named("refreshListByWeb")[1].info,
            (Value{{"group", "g1"}, {"module", "3"}, {"scope", "4"}, {"type", "2"}, {"detail", "8023"},
                   {"subject", "subject 8023"}}));
  // Five more seconds show that both are single shots and do not repeat.
  platform::Clock::advance(5);
  EXPECT_EQ(count(scripts(page), "reloadData();"), 1u);
  EXPECT_EQ(log.count("refreshListByWeb"), 2u);
  EXPECT_FALSE(offMain);
}

TEST_F(PageTest, ListItemOverlayTitleButtonsAndBackToTheList) {
  auto page = newEmbeddedPage("2", "3", "7025");  // a document: workflow rows open their forms
  page->showView(true);
  ASSERT_TRUE(page->loadingView);
  EXPECT_FALSE(page->loadingView->isHidden()) << "shown while the page loads";
  ASSERT_TRUE(waitLoaded(page));
  EXPECT_TRUE(page->loadingView->isHidden());
  ASSERT_EQ(log.count("refreshTitleBtnByDetail"), 1u);
  const Value buttons = log.named("refreshTitleBtnByDetail")[0].info;
  // Button information is a flag, a comma and the text: "1," shows the button and "0," hides it.
  EXPECT_EQ(buttons["leftButtonInfo"], "1,返回");
  EXPECT_EQ(buttons["rightButtonInfo"], "0,");
  EXPECT_EQ(buttons["module"], "2");

  // The check after the press expects exactly one script, so whatever the load itself still has to
  // run must be finished first.
  settlePage(page);
  page->leftButtonPressed();  // the page answers "BACK"
  EXPECT_EQ(scripts(page), (std::vector<std::string>{"doLeftButton();"}));
  // Going back is a message to the main screen, not something the page does itself. It carries the
  // item's address turned into its list: type "1", with detail and subject empty.
  ASSERT_EQ(log.count("refreshViewByDetail"), 1u);
  EXPECT_EQ(log.named("refreshViewByDetail")[0].info,
            (Value{{"group", "g1"}, {"module", "2"}, {"scope", "3"}, {"type", "1"}, {"detail", ""}, {"subject", ""}}));
  EXPECT_EQ(log.count("refreshListByWeb"), 1u);
}

TEST_F(PageTest, PagesTheMainScreenDoesNotManageGetNoOverlayButtonsOrBack) {
  struct Case {
    const char* module;
    const char* detail;
  };
  // The modules are those for which isListItem says no, and the last pair is the address book's
  // new contact, where the detail decides and not the module.
  for (const Case c : {Case{"4", "8023"}, {"5", "8023"}, {"11", "8023"}, {"-2", "8023"}, {"-3", "8023"}, {"6", "-1"}}) {
    SCOPED_TRACE(c.module);
    // The log is shared by the rounds, so without clearing it a message from an earlier module
    // would be blamed on a later one.
    log.clear();
    auto page = newEmbeddedPage(c.module, "9", c.detail);
    page->showView(true);
    EXPECT_EQ(page->loadingView, nullptr);
    ASSERT_TRUE(waitLoaded(page));
    // The 1.5 s go past reloadData at 0.1 s and the refresh a second after it, so a delayed
    // refresh would have been seen by now.
    platform::Clock::advance(1.5);
    page->leftButtonPressed();
    page->rightButtonPressed();
    EXPECT_EQ(log.count("refreshTitleBtnByDetail"), 0u);
    EXPECT_EQ(log.count("refreshViewByDetail"), 0u);
    EXPECT_EQ(log.count("refreshListByWeb"), 0u);
  }
}

TEST_F(PageTest, ContactsPageOffersContactsToTheMainScreenAndItsOwnTextOnItsBar) {
  // A detail of "0" is treated like "-1" and the empty one: this is a new contact, and the main
  // screen is offered "Contacts".
  auto page = newEmbeddedPage("6", "8", "0");
  page->showView(false);
  page->showTitleView();
  page->refreshTitleBtn("1,Back", "1,Save");
  ASSERT_EQ(log.count("refreshTitleBtnByDetail"), 1u);
  // One call serves two receivers. The main screen gets the fixed "Contacts", while the page's own
  // bar takes "Back" from the information it was given. The left button then takes the place of
  // the back button.
  EXPECT_EQ(log.named("refreshTitleBtnByDetail")[0].info["leftButtonInfo"], "Contacts");
  EXPECT_EQ(page->leftBtn->currentTitle(), "Back");
  EXPECT_FALSE(page->leftBtn->isHidden());
  EXPECT_TRUE(page->backBtn->isHidden());
  EXPECT_EQ(page->rightBtn->currentTitle(), "Save");
  EXPECT_FALSE(page->rightBtn->isHidden());
}

TEST_F(PageTest, StandAloneBarFollowsThePagesButtonInformation) {
  auto page = std::make_shared<DetailView>();
  page->showTitleView();
  struct Case {
    const char* info;
    bool leftShown;
  };
  // A button needs both the flag "1" and a comma: "1," shows it without text, while a bare "1"
  // hides it. The left and back buttons are never visible together in these cases, so the user has
  // one way back whatever the page says.
  for (const Case c : {Case{"1,Back", true}, {"1,", true}, {"0,Back", false}, {"1", false}, {"", false},
                       {"1,a,b", true}}) {
    SCOPED_TRACE(c.info);
    page->refreshTitleBtn(c.info, c.info);
    EXPECT_EQ(!page->leftBtn->isHidden(), c.leftShown);
    EXPECT_EQ(page->backBtn->isHidden(), c.leftShown);
    EXPECT_EQ(!page->rightBtn->isHidden(), c.leftShown);
  }
  // The text is split off at the first comma only, so a comma in the caption stays part of it.
  page->refreshTitleBtn("1,a,b", "");
  EXPECT_EQ(page->leftBtn->currentTitle(), "a,b");
  EXPECT_EQ(log.count("refreshTitleBtnByDetail"), 0u) << "no list item of the main screen";
}

TEST_F(PageTest, MeetingPageTitleComesFromThePageElseFromTheModule) {
  // The demo item page names its subject.
  auto page = embeddedPage("5", "6", "8023");
  EXPECT_EQ(hub->label->text(), "公司新闻 23");
  // The label is emptied so that the last check sees what the second load wrote and not a title
  // left over from the first.
  hub->label->setText("");
  server.onMethod("getpage", [](const RecordedRequest&) {
    return Reply::text("<html><body>plain</body></html>", "text/html; charset=utf-8");
  });
  page->placeInContainer(container, pageArea());
  page->showView(true);
  ASSERT_TRUE(waitLoaded(page));
  // The second page names no title, so the label of module 5 is used instead.
  EXPECT_EQ(hub->label->text(), "会议安排");
}

TEST_F(PageTest, ErrorBodySkipsButtonsAndTheFirstRefresh) {
  // The demo server answers this detail with an error body. The body is still displayed, but the
  // page is not asked for its buttons and the main screen hears nothing, neither about buttons nor
  // about a changed list.
  auto page = embeddedPage("3", "4", "999999");
  EXPECT_NE(page->detailView->html().find("\"errorno\":\"404\""), std::string::npos);
  EXPECT_EQ(log.count("refreshTitleBtnByDetail"), 0u);
  EXPECT_EQ(log.count("refreshListByWeb"), 0u);
  EXPECT_EQ(count(scripts(page), "getLeftButton();"), 0u);
}

TEST_F(PageTest, ExpiredSessionIsRenewedAndThePageReplayed) {
  const std::string oldKey = Session::current().login().resultServerSessionKey();
  // The session is closed on the server alone; the client still holds the old key and learns of it
  // from the reply to its first page request.
  ASSERT_TRUE(server.demo().closeSession(oldKey));
  auto page = embeddedPage("3", "4", "8023");
  const std::string newKey = Session::current().login().resultServerSessionKey();
  EXPECT_NE(newKey, oldKey);
  const auto requests = server.requestsTo("client.do", "getpage");
  // The first request used the old key and the second is the replay after the new login. The user
  // sees a single load, with the buttons announced once.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].paramOr("sessionkey"), newKey);
  EXPECT_NE(page->detailView->html().find("getLeftButton"), std::string::npos);
  // The address shown must carry the new key too, since links and reloads in the page start from
  // it.
  EXPECT_NE(page->detailView->currentURL().find(newKey), std::string::npos);
  EXPECT_EQ(log.count("refreshTitleBtnByDetail"), 1u);
}

TEST_F(PageTest, ExpiredSessionOnAnOlderServerLeavesThePageEmpty) {
  // The version has to be stored before the page is shown, because it decides whether the page
  // tries to renew the session at all.
  ASSERT_TRUE(defaults().setString("4.5", Session::kDefaultsServerVersion));
  ASSERT_TRUE(server.demo().closeSession(Session::current().login().resultServerSessionKey()));
  // Logins made earlier in the setup are counted first, so the later comparison is about new ones.
  const size_t logins = server.requestsTo("client.do", "login").size();
  auto page = newEmbeddedPage("3", "4", "8023");
  page->showView(true);
  // This page never finishes loading, so waiting for a load would not end. The test waits until no
  // server call is pending instead.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return nimbra::ServerCall::shared().pending() == 0; }));
  settle();
  EXPECT_EQ(pageRequests(), 1u);
  EXPECT_EQ(server.requestsTo("client.do", "login").size(), logins);
  EXPECT_EQ(page->detailView->currentURL(), "");
  // The busy box has to go even though nothing is shown and no alert appears, or the empty page
  // would look as if it were still loading.
  EXPECT_TRUE(page->loadingView->isHidden());
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}

TEST_F(PageTest, RequestFailureAlertsUnlessCancelled) {
  server.onMethod("getpage", [](const RecordedRequest&) {
    Reply reply = Reply::text("x");
    reply.failure = Reply::Failure::CloseConnection;
    return reply;
  });
  auto page = newEmbeddedPage("3", "4", "8023");
  page->showView(true);
  ASSERT_TRUE(nimbra::test::waitFor([] { return !platform::AlertView::visibleAlerts().empty(); }));
  auto alert = platform::AlertView::topAlert();
  EXPECT_EQ(alert->title, platform::localizedString("Failedserver"));
  // A reply cut short after its headers could not be read.
  EXPECT_EQ(alert->message, platform::localizedString("FailureBadReply"));
  EXPECT_EQ(alert->buttonTitleAtIndex(0), platform::localizedString("Dismiss"));
  EXPECT_TRUE(page->loadingView->isHidden());
  // The first alert is dismissed here; otherwise it would still be visible at the check after the
  // cancelled request.
  alert->pressButton(0);

  // Leaving the screen cancels the request: no alert for that.
  server.setDelay(0.5);
  page->placeInContainer(container, pageArea());
  page->showView(true);
  page->viewWillDisappear(false);
  settle();
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}

TEST_F(PageTest, WebFailureIsSilentOnceAProcessScreenWasOpened) {
  auto page = embeddedPage("3", "4", "8023");
  // A cancelled load is the client's own doing and stays silent, while the next call, with a real
  // failure, brings one alert.
  page->didFailLoad(*page->detailView, platform::http_error::kCancelled, "cancelled");
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  page->didFailLoad(*page->detailView, platform::http_error::kCannotConnect, "down");
  ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
  platform::AlertView::topAlert()->pressButton(0);

  // clickLink returns false when the client serves the link itself and the web view does not
  // follow it.
  ASSERT_FALSE(page->detailView->clickLink(server.url("mobile/plugin/1/view.jsp?detailid=5035")));
  // The error is the same one that raised an alert above, so the silence comes from the opened
  // process screen and not from the kind of failure.
  page->didFailLoad(*page->detailView, platform::http_error::kCannotConnect, "down");
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}

TEST_F(PageTest, GivenAddressIsEscapedOnceHoweverOftenItIsShown) {
  auto page = std::make_shared<DetailView>();
  page->placeInContainer(container, pageArea());
  page->setWebURL(server.url("mobile/plugin/cowork/view.jsp?title=协作%20a&detailid=3"));
  // Showing the page twice catches an address that is escaped in place. The second round would
  // then turn "%20" into "%2520" and the two targets would differ.
  for (int i = 0; i < 2; ++i) {
    page->placeInContainer(container, pageArea());
    page->showView(true);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return server.requestsTo("view.jsp").size() == size_t(i + 1); }));
  }
  const auto requests = server.requestsTo("view.jsp");
  EXPECT_EQ(requests[0].target, "/mobile/plugin/cowork/view.jsp?title=%E5%8D%8F%E4%BD%9C%20a&detailid=3");
  EXPECT_EQ(requests[1].target, requests[0].target);
  // The stored address stays as it was given; escaping is applied to what is sent.
  EXPECT_EQ(page->webURL, server.url("mobile/plugin/cowork/view.jsp?title=协作%20a&detailid=3"));
}

TEST_F(PageTest, ContentPageGoesBackInsideThePageFirstThenCloses) {
  auto page = standAlonePage(server.url("client.do?method=getpage&module=3&scope=4&detailid=8023&sessionkey=") +
                                 Session::current().login().resultServerSessionKey(),
                             "Collaboration");
  ASSERT_TRUE(waitLoaded(page));
  // The link is a content page: it loads, so clickLink returns true, and disStr records that the
  // next step back belongs inside the page.
  ASSERT_TRUE(page->detailView->clickLink(server.url("mobile/plugin/2/content.jsp?detailid=8023")));
  EXPECT_EQ(page->disStr, "content");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !page->detailView->isLoading(); }));
  // Scripts of the two loads are dropped from the log, so the first tap can be checked against an
  // exact list.
  page->detailView->clearScriptLog();

  // The first tap runs the page's own back function and empties disStr. With that mark gone, the
  // second tap closes the screen.
  driver.tap(page->backBtn);
  EXPECT_EQ(scripts(page), (std::vector<std::string>{"doLeftButton();"}));
  EXPECT_EQ(root->presentedViewController(), page) << "still shown";
  EXPECT_EQ(page->disStr, "");
  driver.tap(page->backBtn);
  // Closing takes time on the test clock, so the screen is gone only after the clock has moved on.
  platform::Clock::advance(0.5);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PageTest, ToolBarRefreshReloadsWithoutANewRequest) {
  auto page = embeddedPage("3", "4", "8023");
  ASSERT_TRUE(page->detailView->clickLink(server.url("mobile/plugin/3/comments.jsp?detailid=8023")));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !page->detailView->isLoading(); }));
  ASSERT_TRUE(page->webToolBar);
  // This counts requests of each kind, unlike pageRequests, because the refresh may fetch the
  // comments page again but must not ask for the item page.
  const size_t before = server.requestCount();
  const std::string shown = page->detailView->currentURL();
  driver.tap(page->webToolBar->refreshButton);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !page->detailView->isLoading(); }));
  EXPECT_EQ(pageRequests(), 1u);
  EXPECT_EQ(page->detailView->currentURL(), shown);
  EXPECT_LE(server.requestCount(), before + 1) << "at most the comments page itself again";
}

TEST_F(PageTest, StandAlonePageOpensDownloadsItselfAndAsksForDocuments) {
  auto page = standAlonePage(server.url("client.do?method=getpage&module=3&scope=4&detailid=8023&sessionkey=") +
                                 Session::current().login().resultServerSessionKey(),
                             "Collaboration");
  ASSERT_TRUE(waitLoaded(page));
  const std::string download = server.url("download.do?fileid=1&filename=report.pdf");
  EXPECT_FALSE(page->detailView->clickLink(download));
  ASSERT_EQ(viewers.size(), 1u);
  // A stand-alone page opens the viewer itself and hands it the download address unchanged.
  EXPECT_EQ(viewers[0]->downloadDict, (Value{{"url", download}}));
  auto shown = page->presentedViewController();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->className(), "NavigationController");
  // The main screen must not be told as well, or the same file could be opened twice.
  EXPECT_EQ(log.count("showAttachmentByWeb"), 0u);
  // A document by name goes to the main screen, sent by the page.
  EXPECT_FALSE(page->detailView->clickLink(server.url("files/agenda.pdf")));
  ASSERT_EQ(log.count("showAttachmentByWeb"), 1u);
  // The sender is compared by identity, which is how a receiver can tell which page asked for the
  // document.
  EXPECT_EQ(log.named("showAttachmentByWeb")[0].sender, static_cast<const void*>(page.get()));
}

// An engine that takes its time over a page: it holds what it was given
// until the test lets it finish (or fail), as a real one laying out a long
// page does.
class SlowEngine : public platform::WebViewBackend {
 public:
  // The web view creates its engine through a factory, so the test has no handle on it. The engine
  // therefore announces itself through last() for the test to reach.
  explicit SlowEngine(platform::WebView& web) : web_(web) { last() = this; }
  ~SlowEngine() override {
    // A newer engine may already have registered when an older one is destroyed, so the entry is
    // cleared only if it still points to this one.
    if (last() == this) last() = nullptr;
  }
  void load(const platform::HttpRequest&) override { web_.backendDidStart(); }
  // Reports the start but not the end. The text and base address are held until finish() passes
  // them on, and "given" tells the test that the page has arrived.
  void loadHTML(const std::string& html, const std::string& baseUrl) override {
    held_ = html;
    base_ = baseUrl;
    given = true;
    web_.backendDidStart();
  }
  void stop() override {}
  // Scripts are still answered by the built-in evaluation, so page functions work although nothing
  // is laid out.
  std::string evaluate(const std::string& script) override { return web_.headlessEvaluate(script); }
  void finish() { web_.backendDidFinish(base_, held_); }
  void fail() { web_.backendDidFail(-1004, "could not connect"); }
  // Returning a reference to the static pointer lets constructor and destructor assign through it.
  // The pointer does not own the engine, so it is valid only while the web view keeps it.
  static SlowEngine*& last() {
    static SlowEngine* engine = nullptr;
    return engine;
  }
  bool given = false;

 private:
  platform::WebView& web_;
  std::string held_, base_;
};

TEST_F(PageTest, TheBusyBoxStaysUntilTheEngineHasShownThePage) {
  struct Case {
    const char* name;
    bool finishes;
  };
  for (const Case c : {Case{"shown", true}, Case{"failed", false}}) {
    SCOPED_TRACE(c.name);
    // The factory is set before the page is made, so that the page's web view gets the slow
    // engine.
    platform::WebView::setBackendFactory(
        [](platform::WebView& web) -> std::unique_ptr<platform::WebViewBackend> { return std::make_unique<SlowEngine>(web); });
    auto page = newEmbeddedPage("3", "4", "8023");
    page->showView(true);
    ASSERT_TRUE(page->loadingView);
    // The server has answered and the engine holds the page.
    ASSERT_TRUE(nimbra::test::waitFor([] { return SlowEngine::last() && SlowEngine::last()->given; }));
    // Queued main-thread work runs first; a box hidden by the server's answer alone would be gone
    // by the next check.
    platform::MainLoop::shared().drainMain();
    EXPECT_FALSE(page->loadingView->isHidden()) << "the box went before the engine showed anything";
    // Success and failure both have to take the box away, since either one is the engine's last
    // word on this load.
    if (c.finishes) SlowEngine::last()->finish();
    else SlowEngine::last()->fail();
    platform::MainLoop::shared().drainMain();
    EXPECT_TRUE(page->loadingView->isHidden());
    // The default engine is restored and the page taken off the screen, so the next round and
    // later tests start without this one's engine.
    platform::WebView::setBackendFactory(nullptr);
    page->view()->removeFromSuperview();
  }
}

}  // namespace
}  // namespace detailtest
