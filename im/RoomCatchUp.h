#pragma once
// How a room's posts reach a member who was away: each joined room is
// caught up from the last post this client holds of it, and its posts are
// handed to the receive path in the room's order, each as the room gives
// it live (the receive path names it and stores it once).
//
// A room's posts reach a member only while he is in it: what was said
// while he was away comes from the room at his next join. Per room this
// client keeps a mark in the account's conversation file: the room's
// stamp (its delay stamp, to the millisecond) and archive id of the
// newest post it has handed on with nothing missing before it, written
// after that post's record, so a kill leaves the mark behind what was
// stored, never ahead of it. A room never joined has none; its first join
// sets one (the join time the room list gives, when no post came).
//
// The join asks for the room's history since the mark (XEP-0045's
// "since", from a second before it, as the archive files a post under the
// second of a coarser clock than its stamp's), beside the "jointime" child
// the product's server reads. The
// room replays at most its history length (Prosody: 20), oldest first, so
// the first post of that history tells: at or before the mark, nothing
// is missing and the history and every later post go on as they come;
// after it, more was said than the history holds. The room's archive
// (XEP-0313) is then asked from the mark on, a page of kPage posts at a
// time, each post handed on as it arrives (one main-loop item each, never
// a page at once); the history and the live posts that come meanwhile
// are held until the archive's last page, then handed on after it, a few
// per turn of the main loop, so the conversation keeps the room's order.
// When the room refuses the archive (it keeps none) or does not answer,
// or the archive no longer holds the marked post (it kept fewer than were
// said), the room's conversation gets a row saying that earlier posts may
// be missing, at the place of the gap, rather than showing the gap as
// whole.
//
// What is held when the room's catch-up ends (the room left, its room
// object dropped, the stream ended or replaced, a kill) is not handed on:
// the mark has not passed it, and the next join asks for it again.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/xmpp/Stanza.h"

namespace platform {
class XmppRoom;
struct ArchivePageEnd;
}  // namespace platform

namespace nimbra::im {

class ChatStores;

class RoomCatchUp {
 public:
  // A message of a room handed on to the receive path.
  using Deliver = std::function<void(const platform::Stanza& message)>;
  // Posts of the room `roomId` said before the post the room stamped
  // `before` may be missing from what this client holds.
  using Missing = std::function<void(const std::string& roomId, const std::string& before)>;

  // The archive's page size (Prosody answers at most 50 a page).
  static constexpr int kPage = 50;
  // Held posts handed on per turn of the main loop.
  static constexpr size_t kReleasedPerTurn = 4;
  // The marks' table in the account's conversation file.
  static constexpr const char* kMarksTable = "room catch-up marks";

  RoomCatchUp(ChatStores& stores, Deliver deliver, Missing missing);
  ~RoomCatchUp();
  RoomCatchUp(const RoomCatchUp&) = delete;
  RoomCatchUp& operator=(const RoomCatchUp&) = delete;

  // Runs `then` (may be empty) once the marks of the account's file are
  // read: at once when they are, else when the read lands. A read made
  // for another account's file runs nothing.
  void whenReady(std::function<void()> then);
  // The history element of the join of `roomId`, whom the room list says
  // joined at `jointime` (seconds since 1970, as text).
  platform::Stanza history(const std::string& roomId, const std::string& jointime) const;
  // `room`, the room object of `roomId`, was asked to join with that
  // history: its messages come through message() from now on.
  void joined(const std::string& roomId, const std::shared_ptr<platform::XmppRoom>& room,
              const std::string& jointime);
  // A groupchat message the room object `room` reported: handed on now,
  // or held (see above).
  void message(const platform::XmppRoom& room, const platform::Stanza& message);
  // Every room's catch-up ends where it is (a new stream joins them anew).
  void forgetRooms();
  // Another account: its marks go too.
  void forgetAccount();

 private:
  struct Mark {
    std::string stamp;      // the room's stamp as it came
    double time = 0;        // that stamp in seconds since 1970
    std::string archiveId;  // the post's archive id ("" for a join time)
  };
  enum class Phase { AwaitingHistory, Live, Fetching, Releasing };
  struct Room {
    uint64_t generation = 0;
    std::weak_ptr<platform::XmppRoom> room;
    std::string roomJid;
    Phase phase = Phase::AwaitingHistory;
    // The mark when the join went out (none: the room's first join).
    std::optional<Mark> since;
    std::string jointime;
    bool sawSubject = false;
    // Posts held while the archive is asked and until they are handed on.
    std::deque<platform::Stanza> held;
    // The archive's paging: the last post of the page before, and whether
    // its first post was looked at.
    std::string after;
    bool firstLooked = false;
  };

  // The room `roomId` of that generation, still catching up; null when
  // its catch-up has ended since.
  Room* current(const std::string& roomId, uint64_t generation);
  static void hold(Room& room, const platform::Stanza& message);
  void fetch(const std::string& roomId, Room& room);
  void archived(const std::string& roomId, uint64_t generation, const platform::Stanza& result);
  void pageEnded(const std::string& roomId, uint64_t generation, platform::Result<platform::ArchivePageEnd> end);
  void release(const std::string& roomId, uint64_t generation);
  // Hands `post` on and moves the room's mark to it.
  void hand(const std::string& roomId, const platform::Stanza& post);
  void setMark(const std::string& roomId, Mark mark);

  ChatStores& stores_;
  Deliver deliver_;
  Missing missing_;
  std::map<std::string, Room> rooms_;
  uint64_t generation_ = 0;
  // The marks, by room id (lower case), of the file marksPath_.
  std::map<std::string, Mark> marks_;
  std::string marksPath_;
  bool marksRead_ = false;
  bool reading_ = false;
  uint64_t readGeneration_ = 0;
  std::vector<std::function<void()>> waiting_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nimbra::im
