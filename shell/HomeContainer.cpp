/*
 * Assembles the side-drawer home for LoginView::pushToMainView() and warms its pictures
 * beforehand. doLogin() calls prepareHomeArtwork() just before the login request goes out;
 * buildHomeContainer() runs once the reply has brought a session key. It creates both panels and
 * the container, checks them together and only then replaces the registered drawer, so a failed
 * build leaves the earlier one registered.
 */
#include "shell/HomeContainer.h"

#include "core/NetAccess.h"
#include "core/Registry.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/ImagePreload.h"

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
  // A cast across to the drawer side of the same object: null when the class is no SideDrawer,
  // otherwise a second shared owner of the container.
  home.drawer = std::dynamic_pointer_cast<services::SideDrawer>(home.controller);
  // The empty result tests false, and pushToMainView() then returns before it cancels its
  // observations or changes the navigation stack.
  if (!home.left || !home.right || !home.controller || !home.drawer) return {};

  services::Registry::set<services::SideDrawer>(home.drawer);
  home.drawer->setLeftVC(home.left);
  home.drawer->setRightVC(home.right);
  return home;
}

void prepareHomeArtwork() {
  platform::preloadNamedImages({
      // The container's bars and the drawer's backdrop.
      "rightbar", "leftbar", "work_center_left_bg", "scrollhintdown", "home", "workcenterchoosen",
      // The left panel's module icons.
      "work-001", "work-002", "work-003", "work-004", "work-005", "work-007", "work-008",
      "work-0011", "work-0012", "work-0013",
      // The right panel: functions, quick-new items, the avatar.
      "r_workflow", "r_richeng", "r_metting", "r_mail", "r_weibo", "r_focus", "r_setting", "r_sign",
      "createnew001", "createnew002", "createnew003", "createnew004", "createnew005",
      "main_user_avatar",
      // The work centre: search bar, pull-to-refresh, voice and upload panels.
      "search_bar_bg", "search_bar_input_left", "search_bar_input", "search_bar_input_right",
      "search_bar_btn", "refresh_arrow", "isnew", "icon_micro_bg", "icon_btn_bg", "icon_micro_cancel",
      "upload_bg", "upload_selected", "upload_camera", "upload_album", "upload_clear",
      "upload_cancel",
      // The work centre's page bar.
      "webback", "webbackhl", "webrefresh", "webrefreshhl"});
}

}  // namespace nimbra::shell
