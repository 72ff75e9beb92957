#pragma once
// The schedule's screens that other subsystems create by class name
// (platform::ClassRegistry). app::wireServices() calls registerClasses() at
// start, and the test fixtures through it.
namespace nimbra::schedule {

// Registers "ScheduleRight" (as services::ScheduleSidePanel) and
// "ScheduleAutoSynSettingViewController" (as platform::ViewController).
// Calling it again replaces the registrations.
void registerClasses();

}  // namespace nimbra::schedule
