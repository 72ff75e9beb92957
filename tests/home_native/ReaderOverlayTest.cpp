// The code reader as the main screen builds it: the platform reader's own
// controls gone, the overlay's shades around the window the code is held in,
// the scan line, the hint and Cancel; interleaved 2 of 5 codes are not read,
// QR codes are. And the busy indicator. Set NIMBRA_RENDER_DIR to keep the
// pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "home/LoadingIndicator.h"
#include "home/QRCodeReader.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/ui/Render.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/Interleaved25.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::Rect;

std::string renderPath(const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  return platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
}

// NIMBRA_QR_FIXTURES has to be defined by the build as the folder of the test pictures.
std::string fixture(const std::string& name) { return std::string(NIMBRA_QR_FIXTURES) + "/" + name; }

// Collects the first symbol of each result the reader reports, so an empty list means that the
// delegate was not told of any code.
class Reading : public platform::ReaderDelegate {
 public:
  void readerDidFinishPicking(platform::ReaderViewController&, const platform::ReaderResults& r) override {
    texts.push_back(r.symbols.at(0).data);
  }
  std::vector<std::string> texts;
};

class ReaderOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = platform::Window::make();
    window->setRootViewController(std::make_shared<platform::ViewController>());
    window->makeKeyAndVisible();
    // The reader reports to two places: codes go to the delegate, and Cancel runs the closure,
    // which only counts. Nothing here dismisses the reader.
    reader = nimbra::makeQRCodeReader(reading, [this] { ++cancels; });
    // Presented without animation, so the overlay can be measured and tapped at once. The window
    // needs its root controller first, as that is what presents the reader.
    ASSERT_TRUE(window->rootViewController()->presentViewController(reader, false));
  }

  platform::Window::Ptr window;
  std::shared_ptr<Reading> reading = std::make_shared<Reading>();
  std::shared_ptr<platform::ReaderViewController> reader;
  int cancels = 0;
};

TEST_F(ReaderOverlayTest, TheOverlayFramesTheWindowOfTheCode) {
  EXPECT_EQ(reader->view()->tag(), nimbra::kReaderViewTag);
  EXPECT_EQ(reader->supportedOrientationsMask, 30u);
  EXPECT_FALSE(reader->showsZBarControls);
  // None of the reader's own controls are left.
  for (const auto& child : reader->view()->subviews())
    for (const auto& grandchild : child->subviews()) {
      EXPECT_FALSE(std::dynamic_pointer_cast<platform::Toolbar>(grandchild));
      // The overlay's own Cancel is a button and has to stay, so the overlay is exempt from this
      // check, though not from the toolbar check above.
      if (child != reader->cameraOverlayView()) {
        EXPECT_FALSE(std::dynamic_pointer_cast<platform::Button>(grandchild));
      }
    }

  auto overlay = std::dynamic_pointer_cast<nimbra::QRReaderOverlay>(reader->cameraOverlayView());
  ASSERT_TRUE(overlay);
  // 320 × 568: the window is (20, 144, 280, 280).
  EXPECT_EQ(overlay->topShade->frame(), Rect(0, 0, 320, 144));
  // The four shades meet the window without gap or overlap: the sides span its height from 144 to
  // 144 + 280 = 424, the right one starts at 20 + 280 = 300, and the bottom one fills the
  // remaining 568 - 424 = 144.
  EXPECT_EQ(overlay->leftShade->frame(), Rect(0, 144, 20, 280));
  EXPECT_EQ(overlay->rightShade->frame(), Rect(300, 144, 20, 280));
  EXPECT_EQ(overlay->bottomShade->frame(), Rect(0, 424, 320, 144));
  // Inset by 20 on both sides of the window, and one point above its middle at 144 + 140 = 284.
  EXPECT_EQ(overlay->scanLine->frame(), Rect(40, 283, 240, 1));
  EXPECT_EQ(overlay->hintLabel->text(), platform::localizedString("Qr code Introduction"));
  // As a child of the top shade, the hint has a frame relative to that shade, not to the overlay.
  EXPECT_EQ(overlay->hintLabel->superview(), overlay->topShade);
  EXPECT_EQ(overlay->cancelButton->frame(), Rect(20, 498, 280, 40));
  EXPECT_DOUBLE_EQ(overlay->cancelButton->alpha(), 0.4);

  // Puts a still picture behind the overlay, so the rendered file shows a code in the window.
  reader->readerView()->setImage(platform::Image::fromFile(fixture("url.png")));
  EXPECT_TRUE(platform::render(*window, renderPath("qr-reader")));

  platform::TouchDriver(window).tap(overlay->cancelButton);
  EXPECT_EQ(cancels, 1);
}

TEST_F(ReaderOverlayTest, QRCodesAreReadAndInterleavedTwoOfFiveIsNot) {
  // This symbology encodes digits in pairs, hence the even number of them. The refused scan comes
  // first, while the list is still empty, so a wrongly reported code cannot be mistaken for the QR
  // code read below.
  EXPECT_FALSE(reader->scanImage(nimbra::test::interleaved25("12345670")));
  EXPECT_TRUE(reading->texts.empty());
  EXPECT_TRUE(reader->scanImageFile(fixture("url.png")));
  EXPECT_EQ(reading->texts, std::vector<std::string>{"https://oa.example.com/news/view?id=7&lang=zh"});
}

TEST(LoadingIndicatorTest, ShowsInFrontWithItsTextAndHidesWithItsBar) {
  auto window = platform::Window::make();
  window->setBackgroundColor(platform::Color::white());
  window->makeKeyAndVisible();
  auto screen = std::make_shared<platform::View>(Rect(0, 0, 320, 568));
  window->addSubview(screen);
  auto indicator = std::make_shared<nimbra::LoadingIndicator>(screen->bounds());
  screen->addSubview(indicator);
  // Added after the indicator and overlapping its box, so it would cover the box unless show()
  // brings the indicator to the front.
  auto later = std::make_shared<platform::View>(Rect(0, 100, 320, 300));
  later->setBackgroundColor(platform::Color::rgb255(200, 220, 240));
  screen->addSubview(later);
  EXPECT_FALSE(indicator->isShowing());

  // Made visible on purpose: only then does the check below prove that show() hides the bar.
  indicator->progressBar->setHidden(false);
  indicator->show(platform::localizedString("Processing date"));
  EXPECT_TRUE(indicator->isShowing());
  EXPECT_EQ(screen->subviews().back(), indicator) << "in front of what came later";
  EXPECT_TRUE(indicator->progressBar->isHidden());
  EXPECT_EQ(indicator->label->text(), platform::localizedString("Processing date"));
  // Centred on the screen: (320 - 220) / 2 = 50 and (568 - 90) / 2 = 239.
  EXPECT_EQ(indicator->box->frame(), Rect(50, 239, 220, 90));
  EXPECT_TRUE(platform::render(*window, renderPath("loading-indicator")));

  // An empty text keeps the one shown last.
  indicator->hide();
  indicator->show("");
  EXPECT_EQ(indicator->label->text(), platform::localizedString("Processing date"));

  // show() has hidden the bar again, so it is uncovered once more to prove that hide() hides it
  // too.
  indicator->progressBar->setHidden(false);
  indicator->hide();
  EXPECT_FALSE(indicator->isShowing());
  EXPECT_TRUE(indicator->progressBar->isHidden());
}

}  // namespace
