/*
 * Answers which schedule page and chat home belong to the current session by going from the
 * registry's drawer to its module container at each call. A missing drawer or container gives null
 * rather than an error, so callers must test the result. The chat's entry comes from the login's
 * module list instead, and needs no drawer.
 */
#include "home/ModulePages.h"

#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "home/MainViewController.h"
#include "home/services/Home.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace nimbra {

using platform::Value;

std::shared_ptr<services::ModuleContainer> ModulePages::container() {
  platform::assertMainThread("ModulePages");
  auto drawer = services::Registry::get<services::SideDrawer>();
  return drawer ? drawer->moduleContainer() : nullptr;
}

std::shared_ptr<services::ScheduleScreen> ModulePages::schedulePage() const {
  auto modules = container();
  return modules ? modules->scheduleView() : nullptr;
}

std::shared_ptr<services::ChatHome> ModulePages::chatHome() const {
  auto modules = container();
  return modules ? modules->perListVC() : nullptr;
}

Value ModulePages::chatModule() const {
  return chatModuleOf(Session::current().login().resultServerModules());
}

Value ModulePages::chatModuleOf(const Value& modules) {
  if (!modules.is_array()) return nullptr;
  // The first matching entry wins; one with module "12" but another component is passed over.
  for (const Value& entry : modules)
    if (isChatEntry(entry)) return entry;
  return nullptr;
}

bool ModulePages::isChatEntry(const Value& entry) {
  return platform::stringOf(entry, "module") == "12" && componentOf(entry) == 12;
}

}  // namespace nimbra
