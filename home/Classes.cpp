#include "home/Classes.h"

#include "core/Services.h"
#include "home/MainView.h"
#include "platform/base/ClassRegistry.h"

namespace nimbra::home {

void registerClasses() {
  auto& classes = platform::ClassRegistry::shared();
  using Base = platform::ViewController;
  classes.registerClass<Base, MainView>(services::classname::kMainView);
}

}  // namespace nimbra::home
