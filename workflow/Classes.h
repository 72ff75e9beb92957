#pragma once
// The workflow screens that other subsystems create by class name
// (platform::ClassRegistry). app::wireServices() calls registerClasses() at
// start, and the test fixtures through it.
namespace nimbra::workflow {

// Registers "ParentViewController" (as services::ProcessScreen), and the
// new-process picker and the workflow alert settings (as plain view
// controllers). Calling it again replaces the registrations.
void registerClasses();

}  // namespace nimbra::workflow
