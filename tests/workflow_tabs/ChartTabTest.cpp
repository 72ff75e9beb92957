// The chart tab of a process screen against the demo server: the request
// it sends (once per screen), the loading text on the clock, the zoom, the
// failures that let the next choice ask again, the expired session mended
// by the one recovery, a request that outlives a switch of tabs, and the
// step popups it slides up.
#include <gtest/gtest.h>

#include "core/ServerCall.h"
#include "platform/base/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "server/ServerTypes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflow_tabs/ChartFixture.h"

namespace charttest {
namespace {

using nimbra::server::Reply;
using nimbra::server::Request;
using platform::Point;
using platform::Rect;
using platform::Value;

// The tests drive the screen by tab index: 0 is the form and 1 the chart. A typical run opens a
// process, chooses the chart, waits for the reply and then moves the clock past the animation.
// What must be seen while the request runs is read before replied(), because the reply takes the
// loading text away.
class ChartTabTest : public ChartFixture {
 protected:
  // Compares the view's parent with the content view, so it tells whether the tab is on show,
  // whatever the tab holds at the time.
  bool inContent(const std::shared_ptr<Screen>& screen) {
    return chartTab(screen)->view()->superview() == screen->contentView;
  }
  std::string text(const std::shared_ptr<ChartTab>& tab) { return tab->loadLab() ? tab->loadLab()->text() : "<none>"; }
};

TEST_F(ChartTabTest, OneRequestOnTheFormsPathThenTheChartAtSixTenths) {
  auto screen = open("5034");
  ASSERT_TRUE(screen);
  // The path ends in a bare "sessionkey" without a value. The key is put in when the request is
  // sent, which the checks on the sent request confirm.
  ASSERT_EQ(screen->model.answers.process, "/client.do?method=getwfchart&requestid=5034&sessionkey");
  // Clears the record so that the count below starts at the choice of the tab.
  server.clearLog();
  choose(screen, 1);
  auto tab = chartTab(screen);
  ASSERT_TRUE(tab);
  EXPECT_TRUE(inContent(screen));
  ASSERT_TRUE(tab->loadLab()) << "the loading text while the request runs";
  EXPECT_EQ(tab->loadLab()->frame(), Rect(5, 0, 200, 30));
  ASSERT_TRUE(replied());
  auto requests = chartRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].paramOr("requestid"), "5034");
  EXPECT_EQ(requests[0].paramOr("sessionkey"), data().login().resultServerSessionKey());
  // Looks at the raw target as well as the parsed parameter: the key has to follow the bare name
  // that ended the form's path, joined to it by an equals sign.
  EXPECT_NE(requests[0].target.find("&sessionkey=" + data().login().resultServerSessionKey()), std::string::npos)
      << requests[0].target;

  ASSERT_TRUE(tab->flowchart);
  EXPECT_FALSE(tab->loadLab()) << "the text went";
  EXPECT_FALSE(tab->timer());
  EXPECT_EQ(screen->model.markers.processIsLoad, "processIsLoad");
  // The opening zoom has not settled yet, so the width is compared with the scale of the moment.
  // Once the clock has moved on, fixed numbers hold: 760 by 520 at 0.6 gives 456 by 312.
  EXPECT_EQ(tab->flowchart->contentSize().width, 760 * tab->flowchart->zoomScale());
  advance(0.31);
  EXPECT_DOUBLE_EQ(tab->flowchart->zoomScale(), 0.6);
  EXPECT_DOUBLE_EQ(tab->flowchart->contentSize().width, 760 * 0.6);
  EXPECT_DOUBLE_EQ(tab->flowchart->contentSize().height, 520 * 0.6) << "the height came as text";
  EXPECT_EQ(tab->flowchart->chart()->model().nodes().size(), 5u);
  EXPECT_EQ(tab->flowchart->frame(), Rect(0, 0, 320, screen->contentView->bounds().height()));

  // The user zooms, looks at the form, and comes back: the same chart at
  // the same zoom, nothing asked.
  tab->flowchart->setZoomScale(1.2);
  // Held for a comparison by identity: a chart built again with the same content would fail it.
  auto shown = tab->flowchart;
  choose(screen, 0);
  choose(screen, 1);
  ASSERT_TRUE(replied());
  EXPECT_EQ(chartRequests().size(), 1u);
  EXPECT_EQ(tab->flowchart, shown);
  EXPECT_DOUBLE_EQ(tab->flowchart->zoomScale(), 1.2);
  EXPECT_FALSE(tab->loadLab());
  EXPECT_TRUE(inContent(screen));
}

TEST_F(ChartTabTest, ZoomsEndingOutsideTheRestingRangeSpringBack) {
  auto screen = open("5034");
  choose(screen, 1);
  ASSERT_TRUE(replied());
  advance(0.31);
  auto chart = chartTab(screen)->flowchart;
  ASSERT_TRUE(chart);
  // The limits of the scroll view are wider than the range the chart may rest in. A pinch can
  // therefore reach 0.2 without being clamped, and is brought back to 0.5 only after it ends.
  EXPECT_DOUBLE_EQ(chart->minimumZoomScale, 0.1);
  EXPECT_DOUBLE_EQ(chart->maximumZoomScale, 3.0);
  // The tab answers the scroll view's question which view to scale. It must be the chart itself,
  // the same object that is drawn.
  EXPECT_EQ(chartTab(screen)->viewForZooming(*chart), chart->chart());

  chart->setZoomScale(0.2);  // a pinch that ends at 0.2
  EXPECT_DOUBLE_EQ(chart->zoomScale(), 0.2);
  // 0.29 and then 0.02 close in on the 0.3 s from both sides. The scale still reads 0.2 just
  // before the end, so it must not be expected to pass through values in between.
  advance(0.29);
  EXPECT_DOUBLE_EQ(chart->zoomScale(), 0.2) << "it springs back in 0.3 s";
  advance(0.02);
  EXPECT_DOUBLE_EQ(chart->zoomScale(), 0.5);

  // The upper limit is itself a resting scale: 3.0 is still there after more than the 0.3 s of a
  // spring back.
  chart->setZoomScale(3.0);
  advance(0.4);
  EXPECT_DOUBLE_EQ(chart->zoomScale(), 3.0);
}

TEST_F(ChartTabTest, BeforeTheFormNamesTheChartTheTextCyclesAndNothingIsAsked) {
  auto screen = open("5034");
  screen->model.answers.process = "";
  // The empty marker is what separates "the form is still loading" from "the form loaded and named
  // no chart". Left at its loaded value, the same empty path would give the fixed text of the next
  // test and no cycle.
  screen->model.markers.webLoaded = "";  // as before the form's load
  server.clearLog();
  choose(screen, 1);
  auto tab = chartTab(screen);
  ASSERT_TRUE(tab->loadLab());
  // Six samples, 0.3 s apart. The empty text is seen once, at the start; after the longest text
  // the cycle returns to "Loading Data" and not to the empty one.
  const std::string steps[] = {"", "Loading Data", "Loading Data. . .", "Loading Data. . . . . .", "Loading Data",
                               "Loading Data. . ."};
  for (const std::string& step : steps) {
    EXPECT_EQ(text(tab), step.empty() ? "" : platform::localizedString(step));
    advance(0.3);
  }
  EXPECT_TRUE(tab->timer());
  EXPECT_TRUE(chartRequests().empty());
  // The flag has to stay clear here. Were it set without a request, the later choice would take
  // one to be under way and ask for nothing.
  EXPECT_FALSE(tab->chartLoad.isLoadFlowChartData());

  // Once the form has named it, choosing the tab again asks.
  screen->model.answers.process = "/client.do?method=getwfchart&requestid=5034&sessionkey";
  choose(screen, 0);
  EXPECT_FALSE(tab->loadLab()) << "leaving takes the text away";
  choose(screen, 1);
  ASSERT_TRUE(replied());
  EXPECT_EQ(chartRequests().size(), 1u);
  EXPECT_TRUE(tab->flowchart);
}

// A form that loaded without naming a chart never will: the tab said
// "Loading" for ever. It says there is none, asks nothing, and asks as
// soon as a later load of the form names one.
TEST_F(ChartTabTest, AFormThatLoadedWithoutAChartSaysSo) {
  auto screen = open("5034");
  // A precondition of the test: opening the screen has set the marker. With the path then emptied,
  // the tab sees a form that has finished and has no chart to offer.
  ASSERT_EQ(screen->model.markers.webLoaded, "webLoaded");
  screen->model.answers.process = "";
  server.clearLog();
  choose(screen, 1);
  auto tab = chartTab(screen);
  ASSERT_TRUE(tab->loadLab());
  EXPECT_FALSE(tab->timer()) << "nothing cycles";
  // Two lines joined by a newline: first the reason, then how to try again.
  EXPECT_EQ(text(tab), platform::localizedString("NoFlowChart") + "\n" +
                           platform::localizedString("The data load failure, point click the title to add load..."));
  // One second would be three steps of the 0.3 s cycle, so an unchanged text shows that nothing is
  // running behind it.
  advance(1);
  EXPECT_EQ(text(tab), platform::localizedString("NoFlowChart") + "\n" +
                           platform::localizedString("The data load failure, point click the title to add load..."));
  EXPECT_TRUE(chartRequests().empty());
  // Draws the whole window at double scale into the sandbox. The check covers only the result of
  // the call; the picture is not compared with anything.
  EXPECT_TRUE(platform::render(*window, nimbra::test::sandboxRoot() + "/chart-none.png", 2));

  screen->model.answers.process = "/client.do?method=getwfchart&requestid=5034&sessionkey";
  choose(screen, 0);
  choose(screen, 1);
  ASSERT_TRUE(replied());
  EXPECT_TRUE(tab->flowchart);
}

TEST_F(ChartTabTest, AReplyAfterTheUserLeftStillBuildsTheChart) {
  auto screen = open("5034");
  server.clearLog();
  // The reply is held back for 0.3 s so that the user can leave while the request is still under
  // way.
  server.setDelay(0.3);
  choose(screen, 1);
  auto tab = chartTab(screen);
  choose(screen, 0);
  // Leaving stops the text and its timer but does not cancel the request. The reply still finds
  // the tab and builds the chart.
  EXPECT_FALSE(tab->loadLab());
  EXPECT_FALSE(tab->timer());
  EXPECT_FALSE(inContent(screen)) << "the tab's view left the content";
  ASSERT_TRUE(replied());
  ASSERT_TRUE(tab->flowchart) << "built into the tab's view all the same";
  EXPECT_EQ(screen->model.markers.processIsLoad, "processIsLoad");
  choose(screen, 1);
  EXPECT_TRUE(inContent(screen));
  EXPECT_FALSE(tab->loadLab());
  // Waits once more before counting, so that a request wrongly sent by the return would be in the
  // record.
  ASSERT_TRUE(replied());
  EXPECT_EQ(chartRequests().size(), 1u);
}

TEST_F(ChartTabTest, ComingBackBeforeTheReplyShowsTheTextAgainWithoutASecondRequest) {
  auto screen = open("5034");
  server.clearLog();
  server.setDelay(0.3);
  choose(screen, 1);
  auto tab = chartTab(screen);
  choose(screen, 0);
  choose(screen, 1);
  // Leaving removed the first label, so the return has to make another. The request still under
  // way is what keeps this choice from asking again.
  ASSERT_TRUE(tab->loadLab()) << "a new loading text";
  EXPECT_TRUE(tab->timer());
  ASSERT_TRUE(replied());
  EXPECT_EQ(chartRequests().size(), 1u);
  EXPECT_TRUE(tab->flowchart);
  // The reply removes the label made on the return, not only the one that stood there when the
  // request was sent.
  EXPECT_FALSE(tab->loadLab());
  EXPECT_FALSE(tab->timer());
}

TEST_F(ChartTabTest, FailuresShowTheTextAndTheNextChoiceAsksAgain) {
  auto screen = open("5034");
  auto tab = chartTab(screen);
  struct Case {
    const char* what;
    std::function<Reply(const Request&)> reply;
  };
  // The replies go wrong in different places: a body that is not JSON, an error the server words
  // itself, no body, JSON of the wrong kind, and a failing status. All must leave the tab in the
  // same state, ready to ask again.
  const Case cases[] = {
      {"an HTML page", [](const Request&) { return Reply::text("<html><body>500</body></html>", "text/html"); }},
      {"error 001", [](const Request&) { return Reply::error("流程图数据读取失败", "001"); }},
      {"an empty body", [](const Request&) { return Reply::text("", "application/json"); }},
      {"a list", [](const Request&) { return Reply::json(Value::array({1, 2})); }},
      {"status 500", [](const Request&) { return Reply::withStatus(500, "down"); }},
  };
  // The record is not cleared in this test, so the count grows by one for each case, from 1 to 5.
  // It starts at 0 because opening the screen asks for no chart.
  size_t asked = 0;
  for (const Case& c : cases) {
    server.onMethod("getwfchart", c.reply);
    choose(screen, 0);
    choose(screen, 1);
    ASSERT_TRUE(replied()) << c.what;
    EXPECT_EQ(chartRequests().size(), ++asked) << c.what << ": the choice asked the server";
    ASSERT_TRUE(tab->loadLab()) << c.what;
    // Why (the failure's words), then the way out.
    const std::string retry = platform::localizedString("The data load failure, point click the title to add load...");
    // The size check demands at least one character of reason. A text of just the newline and the
    // retry line is exactly retry.size() + 1 long and fails.
    EXPECT_TRUE(text(tab).size() > retry.size() + 1 && text(tab).ends_with("\n" + retry)) << c.what << ": " << text(tab);
    // When the server gives its own words they have to come first, so the user reads the real
    // cause.
    if (std::string(c.what) == "error 001") { EXPECT_TRUE(text(tab).starts_with("流程图数据读取失败")) << text(tab); }
    // The label is wider than the 200 of the loading text, as it now holds a reason and the retry
    // line.
    EXPECT_EQ(tab->loadLab()->frame().width(), 296);
    EXPECT_FALSE(tab->timer()) << c.what << ": the text stops";
    EXPECT_FALSE(tab->chartLoad.isLoadFlowChartData()) << c.what;
    EXPECT_EQ(screen->model.markers.processIsLoad, "") << c.what << ": not marked loaded";
    EXPECT_FALSE(tab->flowchart) << c.what << ": no empty chart";
  }

  // No answer at all.
  const std::string port = data().settings().serverPort();
  // Sends the next request to a port where no answer is expected, so the failure comes from the
  // connection and not from a reply. The real port is put back afterwards for the last choice.
  data().settings().setServerPort("1");
  choose(screen, 0);
  choose(screen, 1);
  ASSERT_TRUE(replied());
  data().settings().setServerPort(port);
  ASSERT_TRUE(tab->loadLab());
  EXPECT_FALSE(tab->timer());
  EXPECT_FALSE(tab->chartLoad.isLoadFlowChartData());

  // The server mended: the next choice gets the chart.
  server.clearScripts();
  choose(screen, 0);
  choose(screen, 1);
  ASSERT_TRUE(replied());
  EXPECT_TRUE(tab->flowchart);
  EXPECT_EQ(screen->model.markers.processIsLoad, "processIsLoad");
}

TEST_F(ChartTabTest, AnExpiredSessionIsRenewedAndTheChartComesFromTheReplay) {
  auto screen = open("5034");
  // Copied before the session is closed, because the recovery replaces the key that the login
  // holds.
  const std::string old = data().login().resultServerSessionKey();
  // Only the server forgets the session. The client still holds the old key, so its first request
  // goes out with it and is refused.
  server.demo().closeSession(old);
  server.clearLog();
  choose(screen, 1);
  // One wait covers the refused request, the new login and the replay.
  ASSERT_TRUE(replied());
  const auto requests = chartRequests();
  ASSERT_EQ(requests.size(), 2u) << "the request and its replay";
  EXPECT_EQ(requests[0].paramOr("sessionkey"), old);
  EXPECT_NE(requests[1].paramOr("sessionkey"), old);
  EXPECT_EQ(requests[1].paramOr("sessionkey"), data().login().resultServerSessionKey());
  // A single login shows that the recovery ran once, and the replay's new key shows that it used
  // the result.
  EXPECT_EQ(server.requestsTo("client.do", "login").size(), 1u);
  auto tab = chartTab(screen);
  ASSERT_TRUE(tab->flowchart);
  EXPECT_EQ(tab->flowchart->chart()->model().nodes().size(), 5u);
}

TEST_F(ChartTabTest, EachTappedStepSlidesUpAPopupOverTheScreen) {
  auto screen = open("5034");
  choose(screen, 1);
  ASSERT_TRUE(replied());
  advance(0.31);
  auto tab = chartTab(screen);
  auto chart = tab->flowchart->chart();
  // The centre is given in the chart's own coordinates and converted to the window's, so the tap
  // follows the zoom and the scroll position. The zoom must have settled before a tap, or the step
  // would move from under it.
  auto tapStep = [&](Point centre) { driver.tapAt(chart->convertPoint(centre, nullptr)); };

  tapStep(Point(375, 200));  // the manager's step, under way
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(platform::stringOf(announced[0], "id"), "n3");
  auto shown = popups(screen);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], tab->handleStateVC);
  advance(0.31);
  // The height of the window. The popup starts at 20 and is 568 - 75.5 = 492.5 high, so it ends at
  // 512.5.
  const double H = 568;
  EXPECT_EQ(shown[0]->frame(), Rect(0, 20, 320, H - 75.5)) << "slid up under the status bar";
  ASSERT_EQ(shown[0]->rows().size(), 3u);
  EXPECT_EQ(shown[0]->examinedArr, (std::vector<std::string>{"孙八", "周九", "吴十", "郑一"}));

  // A second announcement while the first popup is open: a new one over it.
  platform::NotificationCenter::defaultCenter().post(nimbra::workflow::notification::kShowNodeInfo, chart.get(),
                                                     nimbra::workflow::Chart::announcement(chart->model().nodes()[3]));
  // The announcement was posted by hand because the first popup now covers the chart, and a tap
  // would land on the popup.
  advance(0.31);
  auto both = popups(screen);
  ASSERT_EQ(both.size(), 2u);
  // The handle moves to the newest popup. The earlier one stays on the screen without it, so code
  // that uses the handle reaches only the top one.
  EXPECT_EQ(both[1], tab->handleStateVC);
  EXPECT_EQ(both[0]->frame(), Rect(0, 20, 320, H - 75.5)) << "the earlier popup stays";
  EXPECT_EQ(both[1]->operatorArr, (std::vector<std::string>{"陈二", "林三", "黄四"}));
  // One from the tap and one posted above; opening a popup announces nothing itself.
  EXPECT_EQ(announced.size(), 2u);

  // Zooming or rendering with a step selected opens nothing more.
  tab->flowchart->setZoomScale(1.0);
  advance(0.4);
  (void)platform::renderToImage(*window, 1);
  EXPECT_EQ(announced.size(), 2u);
  EXPECT_EQ(popups(screen).size(), 2u);
}

TEST_F(ChartTabTest, APopupStaysForTapsOnItsPanelAndLeavesByTheButtonOrTheBand) {
  auto screen = open("5034");
  choose(screen, 1);
  ASSERT_TRUE(replied());
  advance(0.31);
  auto tab = chartTab(screen);
  // Opens the popup straight from the demo data, without a tap on the chart, so that the test
  // depends only on the popup's own handling of taps.
  tab->showNodeInfo(demoChart("5034")["nodes"][2]);
  advance(0.31);
  auto popup = tab->handleStateVC;
  ASSERT_TRUE(popup);
  const Point headerPoint = popup->header->convertPoint(Point(100, 20), nullptr);
  driver.tapAt(headerPoint);
  auto cell = popup->tableView->cellForRow(platform::IndexPath(1, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell);
  // At y 80 the popup's panel begins to take taps; the clear band above it, tapped at y 40 further
  // down, closes the popup.
  driver.tapAt(popup->convertPoint(Point(160, 80), nullptr));  // the panel's top edge
  advance(0.4);
  EXPECT_EQ(popup->superview(), screen->view()) << "still open";

  driver.tap(popup->closeButton);
  // The popup keeps its parent until the slide down has ended. Code that looks for open popups in
  // that time still finds it.
  EXPECT_EQ(popup->superview(), screen->view()) << "on its way down";
  advance(0.29);
  EXPECT_TRUE(popup->superview());
  advance(0.02);
  EXPECT_EQ(popup->superview(), nullptr) << "gone after 0.3 s";

  // A popup that has closed is not used again: the next call makes a new one and the handle
  // follows it.
  tab->showNodeInfo(demoChart("5034")["nodes"][0]);
  advance(0.31);
  auto second = tab->handleStateVC;
  driver.tapAt(second->convertPoint(Point(160, 40), nullptr));  // the band
  advance(0.31);
  EXPECT_EQ(second->superview(), nullptr);
}

}  // namespace
}  // namespace charttest
