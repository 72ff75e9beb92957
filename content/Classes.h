#pragma once
// The module content screens that other subsystems create by class name.
namespace nimbra::content {

// Registers "DetailView" (as services::ItemPage). Called by
// app::wireServices(); calling it again replaces the registrations.
void registerClasses();

}  // namespace nimbra::content
