#pragma once
// The module content screens that other subsystems create by class name.
namespace nimbra::content {

// Registers "ListView" (as services::ListPage) and the server page
// "WebViewController" (as services::ServerPage). Called by
// app::wireServices(); calling it again replaces the registrations.
void registerClasses();

}  // namespace nimbra::content
