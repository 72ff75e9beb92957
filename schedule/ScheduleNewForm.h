#pragma once
// The entry form as the schedule page opens it ("ScheduleNewView", made by
// class name): it is handed the entry, the module it belongs to and the
// page to tell when it has saved, deleted or finished the entry. Until the
// form exists no such class is registered and nothing opens.
#include <memory>

#include "core/ModuleAddress.h"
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

class ScheduleNewForm {
 public:
  virtual ~ScheduleNewForm() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setScheduleData(const ScheduleData& entry) = 0;
  virtual void setModuleInfoDictionary(const ModuleAddress& address) = 0;
  virtual void setFunctionDelegate(std::weak_ptr<ScheduleFormHost> page) = 0;
};

namespace classname {
inline constexpr const char* kScheduleNewView = "ScheduleNewView";
}  // namespace classname

}  // namespace nimbra
