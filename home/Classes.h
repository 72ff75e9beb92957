#pragma once
// The home's screens that other folders create by class name.
namespace nimbra::home {

// Registers the drawer container "SliderViewController", the module menu
// "LeftViewController", the personal centre "RightViewController", the
// module container "MainViewController", the work centre
// "WorkCenterViewController" and the screen of the module pages "MainView"
// (platform::ViewController as their base), and the login's running work
// "LoginHub" (hub::LoginHub, made for the current session). Calling it
// again replaces the registrations.
void registerClasses();

}  // namespace nimbra::home
