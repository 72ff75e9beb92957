#pragma once
// The home's screens that other folders create by class name.
namespace nimbra::home {

// Registers the personal centre "RightViewController" (platform::ViewController
// as its base). Calling it again replaces the registrations.
void registerClasses();

}  // namespace nimbra::home
