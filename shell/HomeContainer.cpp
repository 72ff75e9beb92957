#include "shell/HomeContainer.h"

#include "core/NetAccess.h"
#include "core/Registry.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/RunLoop.h"

namespace nimbra::shell {

HomeContainer buildHomeContainer() {
  platform::assertMainThread("buildHomeContainer");
  NetAccess::sharedNetAccess().reset();

  auto& classes = platform::ClassRegistry::shared();
  HomeContainer home;
  home.left = classes.create<platform::ViewController>(services::classname::kLeftViewController);
  home.right = classes.create<platform::ViewController>(services::classname::kRightViewController);
  home.controller =
      classes.create<platform::ViewController>(services::classname::kSliderViewController);
  home.drawer = std::dynamic_pointer_cast<services::SideDrawer>(home.controller);
  if (!home.left || !home.right || !home.controller || !home.drawer) return {};

  services::Registry::set<services::SideDrawer>(home.drawer);
  home.drawer->setLeftVC(home.left);
  home.drawer->setRightVC(home.right);
  return home;
}

}  // namespace nimbra::shell
