// The speech assistant in the desktop window: after a login by mouse, a
// click on the work centre's speech button opens the assistant, a click on
// its microphone opens the host's speech box, the words typed there (Enter
// ends speaking) become the user's row and their answer reaches the
// dispatcher (a recording one).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>

#include "home/SliderViewController.h"
#include "home/WorkCenterViewController.h"
#include "platform/ui/NavigationController.h"
#include "speech/SpeechViewController.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/RecordingSpeechDispatcher.h"

namespace nimbra::test {
namespace {

// The host's speech box on screen now, by its title (null: none).
GtkWidget* speechBoxEntry() {
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* w = GTK_WINDOW(g_list_model_get_item(windows, i));
    g_object_unref(w);
    const char* title = gtk_window_get_title(w);
    if (title && std::string(title).rfind("Speak", 0) == 0 && gtk_widget_get_visible(GTK_WIDGET(w)))
      return gtk_window_get_child(w);
  }
  return nullptr;
}

class SpeechOnDesktop : public ClientOnDesktop {
 protected:
  void beforeClientStarts() override {
    dispatcher = RecordingSpeechDispatcher::install();
    dispatcher->act = [](const platform::Value& answer, speech::SpeechDispatchHost& host) {
      host.reloadDiagueTableViewWithtext(answer.value("text", ""), false);
    };
  }
  std::shared_ptr<RecordingSpeechDispatcher> dispatcher;
};

TEST_F(SpeechOnDesktop, TheWorkCentresButtonOpensTheAssistantThatHearsTheBox) {
  logInByMouse();
  if (HasFatalFailure()) return;
  auto drawer = top<SliderViewController>();
  ASSERT_TRUE(drawer);
  ASSERT_TRUE(waitUntil([&] { return std::dynamic_pointer_cast<WorkCenterViewController>(drawer->MainVC()) != nullptr; }));
  auto centre = std::dynamic_pointer_cast<WorkCenterViewController>(drawer->MainVC());
  waitForStillScreen("the work centre");
  clickWhenReachable(centre->speechButton(), "the speech button");
  std::shared_ptr<speech::SpeechViewController> assistant;
  ASSERT_TRUE(waitUntil(
      [&] {
        auto nav = centre->navigationController();
        assistant = nav ? std::dynamic_pointer_cast<speech::SpeechViewController>(nav->topViewController()) : nullptr;
        return assistant != nullptr;
      }))
      << "the assistant was not pushed";
  waitForStillScreen("the assistant");
  clickWhenReachable(assistant->voiceButton(), "the microphone");
  GtkWidget* entry = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (entry = speechBoxEntry()) != nullptr; })) << "no speech box opened";
  gtk_editable_set_text(GTK_EDITABLE(entry), "给张三打电话");
  g_signal_emit_by_name(entry, "activate");
  ASSERT_TRUE(waitUntil([&] { return !dispatcher->answers.empty(); })) << "the answer never reached the dispatcher";
  EXPECT_EQ(dispatcher->answers[0]["service"], "telephone");
  EXPECT_EQ(dispatcher->answers[0]["semantic"]["slots"]["name"], "张三");
  EXPECT_EQ(std::get<speech::DialogueModel>(assistant->session().rows().back()).text, "给张三打电话");
  EXPECT_EQ(speechBoxEntry(), nullptr);
}

}  // namespace
}  // namespace nimbra::test
