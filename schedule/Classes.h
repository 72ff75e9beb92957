#pragma once
// The schedule's screens that other subsystems create by class name
// (platform::ClassRegistry). app::wireServices() calls registerClasses() at
// start, and the test fixtures through it.
namespace nimbra::schedule {

// Registers "ScheduleRight" (as services::ScheduleSidePanel),
// "ScheduleAutoSynSettingViewController" (as platform::ViewController) and
// "ScheduleView" (as services::ScheduleScreen).
// Calling it again replaces the registrations.
void registerClasses();

}  // namespace nimbra::schedule
