#include "shell/Classes.h"

#include "platform/base/ClassRegistry.h"
#include "shell/FingerprintVC.h"
#include "shell/ResetGesView.h"
#include "shell/TestViewController.h"

namespace nimbra::shell {

void registerClasses() {
  auto& registry = platform::ClassRegistry::shared();
  registry.registerClass<platform::ViewController, TestViewController>("TestViewController");
  registry.registerClass<platform::ViewController, ResetGesView>("ResetGesView");
  registry.registerClass<platform::ViewController, FingerprintVC>("FingerprintVC");
}

}  // namespace nimbra::shell
