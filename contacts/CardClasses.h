#pragma once
// The person cards and actions other subsystems create by class name
// (platform::ClassRegistry): "UserView" (services::PersonCardPage),
// "UserViewController" (services::PersonCard) and "CallORMessage"
// (services::CallORMessage), and the address book
// "AddressbookViewController" (a platform::ViewController). app::wireServices() calls it at start, and the
// test fixtures through it; calling it again replaces the registrations.
namespace nimbra::contacts {

void registerCardClasses();

}  // namespace nimbra::contacts
