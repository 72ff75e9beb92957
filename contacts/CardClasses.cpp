/*
 * Binds four class names to factories for the contacts screens and actions, so that a creator
 * needs only the name and the interface, not the concrete headers included here.
 */
#include "contacts/CardClasses.h"

#include "contacts/addressbook/AddressbookViewController.h"
#include "contacts/cards/CallORMessage.h"
#include "contacts/cards/UserView.h"
#include "contacts/cards/UserViewController.h"
#include "platform/base/ClassRegistry.h"

namespace nimbra::contacts {

// The lambdas capture nothing and build a new object on each run, so registering creates no screen
// and created ones share no instance.
void registerCardClasses() {
  auto& registry = platform::ClassRegistry::shared();
  registry.registerFactory<services::PersonCardPage>(services::classname::kUserView,
                                                     [] { return std::make_shared<UserView>(); });
  registry.registerFactory<services::PersonCard>(services::classname::kUserViewController,
                                                 [] { return std::make_shared<UserViewController>(); });
  registry.registerFactory<services::CallORMessage>(services::CallORMessage::kClassName,
                                                    [] { return std::make_shared<CallORMessage>(); });
  // Registered under the plain base type, so this factory promises its creator no address book
  // calls.
  registry.registerFactory<platform::ViewController>(services::classname::kAddressbookViewController,
                                                     [] { return std::make_shared<AddressbookViewController>(); });
}

}  // namespace nimbra::contacts
