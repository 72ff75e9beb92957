/*
 * Fills the shared class registry with the home's controllers and the login's running work, so
 * that code holding only a class name can create them.
 */
#include "home/Classes.h"

#include "core/Services.h"
#include "core/Session.h"
#include "home/LeftViewController.h"
#include "home/MainView.h"
#include "home/MainViewController.h"
#include "home/RightViewController.h"
#include "home/SliderViewController.h"
#include "home/WorkCenterViewController.h"
#include "home/hub/LoginHub.h"
#include "platform/base/ClassRegistry.h"

namespace nimbra::home {

// The session is read when a LoginHub is created, not when it is registered, so each hub gets the
// session current at that moment.
void registerClasses() {
  auto& classes = platform::ClassRegistry::shared();
  using Base = platform::ViewController;
  // These share one registered base, so callers get a platform::ViewController and must cast to
  // reach more. LoginHub below is registered under its own type instead.
  classes.registerClass<Base, SliderViewController>(services::classname::kSliderViewController);
  classes.registerClass<Base, LeftViewController>(services::classname::kLeftViewController);
  classes.registerClass<Base, MainViewController>(services::classname::kMainViewController);
  classes.registerClass<Base, WorkCenterViewController>(services::classname::kWorkCenterViewController);
  classes.registerClass<Base, RightViewController>(services::classname::kRightViewController);
  classes.registerClass<Base, MainView>(services::classname::kMainView);
  // The running work of a login, made for the session the login began.
  classes.registerFactory<hub::LoginHub>(hub::LoginHub::kClassName,
                                         [] { return std::make_shared<hub::LoginHub>(Session::current()); });
}

}  // namespace nimbra::home
