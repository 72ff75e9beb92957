#include "content/Classes.h"

#include "content/DetailView.h"
#include "home/HomeServices.h"
#include "platform/base/ClassRegistry.h"

namespace nimbra::content {

void registerClasses() {
  auto& registry = platform::ClassRegistry::shared();
  registry.registerClass<services::ItemPage, DetailView>(services::classname::kDetailView);
}

}  // namespace nimbra::content
