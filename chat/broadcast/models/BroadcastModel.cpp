/*
 * Keeps the recipient list, with the user at index 0, and decides who can be taken off it and
 * whether a text can go out.
 */
#include "chat/broadcast/models/BroadcastModel.h"

#include <algorithm>

namespace nimbra::chat {

bool BroadcastModel::markShown(int index) const {
  // Index 0 is the user: he cannot take himself off his own broadcast.
  return isEdit_ && index > 0 && index < count() && loginIdArr_[static_cast<size_t>(index)] != loginIdArr_[0];
}

bool BroadcastModel::removeRecipient(int index) {
  if (index <= 0 || index >= count()) return false;
  // This must be a copy: std::erase shifts the elements while it compares, so a reference into the
  // list could change midway. Erasing by value also drops any duplicates of the id.
  const std::string id = loginIdArr_[static_cast<size_t>(index)];
  if (id == loginIdArr_[0]) return false;
  std::erase(loginIdArr_, id);
  return true;
}

bool BroadcastModel::isEmptyText(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

BroadcastModel::SendOutcome BroadcastModel::send(const std::string& text, im::MessageData& chat) const {
  // Blank text is checked first, so it is reported as Empty even when the chat is offline.
  if (isEmptyText(text)) return SendOutcome::Empty;
  if (!chat.session().isLogined) return SendOutcome::Offline;
  std::vector<std::string> recipients = loginIdArr_;
  chat.sendNotice(recipients, text);
  return SendOutcome::Sent;
}

}  // namespace nimbra::chat
