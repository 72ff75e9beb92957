// The process screen's pictures, reviews, documents and scanner, and the
// opinion panel's attachments, over a loaded form of the demo server: the
// upload panel of a form field, the panel's album pictures uploaded for
// real, the upload list kept by key through removals and reviews, answers
// that overlap or name no sent key, the form's "no attachments" words, the
// scanner's answer, the voice row and the handwriting.
#include <gtest/gtest.h>

#include "core/Session.h"
#include "core/Registry.h"
#include "core/ServerCall.h"
#include "core/Services.h"
#include "home/services/Handwriting.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/Reader.h"
#include "platform/graphics/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollView.h"
#include "server/DemoUploads.h"
#include "server/ServerTypes.h"
#include "tests/support/Fakes.h"
#include "tests/support/NoCameraAlert.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/SpeechView.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/parts/BinaryValue.h"
#include "workflow/parts/WorkflowNotifications.h"

namespace workflowtest {
namespace {

using nimbra::DYPaletteToolView;
using nimbra::workflow::opinions::HandleProcessViewController;
using platform::Rect;
using platform::Value;
using Upload = nimbra::workflow::ProcessMedia::Upload;
using nimbra::workflow::WorkflowServer;

// Pictures go to the folder named by NIMBRA_RENDER_DIR, or into the sandbox of the test run when
// the variable is not set, so the tests can render in either case.
std::string renderPath(const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  return platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
}

// A bitmap of one colour at scale 1, so its pixels equal the given size. The layout tests rely on
// this: their expected heights come from the proportions given here.
std::shared_ptr<platform::Image> picture(platform::Size size, platform::Color color) {
  auto c = platform::Context::bitmap(size, 1.0, true);
  c->setFillColor(color);
  c->fillRect(Rect(0, 0, size.width, size.height));
  return c->makeImage();
}

// Wraps a body in a reply with just its result set, which is the shape WorkflowServer::readUpload
// takes.
nimbra::ServerReply answered(const Value& body) {
  nimbra::ServerReply reply;
  reply.result = body;
  return reply;
}

// Each test starts on the loaded form 5034 with an album that holds one picture. Alerts are
// counted from the end of the loading, so a test sees just those it caused itself.
class OpinionAttachmentsTest : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    platform::LocationSimulator::setServicesEnabled(false);
    photos = platform::fs::join(nimbra::test::sandboxRoot(), "photos");
    ASSERT_TRUE(platform::fs::makeDir(photos));
    ASSERT_TRUE(platform::fs::writeFileAtomic(platform::fs::join(photos, "photo.png"),
                                              picture({400, 300}, platform::Color::rgb255(40, 120, 200))->pngData()));
    // The folder holds nothing but photo.png. That is why the first thumbnail can be tapped
    // blindly and why the uploaded entries end in ";photo.png".
    platform::ImagePickerController::setLibraryFolder(photos);
    screen = open(addressOf("5034"));
    ASSERT_TRUE(waitLoaded(screen));
    advance();
    alertsBefore = platform::AlertView::shownMessages().size();
  }
  void TearDown() override {
    // The registry is shared by the tests of the process. Clearing it here keeps the recording
    // views of one test from opening reviews in the next.
    nimbra::services::Registry::set<nimbra::services::ReviewViews>(nullptr);
    ProcessFixture::TearDown();
  }
  // Opens the panel as a user does, by the menu's edit button, and lets its animation run. The
  // result may be null, so callers assert on it before use.
  std::shared_ptr<HandleProcessViewController> openPanel() {
    driver.tap(screen->menuVC->editBtn);
    advance(1);
    return screen->handleVC;
  }
  // What the form tab and the panel post, on their screen's channel.
  void postFromForm(const char* name, Value info) { screen->channel()->post(name, std::move(info)); }
  void postFromPanel(const char* name, Value info = nullptr) { screen->channel()->post(name, std::move(info)); }
  // The server answered `upload` with `body`: the model counts it answered
  // and the screen's media shows it, as an upload's completion does.
  void answer(const Upload& upload, const Value& body) {
    // Counted down before the media hears of the answer, so the last upload finds none left in
    // flight and takes the overlay away. The check keeps the count from falling below zero for an
    // upload that was not counted first.
    if (screen->model.uploadsInFlight > 0) --screen->model.uploadsInFlight;
    screen->media->uploadAnswered(upload, WorkflowServer::readUpload(answered(body), upload.key));
  }
  // A loading view that was not made yet counts as not shown.
  bool overlayShown() const { return screen->loadingView && !screen->loadingView->isHidden(); }
  // The upload panel of a form field.
  std::shared_ptr<DYPaletteToolView> fieldPanel() const {
    return screen->media->pictureUpload ? screen->media->pictureUpload->panel() : nullptr;
  }
  std::vector<std::string> alertsShown() const {
    const auto all = platform::AlertView::shownMessages();
    return std::vector<std::string>(all.begin() + static_cast<long>(alertsBefore), all.end());
  }
  // The album's first picture, picked in the picker the screen opened (for
  // the opinion panel) or the upload flow opened (for a form field).
  void pickFromAlbum(bool forField = false) {
    advance(0.5);
    // The two roads keep their pickers in different places: a form field's belongs to the upload
    // flow, the opinion panel's to the screen's media.
    auto picker = forField && screen->media->pictureUpload ? screen->media->pictureUpload->picker() : screen->media->picker;
    ASSERT_TRUE(picker);
    ASSERT_FALSE(picker->thumbnails().empty());
    driver.tap(picker->thumbnails()[0]);
    // The panel road waits for uploadsInFlight to reach zero. The field road can't: some tests
    // hold that count up by hand for another upload, and the wait would run out. It watches the
    // flow's own end and the pending server calls instead.
    if (!forField) {
      waitUploads();
      return;
    }
    // The flow's command ends with its answer or its failure.
    ASSERT_TRUE(nimbra::test::waitFor([&] {
      advance(0.1);
      return !screen->media->pictureUpload->isShowUpload() && nimbra::ServerCall::shared().pending() == 0;
    }));
    advance(0.5);
  }
  // Until the pictures are compressed and every upload was answered.
  void waitUploads(const std::shared_ptr<Screen>& which = nullptr) {
    auto s = which ? which : screen;
    ASSERT_TRUE(nimbra::test::waitFor([&] {
      advance(0.1);
      // Both conditions are needed. A picture that is still being compressed has no server call
      // pending yet, and an answered call may still have to be counted by the model.
      return s->model.uploadsInFlight == 0 && nimbra::ServerCall::shared().pending() == 0;
    }));
    advance(0.5);
  }

  std::string photos;
  std::shared_ptr<Screen> screen;
  size_t alertsBefore = 0;
};

TEST_F(OpinionAttachmentsTest, TheUploadPanelStandsWithinTheScreenAndServesOneFieldAtATime) {
  // The panel stands 20 above the given top, but not higher than 50 and not lower than 568 - 140 =
  // 428. So "300" gives 280, "560" would give 540 and is held at 428, and "0" as well as an empty
  // text end at 50.
  const std::pair<const char*, double> cases[] = {{"0", 50}, {"300", 280}, {"560", 568 - 140}, {"", 50}};
  for (auto [top, y] : cases) {
    SCOPED_TRACE(top);
    postFromForm("showUploadView", Value{{"function", "setUpload"}, {"index", "1"}, {"top", top}, {"clearAppendix", "clearUpload"}});
    ASSERT_TRUE(fieldPanel());
    EXPECT_FALSE(fieldPanel()->isHidden());
    EXPECT_EQ(fieldPanel()->frame(), Rect(10, y, 300, 70));
    // Cancel ends the running command. Without it the next case would be refused and the panel
    // would stay where it was.
    driver.tap(fieldPanel()->viewWithTag(DYPaletteToolView::kCancelTag));
    EXPECT_TRUE(fieldPanel()->isHidden());
  }
  postFromForm("showUploadView", Value{{"function", "setUpload"}, {"index", "1"}, {"top", "300"}, {"clearAppendix", "clearUpload"}});
  postFromForm("showUploadView", Value{{"function", "other"}, {"index", "2"}, {"top", "0"}, {"clearAppendix", "otherClear"}});
  EXPECT_EQ(screen->media->pictureUpload->command().function, "setUpload") << "a second command waits for Cancel";
  EXPECT_TRUE(platform::render(*window, renderPath("workflow-upload-panel")));
  EXPECT_EQ(fieldPanel()->frame().minY(), 280);
  driver.tap(fieldPanel()->viewWithTag(DYPaletteToolView::kCancelTag));
  postFromForm("showUploadView", Value{{"function", "other"}, {"index", "2"}, {"top", "0"}, {"clearAppendix", "otherClear"}});
  EXPECT_EQ(screen->media->pictureUpload->command().function, "other");

  // Clear runs the clearAppendix function of the command with its index as quoted text, and ends
  // the command too. Counting the scripts first shows that exactly one call is made.
  const size_t before = scripts(screen).size();
  driver.tap(fieldPanel()->viewWithTag(DYPaletteToolView::kClearTag));
  const auto after = scripts(screen);
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back(), "otherClear('2')");
  EXPECT_TRUE(fieldPanel()->isHidden());
}

TEST_F(OpinionAttachmentsTest, AFieldsPictureGoesToThePageAndNeverIntoTheOpinion) {
  postFromForm("showUploadView", Value{{"function", "setUpload"}, {"index", "1"}, {"top", "300"}, {"clearAppendix", "clearUpload"}});
  driver.tap(fieldPanel()->viewWithTag(DYPaletteToolView::kPhotoAlbumTag));
  // An opinion picture is still on its way while the field's is answered.
  Upload opinion;
  opinion.origin = Upload::Origin::PanelPicture;
  opinion.key = "KP";
  opinion.image = picture({40, 40}, platform::Color::rgb255(200, 0, 0));
  // Counted in flight by hand without being sent, so the overlay has a reason to stay when the
  // field's picture is done. The later answer() call brings the count back to zero.
  ++screen->model.uploadsInFlight;
  ASSERT_NO_FATAL_FAILURE(pickFromAlbum(true));
  advance(0.5);
  const auto all = scripts(screen);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().rfind("setUpload('photo.png','nimbra:upload:", 0), 0u) << all.back();
  const std::string lead = "setUpload('photo.png','nimbra:upload:";
  // Cuts the key out of the script, from the end of the lead to the next quote:
  // "setUpload('photo.png','nimbra:upload:K9'" gives K9. The server is then asked for the upload
  // under that key.
  const std::string key = all.back().substr(lead.size(), all.back().find('\'', lead.size()) - lead.size());
  auto stored = nimbra::server::storedUpload(server.demo(), key);
  ASSERT_TRUE(stored) << all.back();
  // The album file is a PNG and the name stays photo.png, but the bytes are sent as a JPEG.
  EXPECT_EQ(stored->contentType, "image/jpeg");
  // A field's picture belongs to the form page. If it entered imageStr, the opinion would carry it
  // as an attachment a second time.
  EXPECT_EQ(screen->model.imageStr, "");
  EXPECT_TRUE(fieldPanel()->isHidden());
  EXPECT_FALSE(screen->media->pictureUpload->isShowUpload());
  EXPECT_TRUE(overlayShown()) << "the opinion's picture is still on its way";
  answer(opinion, (Value{{"upload", Value::array({Value{{"uploadKey", "KP"}, {"fileName", "p.jpg"}}})}}));
  EXPECT_FALSE(overlayShown()) << "the last upload's end takes the overlay";
  EXPECT_EQ(screen->model.imageStr, "nimbra:upload:KP;p.jpg");
}

TEST_F(OpinionAttachmentsTest, PanelPicturesAreUploadedAndListedByKey) {
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  panel->functionSelect(0);  // Album
  ASSERT_NO_FATAL_FAILURE(pickFromAlbum());
  ASSERT_EQ(panel->attachments->pictures.size(), 1u);
  const std::string first = panel->attachments->pictures[0].key;
  auto stored = nimbra::server::storedUpload(server.demo(), first);
  ASSERT_TRUE(stored) << "the picture is on the server";
  EXPECT_EQ(stored->contentType, "image/jpeg");
  EXPECT_EQ(screen->model.imageStr, "nimbra:upload:" + first + ";photo.png");
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(panel->attachments->pictures[0].view->frame(), Rect(0, 0, 50, 50));

  // The same album picture again. Both entries are now called photo.png, so nothing but the key
  // tells them apart when one is removed.
  panel->functionSelect(0);
  ASSERT_NO_FATAL_FAILURE(pickFromAlbum());
  ASSERT_EQ(panel->attachments->pictures.size(), 2u);
  const std::string second = panel->attachments->pictures[1].key;
  // A document arrives between them in the list.
  screen->model.uploadList.add("D1", "review_1.pdf");
  panel->showPdfFiles("%PDF-1.4", "review_1.pdf", "typePDF", "D1", "");
  // The document was put into uploadList by the test itself, so the text sent with the opinion is
  // written anew from the list as well.
  screen->model.imageStr = screen->model.uploadList.text();
  // A tap while the pictures wobble only stops the wobble.
  panel->attachments->longPressPicture();
  EXPECT_TRUE(platform::LayerAnimations::get(panel->attachments->pictures[1].view.get(), "shakeAnimation"));
  EXPECT_FALSE(panel->attachments->pictures[0].deleteButton->isHidden());
  driver.tap(panel->attachments->pictures[0].button);
  EXPECT_FALSE(panel->attachments->isEditing);
  EXPECT_FALSE(platform::LayerAnimations::get(panel->attachments->pictures[1].view.get(), "shakeAnimation"));
  EXPECT_TRUE(panel->attachments->pictures[0].deleteButton->isHidden());
  EXPECT_FALSE(panel->attachments->zoomView) << "nothing opens";
  // The tap above ended the delete mode and hid the delete buttons, so the mode is entered again
  // before one is tapped.
  panel->attachments->longPressPicture();
  EXPECT_TRUE(platform::render(*window, renderPath("workflow-panel-wobbling")));
  driver.tap(panel->attachments->pictures[0].deleteButton);
  // Removal goes by key: the first picture leaves, while the second of the same name and the
  // document stay in their order.
  EXPECT_EQ(screen->model.imageStr, "nimbra:upload:" + second + ";photo.png,nimbra:upload:D1;review_1.pdf");
  ASSERT_EQ(panel->attachments->pictures.size(), 1u);
  // The remaining picture was at index 1 and is renumbered to 0. The tags are the indexes of the
  // list, so an old tag would point past its end.
  EXPECT_EQ(panel->attachments->pictures[0].button->tag(), 0);
}

TEST_F(OpinionAttachmentsTest, OverlappingUploadsEachEndAsTheirOwn) {
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  Upload a, b;
  a.origin = b.origin = Upload::Origin::PanelPicture;
  a.key = "KA";
  b.key = "KB";
  a.image = picture({40, 40}, platform::Color::rgb255(200, 0, 0));
  b.image = picture({40, 40}, platform::Color::rgb255(0, 200, 0));
  // The overlay is put up by the same notification the panel sends, since no real upload starts
  // here that would show it.
  postFromPanel("showLoadingView", Value{{"label", "x"}});
  screen->model.uploadsInFlight = 2;
  // The answers come in the reverse order of a and b. Each is matched by its own key, and the list
  // follows the order of arrival, KB before KA.
  answer(b, (Value{{"upload", Value::array({Value{{"uploadKey", "KB"}, {"fileName", "b.jpg"}}})}}));
  EXPECT_TRUE(overlayShown()) << "the first answer leaves the overlay for the other";
  answer(a, (Value{{"upload", Value::array({Value{{"uploadKey", "KA"}, {"fileName", "a.jpg"}}})}}));
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(screen->model.imageStr, "nimbra:upload:KB;b.jpg,nimbra:upload:KA;a.jpg");
  ASSERT_EQ(panel->attachments->pictures.size(), 2u);
}

TEST_F(OpinionAttachmentsTest, AnAnswerWithoutTheSentKeyFailsAndClosesThePanel) {
  // Replaces the server's upload method with one that answers well-formed, but for a key nobody
  // sent. The flow has to compare keys; a reply that merely parses is not a success.
  server.demo().addMethod("upload", [](nimbra::server::DemoServer&, const nimbra::server::Request&) {
    return nimbra::server::Reply::json(
        Value{{"upload", Value::array({Value{{"uploadKey", "someone-else"}, {"fileName", "x.jpg"}}})}});
  });
  postFromForm("showUploadView", Value{{"function", "setUpload"}, {"index", "1"}, {"top", "300"}, {"clearAppendix", "c"}});
  driver.tap(fieldPanel()->viewWithTag(DYPaletteToolView::kPhotoAlbumTag));
  // Taken after the album button was tapped and before a picture is picked, so any later script
  // would be a report to the page.
  const size_t before = scripts(screen).size();
  ++screen->model.uploadsInFlight;  // another upload is on its way: the failure still takes the overlay
  ASSERT_NO_FATAL_FAILURE(pickFromAlbum(true));
  advance(0.5);
  ASSERT_FALSE(alertsShown().empty());
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, platform::localizedString("Failed in upload data"));
  // rfind with position 0 tests the beginning: the message opens with the localized words and a
  // bracket, whatever reason follows.
  EXPECT_EQ(alert->message.rfind(platform::localizedString("Error Reason") + "(", 0), 0u) << alert->message;
  EXPECT_EQ(alertsShown().back(), alert->message);
  EXPECT_FALSE(overlayShown());
  EXPECT_TRUE(fieldPanel()->isHidden());
  EXPECT_FALSE(screen->media->pictureUpload->isShowUpload());
  EXPECT_EQ(scripts(screen).size(), before) << "the page gets no key that names nothing";
}

TEST_F(OpinionAttachmentsTest, AFormThatForbidsAttachmentsSaysSoAndUploadsNothing) {
  struct Case {
    const char* detail;
    const char* words;
  };
  // The two forms refuse attachments for different reasons and with words of their own. Each gets
  // its own screen, as the fixture's screen shows a form that allows them.
  for (const Case c : {Case{"5029", "本流程的意见不接受附件，请在表单中上传。"},
                       Case{"5030", "请先在表单中完成签章，再添加意见附件。"}}) {
    SCOPED_TRACE(c.detail);
    auto forbidding = open(addressOf(c.detail));
    ASSERT_TRUE(waitLoaded(forbidding));
    advance();
    // Opens the panel of this screen directly; openPanel() works on the fixture's screen.
    forbidding->handleProcessVC();
    advance(1);
    ASSERT_TRUE(forbidding->handleVC);
    const size_t alerts = alertsShown().size();
    forbidding->media->showPanelPicker(platform::ImagePickerSourceType::PhotoLibrary, "image", forbidding->handleVC);
    advance(0.5);
    ASSERT_TRUE(forbidding->media->picker);
    driver.tap(forbidding->media->picker->thumbnails()[0]);
    ASSERT_NO_FATAL_FAILURE(waitUploads(forbidding));
    // Exactly one alert more: the refusal is told once for the picked picture. The form's raw
    // answers are printed on failure, as they decide which words appear.
    ASSERT_EQ(alertsShown().size(), alerts + 1) << forbidding->model.answers.isUplod << "|" << forbidding->model.answers.catalog;
    EXPECT_NE(alertsShown().back().find(c.words), std::string::npos) << alertsShown().back();
    EXPECT_TRUE(forbidding->handleVC->attachments->pictures.empty());
    EXPECT_EQ(forbidding->model.imageStr, "");
    EXPECT_TRUE(forbidding->loadingView->isHidden());
    // The panel and then the screen are left before the next form opens, so the second case does
    // not start on top of the first.
    forbidding->handleVC->goProcessVC();
    forbidding->goListView();
    advance();
  }
}

// A computer without a camera: the opinion panel's Photo and a field's
// "Take photos" did nothing and said nothing. Each now says at once that
// there is none and how to give one, each time it is tapped; nothing opens
// and nothing is uploaded. The field's panel stays for the album.
TEST_F(OpinionAttachmentsTest, WithoutACameraBothPhotoRoadsSayHowToGiveOneAndUploadNothing) {
  platform::ImagePickerController::setCameraAvailable(false);
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  // Takes the number of alerts from before the tap, expects one more, and closes it. The check
  // that no alert is left on top matters for the next tap, which must raise its own.
  const auto toldNoCamera = [&](size_t before) {
    EXPECT_EQ(alertsShown().size(), before + 1);
    EXPECT_TRUE(nimbra::test::closedNoCameraAlert());
    advance(0.5);
    EXPECT_FALSE(platform::AlertView::topAlert());
  };
  // Tapped twice because a first refusal could leave a state behind that silences the second, such
  // as a picker still taken for open.
  for (int tap = 1; tap <= 2; ++tap) {
    SCOPED_TRACE(tap);
    const size_t before = alertsShown().size();
    panel->functionSelect(1);  // Photo
    advance(0.5);
    EXPECT_FALSE(screen->media->picker);
    EXPECT_FALSE(panel->presentedViewController()) << "nothing opens";
    toldNoCamera(before);
  }
  EXPECT_TRUE(panel->attachments->pictures.empty());
  // The panel is closed first, as the field's upload panel belongs to the form underneath it.
  panel->goProcessVC();
  advance(1);

  postFromForm("showUploadView", Value{{"function", "setUpload"}, {"index", "1"}, {"top", "300"}, {"clearAppendix", "clearUpload"}});
  ASSERT_TRUE(fieldPanel());
  for (int tap = 1; tap <= 2; ++tap) {
    SCOPED_TRACE(tap);
    const size_t before = alertsShown().size();
    driver.tap(fieldPanel()->viewWithTag(DYPaletteToolView::kTakePhotosTag));
    advance(0.5);
    EXPECT_FALSE(screen->media->pictureUpload->picker()) << "nothing opens";
    toldNoCamera(before);
    EXPECT_FALSE(fieldPanel()->isHidden()) << "the album is still offered";
  }
  EXPECT_TRUE(server.requestsTo("client.do", "upload").empty()) << "nothing is uploaded";
  EXPECT_EQ(screen->model.imageStr, "");
}

TEST_F(OpinionAttachmentsTest, AReviewedPictureReplacesTheMarkedUpEntryAsAJpeg) {
  // The recording views keep a list of the reviews they made, what was loaded into each, and hand
  // back nextResult when a review is saved. Registering them is what lets the screen open a review
  // at all.
  auto views = std::make_shared<nimbra::test::RecordingReviewViews>();
  nimbra::services::Registry::set<nimbra::services::ReviewViews>(views);
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  // An ordinary entry ahead of the marked-up one. It shows that the later replacement touches just
  // its own entry and keeps the order.
  screen->model.uploadList.add("P1", "a.jpg");
  // "Approved": the form page itself is reviewed.
  views->nextResult = {nimbra::services::ReviewView::Type::Picture,
                       picture({300, 200}, platform::Color::rgb255(250, 250, 250))->pngData()};
  panel->functionSelect(4);
  ASSERT_EQ(views->made.size(), 1u);
  EXPECT_EQ(views->made[0]->loaded, std::vector<std::string>{"webview"});
  EXPECT_EQ(views->made[0]->rpState, 1);
  ASSERT_TRUE(views->made[0]->titleBar);
  EXPECT_TRUE(platform::render(*window, renderPath("workflow-review-title")));
  // The button with tag 3 saves the review and starts the upload of its result; tag 1 goes back
  // without one.
  driver.tap(views->made[0]->titleBar->viewWithTag(3));
  ASSERT_NO_FATAL_FAILURE(waitUploads());
  ASSERT_TRUE(panel->attachments->postilView) << "the marked-up picture shows";
  const std::string m1 = panel->attachments->postilKey;
  auto stored = nimbra::server::storedUpload(server.demo(), m1);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->contentType, "image/jpeg");
  // FF D8 are the two bytes a JPEG begins with. The review returned a PNG, so this proves a
  // conversion and not just a changed content type.
  EXPECT_EQ(stored->data.substr(0, 2), std::string("\xFF\xD8")) << "JPEG bytes under a .jpg name";
  EXPECT_EQ(stored->fileName.rfind("pic_", 0), 0u);
  EXPECT_EQ(screen->model.imageStr, "nimbra:upload:P1;a.jpg,nimbra:upload:" + m1 + ";" + stored->fileName);

  // Reviewed again: the new picture takes the old entry's place.
  driver.tap(panel->attachments->postilView);
  advance();
  ASSERT_EQ(views->made.size(), 2u);
  driver.tap(views->made[1]->titleBar->viewWithTag(3));
  ASSERT_NO_FATAL_FAILURE(waitUploads());
  const std::string m2 = panel->attachments->postilKey;
  // A new upload gets a new key. The list still has two entries afterwards: m1 is gone and m2
  // stands in its place, so the opinion does not carry both versions.
  ASSERT_NE(m2, m1);
  auto again = nimbra::server::storedUpload(server.demo(), m2);
  ASSERT_TRUE(again);
  EXPECT_NE(again->fileName, stored->fileName) << "names do not repeat";
  EXPECT_EQ(screen->model.imageStr, "nimbra:upload:P1;a.jpg,nimbra:upload:" + m2 + ";" + again->fileName);
}

TEST_F(OpinionAttachmentsTest, AReviewedDocumentBackUnderItsNameReplacesIt) {
  auto views = std::make_shared<nimbra::test::RecordingReviewViews>();
  nimbra::services::Registry::set<nimbra::services::ReviewViews>(views);
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  screen->model.uploadList.add("D1", "plan.pdf");
  panel->showPdfFiles("%PDF-1.4 old", "plan.pdf", "typePDF", "D1", "");
  // The result must be set before the review is saved, as that is the content uploaded.
  views->nextResult = {nimbra::services::ReviewView::Type::Pdf, "%PDF-1.4 marked"};
  driver.tap(panel->attachments->documents[0].button);
  ASSERT_EQ(views->made.size(), 1u);
  // The review gets the bytes held by the panel, not a file: "%PDF-1.4 old" has 12 of them.
  EXPECT_EQ(views->made[0]->loaded, std::vector<std::string>{"pdfdata:12"});
  driver.tap(views->made[0]->titleBar->viewWithTag(3));
  ASSERT_NO_FATAL_FAILURE(waitUploads());
  ASSERT_EQ(panel->attachments->documents.size(), 1u) << "the list keeps its length";
  // The row stays, but its key is now that of the marked document. The old key D1 would still lead
  // to the unmarked content.
  const std::string key = panel->attachments->documents[0].key;
  auto stored = nimbra::server::storedUpload(server.demo(), key);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->contentType, "application/pdf");
  EXPECT_EQ(stored->data, "%PDF-1.4 marked");
  EXPECT_EQ(screen->model.imageStr, "nimbra:upload:" + key + ";" + stored->fileName);

  // Without a review registered "Approved" opens nothing.
  nimbra::services::Registry::set<nimbra::services::ReviewViews>(nullptr);
  panel->functionSelect(4);
  EXPECT_FALSE(screen->media->reviewView);
}

TEST_F(OpinionAttachmentsTest, TheScannerAnswersThePageAndOpensAgainAfterCancel) {
  postFromForm("showQRCodeView", Value{{"function", "fn"}});
  ASSERT_TRUE(screen->media->reader);
  advance();
  EXPECT_TRUE(platform::render(*window, renderPath("workflow-scanner")));
  platform::ReaderResults results;
  results.symbols.push_back({64, "QR-Code", "http://example.test/a?b='c'", 1});
  // Hands the media a result as the reader does after a scan, so no camera is needed.
  screen->media->readerDidFinishPicking(*screen->media->reader, results);
  // The scanned text goes into a quoted script argument. Its own quotes are escaped, otherwise 'c'
  // would end the argument early and the call would not parse.
  EXPECT_EQ(scripts(screen).back(), "fn('http://example.test/a?b=\\'c\\'');");
  EXPECT_FALSE(screen->media->isShowQRCode);
  advance();
  postFromForm("showQRCodeView", Value{{"function", "fn"}});
  ASSERT_TRUE(screen->media->reader);
  // Cancel has to reset the state of the scanner as a result does. If isShowQRCode stayed set, the
  // next command would be taken for a second one.
  screen->media->dismissOverlayView();
  advance();
  postFromForm("showQRCodeView", Value{{"function", "fn"}});
  EXPECT_TRUE(screen->media->isShowQRCode) << "after Cancel it opens again";
}

TEST_F(OpinionAttachmentsTest, TheVoiceRowFollowsTheRecordersKey) {
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  NotificationLog sent{{"sendSpeech", "sendPalette"}};
  sent.watch(screen->channel());
  auto& center = platform::NotificationCenter::defaultCenter();
  // The page function that is told about the voice clip. It travels with the key in "sendSpeech"
  // and is called again with an empty text when the clip is deleted.
  panel->attachments->voice->speechCallFunc = "setSpeechAttachment";
  // The length is posted ahead of the key, so the row already knows its duration when it appears
  // and can be played.
  center.post("getSpeechLengh", nullptr, Value{{"duration", "2"}});
  center.post("processSpeechView", nullptr, Value{{"uploadkey", "V1"}, {"result", "1"}});
  ASSERT_TRUE(panel->attachments->voice->playBtn);
  EXPECT_EQ(panel->attachments->layout->d, 38);
  ASSERT_EQ(sent.count("sendSpeech"), 1u);
  EXPECT_EQ(platform::stringOf(sent.named("sendSpeech")[0].info, "uploadkey"), "V1");
  EXPECT_EQ(platform::stringOf(sent.named("sendSpeech")[0].info, "speechCallFunc"), "setSpeechAttachment");
  EXPECT_EQ(screen->model.speechUploadkey, "V1");

  // Play runs the bar on the clock; pause resets it.
  panel->attachments->voice->toPlaySpeech();
  // toPlaySpeech() is a switch: the first call starts the timer, the next one stops it and sets
  // the bar back to zero width.
  ASSERT_TRUE(panel->attachments->voice->timer);
  platform::Clock::advance(1.0);
  EXPECT_GT(panel->attachments->voice->view2->frame().width(), 100);
  panel->attachments->voice->toPlaySpeech();
  EXPECT_EQ(panel->attachments->voice->view2->frame().width(), 0);
  EXPECT_FALSE(panel->attachments->voice->timer);

  // A five-minute clip moves its bar ten times a second like a short one
  // (it used to tick 3,000 times a second), and the bar follows the clock.
  auto voice = panel->attachments->voice;
  voice->duration = 300;
  voice->toPlaySpeech();
  ASSERT_TRUE(voice->timer);
  EXPECT_DOUBLE_EQ(voice->timer->interval(), 0.1);
  platform::Clock::advance(30.0);
  // pValue counts seconds. At 10 ticks a second it may lag the clock by about one tick, hence the
  // tolerance of 0.15 after 30 seconds.
  EXPECT_NEAR(voice->pValue, 30.0, 0.15);
  voice->toPlaySpeech();

  // A length of 0 starts no timer.
  panel->attachments->voice->duration = 0;
  panel->attachments->voice->toPlaySpeech();
  EXPECT_FALSE(panel->attachments->voice->timer);
  panel->attachments->voice->stopSpeech();

  const size_t before = scripts(screen).size();
  // Clearing and deleting arrive as two notifications, but the screen is told once: the count of
  // "sendSpeech" goes from 1 to 2. The missing uploadkey in it empties the model's key.
  center.post("processSpeechView", nullptr, Value{{"from", "clear"}});
  center.post("deleteSpeechView", nullptr);
  ASSERT_EQ(sent.count("sendSpeech"), 2u);
  EXPECT_FALSE(sent.named("sendSpeech")[1].info.contains("uploadkey"));
  EXPECT_FALSE(panel->attachments->voice->playBtn);
  EXPECT_EQ(panel->attachments->layout->d, 0);
  EXPECT_EQ(screen->model.speechUploadkey, "");
  ASSERT_GT(scripts(screen).size(), before);
  // The script at index before is the first one run since the count was taken, so the page hears
  // of the removal before anything else.
  EXPECT_EQ(scripts(screen)[before], "setSpeechAttachment('');");
}

TEST_F(OpinionAttachmentsTest, TheHandwritingArrivesWithItsKeyAndItsClearingClosesTheGap) {
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  NotificationLog sent{{"sendPalette"}};
  sent.watch(screen->channel());
  auto& center = platform::NotificationCenter::defaultCenter();
  // The voice row is there first, so the test can see the handwriting push it down and its removal
  // let it back up.
  center.post("processSpeechView", nullptr, Value{{"uploadkey", "V1"}});
  const double playTop = panel->attachments->voice->playBtn->frame().minY();
  const double height = panel->scrollerView->contentSize().height;
  center.post(nimbra::services::notification::kProcessPaletteView, nullptr,
              Value{{"uploadkey", "H1"},
                    {"handImage", nimbra::workflow::binaryValue(picture({600, 200}, platform::Color::black())->pngData())}});
  ASSERT_TRUE(panel->attachments->handWrittenView);
  EXPECT_EQ(panel->attachments->layout->c, 110);
  // The picture of 600 x 200 is shown 300 wide and so 100 high; with the gap of 10 the row below
  // moves by 110.
  EXPECT_EQ(panel->attachments->voice->playBtn->frame().minY(), playTop + 110);
  EXPECT_EQ(screen->model.paletteUploadkey, "H1");
  EXPECT_TRUE(platform::render(*window, renderPath("workflow-panel-attachments")));

  // A notification without any info means that the handwriting was cleared.
  center.post(nimbra::services::notification::kProcessPaletteView, nullptr);
  EXPECT_FALSE(panel->attachments->handWrittenView);
  EXPECT_EQ(panel->attachments->voice->playBtn->frame().minY(), playTop);
  EXPECT_EQ(panel->scrollerView->contentSize().height, height);
  ASSERT_EQ(sent.count("sendPalette"), 2u);
  // The clearing is announced with an empty key rather than left silent. That is how the model
  // lets go of H1, which would otherwise still be submitted.
  EXPECT_EQ(platform::stringOf(sent.named("sendPalette")[1].info, "uploadkey"), "");
  EXPECT_EQ(screen->model.paletteUploadkey, "");
}

}  // namespace
}  // namespace workflowtest

namespace workflowtest {
namespace {

TEST_F(OpinionAttachmentsTest, TheFormsPdfLinkOpensTheViewerAndEditReviewsItOverThePanel) {
  auto views = std::make_shared<nimbra::test::RecordingReviewViews>();
  nimbra::services::Registry::set<nimbra::services::ReviewViews>(views);
  // False means that the web view does not follow the link itself; the screen takes it over and
  // opens the viewer.
  EXPECT_FALSE(screen->menuVC->menuWebView->clickLink("/download.do?fileid=1&filename=plan.pdf"));
  advance();
  ASSERT_TRUE(screen->media->documentsVC) << "the viewer opens for the link";
  // The download runs on real time and the alert on the test's clock. So the call is awaited first
  // and the clock moved afterwards.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return nimbra::ServerCall::shared().pending() == 0; }));
  advance(1.5);
  auto hints = platform::AlertView::topAlert();
  ASSERT_TRUE(hints);
  ASSERT_EQ(hints->numberOfButtons(), 2);
  hints->pressButton(1);  // "Edit"
  advance(1.0);
  ASSERT_TRUE(screen->handleVC);
  EXPECT_EQ(screen->presentedViewController(), screen->handleVC) << "the panel comes up for the review";
  EXPECT_TRUE(screen->isShowPDFView);
  ASSERT_EQ(views->made.size(), 1u);
  auto review = views->made[0];
  ASSERT_EQ(review->loaded.size(), 1u);
  // The review gets a file path behind "pdf:", unlike a document of the panel, which is handed
  // over as bytes. The path is what remains after these 4 characters, as used below.
  ASSERT_EQ(review->loaded[0].rfind("pdf:", 0), 0u);
  EXPECT_TRUE(review->canEdit);
  EXPECT_TRUE(review->catalogue);
  EXPECT_EQ(review->rpState, 1);
  EXPECT_FALSE(platform::fs::exists(review->loaded[0].substr(4))) << "the downloaded file is gone";
  // The review lies inside the panel's view. Placed in the screen's view it would be hidden behind
  // the presented panel.
  EXPECT_EQ(review->view()->superview().get(), screen->handleVC->view().get());

  // Back: nothing is uploaded.
  driver.tap(review->titleBar->viewWithTag(1));
  EXPECT_FALSE(screen->media->reviewView);
  EXPECT_EQ(screen->model.imageStr, "");
}

}  // namespace
}  // namespace workflowtest

namespace workflowtest {
namespace {

// A request opened by a push (no "style" set): the panel's album picture
// and a 2 s voice clip reach the panel, and the approval carries both.
TEST_F(OpinionAttachmentsTest, AnApprovalCarriesThePanelsPictureAndVoiceClip) {
  (void)platform::UserDefaults::standardUserDefaults().removeObjectForKey("style");
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  panel->functionSelect(0);  // Album
  ASSERT_NO_FATAL_FAILURE(pickFromAlbum());
  ASSERT_EQ(panel->attachments->pictures.size(), 1u);
  const std::string pictureKey = panel->attachments->pictures[0].key;

  panel->functionSelect(2);  // Voice
  ASSERT_TRUE(panel->attachments->voice->speechView);
  // The test starts with "style" removed; choosing Voice has to set it, since the recorder's
  // notifications would otherwise not be meant for this panel.
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey("style").value_or(""), "1")
      << "the recorder answers this request";
  panel->attachments->voice->speechView->leftBtn()->simulateTap();  // Begin
  // The clock moves between Begin and Save, and that span becomes the length of the clip, about 2
  // seconds.
  platform::Clock::advance(2.0);
  panel->attachments->voice->speechView->rightBtn()->simulateTap();  // Save
  // Saving starts an upload; the key is set when its answer is in, and with it the row appears.
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return panel->attachments->voice->speechUploadKey.has_value();
  }));
  ASSERT_TRUE(panel->attachments->voice->playBtn) << "the voice row shows";
  EXPECT_NEAR(panel->attachments->voice->duration, 2.0, 0.2);
  const std::string voiceKey = *panel->attachments->voice->speechUploadKey;
  EXPECT_EQ(screen->model.speechUploadkey, voiceKey);
  advance();
  EXPECT_TRUE(platform::render(*window, renderPath("workflow-panel-picture-voice")));

  panel->detailView->setText("同意。");
  driver.tap(panel->submitView->buttons[0]);  // 批准
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    // The request must have arrived and been answered. No pending call alone would also be true
    // before the submission was sent.
    return !server.requestsTo("client.do", "submitwf").empty() && nimbra::ServerCall::shared().pending() == 0;
  }));
  const auto posted = server.requestsTo("client.do", "submitwf");
  ASSERT_EQ(posted.size(), 1u);
  // An exact comparison: the list holds the picture and nothing else. The voice clip travels in
  // its own parameter and must not show up here too.
  EXPECT_EQ(posted[0].paramOr("uploads"), "nimbra:upload:" + pictureKey + ";photo.png");
  EXPECT_NE(posted[0].paramOr("voice").find(voiceKey), std::string::npos) << posted[0].paramOr("voice");
  auto stored = nimbra::server::storedUpload(server.demo(), pictureKey);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->data.substr(0, 2), std::string("\xFF\xD8"));
}

TEST_F(OpinionAttachmentsTest, RemovingTheSecondOfThreePicturesSlidesTheThirdIntoItsPlace) {
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  for (const char* key : {"K1", "K2", "K3"}) {
    // No upload runs in this test, so both sides are filled by hand under the same key: the
    // model's list and the panel's pictures. A removal has to take the entry out of both.
    screen->model.uploadList.add(key, std::string(key) + ".jpg");
    panel->showSelectImages(picture({50, 50}, platform::Color::rgb255(90, 90, 200)), "", key);
  }
  screen->model.imageStr = screen->model.uploadList.text();
  EXPECT_EQ(panel->attachments->layout->e, 60);
  const double height = panel->scrollerView->contentSize().height;
  panel->attachments->longPressPicture();
  // The middle one is removed because it has a neighbour on either side: K1 must stay still while
  // K3 moves.
  driver.tap(panel->attachments->pictures[1].deleteButton);
  ASSERT_EQ(panel->attachments->pictures.size(), 2u);
  EXPECT_EQ(panel->attachments->pictures[1].key, "K3");
  EXPECT_EQ(panel->attachments->pictures[1].button->tag(), 1);
  // The delete button is renumbered along with the picture's button. With its old tag 2 the next
  // removal would reach past a list of two.
  EXPECT_EQ(panel->attachments->pictures[1].deleteButton->tag(), 1);
  // Looks in at 0.1 s, halfway through the slide, and again at 0.1 + 0.15 = 0.25 s, when it must
  // be over.
  platform::Clock::advance(0.1);
  EXPECT_TRUE(platform::Animation::isAnimating(panel->attachments->pictures[1].view.get())) << "sliding for 0.2 s";
  platform::Clock::advance(0.15);
  EXPECT_FALSE(platform::Animation::isAnimating(panel->attachments->pictures[1].view.get()));
  // Places are 62.5 apart, a picture of 50 and a gap of 12.5. K3 moves from 125 to 62.5.
  EXPECT_EQ(panel->attachments->pictures[1].view->frame(), Rect(62.5, 0, 50, 50));
  EXPECT_EQ(screen->model.imageStr, "nimbra:upload:K1;K1.jpg,nimbra:upload:K3;K3.jpg");
  EXPECT_EQ(panel->scrollerView->contentSize().height, height) << "one row still";
  EXPECT_TRUE(panel->attachments->isEditing) << "delete mode goes on";
}

}  // namespace
}  // namespace workflowtest

namespace workflowtest {
namespace {

// One attachment of each kind, with every frame checked. Each kind starts where the one above ends
// plus its gap, so a changed height shows up in all the frames below it.
TEST_F(OpinionAttachmentsTest, ThePanelShowsEveryKindInItsOrder) {
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  auto& center = platform::NotificationCenter::defaultCenter();
  using nimbra::workflow::binaryValue;
  screen->channel()->post("showSignatureView",
              Value{{"signatureView", binaryValue(picture({300, 100}, platform::Color::rgb255(200, 30, 30))->pngData())}});
  // "typeImage" makes it the marked-up picture with a place of its own; the six with an empty type
  // below go into the grid.
  panel->showSelectImages(picture({300, 200}, platform::Color::rgb255(240, 200, 80)), "typeImage", "M1");
  center.post(nimbra::services::notification::kProcessPaletteView, nullptr,
              Value{{"uploadkey", "H1"},
                    {"handImage", binaryValue(picture({600, 150}, platform::Color::rgb255(30, 30, 30))->pngData())}});
  center.post("processSpeechView", nullptr, Value{{"uploadkey", "V1"}});
  // Five pictures fit into a row of 300, so the sixth, P5, begins the second row at 62.5.
  for (int i = 0; i < 6; ++i)
    panel->showSelectImages(picture({50, 50}, platform::Color::rgb255(40 * i, 120, 200)), "", "P" + std::to_string(i));
  panel->showPdfFiles("%PDF", "review_1.pdf", "typePDF", "D1", "");
  panel->showPdfFiles("%PDF", "review_2.pdf", "typePDF", "D2", "");
  const auto& l = *panel->attachments->layout;
  const double top = panel->height + 54;
  EXPECT_EQ(l.a, 110);
  // The signature of 300 x 100 fits the full width unscaled and, with its gap of 10, puts the next
  // kind 110 lower.
  EXPECT_EQ(panel->attachments->signatureView->frame(), Rect(10, top, 300, 100));
  EXPECT_EQ(panel->attachments->postilView->frame(), Rect(10, top + 110, 100, 100));
  // The handwriting of 600 x 150 is halved to 300 x 75. The voice row then starts at 220 + 75 + 10
  // = 305.
  EXPECT_EQ(panel->attachments->handWrittenView->frame(), Rect(10, top + 220, 300, 75));
  EXPECT_EQ(panel->attachments->voice->playBtn->frame(), Rect(10, top + 305, 28, 28));
  // The voice row takes 28 and a gap of 10, so the grid starts at 305 + 38 = 343. Two rows make it
  // 62.5 + 50 = 112.5 high.
  EXPECT_EQ(panel->attachments->imageScroller->frame(), Rect(10, top + 343, 300, 112.5));
  EXPECT_EQ(panel->attachments->pictures[5].view->frame(), Rect(0, 62.5, 50, 50));
  EXPECT_EQ(panel->attachments->pdfsView->frame(), Rect(10, top + 343 + 122.5, 300, 40));
  // The sum of the kinds from top to bottom: signature 110, marked-up picture 110, handwriting 85,
  // voice row 38, pictures 122.5 and documents 50, each with its gap, on top of the panel's height
  // and 44.
  EXPECT_EQ(panel->scrollerView->contentSize().height, panel->height + 44 + 110 + 110 + 85 + 38 + 122.5 + 50);
  // Scrolled down before rendering, so the picture shows the lower kinds, which do not fit on the
  // screen together with the text.
  panel->scrollerView->setContentOffset(platform::Point(0, l.bottomOffset()));
  EXPECT_TRUE(platform::render(*window, renderPath("workflow-panel-all-kinds")));
}

}  // namespace
}  // namespace workflowtest
