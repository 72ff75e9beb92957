#pragma once
// What the user sets per conversation, and the one spelling of a
// conversation's id the settings are kept under.
//
// A conversation id (a peer's login id, a room's id) is the node of a chat
// address: it is prepared by the chat address rules once ("Room-1" and
// "room-1" are one room), wherever it is used to find the conversation.
//
// The new-message notification switch is kept in the user defaults under
// a key of its own namespace, so no id can overwrite an application
// setting of the same name (a login id "style" would). A choice the
// client stored before under the bare id is still honoured while the new
// key holds nothing.
//
// Main thread only (the user defaults).
#include <string>

#include "platform/base/Result.h"

namespace nimbra::im {

// The id as the chat address rules prepare a node; the id as given when
// the rules refuse it (the server then refuses it too).
std::string preparedChatId(const std::string& id);

// The user-defaults key of a conversation's notification switch.
std::string notificationSwitchKey(const std::string& id);
// Whether a new message of the conversation raises a notification while
// the client is in the background: on unless the user switched it off.
bool notificationsOn(const std::string& id);
[[nodiscard]] platform::Result<void> setNotificationsOn(const std::string& id, bool on);

}  // namespace nimbra::im
