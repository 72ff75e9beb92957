#pragma once
// The shell's screens that other subsystems create by class name.
namespace nimbra::shell {

// Registers the shell's screens in platform::ClassRegistry: "LoginView"
// (services::classname::kLoginView), which the splash screen shows at
// start and the home shows again after a logout, and the lock screens the
// home and the settings open ("TestViewController", "ResetGesView",
// "FingerprintVC"), and the settings screen the home's personal centre
// pushes ("SettingView", services::classname::kSettingView) with the
// screens it opens ("AccountView", "AboutView"). app::wireServices()
// calls it; calling it again replaces the registrations.
void registerClasses();

}  // namespace nimbra::shell
