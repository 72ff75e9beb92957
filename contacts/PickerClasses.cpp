/*
 * Registers BrowserView with the shared class registry as the services::PersonPicker, under the
 * name held in kBrowserView.
 */
#include "contacts/PickerClasses.h"

#include "contacts/picker/BrowserView.h"
#include "platform/base/ClassRegistry.h"

namespace nimbra::contacts {

void registerPickerClasses() {
  platform::ClassRegistry::shared().registerClass<services::PersonPicker, BrowserView>(
      services::classname::kBrowserView);
}

}  // namespace nimbra::contacts
