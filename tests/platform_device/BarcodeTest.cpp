// Reading codes with zbar: the QR fixtures come back as their texts, an
// interleaved 2 of 5 code is read only while that symbology is on, and the
// reader screen tells its delegate about the first picture with a code,
// passing over pictures without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/Barcode.h"
#include "platform/device/Reader.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/Interleaved25.h"
#include "tests/support/MappedLibraries.h"

namespace platform {
namespace {

std::string fixture(const std::string& name) { return std::string(NIMBRA_QR_FIXTURES) + "/" + name; }

TEST(BarcodeTest, QRPicturesReadAsTheirTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"url.png", "https://oa.example.com/news/view?id=7&lang=zh"},
      {"words.png", "Meeting at 3 o'clock in room \"A\""},
      {"login.png", "lumbraelogin:demo-pc-4711"},
      {"login-midtext.png", "PC sign-in lumbraelogin:demo-pc-4711"},
  };
  ImageScanner scanner;
  for (auto [file, text] : cases) {
    SCOPED_TRACE(file);
    auto image = Image::fromFile(fixture(file));
    ASSERT_TRUE(image);
    auto symbols = scanner.scanImage(*image);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].type, static_cast<int>(SymbolType::QRCode));
    EXPECT_EQ(symbols[0].data, text);
  }
}

TEST(BarcodeTest, InterleavedTwoOfFiveIsReadOnlyWhileSwitchedOn) {
  auto code = nimbra::test::interleaved25("12345670");
  ImageScanner scanner;
  auto symbols = scanner.scanImage(*code);
  ASSERT_EQ(symbols.size(), 1u) << "the drawn code is a real one";
  EXPECT_EQ(symbols[0].type, static_cast<int>(SymbolType::I25));
  EXPECT_EQ(symbols[0].data, "12345670");

  EXPECT_TRUE(scanner.setSymbology(SymbolType::I25, SymbolConfig::Enable, 0));
  EXPECT_TRUE(scanner.scanImage(*code).empty());
  // The QR codes are still read.
  EXPECT_EQ(scanner.scanImage(*Image::fromFile(fixture("url.png"))).size(), 1u);
}

TEST(BarcodeTest, APictureWithoutCodesHasNone) {
  auto c = Context::bitmap(Size(200, 120), 1.0, true);
  c->setFillColor(Color::rgb255(120, 160, 200));
  c->fillRect(Rect(0, 0, 200, 120));
  ImageScanner scanner;
  EXPECT_TRUE(scanner.scanImage(*c->makeImage()).empty());
}

using nimbra::test::isLibraryMapped;

// zbar is opened by the first scanner, not at start. In a process of its
// own (threadsafe death-test style starts the program again), so that what
// an earlier test loaded does not count.
TEST(BarcodeOnDemandTest, ZbarIsLoadedByTheFirstScannerNotBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (isLibraryMapped("libzbar")) std::exit(3);
        if (!ImageScanner::available()) std::exit(4);
        ImageScanner scanner;
        auto symbols = scanner.scan(*Image::fromFile(fixture("url.png")));
        if (!symbols || symbols->size() != 1) std::exit(5);
        std::exit(isLibraryMapped("libzbar") ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

class Reading : public ReaderDelegate {
 public:
  void readerDidFinishPicking(ReaderViewController&, const ReaderResults& r) override { results.push_back(r); }
  void readerControllerDidCancel(ReaderViewController&) override { ++cancels; }
  std::vector<ReaderResults> results;
  int cancels = 0;
};

TEST(ReaderTest, TheFirstPictureWithACodeIsReportedAndOthersArePassedOver) {
  auto window = Window::make();
  window->setRootViewController(std::make_shared<ViewController>());
  window->makeKeyAndVisible();
  auto reading = std::make_shared<Reading>();
  auto reader = std::make_shared<ReaderViewController>();
  reader->setReaderDelegate(reading);
  ASSERT_TRUE(window->rootViewController()->presentViewController(reader, false));

  EXPECT_FALSE(reader->scanImage(nimbra::test::interleaved25("0000")));  // too short for a code
  EXPECT_FALSE(reader->scanImageFile(fixture("missing.png")));
  EXPECT_TRUE(reading->results.empty());
  EXPECT_TRUE(reader->scanImageFile(fixture("words.png")));
  ASSERT_EQ(reading->results.size(), 1u);
  EXPECT_EQ(reading->results[0].symbols.at(0).data, "Meeting at 3 o'clock in room \"A\"");
  EXPECT_TRUE(reading->results[0].image);
  EXPECT_EQ(reader->framesSeen(), 2);

  // The reader's own controls lie two levels down: a tool bar, Cancel and
  // Info. Cancel is told to the delegate.
  std::vector<View::Ptr> toolbars, buttons;
  for (const auto& child : reader->view()->subviews())
    for (const auto& grandchild : child->subviews()) {
      if (std::dynamic_pointer_cast<Toolbar>(grandchild)) toolbars.push_back(grandchild);
      if (std::dynamic_pointer_cast<Button>(grandchild)) buttons.push_back(grandchild);
    }
  EXPECT_EQ(toolbars.size(), 1u);
  ASSERT_EQ(buttons.size(), 2u);
  TouchDriver(window).tap(buttons[0]);
  EXPECT_EQ(reading->cancels, 1);
}

}  // namespace
}  // namespace platform
