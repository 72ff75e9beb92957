#pragma once
// What the home needs of the instant-messaging engine and chat home
// besides the engine itself (core's services::ChatEngine):
// the chat home and its side panel, created by class name.
#include <memory>

#include "platform/base/Value.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Chat: the chat home and its side panel
// ---------------------------------------------------------------------------
// The chat home ("PersonListViewController", tabs of recent chats, contacts,
// organisation and groups), implemented by the instant-messaging subsystem
// and created by class name. The module container creates one at load for
// the first chat module (found through ChatHomePage); the left menu opens
// it on its first tab.
class ChatHome {
 public:
  virtual ~ChatHome() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // Switches to the tab of `tag` for the item at `itemIndex` of the tab
  // bar's items (index 0 with tag 0: the recent chats).
  virtual void itemBarlable(int itemIndex, int tag) = 0;
};

// The chat module's side panel ("RightSideDrawerViewController": create
// groups, broadcast, history, notifications), implemented by the
// instant-messaging subsystem and created by class name; the personal
// centre shows it beside the chat home.
class ChatPanel {
 public:
  virtual ~ChatPanel() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setPersonListVC(std::shared_ptr<platform::ViewController> chatHome) = 0;
};

// The chat of the login shown now, for the subsystems that switch the chat
// home's tab or file things under the chat module (the speech assistant,
// a room's shared files). In the registry, filled at start by the home,
// which answers from its module container and the login's modules: nothing
// is kept, so an earlier login's chat home never answers.
class ChatHomePage {
 public:
  virtual ~ChatHomePage() = default;
  // The chat home the module container made; null while there is none.
  virtual std::shared_ptr<ChatHome> chatHome() const = 0;
  // The login module the menu's chat entry opens (module "12" shown as the
  // chat, component 12); null when the login has none.
  virtual platform::Value chatModule() const = 0;
};

namespace classname {
inline constexpr const char* kPersonListViewController = "PersonListViewController";
inline constexpr const char* kRightSideDrawerViewController = "RightSideDrawerViewController";
}  // namespace classname

}  // namespace nimbra::services
