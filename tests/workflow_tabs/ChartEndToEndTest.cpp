// A person after login, with a finger: a request from the pending list, the
// flow chart from the title's tab list, a step tapped for its people, the
// popup closed, the form and the chart again without a second request. The
// screens on the way are kept as PNGs (NIMBRA_RENDER_DIR, else the test's
// sandbox).
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/ListView.h"
#include "home/MainView.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "tests/support/FormPageScripts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflow_tabs/ChartFixture.h"
#include "home/ProcessScreens.h"

namespace charttest {
namespace {

using nimbra::LeftViewController;
using nimbra::ListView;
using nimbra::MainView;
using platform::Image;
using platform::Point;

Image::Ptr keep(platform::View& view, const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  const std::string path = platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
  EXPECT_TRUE(platform::render(view, path, 2));
  return platform::renderToImage(view, 2);
}

platform::RGBA8 at(const Image& img, double x, double y) {
  return img.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2));
}

class ChartEndToEndTest : public ChartFixture {
 protected:
  // Taps the title, then the entry `name` of its tab list.
  void chooseInTitleList(const std::shared_ptr<Screen>& screen, const std::string& name) {
    driver.tap(screen->titleBtn);
    advance();
    ASSERT_TRUE(screen->popOverview && screen->popOverview->tableView);
    auto table = screen->popOverview->tableView;
    const auto& entries = screen->popOverview->groupArr;
    for (size_t row = 0; row < entries.size(); ++row) {
      if (entries[row] != platform::localizedString(name)) continue;
      auto cell = table->cellForRow(platform::IndexPath(static_cast<int>(row), 0));
      ASSERT_TRUE(cell);
      driver.tap(cell);
      advance();
      return;
    }
    FAIL() << "no entry " << name;
  }
};

TEST_F(ChartEndToEndTest, FromTheListToAStepsPeopleAndBack) {
  ASSERT_TRUE(idle());
  ASSERT_TRUE(tapBarButton(1));
  advance();
  driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag));
  settle();
  auto hub = centre<MainView>();
  ASSERT_TRUE(hub);
  auto list = std::dynamic_pointer_cast<ListView>(hub->listView());
  ASSERT_TRUE(list);
  ASSERT_GE(list->data().size(), 2u);
  ASSERT_EQ(platform::stringOf(list->data()[1], "id"), "5034");
  advance();
  driver.tap(list->theTable()->cellForRow(platform::IndexPath(1, 0)));
  advance(0.1);
  ASSERT_FALSE(nimbra::ProcessScreens::shared().shown().empty());
  auto screen = std::dynamic_pointer_cast<Screen>(nimbra::ProcessScreens::shared().shown().back());
  ASSERT_TRUE(screen);
  nimbra::test::answerFormScripts(screen->menuVC->menuWebView);
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    return nimbra::ServerCall::shared().pending() == 0 && !screen->menuVC->menuWebView->isLoading() &&
           !screen->menuVC->menuWebView->currentURL().empty();
  }));
  advance();
  server.clearLog();

  chooseInTitleList(screen, "Flow Chart");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(replied());
  advance(0.31);
  ASSERT_EQ(chartRequests().size(), 1u);
  EXPECT_EQ(chartRequests()[0].paramOr("requestid"), "5034");
  auto tab = chartTab(screen);
  ASSERT_TRUE(tab && tab->flowchart);
  EXPECT_DOUBLE_EQ(tab->flowchart->zoomScale(), 0.6);
  EXPECT_EQ(screen->titleBtn->currentTitle().value_or(""), platform::localizedString("Flow Chart"));
  auto looks = keep(*window, "workflow-chart-e2e-0.6");
  // The passed line into the first step at zoom 0.6, under the title bar.
  const Point red = tab->flowchart->chart()->convertPoint(Point(125, 135), nullptr);
  const auto p = at(*looks, red.x, red.y);
  EXPECT_GT(p.r, 180);
  EXPECT_LT(p.g, 120);

  // The manager's step.
  driver.tapAt(tab->flowchart->chart()->convertPoint(Point(375, 200), nullptr));
  advance(0.31);
  auto popup = tab->handleStateVC;
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->superview(), screen->view());
  EXPECT_EQ(popup->notOperatorArr, (std::vector<std::string>{"赵六", "钱七"}));
  EXPECT_EQ(popup->examinedArr, (std::vector<std::string>{"孙八", "周九", "吴十", "郑一"}));
  EXPECT_EQ(popup->operatorArr, (std::vector<std::string>{"王五"}));
  keep(*window, "workflow-chart-e2e-popup");
  driver.tap(popup->closeButton);
  advance(0.31);
  EXPECT_EQ(popup->superview(), nullptr);

  chooseInTitleList(screen, "Process Form");
  chooseInTitleList(screen, "Flow Chart");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(replied());
  EXPECT_EQ(chartRequests().size(), 1u) << "the chart is not fetched again";
  EXPECT_DOUBLE_EQ(tab->flowchart->zoomScale(), 0.6);
}

TEST_F(ChartEndToEndTest, TheDemoChartAndItsPopups) {
  auto screen = open("5034");
  choose(screen, 1);
  ASSERT_TRUE(replied());
  advance(0.31);
  auto tab = chartTab(screen);
  ASSERT_TRUE(tab->flowchart);
  keep(*window, "workflow-chart-0.6");
  tab->flowchart->setZoomScale(1.0);
  advance(0.4);
  auto full = keep(*window, "workflow-chart-1.0");
  // At zoom 1 the waiting finance step is off to the right; the start's
  // done ellipse shows green at its left edge (85, 85) under the title.
  const Point green = tab->flowchart->chart()->convertPoint(Point(85.5, 85), nullptr);
  const auto p = at(*full, green.x, green.y);
  EXPECT_LT(p.r, 150);
  EXPECT_GT(p.g, 120);

  const std::pair<int, const char*> steps[] = {{4, "waiting"}, {2, "active"}, {1, "done"}};
  for (auto [index, name] : steps) {
    tab->showNodeInfo(demoChart("5034")["nodes"][index]);
    advance(0.31);
    keep(*window, std::string("workflow-chart-popup-") + name);
    tab->handleStateVC->goProcessVC();
    advance(0.31);
  }
}

}  // namespace
}  // namespace charttest
