#pragma once
// Saving a person of the cards as a device contact. The export runs off the
// main thread (it waits for the access answer); a progress alert shows
// meanwhile and is closed on every path, then the result is told in an
// alert of its own.
#include <functional>
#include <memory>
#include <string>

#include "contacts/cards/models/Person.h"
#include "platform/device/Contacts.h"
#include "platform/ui/Controls.h"

namespace nimbra::contacts {

// The device contact of a person: the first name from the name shown
// (unset when there is none); the mobile and the office phone, the work
// e-mail, duty, sub-company and department, each empty when the person
// has none.
platform::ContactRecord contactOf(const Person& person);

inline constexpr const char* kAddingToContacts = "Adding to contacts";
inline constexpr const char* kAddedToContacts = "Succeed in adding to contacts";
inline constexpr const char* kFailedToAdd = "Failed to add to contacts";

// Asks for access (waiting for the answer at most `accessWait` seconds)
// and adds and saves the contact. Blocks: call it off the main thread.
// Returns the localisation key of the result.
std::string addToAddressBook(const Person& person, double accessWait = 10.0);

// The whole export as a card starts it: the progress alert with an
// indicator of `style`, the work on the global pool, then on the main
// thread the progress alert closed and the result alert shown. `done`
// (optional) hears the result key after that.
void exportPerson(const Person& person, platform::ActivityIndicatorStyle style,
                  std::function<void(const std::string& resultKey)> done = {});

}  // namespace nimbra::contacts
