/*
 * Enters three workflow screens in the shared class registry, so that code knowing only a class
 * name can create them without including their headers. Each is registered under the base type
 * given first: the process screen's own interface for one, the plain view controller for two.
 */
#include "workflow/Classes.h"

#include "home/services/Workflow.h"
#include "platform/base/ClassRegistry.h"
#include "core/Services.h"
#include "workflow/pickers/CreateWorkFlowViewController.h"
#include "workflow/pickers/WorkFlowSettingViewController.h"
#include "workflow/process/ParentViewController.h"

namespace nimbra::workflow {

void registerClasses() {
  platform::ClassRegistry::shared().registerClass<services::ProcessScreen, ParentViewController>(
      services::classname::kParentViewController);
  auto& classes = platform::ClassRegistry::shared();
  classes.registerClass<platform::ViewController, CreateWorkFlowViewController>(
      services::classname::kCreateWorkFlowViewController);
  classes.registerClass<platform::ViewController, WorkFlowSettingViewController>(
      services::classname::kWorkFlowSettingViewController);
}

}  // namespace nimbra::workflow
