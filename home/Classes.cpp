#include "home/Classes.h"

#include "core/Services.h"
#include "home/RightViewController.h"
#include "platform/base/ClassRegistry.h"

namespace nimbra::home {

void registerClasses() {
  auto& classes = platform::ClassRegistry::shared();
  using Base = platform::ViewController;
  classes.registerClass<Base, RightViewController>(services::classname::kRightViewController);
}

}  // namespace nimbra::home
