#pragma once
// The entry form as the schedule's own screens open it ("ScheduleNewView",
// made by class name as services::ScheduleEntryForm): it is handed the
// entry, the module it belongs to and the page to tell when it has saved,
// deleted or finished the entry. The main screen hands the same things as
// values (services::ScheduleEntryForm); both roads end in the typed setters.
// Without a registered form nothing opens.
#include <memory>

#include "core/ModuleAddress.h"
#include "platform/base/ClassRegistry.h"
#include "home/services/Schedule.h"
#include "schedule/ScheduleData.h"

namespace platform {
class ViewController;
}

namespace nimbra {

// What the form calls back on the page that opened it.
class ScheduleFormHost {
 public:
  virtual ~ScheduleFormHost() = default;
  // Re-reads the entries (after a save, delete or finish).
  virtual void loadData() = 0;
};

class ScheduleNewForm : public services::ScheduleEntryForm {
 public:
  virtual void setScheduleData(const ScheduleData& entry) = 0;
  virtual void setModuleInfoDictionary(const ModuleAddress& address) = 0;
  virtual void setFunctionDelegate(std::weak_ptr<ScheduleFormHost> page) = 0;

  // services::ScheduleEntryForm, read into the typed setters.
  void setScheduleEntry(const platform::Value& entry) final {
    setScheduleData(ScheduleData::fromArchive(entry));
  }
  void setModuleInfo(const platform::Value& moduleInfo) final {
    setModuleInfoDictionary(ModuleAddress::fromDictionary(moduleInfo));
  }
  void setSchedulePage(std::weak_ptr<platform::ViewController> page) final {
    setFunctionDelegate(std::dynamic_pointer_cast<ScheduleFormHost>(page.lock()));
  }
};

namespace classname {
using services::classname::kScheduleNewView;
}  // namespace classname

// Creates the registered form; null when there is none.
inline std::shared_ptr<ScheduleNewForm> makeScheduleNewForm() {
  return std::dynamic_pointer_cast<ScheduleNewForm>(
      platform::ClassRegistry::shared().create<services::ScheduleEntryForm>(classname::kScheduleNewView));
}

}  // namespace nimbra
