#pragma once
// What a conversation's information page changes about the conversation:
// its new-message notification switch and its record.
//
// The switch lives in the standard user defaults under a key of its own
// namespace ("chat.notifications.<id>"), never under the bare login or room
// id: an id such as "style" or "receiveState" would otherwise overwrite an
// application setting. The id is prepared as the chat address rules
// prepare it (case folded), so the page that writes the switch and the
// receive path that reads it name one key. "off" silences; nothing stored
// (or any other value) counts as on.
//
// Clearing a record empties the conversation's message table and its
// picture table through the engine's store writer (values bound, the table
// name quoted), and its recent chat's message text (a room's also its
// sender), the row keeping its place; the recent chats and the open
// window are read again from the files afterwards, so nothing cleared is
// shown again from memory.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Result.h"

namespace nimbra::im {

class MessageData;

// "chat.notifications." and the prepared id.
std::string notificationSwitchKey(const std::string& conversationId);
// False only when "off" is stored under the conversation's key.
bool notificationsOn(const std::string& conversationId);
// Stores "on" or "off"; false when the defaults could not be written.
[[nodiscard]] bool setNotificationsOn(const std::string& conversationId, bool on);

// Empties the record of the conversation `conversationId` ("single": the
// peer's login id; otherwise the room id) of type `chatType`. The three
// writes go to the engine's writer; once all have landed the recent chats
// and the open conversation's window are read again and `done` (optional)
// hears the first failure, or success. A failed write leaves the others.
void clearChatRecord(const std::shared_ptr<MessageData>& chat, const std::string& conversationId,
                     const std::string& chatType, std::function<void(platform::Result<void>)> done = {});

}  // namespace nimbra::im
