#pragma once
// What a room's information page decides, without views: the rights of
// the user in this kind of room, the member grid with its delete mode,
// the member changes waiting for the chat server, the shared-file count,
// the notification switch, clearing the record, renaming, and quitting or
// dissolving. Every room action goes to the chat engine as a request of
// its own, carrying what it changes; the engine ends each with its
// completion or a reason (a refusal or no answer in time), which lands
// here, on the model that asked, and undoes that change alone; the page
// then hears it through its Host. Once no change of this page is in
// flight, the room's name and members are the engine's room record's again.
//
// The room's id is prepared once by the chat address rules when the room
// is set: the requests, the tables, the recent chat and the switch all use
// that one spelling.
//
// The members' directory records of a large room (an all-staff room has
// 100,000) are read off the main thread, in the members' order, and land
// in parts: the grid shows those read as they come (Host::membersRead).
//
// Main thread only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "chat/models/MemberGrid.h"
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

  // Whoever shows the model: told when a request of this model ended.
  class Host {
   public:
    virtual ~Host() = default;
    // A member change or rename ended (done or undone) or a departure
    // failed: the wait, the grid, the name and a failure (takeFailure) may
    // have changed.
    virtual void roomChangeEnded() = 0;
    // The user's quit or dissolution is done.
    virtual void roomDeparted() = 0;
    // More of the members' directory records came (records() and the grid
    // grew); reading() says whether more are to come.
    virtual void membersRead() {}
  };

  explicit RoomInfoModel(std::shared_ptr<im::MessageData> engine);
  RoomInfoModel(const RoomInfoModel&) = default;
  RoomInfoModel& operator=(const RoomInfoModel&) = default;
  ~RoomInfoModel();
  void setHost(std::weak_ptr<Host> host) { host_ = std::move(host); }

  // The room as its conversation hands it (the engine's room record); the
  // members are read from the directory again (rebuild()).
  void setRoom(Room room);
  // Takes the engine's room record again (a room list came), unless a
  // change of this page is in flight; the grid is laid out again only when
  // the members changed.
  void roomChanged();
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
  // records (a member without one has no tile) and lays the grid out. The
  // records read before are kept: only members new to the page are read.
  // The records of a room of more than kReadAtOnce members are read off
  // the main thread: records() and the grid then start empty and grow, in
  // the members' order, as the reads land (a read begun before stops).
  void rebuild();
  static constexpr size_t kReadAtOnce = 100;
  const std::vector<platform::Value>& records() const { return records_; }
  // The members' records are still being read off the main thread.
  bool reading() const { return read_.stopped != nullptr; }
  // How many members the last rebuild looked up in the directory (so far,
  // while it reads).
  size_t directoryReads() const { return directoryReads_; }
  // How many member ids the last room list made the page take from the
  // engine's record (copied and compared).
  size_t membersTaken() const { return membersTaken_; }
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
  // the failure to show, and the member stays). A removal refused or not
  // answered puts him back with the reason.
  bool removeMember(int record);
  // Appends the ids not yet members and lays the grid out at once, before
  // the server answers; the request carries the whole list (old members,
  // those without a directory record and the user included), also when
  // nobody chosen was new. A request that cannot be sent adds nobody and
  // leaves its reason as the failure to show; one refused or not answered
  // takes out the people it added, with the reason.
  void addMembers(const std::vector<std::string>& loginIds);
  // Requests of this model not ended yet.
  int inFlight() const { return life_.inFlight; }

  // ---- waiting for the chat server ----------------------------------------------------
  // The waiting indicator's text (a key) while a removal, quit or
  // dissolution waits; none otherwise.
  const std::optional<std::string>& waiting() const { return waiting_; }
  // The last failure in words, until taken.
  std::optional<std::string> takeFailure();

  // ---- the rows ----------------------------------------------------------------------
  void filesArrived(const std::vector<im::RoomFile>& files) { files_ = files; }
  const std::vector<im::RoomFile>& files() const { return files_; }
  int filesCount() const { return static_cast<int>(files_.size()); }
  void askFiles();
  // The reason in words when the delete cannot be sent now; otherwise
  // `ended` (the page that asked) hears its answer, refusal or time-out.
  // The file stays listed until the room's new file list comes.
  using FileDeletionEnded = std::function<void(platform::Result<void>)>;
  [[nodiscard]] platform::Result<void> deleteFile(const std::string& fileId, FileDeletionEnded ended = {});
  void clearRecord();
  bool notificationsOn() const;
  [[nodiscard]] platform::Result<void> setNotificationsOn(bool on);
  // Starts the departure the rights allow (quit or dissolve); false when
  // they allow none, a wait is on, or the request cannot be sent (the
  // reason is then the failure to show).
  bool depart();
  // A new name from the renaming page: false when it is the current one
  // (nothing sent), the reason when it is refused or cannot be sent. The
  // new name is shown at once; the room's echo of it ends the rename, and
  // the room's refusal (or no answer in time) puts the name shown before
  // back, with the reason to show (takeFailure).
  [[nodiscard]] platform::Result<bool> rename(const std::string& typed);
  // The name of the last rename the room refused or left unanswered (its
  // reason is the failure), until taken: the page offers it again.
  std::optional<std::string> takeRefusedName() { return std::exchange(refusedName_, std::nullopt); }

 private:
  // The name and creator of the engine's record of the room, and its
  // members when they are not the ones the page shows already (their
  // version says so); true when the members changed.
  bool takeRecord();
  // The ends of this model's requests, each with what it changed.
  void removalEnded(const std::string& loginId, size_t at, platform::Result<void> outcome);
  void additionEnded(const std::vector<std::string>& added, platform::Result<void> outcome);
  void departureEnded(platform::Result<void> outcome);
  void renameEnded(const std::string& before, const std::string& after, platform::Result<void> outcome);
  // Runs `f` on this model when a request's end comes while the model
  // (not a copy or a later assignment) is alive.
  template <class F>
  auto whileAlive(F f) {
    return [life = std::weak_ptr<char>(life_.token), this, f = std::move(f)](platform::Result<void> outcome) mutable {
      if (!life.expired()) f(this, std::move(outcome));
    };
  }
  void tellHost(bool departed);
  // Reads the members' records off the main thread (rebuild() of a large
  // room); what it read lands through membersArrived.
  void readMembers();
  struct MembersRead;
  void membersArrived(MembersRead read, bool last);

  std::shared_ptr<im::MessageData> engine_;
  std::weak_ptr<Host> host_;
  // The requests in flight: a copy of the model (or one assigned over it)
  // has none, and the ends of the original's never reach it.
  struct Life {
    std::shared_ptr<char> token = std::make_shared<char>();
    int inFlight = 0;
    Life() = default;
    Life(const Life&) {}
    Life& operator=(const Life&) {
      token = std::make_shared<char>();
      inFlight = 0;
      return *this;
    }
  };
  Life life_;
  // The members' read off the main thread, while one runs: its flag, set
  // once the read is not wanted any more (another rebuild, the model
  // assigned over or gone) so that it stops and nothing of it lands.
  struct Read {
    std::shared_ptr<std::atomic<bool>> stopped;
    Read() = default;
    Read(const Read&) {}
    Read& operator=(const Read&) {
      stop();
      return *this;
    }
    ~Read() { stop(); }
    void stop() {
      if (stopped) stopped->store(true);
      stopped.reset();
    }
  };
  Read read_;
  Room room_;
  RoomRights rights_;
  std::vector<platform::Value> records_;
  // Members the directory had no record of when the page looked them up.
  std::unordered_set<std::string> unknown_;
  size_t directoryReads_ = 0;
  size_t membersTaken_ = 0;
  // The version of the engine's record the members shown are (0: none, or
  // changed here since).
  uint64_t membersVersion_ = 0;
  MemberGrid grid_{GridShape{0, false, false}, 0};
  bool deleteMode_ = false;
  bool badgesShown_ = false;
  std::optional<std::string> waiting_;
  std::optional<std::string> failure_;
  std::optional<std::string> refusedName_;
  std::vector<im::RoomFile> files_;
};

}  // namespace nimbra::chat
