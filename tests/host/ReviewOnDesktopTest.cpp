// The review of an attachment PDF in the desktop window, as `nimbra --demo`
// runs it, used with the mouse: a request's attachment link (posted as its
// opinion cell posts it) downloads the demo's two-page PDF, the viewer asks
// and "Edit" opens the review on it; a click on the catalogue's second
// tile, the pen, a stroke dragged across the page and the confirm button
// send the marked copy, which the demo server keeps as "review_….pdf" with
// the mark on page 2 only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/Start.h"
#include "app/demo/Demo.h"
#include "content/DocumentsViewController.h"
#include "content/ListView.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "handwriting/ReviewView.h"
#include "home/MainView.h"
#include "home/SliderViewController.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Pdf.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "server/DemoUploads.h"
#include "tests/host/ClientOnDesktop.h"
#include "widgets/DYPaletteToolView.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/process/ParentViewController.h"
#include "workflow/process/ProcessMedia.h"

namespace nimbra::test {
namespace {

using platform::Point;

class ReviewOnDesktop : public ClientOnDesktop {
 protected:
  void shoot(const std::string& name) {
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/" + name);
  }

  // Logs in, opens the second request and its attachment's review by
  // "Edit"; ends with the review on the document, its catalogue shown and
  // nothing moving.
  void openAttachmentsReview() {
    logInByMouse();
    if (HasFatalFailure()) return;
    waitForStillScreen("the home coming in");
    screen = openWorkflowRequest(1);
    ASSERT_TRUE(screen);

    // The attachment's link, as its opinion cell posts it.
    const std::string base = "http://127.0.0.1:" + Session::current().settings().serverPort();
    screen->channel()->post("downloadAnnex",
                            platform::Value{{"url", base + "/download.do?fileid=1&filename=minutes.pdf"}});
    platform::AlertView::Ptr question;
    ASSERT_TRUE(waitUntil([&] {
      question = platform::AlertView::topAlert();
      return question && question->numberOfButtons() > 1;
    })) << "the viewer never asked";
    ASSERT_EQ(question->buttonTitleAtIndex(1), platform::localizedString("Edit"));
    question->pressButton(1);
    ASSERT_TRUE(waitUntil([&] {
      review = screen->media ? std::dynamic_pointer_cast<handwriting::ReviewView>(screen->media->reviewView) : nullptr;
      return review && !review->documentOpening() && review->catalogue()->thumbnailsDrawing() == 0 &&
             review->model().catalogShown() && !review->pageDrawing();
    })) << "the review never opened on the document";
    waitForStillScreen("the review's catalogue");
  }

  // The words the review's round mode button shows ("" without any).
  std::string modeButtonWords() const {
    std::string words;
    std::function<void(const platform::View::Ptr&)> look = [&](const platform::View::Ptr& v) {
      if (!v || v->isHidden()) return;
      if (auto label = std::dynamic_pointer_cast<platform::Label>(v)) words += label->text();
      for (const auto& sub : v->subviews()) look(sub);
    };
    if (review) look(review->editImgView());
    return words;
  }

  std::shared_ptr<workflow::ParentViewController> screen;
  std::shared_ptr<handwriting::ReviewView> review;
};

// The review opens reading (a drag scrolls the page) and says so on its
// round mode button. Choosing a pen is choosing to draw: after Pens and
// Pen, after Pen and a width, after the colour and a colour, the next drag
// on the page is a stroke (it only scrolled the page until the round
// button was found and pressed); the button says the review is editing,
// and pressed goes back to reading.
TEST_F(ReviewOnDesktop, ChoosingAPenDrawsAtTheFirstStroke) {
  ASSERT_NO_FATAL_FAILURE(openAttachmentsReview());
  using Tool = DYPaletteToolView;
  const std::string reading = platform::localizedString("Read mode");
  const std::string editing = platform::localizedString("Edit mode");
  EXPECT_EQ(modeButtonWords(), reading) << "the round button says nothing of its state";
  auto strokeAcross = [&](double y) {
    drag(review->convertPoint(Point(40, y), nullptr), review->convertPoint(Point(280, y), nullptr), 12);
  };
  // Reading: the finger scrolls, no stroke.
  strokeAcross(160);
  waitForStillScreen("the page scrolling");
  EXPECT_TRUE(review->page()->getData().empty()) << "reading drew";

  struct Case {
    const char* name;
    std::vector<int> bar;  // bottom bar buttons by tag, in order
    int panelTag;          // a button of the panel that slid in (0: none)
  } cases[] = {
      {"Pens, Pen", {Tool::kModeTag, Tool::kPenTag}, 0},
      {"Pen, a width", {Tool::kPenTag}, Tool::kWidthTagBase + 5},
      {"the colour, a colour", {Tool::kColorTag}, Tool::kColorTagBase + 3},
  };
  size_t strokes = 0;
  double y = 120;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(review->model().state(), handwriting::ReviewModel::kRead);
    for (int tag : c.bar) {
      clickWhenReachable(review->bottomView()->viewWithTag(tag), "a button of the bar");
      if (HasFatalFailure()) return;
      waitForStillScreen("the bar's press");
    }
    if (c.panelTag) {
      auto panel = c.panelTag > Tool::kWidthTagBase ? review->widthView() : review->colorView();
      clickWhenReachable(panel->viewWithTag(c.panelTag), "a pick of the panel");
      if (HasFatalFailure()) return;
      waitForStillScreen("the pick");
    }
    EXPECT_EQ(modeButtonWords(), editing);
    strokeAcross(y += 40);
    EXPECT_TRUE(waitUntil([&] { return review->page()->getData().size() == strokes + 1; }, 10))
        << "the first drag after choosing a pen drew nothing";
    strokes = review->page()->getData().size();
    // Back to reading by the round button.
    waitForStillScreen("the stroke");
    clickWhenReachable(review->editButton(), "the round mode button");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return review->model().state() == handwriting::ReviewModel::kRead; }));
    EXPECT_EQ(modeButtonWords(), reading);
    waitForStillScreen("reading again");
  }
  shoot("desktop_review_reading.png");
}

// The title said "[Edit mode]" while the round button said "Read mode"
// (and the page only scrolled): the title, the round button and the tools
// say one mode, as it is, on opening and after every change by the bar or
// by the round button.
TEST_F(ReviewOnDesktop, TheTitleTheRoundButtonAndTheToolsSayOneMode) {
  ASSERT_NO_FATAL_FAILURE(openAttachmentsReview());
  using Tool = DYPaletteToolView;
  auto title = std::dynamic_pointer_cast<platform::Label>(review->titleView()->viewWithTag(2));
  ASSERT_TRUE(title) << "the review's title bar has no title";
  const std::string reading = platform::localizedString("Read mode");
  const std::string editing = platform::localizedString("Edit mode");
  auto expectOneMode = [&](bool edit, const char* when) {
    SCOPED_TRACE(when);
    const std::string& mode = edit ? editing : reading;
    const std::string& other = edit ? reading : editing;
    EXPECT_EQ(modeButtonWords(), mode);
    EXPECT_NE(title->text().find(mode), std::string::npos) << "the title says \"" << title->text() << "\"";
    EXPECT_EQ(title->text().find(other), std::string::npos) << "the title says \"" << title->text() << "\"";
    EXPECT_EQ(review->model().state() != handwriting::ReviewModel::kRead, edit) << "the tools are in another mode";
    // And the title is read whole, at the smallest size it may shrink to.
    const double scaleDown = title->adjustsFontSizeToFitWidth() ? title->minimumScaleFactor() : 1;
    const auto smallest = title->font().withSize(title->font().pointSize() * scaleDown);
    EXPECT_LE(platform::measureText(title->text(), smallest).width, title->bounds().width())
        << "the title \"" << title->text() << "\" is cut";
  };
  expectOneMode(false, "opened by Edit");
  shoot("desktop_review_opened.png");
  clickWhenReachable(review->bottomView()->viewWithTag(Tool::kModeTag), "Pens");
  if (HasFatalFailure()) return;
  waitForStillScreen("Pens");
  expectOneMode(true, "after Pens");
  clickWhenReachable(review->editButton(), "the round mode button");
  if (HasFatalFailure()) return;
  waitForStillScreen("the round button's press");
  expectOneMode(false, "after the round button");
  clickWhenReachable(review->editButton(), "the round mode button again");
  if (HasFatalFailure()) return;
  waitForStillScreen("the round button's second press");
  expectOneMode(true, "after the round button again");
  shoot("desktop_review_editing.png");
}

TEST_F(ReviewOnDesktop, AnAttachmentsSecondPageIsMarkedByMouseAndItsCopyKeptByTheServer) {
  ASSERT_NO_FATAL_FAILURE(openAttachmentsReview());
  ASSERT_EQ(review->pager().pdfFrameCount(), 2);
  clickWhenReachable(review->catalogue()->previewView()->viewWithTag(1002), "the second page's tile");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return review->pager().pdfCurrentFrame() == 2; })) << "page 2 never showed";
  waitForStillScreen("the page turning");
  clickWhenReachable(review->editButton(), "the pen");
  if (HasFatalFailure()) return;
  waitForStillScreen("the pen taking the page");
  drag(review->convertPoint(Point(30, 150), nullptr), review->convertPoint(Point(290, 150), nullptr), 12);
  EXPECT_TRUE(waitUntil([&] { return !review->page()->getData().empty(); })) << "the drag left no stroke";
  const auto marks = review->page()->getData();
  ASSERT_EQ(marks.size(), 1u) << "the dragged stroke";
  const auto line = std::get<handwriting::LineItem>(marks.entries[0].item);
  const Point mid = line.points[line.points.size() / 2];
  shoot("desktop_review_page_2.png");

  clickWhenReachable(review->titleView()->viewWithTag(3), "the confirm button");
  if (HasFatalFailure()) return;
  const std::string lead = "nimbra:upload:";
  ASSERT_TRUE(waitUntil([&] {
    return !screen->media->reviewView && screen->model.uploadsInFlight == 0 && ServerCall::shared().pending() == 0 &&
           screen->model.imageStr.rfind(lead) != std::string::npos;
  })) << "the marked copy was never sent";

  const std::string& named = screen->model.imageStr;
  const size_t start = named.rfind(lead);
  const std::string key = named.substr(start + lead.size(), named.find(';', start) - start - lead.size());
  auto stored = server::storedUpload(app::demoServer(*demo), key);
  ASSERT_TRUE(stored) << key;
  EXPECT_EQ(stored->fileName.rfind("review_", 0), 0u) << stored->fileName;
  auto pdf = platform::PdfDocument::fromData(stored->data);
  ASSERT_TRUE(pdf) << "poppler reads what the server kept";
  ASSERT_EQ(pdf->pageCount(), 2);
  auto pixelAt = [&pdf, mid](int index) {
    auto c = platform::Context::bitmap(pdf->pageSize(index), 1.0, true);
    c->setFillColor(platform::Color::white());
    c->fillRect(platform::Rect(Point(), pdf->pageSize(index)));
    EXPECT_TRUE(pdf->renderPage(index, *c, true));
    return c->makeImage()->pixel(static_cast<int>(mid.x), static_cast<int>(mid.y));
  };
  const auto second = pixelAt(1);
  EXPECT_TRUE(second.r > 200 && second.g < 60) << "the pen mark on page 2";
  const auto first = pixelAt(0);
  EXPECT_FALSE(first.r > 200 && first.g < 60 && first.b < 60) << "page 1 carries no mark";
}

}  // namespace
}  // namespace nimbra::test
