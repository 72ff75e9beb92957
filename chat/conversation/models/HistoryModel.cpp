#include "chat/conversation/models/HistoryModel.h"

#include "chat/conversation/models/ConversationModel.h"
#include "im/MessageBody.h"
#include "platform/base/Localization.h"

namespace nimbra::chat {

std::optional<int> HistoryModel::released(double offsetY) {
  if (offsetY > -kPullThreshold || isLoading_) return std::nullopt;
  isLoading_ = true;
  ++historyTag_;
  return kPage * historyTag_;
}

std::string HistoryModel::unreadable(const std::string& reason) {
  std::string words = platform::localizedString("ChatHistoryUnreadable");
  if (const size_t at = words.find("%@"); at != std::string::npos) words.replace(at, 2, reason);
  return words;
}

std::string ResendModel::question(const im::MessageRecord& record) {
  if (!record.didFinish.isFailed()) return platform::localizedString("Whether or not to send messages");
  std::string question = platform::localizedString("ChatResendRefused");
  if (const size_t at = question.find("{reason}"); at != std::string::npos)
    question.replace(at, 8, record.didFinish.reason);
  return question;
}

const im::MessageRecord* ResendModel::stillFailed(const im::MessageRows& shown,
                                                  const im::MessageRecord& failed) {
  // The very row chosen: by its own id in the table when it was read from
  // there, else by the message's id; a row of an older client, without
  // either, by its time and content. Two equal messages of one second are
  // two rows, and the tap on one is about that one.
  const bool byId = failed.detail && !failed.detail->empty();
  for (const im::MessageRecord& record : shown) {
    if (record.didFinish.isSent() || record.isfromme != failed.isfromme) continue;
    if (failed.rowId > 0 && record.rowId > 0) {
      if (record.rowId == failed.rowId) return &record;
      continue;
    }
    if (byId) {
      if (record.detail == failed.detail) return &record;
      continue;
    }
    if ((!record.detail || record.detail->empty()) && record.receiveTime == failed.receiveTime &&
        record.msgType == failed.msgType && record.msg == failed.msg && record.imageData == failed.imageData &&
        record.speechData == failed.speechData)
      return &record;
  }
  return nullptr;
}

ResendModel::Resent ResendModel::resend(im::Conversation& conversation,
                                        const std::function<std::string()>& fileName) const {
  if (!chosen_) return Resent::Nothing;
  const im::MessageRecord* shown = stillFailed(conversation.rows(), *chosen_);
  if (!shown) return Resent::Nothing;
  // Taken before anything is stored: storing reloads the list.
  const im::MessageRecord failed = *shown;
  const std::string kind = failed.msgType.value_or("").empty() ? "text" : *failed.msgType;
  const std::string& time = failed.receiveTime;
  const std::string text = failed.msg.value_or("");
  // Under its own id, so that a message that in fact arrived is not taken
  // for a second one; a row of an older client, without one, gets one now.
  // It takes the place of the very row chosen.
  im::OutgoingMessage again{.sendTime = time,
                            .resend = true,
                            .replacesRow = failed.rowId,
                            .messageId = failed.detail && !failed.detail->empty() ? *failed.detail
                                                                                   : im::newMessageId()};
  if (kind == "text") {
    again.kind = im::MessageKind::Text;
    again.text = text;
  } else if (kind == "image") {
    again.kind = im::MessageKind::Picture;
    again.bytes = failed.imageData.value_or("");
  } else if (kind == "voice") {
    again.kind = im::MessageKind::Voice;
    again.bytes = failed.speechData.value_or("");
  } else if (kind == "location") {
    // Stored as it was, so that it replaces its row; rebuilt from its
    // parts it could differ from the stored text and stand beside it.
    again.kind = im::MessageKind::Location;
    again.text = text;
  } else {
    return Resent::Nothing;
  }
  // Offline nothing changes: the message keeps its mark, to be sent again
  // once the chat is back.
  if (!conversation.online()) return Resent::Offline;
  im::WireForm wire;
  switch (again.kind) {
    case im::MessageKind::Text:
      wire.text = ConversationModel::getSendMsg(text);
      break;
    case im::MessageKind::Picture:
      wire.fileName = fileName();
      break;
    case im::MessageKind::Location: {
      // "<title>||<latitude>,<longitude>"
      const size_t bar = text.find("||");
      const std::string title = text.substr(0, bar);
      const std::string coordinates = bar == std::string::npos ? std::string() : text.substr(bar + 2);
      const size_t comma = coordinates.find(',');
      wire.place = platform::Value::object();
      wire.place["title"] = title;
      wire.place["latitude"] = coordinates.substr(0, comma);
      wire.place["longitude"] = comma == std::string::npos ? std::string() : coordinates.substr(comma + 1);
      break;
    }
    case im::MessageKind::Voice:
    case im::MessageKind::Notice:
      break;
  }
  // No recent row: the failed message's is there already.
  if (!conversation.send(again, std::nullopt, wire)) return Resent::Nothing;
  return Resent::Sent;
}

}  // namespace nimbra::chat
