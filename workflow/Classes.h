#pragma once
// The workflow screens that other subsystems create by class name
// (platform::ClassRegistry). app::wireServices() calls registerClasses() at
// start, and the test fixtures through it.
namespace nimbra::workflow {

// Registers "ParentViewController" (as services::ProcessScreen). Calling it
// again replaces the registration.
void registerClasses();

}  // namespace nimbra::workflow
