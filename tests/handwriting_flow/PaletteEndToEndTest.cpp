// The palette as a person meets it after login, with a finger, against the
// demo server: the main screen's palette for an item page (strokes, the
// upload answered to the page, the next palette going on with them, a
// clearing answered with empty values), the item page's own handwriting
// command (two words, the upload of its type, the reply to its function),
// and the approval panel's handwriting item (the signature on the panel).
// Set NIMBRA_RENDER_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/DetailView.h"
#include "content/ListView.h"
#include "core/ServerCall.h"
#include "handwriting/DYPaletteViewController.h"
#include "home/MainView.h"
#include "home/services/Workflow.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/ui/Render.h"
#include "platform/ui/StackMenu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "server/DemoUploads.h"
#include "tests/support/DetailFixture.h"
#include "tests/support/FormPageScripts.h"
#include "tests/support/HomeFixture.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/process/ParentViewController.h"
#include "home/ProcessScreens.h"

namespace nimbra::test {
namespace {

using handwriting::DYPaletteViewController;
using platform::Point;

std::string renderPath(const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  return platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
}

class PaletteEndToEndTest : public HomeFixture {
 protected:
  // Until the server answered what was sent and the client has done with
  // it (a picture is encoded on a worker before its upload goes).
  void settle() {
    advance();
    EXPECT_TRUE(waitUntilQuiet());
    advance();
  }

  // The news list from the menu and its first item's page, as a finger
  // opens them; the page answers its own functions.
  std::shared_ptr<DetailView> openItemPage() {
    EXPECT_TRUE(tapBarButton(1));
    advance();
    driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + 3));
    settle();
    hub = centre<MainView>();
    auto list = hub ? std::dynamic_pointer_cast<ListView>(hub->listView()) : nullptr;
    if (!list || list->data().empty()) {
      ADD_FAILURE() << "the news list did not open";
      return nullptr;
    }
    driver.tap(list->theTable()->cellForRow(platform::IndexPath(0, 0)));
    settle();
    auto page = std::dynamic_pointer_cast<DetailView>(hub->detailView());
    if (!page || !page->detailView) {
      ADD_FAILURE() << "the item page did not open";
      return nullptr;
    }
    std::weak_ptr<platform::WebView> web = page->detailView;
    page->detailView->setScriptHandler([web](const std::string& script) -> std::optional<std::string> {
      auto w = web.lock();
      return w ? detailtest::answerFromPage(w->html(), script) : std::nullopt;
    });
    EXPECT_TRUE(waitFor([&] { return !page->detailView->isLoading() && ServerCall::shared().pending() == 0; }));
    advance(1.5);
    page->detailView->clearScriptLog();
    return page;
  }

  // Follows the page's own link that contains `command`.
  static void follow(const std::shared_ptr<DetailView>& page, const std::string& command) {
    std::string link;
    for (const auto& href : page->detailView->links())
      if (href.find(command) != std::string::npos) link = href;
    ASSERT_FALSE(link.empty()) << "no link with " << command;
    page->detailView->clickLink(link);
    platform::MainLoop::shared().drainMain();
    advance();
  }

  // The palette presented now over the screens of the window, or over
  // `from` (a screen lying on the window outside its root).
  std::shared_ptr<DYPaletteViewController> shownPalette(std::shared_ptr<platform::ViewController> from = nullptr) const {
    std::shared_ptr<platform::ViewController> top = from ? from : window->rootViewController();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return std::dynamic_pointer_cast<DYPaletteViewController>(top);
  }

  void pressBar(const std::shared_ptr<DYPaletteToolView>& bar, int tag) {
    for (const auto& sub : bar->subviews())
      if (sub->tag() == tag && std::dynamic_pointer_cast<platform::Button>(sub)) {
        driver.tap(sub);
        advance();
        return;
      }
    ADD_FAILURE() << "no button " << tag;
  }
  void stroke(const std::shared_ptr<handwriting::DYLiteView>& layer, Point from, Point to) {
    driver.drag(layer->convertPoint(from, nullptr), layer->convertPoint(to, nullptr), 0.2, 8);
  }
  void writeWord(const DYPaletteViewController& palette, int variant) {
    stroke(palette.liteView(), Point(60 + variant * 20, 60), Point(240, 240));
    stroke(palette.liteView(), Point(240, 60), Point(60, 240 - variant * 20));
    platform::Clock::advance(1.05);
  }

  static std::vector<std::string> scriptsStarting(const std::shared_ptr<DetailView>& page, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& s : page->detailView->scriptLog())
      if (s.rfind(prefix, 0) == 0) found.push_back(s);
    return found;
  }

  std::shared_ptr<MainView> hub;
};

TEST_F(PaletteEndToEndTest, TheMainScreensPaletteAnswersThePageAndGoesOnWhereItStopped) {
  auto page = openItemPage();
  ASSERT_TRUE(page);
  server.clearLog();

  // The page asks the main screen for its palette: strokes on the whiteboard.
  follow(page, "nimbra:palette:");
  auto palette = shownPalette();
  ASSERT_TRUE(palette) << "the palette opened";
  pressBar(palette->bottomView(), DYPaletteToolView::kModeTag);
  stroke(palette->paletteView(), Point(30, 60), Point(290, 120));
  stroke(palette->paletteView(), Point(60, 200), Point(240, 160));
  (void)platform::render(*window, renderPath("flow-main-screen-palette"), 2);
  pressBar(palette->topView(), DYPaletteToolView::kConfirmTag);
  settle();
  EXPECT_FALSE(shownPalette());
  const auto uploads = server.requestsTo("Init.php");
  ASSERT_EQ(uploads.size(), 1u) << "the upload in the server's log";
  const std::string key = uploads[0].paramOr("uploadKey");
  EXPECT_TRUE(server::storedUpload(server.demo(), key));
  // The page's function reads two texts, the key and the picture's
  // address (handed the reply object, it wrote "[object Object]").
  const auto answered = scriptsStarting(page, "saveSign(");
  ASSERT_EQ(answered.size(), 1u) << "the page's function gets the key";
  EXPECT_EQ(answered[0].rfind("saveSign('nimbra:upload:" + key + "','", 0), 0u) << answered[0];
  EXPECT_NE(answered[0].find("method=getupload&uploadID=" + key), std::string::npos) << answered[0];
  EXPECT_EQ(answered[0].find('{'), std::string::npos) << "no object reaches the page";

  // The next palette shows the strokes.
  follow(page, "nimbra:palette:");
  auto next = shownPalette();
  ASSERT_TRUE(next);
  EXPECT_FALSE(next->paletteView()->isHidden()) << "in the whiteboard, as it was left";
  EXPECT_EQ(next->paletteView()->getData().size(), 2u);
  (void)platform::render(*window, renderPath("flow-next-palette"), 2);

  // Cleared and confirmed with nothing: the last upload goes, and the page's
  // function runs with empty values.
  page->detailView->clearScriptLog();
  server.clearLog();
  pressBar(next->bottomView(), DYPaletteToolView::kClearAllTag);
  pressBar(next->topView(), DYPaletteToolView::kConfirmTag);
  settle();
  const auto deletes = server.requestsTo("client.do", "delupload");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].paramOr("uploadID"), key);
  EXPECT_FALSE(server::storedUpload(server.demo(), key));
  EXPECT_EQ(scriptsStarting(page, "saveSign("), std::vector<std::string>{"saveSign('','');"});
}

TEST_F(PaletteEndToEndTest, TheItemPagesOwnPaletteUploadsTwoWordsOfItsType) {
  auto page = openItemPage();
  ASSERT_TRUE(page);
  server.clearLog();
  follow(page, "nimbra:handWrite:");
  auto palette = shownPalette();
  ASSERT_TRUE(palette);
  EXPECT_TRUE(palette->paletteView()->isHidden()) << "word by word";
  writeWord(*palette, 0);
  writeWord(*palette, 1);
  ASSERT_EQ(palette->model()->words().size(), 2u);
  (void)platform::render(*window, renderPath("flow-item-page-words"), 2);
  pressBar(palette->topView(), DYPaletteToolView::kConfirmTag);
  settle();
  const auto uploads = server.requestsTo("Init.php");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].paramOr("type"), "1");
  const auto stored = server::storedUpload(server.demo(), uploads[0].paramOr("uploadKey"));
  ASSERT_TRUE(stored);
  auto picture = platform::Image::fromData(stored->data);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size(), platform::Size(320, 52)) << "one row of words";
  const auto answered = scriptsStarting(page, "handWriteDone(");
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_NE(answered[0].find(uploads[0].paramOr("uploadKey")), std::string::npos);
}

TEST_F(PaletteEndToEndTest, NothingWrittenForAPageFunctionGivesItEmptyValues) {
  auto page = openItemPage();
  ASSERT_TRUE(page);
  server.clearLog();
  follow(page, "nimbra:palette:");
  auto palette = shownPalette();
  ASSERT_TRUE(palette);
  pressBar(palette->topView(), DYPaletteToolView::kConfirmTag);
  settle();
  EXPECT_EQ(scriptsStarting(page, "saveSign("), std::vector<std::string>{"saveSign('','');"});
  EXPECT_TRUE(server.requestsTo("client.do", "delupload").empty()) << "nothing to delete";
  EXPECT_TRUE(server.requestsTo("Init.php").empty());
}

TEST_F(PaletteEndToEndTest, TheApprovalPanelsHandwritingShowsTheSignatureOnThePanel) {
  auto created = platform::ClassRegistry::shared().create<services::ProcessScreen>("ParentViewController");
  auto screen = std::dynamic_pointer_cast<workflow::ParentViewController>(created);
  ASSERT_TRUE(screen);
  screen->setDictionary(platform::Value{{"group", "g1"}, {"module", "1"}, {"scope", "1"}, {"type", "1"}, {"detail", "5034"}});
  (void)screen->view();
  answerFormScripts(screen->menuVC->menuWebView);
  window->addSubview(screen->view());
  nimbra::ProcessScreens::shared().keep(screen);
  ASSERT_TRUE(waitFor([&] {
    return ServerCall::shared().pending() == 0 && !screen->menuVC->menuWebView->isLoading() &&
           !screen->menuVC->menuWebView->currentURL().empty();
  }));
  advance();
  driver.tap(screen->menuVC->editBtn);
  advance(1);
  auto panel = screen->handleVC;
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->attachments->handWrittenView);

  // The panel's function menu, its handwriting item.
  driver.tap(panel->functionBtn);
  advance(1);
  ASSERT_TRUE(panel->stackMenu);
  ASSERT_GT(panel->stackMenu->itemButtons().size(), 3u);
  driver.tap(panel->stackMenu->itemButtons()[3]);
  advance(1);
  auto palette = shownPalette(screen);
  ASSERT_TRUE(palette);
  server.clearLog();
  stroke(palette->paletteView(), Point(40, 120), Point(280, 100));
  stroke(palette->paletteView(), Point(80, 60), Point(200, 220));
  pressBar(palette->topView(), DYPaletteToolView::kConfirmTag);
  settle();
  ASSERT_TRUE(waitFor([&] { return panel->attachments->handWrittenView != nullptr; })) << "the signature never came";
  EXPECT_TRUE(panel->attachments->handWrittenView->isDescendantOf(panel->view().get()));
  ASSERT_TRUE(panel->attachments->handWrittenView->image());
  EXPECT_EQ(panel->attachments->handWrittenView->image()->size().width, 320);
  const auto uploads = server.requestsTo("Init.php");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_FALSE(screen->loadingView && !screen->loadingView->isHidden()) << "the busy overlay went down";
  (void)platform::render(*window, renderPath("flow-approval-signature"), 2);

  // The next palette of the panel goes on with the strokes.
  driver.tap(panel->functionBtn);
  advance(1);
  ASSERT_TRUE(panel->stackMenu);
  driver.tap(panel->stackMenu->itemButtons()[3]);
  advance(1);
  auto next = shownPalette(screen);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->paletteView()->getData().size(), 2u);
  EXPECT_EQ(next->model()->uploadKey(), uploads[0].paramOr("uploadKey"));
}

}  // namespace
}  // namespace nimbra::test
