#pragma once
// The home's screens that other folders create by class name.
namespace nimbra::home {

// Registers the main screen hub "MainView" (platform::ViewController as its
// base), which the drawer container creates at every login. Calling it
// again replaces the registrations.
void registerClasses();

}  // namespace nimbra::home
