// What a user writes in the micro-blog stays, end to end against the demo
// server through the real screens, by taps only: an entry written with a
// picture and a position shows with both on the home timeline and in the
// user's days; a comment on it is taken; an edit keeps the comment and the
// position; and once the comments tab has listed the comments addressed
// to the user, the dock's comment badge falls.
#include <gtest/gtest.h>

#include <functional>

#include "core/ServerCall.h"
#include "home/RightViewController.h"
#include "microblog/models/Background.h"
#include "microblog/comments/CommentViewController.h"
#include "microblog/comments/WriteCommentViewController.h"
#include "microblog/editor/NewBlogViewController.h"
#include "microblog/entries/MyWeiboCell.h"
#include "microblog/entries/StatusCell.h"
#include "microblog/myblog/MeViewController.h"
#include "microblog/tabs/BlogTabs.h"
#include "microblog/parts/Dock.h"
#include "microblog/timeline/HomeViewController.h"
#include "platform/base/Files.h"
#include "platform/device/Location.h"
#include "platform/device/PhotoPicker.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RichTextLabel.h"
#include "platform/ui/TableView.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/ScreenOf.h"

namespace nimbra::test {
namespace writing_e2e_test {

using microblog::MeViewController;
using microblog::MyWeiboCell;
using microblog::NewBlogViewController;
using microblog::StatusCell;
using microblog::WriteCommentViewController;
using platform::Value;

// A row's text as shown, without the line break a new entry's save ends
// with.
std::string shownText(const platform::RichTextLabel& label) {
  std::string text = label.plainText();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The text of a position row, as the cell shows it.
std::string rowText(const platform::Button& row) {
  for (const auto& sub : row.subviews())
    if (auto label = std::dynamic_pointer_cast<platform::Label>(sub)) return label->text();
  return "";
}

class WritingEndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void TearDown() override {
    platform::LocationSimulator::setPosition(std::nullopt);
    HomeFixture::TearDown();
  }

  // The demo's lists without avatar paths (after avatar downloads a
  // following POST now and then goes wrong on the road below).
  void withoutAvatars() {
    server.on("BlogOperation.jsp", [this](const server::Request& r) {
      server::Reply reply = server.demo().handle(r);
      Value body = platform::parseJson(reply.body);
      bool changed = false;
      for (const char* list : {"discessList", "discussList"})
        if (body.is_object() && body.contains(list) && body[list].is_array())
          for (auto& entry : body[list]) {
            entry["imageurl"] = "";
            if (entry.contains("replyVoArray"))
              for (auto& comment : entry["replyVoArray"]) comment["imageurl"] = "";
            changed = true;
          }
      return changed ? server::Reply::json(body) : reply;
    });
  }
  void quiet() { ASSERT_TRUE(waitFor([] { return idle() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; })); }
  // A screen pushed or popped, its HUDs gone, the lists loaded.
  void settle(double seconds = 0.5) {
    quiet();
    platform::Animation::finishAll();
    advance(seconds);
    quiet();
    advance();
  }
  void onePhoto() {
    const std::string folder = platform::fs::join(sandboxRoot(), "photos");
    ASSERT_TRUE(platform::fs::makeDir(folder));
    auto c = platform::Context::bitmap({120, 90}, 1.0, true);
    c->setFillColor(platform::Color::rgb255(40, 120, 200));
    c->fillRect(platform::Rect(0, 0, 120, 90));
    ASSERT_TRUE(platform::fs::writeFileAtomic(platform::fs::join(folder, "p.png"), c->makeImage()->pngData()));
    platform::ImagePickerController::setLibraryFolder(folder);
  }
  std::vector<RecordedRequest> asked(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // The row of `table` that shows the entry with text `text`, scrolled into
  // view; null when there is none.
  template <class Cell>
  std::shared_ptr<Cell> rowOf(platform::TableView& table, const std::function<bool(const Cell&)>& which) {
    for (int section = 0; section < table.numberOfSections(); ++section)
      for (int row = 0; row < table.numberOfRows(section); ++row) {
        table.scrollToRow(platform::IndexPath::forRow(row, section), platform::TableViewScrollPosition::Top, false);
        advance(0.1);
        for (const auto& c : table.visibleCells())
          if (auto cell = std::dynamic_pointer_cast<Cell>(c); cell && which(*cell)) return cell;
      }
    return nullptr;
  }
  std::shared_ptr<StatusCell> timelineRow(const std::shared_ptr<microblog::HomeViewController>& home,
                                          const std::string& text) {
    return rowOf<StatusCell>(*home->tableView, [&](const StatusCell& cell) {
      return cell.statusCellFrame() && shownText(*cell.content) == text;
    });
  }
  std::shared_ptr<MyWeiboCell> dayRow(const std::shared_ptr<MeViewController>& me, const std::string& text) {
    return rowOf<MyWeiboCell>(*me->WeiboTableView, [&](const MyWeiboCell& cell) {
      return cell.myWeiboCellFrame() && shownText(*cell.content) == text;
    });
  }
  // The personal centre's write button, from the drawer: the editor it
  // opens, or null.
  std::shared_ptr<NewBlogViewController> openEditorFromThePersonalCentre() {
    if (!tapBarButton(2)) return nullptr;
    advance();
    auto right = std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
    if (!right) return nullptr;
    std::shared_ptr<platform::View> write;
    if (!waitFor([&] {
          write = right->functionView() ? right->functionView()->viewWithTag(RightViewController::kWriteBlogTag) : nullptr;
          return idle() && write;
        }))
      return nullptr;
    driver.tap(write);
    settle();
    return std::dynamic_pointer_cast<NewBlogViewController>(loginStack->topViewController());
  }
};

TEST_F(WritingEndToEndTest, AnEntryWithAPictureAndAPositionStaysThroughACommentAndAnEdit) {
  onePhoto();
  ASSERT_FALSE(HasFatalFailure());
  platform::LocationSimulator::setPosition(platform::LocationCoordinate{39.9841, 116.3075});
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  quiet();
  withoutAvatars();
  tapMenuEntry("工作微博");
  ASSERT_FALSE(HasFatalFailure());
  settle();
  auto home = screenOf<microblog::HomeViewController>(window);
  ASSERT_TRUE(home) << "the menu's micro-blog entry opened no timeline";
  ASSERT_TRUE(home->commentBadge) << "two colleagues commented on the user's entry of yesterday";
  EXPECT_EQ(home->commentBadge->text(), "2");

  // ---- Written from the personal centre: a text, a picture, the position.
  auto editor = openEditorFromThePersonalCentre();
  ASSERT_TRUE(editor) << "the write button opened no editor";
  driver.tap(editor->textView());
  ASSERT_TRUE(driver.typeText("走访了三家客户"));
  driver.tap(editor->funcView()->viewWithTag(NewBlogViewController::kAlbumTag));
  advance();
  auto sheet = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet) << "no source sheet";
  sheet->pressButton(0);  // "Select from Album"
  advance();
  auto picker = std::dynamic_pointer_cast<platform::PhotoPickerController>(editor->presentedViewController());
  ASSERT_TRUE(picker);
  window->layoutIfNeeded();
  driver.tap(picker->thumbnails().at(0));
  driver.tap(picker->doneButton());
  settle();
  ASSERT_EQ(editor->tiles().size(), 1u);
  ASSERT_TRUE(editor->positionButton());
  driver.tap(editor->positionButton());
  ASSERT_TRUE(waitFor([&] {
    advance(0.1);
    return editor->draft().positionState() == microblog::PositionState::Found;
  })) << "the position was not found";
  const std::string place = editor->draft().locationText();
  ASSERT_FALSE(place.empty());
  server.clearLog();
  driver.tap(editor->confirmButton());
  ASSERT_TRUE(waitFor([&] { return idle() && !editor->draft().isSaving(); }));
  settle(2.5);
  ASSERT_NE(loginStack->topViewController(), editor) << "the editor closed";
  ASSERT_EQ(asked("saveBlog").size(), 1u);
  drawer->closeSideBar();  // the centre again
  settle();

  // ---- On the home timeline, with its picture and its position.
  home->header->beginLoading();
  settle();
  auto row = timelineRow(home, "走访了三家客户");
  ASSERT_TRUE(row) << "the timeline lists the new entry";
  EXPECT_EQ(row->imageListView->imageURLs().size(), 1u);
  ASSERT_EQ(row->locationButtons.size(), 1u);
  EXPECT_NE(rowText(*row->locationButtons[0]).find(place), std::string::npos);

  // ---- In the user's days, with both; a comment on it is taken.
  auto dock = microblog::TimelineDock::shared().dock();
  ASSERT_TRUE(dock);
  driver.tap(dock->items().at(1));
  settle();
  auto me = screenOf<MeViewController>(window);
  ASSERT_TRUE(me);
  auto day = dayRow(me, "走访了三家客户");
  ASSERT_TRUE(day) << "the user's days list the new entry";
  EXPECT_EQ(day->imageListView->imageURLs().size(), 1u);
  ASSERT_EQ(day->locationButtons.size(), 1u);
  ASSERT_EQ(driver.tap(day->comment), day->comment);
  settle();
  auto commentEditor = std::dynamic_pointer_cast<WriteCommentViewController>(me->navigationController()->topViewController());
  ASSERT_TRUE(commentEditor);
  driver.tap(commentEditor->textView);
  ASSERT_TRUE(driver.typeText("下周回访"));
  server.clearLog();
  driver.tap(commentEditor->navBar->viewWithTag(WriteCommentViewController::kSendTag));
  settle(2.5);
  ASSERT_EQ(asked("saveBlogReply").size(), 1u);
  EXPECT_EQ(me->navigationController()->topViewController(), me) << "the comment was taken and the editor closed";
  day = dayRow(me, "走访了三家客户");
  ASSERT_TRUE(day);
  ASSERT_EQ(day->commentArray.size(), 1u);
  EXPECT_EQ(day->commentArray[0]->reply.content, "下周回访");

  // ---- Edited: the comment and the position stay.
  ASSERT_EQ(driver.tap(day->button), day->button) << "written today, it may be edited";
  settle(2.5);  // past the note that the text format is lost
  editor = std::dynamic_pointer_cast<NewBlogViewController>(me->navigationController()->topViewController());
  ASSERT_TRUE(editor) << "the edit control opened no editor";
  EXPECT_EQ(editor->draft().text, "走访了三家客户") << "the text offered, without the client's separator";
  driver.tap(editor->textView());
  ASSERT_TRUE(driver.typeText("，签了一单"));
  server.clearLog();
  driver.tap(editor->confirmButton());
  ASSERT_TRUE(waitFor([&] { return idle() && !editor->draft().isSaving(); }));
  settle(2.5);
  ASSERT_EQ(asked("updateBlog").size(), 1u);
  day = dayRow(me, "走访了三家客户，签了一单");
  ASSERT_TRUE(day) << "the days show the edit";
  ASSERT_EQ(day->commentArray.size(), 1u) << "the comment stays";
  ASSERT_EQ(day->locationButtons.size(), 1u) << "the position stays";
  EXPECT_NE(rowText(*day->locationButtons[0]).find(place), std::string::npos);
  EXPECT_EQ(day->imageListView->imageURLs().size(), 1u) << "the picture stays";

  // ---- The comments addressed to the user read: the dock's badge falls.
  driver.tap(dock->items().at(2));
  settle();
  auto comments = screenOf<microblog::CommentViewController>(window);
  ASSERT_TRUE(comments);
  driver.tap(dock->items().at(0));
  settle();
  home->header->beginLoading();
  settle();
  EXPECT_FALSE(home->commentBadge) << "no unread comments are left";
}

// Written from the personal centre (whose write button names no opener)
// after the user's days were shown once: the timeline and the days list
// the new entry as soon as the editor closes, without a pull.
TEST_F(WritingEndToEndTest, AnEntryWrittenFromThePersonalCentreShowsInTheTimelineAndTheDaysWithoutAPull) {
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  quiet();
  withoutAvatars();
  tapMenuEntry("工作微博");
  ASSERT_FALSE(HasFatalFailure());
  settle();
  auto home = screenOf<microblog::HomeViewController>(window);
  ASSERT_TRUE(home);
  auto dock = microblog::TimelineDock::shared().dock();
  ASSERT_TRUE(dock);
  driver.tap(dock->items().at(1));  // My work log, once
  settle();
  auto me = screenOf<MeViewController>(window);
  ASSERT_TRUE(me);
  const std::string text = "今天拜访了两家新客户";
  EXPECT_FALSE(dayRow(me, text));
  driver.tap(dock->items().at(0));
  settle();

  auto editor = openEditorFromThePersonalCentre();
  ASSERT_TRUE(editor) << "the write button opened no editor";
  driver.tap(editor->textView());
  ASSERT_TRUE(driver.typeText(text));
  driver.tap(editor->confirmButton());
  ASSERT_TRUE(waitFor([&] { return idle() && !editor->draft().isSaving(); }));
  settle(2.5);
  ASSERT_NE(loginStack->topViewController(), editor) << "the editor closed";
  ASSERT_EQ(asked("saveBlog").size(), 1u);
  drawer->closeSideBar();
  settle();

  EXPECT_TRUE(timelineRow(home, text)) << "the timeline lists the new entry without a pull";
  driver.tap(dock->items().at(1));
  settle();
  ASSERT_EQ(screenOf<MeViewController>(window), me) << "the same days screen";
  EXPECT_TRUE(dayRow(me, text)) << "the user's days list the new entry without a pull";
}

}  // namespace writing_e2e_test
}  // namespace nimbra::test
