#include "chat/room/models/RoomInfoModel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "directory/QuelorDBUtils.h"
#include "im/ChatNamespace.h"
#include "im/ConversationSettings.h"
#include "im/MessageData.h"
#include "platform/base/Localization.h"
#include "platform/base/ReleaseAside.h"
#include "platform/base/RunLoop.h"

namespace nimbra::chat {

namespace {

std::string userPartOf(const std::string& jid) { return jid.substr(0, jid.find('@')); }

bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// The user first and once among `people`, changed in place only when it
// is not so already (an all-staff room's 100,000 are not copied for
// nothing).
void putUserFirst(std::vector<std::string>& people, const std::string& me) {
  if (me.empty()) return;
  if (!people.empty() && people.front() == me && std::find(people.begin() + 1, people.end(), me) == people.end())
    return;
  people = userFirst(people, me);
}

// Whether `members` (the user first and once) are the room record's
// members, read from its text of them (the ids joined by ","): compared in
// place, nothing copied.
bool sameMembers(const std::shared_ptr<const std::string>& text, const std::vector<std::string>& members,
                 const std::string& me) {
  if (!text || text->empty()) return false;
  size_t next = 0;
  if (!me.empty()) {
    if (members.empty() || members.front() != me) return false;
    next = 1;
  }
  std::string_view rest = *text;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view id = rest.substr(0, comma);
    if (me.empty() || id != me) {
      if (next >= members.size() || members[next] != id) return false;
      ++next;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return next == members.size();
}

}  // namespace

RoomRights rightsOf(const std::string& chatType, bool creator) {
  if (chatType == "group" && creator)
    return {"Groups Discussion Info",
            GridShape{10, true, true},
            true,
            "The dissolution of the discussion group",
            "Upon dissolution, will no longer receive this discussion group chat message",
            "Discussion groups are dissolution",
            Departure::Dissolve};
  if (chatType == "group")
    return {"Groups Discussion Info",
            GridShape{12, false, false},
            false,
            "Exit the discussion group",
            "After exit, will no longer receive this discussion group chat message",
            "Exiting the discussion group",
            Departure::Quit};
  if (chatType == "room")
    return {"Discussion Info",
            GridShape{11, true, false},
            true,
            "Exit the discussion",
            "After exit, will no longer receive this discussion group chat message",
            "Exiting the discussion",
            Departure::Quit};
  return {};
}

DepartureReturn departureReturn(const std::string& conversationRoomStyle) {
  return conversationRoomStyle == "creat" ? DepartureReturn::StackRoot : DepartureReturn::SecondScreen;
}

platform::Result<std::string> checkedRoomName(const std::string& typed) {
  std::string name = typed;
  for (auto at = name.find("|||"); at != std::string::npos; at = name.find("|||")) name.erase(at, 3);
  if (isBlank(name))
    return platform::Error(platform::Error::Code::RefusedInput,
                           platform::localizedString("Please enter a name for the group", ""));
  return name;
}

RoomInfoModel::RoomInfoModel(std::shared_ptr<im::MessageData> engine) : engine_(std::move(engine)) {}

RoomInfoModel::~RoomInfoModel() {
  // An all-staff room's records and members take longer than a frame to
  // free: the page's closing leaves that to the background.
  if (records_.size() + unknown_.size() + room_.members.size() > kReadAtOnce) {
    platform::releaseAside(std::move(records_));
    platform::releaseAside(std::move(unknown_));
    platform::releaseAside(std::move(room_.members));
  }
}

// What a part of the members' read hands the model: the records read, in
// the members' order, the members the directory does not know, and how
// many it was asked for.
struct RoomInfoModel::MembersRead {
  std::vector<platform::Value> records;
  // With the last part: every member the directory does not know (taken
  // whole: 100,000 of them are not to be put in a set on the main thread).
  std::unordered_set<std::string> unknown;
  size_t reads = 0;
};

void RoomInfoModel::setRoom(Room room) {
  room.roomId = im::preparedChatId(room.roomId);
  room_ = std::move(room);
  rights_ = rightsOf(room_.chatType, isCreator());
  // Another room: nothing read for the last one stands.
  records_.clear();
  unknown_.clear();
  membersVersion_ = 0;
  rebuild();
  // Handed the engine's record (as a conversation does), the page needs
  // not take its members again until they change.
  if (engine_)
    if (auto facts = engine_->rooms().facts(room_.roomId, im::ChatRooms::WithMembers::No);
        facts && sameMembers(facts->membersText, room_.members, me()))
      membersVersion_ = facts->membersVersion;
}

bool RoomInfoModel::takeRecord() {
  membersTaken_ = 0;
  if (!engine_ || room_.roomId.empty()) return false;
  auto facts = engine_->rooms().facts(room_.roomId, im::ChatRooms::WithMembers::No);
  if (!facts) return false;
  if (!facts->groupName.empty()) room_.groupName = facts->groupName;
  if (!facts->creator.empty()) room_.creator = facts->creator;
  // Every login brings a room list: one that changes none of the members
  // keeps their version, and the page reads none of them (an all-staff
  // room has 100,000).
  if (facts->membersVersion == membersVersion_) return false;
  // A new version of the same members (a new login's list, after a logout
  // forgot the last one) is read in place, not copied.
  if (sameMembers(facts->membersText, room_.members, me())) {
    membersVersion_ = facts->membersVersion;
    return false;
  }
  facts = engine_->rooms().facts(room_.roomId);
  membersTaken_ = facts->members.size();
  membersVersion_ = facts->membersVersion;
  // A list without members says nothing of them.
  if (facts->members.empty()) return false;
  std::vector<std::string> members = userFirst(facts->members, me());
  if (members == room_.members) return false;
  room_.members = std::move(members);
  return true;
}

void RoomInfoModel::roomChanged() {
  // A change in flight is shown as asked until it ends.
  if (life_.inFlight > 0) return;
  directoryReads_ = 0;
  if (takeRecord()) rebuild();
}

std::string RoomInfoModel::me() const { return engine_ ? userPartOf(engine_->session().myJID) : std::string(); }

bool RoomInfoModel::known() const {
  return engine_ && !room_.roomId.empty() && rights_.grid.peoplePerPage > 0 &&
         engine_->rooms().facts(room_.roomId, im::ChatRooms::WithMembers::No).has_value();
}

void RoomInfoModel::rebuild() {
  putUserFirst(room_.members, me());
  // Whatever a read begun before had not handed over is read again.
  read_.stop();
  if (room_.members.size() > kReadAtOnce) return readMembers();
  // The members read before keep their records (and those the directory
  // did not know stay without): only those new to the page are looked up.
  std::unordered_map<std::string, platform::Value> read;
  read.reserve(records_.size());
  for (platform::Value& record : records_) read.emplace(platform::stringOf(record, "loginid"), std::move(record));
  records_.clear();
  directoryReads_ = 0;
  for (const std::string& id : room_.members) {
    if (auto found = read.find(id); found != read.end()) {
      records_.push_back(std::move(found->second));
      read.erase(found);
      continue;
    }
    if (unknown_.count(id)) continue;
    ++directoryReads_;
    platform::Value record = QuelorDBUtils::querySingleDataHrmResource(id);
    if (record.is_object() && !record.empty())
      records_.push_back(std::move(record));
    else
      unknown_.insert(id);
  }
  grid_ = MemberGrid(rights_.grid, records_.size());
  badgesShown_ = deleteMode_;
}

namespace {

// Members asked of the directory by one statement: a part short enough that
// the reader connection it holds is soon free for the main thread's reads.
constexpr size_t kReadPart = 256;
// Records of people a grid page shows at most: the first part lands once
// it has a page of them, so the first page shows at once.
constexpr size_t kFirstLanding = 12;
// Later parts land together at most this often (seconds): each landing
// lays the grid out again.
constexpr double kLandingEvery = 0.1;

}  // namespace

void RoomInfoModel::readMembers() {
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  read_.stopped = stopped;
  directoryReads_ = 0;
  grid_ = MemberGrid(rights_.grid, 0);
  badgesShown_ = deleteMode_;
  // The records read before go with the read (it takes them instead of
  // asking again), and so do the members the directory did not know.
  platform::dispatchGlobal([stopped, life = std::weak_ptr<char>(life_.token), model = this,
                            members = room_.members, kept = std::exchange(records_, {}),
                            unknown = std::exchange(unknown_, {})]() mutable {
    std::unordered_map<std::string, platform::Value> byLogin;
    byLogin.reserve(kept.size());
    for (platform::Value& record : kept) byLogin.emplace(platform::stringOf(record, "loginid"), std::move(record));
    kept.clear();
    auto land = [&](MembersRead read, bool last) {
      platform::dispatchMain([stopped, life, model, read = std::move(read), last]() mutable {
        // Only the read the model still wants, on the model that began it.
        if (life.expired() || stopped->load()) return;
        model->membersArrived(std::move(read), last);
      });
    };
    MembersRead part;
    bool landed = false;
    auto since = std::chrono::steady_clock::now();
    for (size_t at = 0;; at += kReadPart) {
      if (stopped->load()) return;
      const size_t end = std::min(at + kReadPart, members.size());
      // Each member of the part: a record kept, one to ask for, or nobody.
      std::vector<std::optional<platform::Value>> taken(end - at);
      std::vector<size_t> asked(end - at, SIZE_MAX);
      std::vector<std::string> ask;
      for (size_t i = at; i < end; ++i) {
        const std::string& id = members[i];
        if (auto found = byLogin.find(id); found != byLogin.end()) {
          taken[i - at] = std::move(found->second);
          byLogin.erase(found);
        } else if (!unknown.count(id)) {
          asked[i - at] = ask.size();
          ask.push_back(id);
        }
      }
      std::vector<platform::Value> read = QuelorDBUtils::querySingleDataHrmResources(ask);
      part.reads += ask.size();
      for (size_t i = at; i < end; ++i) {
        if (taken[i - at]) {
          part.records.push_back(std::move(*taken[i - at]));
        } else if (asked[i - at] != SIZE_MAX) {
          if (platform::Value& record = read[asked[i - at]]; record.is_object() && !record.empty())
            part.records.push_back(std::move(record));
          else
            unknown.insert(members[i]);
        }
      }
      const bool last = end >= members.size();
      const auto now = std::chrono::steady_clock::now();
      if (last || (!landed && part.records.size() >= kFirstLanding) ||
          std::chrono::duration<double>(now - since).count() >= kLandingEvery) {
        if (last) part.unknown = std::move(unknown);
        land(std::exchange(part, {}), last);
        landed = true;
        since = now;
      }
      if (last) break;
    }
  });
}

void RoomInfoModel::membersArrived(MembersRead read, bool last) {
  records_.insert(records_.end(), std::make_move_iterator(read.records.begin()),
                  std::make_move_iterator(read.records.end()));
  if (last) unknown_ = std::move(read.unknown);
  directoryReads_ += read.reads;
  grid_ = MemberGrid(rights_.grid, records_.size());
  if (last) read_.stopped.reset();
  if (auto host = host_.lock()) host->membersRead();
}

RoomInfoModel::Tap RoomInfoModel::tapTile(int tag) {
  if (tag == MemberGrid::kAddTag) {
    deleteMode_ = badgesShown_ = false;
    return {TileAction::AddPeople, {}};
  }
  if (tag == MemberGrid::kDeleteTag) {
    deleteMode_ = badgesShown_ = !deleteMode_;
    return {TileAction::DeleteModeToggled, {}};
  }
  if (tag < 0 || tag >= static_cast<int>(records_.size())) return {};
  deleteMode_ = false;
  return {TileAction::OpenCard, platform::stringOf(records_[tag], "resourceid")};
}

bool RoomInfoModel::removeMember(int record) {
  if (waiting_ || !engine_ || record <= 0 || record >= static_cast<int>(records_.size())) return false;
  const std::string loginId = platform::stringOf(records_[record], "loginid");
  if (loginId.empty() || loginId == me()) return false;
  auto at = std::find(room_.members.begin(), room_.members.end(), loginId);
  if (at == room_.members.end()) return false;
  const size_t place = static_cast<size_t>(at - room_.members.begin());
  // The wait begins before the request: its end may come at once.
  waiting_ = "Participants are removed...";
  room_.members.erase(at);
  membersVersion_ = 0;
  ++life_.inFlight;
  auto ended = whileAlive([loginId, place](RoomInfoModel* model, platform::Result<void> outcome) {
    model->removalEnded(loginId, place, std::move(outcome));
  });
  if (auto sent = engine_->deleteGroupMemBer(loginId, room_.roomId, room_.members, std::move(ended)); !sent) {
    // Nothing went out: the member stays and the user reads why.
    --life_.inFlight;
    waiting_.reset();
    room_.members.insert(room_.members.begin() + static_cast<std::ptrdiff_t>(place), loginId);
    failure_ = sent.error().message();
    return false;
  }
  return true;
}

void RoomInfoModel::removalEnded(const std::string& loginId, size_t at, platform::Result<void> outcome) {
  --life_.inFlight;
  waiting_.reset();
  if (!outcome) {
    // The server kept him: he is back where he was.
    if (std::find(room_.members.begin(), room_.members.end(), loginId) == room_.members.end())
      room_.members.insert(room_.members.begin() + static_cast<std::ptrdiff_t>(std::min(at, room_.members.size())),
                           loginId);
    failure_ = outcome.error().message();
  } else if (life_.inFlight == 0) {
    takeRecord();
  }
  rebuild();
  tellHost(false);
}

void RoomInfoModel::addMembers(const std::vector<std::string>& loginIds) {
  if (!engine_) return;
  std::vector<std::string> after = room_.members;
  std::vector<std::string> added;
  for (const std::string& id : loginIds)
    if (!id.empty() && std::find(after.begin(), after.end(), id) == after.end()) {
      after.push_back(id);
      added.push_back(id);
    }
  // Shown before the request goes: its end may come at once.
  std::vector<std::string> before = std::exchange(room_.members, after);
  membersVersion_ = 0;
  ++life_.inFlight;
  auto ended = whileAlive([added](RoomInfoModel* model, platform::Result<void> outcome) {
    model->additionEnded(added, std::move(outcome));
  });
  if (auto sent = engine_->addGroupLeaguers(after, room_.roomId, std::move(ended)); !sent) {
    // Nothing went out: the grid stays as it was and the user reads why.
    --life_.inFlight;
    room_.members = std::move(before);
    failure_ = sent.error().message();
    return;
  }
  rebuild();
}

void RoomInfoModel::additionEnded(const std::vector<std::string>& added, platform::Result<void> outcome) {
  --life_.inFlight;
  if (!outcome) {
    // The server added nobody of this request: they leave the grid.
    std::erase_if(room_.members, [&](const std::string& id) {
      return std::find(added.begin(), added.end(), id) != added.end();
    });
    failure_ = outcome.error().message();
  } else if (life_.inFlight == 0) {
    takeRecord();
  }
  rebuild();
  tellHost(false);
}

void RoomInfoModel::tellHost(bool departed) {
  auto host = host_.lock();
  if (!host) return;
  if (departed)
    host->roomDeparted();
  else
    host->roomChangeEnded();
}

std::optional<std::string> RoomInfoModel::takeFailure() {
  auto failure = std::move(failure_);
  failure_.reset();
  return failure;
}

void RoomInfoModel::askFiles() {
  if (engine_ && !room_.roomId.empty()) engine_->getGroupFilesInfo(room_.roomId);
}

platform::Result<void> RoomInfoModel::deleteFile(const std::string& fileId, FileDeletionEnded ended) {
  if (!engine_ || room_.roomId.empty()) return platform::Error(platform::Error::Code::RefusedInput, "no room");
  return engine_->deleteGroupFile(fileId, room_.roomId, std::move(ended));
}

void RoomInfoModel::clearRecord() {
  if (engine_ && !room_.roomId.empty()) engine_->clearChatRecord(room_.roomId, room_.chatType);
}

bool RoomInfoModel::notificationsOn() const { return im::notificationsOn(room_.roomId); }

platform::Result<void> RoomInfoModel::setNotificationsOn(bool on) {
  if (room_.roomId.empty()) return platform::Error(platform::Error::Code::RefusedInput, "no room");
  return im::setNotificationsOn(room_.roomId, on);
}

bool RoomInfoModel::depart() {
  if (waiting_ || !engine_ || room_.roomId.empty() || rights_.departure == Departure::None) return false;
  // The wait begins before the request: its end may come at once.
  waiting_ = rights_.loadingKey;
  ++life_.inFlight;
  auto ended = whileAlive([](RoomInfoModel* model, platform::Result<void> outcome) {
    model->departureEnded(std::move(outcome));
  });
  auto sent = rights_.departure == Departure::Dissolve ? engine_->destroyRoom(room_.roomId, std::move(ended))
                                                       : engine_->leaveRoom(room_.roomId, std::move(ended));
  if (!sent) {
    // Nothing went out: the user is still in the room and reads why.
    --life_.inFlight;
    waiting_.reset();
    failure_ = sent.error().message();
    return false;
  }
  return true;
}

void RoomInfoModel::departureEnded(platform::Result<void> outcome) {
  --life_.inFlight;
  waiting_.reset();
  if (outcome) return tellHost(true);
  failure_ = outcome.error().message();
  tellHost(false);
}

platform::Result<bool> RoomInfoModel::rename(const std::string& typed) {
  auto name = checkedRoomName(typed);
  if (!name) return name.error();
  if (*name == room_.groupName) return false;
  if (!engine_) {
    room_.groupName = *name;
    return true;
  }
  // Shown before the request goes: its end may come at once.
  const std::string before = std::exchange(room_.groupName, *name);
  ++life_.inFlight;
  auto ended = whileAlive([before, after = *name](RoomInfoModel* model, platform::Result<void> outcome) {
    model->renameEnded(before, after, std::move(outcome));
  });
  if (auto sent = engine_->changeRoomName(*name, room_.roomId, std::move(ended)); !sent) {
    --life_.inFlight;
    room_.groupName = before;
    return sent.error();
  }
  return true;
}

void RoomInfoModel::renameEnded(const std::string& before, const std::string& after, platform::Result<void> outcome) {
  --life_.inFlight;
  if (!outcome) {
    // The room kept its name: the page shows it again, unless a later
    // rename of this page has changed it since.
    if (room_.groupName == after) room_.groupName = before;
    failure_ = outcome.error().message();
    refusedName_ = after;
  } else if (life_.inFlight == 0) {
    takeRecord();
  }
  rebuild();
  tellHost(false);
}

}  // namespace nimbra::chat
