// The hub's code reader: a page's request opens it once, the first code
// read answers the page's function (or, without a function, opens the
// result screen), an empty function drops the text, and the reader closes
// with every result or its Cancel button. Codes are read with zbar from the
// committed QR pictures; an interleaved 2 of 5 code is never read.
#include <string>

#include "home/QRCodeReader.h"
#include "home/ScanQRcodeViewController.h"
#include "tests/home_native_main/NativeHubFixture.h"
#include "tests/support/Interleaved25.h"

namespace nimbra::test {
namespace {

using platform::Value;

const std::string kUrlText = "https://oa.example.com/news/view?id=7&lang=zh";

std::string qrFixture(const std::string& name) { return platform::fs::join(NIMBRA_QR_FIXTURES, name); }

class QRScanTest : public NativeHubFixture {
 protected:
  void SetUp() override {
    NativeHubFixture::SetUp();
    page = hostItemPage();
  }

  static void ask(const Value& info) {
    platform::NotificationCenter::defaultCenter().post(services::notification::kShowGetQRCode, nullptr, info);
    settleAnimations();
  }
  bool readerShown() const { return hub->pageServices().qrCode().reader() && nav->presentedViewController() == hub->pageServices().qrCode().reader(); }
  std::vector<std::string> answers(const std::string& function) const {
    std::vector<std::string> out;
    for (const auto& s : scripts(page))
      if (s.rfind(function + "(", 0) == 0) out.push_back(s);
    return out;
  }

  std::shared_ptr<DetailView> page;
};

TEST_F(QRScanTest, APageLinkOpensTheReaderAndTheCodeAnswersThePage) {
  followPageLink(page, "nimbra:QRCode:");
  settleAnimations();
  ASSERT_TRUE(readerShown());
  EXPECT_TRUE(hub->pageServices().qrCode().isShowing());
  auto reader = hub->pageServices().qrCode().reader();
  EXPECT_EQ(reader->view()->tag(), kReaderViewTag);
  EXPECT_EQ(reader->supportedOrientationsMask, 30u);
  EXPECT_FALSE(reader->showsZBarControls);
  // The camera sees a code it must not read: the preview shows it under
  // the overlay.
  EXPECT_FALSE(reader->scanImage(interleaved25("12345678")));
  keepPng("hub-qr-reader");

  ASSERT_TRUE(reader->scanImageFile(qrFixture("url.png")));
  settleAnimations();
  EXPECT_EQ(answers("saveQr"), std::vector<std::string>{"saveQr('" + kUrlText + "');"});
  EXPECT_FALSE(nav->presentedViewController()) << "the reader closes";
  EXPECT_FALSE(hub->pageServices().qrCode().isShowing());
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "no result screen when a page asked";

  // Made once, opened again for the next request.
  ask(Value{{"function", "saveQr"}});
  EXPECT_TRUE(readerShown());
  EXPECT_EQ(hub->pageServices().qrCode().reader(), reader);
}

TEST_F(QRScanTest, ASecondRequestWhileTheReaderIsShownIsIgnored) {
  ask(Value{{"function", "saveQr"}});
  ASSERT_TRUE(readerShown());
  ask(Value{{"function", "otherQr"}});
  ask(Value());
  ASSERT_TRUE(hub->pageServices().qrCode().reader()->scanImageFile(qrFixture("url.png")));
  settleAnimations();
  EXPECT_EQ(answers("saveQr").size(), 1u) << "the first request's function answers";
  EXPECT_TRUE(answers("otherQr").empty());
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(QRScanTest, WithoutAFunctionTheResultScreenShowsTheText) {
  // As the settings screen and the result screen's Back ask: no payload.
  ask(Value());
  ASSERT_TRUE(readerShown());
  ASSERT_TRUE(hub->pageServices().qrCode().reader()->scanImageFile(qrFixture("words.png")));
  settleAnimations();
  EXPECT_FALSE(nav->presentedViewController());
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  auto result = std::dynamic_pointer_cast<ScanQRcodeViewController>(nav->viewControllers().back());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->qRcodeString(), "Meeting at 3 o'clock in room \"A\"");
  EXPECT_TRUE(scripts(page).empty());
}

TEST_F(QRScanTest, AnEmptyFunctionDropsTheTextAndClosesTheReader) {
  ask(Value{{"function", ""}});
  ASSERT_TRUE(readerShown());
  ASSERT_TRUE(hub->pageServices().qrCode().reader()->scanImageFile(qrFixture("url.png")));
  settleAnimations();
  EXPECT_FALSE(nav->presentedViewController());
  EXPECT_FALSE(hub->pageServices().qrCode().isShowing());
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(scripts(page).empty());
}

TEST_F(QRScanTest, AnInterleavedTwoOfFiveCodeIsNotRead) {
  ask(Value{{"function", "saveQr"}});
  ASSERT_TRUE(readerShown());
  EXPECT_FALSE(hub->pageServices().qrCode().reader()->scanImage(interleaved25("12345678")));
  settleAnimations();
  EXPECT_TRUE(readerShown()) << "the reader goes on looking";
  EXPECT_TRUE(scripts(page).empty());
  // A QR code after it is read as usual.
  ASSERT_TRUE(hub->pageServices().qrCode().reader()->scanImageFile(qrFixture("url.png")));
  settleAnimations();
  EXPECT_EQ(answers("saveQr").size(), 1u);
}

TEST_F(QRScanTest, CancelClosesTheReaderAndANewRequestOpensItAgain) {
  ask(Value{{"function", "saveQr"}});
  ASSERT_TRUE(readerShown());
  auto overlay = std::dynamic_pointer_cast<QRReaderOverlay>(hub->pageServices().qrCode().reader()->cameraOverlayView());
  ASSERT_TRUE(overlay);
  driver.tap(overlay->cancelButton);
  settleAnimations();
  EXPECT_FALSE(nav->presentedViewController());
  EXPECT_FALSE(hub->pageServices().qrCode().isShowing());
  EXPECT_TRUE(scripts(page).empty());
  ask(Value{{"function", "saveQr"}});
  EXPECT_TRUE(readerShown());
}

TEST_F(QRScanTest, AReaderKeptOutByAnotherScreenLeavesTheNextRequestFree) {
  // Something else is presented over the main screen: the reader cannot
  // come up, and the request must not leave the hub thinking it is shown.
  auto other = std::make_shared<platform::ViewController>();
  ASSERT_TRUE(nav->presentViewController(other, false));
  ask(Value{{"function", "saveQr"}});
  EXPECT_FALSE(hub->pageServices().qrCode().isShowing());
  nav->dismissViewController(false);
  ask(Value{{"function", "saveQr"}});
  EXPECT_TRUE(readerShown());
}

}  // namespace
}  // namespace nimbra::test
