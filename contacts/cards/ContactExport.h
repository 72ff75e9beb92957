#pragma once
// Saving a person of the cards as a device contact. The export runs off the
// main thread (it waits for the access answer); a progress alert shows
// meanwhile and is closed on every path, then the result is told in an
// alert of its own.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Value.h"
#include "platform/device/Contacts.h"
#include "platform/ui/Controls.h"

namespace nimbra::contacts {

// The device contact of a person dictionary: the first name from
// "lastname" or "name" (unset when neither has one); the mobile and the
// office phone, the work e-mail, duty, sub-company and department, each
// empty when the dictionary lacks it.
platform::ContactRecord contactOf(const platform::Value& person);

inline constexpr const char* kAddingToContacts = "Adding to contacts";
inline constexpr const char* kAddedToContacts = "Succeed in adding to contacts";
inline constexpr const char* kFailedToAdd = "Failed to add to contacts";

// Asks for access (waiting for the answer at most `accessWait` seconds)
// and adds and saves the contact. Blocks: call it off the main thread.
// Returns the localisation key of the result.
std::string addToAddressBook(const platform::Value& person, double accessWait = 10.0);

// The whole export as a card starts it: the progress alert with an
// indicator of `style`, the work on the global pool, then on the main
// thread the progress alert closed and the result alert shown. `done`
// (optional) hears the result key after that.
void exportPerson(const platform::Value& person, platform::ActivityIndicatorStyle style,
                  std::function<void(const std::string& resultKey)> done = {});

}  // namespace nimbra::contacts
