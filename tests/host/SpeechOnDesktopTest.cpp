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
#include "tests/host/SpeechBoxWindow.h"
#include "tests/support/RecordingSpeechDispatcher.h"

namespace nimbra::test {
namespace {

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
  ASSERT_TRUE(waitUntil([&] { return (entry = shownSpeechBoxEntry()) != nullptr; })) << "no speech box opened";
  gtk_editable_set_text(GTK_EDITABLE(entry), "给张三打电话");
  g_signal_emit_by_name(entry, "activate");
  ASSERT_TRUE(waitUntil([&] { return !dispatcher->answers.empty(); })) << "the answer never reached the dispatcher";
  EXPECT_EQ(dispatcher->answers[0]["service"], "telephone");
  EXPECT_EQ(dispatcher->answers[0]["semantic"]["slots"]["name"], "张三");
  EXPECT_EQ(std::get<speech::DialogueModel>(assistant->session().rows().back()).text, "给张三打电话");
  EXPECT_EQ(shownSpeechBoxEntry(), nullptr);
}

}  // namespace
}  // namespace nimbra::test
