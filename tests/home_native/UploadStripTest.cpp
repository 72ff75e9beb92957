// The picture upload of an item page against the demo server: the page's
// "nimbra:upload:" link places the strip near the page position it names,
// one command at a time; the album or the camera gives a picture that goes
// to the server as a JPEG (scaled to the screen height when larger) with
// its key, and the page is told the file name and the key text; Clear tells
// the page its picture is gone. An upload the server refused or did not
// keep is said so and frees the strip. Set NIMBRA_RENDER_DIR to keep the
// picture of the strip on the page.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/device/ImagePicker.h"
#include "platform/graphics/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Render.h"
#include "server/DemoUploads.h"
#include "tests/support/DetailFixture.h"
#include "tests/support/NoCameraAlert.h"
#include "tests/support/TestEnvironment.h"

namespace detailtest {
namespace {

using nimbra::DYPaletteToolView;
using platform::Rect;
using platform::Value;

std::string renderPath(const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  return platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
}

// A photo of `size` pixels: two colour bands, so scaling keeps something to see.
void writePhoto(const std::string& path, platform::Size size, bool jpeg) {
  auto c = platform::Context::bitmap(size, 1.0, true);
  c->setFillColor(platform::Color::rgb255(40, 120, 200));
  c->fillRect(Rect(0, 0, size.width, size.height / 2));
  c->setFillColor(platform::Color::rgb255(230, 180, 40));
  c->fillRect(Rect(0, size.height / 2, size.width, size.height / 2));
  auto image = c->makeImage();
  ASSERT_TRUE(platform::fs::writeFileAtomic(path, jpeg ? image->jpegData(0.9) : image->pngData()));
}

class UploadStripTest : public DetailFixture {
 protected:
  void SetUp() override {
    DetailFixture::SetUp();
    photos = platform::fs::join(nimbra::test::sandboxRoot(), "photos");
    ASSERT_TRUE(platform::fs::makeDir(photos));
    writePhoto(platform::fs::join(photos, "photo.png"), {400, 300}, false);
    platform::ImagePickerController::setLibraryFolder(photos);
    page = embeddedPage("3", "4", "8023");
    ASSERT_TRUE(page->detailView);
    settlePage(page);
    alertsBefore = platform::AlertView::shownMessages().size();
  }

  bool follow(const std::string& link) {
    // A link of the page itself, as the web view asks about it.
    return page->shouldStartLoad(*page->detailView, {link, platform::WebNavigationType::LinkClicked,
                                                     page->detailView->currentURL()});
  }
  std::shared_ptr<DYPaletteToolView> strip() const { return page->pictureUpload ? page->pictureUpload->panel() : nullptr; }
  bool stripShown() const { return strip() && !strip()->isHidden(); }
  void press(int tag) { driver.tap(strip()->viewWithTag(tag)); }

  // Picks the album's first picture and waits until the page was answered
  // (or the upload failed).
  void pickFromAlbum() {
    press(DYPaletteToolView::kPhotoAlbumTag);
    platform::Clock::advance(0.5);  // the picker slides in
    auto picker = page->pictureUpload->picker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType, platform::ImagePickerSourceType::SavedPhotosAlbum);
    EXPECT_EQ(root->presentedViewController(), picker);
    ASSERT_FALSE(picker->thumbnails().empty());
    driver.tap(picker->thumbnails()[0]);
    waitUploaded();
  }
  void waitUploaded() {
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !page->pictureUpload->isShowUpload(); }));
    ASSERT_TRUE(nimbra::test::waitFor([&] { return nimbra::ServerCall::shared().pending() == 0; }));
    platform::Clock::advance(0.5);  // the picker's dismissal
  }
  std::vector<std::string> alertsShown() const {
    const auto all = platform::AlertView::shownMessages();
    return std::vector<std::string>(all.begin() + static_cast<long>(alertsBefore), all.end());
  }
  std::optional<nimbra::server::StoredUpload> stored(const std::string& key) {
    return nimbra::server::storedUpload(server.demo(), key);
  }

  std::string photos;
  std::shared_ptr<DetailView> page;
  size_t alertsBefore = 0;
};

TEST_F(UploadStripTest, TheStripStandsAboveThePagePositionWithinTheScreen) {
  ASSERT_TRUE(strip()) << "made with the page";
  EXPECT_TRUE(strip()->isHidden());
  EXPECT_EQ(strip()->mark(), DYPaletteToolView::kUpload);
  const std::pair<const char*, double> cases[] = {
      {"500", 428}, {"30", 50}, {"300", 280}, {"468", 428}, {"447", 427}, {"", 50}, {"x", 50}};
  for (auto [top, y] : cases) {
    SCOPED_TRACE(top);
    EXPECT_FALSE(follow(std::string("nimbra:upload:setUpload:0:") + top + ":clearUpload"));
    EXPECT_TRUE(stripShown());
    EXPECT_EQ(strip()->frame(), Rect(10, y, 300, 70));
    EXPECT_EQ(page->view()->subviews().back(), strip()) << "in front of the page";
    press(DYPaletteToolView::kCancelTag);
    EXPECT_FALSE(stripShown());
    EXPECT_FALSE(page->pictureUpload->isShowUpload());
  }
  EXPECT_TRUE(scripts(page).empty()) << "Cancel tells the page nothing";
}

TEST_F(UploadStripTest, OneCommandAtATimeUntilCancelOrClear) {
  EXPECT_FALSE(follow("nimbra:upload:setUpload:1:500:clearUpload"));
  EXPECT_FALSE(follow("nimbra:upload:other:2:30:otherClear"));
  EXPECT_EQ(strip()->frame().minY(), 428) << "the second command changed nothing";
  EXPECT_EQ(page->pictureUpload->command().function, "setUpload");
  EXPECT_EQ(page->pictureUpload->command().index, "1");
  EXPECT_TRUE(platform::render(*window, renderPath("upload-strip")));

  press(DYPaletteToolView::kCancelTag);
  EXPECT_FALSE(follow("nimbra:upload:other:2:30:otherClear"));
  EXPECT_EQ(strip()->frame().minY(), 50);
  EXPECT_EQ(page->pictureUpload->command().function, "other");

  // Clear answers the clear function with the index, as a quoted string.
  press(DYPaletteToolView::kClearTag);
  EXPECT_EQ(scripts(page), std::vector<std::string>{"otherClear('2')"});
  EXPECT_FALSE(stripShown());
  EXPECT_FALSE(page->pictureUpload->isShowUpload());
}

TEST_F(UploadStripTest, AnswersCannotBreakOutOfTheirQuotes) {
  // The index comes from the link: a quote in it stays inside the string.
  EXPECT_FALSE(follow("nimbra:upload:setUpload:it's:300:clearUpload"));
  press(DYPaletteToolView::kClearTag);
  EXPECT_EQ(scripts(page), std::vector<std::string>{"clearUpload('it\\'s')"});
  // A function that is no plain name gets no script at all.
  page->detailView->clearScriptLog();
  EXPECT_FALSE(follow("nimbra:upload:setUpload:0:300:alert(1)//"));
  press(DYPaletteToolView::kClearTag);
  EXPECT_TRUE(scripts(page).empty());
}

// Without a camera "Take photos" opens nothing and uploads nothing; the
// user reads at once that the computer has none and how to give it one.
TEST_F(UploadStripTest, WithoutACameraTakePhotosSaysHowToGiveOneAndFreesTheCommand) {
  platform::ImagePickerController::setCameraAvailable(false);
  EXPECT_FALSE(follow("nimbra:upload:setUpload:0:500:clearUpload"));
  press(DYPaletteToolView::kTakePhotosTag);
  EXPECT_FALSE(page->pictureUpload->picker());
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_TRUE(nimbra::test::closedNoCameraAlert());
  EXPECT_TRUE(server.requestsTo("client.do", "upload").empty());
  EXPECT_TRUE(stripShown()) << "the album is still offered";
  EXPECT_FALSE(page->pictureUpload->isShowUpload());
  EXPECT_FALSE(follow("nimbra:upload:setUpload:0:100:clearUpload"));
  EXPECT_EQ(strip()->frame().minY(), 80) << "a new command places it again";
}

TEST_F(UploadStripTest, AnAlbumPictureGoesToTheServerAndThePageGetsItsKey) {
  // The page's own link.
  std::string link;
  for (const auto& href : page->detailView->links())
    if (href.find("nimbra:upload:") != std::string::npos) link = href;
  ASSERT_EQ(link, "nimbra:upload:setUpload:0:300:clearUpload");
  ASSERT_FALSE(page->detailView->clickLink(link));
  ASSERT_TRUE(stripShown());
  pickFromAlbum();

  const auto uploads = server.requestsTo("client.do", "upload");
  ASSERT_EQ(uploads.size(), 1u);
  const auto& request = uploads[0];
  std::vector<std::string> names;
  for (const auto& part : request.parts) names.push_back(part.name);
  EXPECT_EQ(names, (std::vector<std::string>{"method", "sessionkey", "uploadKey", "uploadFileName", "uploadContentType",
                                             "uploadFile"}));
  EXPECT_EQ(request.paramOr("sessionkey"), nimbra::Session::current().login().resultServerSessionKey());
  EXPECT_EQ(request.paramOr("uploadFileName"), "photo.png") << "the picked file's name";
  EXPECT_EQ(request.paramOr("uploadContentType"), "image/jpeg");
  const auto* file = request.part("uploadFile");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->contentType, "image/jpeg");
  ASSERT_TRUE(file->fileName) << "the picture part is named like the picture";
  EXPECT_EQ(*file->fileName, "photo.png");
  const std::string key = request.paramOr("uploadKey");
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << key;

  // A 400 × 300 picture fits the screen: sent as it is, as JPEG.
  auto sent = platform::Image::fromData(file->data);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->pixelWidth(), 400);
  EXPECT_EQ(sent->pixelHeight(), 300);

  EXPECT_EQ(scripts(page), std::vector<std::string>{"setUpload('photo.png','nimbra:upload:" + key + "','0')"});
  EXPECT_FALSE(stripShown());
  EXPECT_FALSE(page->pictureUpload->isShowUpload());
  EXPECT_FALSE(root->presentedViewController()) << "the picker went";
  EXPECT_TRUE(alertsShown().empty());

  // The server hands the same bytes back under the key.
  const auto back = send(platform::HttpRequest::get(server.url(
      "client.do?method=getupload&uploadID=" + key +
      "&sessionkey=" + nimbra::Session::current().login().resultServerSessionKey())));
  EXPECT_EQ(back.status, 200);
  EXPECT_TRUE(back.body == file->data) << "the bytes sent come back";
}

TEST_F(UploadStripTest, ACameraShotIsScaledToTheScreenAndNamedByTheTime) {
  const std::string big = platform::fs::join(nimbra::test::sandboxRoot(), "big.jpg");
  writePhoto(big, {3264, 2448}, true);
  platform::ImagePickerController::setCameraAvailable(true);
  platform::ImagePickerController::setCameraPicture(big);
  EXPECT_FALSE(follow("nimbra:upload:setUpload:5:300:clearUpload"));
  press(DYPaletteToolView::kTakePhotosTag);
  platform::Clock::advance(0.5);
  auto picker = page->pictureUpload->picker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType, platform::ImagePickerSourceType::Camera);
  EXPECT_EQ(picker->view()->tag(), 1);
  driver.tap(picker->shutterButton());
  waitUploaded();

  const auto uploads = server.requestsTo("client.do", "upload");
  ASSERT_EQ(uploads.size(), 1u);
  const std::string name = uploads[0].paramOr("uploadFileName");
  EXPECT_TRUE(std::regex_match(name, std::regex("[0-9]{13}\\.jpg"))) << name;
  // The clock's time in milliseconds when the picture was taken.
  const long long millis = std::stoll(name.substr(0, 13));
  EXPECT_GE(millis, static_cast<long long>(nimbra::test::kTestEpoch * 1000));
  EXPECT_LE(millis, static_cast<long long>(platform::Clock::now() * 1000));
  // Scaled by 568 / 3264: 568 × 426 points, drawn at the screen's scale.
  auto sent = platform::Image::fromData(uploads[0].part("uploadFile")->data);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->pixelWidth(), 1136);
  EXPECT_EQ(sent->pixelHeight(), 852);
  const std::string key = uploads[0].paramOr("uploadKey");
  EXPECT_EQ(scripts(page), std::vector<std::string>{"setUpload('" + name + "','nimbra:upload:" + key + "','5')"});
}

TEST_F(UploadStripTest, ARefusedOrUnkeptUploadIsSaidSoAndFreesTheStrip) {
  struct Case {
    const char* name;
    Value reply;
  };
  const Case cases[] = {
      {"another key", Value{{"upload", Value::array({Value{{"uploadKey", "someone-else"}, {"fileName", "x.jpg"}}})}}},
      {"no list", Value::object()},
      {"error number", Value{{"error", "disk full"}, {"errorno", "201"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alertsBefore = platform::AlertView::shownMessages().size();
    page->detailView->clearScriptLog();
    server.onMethod("upload", [reply = c.reply](const nimbra::test::RecordedRequest&) {
      return nimbra::server::Reply::json(reply);
    });
    EXPECT_FALSE(follow("nimbra:upload:setUpload:0:300:clearUpload"));
    pickFromAlbum();
    EXPECT_TRUE(scripts(page).empty()) << "no key for a picture the server did not keep";
    const auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()->title, platform::localizedString("Failed in upload data"));
    EXPECT_EQ(alerts.back()->message.rfind(platform::localizedString("Error Reason") + "(", 0), 0u);
    alerts.back()->pressButton(0);
    EXPECT_FALSE(stripShown());
    EXPECT_FALSE(page->pictureUpload->isShowUpload()) << "the next command is served";
  }
}

TEST_F(UploadStripTest, AnExpiredSessionIsRenewedAndTheUploadSentAgain) {
  std::atomic<int> seen{0};
  server.onMethod("upload", [&](const nimbra::test::RecordedRequest& r) {
    if (seen++ == 0) return nimbra::server::Reply::error("session expired", "005");
    return server.demo().handle(r);
  });
  const std::string oldKey = nimbra::Session::current().login().resultServerSessionKey();
  EXPECT_FALSE(follow("nimbra:upload:setUpload:0:300:clearUpload"));
  pickFromAlbum();
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !scripts(page).empty(); }));
  const auto uploads = server.requestsTo("client.do", "upload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].paramOr("sessionkey"), oldKey);
  EXPECT_NE(uploads[1].paramOr("sessionkey"), oldKey) << "the replay carries the new key";
  const std::string key = uploads[1].paramOr("uploadKey");
  EXPECT_EQ(key, uploads[0].paramOr("uploadKey"));
  EXPECT_EQ(scripts(page), std::vector<std::string>{"setUpload('photo.png','nimbra:upload:" + key + "','0')"});
  EXPECT_TRUE(alertsShown().empty());
}

TEST_F(UploadStripTest, AnUploadMadeElsewhereIsToldToThePage) {
  // With a clear function only the clear answer runs.
  page->processUpload("a.jpg", "k9", "setUpload", "3", "300", "clearUpload");
  EXPECT_EQ(scripts(page), std::vector<std::string>{"clearUpload('3')"});
  EXPECT_EQ(log.count("hideLoading"), 1u);
  page->detailView->clearScriptLog();
  page->processUpload("a.jpg", "k9", "setUpload", "3", "300", "");
  EXPECT_TRUE(scripts(page).empty()) << "on a later turn of the loop";
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(scripts(page), std::vector<std::string>{"setUpload('a.jpg','nimbra:upload:k9','3')"});
  EXPECT_EQ(log.count("hideLoading"), 2u);
}

}  // namespace
}  // namespace detailtest
