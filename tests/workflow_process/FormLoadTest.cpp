// Loading a request's form: the list's prefetched copy, the server through
// the download cache, the loading and failure texts, and what the client
// asks the page after every load.
#include <gtest/gtest.h>

#include "core/NetAccess.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Location.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "server/ServerTypes.h"
#include "core/text/WorkCenterUtility.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ProcessFixture.h"

namespace workflowtest {
namespace {

using platform::Value;
using Scripts = std::vector<std::string>;

// Matched byte for byte in the patched page, so a change of a single quote or space here would let
// the zero counts below pass for nothing.
const std::string kFontLink = "<link href='http://fonts.googleapis.com/css?family=Arvo' rel='stylesheet' type='text/css'>";
const std::string kRemoteScript = "<script src=\"http://ajax.googleapis.com/ajax/libs/jquery/1.6.2/jquery.min.js\"></script>";
// What the patch puts in place of the remote script. Counting it shows that the script was
// replaced and not just removed.
const std::string kServerScript = "<script src=\"/js/libs/jquery-1.6.2.min.js\"></script>";

// Counts the places where `part` starts. The search resumes one character after each hit, so
// overlapping hits count too: "aa" is found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Starts each test with positioning off and an empty request log, so that script lists and request
// counts come from the test's own forms.
class FormLoadTest : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    // No position unless a test gives one.
    platform::LocationSimulator::setServicesEnabled(false);
    // Has to follow the base set-up: requests made there would otherwise stay in the log and count
    // towards the test.
    server.clearLog();
  }
  // Counts the form requests that reached the server. A form answered from a stored copy adds
  // nothing here.
  size_t pageRequests() const { return server.requestsTo("client.do", "getpage").size(); }
};

// Follows one form from the request to the model: the page is patched before it is shown, and the
// answers its scripts give after the load end up in `model.answers`.
TEST_F(FormLoadTest, AFormFromTheServerIsPatchedShownAndReadAfterItsLoad) {
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitLoaded(screen));
  EXPECT_EQ(pageRequests(), 1u);
  const std::string html = screen->menuVC->menuWebView->html();
  EXPECT_EQ(occurrences(html, kFontLink), 0u);
  EXPECT_EQ(occurrences(html, kServerScript), 1u);
  EXPECT_EQ(screen->model.markers.menuIsLoad, "menuIsLoad");
  EXPECT_EQ(screen->model.markers.webLoaded, "webLoaded");
  const auto& a = screen->model.answers;
  EXPECT_EQ(a.operationDict["operations"].size(), 4u);
  EXPECT_EQ(a.isWrite, "true");
  EXPECT_EQ(a.isFormSignature, "false");
  // The phrases are kept as the JSON text the page returned, so they are parsed here before being
  // looked into.
  EXPECT_EQ(platform::parseJson(a.phrases)["phrases"].size(), 3u);
  EXPECT_EQ(platform::parseJson(a.phrases)["phrases"][0]["value"], "同意。");
  EXPECT_EQ(a.process, "/client.do?method=getwfchart&requestid=5034&sessionkey");
  EXPECT_EQ(a.state, "/client.do?method=getwfstatus&requestid=5034");
  EXPECT_FALSE(screen->menuVC->editBtn->isHidden());
  // Both the loading label and the timer that cycles its text must be gone; a timer left behind
  // would go on working for a label no longer there.
  EXPECT_EQ(screen->menuVC->loadLab(), nullptr);
  EXPECT_EQ(screen->menuVC->timer(), nullptr);
}

// Compares the whole script log, so an extra, missing or displaced script fails the test.
TEST_F(FormLoadTest, TheScriptsAfterALoadInTheirOrderWithAndWithoutOperations) {
  const Scripts opening = {"document.open();document.close();", "reloadData();", "document.body.innerHTML;",
                           "hasOperation();"};
  const Scripts operations = {"getOperationList();",     "isMustInputRemark();",     "getRemarkString();",
                              "isFormSignature();",      "getIsAnnexUpload();",      "getSignatureAppendfix();",
                              "getWorkflowPhrases();"};
  // The first page of earlier opinions is asked for after the first load.
  const Scripts closing = {"getRemarkUrl();", "getWfPicUrl();", "getWfStatusUrl();", "submitResult();"};
  struct Case {
    std::string detail;
    bool offersOperations;
  };
  // The page's answer to hasOperation() decides. 5034 offers operations and gets all 4 + 7 + 4 =
  // 15 scripts; 5033 offers none, the middle seven are skipped and 8 remain.
  for (const Case& c : {Case{"5034", true}, Case{"5033", false}}) {
    SCOPED_TRACE(c.detail);
    auto screen = open(addressOf(c.detail));
    ASSERT_TRUE(waitLoaded(screen));
    Scripts expected = opening;
    if (c.offersOperations) expected.insert(expected.end(), operations.begin(), operations.end());
    expected.insert(expected.end(), closing.begin(), closing.end());
    EXPECT_EQ(scripts(screen), expected);
    EXPECT_EQ(screen->menuVC->editBtn->isHidden(), !c.offersOperations);
    // Every load tells the module list; the empty result takes the overlay down.
    EXPECT_EQ(log.named("refreshListByWeb").back().sender, screen.get());
    EXPECT_EQ(log.named("hideLoadingView").back().sender, screen->channel().get());
    // Leaves the first form and empties the log, so that back() in the second round cannot pick up
    // a notification from the first.
    screen->goListView();
    log.clear();
  }
}

TEST_F(FormLoadTest, ASessionEndedInsideThePageClosesTheScreenAndLogsOut) {
  auto screen = open(addressOf("9031"));  // off the list: no user meets it
  // Keeps the web view alive past the screen's closing: menuVC becomes null below, and the script
  // log is still needed after that.
  auto web = screen->menuVC->menuWebView;
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !screen->menuVC; }));
  settle();
  EXPECT_EQ(screen->view()->superview(), nullptr) << "closed";
  ASSERT_EQ(log.count("logout"), 1u);
  EXPECT_EQ(log.count("refreshListByWeb"), 0u) << "the list is left alone";
  // The page's words are the reason the login screen gives.
  ASSERT_TRUE(nimbra::test::waitFor([] { return !platform::AlertView::shownMessages().empty(); }));
  EXPECT_EQ(platform::AlertView::shownMessages(), std::vector<std::string>{"会话已过期，请重新登录"});
  // The page's text is read before hasOperation(), so an ended session stops the sequence there
  // and no further question goes to the page.
  EXPECT_EQ(web->scriptLog().back(), "document.body.innerHTML;") << "nothing after";
  EXPECT_EQ(screen->menuVC, nullptr);
}

TEST_F(FormLoadTest, APrefetchedFormIsShownWithoutARequestAndPatchedEverywhere) {
  // Link and script stand once in the head and once in the body, so a patch that stopped at the
  // first hit would leave one of each behind.
  auto page = "<html><head>" + kFontLink + kRemoteScript + "</head><body>" + kFontLink + kRemoteScript +
              "<p>prefetched</p></body></html>";
  // Stored before the screen opens, because the form looks for the copy while opening. The key
  // must match the one built for form 5034, or the form would come from the server and the request
  // count would be 1.
  ASSERT_TRUE(nimbra::NetAccess::globalCache()->setString(page, "page_g1_1_1_5034_1").ok());
  auto screen = open(addressOf("5034"));
  EXPECT_EQ(screen->menuVC->loadLab(), nullptr) << "no loading text";
  ASSERT_TRUE(waitLoaded(screen));
  EXPECT_EQ(pageRequests(), 0u);
  const std::string html = screen->menuVC->menuWebView->html();
  EXPECT_NE(html.find("prefetched"), std::string::npos);
  EXPECT_EQ(occurrences(html, kFontLink), 0u);
  EXPECT_EQ(occurrences(html, kRemoteScript), 0u);
  // One for each remote script replaced.
  EXPECT_EQ(occurrences(html, kServerScript), 2u);
}

TEST_F(FormLoadTest, ASecondOpenPastTheCacheTimeAsksWhetherTheFormChanged) {
  auto first = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(first));
  first->goMainView();
  // Within the cache time the stored copy answers.
  auto second = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(second));
  // Two opens, one request: the second was answered from the cache.
  EXPECT_EQ(pageRequests(), 1u);
  second->goMainView();

  // Moves the simulated clock beyond the cache time without waiting, so the third open has to ask
  // the server again.
  platform::Clock::advance(31);
  auto third = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(third));
  const auto asked = server.requestsTo("client.do", "getpage");
  ASSERT_EQ(asked.size(), 2u);
  // The count alone would also fit a plain new download; the If-None-Match header shows that the
  // stored copy's tag was sent along.
  EXPECT_TRUE(asked[1].header("If-None-Match").has_value()) << "revalidated";
  EXPECT_NE(third->menuVC->menuWebView->html().find("客户拜访差旅"), std::string::npos) << "the stored copy, confirmed";
}

TEST_F(FormLoadTest, TheLoadingTextCyclesOnTheClockAndAFailureSaysSo) {
  // The server answers "001": no page, and the loading text ends in the
  // failure text (it used to run on for ever).
  server.on("client.do", "getpage", [](const nimbra::server::Request&) {
    nimbra::server::Reply reply = nimbra::server::Reply::error("表单不可用", "001");
    // Holds the failure back so that the label is still cycling while its texts are sampled.
    reply.delay = 0.5;
    return reply;
  });
  auto screen = open(addressOf("5034"));
  auto label = screen->menuVC->loadLab();
  ASSERT_TRUE(label);
  std::vector<std::string> shown;
  for (int step = 0; step < 4; ++step) {
    platform::Clock::advance(0.3);
    // Runs what the advance made due, so the label is read after its change and not before.
    platform::MainLoop::shared().drainMain();
    shown.push_back(label->text());
  }
  // Three texts in turn, so the fourth sample is the first text again and proves the wrap.
  EXPECT_EQ(shown, (std::vector<std::string>{platform::localizedString("Loading Data"),
                                             platform::localizedString("Loading Data. . ."),
                                             platform::localizedString("Loading Data. . . . . ."),
                                             platform::localizedString("Loading Data")}));
  // An answered call may still have its result queued for the main loop, hence the drain before
  // the label is read.
  ASSERT_TRUE(nimbra::test::waitFor([] { return nimbra::ServerCall::shared().pending() == 0; }));
  platform::MainLoop::shared().drainMain();
  ASSERT_TRUE(screen->menuVC->loadLab());
  // The server's reason, then the way out.
  EXPECT_EQ(screen->menuVC->loadLab()->text(),
            "表单不可用\n" + platform::localizedString("The data load failure, point click the title to add load..."));
  EXPECT_EQ(screen->menuVC->loadLab()->frame().width(), 300);
  EXPECT_GT(screen->menuVC->loadLab()->frame().height(), 30) << "both lines are shown";
  EXPECT_EQ(screen->menuVC->timer(), nullptr);
  // Stays empty after a failure, which sets the failed form apart from a loaded one.
  EXPECT_EQ(screen->model.markers.menuIsLoad, "");

  // As the text says, a tap on the title loads the form again.
  server.clearScripts();
  // The scripted failure has been removed, so this request gets the real form. On a loaded form
  // the same tap opens the tab list instead.
  screen->titleTapped();
  ASSERT_TRUE(waitLoaded(screen));
  EXPECT_EQ(screen->model.markers.menuIsLoad, "menuIsLoad");
  EXPECT_EQ(screen->menuVC->loadLab(), nullptr);
}

TEST_F(FormLoadTest, AGivenFormAddressIsEscapedOnceAndItsEscapesStay) {
  // The new-process picker hands over its keyword already escaped in GB 18030.
  const std::string given = server.url("client.do?method=getpage&module=1&scope=1&detailid=5034&sessionkey=" +
                                       data().login().resultServerSessionKey() + "&keyword=%D6%D0 x");
  // No list entry is passed, just the address, so the form has to be requested from the address as
  // it was given.
  auto screen = open(Value(), given);
  ASSERT_TRUE(waitLoaded(screen));
  const auto asked = server.requestsTo("client.do", "getpage");
  ASSERT_EQ(asked.size(), 1u);
  // Decoded once, %D6%D0 gives the two bytes D6 D0. Had its percent signs been escaped again, the
  // server would read the literal text "%D6%D0 x". The raw space, which does need escaping,
  // arrives as a space.
  EXPECT_EQ(asked[0].paramOr("keyword"), "\xD6\xD0 x");
  EXPECT_EQ(screen->model.webURL(), given) << "kept as given";
}

TEST_F(FormLoadTest, ThePositionGoesToTheFormOnlyAfterAFix) {
  platform::LocationSimulator::setServicesEnabled(true);
  platform::LocationSimulator::setAuthorizationAnswer(platform::AuthorizationStatus::AuthorizedAlways);
  // Services are on and permission is granted, so the missing fix is the one reason left for
  // sending no position.
  platform::LocationSimulator::setPosition(std::nullopt);
  auto screen = open(addressOf("5033"));
  ASSERT_TRUE(waitLoaded(screen));
  for (const auto& s : scripts(screen)) EXPECT_EQ(s.find("doSaveBlog"), std::string::npos) << "no fix, no position";

  // A fix: the next load sends it, GCJ-02, longitude first.
  const platform::Location fix{{39.9, 116.4}};
  // Hands the fix straight to the form tab, as the location manager would.
  screen->menuVC->didUpdateToLocation(*platform::LocationManager::make(), fix, std::nullopt);
  // Clears the first load's scripts, so that the positions in the log below count from the reload.
  screen->menuVC->menuWebView->clearScriptLog();
  screen->menuVC->menuWebView->reload();
  ASSERT_TRUE(waitLoaded(screen));
  // The expected value is built from the shifted coordinates and the same simulated clock. Sending
  // the raw 39.9 and 116.4 would not match it.
  const auto mars = nimbra::WorkCenterUtility::transformToMars({39.9, 116.4});
  const std::string value = nimbra::workflow::positionValue(platform::Clock::now(), mars.latitude, mars.longitude);
  const Scripts log = scripts(screen);
  // Stops the test before log[1] could read past the end of a short list.
  ASSERT_GE(log.size(), 3u);
  // The position goes in second, right after the document.open() script, in the place reloadData()
  // has when there is no fix.
  EXPECT_EQ(log[1], "doSaveBlog('" + value + "');");
}

}  // namespace
}  // namespace workflowtest
