#include "content/Classes.h"

#include "content/WebViewController.h"
#include "home/HomeServices.h"
#include "platform/base/ClassRegistry.h"

namespace nimbra::content {

void registerClasses() {
  auto& classes = platform::ClassRegistry::shared();
  classes.registerClass<services::ServerPage, WebViewController>(services::classname::kWebViewController);
}

}  // namespace nimbra::content
