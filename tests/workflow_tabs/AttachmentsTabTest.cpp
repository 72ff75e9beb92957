// The attachment tab over the demo form's files: the icons, the rows, the
// document page and the viewer each kind of address opens, and an empty
// list; then a person's walk through the status and the attachments with a
// finger. Screens are kept as PNGs (NIMBRA_RENDER_DIR, else the sandbox).
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/DetailView.h"
#include "content/DocumentsViewController.h"
#include "core/ServerCall.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflow_tabs/ChartFixture.h"
#include "workflow/ReplyBounds.h"
#include "workflow/status/CustomTableView.h"

namespace charttest {
namespace {

using nimbra::DocumentsViewController;
using nimbra::workflow::attachmentIcon;
using platform::Value;

// The expectation is only that the picture could be written. Nothing is compared with an earlier
// picture, so a changed look does not fail a test here.
void keep(platform::View& view, const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  EXPECT_TRUE(platform::render(view, platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png"), 2));
}

TEST(AttachmentIconTest, ByTypeThenByTheTitlesEndingInLowerCase) {
  struct Case {
    const char* type;
    const char* title;
    const char* icon;
  };
  // The title 制度.doc stands here twice: type "0" gives file_html whatever the ending says, type
  // "1" goes on to the ending and gives file_doc. An empty type goes by the ending too, and an
  // ending not in the list, or no title at all, gives file_unknow.
  const Case cases[] = {
      {"1", "会议纪要.PDF", "file_pdf"},  {"1", "a.pdf", "file_pdf"},      {"0", "制度.doc", "file_html"},
      {"1", "制度.doc", "file_doc"},      {"1", "r.DOCX", "file_doc"},     {"1", "x.xlsx", "file_xls"},
      {"1", "p.pptx", "file_ppt"},        {"1", "a.zip", "file_zip"},      {"1", "a.rar", "file_zip"},
      {"1", "a.JPEG", "file_jpg"},        {"1", "a.bmp", "file_jpg"},      {"1", "a.mp3", "file_mp3"},
      {"1", "a.txt", "file_txt"},         {"1", "a.html", "file_html"},    {"1", "行程说明.xyz", "file_unknow"},
      {"1", "", "file_unknow"},           {"", "a.png", "file_jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(attachmentIcon(Value{{"filetype", c.type}, {"filetitle", c.title}}), c.icon) << c.type << " " << c.title;
}

class AttachmentsTabTest : public ChartFixture {
 protected:
  // Null when nothing is presented, when what is presented is not a navigation controller, or when
  // its first controller is of another class. Callers assert the result before they use it.
  std::shared_ptr<DocumentsViewController> viewerOn(const std::shared_ptr<Screen>& screen) {
    auto nav = std::dynamic_pointer_cast<platform::NavigationController>(screen->presentedViewController());
    if (!nav || nav->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<DocumentsViewController>(nav->viewControllers().front());
  }
};

TEST_F(AttachmentsTabTest, RowsAndWhatEachAddressOpens) {
  // Declared before the subscription, whose callback holds it by reference, so that it is
  // destroyed after the subscription.
  std::vector<Value> documents;
  data().settings().setServerContext("oa");  // the demo server answers under any context
  auto screen = open("5034");
  // On the screen's own channel, which its form tab hears.
  auto subscription =
      screen->channel()->observe("loadDocuments", [&](const Value& info) { documents.push_back(info); });
  choose(screen, 3);
  advance();
  auto tab = attachmentsTab(screen);
  ASSERT_TRUE(tab && tab->tableView);
  ASSERT_EQ(tab->tableView->numberOfRows(0), 6);
  EXPECT_EQ(screen->model.markers.stateIsLoad, "attachmentIsLoad");
  auto cell = tab->tableView->cellForRow(platform::IndexPath(0, 0));
  ASSERT_TRUE(cell);
  // Only labels are collected, in the order of the subviews, so the indexes below rest on the
  // title being added before the owner line.
  std::vector<std::string> texts;
  for (const auto& sub : cell->contentView()->subviews())
    if (auto label = std::dynamic_pointer_cast<platform::Label>(sub)) texts.push_back(label->text());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "会议纪要.PDF");
  EXPECT_EQ(texts[1], platform::localizedString("Owner") + "：李四  " + platform::localizedString("Creation time") +
                          "：2026-12-01 09:10")
      << "full-width colons, two spaces between";
  keep(*window, "workflow-attachments");

  // A file: the viewer on the escaped address, with port and context.
  const std::string port = std::to_string(server.port());
  // Rows are opened here by index, without a touch; the walk at the end goes through the cells.
  tab->openAttachment(0);
  auto viewer = viewerOn(screen);
  ASSERT_TRUE(viewer);
  // The name in the address is minutes.pdf although the row's title is 会议纪要.PDF: the address comes
  // from the file's entry, not from the title shown.
  EXPECT_EQ(platform::stringOf(viewer->downloadDict, "url"),
            "http://127.0.0.1:" + port + "/oa/download.do?fileid=1&filename=minutes.pdf");
  // The viewer holds its delegate weakly, so it has to be locked and checked before it is asked
  // anything.
  auto reviewer = viewer->myDelegate.lock();
  ASSERT_TRUE(reviewer);
  EXPECT_FALSE(reviewer->respondsToShowPDFView()) << "no review question";
  // Both conditions are needed: a download that ended without leaving a file must not count as
  // done.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !viewer->isDownloading() && viewer->filePathURL(); }));
  advance(1.5);
  EXPECT_FALSE(platform::AlertView::topAlert()) << "no \"Hints\"";
  // The preview is presented by the viewer, not by the screen, so it is looked for one level
  // further up.
  auto preview = std::dynamic_pointer_cast<platform::PreviewController>(viewer->presentedViewController());
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->kind(), platform::PreviewController::Kind::Pdf);
  EXPECT_GE(preview->pageCount(), 1);
  keep(*window, "workflow-attachment-preview");
  // Dismissing from the screen takes down the viewer with the preview on it, and the time after it
  // lets that finish before the next row is opened.
  screen->dismissViewController(false);
  advance(1.0);

  // A document page: "loadDocuments" with the address as it is; the form
  // tab shows it as "Document".
  tab->openAttachment(3);
  // The subscription has been listening since before the tab was shown, so a count of one also
  // says that opening the file in row 0 posted nothing.
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(platform::stringOf(documents[0], "webURL"),
            "http://127.0.0.1:" + port + "/oa/mobile/plugin/2/view.jsp?module=2&detailid=2005");
  // The page is presented directly, without a navigation controller around it, so viewerOn would
  // give null here.
  auto page = std::dynamic_pointer_cast<nimbra::DetailView>(screen->presentedViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->name, platform::localizedString("Document"));
  screen->dismissViewController(false);
  advance(1.0);

  // An address of no known kind opens nothing.
  tab->openAttachment(5);
  EXPECT_FALSE(screen->presentedViewController());
  // Still the one post from row 3.
  EXPECT_EQ(documents.size(), 1u);

  // Without port and context: scheme, host, "/download.do".
  data().settings().setServerContext("");
  data().settings().setServerPort("");
  // The port is empty only while the row is opened and is put back at once. The address checked
  // below was therefore fixed on opening. The download itself is not waited for, since without a
  // port it would not go to the test's server.
  tab->openAttachment(1);
  data().settings().setServerPort(port);
  viewer = viewerOn(screen);
  ASSERT_TRUE(viewer);
  EXPECT_EQ(platform::stringOf(viewer->downloadDict, "url"), "http://127.0.0.1/download.do?fileid=3&filename=report.docx");
  viewer->dismissSelf();
  advance(1.0);
}

TEST_F(AttachmentsTabTest, AnEmptyListNeverSetsTheMarker) {
  auto screen = open("5034");
  // The answer is put in place before the tab is chosen, so the tab finds a list that is there but
  // empty.
  screen->model.answers.attachVCDictionary = Value{{"fileattach", Value::array()}};
  choose(screen, 3);
  advance();
  EXPECT_EQ(attachmentsTab(screen)->tableView->numberOfRows(0), 0);
  EXPECT_EQ(screen->model.markers.stateIsLoad, "");
  // Now there is no answer at all, instead of an empty list. Going to tab 0 and back shows the
  // attachments again with it, and the outcome must be the same.
  screen->model.answers.attachVCDictionary = Value();
  choose(screen, 0);
  choose(screen, 3);
  EXPECT_EQ(attachmentsTab(screen)->tableView->numberOfRows(0), 0);
  EXPECT_EQ(screen->model.markers.stateIsLoad, "");
}

// A form whose script lists thousands of files: the tab keeps the first
// ones, in the page's order, so a row still opens the page's own file.
TEST_F(AttachmentsTabTest, AFormListingPastTheBoundShowsItsFirstFiles) {
  using nimbra::workflow::kMaxFormAttachments;
  std::vector<Value> documents;
  auto screen = open("5034");
  auto subscription =
      screen->channel()->observe("loadDocuments", [&](const Value& info) { documents.push_back(info); });
  // Exactly at the bound nothing may be cut, one past it a single file goes, and at ten times the
  // bound most of them do. The row count must be the same in all three rounds.
  for (const size_t count : {kMaxFormAttachments, kMaxFormAttachments + 1, 10 * kMaxFormAttachments}) {
    SCOPED_TRACE(count);
    Value files = Value::array();
    for (size_t i = 0; i < count; ++i)
      files.push_back(Value{{"filetype", "0"},
                            {"filetitle", "f" + std::to_string(i)},
                            {"fileurl", "/mobile/plugin/2/view.jsp?module=2&detailid=" + std::to_string(i)}});
    // The answer has to be set before the link below is clicked, because the link is the page's
    // message that its list is ready.
    screen->menuVC->menuWebView->setScriptAnswer("getAllAttachmentsData()", Value{{"fileattach", files}}.dump());
    EXPECT_FALSE(screen->menuVC->menuWebView->clickLink("nimbra:attachmentsReadyMessage"));
    // Shown afresh, as after the status tab was shown (they share a marker).
    screen->model.markers.stateIsLoad.clear();
    choose(screen, 3);
    advance();
    auto tab = attachmentsTab(screen);
    ASSERT_TRUE(tab && tab->tableView);
    ASSERT_EQ(tab->tableView->numberOfRows(0), static_cast<int>(kMaxFormAttachments));
    // The last row kept is the page's own entry of that index.
    documents.clear();
    // Rows count from zero, so this is the last one kept.
    tab->openAttachment(kMaxFormAttachments - 1);
    ASSERT_EQ(documents.size(), 1u);
    const std::string address = platform::stringOf(documents[0], "webURL");
    // Each file was given its index as detailid, the last parameter, so the text after the last
    // "=" names the file: "module=2&detailid=7" gives "7". A list that was reordered or cut at the
    // front would give another number.
    EXPECT_EQ(address.substr(address.rfind('=') + 1), std::to_string(kMaxFormAttachments - 1));
    screen->dismissViewController(false);
    advance(1.0);
  }
}

TEST_F(AttachmentsTabTest, AWalkThroughTheStatusAndTheAttachments) {
  auto screen = open("5034");
  // Requests made while the form was opening are dropped, so the counts below cover the walk
  // alone.
  server.clearLog();
  // A failed ASSERT or FAIL leaves only this lambda, not the test, which is why each call is
  // followed by a check of HasFatalFailure.
  auto chooseInTitleList = [&](const std::string& name) {
    driver.tap(screen->titleBtn);
    advance();
    ASSERT_TRUE(screen->popOverview);
    const auto& entries = screen->popOverview->groupArr;
    // The entry is found by its localized title, so the walk does not depend on its place in the
    // list or on the language.
    for (size_t row = 0; row < entries.size(); ++row) {
      if (entries[row] != platform::localizedString(name)) continue;
      driver.tap(screen->popOverview->tableView->cellForRow(platform::IndexPath(static_cast<int>(row), 0)));
      advance();
      return;
    }
    FAIL() << "no entry " << name;
  };

  chooseInTitleList("Process state");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(replied());
  advance();
  // Choosing the entry must ask for the status once, not again while the tab settles.
  EXPECT_EQ(server.requestsTo("client.do", "getwfstatus").size(), 1u);
  auto status = statusTab(screen);
  ASSERT_EQ(status->labelArray.size(), 4u);
  EXPECT_EQ(status->statusLoad.index(), 1) << "the request's node";
  keep(*window, "workflow-status");
  // The first label widens the list to five entries, checked below.
  driver.tap(status->labelArray[0]);
  advance(0.2);
  EXPECT_EQ(status->contentArray.size(), 5u);
  keep(*window, "workflow-status-all");
  status->table->rightScrollView->setContentOffset(platform::Point(80, 0));
  keep(*window, "workflow-status-sideways");

  chooseInTitleList("Documentation Resources");
  if (HasFatalFailure()) return;
  auto attachments = attachmentsTab(screen);
  driver.tap(attachments->tableView->cellForRow(platform::IndexPath(0, 0)));
  advance();
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(screen->presentedViewController());
  ASSERT_TRUE(nav);
  auto viewer = std::dynamic_pointer_cast<DocumentsViewController>(nav->viewControllers().front());
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !viewer->isDownloading() && viewer->filePathURL(); }));
  // Counted after the wait, so a second download started along the way would show up.
  EXPECT_EQ(server.requestsTo("download.do").size(), 1u);
  advance(1.5);
  EXPECT_FALSE(platform::AlertView::topAlert());
  auto preview = std::dynamic_pointer_cast<platform::PreviewController>(viewer->presentedViewController());
  ASSERT_TRUE(preview);
  EXPECT_GE(preview->pageCount(), 1);
  viewer->dismissSelf();
  advance(1.5);
  screen->dismissViewController(false);
  advance(1.0);
  // A leftover controller would be mistaken for the page that the next tap opens, so the walk
  // stops here if one remains.
  ASSERT_FALSE(screen->presentedViewController());

  // The same row that opens a document page in the first test, this time reached by a tap on its
  // cell.
  driver.tap(attachments->tableView->cellForRow(platform::IndexPath(3, 0)));
  advance();
  auto page = std::dynamic_pointer_cast<nimbra::DetailView>(screen->presentedViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->name, platform::localizedString("Document"));
}

}  // namespace
}  // namespace charttest
