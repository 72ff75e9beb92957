#include "content/Classes.h"

#include "content/DocumentsViewController.h"
#include "platform/base/ClassRegistry.h"

namespace nimbra::content {

void registerClasses() {
  platform::ClassRegistry::shared().registerClass<platform::ViewController, DocumentsViewController>(
      DocumentsViewController::kClassName);
}

}  // namespace nimbra::content
