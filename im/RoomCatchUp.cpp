#include "im/RoomCatchUp.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "im/ChatStores.h"
#include "im/MessageBody.h"
#include "im/ReceivedReading.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/Jid.h"
#include "platform/xmpp/XmppRoom.h"

namespace nimbra::im {

using platform::Stanza;

namespace {

constexpr const char* kNsDelay = "urn:xmpp:delay";
// Two stamps this close are one time (the room's stamps are to the
// millisecond).
constexpr double kSameTime = 0.0005;
// What is asked for from the mark on starts this much before it: the
// archive files a post under the whole second of the server's coarse clock,
// which may still say the second before the one its stamp names.
constexpr double kArchiveClockSlack = 1;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A stamp (xs:dateTime: a fraction of any length or none, "Z" or an
// offset) in seconds since 1970; none when it is not one.
std::optional<double> stampTime(const std::string& stamp) {
  const size_t t = stamp.find('T');
  if (t == std::string::npos) return std::nullopt;
  std::string whole = stamp;
  double fraction = 0;
  if (const size_t dot = stamp.find('.', t); dot != std::string::npos) {
    size_t end = dot + 1;
    while (end < stamp.size() && std::isdigit(static_cast<unsigned char>(stamp[end]))) ++end;
    const std::string digits = stamp.substr(dot + 1, end - dot - 1);
    if (digits.empty()) return std::nullopt;
    fraction = std::strtod(("0." + digits).c_str(), nullptr);
    whole = stamp.substr(0, dot) + stamp.substr(end);
  }
  for (const char* pattern : {"yyyy-MM-dd'T'HH:mm:ssXXX", "yyyy-MM-dd'T'HH:mm:ssZ"})
    if (auto time = platform::dates::parse(whole, pattern, "UTC", "en_US_POSIX")) return *time + fraction;
  return std::nullopt;
}

// Whole seconds since 1970 as XEP-0082 writes them, in UTC.
std::string utcStamp(double seconds) {
  return platform::dates::format(std::floor(seconds), "yyyy-MM-dd'T'HH:mm:ss'Z'", "UTC", "en_US_POSIX");
}

bool byRoom(const xmlNode* element, const std::string& roomJid) {
  auto by = platform::Jid::parse(Stanza::attributeOf(element, "from"));
  if (!by) by = platform::Jid::parse(Stanza::attributeOf(element, "by"));
  return by && by->bare() == roomJid && by->resource().empty();
}

// The stamp the room wrote on a post (its delay from the room's address):
// when the room took it. "" when it has none.
std::string roomStampOf(const Stanza& post, const std::string& roomJid) {
  for (xmlNodePtr delay : Stanza::childrenOf(post.root(), "delay", kNsDelay))
    if (byRoom(delay, roomJid)) return Stanza::attributeOf(delay, "stamp");
  return "";
}

// The post's id in the room's archive (its stanza-id by the room).
std::string archiveIdOf(const Stanza& post, const std::string& roomJid) {
  for (xmlNodePtr stamp : Stanza::childrenOf(post.root(), "stanza-id", kNsStanzaIds))
    if (byRoom(stamp, roomJid)) return Stanza::attributeOf(stamp, "id");
  return "";
}

}  // namespace

RoomCatchUp::RoomCatchUp(ChatStores& stores, Deliver deliver, Missing missing)
    : stores_(stores), deliver_(std::move(deliver)), missing_(std::move(missing)) {}

RoomCatchUp::~RoomCatchUp() = default;

void RoomCatchUp::whenReady(std::function<void()> then) {
  const std::string path = stores_.file(ChatStores::Store::Log);
  if (marksRead_ && path == marksPath_) {
    if (then) then();
    return;
  }
  if (then) waiting_.push_back(std::move(then));
  if (reading_ && path == marksPath_) return;
  // (Another account's file since: its marks are read instead.)
  marks_.clear();
  marksRead_ = false;
  marksPath_ = path;
  reading_ = true;
  const uint64_t generation = ++readGeneration_;
  auto read = std::make_shared<std::map<std::string, Mark>>();
  auto landed = [this, alive = std::weak_ptr<bool>(alive_), generation, read](platform::Result<void>) {
    if (alive.expired() || generation != readGeneration_) return;
    reading_ = false;
    marksRead_ = true;
    // Marks this session set meanwhile are newer than the file's.
    for (auto& [room, mark] : *read) marks_.emplace(room, std::move(mark));
    auto waiting = std::exchange(waiting_, {});
    for (auto& then : waiting) then();
  };
  if (path.empty()) return landed(platform::success());
  // Read through the writer: after every write handed over before it.
  stores_.write(path, [read](StoreBatch& batch) {
    if (!batch.db().tableExists(kMarksTable)) return true;
    (void)batch.db().forEach("SELECT room, stamp, archiveId FROM " + platform::quoteIdentifier(kMarksTable), {},
                             [&](const platform::DbRow& row) {
                               Mark mark{row.at(1).toText(), 0, row.at(2).toText()};
                               if (auto time = stampTime(mark.stamp)) {
                                 mark.time = *time;
                                 (*read)[row.at(0).toText()] = std::move(mark);
                               }
                               return true;
                             });
    return true;
  }, std::move(landed), StoreWriter::Make::OnlyIfPresent);
}

Stanza RoomCatchUp::history(const std::string& roomId, const std::string& jointime) const {
  Stanza history("history");
  // The product's server replays from the time the user joined, in the
  // device's zone; a standard one reads "since".
  const double joined = std::strtod(jointime.c_str(), nullptr);
  history.addTextChild("jointime", platform::dates::format(joined, "yyyy-MM-dd HH:mm:ss"));
  if (auto mark = marks_.find(lower(roomId)); mark != marks_.end())
    history.setAttribute("since", utcStamp(mark->second.time - kArchiveClockSlack));
  else if (joined > 0)
    history.setAttribute("since", utcStamp(joined));
  return history;
}

void RoomCatchUp::joined(const std::string& roomId, const std::shared_ptr<platform::XmppRoom>& room,
                         const std::string& jointime) {
  const std::string id = lower(roomId);
  Room state;
  state.generation = ++generation_;
  state.room = room;
  state.roomJid = room->jid().bare();
  state.jointime = jointime;
  if (auto mark = marks_.find(id); mark != marks_.end()) state.since = mark->second;
  rooms_[id] = std::move(state);
}

void RoomCatchUp::forgetRooms() { rooms_.clear(); }

void RoomCatchUp::forgetAccount() {
  rooms_.clear();
  marks_.clear();
  marksPath_.clear();
  marksRead_ = false;
  reading_ = false;
  ++readGeneration_;
  waiting_.clear();
}

RoomCatchUp::Room* RoomCatchUp::current(const std::string& roomId, uint64_t generation) {
  auto it = rooms_.find(roomId);
  return it == rooms_.end() || it->second.generation != generation ? nullptr : &it->second;
}

void RoomCatchUp::message(const platform::XmppRoom& from, const Stanza& message) {
  const std::string roomId = lower(from.jid().node());
  auto it = rooms_.find(roomId);
  if (it != rooms_.end() && it->second.room.lock().get() != &from) {
    // Another room object of the same room (a creation's), which hears
    // what the listed one hears: that one hands it on, in its order.
    if (!it->second.room.expired()) return;
    // A catch-up ended with its room object.
    rooms_.erase(it);
    it = rooms_.end();
  }
  if (it == rooms_.end()) return deliver_(message);
  Room& room = it->second;
  if (!message.child("body")) {
    // The subject ends the history a join replays (XEP-0045).
    if (message.child("subject") && !room.sawSubject) {
      room.sawSubject = true;
      if (room.phase == Phase::AwaitingHistory) {
        room.phase = Phase::Live;
        // A first join with nothing said since: held from its join time.
        const double joined = std::strtod(room.jointime.c_str(), nullptr);
        if (!marks_.count(roomId) && joined > 0) setMark(roomId, Mark{utcStamp(joined), std::floor(joined), ""});
      }
    }
    return deliver_(message);
  }
  switch (room.phase) {
    case Phase::AwaitingHistory: {
      // The history's oldest post says whether it reaches back to the mark.
      const auto stamp = stampTime(roomStampOf(message, room.roomJid));
      if (room.since && stamp && *stamp > room.since->time + kSameTime) {
        room.phase = Phase::Fetching;
        hold(room, message);
        fetch(roomId, room);
        return;
      }
      room.phase = Phase::Live;
      return hand(roomId, message);
    }
    case Phase::Live:
      return hand(roomId, message);
    case Phase::Fetching:
    case Phase::Releasing:
      hold(room, message);
      return;
  }
}

void RoomCatchUp::hold(Room& room, const Stanza& message) {
  room.held.push_back(message);
  // The body read on the stream's thread goes with it.
  room.held.back().setPrepared(message.prepared());
}

void RoomCatchUp::fetch(const std::string& roomId, Room& room) {
  auto object = room.room.lock();
  if (!object) return;
  platform::ArchiveQuery query;
  query.start = utcStamp(room.since ? room.since->time - kArchiveClockSlack : 0);
  query.after = room.after;
  query.max = kPage;
  const uint64_t generation = room.generation;
  std::weak_ptr<bool> alive = alive_;
  object->queryArchive(
      query,
      [this, alive, roomId, generation](const Stanza& result) {
        if (!alive.expired()) archived(roomId, generation, result);
      },
      [this, alive, roomId, generation](platform::Result<platform::ArchivePageEnd> end) {
        if (!alive.expired()) pageEnded(roomId, generation, std::move(end));
      });
}

void RoomCatchUp::archived(const std::string& roomId, uint64_t generation, const Stanza& result) {
  Room* room = current(roomId, generation);
  if (!room || room->phase != Phase::Fetching) return;
  // Read on the stream's thread as it arrived, else here.
  std::optional<Stanza> readHere;
  const Stanza* post = nullptr;
  if (const BodyReading* reading = preparedReading(result, BodyReading::Kind::Archived)) {
    post = reading->archived.get();
  } else if ((readHere = archivedPost(result))) {
    post = &*readHere;
  }
  if (!post || !post->child("body")) return;
  if (!room->firstLooked) {
    room->firstLooked = true;
    // The archive's first post from the mark on is the marked post itself
    // while the archive still holds it; one later means it kept fewer
    // posts than were said.
    const std::string stamp = roomStampOf(*post, room->roomJid);
    const auto time = stampTime(stamp);
    if (room->since && !room->since->archiveId.empty() && time && *time > room->since->time + kSameTime)
      missing_(roomId, stamp);
  }
  hand(roomId, *post);
}

void RoomCatchUp::pageEnded(const std::string& roomId, uint64_t generation,
                            platform::Result<platform::ArchivePageEnd> end) {
  Room* room = current(roomId, generation);
  if (!room || room->phase != Phase::Fetching) return;
  if (end) {
    if (!end->complete && !end->last.empty() && end->last != room->after) {
      room->after = end->last;
      return fetch(roomId, *room);
    }
  } else if (end.error().is(platform::Error::Code::Cancelled) || end.error().is(platform::Error::Code::Network)) {
    // The stream ended: the next session joins the room again and takes
    // the catch-up up from the mark. Nothing held goes on meanwhile: it
    // would come before what the archive has yet to give.
    return;
  } else {
    // The room keeps no archive (or none this user may read), or it did
    // not answer: what the history did not reach is not to be had now.
    std::fprintf(stderr, "chat: the room %s gave no archive (%s); earlier posts may be missing\n", roomId.c_str(),
                 end.error().message().c_str());
    if (!room->held.empty()) missing_(roomId, roomStampOf(room->held.front(), room->roomJid));
  }
  room->phase = Phase::Releasing;
  release(roomId, generation);
}

void RoomCatchUp::release(const std::string& roomId, uint64_t generation) {
  // The history the join replayed comes again here (the archive gave it
  // already: the receive path knows it), then what was said meanwhile.
  for (size_t n = 0; n < kReleasedPerTurn; ++n) {
    Room* room = current(roomId, generation);
    if (!room || room->phase != Phase::Releasing) return;
    if (room->held.empty()) {
      room->phase = Phase::Live;
      return;
    }
    Stanza post = std::move(room->held.front());
    room->held.pop_front();
    hand(roomId, post);
  }
  std::weak_ptr<bool> alive = alive_;
  platform::MainLoop::shared().post([this, alive, roomId, generation] {
    if (!alive.expired()) release(roomId, generation);
  });
}

void RoomCatchUp::hand(const std::string& roomId, const Stanza& post) {
  deliver_(post);
  auto it = rooms_.find(roomId);
  if (it == rooms_.end()) return;
  const std::string& roomJid = it->second.roomJid;
  const std::string stamp = roomStampOf(post, roomJid);
  const auto time = stampTime(stamp);
  if (!time) return;
  if (auto mark = marks_.find(roomId); mark != marks_.end() && mark->second.time >= *time) return;
  setMark(roomId, Mark{stamp, *time, archiveIdOf(post, roomJid)});
}

void RoomCatchUp::setMark(const std::string& roomId, Mark mark) {
  marks_[roomId] = mark;
  const std::string path = stores_.file(ChatStores::Store::Log);
  if (path.empty()) return;
  // After the post's record, in the same file: a kill leaves the mark
  // behind what was stored, never ahead of it.
  stores_.write(path, [roomId, mark](StoreBatch& batch) {
    const std::string table = platform::quoteIdentifier(kMarksTable);
    if (!batch.knows("catch-up marks table")) {
      if (!batch.db().tableExists(kMarksTable)) {
        if (!batch.execute("CREATE TABLE " + table +
                           " (room TEXT PRIMARY KEY NOT NULL, stamp TEXT NOT NULL, archiveId TEXT NOT NULL)"))
          return false;
        batch.schemaChanged();
      }
      batch.learn("catch-up marks table");
    }
    return batch.execute("INSERT OR REPLACE INTO " + table + " (room, stamp, archiveId) VALUES (?, ?, ?)",
                         {platform::SqlValue(roomId), platform::SqlValue(mark.stamp), platform::SqlValue(mark.archiveId)});
  });
}

}  // namespace nimbra::im
