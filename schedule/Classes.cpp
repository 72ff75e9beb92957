/*
 * Ties four schedule screens to the class names that other subsystems create them by, each under
 * the base type those callers work with, so they need not know the concrete class; it has to run
 * before the first lookup of these names.
 */
#include "schedule/Classes.h"

#include "core/Services.h"
#include "home/services/Schedule.h"
#include "platform/base/ClassRegistry.h"
#include "schedule/ScheduleAutoSynSettingViewController.h"
#include "schedule/ScheduleRight.h"
#include "schedule/ScheduleNewView.h"
#include "schedule/ScheduleView.h"

namespace nimbra::schedule {

void registerClasses() {
  auto& classes = platform::ClassRegistry::shared();
  classes.registerClass<services::ScheduleSidePanel, ScheduleRight>(services::classname::kScheduleRight);
  classes.registerClass<platform::ViewController, ScheduleAutoSynSettingViewController>(
      services::classname::kScheduleAutoSynSettingViewController);
  classes.registerClass<services::ScheduleScreen, ScheduleView>(services::classname::kScheduleView);
  classes.registerClass<services::ScheduleEntryForm, ScheduleNewView>(services::classname::kScheduleNewView);
}

}  // namespace nimbra::schedule
