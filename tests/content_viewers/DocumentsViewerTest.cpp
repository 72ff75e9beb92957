// The attachment viewer against the demo server's download.do: which view an
// address gets, the download with its progress, what follows a finished or
// failed download, the preview and the open-in menu, and file names from
// the server that must stay inside the attachments folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/Session.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/graphics/Image.h"
#include "platform/net/Charset.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextField.h"
#include "tests/content_viewers/ViewerFixture.h"
#include "tests/support/PrivateFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace viewertest {
namespace {

using platform::Clock;
namespace fs = platform::fs;

// A missing file reads as "", so a wrong name shows up as a failed comparison later on, not here.
std::string demoFile(const std::string& name) {
  return fs::readFile(fs::join(nimbra::server::defaultDataDir(), "files/" + name)).value_or("");
}

std::string attachment(const std::string& name) {
  return fs::join(DocumentsViewController::attachmentsFolder(), name);
}

// Writes the PNG (kept when NIMBRA_RENDER_DIR is set) and answers the pixels.
platform::Image::Ptr keep(platform::View& view, const std::string& name) {
  // Without the variable the picture goes into the test's sandbox. Both renderings use scale 2, so
  // the pixel of a point lies at twice its coordinates.
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  EXPECT_TRUE(platform::render(view, fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png"), 2));
  return platform::renderToImage(view, 2);
}

// Compares each channel on its own and ignores alpha. With the default tolerance a wanted 122
// accepts 106 to 138, which leaves room for smoothing and rounding in the rendering.
bool near(platform::RGBA8 p, int r, int g, int b, int tol = 16) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

using DocumentsViewerTest = ViewerFixture;

// ---- Names and views -------------------------------------------------------

TEST(DocumentsViewerNames, FileNameOfAnAddress) {
  struct Case {
    const char* address;
    // Three outcomes: a name means download, "" means web page, and nullopt means that the address
    // is refused with the error view.
    std::optional<std::string> name;  // "" = shown as a web page
  };
  // The address is split before it is unescaped. "R%26D.png" is cut at the real "&" first and then
  // becomes "R&D.png"; unescaped first, it would be cut down to "R". The folder part goes after
  // unescaping, so "%2e%2e%2fNimbra.plist" turns into "../Nimbra.plist" and then "Nimbra.plist".
  // In "a/b/" nothing follows the last "/", which leaves no name.
  const Case cases[] = {
      {"http://h/download.do?fileid=3&filename=report.docx&x=1", "report.docx"},
      {"http://h/download.do?fileid=3&filename=a.pdf&filename=b.zip", "b.zip"},  // the last one counts
      // A name's own "&" arrives escaped and stays in the name.
      {"http://h/download.do?fileid=3&filename=R%26D.png", "R&D.png"},
      {"http://h/download.do?fileid=3&filename=R%26D%20%231%2B2.png&x=1", "R&D #1+2.png"},
      {"http://h/files/a.PDF", "a.PDF"},
      {"dl?fileid=7&Minutes.Pdf", "Minutes.Pdf"},             // no "/": after the last "&"
      {"http://h/dl?fileid=7&Minutes.Pdf", "dl?fileid=7&Minutes.Pdf"},  // the last "/" first
      {"http://h/files/%E6%8A%A5%E5%91%8A.docx", "报告.docx"},
      {"http://h/files/notes.txt", ""},  // .txt is not a kind named by its ending
      {"http://h/page.do?id=1", ""},
      {"report.pdf", std::nullopt},  // a known ending without "/" or "&"
      {"", std::nullopt},
      {"http://h/a%ZZ.pdf", std::nullopt},  // undecodable
      // Names from the server never leave the folder: the last component
      // only, and nothing at all for an empty name, "." or "..".
      {"http://h/dl?fileid=1&filename=../../Nimbra.plist", "Nimbra.plist"},
      {"http://h/dl?fileid=1&filename=%2e%2e%2fNimbra.plist", "Nimbra.plist"},
      {"http://h/dl?fileid=1&filename=/etc/passwd&x=1", "passwd"},
      {"http://h/dl?fileid=1&filename=..", std::nullopt},
      {"http://h/dl?fileid=1&filename=.&x=2", std::nullopt},
      {"http://h/dl?fileid=1&filename=", std::nullopt},
      {"http://h/dl?fileid=1&filename=a/b/&x=1", std::nullopt},
      {"http://h/dl?fileid=1&filename=a%00.pdf", std::nullopt},
      {"http://h/files/..%2f..%2fnimbra.pdf", "nimbra.pdf"},
  };
  // The optionals are compared as a whole, so a refused address does not pass for one shown as a
  // web page.
  for (const Case& c : cases) EXPECT_EQ(DocumentsViewController::getFileName(c.address), c.name) << c.address;
}

TEST_F(DocumentsViewerTest, AnAddressWithoutAFileNameIsShownAsAWebPageAndNotDownloaded) {
  // A ".txt" ending gives no name, as in the table above, so the address goes to the web view
  // instead of the downloader.
  auto viewer = open(server.url("files/notes.txt"));
  ASSERT_TRUE(viewer->docsWebView);
  EXPECT_EQ(viewer->docsWebView->superview(), viewer->view());
  EXPECT_FALSE(viewer->isDownloading());
  EXPECT_FALSE(viewer->progressView);
  EXPECT_TRUE(viewer->docsWebView->scalesPageToFit);
  EXPECT_EQ(viewer->docsWebView->currentURL(), server.url("files/notes.txt"));
  EXPECT_TRUE(server.requestsTo("download.do").empty());
}

TEST_F(DocumentsViewerTest, AnAddressWithoutAUsableNameShowsTheErrorView) {
  // One address for each way to have no usable name: a known ending without a separator, nothing
  // at all, and a name that would be the parent folder.
  const char* addresses[] = {"report.pdf", "", "http://h/dl?fileid=1&filename=.."};
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    auto viewer = open(address);
    ASSERT_TRUE(viewer->errorLab);
    EXPECT_EQ(viewer->errorLab->text(), tr("File address anomaly"));
    EXPECT_EQ(viewer->errorLab->frame(), platform::Rect(10, 80, 300, 50));
    EXPECT_FALSE(viewer->isDownloading());
    EXPECT_FALSE(viewer->docsWebView);
    if (std::string(address) == "report.pdf") keep(*window, "viewer-error");
    // Each viewer is presented on the same root, so the old one has to be gone, its animation
    // included, before the next is opened.
    viewer->dismissSelf();
    Clock::advance(0.5);
  }
  // Covers the third address as well: it is a complete http address, yet it is refused for its
  // name before a request is made.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DocumentsViewerTest, AUrlOfAnotherTypeIsNoAddress) {
  // Made through the registry and presented by hand, because the url entry has to be set to
  // something other than text before the view loads.
  auto made = platform::ClassRegistry::shared().create<nimbra::services::DocumentViewer>(DocumentsViewController::kClassName);
  auto viewer = made ? std::dynamic_pointer_cast<DocumentsViewController>(made->viewController()) : nullptr;
  ASSERT_TRUE(viewer);
  viewer->downloadDict["url"] = 42;
  ASSERT_TRUE(root->presentViewController(platform::NavigationController::withRoot(viewer), false));
  ASSERT_TRUE(viewer->errorLab);
  // With no file name to show, the title stays the general one.
  EXPECT_EQ(viewer->title(), tr("File Preview"));
  EXPECT_EQ(viewer->errorLab->text(), tr("File address anomaly"));
}

// ---- Download ----------------------------------------------------------------

TEST_F(DocumentsViewerTest, ProgressFollowsTheBytesReadOfTheContentLength) {
  // The download is slowed down so that the test can look at the viewer while bytes are still
  // arriving.
  slowDownloads(16384, 0.15);
  auto viewer = open(download("1", "minutes.pdf"));
  ASSERT_TRUE(viewer->progressView);
  EXPECT_EQ(viewer->nameLab->text(), "minutes.pdf");
  EXPECT_FALSE(viewer->openFileBtn->isEnabled());
  EXPECT_FALSE(viewer->exportButton->isEnabled());
  // Waiting for bytes runs in real time and leaves the test clock alone, so the progress timer has
  // not fired yet when the bar is checked below.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return viewer->bytesRead() > 0; }));
  ASSERT_TRUE(viewer->isDownloading());
  const double total = static_cast<double>(demoFile("minutes.pdf").size());
  EXPECT_EQ(viewer->expectedLength(), static_cast<int64_t>(total));
  EXPECT_EQ(viewer->progressView->progress(), 0);  // read by the timer, not at once
  // One interval lets the timer fire once and copy the share of bytes read into the bar.
  Clock::advance(DocumentsViewController::kProgressInterval);
  const double shown = viewer->progressView->progress();
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, 1);
  // The bar may lag behind the bytes, since more can arrive after the tick, but it must not run
  // ahead of them. The small allowance covers rounding in the bar's stored value.
  EXPECT_LE(shown, viewer->bytesRead() / total + 1e-6);
  keep(*window, "viewer-downloading");

  ASSERT_TRUE(waitSettled(viewer));
  EXPECT_FALSE(viewer->progressView->superview());
  EXPECT_EQ(viewer->progressView->progress(), 1);
  // The timer is dropped with the end of the download; left running, it would go on writing to a
  // bar that is no longer on screen.
  EXPECT_FALSE(viewer->downloadProcessTimer);
  EXPECT_EQ(fs::readFile(attachment("minutes.pdf")), demoFile("minutes.pdf"));
  EXPECT_TRUE(viewer->exportButton->isEnabled());
  // The attachment and its folder are the user's alone.
  EXPECT_EQ(nimbra::test::openToOthers(nimbra::test::sandboxRoot()), std::vector<std::string>{});
}

// An attachment goes to disk as it arrives and is put in place only whole:
// while it comes nothing stands at its name (an older copy stays), and one
// called off half-way leaves nothing behind.
TEST_F(DocumentsViewerTest, AnAttachmentIsWrittenAsItArrivesAndLandsOnlyWhole) {
  std::string big(6u << 20, '\0');
  // A pattern instead of one repeated value: byte 0 is 0, byte 1 is 31 / 7 = 4, byte 7 is 31. It
  // repeats every 1792 bytes, which does not divide the piece size of 262144, so two neighbouring
  // pieces written in the wrong order would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 / 7);
  server.on("big.do", [big](const RecordedRequest&) {
    Reply reply = Reply::bytes(big, "application/octet-stream");
    // Six MiB in pieces of 256 KiB makes 24 pieces, and with 0.03 s for each the transfer lasts
    // long enough to be interrupted in the middle.
    reply.pieceSize = 256u << 10;
    reply.pieceDelay = 0.03;
    return reply;
  });
  const std::string address = server.url("big.do?fileid=1&filename=big.bin");
  const std::string folder = DocumentsViewController::attachmentsFolder();
  // Lists whatever lies in the folder besides the finished name, which is where the file being
  // written shows up.
  auto others = [&] {
    std::vector<std::string> names;
    for (const auto& name : fs::list(folder))
      if (name != "big.bin") names.push_back(name);
    return names;
  };
  // Called off half-way, over an older copy.
  ASSERT_TRUE(fs::writeFileAtomic(attachment("big.bin"), "older"));
  auto viewer = open(address);
  // A quarter of the file is 1572864 bytes, or six pieces, so the transfer is well under way but
  // far from its end.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return viewer->bytesRead() > static_cast<int64_t>(big.size() / 4); }));
  EXPECT_EQ(others().size(), 1u) << "the bytes are not on disk while they arrive";
  EXPECT_EQ(fs::readFile(attachment("big.bin")), "older");
  viewer->dismissSelf();
  // Waited for rather than checked at once, as the partial file may be removed a little after the
  // viewer has been dismissed.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return others().empty(); })) << "a partial file was left";
  EXPECT_EQ(fs::readFile(attachment("big.bin")), "older");
  // Lets the first viewer's dismissal finish, so that the second can be presented from the same
  // root.
  Clock::advance(0.5);

  // Whole.
  viewer = open(address);
  ASSERT_TRUE(waitSettled(viewer));
  ASSERT_TRUE(viewer->filePathURL());
  // Compared inside EXPECT_TRUE on purpose: EXPECT_EQ would print both 6 MiB strings on a
  // mismatch.
  EXPECT_TRUE(fs::readFile(attachment("big.bin")) == big);
  EXPECT_TRUE(others().empty());
  EXPECT_EQ(nimbra::test::openToOthers(nimbra::test::sandboxRoot()), std::vector<std::string>{});
}

TEST_F(DocumentsViewerTest, WithoutAContentLengthTheBarStaysAtZeroUntilTheEnd) {
  slowDownloads(16384, 0.15);
  auto viewer = open(download("5", "minutes.pdf"));  // served chunked
  ASSERT_TRUE(nimbra::test::waitFor([&] { return viewer->bytesRead() > 0; }));
  ASSERT_TRUE(viewer->isDownloading());
  // The length stays -1 even after bytes have arrived, because a chunked reply does not announce
  // one.
  EXPECT_EQ(viewer->expectedLength(), -1);
  // Several ticks with bytes already read: without a total there is no share to show, and dividing
  // by -1 would give a negative one.
  for (int tick = 0; tick < 3; ++tick) {
    Clock::advance(DocumentsViewController::kProgressInterval);
    EXPECT_EQ(viewer->progressView->progress(), 0);
  }
  ASSERT_TRUE(waitSettled(viewer));
  // The end of the download fills the bar, not the count, so it reaches 1 even though the total
  // was never announced.
  EXPECT_EQ(viewer->progressView->progress(), 1);
  EXPECT_FALSE(viewer->progressView->superview());
  EXPECT_EQ(fs::readFile(attachment("minutes.pdf")), demoFile("minutes.pdf"));
}

TEST_F(DocumentsViewerTest, CancelStopsTheTimerAndTheRequestWithoutAnAlert) {
  slowDownloads(8192, 0.2);
  auto viewer = open(download("1", "minutes.pdf"));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return viewer->bytesRead() > 0; }));
  // The left button of the navigation bar is the viewer's cancel button, pressed here while the
  // transfer is still running.
  viewer->navigationItem().leftBarButtonItem->press();
  EXPECT_FALSE(viewer->downloadProcessTimer);
  EXPECT_FALSE(viewer->isDownloading());
  // The request itself has to end too, not just the viewer's interest in it, or it would keep its
  // place among the pending calls.
  EXPECT_TRUE(nimbra::test::waitFor([] { return nimbra::ServerCall::shared().pending() == 0; }));
  settle();
  // Far enough ahead for the dismissal to finish and for a late alert or automatic opening to show
  // itself, if one had been left scheduled.
  Clock::advance(2.0);
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_FALSE(platform::AlertView::topAlert());
  EXPECT_TRUE(platform::AlertView::shownMessages().empty());
  // A download called off must not leave a file under its final name, where it would look like a
  // complete attachment.
  EXPECT_FALSE(fs::exists(attachment("minutes.pdf")));
}

TEST_F(DocumentsViewerTest, CancelBeforeTheAutomaticOpeningCallsItOff) {
  auto viewer = open(download("1", "minutes.pdf"));
  ASSERT_TRUE(waitSettled(viewer));
  // The file is complete but the automatic opening is still to come, so this press falls between
  // the two.
  Clock::advance(0.5);
  viewer->navigationItem().leftBarButtonItem->press();
  // Moves the clock past the moment the preview would have opened. If the opening were still
  // scheduled, it would come up now from a viewer that has already gone.
  Clock::advance(2.0);
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_FALSE(preview(viewer));
}

TEST_F(DocumentsViewerTest, AWriteThatFailsIsNoSuccessEvenWithSomethingOfThatName) {
  // Something of the name is there already, and the new file cannot
  // replace it.
  ASSERT_TRUE(fs::makeDir(attachment("report.docx")));
  auto viewer = open(download("3", "report.docx"));
  ASSERT_TRUE(waitSettled(viewer));
  ASSERT_TRUE(viewer->errorLab);
  EXPECT_EQ(viewer->errorLab->text(), tr("File not exist"));
  // Without a file address there is nothing to preview or export, which is why the export button
  // stays off and no preview opens later.
  EXPECT_FALSE(viewer->filePathURL());
  EXPECT_FALSE(viewer->exportButton->isEnabled());
  Clock::advance(2.0);
  EXPECT_FALSE(preview(viewer));
}

TEST_F(DocumentsViewerTest, FailedDownloadsAlertAndSayItInThePreviewUnlessTheyWereCancelled) {
  // Empty: a 2xx reply without bytes.
  server.on("empty.do", [](const RecordedRequest&) { return Reply::bytes("", "application/pdf"); });
  struct Case {
    std::string url;
    // Keys of the translated texts, not the texts themselves, so the test holds in whatever
    // language it runs.
    const char* title;
    const char* message;  // a failed load says why; an empty file asks to check the settings
  };
  const Case cases[] = {
      // The connection closes after the headers.
      {download("6", "report.docx"), "Load error", "FailureBadReply"},
      // 404: an error page is no document.
      {download("99", "missing.pdf"), "Load error", "FailureServerStatus"},
      {server.url("empty.do?fileid=1&filename=empty.pdf"), "Read error", "CheckConnectSet"},
  };
  // The cases take turns on one root, so each ends by closing its alert and its viewer before the
  // next one opens.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto viewer = open(c.url);
    ASSERT_TRUE(waitSettled(viewer));
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, tr(c.title));
    EXPECT_EQ(alert->message, tr(c.message));
    // An ASSERT, because the next line asks for button 0 and needs it to exist.
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), tr("Dismiss"));
    EXPECT_FALSE(viewer->progressView->superview());
    EXPECT_FALSE(viewer->filePathURL());
    EXPECT_FALSE(viewer->openFileBtn->isEnabled());
    // The preview is not left empty once the alert is gone.
    ASSERT_TRUE(viewer->errorLab);
    EXPECT_EQ(viewer->errorLab->superview(), viewer->view());
    // Repeats the alert's title in the preview area, so the reason can still be read after the
    // alert is dismissed.
    EXPECT_EQ(viewer->errorLab->text(), tr(c.title));
    alert->pressButton(0);
    viewer->dismissSelf();
    Clock::advance(0.5);
  }
  // Checked once after the three cases: neither the broken transfer, the body of the 404 reply nor
  // the empty file may leave anything behind, a partial file included.
  EXPECT_TRUE(fs::list(DocumentsViewController::attachmentsFolder()).empty());
}

TEST_F(DocumentsViewerTest, NamesFromTheServerNeverLeaveTheAttachmentsFolder) {
  const std::string documents = fs::documentsDir();
  ASSERT_TRUE(fs::makeDir(documents));
  // The fixture's own save of the settings lands first, not over the marker.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  ASSERT_TRUE(fs::writeFileAtomic(fs::join(documents, "Nimbra.plist"), "settings"));
  // The listing already includes the marker, so at the end the attachments folder must be the only
  // addition.
  const auto before = fs::list(documents);
  struct Case {
    const char* filename;                // as written in the address
    std::optional<std::string> written;  // in the attachments folder
  };
  // "%252e%252e%252fnimbra.db" is first decoded to "%2e%2e%2fnimbra.db", which has no "/" to cut
  // at. The second decoding makes it "../nimbra.db", and only cutting again leaves "nimbra.db".
  // "%252e%252e" passes the first check as "%2e%2e" and turns into ".." at the second, so it is
  // refused.
  const Case cases[] = {
      {"../../Nimbra.plist", "Nimbra.plist"},
      {"%2e%2e%2fNimbra.plist", "Nimbra.plist"},
      // Escaped twice: the second decoding after the download must not
      // climb out either.
      {"%252e%252e%252fnimbra.db", "nimbra.db"},
      {"%252e%252e", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filename);
    auto viewer = open(download("3", c.filename));
    ASSERT_TRUE(waitSettled(viewer));
    if (c.written) {
      EXPECT_EQ(viewer->fileName(), c.written);
      // The content is checked along with the name, so the file found there is the one just
      // downloaded.
      EXPECT_EQ(fs::readFile(attachment(*c.written)), demoFile("report.docx"));
      EXPECT_EQ(viewer->filePath(), attachment(*c.written));
    } else {
      ASSERT_TRUE(viewer->errorLab);
      EXPECT_EQ(viewer->errorLab->text(), tr("File address anomaly"));
      EXPECT_FALSE(viewer->filePathURL());
    }
    viewer->dismissSelf();
    // Long enough for both the dismissal and a scheduled opening, so nothing of this case reaches
    // into the next.
    Clock::advance(2.0);
  }
  // The marker stands where "../../Nimbra.plist" might have landed. Unchanged content shows that
  // it was not overwritten, which a listing of names alone could not tell.
  EXPECT_EQ(fs::readFile(fs::join(documents, "Nimbra.plist")), "settings");
  auto after = fs::list(documents);
  std::vector<std::string> expected = before;
  expected.push_back(DocumentsViewController::kAttachmentsFolder);
  // The folder was appended at the end, so the names are put in order again to match the sorted
  // listing they are compared with.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);
}

// ---- After the download -------------------------------------------------------

TEST_F(DocumentsViewerTest, APdfForAReviewingScreenAsksFirstAndEditHandsItOver) {
  const std::string pdf = demoFile("minutes.pdf");
  server.on("a.PDF", [pdf](const RecordedRequest&) { return Reply::bytes(pdf, "application/pdf"); });
  // Stands for the screen that opened the viewer and can take over a PDF for editing; it records
  // the file addresses it is given.
  auto screen = std::make_shared<ReviewingScreen>();
  auto viewer = open(server.url("files/a.PDF"), screen);
  ASSERT_TRUE(waitSettled(viewer));
  EXPECT_EQ(viewer->fileName(), "a.PDF");
  // The download alone asks nothing. The question comes only after the opening delay, at the point
  // where another file would go straight to the preview.
  EXPECT_FALSE(platform::AlertView::topAlert());
  Clock::advance(DocumentsViewController::kOpenDelay);
  auto hints = platform::AlertView::topAlert();
  ASSERT_TRUE(hints);
  EXPECT_EQ(hints->title, tr("Hints"));
  EXPECT_EQ(hints->message, "");
  // Neither button counts as a cancel button, so the user has to choose between looking at the
  // file and editing it.
  EXPECT_EQ(hints->cancelButtonIndex(), -1);
  ASSERT_EQ(hints->numberOfButtons(), 2);
  EXPECT_EQ(hints->buttonTitleAtIndex(0), tr("Check"));
  EXPECT_EQ(hints->buttonTitleAtIndex(1), tr("Edit"));
  EXPECT_FALSE(preview(viewer));

  // Button 1 is "Edit". The viewer closes first and hands the file over afterwards, which is why
  // the clock has to move before the screen has received anything.
  hints->pressButton(1);
  EXPECT_TRUE(screen->shown.empty());  // only once the viewer has gone
  Clock::advance(0.5);
  EXPECT_FALSE(root->presentedViewController());
  ASSERT_EQ(screen->shown.size(), 1u);
  // The screen gets a file URL, not a plain path, and it points to the saved copy in the
  // attachments folder.
  EXPECT_EQ(screen->shown[0], platform::url::fileURL(attachment("a.PDF")));
  EXPECT_EQ(fs::readFile(attachment("a.PDF")), pdf);
}

TEST_F(DocumentsViewerTest, CheckInTheHintsShowsThePreview) {
  auto screen = std::make_shared<ReviewingScreen>();
  auto viewer = open(download("1", "minutes.pdf"), screen);
  ASSERT_TRUE(waitSettled(viewer));
  Clock::advance(DocumentsViewController::kOpenDelay);
  auto hints = platform::AlertView::topAlert();
  ASSERT_TRUE(hints);
  // Button 0 is "Check", which leads to the same preview as for a screen that does not review, and
  // hands nothing over.
  hints->pressButton(0);
  Clock::advance(0.1);
  ASSERT_TRUE(preview(viewer));
  EXPECT_EQ(preview(viewer)->kind(), platform::PreviewController::Kind::Pdf);
  EXPECT_TRUE(screen->shown.empty());
}

TEST_F(DocumentsViewerTest, KnownKindsOpenInThePreviewOneSecondAfterTheDownload) {
  struct Case {
    std::string url;
    std::shared_ptr<ReviewingScreen> screen;
    platform::PreviewController::Kind kind;
    const char* icon;
  };
  using Kind = platform::PreviewController::Kind;
  // Two rules about letter case meet here. The question to a reviewing screen matches the ending
  // exactly, so "Minutes.Pdf" goes straight to the preview, while the icon and the kind ignore
  // case and still treat it as a PDF. A docx is opened as well, although its kind is Unsupported.
  const Case cases[] = {
      // Only ".pdf" and ".PDF" ask a reviewing screen first.
      {download("1", "Minutes.Pdf"), std::make_shared<ReviewingScreen>(), Kind::Pdf, "file_pdf.png"},
      // A screen that does not review gets the preview.
      {download("1", "minutes.pdf"), std::make_shared<ReviewingScreen>(false), Kind::Pdf, "file_pdf.png"},
      {download("3", "report.docx"), nullptr, Kind::Unsupported, "file_doc.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto viewer = open(c.url, c.screen);
    ASSERT_TRUE(waitSettled(viewer));
    EXPECT_EQ(viewer->iconImgView->image(), platform::Image::named(c.icon));
    // The button stays off while the automatic opening is pending, so a tap cannot open the
    // preview a second time.
    EXPECT_FALSE(viewer->openFileBtn->isEnabled());
    // The clock stops 0.1 s short of the delay and then covers the rest, which pins the opening to
    // that moment: neither earlier nor later.
    Clock::advance(DocumentsViewController::kOpenDelay - 0.1);
    EXPECT_FALSE(preview(viewer));
    Clock::advance(0.1);
    auto shown = preview(viewer);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !shown->isLoading(); }));
    EXPECT_FALSE(platform::AlertView::topAlert());
    EXPECT_EQ(shown->kind(), c.kind);
    // The preview reads the saved file, not the address on the server.
    EXPECT_EQ(shown->itemPath(), viewer->filePath());
    EXPECT_EQ(shown->view()->backgroundColor(), platform::Color::white());
    // Under the preview, and back from it, the file can be opened again.
    shown->done();
    Clock::advance(0.5);
    EXPECT_FALSE(preview(viewer));
    EXPECT_TRUE(viewer->openFileBtn->isEnabled());
    // Opening by hand does not wait for the delay again; a tenth of a second is enough.
    viewer->openFileBtn->simulateTap();
    Clock::advance(0.1);
    EXPECT_TRUE(preview(viewer));
    preview(viewer)->done();
    Clock::advance(0.5);
    // The next case presents its viewer from the same root, so the preview has to be closed first
    // and then the viewer.
    viewer->dismissSelf();
    Clock::advance(0.5);
  }
}

TEST_F(DocumentsViewerTest, AZipIsOfferedToOtherAppsOnly) {
  auto viewer = open(download("4", "archive.zip"));
  ASSERT_TRUE(waitSettled(viewer));
  EXPECT_EQ(viewer->iconImgView->image(), platform::Image::named("file_zip.png"));
  EXPECT_EQ(viewer->openFileBtn->currentTitle(), tr("Open with other App"));
  // Unlike the kinds with a preview, a zip has its button on right after the download, since no
  // automatic opening follows.
  EXPECT_TRUE(viewer->openFileBtn->isEnabled());
  EXPECT_EQ(viewer->openFileBtn->backgroundColor(), platform::Color::rgb255(1, 122, 253));
  // Well beyond the opening delay, to show that a zip does not open later on its own.
  Clock::advance(3.0);
  EXPECT_FALSE(preview(viewer));
  keep(*window, "viewer-zip");

  viewer->openFileBtn->simulateTap();
  auto menu = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->title, "archive.zip");
  EXPECT_EQ(menu->buttonTitleAtIndex(0), platform::DocumentInteractionController::kOpenInTitle);
  menu->pressButton(0);
  // An ASSERT, because back() on an empty list would be undefined.
  ASSERT_FALSE(platform::Application::shared().openedURLs().empty());
  // If the viewer had no file address, "?" would be compared, and that matches no address that was
  // opened.
  EXPECT_EQ(platform::Application::shared().openedURLs().back(), viewer->filePathURL().value_or("?"));
  EXPECT_EQ(viewer->filePathURL(), platform::url::fileURL(attachment("archive.zip")));
}

TEST_F(DocumentsViewerTest, AGb18030TextIsRewrittenAsUtf16BeforeThePreview) {
  const std::string gb = demoFile("notice.txt");
  const std::string text = platform::decodeText(gb, platform::TextEncoding::Gb18030).value_or("");
  // These two checks guard the demo file itself. If it were saved again as UTF-8, there would be
  // nothing to convert and the test would no longer exercise the rewriting.
  ASSERT_NE(text.find("关于调整春季作息时间的通知"), std::string::npos);
  ASSERT_FALSE(platform::isValidUtf8(gb));

  auto viewer = open(download("2", "notice.txt"));
  ASSERT_TRUE(waitSettled(viewer));
  EXPECT_EQ(fs::readFile(attachment("notice.txt")), gb);  // as it came, until it is opened
  Clock::advance(DocumentsViewController::kOpenDelay);
  // The rewriting may end after the clock has moved, so the preview is waited for. Once it is up,
  // the file on disk is already the converted one.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return preview(viewer) != nullptr; }));
  const std::string saved = fs::readFile(attachment("notice.txt")).value_or("");
  ASSERT_GE(saved.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16. It tells a reader the encoding, and it
  // is cut off before decoding, as it is not part of the text.
  EXPECT_EQ(saved.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(platform::charset::toUtf8(saved.substr(2), "UTF-16LE"), text);
  auto shown = preview(viewer);
  EXPECT_EQ(shown->kind(), platform::PreviewController::Kind::Text);
  ASSERT_TRUE(shown->textView());
  EXPECT_EQ(shown->textView()->text(), text);
}

TEST_F(DocumentsViewerTest, TextThatIsAlreadyReadableIsLeftAsItIs) {
  // Valid UTF-8 with Chinese characters, so bytes outside ASCII alone must not set off the
  // conversion.
  const std::string utf8 = "会议纪要\nMinutes\n";
  server.on("plain.do", [utf8](const RecordedRequest&) { return Reply::text(utf8); });
  auto viewer = open(server.url("plain.do?fileid=9&filename=minutes.txt"));
  ASSERT_TRUE(waitSettled(viewer));
  Clock::advance(DocumentsViewController::kOpenDelay);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return preview(viewer) != nullptr; }));
  // Byte for byte what the server sent, with no byte order mark added.
  EXPECT_EQ(fs::readFile(attachment("minutes.txt")), utf8);
  EXPECT_EQ(preview(viewer)->textView()->text(), utf8);
}

// ---- End to end ------------------------------------------------------------

TEST_F(DocumentsViewerTest, APdfFromDownloadDoIsSavedAndItsFirstPageShown) {
  // The login comes first, because the address built below carries the session key it returns.
  loginToDemo();
  slowDownloads(32768, 0.1);
  const std::string key = data().login().resultServerSessionKey();
  auto viewer = open(data().getBaseServerURL() + "download.do?fileid=1&sessionkey=" + key + "&filename=minutes.pdf");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return viewer->bytesRead() > 0; }));
  Clock::advance(DocumentsViewController::kProgressInterval);
  EXPECT_GT(viewer->progressView->progress(), 0);
  ASSERT_TRUE(waitSettled(viewer));

  auto sent = server.requestsTo("download.do");
  // One request for the whole download. It carries the key from the address, and the client adds
  // the language header on its own.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].paramOr("sessionkey"), key);
  EXPECT_EQ(sent[0].header("Accept-Language"), data().acceptLanguage());
  EXPECT_EQ(fs::readFile(attachment("minutes.pdf")), demoFile("minutes.pdf"));

  Clock::advance(DocumentsViewController::kOpenDelay);
  auto shown = preview(viewer);
  ASSERT_TRUE(shown);
  // An ASSERT, since the page count and the page views below only make sense for a PDF.
  ASSERT_EQ(shown->kind(), platform::PreviewController::Kind::Pdf);
  EXPECT_EQ(shown->pageCount(), 2);
  EXPECT_EQ(shown->titleLabel()->text(), "minutes.pdf");
  ASSERT_FALSE(shown->pageViews().empty());
  const platform::Rect page1 = shown->pageViews()[0]->frame();
  EXPECT_EQ(page1.x(), platform::PreviewController::kPageMargin);
  // The page fills the 320 points of the window less a margin on either side.
  EXPECT_EQ(page1.width(), 320 - 2 * platform::PreviewController::kPageMargin);
  auto pixels = keep(*window, "viewer-preview-pdf");
  // The blue heading band across the top of page 1, white paper below it.
  const double top = platform::PreviewController::kBarHeight + page1.y();
  // Coordinates are doubled for the scale of 2. The first sample, ten points below the page's top
  // edge and in the middle, falls into the heading band; the second, 120 points down and near the
  // right edge, falls on blank paper.
  EXPECT_TRUE(near(pixels->pixel(2 * 160, static_cast<int>(2 * (top + 10))), 1, 122, 253));
  EXPECT_TRUE(near(pixels->pixel(2 * 300, static_cast<int>(2 * (top + 120))), 255, 255, 255));
}

}  // namespace
}  // namespace viewertest
