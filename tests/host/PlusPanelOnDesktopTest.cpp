// The chat's plus panel in the desktop window, with the chat online on
// Prosody and a colleague online on the same server, as a person uses it
// with a mouse and keys: "Voice input" opens the host's speech box, the
// words typed there land in the bar and Send takes them to him; "Open photo
// album" asks the host's file chooser, and the chosen picture reaches him;
// "Location" opens the map, whose confirm sends him the place.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "chat/conversation/MessageView.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/QuelorDBUtils.h"
#include "home/MapViewController.h"
#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "platform/base/Files.h"
#include "platform/device/Location.h"
#include "platform/device/SpeechRecognizer.h"
#include "platform/graphics/Context.h"
#include "tests/host/ChatWindowFixture.h"
#include "tests/support/ProsodyServer.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

// The host's top-level window on screen whose title starts with `title`, or
// the file chooser dialog when `title` is null.
GtkWidget* shownHostWindow(const char* title) {
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* w = GTK_WINDOW(g_list_model_get_item(windows, i));
    g_object_unref(w);
    if (!gtk_widget_get_visible(GTK_WIDGET(w))) continue;
    if (!title && GTK_IS_FILE_CHOOSER(w)) return GTK_WIDGET(w);
    const char* t = gtk_window_get_title(w);
    if (title && t && std::string(t).rfind(title, 0) == 0) return GTK_WIDGET(w);
  }
  return nullptr;
}

class PlusPanelOnDesktop : public ChatWindowFixture {
 protected:
  // Logs in by mouse with the chat online, brings the colleague "token"
  // online, and opens his chat from his row of the recent chats.
  void openHisChat() {
    openChatHome();
    if (HasFatalFailure()) return;
    auto chat = im::MessageData::sharedInstance();

    const im::ConversationAddress colleagueTo{chat->session().myJID, im::kChatSingle};
    colleague->sendWordContent(colleagueTo, "hello", im::getSendTime(), im::newMessageId());
    openConversationByRow(kColleague, screen);
  }
  // Opens the plus panel (it stays open after a picture is sent) and
  // clicks its item `item`.
  void clickPlusItem(int item, const char* what) {
    auto bar = screen->barView();
    const auto button = bar->itemButtons().at(static_cast<size_t>(item));
    bool open = false;
    for (auto hit = delegate->window()->hitTest(centreOf(*button)); hit && !open; hit = hit->superview())
      open = hit == button;
    if (!open) {
      clickWhenReachable(bar->plusButton(), "the plus button");
      if (HasFatalFailure()) return;
      waitForStillScreen("the panel opening");
    }
    clickWhenReachable(button, what);
  }
  // Whether the colleague's engine received a record of `msgType` whose
  // text passes `check`.
  template <class Check>
  bool colleagueGot(const std::string& msgType, Check check) const {
    for (const auto& record : colleagueRecords())
      if (record.isfromme == "0" && record.msgType.value_or("text") == msgType && check(record)) return true;
    return false;
  }

  std::shared_ptr<chat::MessageView> screen;
};

TEST_F(PlusPanelOnDesktop, DictatedWordsTypedInTheSpeechBoxLandInTheBarAndReachHim) {
  ASSERT_NO_FATAL_FAILURE(openHisChat());
  auto bar = screen->barView();
  clickWhenReachable(bar->textView(), "the text field");
  typeText("ok ");
  clickPlusItem(chat::FaceToolBar::kDictationItem, "Voice input");
  if (HasFatalFailure()) return;
  GtkWidget* box = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (box = shownHostWindow("Speak")) != nullptr; })) << "no speech box opened";
  GtkWidget* entry = gtk_window_get_child(GTK_WINDOW(box));
  gtk_editable_set_text(GTK_EDITABLE(entry), "明天下午三点开会");
  g_signal_emit_by_name(entry, "activate");
  ASSERT_TRUE(waitUntil([&] { return bar->textView()->text() == "ok 明天下午三点开会"; }))
      << "the bar reads \"" << bar->textView()->text() << "\"";
  waitForSettledScreen("the dictated text");
  shoot("desktop_chat_dictated.png");
  clickWhenReachable(bar->sendButton(), "Send");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil(
      [&] { return colleagueGot("text", [](const im::MessageRecord& r) { return r.msg == "ok 明天下午三点开会"; }); }))
      << "he never got the dictated text";
}

// Dictation belongs to its conversation: Back from a chat whose speech
// box is open closes the box (it stayed open, and the next chat's "Voice
// input" was refused: a speech session still ran); his chat opened again
// listens anew.
TEST_F(PlusPanelOnDesktop, BackClosesTheSpeechBoxAndTheNextChatsVoiceInputOpensIt) {
  ASSERT_NO_FATAL_FAILURE(openHisChat());
  clickPlusItem(chat::FaceToolBar::kDictationItem, "Voice input");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return shownHostWindow("Speak") != nullptr; })) << "no speech box opened";
  clickWhenReachable(screen->navView()->backLabel, "back");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return shown() == nullptr; })) << "back did not return to the chat home";
  // Stopped as the screen went, not when the box's own time runs out.
  EXPECT_FALSE(platform::SpeechRecognizer::shared().inSession()) << "still listening after Back";
  ASSERT_TRUE(waitUntil([&] { return shownHostWindow("Speak") == nullptr; })) << "the speech box stayed open";
  waitForStillScreen("the chat home coming back");

  openConversationByRow(kColleague, screen);
  if (HasFatalFailure()) return;
  clickPlusItem(chat::FaceToolBar::kDictationItem, "Voice input");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return shownHostWindow("Speak") != nullptr; })) << "the next chat's voice input was refused";
  ASSERT_TRUE(screen->dictation().panel());
  EXPECT_EQ(screen->dictation().panel()->model().state(), Dictation::State::Listening);
}

TEST_F(PlusPanelOnDesktop, AChosenPictureAndAConfirmedPlaceReachHim) {
  const std::string picture = platform::fs::join(sandboxRoot(), "Pictures/meadow.png");
  ASSERT_TRUE(platform::fs::makeDir(platform::fs::parentDir(picture)));
  auto paint = platform::Context::bitmap(platform::Size(900, 600), 1.0, true);
  paint->setFillColor(platform::Color::rgb255(90, 160, 220));
  paint->fillRect(platform::Rect(0, 0, 900, 600));
  paint->setFillColor(platform::Color::rgb255(70, 150, 60));
  paint->fillRect(platform::Rect(0, 380, 900, 220));
  ASSERT_TRUE(paint->makeImage()->writePng(picture));
  platform::LocationSimulator::setPosition(platform::LocationCoordinate{31.2304, 121.4737});
  ASSERT_NO_FATAL_FAILURE(openHisChat());

  // The album asks the host's file chooser.
  clickPlusItem(chat::FaceToolBar::kAlbumItem, "Open photo album");
  if (HasFatalFailure()) return;
  GtkWidget* chooser = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (chooser = shownHostWindow(nullptr)) != nullptr; })) << "no chooser shown";
  GFile* file = g_file_new_for_path(picture.c_str());
  ASSERT_TRUE(gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), file, nullptr));
  g_object_unref(file);
  // Its folder is read in the background before the file is selected.
  ASSERT_TRUE(waitUntil(
      [&] {
        GFile* chosen = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser));
        const bool ready = chosen != nullptr;
        if (chosen) g_object_unref(chosen);
        return ready;
      }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  auto chat = im::MessageData::sharedInstance();
  ASSERT_TRUE(waitUntil(
      [&] { return !shownRows().empty() && shownRows().back().msgType.value_or("") == "image"; }))
      << "the picture was not sent";
  ASSERT_TRUE(waitUntil([&] { return !screen->presentedViewController(); })) << "the picker stayed";
  ASSERT_TRUE(waitUntil([&] { return colleagueGot("image", [](const im::MessageRecord& r) { return r.imageData.has_value(); }); }))
      << "he never got the picture";
  waitForSettledScreen("the sent picture");
  shoot("desktop_chat_picture.png");

  // The map, confirmed by its title bar's button.
  clickPlusItem(chat::FaceToolBar::kPositionItem, "Location");
  if (HasFatalFailure()) return;
  std::shared_ptr<MapViewController> map;
  ASSERT_TRUE(waitUntil([&] { return (map = std::dynamic_pointer_cast<MapViewController>(screen->presentedViewController())) != nullptr; }))
      << "no map opened";
  waitForStillScreen("the map");
  shoot("desktop_chat_map.png");
  clickWhenReachable(map->navView()->selectView, "the map's confirm");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil(
      [&] {
        return colleagueGot("location", [](const im::MessageRecord& r) {
          const auto place = chat::ConversationModel::placeOf(r.msg.value_or(""));
          return place && std::abs(place->latitude - 31.2304) < 1e-3;
        });
      }))
      << "he never got the place";
}

// The album's chooser opens on the photo library the README names: the
// folder NIMBRA_PHOTOS gives, else Media/Photos under the client's home
// (it opened on an empty "Recent").
TEST_F(PlusPanelOnDesktop, TheAlbumsChooserOpensOnThePhotoLibrarysFolder) {
  const std::string named = platform::fs::join(sandboxRoot(), "Holiday photos");
  const std::string usual = platform::fs::join(platform::fs::join(platform::fs::home(), "Media"), "Photos");
  for (const std::string& folder : {named, usual}) ASSERT_TRUE(platform::fs::makeDir(folder)) << folder;
  ::setenv("NIMBRA_PHOTOS", named.c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(openHisChat());
  struct Case {
    const char* what;
    bool set;
    std::string folder;
  } cases[] = {{"NIMBRA_PHOTOS", true, named}, {"the home's Media/Photos", false, usual}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.set) ::setenv("NIMBRA_PHOTOS", c.folder.c_str(), 1);
    else ::unsetenv("NIMBRA_PHOTOS");
    clickPlusItem(chat::FaceToolBar::kAlbumItem, "Open photo album");
    if (HasFatalFailure()) break;
    GtkWidget* chooser = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chooser = shownHostWindow(nullptr)) != nullptr; })) << "no chooser shown";
    // The chooser reads a folder it is given in the background; until then
    // (and on "Recent") it names none.
    std::string shownFolder = "(none)";
    (void)waitUntil(
        [&] {
          GFile* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
          if (!current) return false;
          char* path = g_file_get_path(current);
          shownFolder = path ? path : "(no path)";
          g_free(path);
          g_object_unref(current);
          return true;
        },
        20);
    EXPECT_EQ(shownFolder, c.folder) << "the chooser opened elsewhere";
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(waitUntil([&] { return shownHostWindow(nullptr) == nullptr && !screen->presentedViewController(); }))
        << "the cancelled chooser stayed";
    waitForStillScreen("the picker going");
  }
  ::unsetenv("NIMBRA_PHOTOS");
}

}  // namespace
}  // namespace nimbra::test
