#pragma once
// One chat conversation without its views: what its opener set (the
// address, the kind, the room's name, creator and members, the unread
// total, read-only, the room style, the assistant's offset) and what
// follows from it (the conversation id and address, the title, the
// table's frame, whether the input bar and the drawer button show and with
// which picture, the back badge, what back and the drawer button do). The
// screen (MessageView) lays out views from it; tests fill it as each
// opener does and read the decisions.
//
// Sending goes through it as well, so that what is stored, shown and sent
// is decided here, against the real engine: each send is given the
// conversation object (im::Conversation) it is stored in and sent to. The
// model is a plain value: work that finishes later keeps a copy with the
// conversation it began in, so its recent row names that conversation.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "im/Conversation.h"
#include "im/MessageData.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::chat {

// Text keys of the conversation screen.
namespace words {
inline constexpr const char* kBack = "Back";
inline constexpr const char* kEnterText = "Enter the text";
inline constexpr const char* kPressToRecord = "Press on to record";
inline constexpr const char* kSend = "Send";
inline constexpr const char* kNoAddress = "ChatNoAddress";
inline constexpr const char* kBadAddress = "ChatBadAddress";
}  // namespace words

// Pictures of the screen's title bar (our own artwork in the bundle).
namespace pictures {
inline constexpr const char* kRoomDrawer = "menu_qun_normal.png";
inline constexpr const char* kRoomDrawerPressed = "menu_qun_pressed.png";
inline constexpr const char* kPersonDrawer = "person_normal.png";
inline constexpr const char* kPersonDrawerPressed = "person_pressed.png";
}  // namespace pictures

class ConversationModel {
 public:
  static constexpr double kTitleHeight = 44;
  static constexpr double kBarHeight = 45;
  // The speech assistant's screen, and one at the window's top, stand
  // this much lower.
  static constexpr double kAssistantOffset = 20;
  static constexpr const char* kRoomStyleCreat = "creat";
  static constexpr const char* kRoomStyleSingleCreat = "singleCreat";
  // What the recent chats show of a voice clip.
  static constexpr const char* kVoicePreview = "[语音]";
  static constexpr const char* kPositionPreview = "[位置]";
  static constexpr const char* kPicturePreview = "[图片]";

  // ---- what the opener sets --------------------------------------------------------
  std::string toJID;
  std::string chatType;
  std::string groupName;
  std::string creator;
  std::vector<std::string> membersArr;
  // The version of the room's members membersArr holds (ChatRooms::
  // membersVersion; 0 before the room's record gave them).
  uint64_t membersVersion = 0;
  std::string currentlyUser;
  int64_t allUnreadCount = 0;
  bool isRegister = false;  // read-only (the chat history)
  std::string roomStyle;
  bool isPushFromSpeechController = false;
  // Pushed on the client's own stack, whose screens start at the window's
  // top (the chat home's lie under its status strip): the title bar
  // stands lower under a strip of its own, as every screen's, for as long
  // as the screen lives.
  bool atScreenTop = false;
  // Text put into the input bar before the screen shows (the assistant's).
  std::string pendingText;

  // The room's name, creator and members as the engine's room record has
  // them (what the record lacks stays as the opener set it).
  void takeRoomRecord(const im::ChatRooms::Facts& facts);

  // ---- what follows ------------------------------------------------------------------
  // The conversation id: the address up to its first "@" (all of it
  // without one). Set at set-up.
  std::string detail;
  void setUp() { detail = toJID.substr(0, toJID.find('@')); }

  // Why the conversation cannot be opened, in words; none when it can.
  // An address that is empty or has no "@" names no conversation of the
  // chat server: the screen says so and sends nothing.
  std::optional<std::string> problem() const;
  bool isOpenable() const { return !problem(); }
  // A room or group (the address is on the conference service).
  bool isRoom() const { return toJID.find("conference") != std::string::npos; }
  bool isBroadcast() const { return chatType == im::kChatBroadcast; }
  bool isSingle() const { return chatType == im::kChatSingle; }
  // Where its messages go.
  im::ConversationAddress address() const { return {toJID, chatType}; }

  // The assistant's offset (20 while the flag holds, or at the window's
  // top; else 0).
  double offset() const { return isPushFromSpeechController || atScreenTop ? kAssistantOffset : 0; }
  // The screen is about to leave the display: the assistant's offset goes
  // for good.
  void leaving() { isPushFromSpeechController = false; }

  // Why the room is closed to the user (taken out, or it was dissolved),
  // in words; none while it is his. A closed room shows its rows and that
  // sentence where the input bar was, and has no bar and no drawer.
  std::optional<std::string> closedReason;
  bool showsInputBar() const { return isOpenable() && !isRegister && !isBroadcast() && !closedReason; }
  bool showsDrawer() const { return isOpenable() && !isRegister && !isBroadcast() && !closedReason; }
  // The drawer's picture, normal or pressed; "" when it does not show.
  std::string drawerPicture(bool pressed) const;

  // The title: a one-to-one peer's directory name ("" when unknown), a
  // broadcast's id, else the room's name.
  using NameOf = std::function<std::string(const std::string& loginId)>;
  std::string title(const NameOf& nameOf) const;

  // Frames in a view of `view` size.
  platform::Rect titleBarFrame(double width) const { return {0, offset(), width, kTitleHeight}; }
  platform::Rect statusStripFrame(double width) const { return {0, offset() > 0 ? 0.0 : -20.0, width, 20}; }
  platform::Rect tableFrame(platform::Size view) const;
  platform::Rect inputBarFrame(platform::Size view) const {
    return {0, view.height - kBarHeight, view.width, kBarHeight};
  }

  // The back badge: "" (no badge) for 0 or less, the count up to 99, "99+".
  static std::string badgeText(int64_t count);
  // A count that came as text: "" unless it is a whole number.
  static std::string badgeText(const std::string& count);

  // What back does.
  enum class Back { ClosesNamingThenPops, PopsToSecond, Pops };
  Back back() const;
  // What the drawer button opens.
  enum class Drawer { Nothing, RoomPage, SinglePage };
  Drawer drawer() const;

  // Whose card a tap on a row's avatar opens: the user's own for an own
  // row; for a received one the peer of a one-to-one chat, else the
  // room message's sender; none for a row of no known side, nor for a room
  // writer known only by nickname (no login id to look up).
  std::optional<std::string> cardLoginId(const im::MessageRecord& record) const;

  // ---- sending ------------------------------------------------------------------------
  // The text with every emoticon name replaced by its wire code, name by
  // name in the table's order (the one table of im::emoticons()).
  static std::string getSendMsg(const std::string& text);
  // The members joined with "," in their order ("" for none).
  std::string joinedMembers() const;
  // This conversation's recent-chat row for an own message `message` at
  // `time`: a room's with the user as its writer and the room's facts, a
  // one-to-one chat's without any.
  im::OwnRecentRow recentRow(const std::string& message, const std::string& time) const;

  // What a send did.
  enum class Sent { Nothing, Stored, StoredAndSent };
  // Every kind of message goes alike: a new id of its own (carried by its
  // record and its stanza), its recent row and its record, then, only
  // while the chat is online, the wire. Offline the record waits, marked
  // not sent, and nothing goes out; online it is marked sent when the
  // server acknowledges it.
  //
  // A typed text: trimmed of blanks and line breaks at both ends (nothing
  // for nothing left); its record as typed (faces by name), the wire form
  // with faces as codes.
  Sent sendText(im::Conversation& conversation, const std::string& typed, const std::string& time) const;
  // A recorded clip (MP3): refused with the engine's reason when it is too
  // large for the chat server (nothing stored then); else its recent row
  // ("[语音]"), its record, and while online the clip on the wire.
  [[nodiscard]] platform::Result<void> sendVoice(im::Conversation& conversation, const std::string& mp3,
                                                 const std::string& time) const;

  // ---- positions -----------------------------------------------------------------------
  // The stored text of a map record {"title", "latitude", "longitude"}:
  // "<title>||<latitude>,<longitude>", each as the map delivered it.
  static std::string positionText(const platform::Value& place);
  struct Place {
    std::string title;
    float latitude = 0, longitude = 0;
  };
  // A stored position read back: the title before the first "||", the
  // coordinates after it split at ","; none without "||" or "," or with
  // coordinates that are no numbers.
  static std::optional<Place> placeOf(const std::string& msg);
  // A place chosen on the map: its recent row ("[位置]", the placeholders a
  // text passes in a one-to-one chat), its record, then while online the
  // wire.
  Sent sendPosition(im::Conversation& conversation, const platform::Value& place, const std::string& time) const;

  // ---- pictures ------------------------------------------------------------------------
  // A picture made ready to send (JPEG) under `fileName`: refused with the
  // engine's reason when the chat server would refuse it (nothing stored
  // then); else its recent row ("[图片]"), its record, and while online
  // the wire.
  [[nodiscard]] platform::Result<void> sendPicture(im::Conversation& conversation, const std::string& jpeg,
                                                   const std::string& fileName, const std::string& time) const;
};

}  // namespace nimbra::chat
