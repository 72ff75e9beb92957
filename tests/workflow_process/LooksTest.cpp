// The process screen as it looks on a 320 × 568 window: the form, the
// loading overlay, the failure text, the tab list and a next step. Each is
// kept as a PNG (NIMBRA_RENDER_DIR, else the test's sandbox).
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ServerCall.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Location.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackMenu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gestures.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/opinions/SignOpinionCell.h"
#include "workflow/opinions/SignOpinionList.h"
#include "platform/ui/Render.h"
#include "server/ServerTypes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ProcessFixture.h"

namespace workflowtest {
namespace {

using platform::Image;
using platform::RGBA8;
using platform::Value;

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

class LooksTest : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    platform::LocationSimulator::setServicesEnabled(false);
  }
};

TEST_F(LooksTest, FormOverlayTabListAndNextStep) {
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  advance();
  auto form = keep(*window, "workflow-form");
  EXPECT_TRUE(near(at(*form, 160, 10), 1, 122, 253)) << "the status strip";
  EXPECT_TRUE(near(at(*form, 300, 40), 1, 122, 253)) << "the title bar";
  EXPECT_TRUE(near(at(*form, 300, 490), 255, 255, 255)) << "the opinion strip";

  screen->channel()->post("showLoadingView", Value{{"label", "Processing date"}});
  auto overlay = keep(*window, "workflow-overlay");
  const RGBA8 dimmed = at(*overlay, 300, 200);
  EXPECT_LT(dimmed.b, 250) << "the page under the overlay is dimmed";
  screen->channel()->post("hideLoadingView");

  screen->titleTapped();
  advance();
  auto list = keep(*window, "workflow-tab-list");
  EXPECT_FALSE(near(at(*list, 160, 100), 255, 255, 255, 2)) << "the list under the title";
  screen->resetItemLabel(4);

  EXPECT_FALSE(screen->menuVC->menuWebView->clickLink(
      server.url("mobile/plugin/1/client.jsp?fromRequestid=5034&module=1&detailid=5033")));
  advance();
  auto next = std::dynamic_pointer_cast<nimbra::workflow::NextProcessViewController>(screen->presentedViewController());
  ASSERT_TRUE(next);
  ASSERT_TRUE(waitLoaded(next));
  advance();
  keep(*window, "workflow-next-step");
}

// The arrow at the strip's right end is what tells that the strip opens:
// a chevron pointing up while closed, down while open, drawn in the
// window where the finger finds it.
TEST_F(LooksTest, TheOpinionStripsArrowPointsWhereTheListGoes) {
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  advance();
  auto menu = screen->menuVC;
  // Grey ink in a row of the arrow, near its middle (the chevron's tip).
  auto inkAt = [&](const Image& img, double row) {
    const platform::Rect r = menu->checkView->convertRect(menu->checkView->bounds(), window.get());
    const double cx = r.x() + r.width() / 2;
    for (double x = cx - 1; x <= cx + 1; x += 0.5)
      if (near(at(img, x, r.y() + row), 160, 164, 170, 40)) return true;
    return false;
  };
  auto closed = keep(*window, "workflow-strip-closed");
  EXPECT_TRUE(inkAt(*closed, 3)) << "the tip at the top: the strip opens upwards";
  EXPECT_FALSE(inkAt(*closed, 8)) << "nothing under the tip";

  driver.tap(menu->checkView);
  advance(1);
  ASSERT_TRUE(menu->opinionsOpen()) << "the arrow opens the strip";
  auto opened = keep(*window, "workflow-strip-open");
  EXPECT_TRUE(inkAt(*opened, 8)) << "the tip at the bottom: the list closes downwards";
  EXPECT_FALSE(inkAt(*opened, 3)) << "nothing over the tip";
}

// The card's department, name and date lines stand in frames lower than
// their font's line (15 and 13 points for 13- and 12.5-point text): drawn
// from the frame's top, the date lost the lower part of its digits. Each
// line's ink in the window is as tall as the same text's alone.
TEST_F(LooksTest, TheCardsNameAndDateLinesAreDrawnWhole) {
  using nimbra::workflow::opinions::SignOpinionCell;
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  driver.swipe(screen->menuVC->sectionView, platform::SwipeDirection::Up);
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return nimbra::ServerCall::shared().pending() == 0 &&
           screen->menuVC->opinionList->opinionTableView->cellForRow(platform::IndexPath(0, 0));
  }));
  advance();
  auto card = std::dynamic_pointer_cast<SignOpinionCell>(
      screen->menuVC->opinionList->opinionTableView->cellForRow(platform::IndexPath(0, 0)));
  ASSERT_TRUE(card);
  auto shot = keep(*window, "workflow-opinion-card-lines");
  // The rows (in pixels) holding dark ink within `area` (window points).
  auto inkRows = [](const Image& img, const platform::Rect& area) {
    std::pair<int, int> rows{-1, -1};
    for (int y = static_cast<int>(area.minY() * 2); y < static_cast<int>(area.maxY() * 2); ++y)
      for (int x = static_cast<int>(area.minX() * 2); x < static_cast<int>(area.maxX() * 2); ++x) {
        const RGBA8 p = img.pixel(x, y);
        if (p.r < 170 && p.g < 170 && p.b < 170) {
          if (rows.first < 0) rows.first = y;
          rows.second = y;
          break;
        }
      }
    return rows;
  };
  // `band`: the height of the line's place in the card, around its middle.
  const struct {
    const char* what;
    std::shared_ptr<platform::Label> line;
    double band;
  } cases[] = {{"the department", card->titleLabel, 15},
               {"the name", card->nameLab, 15},
               {"the date", card->timeLabel, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.line->text().empty());
    // The same text in a label tall enough for anything.
    auto alone = std::make_shared<platform::Label>(platform::Rect(0, 0, 300, 60));
    alone->setFont(c.line->font());
    alone->setText(c.line->text());
    alone->setBackgroundColor(platform::Color::white());
    auto reference = platform::renderToImage(*alone, 2);
    const auto whole = inkRows(*reference, platform::Rect(0, 0, 300, 60));
    ASSERT_GE(whole.first, 0);
    // The line's place in the window, a point more each way.
    const platform::Rect frame = c.line->convertRect(c.line->bounds(), window.get());
    const auto drawn = inkRows(*shot, platform::Rect(frame.minX(), frame.midY() - c.band / 2 - 1,
                                                     std::min(frame.width(), 300.0), c.band + 2));
    ASSERT_GE(drawn.first, 0) << "no ink at all";
    EXPECT_NEAR(drawn.second - drawn.first, whole.second - whole.first, 1)
        << "ink rows " << drawn.first << "–" << drawn.second << " in the window, " << whole.first << "–"
        << whole.second << " alone";
  }
}

TEST_F(LooksTest, TheFailureText) {
  server.on("client.do", "getpage", [](const nimbra::server::Request&) {
    return nimbra::server::Reply::error("表单不可用", "001");
  });
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(nimbra::test::waitFor([] { return nimbra::ServerCall::shared().pending() == 0; }));
  advance();
  ASSERT_TRUE(screen->menuVC->loadLab());
  auto failed = keep(*window, "workflow-failure");
  bool text = false;
  for (double x = 10; x < 200 && !text; x += 0.5)
    for (double y = 66; y < 92 && !text; y += 0.5) text = !near(at(*failed, x, y), 255, 255, 255, 30);
  EXPECT_TRUE(text) << "the failure text at the page's top";
}

TEST_F(LooksTest, OperationBarsAndTheMoreList) {
  auto four = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(four));
  advance();
  auto bar4 = keep(*window, "workflow-bar-four");
  // The approve button's green disc, the refuse button's red one.
  EXPECT_TRUE(near(at(*bar4, 40, 548 - 35.5 + 20), 46, 160, 90, 30)) << "approve";
  EXPECT_TRUE(near(at(*bar4, 120, 548 - 35.5 + 20), 214, 64, 54, 30)) << "refuse";
  four->goMainView();

  auto five = open(addressOf("5030"));
  ASSERT_TRUE(waitLoaded(five));
  advance();
  auto bar5 = keep(*window, "workflow-bar-five");
  EXPECT_TRUE(near(at(*bar5, 280, 548 - 35.5 + 20), 140, 148, 160, 30)) << "the More button's disc";
  five->toggleMore();
  advance();
  auto more = keep(*window, "workflow-more-list");
  EXPECT_LT(at(*more, 100, 200).r, 200) << "the cover dims the form";
}

TEST_F(LooksTest, TheOpinionPanelItsPhrasesAndItsMenu) {
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  advance();
  screen->handleProcessVC();
  advance(1);
  auto panel = screen->handleVC;
  ASSERT_TRUE(panel);
  auto empty = keep(*window, "workflow-panel-required");
  // The red border of a required, empty opinion, at the text view's left edge.
  const auto edge = panel->detailView->convertPoint(platform::Point(1, 80), nullptr);
  const RGBA8 border = at(*empty, edge.x, edge.y);
  EXPECT_GT(border.r, 140);
  EXPECT_LT(border.g, 80);

  ASSERT_TRUE(panel->detailView->becomeFirstResponder());
  ASSERT_TRUE(driver.typeText("情况属实，同意报销。\n请财务部按规定办理。"));
  (void)panel->detailView->resignFirstResponder();
  advance();
  auto text = keep(*window, "workflow-panel-text");
  const RGBA8 grey = at(*text, edge.x, edge.y);
  EXPECT_TRUE(near(grey, 223, 223, 223, 20)) << "grey once written";

  panel->setCommonStatement();
  advance();
  keep(*window, "workflow-panel-phrases");
  panel->setCommonStatement();

  panel->addBtnPress();
  advance();
  ASSERT_TRUE(panel->stackMenu);
  keep(*window, "workflow-panel-menu");
  panel->stackMenu->close();
}

TEST_F(LooksTest, TheEarlierOpinions) {
  using nimbra::workflow::opinions::SignOpinionCell;
  auto settled = [] {
    return nimbra::test::waitFor([] {
      advance(0.1);
      return nimbra::ServerCall::shared().pending() == 0;
    });
  };
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  ASSERT_TRUE(settled());
  driver.swipe(screen->menuVC->sectionView, platform::SwipeDirection::Up);
  ASSERT_TRUE(settled());
  advance();
  auto list = screen->menuVC->opinionList;
  auto table = list->opinionTableView;
  auto cards = keep(*window, "workflow-opinions");
  EXPECT_TRUE(near(at(*cards, 3, 300), 244, 244, 244, 6)) << "the grey ground beside the card";

  // The full-screen signature of the first card.
  auto first = std::dynamic_pointer_cast<SignOpinionCell>(table->cellForRow(platform::IndexPath(0, 0)));
  ASSERT_TRUE(first);
  // The signature comes as a picture after the list (decoded off the main
  // thread); a tap before it has nothing to show.
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return first->signatureView->image() != nullptr;
  })) << "the first card's signature never came";
  first->checkPicture(first->signatureView, "signature");
  advance();
  auto full = keep(*window, "workflow-opinion-fullscreen");
  EXPECT_TRUE(near(at(*full, 5, 5), 0, 0, 0, 10)) << "the picture's black ground";
  platform::NotificationCenter::defaultCenter().post("showhandWrittenViewIn", nullptr, Value{{"style", "signature"}});
  advance();

  // The second card expanded, the third playing its clip.
  table->userSelectRow(platform::IndexPath(1, 0));
  table->scrollToRow(platform::IndexPath(1, 0), platform::TableViewScrollPosition::Top, false);
  advance();
  keep(*window, "workflow-opinion-expanded");
  // Page 2 (asked for when the list reaches its end) is held at the server
  // until the footer has been looked at.
  server.holdMethod("getwfremark");
  table->scrollToRow(platform::IndexPath(2, 0), platform::TableViewScrollPosition::Top, false);
  advance();
  auto third = std::dynamic_pointer_cast<SignOpinionCell>(table->cellForRow(platform::IndexPath(2, 0)));
  ASSERT_TRUE(third);
  third->playSpeech();
  ASSERT_TRUE(third->isPlay);
  platform::Clock::advance(0.8);
  EXPECT_GT(third->view2->frame().width(), 60);
  keep(*window, "workflow-opinion-clip");
  third->stopPlayer();

  // The footer while page 2 is on its way (the scroll to the third card
  // reached the list's end and asked for it).
  ASSERT_TRUE(list->paging.isLoading);
  ASSERT_TRUE(list->activityView->isAnimating());
  keep(*window, "workflow-opinion-footer");
  server.releaseHeld();
  ASSERT_TRUE(settled());
}

}  // namespace
}  // namespace workflowtest
