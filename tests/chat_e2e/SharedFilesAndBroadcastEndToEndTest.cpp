// A room's shared files and a broadcast as a person uses them after a real
// login, the chat online on Prosody and the demo server on loopback: the
// discussion's page, its shared files, a photo from the album uploaded in
// the server's two steps and listed by the chat server, opened in the
// preview and deleted by its uploader; then the chat drawer's broadcast to
// a colleague, whose own engine receives it.
#include <algorithm>
#include <fstream>

#include "chat/broadcast/BroadcastViewController.h"
#include "chat/room/GroupInfoViewController.h"
#include "chat/models/MemberGrid.h"
#include "chat/files/ShareFilesViewController.h"
#include "contacts/picker/BrowserView.h"
#include "content/DocumentsViewController.h"
#include "im/home/RightSideDrawerViewController.h"
#include "platform/base/Localization.h"
#include "platform/device/ImagePicker.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/xmpp/XmppRoom.h"
#include "server/DemoRoomFiles.h"
#include "tests/support/ChatOnProsodyFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class SharedFilesEndToEnd : public ChatOnProsody {
 protected:
  static constexpr const char* kRoom = "demoroom";

  bool joined(const std::shared_ptr<im::MessageData>& engine, const std::string& room) {
    auto it = engine->rooms().roomDict.find(room);
    return it != engine->rooms().roomDict.end() && it->second->isJoined();
  }
  // The discussion's page, opened from its conversation's drawer button.
  std::shared_ptr<chat::GroupInfoViewController> openRoomPage() {
    const im::ConversationAddress colleagueTo{std::string(kRoom) + "@conference.localhost", im::kChatRoom};
    colleague->sendWordContent(colleagueTo, "大家好", im::getSendTime(), im::newMessageId());
    EXPECT_TRUE(waitFor([&] { return recentRow(kRoom) >= 0; })) << "the room's text never arrived";
    openChatHome();
    home->latelyTable->reloadData();
    settle();
    auto row = home->latelyTable->cellForRow(IndexPath(recentRow(kRoom), 0));
    if (!row) return nullptr;
    driver.tap(row);
    settle();
    auto conversation = shownConversation();
    if (!conversation) return nullptr;
    conversation->rightDrawerButtonPress();
    settle();
    return std::dynamic_pointer_cast<chat::GroupInfoViewController>(home->navigationController()->topViewController());
  }
  // A photo in the album folder.
  std::string albumPhoto() {
    const std::string folder = sandboxRoot() + "/album";
    EXPECT_TRUE(platform::fs::makeDir(folder));
    const std::string path = folder + "/office.png";
    auto picture = platform::Image::named("main_user_avatar.png");
    EXPECT_TRUE(picture && picture->writePng(path));
    platform::ImagePickerController::setLibraryFolder(folder);
    return path;
  }
};

TEST_F(SharedFilesEndToEnd, APhotoIsUploadedListedOpenedAndDeletedByItsUploader) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_TRUE(waitFor([&] { return joined(chat, kRoom) && joined(colleague, kRoom); }));
  auto page = openRoomPage();
  ASSERT_TRUE(page) << "the drawer button did not open the room's page";
  page->checkSharedFile();
  settle();
  auto navigation = home->navigationController();
  auto files = std::dynamic_pointer_cast<chat::ShareFilesViewController>(navigation->topViewController());
  ASSERT_TRUE(files) << "the shared-file row did not open the shared files";
  EXPECT_EQ(files->model().rowCount(), 0);

  // "Upload file", the album, the fixture photo.
  const std::string photo = albumPhoto();
  driver.tap(files->uploadButton());
  settle();
  auto sheet = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet);
  sheet->pressButton(1);
  settle();
  auto picker = std::dynamic_pointer_cast<platform::ImagePickerController>(files->presentedViewController());
  ASSERT_TRUE(picker) << "the album did not open";
  ASSERT_TRUE(picker->pickImageAtPath(photo));
  ASSERT_TRUE(waitFor([&] { return !files->busy(); }));
  ASSERT_TRUE(files->lastAlert());
  EXPECT_EQ(files->lastAlert()->message, platform::localizedString("Upload Success")) << files->lastAlert()->message;
  render("files-e2e-uploaded");
  files->lastAlert()->dismissWithClickedButtonIndex(0, false);
  ASSERT_EQ(server.requestsTo("client.do", "upload").size(), 1u);
  const auto messages = server.requestsTo("client.do", "postjson");
  ASSERT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const RecordedRequest& r) { return r.paramOr("func") == "docupload"; }),
            1);
  // The chat module's entry of the left menu names the module.
  EXPECT_EQ(messages.back().paramOr("module"), "12");

  // The chat server lists it; the page shows it.
  ASSERT_TRUE(waitFor([&] { return files->model().rowCount() == 1; })) << "the list never came again";
  settle();
  const im::RoomFile listed = *files->model().file(0);
  EXPECT_EQ(listed.loginid, "demo");
  EXPECT_TRUE(listed.filename.ends_with(".png"));
  render("files-e2e-listed");

  // Its name opens the preview, which downloads it from the demo server.
  auto cell = files->myTableView()->cellForRow(IndexPath(0, 0));
  ASSERT_TRUE(cell);
  auto open = cell->contentView()->viewWithTag(chat::ShareFilesViewController::kBoxTag)->viewWithTag(
      chat::ShareFilesViewController::kOpenTag);
  driver.tap(open);
  settle();
  auto shown = std::dynamic_pointer_cast<platform::NavigationController>(files->presentedViewController());
  ASSERT_TRUE(shown);
  ASSERT_TRUE(std::dynamic_pointer_cast<DocumentsViewController>(shown->topViewController()));
  ASSERT_TRUE(waitFor([&] { return !server.requestsTo("download.do").empty(); }));
  const auto download = server.requestsTo("download.do").back();
  EXPECT_EQ(download.paramOr("fileid"), listed.fileid);
  EXPECT_EQ(download.paramOr("filename"), listed.filename);
  EXPECT_EQ(download.paramOr("sessionkey"), "");
  files->dismissViewController(false);
  settle();

  // Deleted by its uploader: gone once the file notice brings the list again.
  cell = files->myTableView()->cellForRow(IndexPath(0, 0));
  auto remove = cell->contentView()->viewWithTag(chat::ShareFilesViewController::kBoxTag)->viewWithTag(
      chat::ShareFilesViewController::kDeleteTag);
  ASSERT_TRUE(remove) << "the uploader has no delete button";
  driver.tap(remove);
  settle();
  sheet = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet);
  sheet->pressButton(sheet->destructiveButtonIndex());
  ASSERT_TRUE(waitFor([&] { return files->model().rowCount() == 0; })) << "the file stayed listed";
  EXPECT_EQ(server::roomFiles(server.demo(), kRoom).size(), 0u);
}

TEST_F(SharedFilesEndToEnd, TheDrawersBroadcastReachesTheChosenColleague) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto chatDrawer = std::make_shared<im::RightSideDrawerViewController>(chat);
  chatDrawer->setPersonListVC(home);
  (void)chatDrawer->view();
  chatDrawer->didselectString(platform::localizedString("Broadcast"));
  settle();
  auto composer = std::dynamic_pointer_cast<chat::BroadcastViewController>(home->popoverController());
  ASSERT_TRUE(composer) << "the drawer did not show the composer";
  EXPECT_EQ(composer->model().loginIdArr(), std::vector<std::string>{"demo"});

  // The add tile, the colleague chosen in the picker.
  driver.tap(composer->gridView()->button(chat::MemberGrid::kAddTag));
  settle();
  auto picker = std::dynamic_pointer_cast<contacts::BrowserView>(composer->pickerLayer()->hosted());
  ASSERT_TRUE(picker);
  picker->choice().loginIds()->push_back(kColleague);
  picker->okAction();
  settle();
  EXPECT_EQ(composer->model().loginIdArr(), (std::vector<std::string>{"demo", kColleague}));
  composer->myTextView()->setText("下午三点消防演练，请各位配合。");
  render("composer-e2e");
  composer->clickSelect();
  settle();
  EXPECT_EQ(composer->myTextView()->text(), "");
  auto noticed = [](const std::shared_ptr<im::MessageData>& engine) {
    return std::any_of(engine->recents().latelyArr.begin(), engine->recents().latelyArr.end(),
                       [](const im::LatelyRow& r) { return r.chatType == im::kChatBroadcast; });
  };
  ASSERT_TRUE(waitFor([&] { return noticed(colleague); })) << "the colleague never got the broadcast";
  EXPECT_TRUE(waitFor([&] { return noticed(chat); })) << "the sender's own copy never came back";

  // The next opening starts from the user alone again.
  chatDrawer->didselectString(platform::localizedString("Broadcast"));
  settle();
  EXPECT_EQ(composer->model().loginIdArr(), std::vector<std::string>{"demo"});
}

}  // namespace
}  // namespace nimbra::test
