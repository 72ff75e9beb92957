#pragma once
// What the home needs of the schedule: the refresh and the
// automatic calendar syncs (a registry service), the month view, embedded
// in the main screen or shown by the module container, and its side panel
// (created by class name).
#include <functional>
#include <memory>
#include <string>

#include "core/ModuleAddress.h"
#include "home/services/Home.h"
#include "platform/base/Value.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Schedule: loads, automatic calendar syncs, the embedded view, the panel
// ---------------------------------------------------------------------------
// The schedule subsystem's services to the main screen's hub; in the
// registry. Without one the hub's schedule refresh counts as done at once
// and its calendar timers do nothing.
class ScheduleLoads {
 public:
  virtual ~ScheduleLoads() = default;
  // Requests the server's schedules from `start` to `end` ("yyyy-MM-dd") for
  // the schedule module (code "4") of the login; `complete` runs once, on
  // the main thread, after the reply has been processed or the request
  // failed.
  virtual void loadScheduleData(const std::string& start, const std::string& end,
                                std::function<void()> complete) = 0;
  // The automatic syncs to the device calendar and to the server, which
  // the hub's two 60 s timers run. Each reads the date of its last run in
  // NetAccess's private cache (NetAccess::kCacheSynToMobileLastDate,
  // kCacheSynToServerLastDate): a number of seconds since 1970, which the
  // hub sets to kDistantPast at the start of every login.
  virtual void synCalendarToMobile() = 0;
  virtual void synCalendarToServer() = 0;
};

// The date the hub stores as the last automatic syncs at its start ("long
// ago": the first timer runs a sync).
inline constexpr double kDistantPast = -62135596800.0;  // 0001-01-01 00:00:00 UTC

// The schedule month view embedded in the main screen: the object that
// implements ScheduleScreen also implements this. Its back button calls
// MainViewDelegate::removeScheduleView; its showView() installs the
// schedule's side panel as the right panel of the window's root drawer
// (at most two thirds of the screen width).
class EmbeddedSchedule {
 public:
  virtual ~EmbeddedSchedule() = default;
  virtual void setMainDelegate(std::weak_ptr<MainViewDelegate> hub) = 0;
  virtual void showView() = 0;
  // The main screen's page for its show-content code 9 hands it the route's
  // parameters; the page keeps them and fails nothing.
  virtual void initData(const platform::Value& parameters) {}
  // Presses the grid's last tapped day again (nothing before the first
  // tap): the chosen day and its week come back after the main screen's
  // own entry form closes.
  virtual void reselectCurrentDay() {}
};

// The schedule module's side panel ("ScheduleRight": calendar sync actions
// and the automatic-sync switches), implemented by the schedule subsystem
// and created by class name. The personal centre shows its view in its
// function area, keeps the controller as a child and gives it the schedule
// view as both delegates.
class ScheduleSidePanel {
 public:
  virtual ~ScheduleSidePanel() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setFunctionDelegate(std::weak_ptr<platform::ViewController> scheduleView) = 0;
  virtual void setScheduleDelegate(std::weak_ptr<platform::ViewController> scheduleView) = 0;
};

namespace classname {
inline constexpr const char* kScheduleRight = "ScheduleRight";
}  // namespace classname

// ---------------------------------------------------------------------------
// Schedule
// ---------------------------------------------------------------------------
// The schedule month view ("ScheduleView"), implemented by the schedule
// subsystem and created by class name. The module container creates one
// at load for the first schedule module (code "4"); other subsystems find
// it through SchedulePage below.
class ScheduleScreen {
 public:
  virtual ~ScheduleScreen() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // {"scope": the module's scope, "module": its code}.
  virtual void setModuleInfo(const platform::Value& moduleInfo) = 0;
  // The module the page shows (what setModuleInfo gave it).
  virtual ModuleAddress moduleAddress() const { return {}; }
  // Opens the entry form on a new entry starting now (for the people preset
  // in the session's scheduleHandOver()). Nothing by default.
  virtual void addSchedule() {}
  // Opens the entry form on `entry` (the schedule store's archive form),
  // saving to `module`; the page reloads after the form's save. Nothing by
  // default.
  virtual void openEntryForm(const platform::Value& entry, const ModuleAddress& module) {}
  // Chooses the day that starts at `day`, its month or week and its entries
  // shown as a tap on it would. Nothing by default.
  virtual void showDay(double day) {}
};

// The schedule page of the login shown now, for the subsystems that open
// its form or send to its module (the personal centre, the person cards,
// the speech assistant, the calendar sync). In the registry, filled at
// start by the home, which answers with the page its module container made
// for the login's first schedule module: nothing is kept, so the page of
// an earlier login never answers. Null while there is none (no drawer yet,
// no schedule module, or no schedule subsystem).
class SchedulePage {
 public:
  virtual ~SchedulePage() = default;
  virtual std::shared_ptr<ScheduleScreen> schedulePage() const = 0;
};

namespace classname {
inline constexpr const char* kScheduleView = "ScheduleView";
}  // namespace classname

// The schedule's entry form ("ScheduleNewView"), implemented by the
// schedule subsystem and created by class name. The main screen opens it
// itself over its own view (MainViewDelegate::gotoNewScheduleView) and
// keeps it for the next opening, which hands it a new entry and calls
// showView.
class ScheduleEntryForm {
 public:
  virtual ~ScheduleEntryForm() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The entry in the schedule store's archive form.
  virtual void setScheduleEntry(const platform::Value& entry) = 0;
  // {"module": the schedule module's code, "scope": its scope}: where the
  // form's save, delete and finish go.
  virtual void setModuleInfo(const platform::Value& moduleInfo) = 0;
  // The schedule page that reloads after a save, delete or finish (a
  // ScheduleScreen's controller); none reloads nothing.
  virtual void setSchedulePage(std::weak_ptr<platform::ViewController> page) = 0;
  // The main screen when it opened the form; the form calls it nothing.
  virtual void setMainDelegate(std::weak_ptr<MainViewDelegate> hub) = 0;
  // Refreshes every row, button and permission from the entry; builds
  // nothing twice.
  virtual void showView() = 0;
};

namespace classname {
inline constexpr const char* kScheduleNewView = "ScheduleNewView";
}  // namespace classname

}  // namespace nimbra::services
