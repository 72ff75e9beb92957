#pragma once
// The schedule's entry form (ScheduleNewForm) as a recorder, for tests of
// the pages that open it while the form itself is not built: each form made
// keeps what it was handed; `made` lists them in order. Register it with
// RecordingScheduleForm::registerAs() for the test and unregister after.
#include <memory>
#include <vector>

#include "platform/base/ClassRegistry.h"
#include "platform/ui/ViewController.h"
#include "schedule/ScheduleNewForm.h"

namespace nimbra::test {

class RecordingScheduleForm : public platform::ViewController, public ScheduleNewForm {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setScheduleData(const ScheduleData& e) override { entry = e; }
  void setModuleInfoDictionary(const ModuleAddress& a) override { address = a; }
  void setFunctionDelegate(std::weak_ptr<ScheduleFormHost> p) override { page = std::move(p); }
  void setMainDelegate(std::weak_ptr<services::MainViewDelegate> h) override { hub = std::move(h); }
  void showView() override { ++shows; }

  ScheduleData entry;
  ModuleAddress address;
  std::weak_ptr<ScheduleFormHost> page;
  std::weak_ptr<services::MainViewDelegate> hub;
  int shows = 0;

  // Every form made since registerAs(), oldest first.
  static std::vector<std::shared_ptr<RecordingScheduleForm>>& made() {
    static std::vector<std::shared_ptr<RecordingScheduleForm>> forms;
    return forms;
  }
  static void registerAs() {
    made().clear();
    platform::ClassRegistry::shared().registerFactory<services::ScheduleEntryForm>(classname::kScheduleNewView, [] {
      auto form = std::make_shared<RecordingScheduleForm>();
      made().push_back(form);
      return std::static_pointer_cast<services::ScheduleEntryForm>(form);
    });
  }
  static void unregister() {
    platform::ClassRegistry::shared().unregister(classname::kScheduleNewView);
    made().clear();
  }
};

}  // namespace nimbra::test
