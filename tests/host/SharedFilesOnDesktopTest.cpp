// A room's shared files in the desktop window, with the chat online on
// Prosody, as a person uses them with a mouse: the discussion's page from
// its conversation, its shared files, "Upload file", the album through the
// host's file chooser, and the chosen photo listed by the chat server;
// then the chat drawer's broadcast, which reaches the colleague added to
// it.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/Start.h"
#include "app/demo/Demo.h"
#include "chat/broadcast/BroadcastViewController.h"
#include "chat/room/GroupInfoViewController.h"
#include "chat/models/MemberGrid.h"
#include "chat/conversation/MessageView.h"
#include "chat/files/ShareFilesViewController.h"
#include "contacts/picker/BrowserView.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "im/home/RightSideDrawerViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/device/ImagePicker.h"
#include "platform/graphics/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/xmpp/XmppRoom.h"
#include "server/DemoRoomFiles.h"
#include "tests/host/ChatWindowFixture.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/RoomFiles.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

// Walks GTK's list of toplevel windows and returns the first visible one that is a file chooser,
// or null when there is none, so it can be polled until the chooser appears and can also prove
// that none did.
GtkWidget* shownFileChooser() {
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* w = GTK_WINDOW(g_list_model_get_item(windows, i));
    // The list model hands out a reference of its own with each item. It is dropped at once
    // because GTK keeps its toplevels alive, so the pointer returned is borrowed and good only
    // while the window exists.
    g_object_unref(w);
    if (gtk_widget_get_visible(GTK_WIDGET(w)) && GTK_IS_FILE_CHOOSER(w)) return GTK_WIDGET(w);
  }
  return nullptr;
}

class SharedFilesOnDesktop : public ChatWindowFixture {
 protected:
  // The room's bare name: the key in roomDict, the row to open, the name the demo server files
  // under, and the part before "@conference." in its address.
  static constexpr const char* kRoom = "demoroom";

  void beforeClientStarts() override {
    // The demo server keeps the rooms' files where this Prosody reads them.
    server::setRoomFilesPath(app::demoServer(*demo), roomFilesPath());
    // Runs after the path is set, so whatever the base fixture starts here already finds the demo
    // server pointed at the right directory.
    ChatWindowFixture::beforeClientStarts();
  }
  // A room the engine has not yet entered in its dictionary counts as not joined, so this can be
  // polled from the start.
  bool joined(const std::shared_ptr<im::MessageData>& engine) {
    auto it = engine->rooms().roomDict.find(kRoom);
    return it != engine->rooms().roomDict.end() && it->second->isJoined();
  }
};

TEST_F(SharedFilesOnDesktop, APhotoChosenInTheHostsFileChooserIsListedInTheRoomsFiles) {
  const std::string picture = platform::fs::join(sandboxRoot(), "Pictures/whiteboard.png");
  // writePng needs the Pictures directory to exist, so it is made before anything is painted.
  ASSERT_TRUE(platform::fs::makeDir(platform::fs::parentDir(picture)));
  auto paint = platform::Context::bitmap(platform::Size(400, 300), 1.0, true);
  paint->setFillColor(platform::Color::rgb255(240, 240, 235));
  paint->fillRect(platform::Rect(0, 0, 400, 300));
  paint->setFillColor(platform::Color::rgb255(40, 90, 200));
  // A blue bar from x 40 to 360 and y 60 to 72 on the pale ground.
  paint->fillRect(platform::Rect(40, 60, 320, 12));
  ASSERT_TRUE(paint->makeImage()->writePng(picture));
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  // Both sides must be in the room before anyone speaks: a chat room passes messages on to its
  // occupants, so a line sent earlier could miss the user and leave no row to open.
  ASSERT_TRUE(waitUntil([&] { return joined(chat) && joined(colleague); }));

  // The colleague speaks in the discussion: its row opens the conversation.
  const im::ConversationAddress colleagueTo{std::string(kRoom) + "@conference." + prosody->domain(), im::kChatRoom};
  colleague->sendWordContent(colleagueTo, "白板的照片发到群文件里吧", im::getSendTime(), im::newMessageId());
  auto navigation = home->navigationController();
  std::shared_ptr<chat::MessageView> conversation;
  ASSERT_NO_FATAL_FAILURE(openConversationByRow(kRoom, conversation));
  // The button's handler is called directly here, as is checkSharedFile below; real clicks begin
  // with the upload button.
  conversation->rightDrawerButtonPress();
  std::shared_ptr<chat::GroupInfoViewController> page;
  ASSERT_TRUE(waitUntil([&] {
    // The cast gives null while another screen is on top, so one expression both keeps the page
    // and tells the wait when to end.
    return (page = std::dynamic_pointer_cast<chat::GroupInfoViewController>(navigation->topViewController())) != nullptr;
  })) << "no room page";
  page->checkSharedFile();
  std::shared_ptr<chat::ShareFilesViewController> files;
  ASSERT_TRUE(waitUntil([&] {
    return (files = std::dynamic_pointer_cast<chat::ShareFilesViewController>(navigation->topViewController())) != nullptr;
  })) << "no shared files";
  waitForStillScreen("the shared files");

  // "Upload file", "Photo" on a computer without a camera: the user reads
  // at once that there is none and how to give one; nothing opens.
  platform::ImagePickerController::setCameraAvailable(false);
  clickWhenReachable(files->uploadButton(), "Upload file");
  // A fatal failure inside a helper ends only that helper; without this check the test would go on
  // with a click that never happened.
  if (HasFatalFailure()) return;
  std::shared_ptr<platform::ActionSheet> sheet;
  ASSERT_TRUE(waitUntil([&] { return (sheet = platform::ActionSheet::visibleSheet()) != nullptr; }));
  sheet->pressButton(0);
  std::shared_ptr<platform::AlertView> noCamera;
  ASSERT_TRUE(waitUntil([&] {
    // Picked out by title among all visible alerts, so another one that happens to be up is not
    // mistaken for it.
    for (const auto& alert : platform::AlertView::visibleAlerts())
      if (alert->title == platform::localizedString("No camera")) noCamera = alert;
    return noCamera != nullptr;
  })) << "Photo said nothing";
  EXPECT_NE(noCamera->message.find("NIMBRA_CAMERA=on"), std::string::npos) << noCamera->message;
  EXPECT_FALSE(files->presentedViewController()) << "a picker opened";
  EXPECT_FALSE(shownFileChooser());
  waitForStillScreen("the alert coming up");
  shoot("desktop_shared_files_no_camera.png");
  std::shared_ptr<platform::Label> ok;
  // A std::function rather than a plain lambda, because the search calls itself by name for each
  // subview. It goes through the whole tree, and the last label reading OK wins.
  std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
    if (auto label = std::dynamic_pointer_cast<platform::Label>(v); label && label->text() == platform::localizedString("OK"))
      ok = label;
    for (const auto& child : v->subviews()) find(child);
  };
  find(noCamera);
  ASSERT_TRUE(ok) << "the alert has no OK";
  click(centreOf(*ok));
  ASSERT_TRUE(waitUntil([&] { return !noCamera->isVisible(); })) << "OK left the alert up";
  EXPECT_FALSE(files->busy());
  // Asked of the server as well as the screen; the empty room also makes the single file counted
  // later certain to be this photo.
  EXPECT_TRUE(server::roomFiles(app::demoServer(*demo), kRoom).empty()) << "something was uploaded";

  // "Upload file", "Select from Album": the host's file chooser.
  clickWhenReachable(files->uploadButton(), "Upload file");
  if (HasFatalFailure()) return;
  sheet.reset();
  ASSERT_TRUE(waitUntil([&] { return (sheet = platform::ActionSheet::visibleSheet()) != nullptr; }));
  sheet->pressButton(1);
  GtkWidget* chooser = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (chooser = shownFileChooser()) != nullptr; })) << "no chooser shown";
  // The chooser does not take over the caller's GFile reference, so it is released right after the
  // call.
  GFile* file = g_file_new_for_path(picture.c_str());
  ASSERT_TRUE(gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), file, nullptr));
  g_object_unref(file);
  // The chooser may take up the file only after the main loop has run. Accepting before it reports
  // one could answer with no file, so the test waits until it does.
  ASSERT_TRUE(waitUntil(
      [&] {
        GFile* chosen = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser));
        const bool ready = chosen != nullptr;
        // Each successful poll receives a new reference, which has to be given back.
        if (chosen) g_object_unref(chosen);
        return ready;
      }));
  // Sends the answer the dialog's accept button would give, without a click inside the GTK dialog.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);

  // Not being busy is also true before the upload begins, so the wait asks for the result's alert
  // too.
  ASSERT_TRUE(waitUntil([&] { return files->lastAlert() && !files->busy(); })) << "the upload never ended";
  EXPECT_EQ(files->lastAlert()->message, platform::localizedString("Upload Success")) << files->lastAlert()->message;
  files->lastAlert()->dismissWithClickedButtonIndex(0, false);
  ASSERT_TRUE(waitUntil([&] { return files->model().rowCount() == 1; })) << "the list never came again";
  EXPECT_EQ(files->model().file(0)->loginid, "demo");
  EXPECT_EQ(server::roomFiles(app::demoServer(*demo), kRoom).size(), 1u);
  waitForStillScreen("the listed file");
  shoot("desktop_shared_files.png");
}

TEST_F(SharedFilesOnDesktop, TheDrawersBroadcastReachesTheColleagueAddedToIt) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto drawer = std::make_shared<im::RightSideDrawerViewController>(chat);
  drawer->setPersonListVC(home);
  (void)drawer->view();
  // The drawer is given the row's localized text, the same string its Broadcast entry goes by,
  // instead of a click.
  drawer->didselectString(platform::localizedString("Broadcast"));
  std::shared_ptr<chat::BroadcastViewController> composer;
  ASSERT_TRUE(waitUntil([&] {
    return (composer = std::dynamic_pointer_cast<chat::BroadcastViewController>(home->popoverController())) != nullptr;
  })) << "no composer";
  waitForStillScreen("the composer");
  clickWhenReachable(composer->gridView()->button(chat::MemberGrid::kAddTag), "the add tile");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::BrowserView> picker;
  ASSERT_TRUE(waitUntil([&] {
    return (picker = std::dynamic_pointer_cast<contacts::BrowserView>(composer->pickerLayer()->hosted())) != nullptr;
  }));
  // The colleague's id is written straight into the picker's choice, and okAction then hands the
  // choice to the composer as if a row had been ticked.
  picker->choice().loginIds()->push_back("token");
  picker->okAction();
  // One id was added, so a count of 2 includes another entry besides the colleague.
  ASSERT_TRUE(waitUntil([&] { return composer->model().count() == 2 && !composer->pickerLayer()->hosted(); }));
  // The composer lies whole in the window, below the status bar.
  waitForStillScreen("the picker leaving");
  // Converting to a null view gives window coordinates, which can be compared with the status
  // bar's 20 points and the window's height.
  const Rect whole = composer->view()->convertRect(composer->view()->bounds(), nullptr);
  EXPECT_EQ(whole.minY(), 20);
  EXPECT_LE(whole.maxY(), delegate->window()->bounds().height()) << "the composer's foot lies beyond its layer";
  // Into the text by a click, as a person writes it.
  clickWhenReachable(composer->myTextView(), "the composer's text");
  if (HasFatalFailure()) return;
  // Keys go to whatever holds the focus, so typing waits until the text view has it.
  ASSERT_TRUE(waitUntil([&] { return composer->myTextView()->isFirstResponder(); })) << "the click took no focus";
  typeText("fire drill at three");
  ASSERT_TRUE(waitUntil([&] { return composer->myTextView()->text() == "fire drill at three"; }))
      << "the text reads \"" << composer->myTextView()->text() << "\"";
  waitForStillScreen("the typed broadcast");
  shoot("desktop_broadcast.png");
  // Sent by a click on the title bar's OK mark.
  clickWhenReachable(composer->navView()->selectView, "the OK mark");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    // Looks through the colleague's own recent conversations, so a match means the broadcast
    // arrived on his side. Any row will do, since its place in the list is not fixed; only the
    // chat type is compared, not the text.
    return std::any_of(colleague->recents().latelyArr.begin(), colleague->recents().latelyArr.end(),
                       [](const im::LatelyRow& r) { return r.chatType == im::kChatBroadcast; });
  })) << "he never got the broadcast";
  EXPECT_EQ(composer->myTextView()->text(), "");
}

}  // namespace
}  // namespace nimbra::test
