#pragma once
// The screens of the module content that others create by class name.
namespace nimbra::content {

// Registers "DetailView" (services::ItemPage) with platform::ClassRegistry.
void registerClasses();

}  // namespace nimbra::content
