#pragma once
// The shell's screens that other subsystems create by class name.
namespace nimbra::shell {

// Registers them with platform::ClassRegistry (app::wireServices() calls it).
void registerClasses();

}  // namespace nimbra::shell
