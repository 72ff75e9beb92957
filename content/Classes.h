#pragma once
// The content's screens that other folders create by class name.
namespace nimbra::content {

// Registers the server page "WebViewController" (as services::ServerPage).
// Calling it again replaces the registrations.
void registerClasses();

}  // namespace nimbra::content
