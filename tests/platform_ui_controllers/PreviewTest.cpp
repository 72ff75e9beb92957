// The file preview and the document-interaction menu: what each kind of
// file shows, "Done", the open-in road to the URL opener and which file
// URLs the opener takes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Url.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/net/Charset.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowFixture.h"

namespace {

using namespace platform;
using Kind = PreviewController::Kind;

// One object plays both data source and delegate. The index can be ignored because there is one
// item, and the dismiss calls are logged in a single list so that their order can be checked too.
class OneFile : public PreviewControllerDataSource, public PreviewControllerDelegate {
 public:
  explicit OneFile(std::string item) : item(std::move(item)) {}
  int numberOfPreviewItems(PreviewController&) override { return 1; }
  std::string previewItemAtIndex(PreviewController&, int) override { return item; }
  void previewControllerWillDismiss(PreviewController&) override { events.push_back("will"); }
  void previewControllerDidDismiss(PreviewController&) override { events.push_back("did"); }
  std::string item;
  std::vector<std::string> events;
};

// Builds a PDF in memory with the given number of identical 200 by 300 pages, each with a red
// band. The context is closed before its bytes are read.
std::string pdfBytes(int pages) {
  auto c = Context::pdfInMemory({200, 300});
  for (int i = 0; i < pages; ++i) {
    c->beginPage();
    c->setFillColor(Color::rgb255(200, 30, 30));
    c->fillRect(Rect(0, 0, 200, 100));
    c->endPage();
  }
  c->close();
  return c->pdfData();
}

class PreviewTest : public nimbra::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    root = std::make_shared<ViewController>();
    window->setRootViewController(root);
  }
  // Writes a file into the documents folder and returns its path. The loop over file kinds calls
  // this repeatedly, so makeDir must also succeed when the folder is already there. The checks are
  // EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = fs::join(fs::documentsDir(), name);
    EXPECT_TRUE(fs::makeDir(fs::documentsDir()));
    EXPECT_TRUE(fs::writeFileAtomic(path, bytes));
    return path;
  }
  // Source, delegate and index are set before presenting, so the preview knows its item when it
  // appears. It is returned only once loading has ended, and callers can read its kind and views
  // straight away.
  std::shared_ptr<PreviewController> present(const std::shared_ptr<OneFile>& source) {
    auto preview = std::make_shared<PreviewController>();
    preview->setDataSource(source);
    preview->setDelegate(source);
    preview->setCurrentPreviewItemIndex(0);
    EXPECT_TRUE(root->presentViewController(preview, false));
    // A file that may be a picture is decoded aside first.
    EXPECT_TRUE(nimbra::test::waitFor([&] { return !preview->isLoading(); }));
    return preview;
  }
  ViewController::Ptr root;
};

TEST_F(PreviewTest, EachKindOfFileShowsItsWay) {
  const std::string text = "会议纪要 Minutes\n第二行";
  // The byte order mark is put in front by hand, and the expected text has none, so the preview
  // must strip it. Half of each ASCII letter is a zero byte here ("M" is 4D 00), which std::string
  // keeps because it stores its length.
  const std::string utf16le = "\xFF\xFE" + charset::fromUtf8(text, "UTF-16LE").value();
  const std::string utf16be = "\xFE\xFF" + charset::fromUtf8(text, "UTF-16BE").value();
  struct Case {
    std::string name;
    std::string bytes;
    Kind kind;
    std::string shownText;  // text kinds
  };
  // Name and content both matter: scan.PDF.bin counts as a PDF for its bytes, while broken.pdf has
  // the right name and header but still ends as Unsupported. The three files with a byte order
  // mark must show the same text as the plain one.
  const Case cases[] = {
      {"two.pdf", pdfBytes(2), Kind::Pdf, ""},
      {"scan.PDF.bin", pdfBytes(1), Kind::Pdf, ""},  // told by its content
      {"photo.png", Image::withColor(Color::rgb255(0, 128, 0), {40, 30})->pngData(), Kind::Image, ""},
      {"notes.txt", text, Kind::Text, text},
      {"bom8.txt", "\xEF\xBB\xBF" + text, Kind::Text, text},
      {"le.txt", utf16le, Kind::Text, text},
      {"be.txt", utf16be, Kind::Text, text},
      {"page.html", "<html><body><p>" + text + "</p></body></html>", Kind::Html, ""},
      {"report.docx", "PK\x03\x04 not a preview", Kind::Unsupported, ""},
      {"broken.pdf", "%PDF-1.4 cut short", Kind::Unsupported, ""},
  };
  // Read after the table is built, so that making the sample picture can't affect the difference
  // checked at the end.
  const long long decodes = Image::decodesOnMainThread();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name, c.bytes);
    auto source = std::make_shared<OneFile>(url::fileURL(path));
    auto preview = present(source);
    EXPECT_EQ(preview->kind(), c.kind);
    EXPECT_EQ(preview->itemPath(), path);
    EXPECT_EQ(preview->titleLabel()->text(), c.name);
    switch (c.kind) {
      case Kind::Pdf:
        EXPECT_EQ(preview->pageCount(), static_cast<int>(preview->pageViews().size()));
        // The page keeps its shape: 200 by 300 scaled to a width of 304 gives a height of 304 *
        // 300 / 200 = 456, set in by 8 from the left and top.
        EXPECT_EQ(preview->pageViews().front()->frame(), Rect(8, 8, 304, 456));
        break;
      case Kind::Image:
        ASSERT_TRUE(preview->imageView());
        // This is the size of the picture itself, 40 by 30 as made above, not of the view showing
        // it.
        EXPECT_EQ(preview->imageView()->image()->size(), Size(40, 30));
        break;
      case Kind::Text:
        ASSERT_TRUE(preview->textView());
        EXPECT_EQ(preview->textView()->text(), c.shownText);
        EXPECT_FALSE(preview->textView()->isEditable());
        break;
      case Kind::Html:
        ASSERT_TRUE(preview->webView());
        MainLoop::shared().drainMain();  // the page arrives on the next turn
        EXPECT_NE(preview->webView()->html().find("会议纪要"), std::string::npos);
        break;
      default:
        ASSERT_TRUE(preview->messageLabel());
        // The message has to name the file, so the user can tell which one can't be shown.
        EXPECT_NE(preview->messageLabel()->text().find(c.name), std::string::npos);
    }
    preview->done();
    // The dismissal is given half a second on the test clock to finish; the presented controller
    // and the "did" event are checked after it.
    Clock::advance(0.5);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(source->events, (std::vector<std::string>{"will", "did"}));
  }
  // Attachments come from the server: none is decoded on the main thread.
  EXPECT_EQ(Image::decodesOnMainThread() - decodes, 0);
}

// The path lies in the documents folder but is never written. Presenting must still succeed and
// loading must still end, with a message in place of the content.
TEST_F(PreviewTest, AMissingFileSaysSo) {
  auto preview = present(std::make_shared<OneFile>(url::fileURL(fs::join(fs::documentsDir(), "gone.pdf"))));
  EXPECT_EQ(preview->kind(), Kind::Unsupported);
  ASSERT_TRUE(preview->messageLabel());
}

// The presenter starts out null, which tells the menu that there is nowhere to show a preview.
// Sent URLs are logged for comparison with what the application opened.
class Host : public DocumentInteractionControllerDelegate {
 public:
  ViewController::Ptr viewControllerForPreview(DocumentInteractionController&) override { return presenter; }
  void didSendToApplication(DocumentInteractionController&, const std::string& url) override { sent.push_back(url); }
  ViewController::Ptr presenter;
  std::vector<std::string> sent;
};

TEST_F(PreviewTest, TheMenuHandsTheFileToTheUrlOpenerOrPreviewsIt) {
  const std::string path = file("archive.zip", "PK\x03\x04");
  auto host = std::make_shared<Host>();
  auto menu = DocumentInteractionController::interactionControllerWithURL(url::fileURL(path));
  menu->setDelegate(host);
  EXPECT_EQ(menu->name(), "archive.zip");

  // Without a controller for the preview, the menu only offers other apps.
  ASSERT_TRUE(menu->presentOptionsMenuFromRect(Rect(), root->view(), true));
  auto sheet = ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->numberOfButtons(), 2);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), DocumentInteractionController::kOpenInTitle);
  sheet->pressButton(0);
  // The whole list is compared, so this file must be the one URL opened so far, and the delegate
  // must hear of the same URL once.
  EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{url::fileURL(path)});
  EXPECT_EQ(host->sent, std::vector<std::string>{url::fileURL(path)});
  // Pressing a button lets go of the menu, and the same controller can then present another one
  // below.
  EXPECT_FALSE(menu->optionsMenu());

  // The delegate's answer is taken up when the menu is next presented: the count goes from 2 to 3,
  // and the preview takes index 1, after the open-in button at 0.
  host->presenter = root;
  ASSERT_TRUE(menu->presentOptionsMenuFromRect(Rect(), root->view(), true));
  sheet = ActionSheet::visibleSheet();
  ASSERT_EQ(sheet->numberOfButtons(), 3);
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), DocumentInteractionController::kQuickLookTitle);
  sheet->pressButton(1);
  Clock::advance(0.5);
  // The cast gives null if nothing or another kind of controller is presented, so the assertion
  // covers both before the path is read.
  auto preview = std::dynamic_pointer_cast<PreviewController>(root->presentedViewController());
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->itemPath(), path);

  // A file that has gone offers nothing.
  ASSERT_TRUE(fs::remove(path));
  EXPECT_FALSE(menu->presentOptionsMenuFromRect(Rect(), root->view(), true));
  EXPECT_FALSE(menu->openInOtherApp());
}

TEST(FileUrlTest, TheOpenerTakesFilesOfTheSandboxOnly) {
  const std::string inside = fs::join(fs::documentsDir(), "a b.pdf");
  ASSERT_TRUE(fs::makeDir(fs::documentsDir()));
  ASSERT_TRUE(fs::writeFileAtomic(inside, "x"));
  const std::string link = fs::join(fs::documentsDir(), "hosts");
  // The link itself sits in the documents folder, so the start of its path looks acceptable; only
  // following it shows that the target is outside. symlink fails if the name is already taken, so
  // "hosts" must not exist beforehand.
  ASSERT_EQ(::symlink("/etc/hosts", link.c_str()), 0);
  struct Case {
    std::string url;
    bool opens;
  };
  const Case cases[] = {
      {url::fileURL(inside), true},
      {"file://localhost" + url::fileURL(inside).substr(7), true},
      {url::fileURL(fs::join(fs::documentsDir(), "missing.pdf")), false},
      {url::fileURL(fs::documentsDir()), false},  // a folder
      {"file:///etc/hosts", false},
      {url::fileURL(link), false},  // a link out of the sandbox
      {url::fileURL(fs::documentsDir() + "/../../../../etc/hosts"), false},
      {"file://otherhost" + url::fileURL(inside).substr(7), false},
  };
  for (const Case& c : cases) {
    // Asking and opening must agree for each URL, so a caller can rely on canOpenURL before it
    // calls openURL.
    EXPECT_EQ(Application::shared().canOpenURL(c.url), c.opens) << c.url;
    EXPECT_EQ(Application::shared().openURL(c.url), c.opens) << c.url;
  }
}

TEST(FileUrlTest, PathsAndFileUrlsRoundTrip) {
  // Each path holds something a URL would read differently: a space, non-ASCII letters, a percent
  // sign, or # and ?, which would start a fragment and a query. The bare root is the shortest
  // case.
  const std::string paths[] = {"/tmp/a b/报告.pdf", "/x/100%.txt", "/a#b?c.txt", "/"};
  for (const auto& p : paths) {
    const std::string u = url::fileURL(p);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_TRUE(u.rfind("file:///", 0) == 0) << u;
    EXPECT_EQ(u.find(' '), std::string::npos) << u;
    EXPECT_EQ(url::filePath(u), p) << u;
  }
  EXPECT_EQ(url::fileURL("/tmp/a b.pdf"), "file:///tmp/a%20b.pdf");
  // Other schemes give no path, and neither does a file URL with a single slash after the colon.
  EXPECT_EQ(url::filePath("http://h/a.pdf"), std::nullopt);
  EXPECT_EQ(url::filePath("file:/a.pdf"), std::nullopt);
}

}  // namespace
