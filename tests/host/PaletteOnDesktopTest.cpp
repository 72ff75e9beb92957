// The handwriting palette in the desktop window, as `nimbra --demo` runs
// it, used with the mouse: an item page shown by the browser engine asks
// the main screen for its palette; strokes dragged on the whiteboard and
// confirmed go up and answer the page's function; the next palette shows
// them; cleared and confirmed, the page's function hears empty values; the
// page's own handwriting command takes two words and its function gets the
// reply. And a request's approval panel: its handwriting item's strokes
// come back as the signature on the panel.
#include <gtest/gtest.h>

#include <string>

#include "content/DetailView.h"
#include "content/ListView.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "handwriting/DYPaletteViewController.h"
#include "home/MainView.h"
#include "home/SliderViewController.h"
#include "platform/ui/StackMenu.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/process/ParentViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "tests/host/ClientOnDesktop.h"

namespace nimbra::test {
namespace {

using handwriting::DYPaletteViewController;
using platform::Point;

class PaletteOnDesktopTest : public ClientOnDesktop {
 protected:
  std::shared_ptr<DYPaletteViewController> shownPalette(std::shared_ptr<platform::ViewController> from = nullptr) const {
    auto top = from ? from : delegate->window()->rootViewController();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return std::dynamic_pointer_cast<DYPaletteViewController>(top);
  }
  // Waits for a palette to be shown, its presentation ended.
  std::shared_ptr<DYPaletteViewController> waitForPalette(const char* when,
                                                          std::shared_ptr<platform::ViewController> from = nullptr) {
    std::shared_ptr<DYPaletteViewController> palette;
    EXPECT_TRUE(waitUntil([&] { return (palette = shownPalette(from)) != nullptr; })) << when << ": no palette";
    waitForStillScreen("the palette coming up");
    return palette;
  }
  void clickButton(const std::shared_ptr<DYPaletteToolView>& bar, int tag, const char* what) {
    for (const auto& sub : bar->subviews())
      if (sub->tag() == tag && std::dynamic_pointer_cast<platform::Button>(sub)) {
        clickWhenReachable(sub, what);
        waitForStillScreen(what);
        return;
      }
    ADD_FAILURE() << "no button " << tag;
  }
  // A stroke dragged with the mouse over `layer` (its own points).
  void dragOn(const std::shared_ptr<handwriting::DYLiteView>& layer, Point from, Point to) {
    drag(layer->convertPoint(from, nullptr), layer->convertPoint(to, nullptr), 12);
    pump(0.1);
  }
  // What the page shows in its element `id` (its functions write their
  // answers there), read through the browser engine.
  static std::string shown(DetailView& page, const std::string& id) {
    return page.detailView->stringByEvaluatingJavaScript("(function(){var e=document.getElementById('" + id +
                                                         "');return e?e.textContent:'';})()");
  }
};

TEST_F(PaletteOnDesktopTest, AnItemPagesPalettesByMouse) {
  logInByMouse();
  if (HasFatalFailure()) return;
  auto drawer = top<SliderViewController>();
  ASSERT_TRUE(waitUntil([&] { return drawer->MainVC() && drawer->LeftVC(); }));
  waitForStillScreen("the home coming in");
  clickMenuEntry(2, "the news entry");
  if (HasFatalFailure()) return;
  std::shared_ptr<MainView> hub;
  std::shared_ptr<ListView> list;
  ASSERT_TRUE(waitUntil([&] {
    hub = std::dynamic_pointer_cast<MainView>(drawer->MainVC());
    list = hub ? std::dynamic_pointer_cast<ListView>(hub->listView()) : nullptr;
    return list && !list->data().empty() && ServerCall::shared().pending() == 0;
  })) << "the news list never loaded";
  waitForStillScreen("the list coming in");
  clickWhenReachable(list->theTable()->cellForRow(platform::IndexPath(0, 0)), "the top row");
  if (HasFatalFailure()) return;
  std::shared_ptr<DetailView> page;
  ASSERT_TRUE(waitUntil([&] {
    page = std::dynamic_pointer_cast<DetailView>(hub->detailView());
    return page && page->detailView && !page->detailView->isLoading() && !page->detailView->html().empty() &&
           ServerCall::shared().pending() == 0;
  })) << "the item page never showed";
  waitForSettledScreen("the item page");

  // The main screen's palette: the whiteboard, two strokes, confirm.
  clickElement(*page->detailView, "palette");
  auto palette = waitForPalette("the page's palette link");
  ASSERT_TRUE(palette);
  clickButton(palette->bottomView(), DYPaletteToolView::kModeTag, "the whiteboard button");
  ASSERT_FALSE(palette->paletteView()->isHidden());
  dragOn(palette->paletteView(), Point(30, 60), Point(290, 120));
  dragOn(palette->paletteView(), Point(60, 220), Point(240, 160));
  ASSERT_TRUE(waitUntil([&] { return palette->paletteView()->getData().size() == 2u; }))
      << "the mouse drew " << palette->paletteView()->getData().size() << " strokes, not two";
  clickButton(palette->topView(), DYPaletteToolView::kConfirmTag, "the confirm button");
  ASSERT_TRUE(waitUntil([&] { return !shown(*page, "signed").empty(); }))
      << "the page's function never got the reply; alerts: "
      << ::testing::PrintToString(platform::AlertView::shownMessages());
  ASSERT_TRUE(waitUntil([&] { return !shownPalette(); }));
  waitForStillScreen("the palette going");

  // The next palette shows the strokes; cleared and confirmed, the page's
  // function hears empty values.
  clickElement(*page->detailView, "palette");
  auto next = waitForPalette("the palette link again");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->paletteView()->getData().size(), 2u);
  clickButton(next->bottomView(), DYPaletteToolView::kClearAllTag, "the clear button");
  clickButton(next->topView(), DYPaletteToolView::kConfirmTag, "the confirm button");
  ASSERT_TRUE(waitUntil([&] { return shown(*page, "signed").empty(); })) << "the clearing never reached the page";
  ASSERT_TRUE(waitUntil([&] { return !shownPalette() && ServerCall::shared().pending() == 0; }));
  waitForStillScreen("the palette going");

  // The page's own handwriting command: two words, a second apart each.
  clickElement(*page->detailView, "handwrite");
  auto own = waitForPalette("the page's handwriting link");
  ASSERT_TRUE(own);
  for (int word = 0; word < 2; ++word) {
    dragOn(own->liteView(), Point(60 + 30 * word, 60), Point(240, 240));
    dragOn(own->liteView(), Point(240, 60), Point(60, 240));
    ASSERT_TRUE(waitUntil([&] { return own->model()->words().size() == static_cast<size_t>(word + 1); }))
        << "word " << word << " never became a word";
  }
  clickButton(own->topView(), DYPaletteToolView::kConfirmTag, "the confirm button");
  ASSERT_TRUE(waitUntil([&] { return shown(*page, "handwriting").find("uploadKey") != std::string::npos; }))
      << "no reply to the page: \"" << shown(*page, "handwriting") << "\"";
}

TEST_F(PaletteOnDesktopTest, TheApprovalPanelsSignatureByMouse) {
  logInByMouse();
  if (HasFatalFailure()) return;
  waitForStillScreen("the home coming in");
  auto screen = openWorkflowRequest(1);
  ASSERT_TRUE(screen);
  clickWhenReachable(screen->menuVC->editBtn, "the opinion button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return screen->handleVC && screen->handleVC->functionBtn; }));
  waitForStillScreen("the panel coming up");
  auto panel = screen->handleVC;
  clickWhenReachable(panel->functionBtn, "the panel's function button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return panel->stackMenu && panel->stackMenu->itemButtons().size() > 3; }));
  waitForStillScreen("the function menu opening");
  clickWhenReachable(panel->stackMenu->itemButtons()[3], "the handwriting item");
  if (HasFatalFailure()) return;
  auto palette = waitForPalette("the panel's handwriting item", screen);
  ASSERT_TRUE(palette);
  ASSERT_FALSE(palette->paletteView()->isHidden()) << "the panel opens the whiteboard";
  dragOn(palette->paletteView(), Point(40, 120), Point(280, 100));
  dragOn(palette->paletteView(), Point(80, 60), Point(200, 220));
  clickButton(palette->topView(), DYPaletteToolView::kConfirmTag, "the confirm button");
  ASSERT_TRUE(waitUntil([&] { return panel->attachments->handWrittenView != nullptr; }))
      << "the signature never reached the panel; alerts: "
      << ::testing::PrintToString(platform::AlertView::shownMessages());
  EXPECT_TRUE(panel->attachments->handWrittenView->isDescendantOf(panel->view().get()));
  ASSERT_TRUE(waitUntil([&] { return !screen->loadingView || screen->loadingView->isHidden(); }))
      << "the busy overlay stayed";
}

}  // namespace
}  // namespace nimbra::test
