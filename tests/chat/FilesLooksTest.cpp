// A room's shared files and the broadcast composer drawn to pixels, as a
// person would see them. Set NIMBRA_RENDER_DIR to keep the PNGs.
#include "chat/broadcast/BroadcastViewController.h"
#include "chat/models/MemberGrid.h"
#include "chat/files/ShareFilesViewController.h"
#include "platform/device/ImagePicker.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/RoomFiles.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

using chat::BroadcastViewController;
using chat::MemberGrid;
using chat::ShareFilesViewController;

// Every test here opens the page over the same four files, so the row numbers used below are
// fixed: rows 0 and 2 are wang's, row 1 is li's and row 3 is zhao's. The host takes the room
// page's place and records what it is asked to delete.
class FilesLooks : public ChatScreenFixture {
 protected:
  std::shared_ptr<ShareFilesViewController> openFiles(const std::string& chatType) {
    auto page = ShareFilesViewController::create(chat);
    page->setGroupInfoVC(host);
    // "li" is the room's creator. That makes no difference to the tests that open a "room" as
    // wang, but it decides who may delete in a "group".
    page->setRoom({"demogroup", "li", chatType});
    page->setFilesArr({
        {"wang", "F1", "季度报告.png", "182.4KB", "2026-03-02 08:00:00", "王一"},
        {"li", "F2", "会议纪要-三月.png", "56.0KB", "2026-03-02 09:12:40", "李二"},
        {"wang", "F3", "一个很长很长很长的文件名会被截短.png", "1.2MB", "2026-03-02 10:30:05", "王一"},
        {"zhao", "F4", "logo.png", "12.5KB", "2026-03-02 11:45:00", "赵三"},
    });
    stack->pushViewController(page, false);
    settle();
    return page;
  }
  std::shared_ptr<RecordingShareFilesHost> host = std::make_shared<RecordingShareFilesHost>();
};

TEST_F(FilesLooks, TheSharedFilesFoldedUnfoldedAndTheirSheets) {
  auto page = openFiles("room");
  render("files-folded");
  // The user's own files carry the delete mark; a tap on a row unfolds it.
  auto table = page->myTableView();
  driver.tap(table->cellForRow(platform::IndexPath(0, 0))->contentView()->viewWithTag(ShareFilesViewController::kArrowTag));
  driver.tap(table->cellForRow(platform::IndexPath(1, 0))->contentView()->viewWithTag(ShareFilesViewController::kArrowTag));
  settle();
  EXPECT_TRUE(page->model().isUnfolded(0));
  // Row 0 is wang's own file, yet once unfolded it has no delete mark. Row 2, also wang's and
  // still folded, keeps its mark, so the pair shows that folding decides it and not ownership
  // alone.
  EXPECT_FALSE(table->cellForRow(platform::IndexPath(0, 0))->contentView()->viewWithTag(ShareFilesViewController::kDeleteTag));
  EXPECT_TRUE(table->cellForRow(platform::IndexPath(2, 0))->contentView()->viewWithTag(ShareFilesViewController::kDeleteTag));
  render("files-unfolded");

  driver.tap(page->uploadButton());
  settle();
  ASSERT_TRUE(platform::ActionSheet::visibleSheet());
  render("files-upload-sheet");
  // Closed without animation, so that this sheet is out of the way before the failure alert and
  // the delete sheet are looked for.
  platform::ActionSheet::visibleSheet()->dismissWithClickedButtonIndex(2, false);
  settle();

  // A picked file that is no picture: refused before any request.
  platform::ImagePickerController picker(platform::ImagePickerSourceType::PhotoLibrary);
  // The picker is never put on screen. The test gives it the album tag and hands its result to the
  // page directly, with an empty PickedMedia as the file that is no picture.
  picker.view()->setTag(ShareFilesViewController::kAlbumPickerTag);
  page->didFinishPickingMedia(picker, platform::PickedMedia{});
  ASSERT_TRUE(waitFor([&] { return !page->busy(); }));
  settle();
  ASSERT_TRUE(page->lastAlert());
  EXPECT_TRUE(page->lastAlert()->isVisible());
  render("files-upload-failed");
  page->lastAlert()->dismissWithClickedButtonIndex(0, false);

  // Confirming a delete asks the room page; the row stays until its list.
  driver.tap(table->cellForRow(platform::IndexPath(2, 0))->contentView()->viewWithTag(ShareFilesViewController::kDeleteTag));
  settle();
  ASSERT_TRUE(platform::ActionSheet::visibleSheet());
  render("files-delete-sheet");
  // The sheet is asked for its destructive index, so the test does not depend on the order of the
  // buttons.
  platform::ActionSheet::visibleSheet()->pressButton(platform::ActionSheet::visibleSheet()->destructiveButtonIndex());
  settle();
  // Comparing the whole list also proves that the cancelled upload sheet and the refused file
  // asked nothing of the host.
  EXPECT_EQ(host->calls, std::vector<std::string>{"deleteGroupFiles F3"});
  EXPECT_EQ(table->numberOfRows(0), 4);
}

// A refused deletion was never told: the page that asked now says why,
// and the file stays listed; a deletion done says nothing.
TEST_F(FilesLooks, ARefusedDeletionSaysWhyOnThePageThatAskedAndTheFileStays) {
  auto page = openFiles("room");
  auto table = page->myTableView();
  // True only for a HUD that is a direct subview of the page, is showing now and has exactly this
  // text as its details. A hidden HUD that still holds the text does not count.
  auto hudShows = [&](const std::string& text) {
    for (const auto& sub : page->view()->subviews())
      if (auto hud = std::dynamic_pointer_cast<platform::ProgressHUD>(sub); hud && hud->isShowing())
        if (hud->detailsLabelText == text) return true;
    return false;
  };
  // A failed ASSERT in a lambda leaves only the lambda, not the test. The count of deletions
  // checked after both calls stops the test in that case.
  auto deleteRow = [&](int row) {
    driver.tap(table->cellForRow(platform::IndexPath(row, 0))->contentView()->viewWithTag(ShareFilesViewController::kDeleteTag));
    settle();
    ASSERT_TRUE(platform::ActionSheet::visibleSheet());
    platform::ActionSheet::visibleSheet()->pressButton(platform::ActionSheet::visibleSheet()->destructiveButtonIndex());
    settle();
  };
  // Both requests are left open together. Nothing leaves the list after the first, so row 2 is
  // still F3, and deletions[0] belongs to F1 and deletions[1] to F3.
  deleteRow(0);
  deleteRow(2);
  ASSERT_EQ(host->deletions.size(), 2u);
  EXPECT_EQ(host->calls, (std::vector<std::string>{"deleteGroupFiles F1", "deleteGroupFiles F3"}));
  // The second is answered first, done: nothing to say.
  host->deletions[1](platform::success());
  settle();
  EXPECT_FALSE(hudShows("There is no such file in the room"));
  // The first is refused: the page says why, and lists the file still.
  host->deletions[0](platform::Error(platform::Error::Code::ServerError, "There is no such file in the room"));
  settle();
  EXPECT_TRUE(hudShows("There is no such file in the room"));
  EXPECT_EQ(table->numberOfRows(0), 4);
  render("files-delete-refused");
}

TEST_F(FilesLooks, AGroupsCreatorDeletesEveryFile) {
  auto page = openFiles("group");
  // The page was already laid out for the fixture's user. The model and the session are both
  // switched to li, and the reload then builds the rows again for the new user.
  page->model().setMe("li");
  im::EngineParts::session(*chat).myJID = std::string("li@") + kHost + "/mobile";
  page->myTableView()->reloadData();
  settle();
  // Only F2 is li's own, so the marks on rows 0, 2 and 3 can come only from being the group's
  // creator.
  for (int row = 0; row < 4; ++row)
    EXPECT_TRUE(page->myTableView()->cellForRow(platform::IndexPath(row, 0))->contentView()->viewWithTag(
        ShareFilesViewController::kDeleteTag))
        << row;
  render("files-group-creator");
}

class ComposerLooks : public ChatScreenFixture {
 protected:
  std::shared_ptr<BroadcastViewController> openComposer(std::vector<std::string> recipients) {
    auto composer = BroadcastViewController::create(chat);
    composer->setRightSideVC(drawer);
    composer->setLoginIdArr(recipients);
    stack->pushViewController(composer, false);
    settle();
    return composer;
  }
  std::shared_ptr<RecordingChatScreen> drawer = std::make_shared<RecordingChatScreen>();
};

TEST_F(ComposerLooks, OneAFewAndAPageOfRecipientsInEditMode) {
  // The result can be dropped because the navigation stack holds the composer until it is popped.
  openComposer({"wang"});
  render("composer-one");
  stack->popViewController(false);
  auto few = openComposer({"wang", "li", "zhao", "sun"});
  few->myTextView()->setText("各位同事：明天上午九点在三楼会议室开季度总结会，请准时参加。");
  settle();
  render("composer-few");
  driver.tap(few->gridView()->button(MemberGrid::kDeleteTag));
  render("composer-few-edit");
  stack->popViewController(false);
  auto many = openComposer({"wang", "li", "zhao", "sun", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8"});
  render("composer-page");
  // Twelve recipients need more than one page of the grid, so the page indicator must show. This
  // is the one check made in code here; the other states are only rendered.
  EXPECT_FALSE(many->gridView()->indicator()->isHidden());
}

}  // namespace
}  // namespace nimbra::test
