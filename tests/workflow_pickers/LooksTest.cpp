// The two pickers as they look on a 320 × 568 window: the new-process
// picker with a type open and with a search result, the alert settings with
// mixed ticks and while saving. Each is kept as a PNG (NIMBRA_RENDER_DIR,
// else the test's sandbox).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/Files.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Render.h"
#include "server/DemoNewProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflow_pickers/PickerFixture.h"

namespace pickertest {
namespace {

using platform::Image;
using platform::RGBA8;

Image::Ptr keep(platform::View& view, const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  const std::string path = platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
  EXPECT_TRUE(platform::render(view, path, 2));
  return platform::renderToImage(view, 2);
}

RGBA8 at(const Image& img, double x, double y) { return img.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); }
bool near(RGBA8 p, int r, int g, int b, int tol = 14) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

class PickerLooksTest : public PickerFixture {};

TEST_F(PickerLooksTest, NewProcessPickerWithATypeOpenAndASearchResult) {
  auto picker = presentPicker();
  ASSERT_TRUE(picker);
  tapRow(picker->tableView, 1);
  advance(1);
  auto open = keep(*window, "picker-type-open");
  EXPECT_TRUE(near(at(*open, 160, 10), 1, 122, 253)) << "the status strip";
  // The separator of a workflow row starts at 40, a type row's at 10.
  const double tableTop = picker->tableView->frame().minY();
  EXPECT_TRUE(near(at(*open, 20, tableTop + 2 * 44 + 43.6), 255, 255, 255)) << "no line under a workflow at 20";
  EXPECT_TRUE(near(at(*open, 20, tableTop + 44 + 43.6), 212, 212, 212, 30)) << "a type's line from 10";

  type(picker, "出差", true);
  ASSERT_TRUE(idle());
  advance(1);
  tapRow(picker->tableView, 0);
  advance(1);
  (void)keep(*window, "picker-search-result");
  EXPECT_EQ(picker->tableView->numberOfRows(0), 2);
}

TEST_F(PickerLooksTest, AlertSettingsWithMixedTicksAndWhileSaving) {
  loadDirectoryTree();
  auto settings = pushSettings();
  ASSERT_TRUE(settings);
  tapRow(settings->tableView, 1);
  advance(1);
  auto mixed = keep(*window, "alert-settings-mixed");
  EXPECT_TRUE(near(at(*mixed, 300, 40), 1, 122, 253)) << "the title bar";

  nimbra::server::setBlackWorkFlowAnswer(server.demo(), nimbra::server::BlackWorkFlowAnswer::Normal);
  server.setDelay(0.5);
  driver.tap(std::static_pointer_cast<platform::View>(settings->rightButton));
  advance();
  ASSERT_TRUE(platform::AlertView::topAlert());
  (void)keep(*window, "alert-settings-question");
  platform::AlertView::topAlert()->pressButton(1);
  advance(0.3);
  auto saving = keep(*window, "alert-settings-saving");
  // The HUD's dark box lies over the middle of the table.
  const platform::Rect table = settings->tableView->frame();
  EXPECT_TRUE(near(at(*saving, table.midX() - 45, table.midY() - 10), 40, 40, 40, 60)) << "the saving box";
  server.setDelay(0);
  ASSERT_TRUE(idle());
  advance(1);
}

}  // namespace
}  // namespace pickertest
