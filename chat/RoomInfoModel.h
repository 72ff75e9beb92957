#pragma once
// What a room's information page decides, without views: the rights of
// the user in this kind of room, the member grid with its delete mode,
// the member change waiting for the chat server, the shared-file count,
// the notification switch, clearing the record, renaming, and quitting or
// dissolving. Every room action goes to the chat engine; the engine ends
// each wait with its completion or a reason (an error reply or no answer
// in time), which the page hands back here.
//
// The room's id is prepared once by the chat address rules when the room
// is set: the requests, the tables, the recent chat and the switch all use
// that one spelling.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/MemberGrid.h"
#include "im/ChatTypes.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace nimbra::im {
class MessageData;
}

namespace nimbra::chat {

// What the row-4 button does once confirmed.
enum class Departure { None, Quit, Dissolve };

// The user's rights in a room, by its kind and whether he created it.
// Texts are localisation keys.
struct RoomRights {
  std::string titleKey;
  GridShape grid{0, false, false};
  bool canRename = false;
  std::string buttonKey, confirmKey, loadingKey;
  Departure departure = Departure::None;
  bool operator==(const RoomRights&) const = default;
};
// A "group" (named, its creator alone manages it) or a "room" (anyone
// renames it, adds people and quits); no rights for any other chat type.
RoomRights rightsOf(const std::string& chatType, bool creator);

// Where the stack returns after the user's own departure: to its root when
// the conversation came up on the flow that created the room ("creat"),
// the flow then closed; otherwise to its second screen, the chat home's
// container.
enum class DepartureReturn { StackRoot, SecondScreen };
DepartureReturn departureReturn(const std::string& conversationRoomStyle);

// A room name as it can be sent: every "|||" taken out (the room list
// keeps the creator after it); a name that is blank then is refused with
// the reason in words.
platform::Result<std::string> checkedRoomName(const std::string& typed);

class RoomInfoModel {
 public:
  struct Room {
    std::string roomId, groupName, chatType, creator;
    std::vector<std::string> members;
  };

  explicit RoomInfoModel(std::shared_ptr<im::MessageData> engine);

  // The room as its conversation knows it; the members are read from the
  // directory again (rebuild()).
  void setRoom(Room room);
  const Room& room() const { return room_; }
  // The user's login id (the user part of the chat address).
  std::string me() const;
  bool isCreator() const { return !room_.creator.empty() && room_.creator == me(); }
  const RoomRights& rights() const { return rights_; }
  // The engine lists the room and the page may act on it; otherwise the
  // page says the room is unknown and offers nothing.
  bool known() const;

  // ---- the grid ------------------------------------------------------------------
  // Puts the user first and once among the members, reads their directory
  // records (a member without one has no tile) and lays the grid out.
  void rebuild();
  const std::vector<platform::Value>& records() const { return records_; }
  const MemberGrid& grid() const { return grid_; }
  // The header the grid lies in: the panel and its margins; none without pages.
  double headerHeight() const { return grid_.pages() == 0 ? 0 : 30 + grid_.panelHeight(); }
  bool deleteMode() const { return deleteMode_; }
  // Badges follow the mode when it is toggled or the grid rebuilt; a tap
  // on a member clears the mode and leaves them as they are.
  bool badgeShown(int badgeTag) const { return MemberGrid::badgeShown(badgeTag, badgesShown_); }

  enum class TileAction { AddPeople, DeleteModeToggled, OpenCard, Nothing };
  struct Tap {
    TileAction action = TileAction::Nothing;
    std::string resourceId;  // OpenCard: the member's person id
  };
  Tap tapTile(int tag);
  void leaveDeleteMode() { deleteMode_ = false; }

  // ---- member changes --------------------------------------------------------------
  // Removes the member of record `record`: the login goes from the members
  // and one request goes out; the page waits (waiting()). False when there
  // is nothing to remove (the user himself, no such record, a wait on), or
  // when the request cannot be sent (the chat is offline: the reason is
  // the failure to show, and the member stays).
  bool removeMember(int record);
  // Appends the ids not yet members and lays the grid out at once, before
  // the server answers; the request carries the whole list (old members,
  // those without a directory record and the user included), also when
  // nobody chosen was new. A request that cannot be sent adds nobody and
  // leaves its reason as the failure to show.
  void addMembers(const std::vector<std::string>& loginIds);

  // ---- waiting for the chat server ----------------------------------------------------
  // The waiting indicator's text (a key) while a removal, quit or
  // dissolution waits; none otherwise.
  const std::optional<std::string>& waiting() const { return waiting_; }
  // The last failure in words, until taken.
  std::optional<std::string> takeFailure();
  // The engine's completions and its reason.
  void memberChangeDone();
  void departureDone();
  void requestFailed(const std::string& reason);

  // ---- the rows ----------------------------------------------------------------------
  void filesArrived(const std::vector<im::RoomFile>& files) { files_ = files; }
  const std::vector<im::RoomFile>& files() const { return files_; }
  int filesCount() const { return static_cast<int>(files_.size()); }
  void askFiles();
  // The reason in words when the delete cannot be sent now.
  [[nodiscard]] platform::Result<void> deleteFile(const std::string& fileId);
  void clearRecord();
  bool notificationsOn() const;
  [[nodiscard]] platform::Result<void> setNotificationsOn(bool on);
  // Starts the departure the rights allow (quit or dissolve); false when
  // they allow none, a wait is on, or the request cannot be sent (the
  // reason is then the failure to show).
  bool depart();
  // A new name from the renaming page: false when it is the current one
  // (nothing sent), the reason when it is refused or cannot be sent.
  [[nodiscard]] platform::Result<bool> rename(const std::string& typed);

 private:
  std::shared_ptr<im::MessageData> engine_;
  Room room_;
  RoomRights rights_;
  std::vector<platform::Value> records_;
  MemberGrid grid_{GridShape{0, false, false}, 0};
  bool deleteMode_ = false;
  bool badgesShown_ = false;
  std::optional<std::string> waiting_;
  std::optional<std::string> failure_;
  // The members before a removal the server has not confirmed yet.
  std::optional<std::vector<std::string>> beforeRemoval_;
  std::vector<im::RoomFile> files_;
};

}  // namespace nimbra::chat
