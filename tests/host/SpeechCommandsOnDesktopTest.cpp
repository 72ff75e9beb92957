// Spoken commands carried out in the desktop window: after a login by
// mouse, the assistant opened from the work centre hears what is typed
// into the host's speech box. "Start a leave request" asks the demo server
// which workflows match and lays the one found, its form, over the window;
// a look at the day after tomorrow shows the schedule at that day; a
// meeting said with its day and hours opens the entry form with them,
// which the user saves.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "core/Session.h"
#include "home/MainViewController.h"
#include "home/SliderViewController.h"
#include "home/WorkCenterViewController.h"
#include "platform/base/Dates.h"
#include "platform/ui/NavigationController.h"
#include "schedule/ScheduleNewView.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleStore.h"
#include "schedule/ScheduleView.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechViewController.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/host/SpeechBoxWindow.h"
#include "home/ProcessScreens.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;

class SpeechCommandsOnDesktop : public ClientOnDesktop {
 protected:
  // Logged in by mouse, the home's schedules in, the assistant opened by
  // the work centre's speech button; ends with it on top and still.
  std::shared_ptr<speech::SpeechViewController> openAssistant() {
    logInByMouse();
    if (HasFatalFailure()) return nullptr;
    waitForTheHubsSchedules();
    if (HasFatalFailure()) return nullptr;
    auto drawer = top<SliderViewController>();
    std::shared_ptr<WorkCenterViewController> centre;
    if (!waitUntil([&] {
          return (centre = std::dynamic_pointer_cast<WorkCenterViewController>(drawer->MainVC())) != nullptr;
        })) {
      ADD_FAILURE() << "no work centre";
      return nullptr;
    }
    waitForStillScreen("the work centre");
    clickWhenReachable(centre->speechButton(), "the speech button");
    if (HasFatalFailure()) return nullptr;
    nav = centre->navigationController();
    std::shared_ptr<speech::SpeechViewController> assistant;
    if (!waitUntil([&] {
          return (assistant = std::dynamic_pointer_cast<speech::SpeechViewController>(nav->topViewController())) !=
                 nullptr;
        })) {
      ADD_FAILURE() << "the assistant was not pushed";
      return nullptr;
    }
    waitForStillScreen("the assistant");
    return assistant;
  }

  // What the assistant said last.
  static std::string lastSaid(speech::SpeechViewController& assistant) {
    const auto& rows = assistant.session().rows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
      if (const auto* row = std::get_if<speech::DialogueModel>(&*it); row && row->isMobileSpeak) return row->text;
    return "";
  }

  // The window as the X server shows it, into NIMBRA_RENDER_DIR when set.
  void shoot(const std::string& name) {
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/" + name);
  }

  platform::NavigationController::Ptr nav;
};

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
  auto open = [] { return nimbra::ProcessScreens::shared().shown(); };
  const size_t before = open().size();
  clickWhenReachable(assistant->voiceButton(), "the microphone");
  GtkWidget* entry = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (entry = shownSpeechBoxEntry()) != nullptr; })) << "no speech box opened";
  gtk_editable_set_text(GTK_EDITABLE(entry), "发起请假流程");
  g_signal_emit_by_name(entry, "activate");
  ASSERT_TRUE(waitUntil([&] { return open().size() > before; })) << "no workflow form opened";
  auto form = open().back();
  EXPECT_TRUE(form->view()->superview());
  EXPECT_EQ(assistant->session().serviceType(), speech::kNoRoad);
  waitForStillScreen("the leave request's form");
}

TEST_F(SpeechCommandsOnDesktop, ALookTypedIntoTheBoxShowsTheScheduleAtThatDay) {
  auto assistant = openAssistant();
  ASSERT_TRUE(assistant);
  sayIntoSpeechBox(assistant->voiceButton(), "看看后天有什么安排");
  if (HasFatalFailure()) return;
  const double dayAfterTomorrow = dates::add(dates::startOfDay(platform::Clock::now()), dates::Unit::Day, 2);
  auto drawer = top<SliderViewController>();
  std::shared_ptr<ScheduleView> page;
  ASSERT_TRUE(waitUntil([&] {
    auto container = std::dynamic_pointer_cast<MainViewController>(drawer->MainVC());
    page = container ? std::dynamic_pointer_cast<ScheduleView>(container->scheduleView()) : nullptr;
    return page && page->isViewLoaded() && page->view()->superview() &&
           dates::isSameDay(page->month().selectedDate(), dayAfterTomorrow);
  })) << "the schedule never showed the day after tomorrow; the assistant said " << lastSaid(*assistant);
  // The assistant has gone; no entry form was opened.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& controller : nav->viewControllers())
      if (controller == assistant) return false;
    return true;
  })) << "the assistant stayed";
  auto form = std::dynamic_pointer_cast<ScheduleNewView>(page->newScheduleVC());
  EXPECT_FALSE(form && form->isViewLoaded() && form->view()->superview()) << "an entry form opened";
  waitForStillScreen("the schedule coming in");
  shoot("desktop_speech_look_up.png");
}

TEST_F(SpeechCommandsOnDesktop, AMeetingTypedIntoTheBoxOpensItsFormSaidBackAndIsSaved) {
  auto assistant = openAssistant();
  ASSERT_TRUE(assistant);
  sayIntoSpeechBox(assistant->voiceButton(), "明天下午三点到五点开评审会");
  if (HasFatalFailure()) return;
  const std::string tomorrow = dates::format(dates::add(platform::Clock::now(), dates::Unit::Day, 1), "yyyy-MM-dd");
  std::shared_ptr<ScheduleNewView> form;
  ASSERT_TRUE(waitUntil([&] {
    auto page = std::dynamic_pointer_cast<ScheduleView>(assistant->openings().schedulePage());
    form = page ? std::dynamic_pointer_cast<ScheduleNewView>(page->newScheduleVC()) : nullptr;
    return form && form->isViewLoaded() && form->view()->superview();
  })) << "no entry form opened; the assistant said " << lastSaid(*assistant);
  waitForStillScreen("the form coming in");
  // Said back before anything is saved: the day and the hours in words.
  const std::string said = lastSaid(*assistant);
  EXPECT_NE(said.find("明天（"), std::string::npos) << said;
  EXPECT_NE(said.find("下午3点到5点，评审会"), std::string::npos) << said;
  EXPECT_EQ(form->titleField()->text(), "评审会");
  EXPECT_EQ(form->form().entry().startdate, tomorrow + " 15:00:00");
  EXPECT_EQ(form->form().entry().enddate, tomorrow + " 17:00:00");
  shoot("desktop_speech_new_entry.png");

  clickWhenReachable(form->tagged(ScheduleNewView::kSaveTag), "save");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !form->view()->superview(); })) << "the saved form stayed open";
  ASSERT_TRUE(waitUntil([&] { return ScheduleServer::storeQueue()->waitIdle(0.01); }));
  bool saved = false;
  for (const ScheduleData& e : ScheduleStore::current().getSchedules({}))
    if (e.title == "评审会" && e.startdate == tomorrow + " 15:00:00" && e.enddate == tomorrow + " 17:00:00") saved = true;
  EXPECT_TRUE(saved) << "the store holds no such entry";
  waitForStillScreen("the assistant coming back");
  shoot("desktop_speech_said_back.png");
}

}  // namespace
}  // namespace nimbra::test
