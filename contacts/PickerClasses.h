#pragma once
// Makes the person picker available by its class name ("BrowserView"),
// for the pages, forms and chat screens that open it. Called once at start
// (and by the test fixtures that wire the application).
namespace nimbra::contacts {

void registerPickerClasses();

}  // namespace nimbra::contacts
