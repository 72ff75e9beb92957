// A spoken command carried out in the desktop window: after a login by
// mouse, the assistant opened from the work centre hears "start a leave
// request" typed into the host's speech box, asks the demo server which
// workflows match and lays the one found, its form, over the window.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>

#include "core/MobileData.h"
#include "home/SliderViewController.h"
#include "home/WorkCenterViewController.h"
#include "platform/ui/NavigationController.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechViewController.h"
#include "tests/host/ClientOnDesktop.h"

namespace nimbra::test {
namespace {

// The host's speech box on screen now (null: none).
GtkWidget* openSpeechBox() {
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

class SpeechCommandsOnDesktop : public ClientOnDesktop {};

TEST_F(SpeechCommandsOnDesktop, ALeaveRequestSaidOpensItsFormOverTheWindow) {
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
      }));
  waitForStillScreen("the assistant");
  auto& open = MobileData::sharedInstance().parentVCArr;
  const size_t before = open.size();
  clickWhenReachable(assistant->voiceButton(), "the microphone");
  GtkWidget* entry = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (entry = openSpeechBox()) != nullptr; })) << "no speech box opened";
  gtk_editable_set_text(GTK_EDITABLE(entry), "发起请假流程");
  g_signal_emit_by_name(entry, "activate");
  ASSERT_TRUE(waitUntil([&] { return open.size() > before; })) << "no workflow form opened";
  auto form = open.back();
  EXPECT_TRUE(form->view()->superview());
  EXPECT_EQ(assistant->session().serviceType(), speech::kNoRoad);
  waitForStillScreen("the leave request's form");
}

}  // namespace
}  // namespace nimbra::test
