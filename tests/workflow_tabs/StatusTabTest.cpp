// The status tab against the demo server: the request on the form's path,
// the filter bar in flow order with the request's node selected, "All",
// the bar of a long flow, the failures that let the next choice ask again;
// the status table's two parts; and the switching between the real tabs.
#include <gtest/gtest.h>

#include "core/ServerCall.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "server/ServerTypes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflow_tabs/ChartFixture.h"
#include "workflow/status/CustomTableView.h"

namespace charttest {
namespace {

using nimbra::workflow::CustomTableView;
using nimbra::workflow::StateViewController;
using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Value;

// Adds the readers the status tests share. Tab 2 is the status and tab 3 the attachments. Which of
// the two loaded last is kept in one marker of the screen, so several tests pass through tab 3 to
// make the status load again.
class StatusTabTest : public ChartFixture {
 protected:
  std::vector<nimbra::test::RecordedRequest> statusRequests() const {
    return server.requestsTo("client.do", "getwfstatus");
  }
  // The labels from left to right. "All" comes first, so node n has the label n + 1.
  static std::vector<std::string> labels(const std::shared_ptr<StateViewController>& tab) {
    std::vector<std::string> out;
    for (const auto& l : tab->labelArray) out.push_back(l->text());
    return out;
  }
  static std::vector<std::string> users(const std::vector<Value>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(platform::stringOf(r, "username"));
    return out;
  }
  // Compares exactly and leaves out the alpha; this works for white because its parts are whole
  // ones.
  static bool white(const Color& c) { return c.r == 1 && c.g == 1 && c.b == 1; }
};

TEST_F(StatusTabTest, TheBarInFlowOrderWithTheRequestsNodeSelected) {
  auto screen = open("5034");
  // Unlike the chart's path this one does not end in "sessionkey", so there is no place for a key
  // to be filled in.
  ASSERT_EQ(screen->model.answers.state, "/client.do?method=getwfstatus&requestid=5034");
  server.clearLog();
  choose(screen, 2);
  auto tab = statusTab(screen);
  ASSERT_TRUE(tab);
  ASSERT_TRUE(tab->loadLab());
  ASSERT_TRUE(replied());
  const auto requests = statusRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].paramOr("requestid"), "5034");
  EXPECT_FALSE(requests[0].param("sessionkey")) << "the status page takes no key";

  EXPECT_EQ(labels(tab), (std::vector<std::string>{platform::localizedString("All"), "申请人", "经理审批", "财务审核"}));
  // The index counts nodes and the bar counts "All" as well, so node 1 is label 2 in the checks
  // below.
  EXPECT_EQ(tab->statusLoad.index(), 1);
  EXPECT_TRUE(white(tab->labelArray[2]->textColor())) << "the marked node, white";
  EXPECT_FALSE(white(tab->labelArray[1]->textColor()));
  // The background takes the place and width of the chosen label but the full 50 of the bar's
  // height.
  EXPECT_EQ(tab->activeImgView->frame(), Rect(tab->labelArray[2]->frame().minX(), 0, tab->labelArray[2]->frame().width(), 50));
  // The first load already applies the filter of the selected node: three rows, and not the five
  // of the whole reply.
  EXPECT_EQ(users(tab->contentArray), (std::vector<std::string>{"赵六", "钱七", "孙八"}));
  ASSERT_TRUE(tab->table);
  EXPECT_EQ(tab->table->dataArray().size(), 3u);
  // The table's area starts at 60, below the bar, and takes the rest of the view's height.
  EXPECT_EQ(tab->backView->frame(), Rect(0, 60, 320, tab->view()->bounds().height() - 60));
  EXPECT_FALSE(tab->loadLab());
  EXPECT_FALSE(tab->timer());
  EXPECT_EQ(screen->model.markers.stateIsLoad, "stateIsLoad");

  // Label widths: 85, or the text on one line plus 15; 3 apart.
  double x = 0;
  // Walks the bar with a running left edge. "All" runs from 0 to 85, so the next label starts at
  // 88.
  for (const auto& label : tab->labelArray) {
    const double text = platform::measureText(label->text(), platform::Font::systemFont(15)).width;
    EXPECT_DOUBLE_EQ(label->frame().minX(), x) << label->text();
    // "All" is fixed at 85 whatever its translation measures. The other labels grow with their
    // text in the 15 point font.
    EXPECT_DOUBLE_EQ(label->frame().width(), label->tag() == 0 ? 85 : (text > 85 ? text + 15 : 85)) << label->text();
    x = label->frame().maxX() + 3;
  }

  // "All": every row, node after node; the background moves in 0.15 s.
  driver.tap(tab->labelArray[0]);
  // The rows and the text colours change with the tap itself; only the background needs time. That
  // is why these checks come before the clock moves.
  EXPECT_EQ(users(tab->contentArray), (std::vector<std::string>{"李四", "赵六", "钱七", "孙八", "王五"}));
  EXPECT_TRUE(white(tab->labelArray[0]->textColor()));
  EXPECT_FALSE(white(tab->labelArray[2]->textColor()));
  advance(0.16);
  EXPECT_EQ(tab->activeImgView->frame(), Rect(0, 0, 85, 50));
  // One row of the first node, three of the second and one of the third: the table received the
  // same rows as the filter.
  EXPECT_EQ(tab->table->dataArray().size(), 5u);

  driver.tap(tab->labelArray[3]);
  EXPECT_EQ(users(tab->contentArray), (std::vector<std::string>{"王五"}));
}

TEST_F(StatusTabTest, ALongFlowStartsAtItsEndAndEqualStepsAreAllKept) {
  auto screen = open("5034");
  // The path is changed by hand, so the open screen loads another request's flow without being
  // opened again.
  screen->model.answers.state = "/client.do?method=getwfstatus&requestid=5092";
  choose(screen, 2);
  ASSERT_TRUE(replied());
  auto tab = statusTab(screen);
  // Twelve nodes and "All". Label 8 is therefore node 7, the index checked below.
  ASSERT_EQ(tab->labelArray.size(), 13u);
  EXPECT_EQ(tab->labelArray[8]->text(), "总监审批");
  EXPECT_EQ(tab->statusLoad.index(), 7);
  const double content = tab->topBar->contentSize().width;
  // Has to hold before the offset means anything: a bar no wider than the screen would have no end
  // to start at.
  EXPECT_GT(content, 320);
  EXPECT_DOUBLE_EQ(tab->topBar->contentOffset().x, content - 320) << "the bar starts at its end";

  // A later load of a shorter flow without a mark: the stale 7 becomes 0.
  screen->model.answers.state = "/client.do?method=getwfstatus&requestid=5093";
  choose(screen, 0);
  // The attachments tab overwrites the shared marker. Without this stop the status would still
  // count as loaded and the new path would not be asked for.
  choose(screen, 3);
  choose(screen, 2);
  ASSERT_TRUE(replied());
  EXPECT_EQ(labels(tab), (std::vector<std::string>{platform::localizedString("All"), "发起", "会签甲", "会签乙"}));
  EXPECT_EQ(tab->statusLoad.index(), 0);
  EXPECT_EQ(users(tab->contentArray), (std::vector<std::string>{"吴十"}));
  // A short bar may be narrower than the screen, and the offset must then be 0 and not negative.
  EXPECT_DOUBLE_EQ(tab->topBar->contentOffset().x, std::max(0.0, tab->topBar->contentSize().width - 320));

  // Without "rowNum": reply order.
  screen->model.answers.state = "/client.do?method=getwfstatus&requestid=5033";
  choose(screen, 3);
  choose(screen, 2);
  ASSERT_TRUE(replied());
  EXPECT_EQ(labels(tab), (std::vector<std::string>{platform::localizedString("All"), "提交采购", "行政审批"}));
}

TEST_F(StatusTabTest, FailuresShowTheTextAndTheNextChoiceAsksAgain) {
  auto screen = open("5034");
  auto tab = statusTab(screen);
  server.clearLog();
  size_t asked = 0;
  // Both ids lead to a failed load on the demo server. Each is chosen twice, so the count runs
  // from 1 to 4 over the loop.
  for (const char* id : {"5090", "5091"}) {
    screen->model.answers.state = std::string("/client.do?method=getwfstatus&requestid=") + id;
    choose(screen, 0);
    choose(screen, 2);
    ASSERT_TRUE(replied());
    EXPECT_EQ(statusRequests().size(), ++asked) << id;
    ASSERT_TRUE(tab->loadLab()) << id;
    // Why, then the way out.
    const std::string shown = tab->loadLab()->text();
    const std::string retry = platform::localizedString("The data load failure, point click the title to add load...");
    // More than the newline and the retry line are needed, so a failure without a reason does not
    // pass.
    EXPECT_TRUE(shown.size() > retry.size() + 1 && shown.ends_with("\n" + retry)) << id << ": " << shown;
    EXPECT_EQ(tab->loadLab()->frame().width(), 300);
    EXPECT_FALSE(tab->timer());
    EXPECT_EQ(screen->model.markers.stateIsLoad, "") << id;
    // A failed load leaves no filter labels behind that could be tapped without rows.
    EXPECT_TRUE(tab->labelArray.empty()) << id;
    // The next choice asks the server again: the failed reply is no copy
    // kept to answer it.
    choose(screen, 0);
    choose(screen, 2);
    ASSERT_TRUE(replied());
    EXPECT_EQ(statusRequests().size(), ++asked) << id << ": the second choice asked the server";
    EXPECT_EQ(screen->model.markers.stateIsLoad, "") << id;
  }
  // No answer at all.
  const std::string port = data().settings().serverPort();
  // No answer is expected on this port, so the load fails without any reply to read. The old port
  // is put back before the last load needs it.
  data().settings().setServerPort("1");
  choose(screen, 0);
  choose(screen, 2);
  ASSERT_TRUE(replied());
  data().settings().setServerPort(port);
  ASSERT_TRUE(tab->loadLab());
  EXPECT_FALSE(tab->timer());

  screen->model.answers.state = "/client.do?method=getwfstatus&requestid=5034";
  choose(screen, 0);
  choose(screen, 2);
  ASSERT_TRUE(replied());
  // "All" and the three nodes: the earlier failures leave nothing that stops a good load.
  EXPECT_EQ(tab->labelArray.size(), 4u);
  EXPECT_EQ(screen->model.markers.stateIsLoad, "stateIsLoad");

  // No path before the form has loaded: the text cycles and nothing is
  // asked.
  server.clearLog();
  screen->model.answers.state = "";
  // With the marker empty the form counts as still loading, so the missing path is a reason to
  // wait and not yet a failure.
  screen->model.markers.webLoaded = "";
  // The load before this one succeeded, so the way leads through the attachments tab to clear the
  // loaded marker. From the form alone the tab would keep its finished bar.
  choose(screen, 3);
  choose(screen, 2);
  ASSERT_TRUE(tab->loadLab());
  EXPECT_EQ(tab->loadLab()->text(), "");
  advance(0.3);
  EXPECT_EQ(tab->loadLab()->text(), platform::localizedString("Loading Data"));
  advance(0.3);
  EXPECT_EQ(tab->loadLab()->text(), platform::localizedString("Loading Data. . ."));
  EXPECT_TRUE(statusRequests().empty());

  // A form that loaded without naming its status never will: the tab says
  // so at once instead of loading for ever, and asks nothing.
  screen->model.markers.webLoaded = "webLoaded";
  // Going by the form is enough this time, since no load has succeeded after the attachments were
  // shown.
  choose(screen, 0);
  choose(screen, 2);
  ASSERT_TRUE(tab->loadLab());
  EXPECT_FALSE(tab->timer());
  EXPECT_EQ(tab->loadLab()->text(), platform::localizedString("NoProcessStatus") + "\n" +
                                        platform::localizedString("The data load failure, point click the title to add load..."));
  EXPECT_TRUE(statusRequests().empty());
}

TEST_F(StatusTabTest, TheTableColoursItsWorkModesAndKeepsItsPartsLevel) {
  std::vector<Value> rows;
  for (int i = 0; i < 12; ++i)
    rows.push_back(Value{{"username", "员工" + std::to_string(i)}, {"status", "批准"}, {"intervel", "1天"},
                         {"receivingTime", "2026-12-01 09:12:40"}, {"operateTime", "2026-12-02 11:30:45"}});
  rows[0]["color"] = "3366CC";
  rows[1]["color"] = "#3366CC";
  rows[2]["color"] = "zz12xy";
  auto table = CustomTableView::make(rows, platform::Size(320, 300));
  window->addSubview(table);
  // Lays the parts out now, so that the frames and offsets read below do not wait for the next
  // drawing.
  table->layoutIfNeeded();

  // Builds the right part of a single row straight from its data. Its first label is the work
  // mode, followed by the time consumed and the time received, so the order of the subviews
  // matters to this test.
  auto statusColour = [&](int row) {
    auto view = CustomTableView::rightRowView(rows[static_cast<size_t>(row)], 320);
    return std::dynamic_pointer_cast<platform::Label>(view->subviews()[0])->textColor();
  };
  for (int row : {0, 1}) {
    EXPECT_NEAR(statusColour(row).r, 0.2, 1e-9);
    EXPECT_NEAR(statusColour(row).g, 0.4, 1e-9);
    EXPECT_NEAR(statusColour(row).b, 0.8, 1e-9);
  }
  // The default is read from a fresh label and not written as a number, so the check follows the
  // label if its default changes.
  const Color plain = std::make_shared<platform::Label>()->textColor();
  EXPECT_EQ(statusColour(2), plain) << "a bad colour keeps the default";
  EXPECT_EQ(statusColour(3), plain) << "no colour keeps the default";
  auto times = CustomTableView::rightRowView(rows[0], 320)->subviews();
  EXPECT_EQ(std::dynamic_pointer_cast<platform::Label>(times[1])->numberOfLines(), 1) << "the time consumed";
  // Zero lines means no limit, so the long date and time can wrap; the time consumed is held to
  // one line.
  EXPECT_EQ(std::dynamic_pointer_cast<platform::Label>(times[2])->numberOfLines(), 0) << "received wraps";

  EXPECT_EQ(table->leftScrollView->frame(), Rect(0, 0, 80, 300));
  // The operators take 80 of the 320 and the values the other 240. The table inside is 320 wide,
  // so it can be moved sideways by 320 - 240 = 80.
  EXPECT_EQ(table->rightScrollView->frame(), Rect(80, 0, 240, 300));
  EXPECT_EQ(table->rightTableView->frame(), Rect(0, 0, 320, 300));

  // The parts follow each other both ways. A part that is moved to follow must not push the first
  // one back, or the offsets set here would not hold.
  table->leftTableView->setContentOffset(Point(0, 120));
  EXPECT_EQ(table->rightTableView->contentOffset(), Point(0, 120));
  table->rightTableView->setContentOffset(Point(0, 60));
  EXPECT_EQ(table->leftTableView->contentOffset(), Point(0, 60));
  // 80 is the furthest sideways position, and it moves the values only.
  table->rightScrollView->setContentOffset(Point(80, 0));
  EXPECT_EQ(table->leftScrollView->contentOffset(), Point(0, 0)) << "the operators stay";

  // The table passed in says which part was tapped; the same row is then selected in the other
  // one.
  table->didSelectRow(*table->leftTableView, platform::IndexPath(2, 0));
  ASSERT_TRUE(table->rightTableView->indexPathForSelectedRow());
  EXPECT_EQ(*table->rightTableView->indexPathForSelectedRow(), platform::IndexPath(2, 0));
  table->didSelectRow(*table->rightTableView, platform::IndexPath(4, 0));
  EXPECT_EQ(*table->leftTableView->indexPathForSelectedRow(), platform::IndexPath(4, 0));

  platform::Screen::setSize(375, 667);
  auto wide = CustomTableView::make(rows, platform::Size(375, 300));
  // On a screen of 375 the rest beside the operators would be 295, but the value area keeps its
  // fixed 240.
  EXPECT_EQ(wide->rightScrollView->frame().width(), 240) << "the value area stays 240 wide";
}

TEST_F(StatusTabTest, SwitchingBetweenTheRealTabs) {
  auto screen = open("5034");
  server.clearLog();
  // Status, attachments, status: the status loads again with a fresh bar.
  choose(screen, 2);
  ASSERT_TRUE(replied());
  auto tab = statusTab(screen);
  // Keeps the old bar alive after the tab lets go of it, so it can be compared with the new one
  // and asked for its parent.
  auto firstBar = tab->topBar;
  ASSERT_TRUE(firstBar);
  choose(screen, 3);
  // The marker belongs to both tabs, and the attachments overwrite the status's entry. That is
  // what makes the next choice of the status load again.
  EXPECT_EQ(screen->model.markers.stateIsLoad, "attachmentIsLoad");
  choose(screen, 2);
  ASSERT_TRUE(replied());
  // Loaded again (within the cache time the run's stored reply answers).
  EXPECT_NE(tab->topBar, firstBar);
  EXPECT_EQ(screen->model.markers.stateIsLoad, "stateIsLoad");
  EXPECT_EQ(firstBar->superview(), nullptr) << "the old bar went";

  // The chart still loading, then status: the chart's text and view go;
  // the chart again: a new text, no second request.
  server.setDelay(0.3);
  choose(screen, 1);
  auto chart = chartTab(screen);
  ASSERT_TRUE(chart->loadLab());
  choose(screen, 2);
  // The status takes away the chart's text and view, but the chart's request goes on; the return
  // therefore shows a text and sends nothing.
  EXPECT_FALSE(chart->loadLab());
  EXPECT_EQ(chart->view()->superview(), nullptr);
  choose(screen, 1);
  EXPECT_TRUE(chart->loadLab());
  ASSERT_TRUE(replied());
  // The record was cleared at the start of the test, so this counts both choices of the chart
  // together.
  EXPECT_EQ(chartRequests().size(), 1u);

  // The attachment list is never stopped; index 4 only closes the list.
  choose(screen, 3);
  auto attachments = attachmentsTab(screen)->view();
  choose(screen, 2);
  // The attachments' view keeps its place in the content while the status is chosen, where the
  // chart's view is taken out. Code that looks for the current tab cannot go by the parent alone.
  EXPECT_EQ(attachments->superview(), screen->contentView);
  server.clearLog();
  screen->resetItemLabel(4);
  // Counts requests of every kind, so closing the list must not reload any tab.
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace charttest
