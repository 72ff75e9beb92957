#pragma once
// The home's answers to "which schedule page, which chat home": the
// registry's services::SchedulePage and services::ChatHomePage. Both are
// read, at each question, from the session's drawer and the module
// container it made (MainViewController keeps the pages for the login), so
// nothing here holds a screen and a page of an earlier login never
// answers.
//
// Main thread only.
#include <memory>

#include "home/services/Chat.h"
#include "home/services/Schedule.h"
#include "platform/base/Value.h"

namespace nimbra {

namespace services {
class ModuleContainer;
}  // namespace services

class ModulePages final : public services::SchedulePage, public services::ChatHomePage {
 public:
  std::shared_ptr<services::ScheduleScreen> schedulePage() const override;
  std::shared_ptr<services::ChatHome> chatHome() const override;
  platform::Value chatModule() const override;

  // The module container of the session's drawer, or null before one.
  static std::shared_ptr<services::ModuleContainer> container();
  // The chat's own entry of `modules` (module "12" with component 12: the
  // login may list the module again as a page of the OA server); null when
  // none.
  static platform::Value chatModuleOf(const platform::Value& modules);
  static bool isChatEntry(const platform::Value& entry);
};

}  // namespace nimbra
