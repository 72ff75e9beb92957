#include "workflow/Classes.h"

#include "home/services/Workflow.h"
#include "platform/base/ClassRegistry.h"
#include "workflow/process/ParentViewController.h"

namespace nimbra::workflow {

void registerClasses() {
  platform::ClassRegistry::shared().registerClass<services::ProcessScreen, ParentViewController>(
      services::classname::kParentViewController);
}

}  // namespace nimbra::workflow
