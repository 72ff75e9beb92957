// The speech assistant's text message and its speech box in the real
// desktop window. A desktop sends no text messages: the assistant's Send
// opens the composer inside the phone's screen (not a window of its own
// over the title bar), whose Send hands the message to the desktop's
// program for "sms:" links and the assistant says it was handed over; with
// no such program the composer says the message was not sent and keeps its
// text, and the assistant says so too. Never "sent". The speech box takes
// Escape as "never mind": no microphone alert.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/MessageComposeScreen.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/device/SpeechRecognizer.h"
#include "platform/device/SpeechUnderstanding.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "speech/SpeechViewController.h"
#include "tests/host/HostFixture.h"
#include "tests/host/SpeechBoxWindow.h"

// Last: Xlib's macros (None, Status, Bool) would rename what the headers above declare.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

namespace nimbra::test {
namespace {

namespace fs = platform::fs;

platform::Point centreOf(const platform::View& view) {
  const platform::Rect r = view.convertRect(view.bounds(), nullptr);
  return platform::Point(r.midX(), r.midY());
}

// The toplevel GTK windows shown now, by title.
std::vector<std::string> shownWindowTitles() {
  std::vector<std::string> titles;
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* w = GTK_WINDOW(g_list_model_get_item(windows, i));
    g_object_unref(w);
    if (!gtk_widget_get_visible(GTK_WIDGET(w))) continue;
    const char* title = gtk_window_get_title(w);
    titles.push_back(title ? title : "");
  }
  return titles;
}

// The assistant on a navigation stack in the host's window.
class SpeechOnTheDesktop : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure()) return;
    assistant = std::make_shared<speech::SpeechViewController>();
    nav = platform::NavigationController::withRoot(assistant);
    window->setRootViewController(nav);
    ASSERT_TRUE(waitUntil([&] { return assistant->isViewLoaded() && platform::Animation::runningCount() == 0; }));
    waitForPaint();
  }
  void TearDown() override {
    assistant.reset();
    nav.reset();
    HostFixture::TearDown();
  }

  // Clicks `view` once nothing moves and it is drawn where it stands.
  void clickWhenStill(const platform::View::Ptr& view) {
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return platform::Animation::runningCount() == 0; }));
    waitForPaint();
    click(centreOf(*view));
  }
  std::string lastAssistantRow() const {
    const auto& rows = assistant->session().rows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
      if (const auto* d = std::get_if<speech::DialogueModel>(&*it); d && d->isMobileSpeak) return d->text;
    return "";
  }
  // The panel opened for 李四 with what the dispatcher understood, then its
  // Send clicked: the composer comes up.
  std::shared_ptr<host::MessageComposeScreen> sendFromThePanel(const std::string& content) {
    QuelorPersonMode person;
    person.setName(std::string("李四"));
    person.setMobile(std::string("138 0000 0002"));
    auto message = speech::MessageModel::fromValue(platform::Value{{"semantic", {{"slots", {{"content", content}}}}}});
    assistant->session().messageSendUIConfigWithPersonModel(person, message, "sms://13800000002");
    clickWhenStill(assistant->sendButton());
    std::shared_ptr<host::MessageComposeScreen> composer;
    EXPECT_TRUE(waitUntil([&] {
      composer = std::dynamic_pointer_cast<host::MessageComposeScreen>(window->topViewController());
      return composer && platform::Animation::runningCount() == 0;
    })) << "no composer came up";
    return composer;
  }

  std::shared_ptr<speech::SpeechViewController> assistant;
  platform::NavigationController::Ptr nav;
};

// Nothing on this desktop opens "sms:" links (the test desktop's programs).
TEST_F(SpeechOnTheDesktop, WithoutAProgramForTextMessagesTheWordsSayItWasNotSent) {
  auto composer = sendFromThePanel("明天开会");
  ASSERT_TRUE(composer);
  // Inside the phone's screen, and no window of its own.
  EXPECT_EQ(composer->view()->convertRect(composer->view()->bounds(), nullptr), window->bounds());
  for (const auto& title : shownWindowTitles()) EXPECT_EQ(title.find("text message"), std::string::npos) << title;
  EXPECT_EQ(composer->bodyView()->text(), "明天开会");

  clickWhenStill(composer->sendButton());
  // The composer stays with the words and the text, to copy.
  ASSERT_TRUE(waitUntil([&] { return !composer->notice()->isHidden(); })) << "the composer said nothing";
  EXPECT_EQ(window->topViewController(), composer);
  EXPECT_EQ(composer->notice()->text(), platform::localizedString("MessageNotPossibleHere"));
  EXPECT_EQ(composer->bodyView()->text(), "明天开会");
  EXPECT_FALSE(composer->sendButton()->isEnabled());
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) {
    waitForPaint();
    screenshot()->writePng(std::string(dir) + "/speech_message_not_possible.png");
  }
  // Closed, the assistant says it was not sent, once.
  clickWhenStill(composer->cancelButton());
  ASSERT_TRUE(waitUntil([&] { return composer->view()->superview() == nullptr; })) << "the composer stayed";
  const std::string notSent = speech::assistantWords(speech::SpeechSession::kSmsNotPossible);
  ASSERT_TRUE(waitUntil([&] { return lastAssistantRow() == notSent; })) << lastAssistantRow();
  EXPECT_EQ(window->topViewController(), nav);
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) {
    ASSERT_TRUE(waitUntil([&] { return platform::Animation::runningCount() == 0; }));
    waitForPaint();
    screenshot()->writePng(std::string(dir) + "/speech_after_message.png");
  }
  size_t said = 0;
  for (const auto& row : assistant->session().rows())
    if (const auto* d = std::get_if<speech::DialogueModel>(&row); d && d->text == notSent) ++said;
  EXPECT_EQ(said, 1u);
  for (const auto& row : assistant->session().rows()) {
    if (const auto* d = std::get_if<speech::DialogueModel>(&row)) {
      EXPECT_NE(d->text, speech::assistantWords(speech::SpeechSession::kSmsSent));
    }
  }
  EXPECT_EQ(fs::readFile(desktopLinksOpened()).value_or("").find("sms:"), std::string::npos);
}

// A program for "sms:" links (a test one that writes down the link it was
// given): Send hands the message, its text included, to it.
class WithAMessageProgram : public SpeechOnTheDesktop {
 protected:
  void SetUp() override {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(data && config);
    applications = std::string(data) + "/applications/nimbra-test-messages.desktop";
    mimeapps = std::string(config) + "/mimeapps.list";
    handed = std::string(data) + "/messages-handed.txt";
    const std::string program = std::string(data) + "/messages.sh";
    std::ofstream(program) << "#!/bin/sh\necho \"$1\" >> '" << handed << "'\n";
    ::chmod(program.c_str(), 0755);
    savedMimeapps = fs::readFile(mimeapps).value_or("");
    std::ofstream(applications) << "[Desktop Entry]\nType=Application\nName=messages\nExec=" << program
                                << " %u\nMimeType=x-scheme-handler/sms;\nNoDisplay=true\n";
    std::ofstream(mimeapps) << savedMimeapps << "x-scheme-handler/sms=nimbra-test-messages.desktop\n";
    SpeechOnTheDesktop::SetUp();
    if (HasFatalFailure()) return;
    // GLib sees the new program once its folder watch has told it.
    ASSERT_TRUE(waitUntil([] { return hasProgram(); })) << "the desktop never saw the program for sms: links";
  }
  void TearDown() override {
    std::remove(applications.c_str());
    std::ofstream(mimeapps) << savedMimeapps;
    std::remove(handed.c_str());
    // The next test's desktop has no such program again. Waited for on this
    // test's desktop, which turns the loop, so before it goes.
    if (desktop) { EXPECT_TRUE(waitUntil([] { return !hasProgram(); })); }
    SpeechOnTheDesktop::TearDown();
  }
  static bool hasProgram() {
    GAppInfo* app = g_app_info_get_default_for_uri_scheme("sms");
    if (app) g_object_unref(app);
    return app != nullptr;
  }
  std::string applications, mimeapps, handed, savedMimeapps;
};

TEST_F(WithAMessageProgram, SendHandsTheMessageOverAndSaysSo) {
  auto composer = sendFromThePanel("明天开会");
  ASSERT_TRUE(composer);
  // Edited in the composer before Send.
  composer->bodyView()->setText("后天开会");
  clickWhenStill(composer->sendButton());
  const std::string handedOver = speech::assistantWords(speech::SpeechSession::kSmsHandedOver);
  ASSERT_TRUE(waitUntil([&] { return lastAssistantRow() == handedOver; })) << lastAssistantRow();
  ASSERT_TRUE(waitUntil([&] { return fs::readFile(handed).value_or("").find('\n') != std::string::npos; }));
  EXPECT_EQ(fs::readFile(handed).value_or(""), "sms:13800000002?body=%E5%90%8E%E5%A4%A9%E5%BC%80%E4%BC%9A\n");
  ASSERT_TRUE(waitUntil([&] { return composer->view()->superview() == nullptr; })) << "the composer stayed";
}

// The speech box: Escape abandons the command, with no microphone alert,
// and the box takes a sentence at most.
TEST_F(SpeechOnTheDesktop, EscapeInTheSpeechBoxCancelsWithoutTheMicrophoneAlert) {
  const size_t rows = assistant->session().rows().size();
  clickWhenStill(assistant->voiceButton());
  GtkWindow* box = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (box = shownSpeechBox()) != nullptr && gtk_window_is_active(box); }))
      << "no speech box took the keys";
  GtkWidget* entry = gtk_window_get_child(box);
  EXPECT_EQ(gtk_entry_get_max_length(GTK_ENTRY(entry)), int(platform::kCommandCharacters));
  EXPECT_EQ(assistant->session().mic(), speech::SpeechSession::Mic::Listening);
  // Escape from the keyboard, to the box that has the keys (the fixture's
  // keys wait for the main window, which does not get this one).
  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const KeyCode escape = XKeysymToKeycode(x, XK_Escape);
  XTestFakeKeyEvent(x, escape, True, CurrentTime);
  XTestFakeKeyEvent(x, escape, False, CurrentTime);
  XFlush(x);
  ASSERT_TRUE(waitUntil([&] { return shownSpeechBox() == nullptr; })) << "Escape left the box open";
  // The session hears the cancel and goes idle in the same turn as any
  // alert would come.
  ASSERT_TRUE(waitUntil([&] { return assistant->session().mic() == speech::SpeechSession::Mic::Idle; }));
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  EXPECT_EQ(assistant->session().rows().size(), rows);
  EXPECT_FALSE(platform::SpeechRecognizer::sharedUnderstander().inSession());
}

}  // namespace
}  // namespace nimbra::test
