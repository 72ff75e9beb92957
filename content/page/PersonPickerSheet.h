#pragma once
// The person picker as a sheet over a page that asked for people (the item
// page, the workflow form): made by class name, slid up from the bottom as
// a child of the host, answering the delegate; taken down again whole.
#include <memory>
#include <string>

#include "home/services/Contacts.h"
#include "platform/ui/ViewController.h"

namespace nimbra::page {

// The picker shown, or null when this build has none (the link then does
// nothing).
std::shared_ptr<services::PersonPicker> showPersonPicker(platform::ViewController& host,
                                                         std::shared_ptr<services::SelectedPersonDelegate> delegate,
                                                         const std::string& link);
// Slides the sheet down out of the screen in 0.3 s, then takes it down; the
// picker is forgotten at once. Nothing when there is none.
void slideAwayPersonPicker(std::shared_ptr<services::PersonPicker>& picker);
// Takes the sheet down and forgets it; nothing when there is none.
void dismissPersonPicker(std::shared_ptr<services::PersonPicker>& picker);

}  // namespace nimbra::page
