#include "shell/Classes.h"

#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "shell/LoginView.h"

namespace nimbra::shell {

void registerClasses() {
  auto& classes = platform::ClassRegistry::shared();
  classes.registerClass<platform::ViewController, LoginView>(services::classname::kLoginView);
}

}  // namespace nimbra::shell
