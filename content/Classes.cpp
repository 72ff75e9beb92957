/*
 * Ties each screen class to the service interface it is created as, under a class name, so that
 * callers can create it without including its header.
 */
#include "content/Classes.h"

#include "content/DetailView.h"
#include "content/DocumentsViewController.h"
#include "content/ListView.h"
#include "content/MessageChatViewController.h"
#include "content/ShowBigView.h"
#include "content/WebViewController.h"
#include "home/services/Content.h"
#include "platform/base/ClassRegistry.h"

namespace nimbra::content {

void registerClasses() {
  // One shared registry holds the names, so this must run before a screen is created by any of
  // them.
  auto& registry = platform::ClassRegistry::shared();
  registry.registerClass<services::ListPage, ListView>(services::classname::kListView);
  registry.registerClass<services::ItemPage, DetailView>(services::classname::kDetailView);
  registry.registerClass<services::DocumentViewer, DocumentsViewController>(services::classname::kDocumentsViewController);
  registry.registerClass<services::PicturePage, ShowBigView>(services::classname::kShowBigView);
  registry.registerClass<services::ServerPage, WebViewController>(services::classname::kWebViewController);
  registry.registerClass<services::ConversationPage, MessageChatViewController>(
      services::classname::kMessageChatViewController);
}

}  // namespace nimbra::content
