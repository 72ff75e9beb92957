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
#include "tests/host/SpeechBoxWindow.h"

namespace nimbra::test {
namespace {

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
  ASSERT_TRUE(waitUntil([&] { return (entry = shownSpeechBoxEntry()) != nullptr; })) << "no speech box opened";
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
