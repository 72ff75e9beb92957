#pragma once
// The shell's screens that other subsystems create by class name.
namespace nimbra::shell {

// Registers the shell's screens in platform::ClassRegistry: "LoginView"
// (services::classname::kLoginView), which the splash screen shows at
// start and the home shows again after a logout, and the lock screens the
// home and the settings open ("TestViewController", "ResetGesView",
// "FingerprintVC"). app::wireServices() calls it; calling it again replaces
// the registrations.
void registerClasses();

}  // namespace nimbra::shell
