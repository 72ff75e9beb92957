/*
 * Decides what a conversation screen shows and what each send stores and puts on the wire, from
 * the fields its opener filled in. setUp() must run after toJID is set and before titles, recent
 * rows or cards are asked for, because these read detail. The send methods share one path: check
 * that the input bar shows, build a message with a new id, and give the conversation the message,
 * its recent row and its wire form together. They are const, so a copy of the model can finish a
 * send later.
 */
#include "chat/conversation/models/ConversationModel.h"

#include <cstdlib>

#include <cctype>

#include "im/home/ChatHomeModel.h"
#include "im/MessageBody.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"

namespace nimbra::chat {

std::optional<std::string> ConversationModel::problem() const {
  // Empty is tested first because an empty address also lacks the "@" and would otherwise get the
  // wrong sentence.
  if (toJID.empty()) return platform::localizedString(words::kNoAddress);
  if (toJID.find('@') == std::string::npos) return platform::localizedString(words::kBadAddress);
  return std::nullopt;
}

std::string ConversationModel::drawerPicture(bool pressed) const {
  if (!showsDrawer()) return "";
  if (isRoom()) return pressed ? pictures::kRoomDrawerPressed : pictures::kRoomDrawer;
  return pressed ? pictures::kPersonDrawerPressed : pictures::kPersonDrawer;
}

std::string ConversationModel::title(const NameOf& nameOf) const {
  // An unset nameOf gives an empty title instead of the exception that calling an empty
  // std::function throws.
  if (isSingle()) return nameOf ? nameOf(detail) : std::string();
  if (isBroadcast()) return detail;
  return groupName;
}

platform::Rect ConversationModel::tableFrame(platform::Size view) const {
  const double W = view.width, H = view.height;
  if (isSingle()) {
    const double y = offset();
    // With a view 480 high and an offset of 20, an open chat's table starts at 64 and is 371 high,
    // so it ends at 435, where inputBarFrame() begins. Without a bar only 20 points stay free
    // below.
    return {0, y + kTitleHeight, W, H - kTitleHeight - y - (isRegister || !isOpenable() ? 20 : kBarHeight)};
  }
  if (isBroadcast()) return {0, kTitleHeight, W, H - kTitleHeight};
  // 89 is the title's 44 plus the bar's 45, and 64 is 44 plus 20. A closed room still takes 89,
  // which leaves space for the sentence shown in the bar's place.
  return {0, kTitleHeight, W, H - (isRegister || !isOpenable() ? 64 : 89)};
}

std::string ConversationModel::badgeText(int64_t count) { return im::ChatHomeModel::badgeText(count); }

std::string ConversationModel::badgeText(const std::string& count) {
  if (count.empty()) return "";
  // One leading sign is allowed and skipped for the digit check, so "+7" counts as 7; a sign with
  // nothing after it gives no badge.
  size_t i = count[0] == '-' || count[0] == '+' ? 1 : 0;
  if (i == count.size()) return "";
  for (size_t j = i; j < count.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(count[j]))) return "";
  // Long runs of digits are many, not a number to overflow on.
  if (count.size() - i > 9) return count[0] == '-' ? "" : badgeText(int64_t{100});
  // At most nine digits reach this point, so stoll cannot overflow or throw. The sign is still in
  // the text, and a negative count ends with no badge.
  return badgeText(static_cast<int64_t>(std::stoll(count)));
}

ConversationModel::Back ConversationModel::back() const {
  if (roomStyle == kRoomStyleCreat) return Back::ClosesNamingThenPops;
  if (roomStyle == kRoomStyleSingleCreat) return Back::PopsToSecond;
  return Back::Pops;
}

ConversationModel::Drawer ConversationModel::drawer() const {
  if (!showsDrawer()) return Drawer::Nothing;
  return isRoom() ? Drawer::RoomPage : Drawer::SinglePage;
}

std::string ConversationModel::getSendMsg(const std::string& text) {
  std::string out = text;
  for (const im::Emoticon& face : im::emoticons()) {
    const std::string name = face.name, code = face.code;
    // The search resumes behind the inserted code, so a code that contains its own name is not
    // replaced again without end. With a two-character name found at 5 and a four-character code,
    // it goes on at 9. Later names do scan codes inserted earlier, so the table's order matters.
    for (size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + code.size()))
      out.replace(at, name.size(), code);
  }
  return out;
}

std::string ConversationModel::joinedMembers() const {
  std::string out;
  for (size_t i = 0; i < membersArr.size(); ++i) out += (i ? "," : "") + membersArr[i];
  return out;
}

void ConversationModel::takeRoomRecord(const im::ChatRooms::Facts& facts) {
  // An empty field means the record does not know it, so it never wipes what is already set.
  // membersVersion is not touched here.
  if (!facts.groupName.empty()) groupName = facts.groupName;
  if (!facts.creator.empty()) creator = facts.creator;
  if (!facts.members.empty()) membersArr = facts.members;
}

im::OwnRecentRow ConversationModel::recentRow(const std::string& message, const std::string& time) const {
  im::OwnRecentRow row{.loginId = detail, .chatType = chatType, .message = message, .msgTime = time};
  // The test is for anything but a one-to-one chat, so a broadcast's row carries the room facts
  // too.
  if (!isSingle())
    row.room = im::OwnRecentRow::Room{.writer = currentlyUser, .creator = creator, .groupName = groupName,
                                      .members = membersArr};
  return row;
}

ConversationModel::Sent ConversationModel::sendText(im::Conversation& conversation, const std::string& typed,
                                                    const std::string& time) const {
  if (!showsInputBar()) return Sent::Nothing;
  // Trimmed before the empty test, so a text of blanks alone sends nothing. The trimmed text goes
  // to the record and the recent row, while only the wire form has codes for faces.
  const std::string text = platform::trim(typed);
  if (text.empty()) return Sent::Nothing;
  // A text is never refused; only pictures and clips are measured.
  const auto sent = conversation.send(
      im::OutgoingMessage{
          .kind = im::MessageKind::Text, .text = text, .sendTime = time, .messageId = im::newMessageId()},
      recentRow(text, time), im::WireForm{.text = getSendMsg(text)});
  return sent && *sent == im::SendReach::StoredAndSent ? Sent::StoredAndSent : Sent::Stored;
}

platform::Result<void> ConversationModel::sendVoice(im::Conversation& conversation, const std::string& mp3,
                                                    const std::string& time) const {
  if (!showsInputBar())
    return platform::Error(platform::Error::Code::RefusedInput, platform::localizedString(words::kBadAddress));
  const auto sent = conversation.send(
      im::OutgoingMessage{
          .kind = im::MessageKind::Voice, .bytes = mp3, .sendTime = time, .messageId = im::newMessageId()},
      recentRow(kVoicePreview, time), im::WireForm{});
  // An error from the engine is passed on unchanged. Success covers both a clip that went out and
  // one stored while offline.
  if (!sent) return sent.error();
  return platform::success();
}

std::string ConversationModel::positionText(const platform::Value& place) {
  return platform::stringOf(place, "title") + "||" + platform::stringOf(place, "latitude") + "," +
         platform::stringOf(place, "longitude");
}

std::optional<ConversationModel::Place> ConversationModel::placeOf(const std::string& msg) {
  const size_t bar = msg.find("||");
  // "Park||31.2,121.5" gives the title "Park" and the two numbers; a text without the bars is no
  // position.
  if (bar == std::string::npos) return std::nullopt;
  const std::string coordinates = msg.substr(bar + 2);
  const size_t comma = coordinates.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto number = [](const std::string& text) -> std::optional<float> {
    const std::string t = platform::trim(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(t.c_str(), &end);
    // strtof stops at the first character it cannot use, so the whole text must be consumed:
    // "12abc" is refused instead of read as 12. This also refuses a third coordinate, since "2,3"
    // is left for the longitude.
    if (end != t.c_str() + t.size()) return std::nullopt;
    return value;
  };
  const auto latitude = number(coordinates.substr(0, comma));
  const auto longitude = number(coordinates.substr(comma + 1));
  if (!latitude || !longitude) return std::nullopt;
  return Place{msg.substr(0, bar), *latitude, *longitude};
}

ConversationModel::Sent ConversationModel::sendPosition(im::Conversation& conversation, const platform::Value& place,
                                                        const std::string& time) const {
  if (!showsInputBar()) return Sent::Nothing;
  // The place travels in two forms: flattened by positionText() for the record, which placeOf()
  // can read back, and as the original value for the wire.
  const auto sent = conversation.send(im::OutgoingMessage{.kind = im::MessageKind::Location,
                                                          .text = positionText(place),
                                                          .sendTime = time,
                                                          .messageId = im::newMessageId()},
                                      recentRow(kPositionPreview, time), im::WireForm{.place = place});
  return sent && *sent == im::SendReach::StoredAndSent ? Sent::StoredAndSent : Sent::Stored;
}

platform::Result<void> ConversationModel::sendPicture(im::Conversation& conversation, const std::string& jpeg,
                                                      const std::string& fileName, const std::string& time) const {
  if (!showsInputBar())
    return platform::Error(platform::Error::Code::RefusedInput, platform::localizedString(words::kBadAddress));
  // Tested before the send, so an unreadable picture leaves neither a record nor a recent row.
  if (jpeg.empty())
    return platform::Error(platform::Error::Code::RefusedInput, platform::localizedString("ChatPictureUnreadable"));
  const auto sent = conversation.send(
      im::OutgoingMessage{
          .kind = im::MessageKind::Picture, .bytes = jpeg, .sendTime = time, .messageId = im::newMessageId()},
      recentRow(kPicturePreview, time), im::WireForm{.fileName = fileName});
  // The file name went only into the wire form; the message itself holds just the bytes.
  if (!sent) return sent.error();
  return platform::success();
}

std::optional<std::string> ConversationModel::cardLoginId(const im::MessageRecord& record) const {
  // A record with no side noted counts as received; values other than "0" and "1" name nobody.
  const std::string side = record.isfromme.empty() ? "0" : record.isfromme;
  if (side == "1") return currentlyUser;
  if (side != "0") return std::nullopt;
  if (isSingle()) return detail;
  // A room that gives only a writer's nickname stores no login id: there
  // is nobody to look up, and a card for "" would be an empty person's.
  if (!record.receiveResource || record.receiveResource->empty()) return std::nullopt;
  return *record.receiveResource;
}

}  // namespace nimbra::chat
