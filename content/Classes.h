#pragma once
// The screens of the module content views that other screens create by
// class name (platform::ClassRegistry). app::wireServices() calls
// registerClasses() at start, and the test fixtures through it.
namespace nimbra::content {

// Registers "ListView" (as services::ListPage), "DetailView" (as
// services::ItemPage), "DocumentsViewController" (as
// services::DocumentViewer), the server page "WebViewController" (as
// services::ServerPage) and "MessageChatViewController" (as
// services::ConversationPage). Calling it again replaces the registrations.
void registerClasses();

}  // namespace nimbra::content
