#pragma once
// Fills services::Registry for the process: every interface a later
// subsystem or the UI layer implements gets its implementation here. The
// application calls wireServices() once at start; the test fixtures call the
// same function, so tests run with the services wired as the application
// wires them.
namespace nimbra::app {

// Registers the directory store (and its access to the active server's
// database), the loading of server pictures and the icon badge, and the
// classes the product folders create by name (<folder>/Classes.h). Calling
// it again replaces the registrations with fresh ones.
void wireServices();

}  // namespace nimbra::app
