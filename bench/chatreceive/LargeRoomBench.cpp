// An all-staff room at login, through Prosody: the engine logs in as a
// user in one room of 100,000 members (the most a list may hold), and the
// room list lands; then the user's recent chats hold that room and a
// second list replaces the first (what every later login does: the old
// lists go, the room's recent chat takes the members). The stall probe
// times every main-loop item on the main thread's CPU clock (other
// programs' turns on a busy machine do not count); the bench prints the
// longest item of each landing with where it came from, against a budget
// of 50 ms. Then the room holds 20 posts, and a new login joins it anew
// while the room replays them. From the second list on, the room's
// information page is open on the room (its model, watching the room as
// the page does): each list gives it the room's record again, and so
// are the chat home (its recent chats and rooms tables in a window) and
// the room's conversation, open over it as after a tap on its row. The
// directory holds every member but the user (as an organisation's does),
// so each member the page looks up is a real query.
// NIMBRA_LARGEROOM_SCREENS names the screens open from the second list on
// ("page,home,conversation", all of them unless it says otherwise).
// NIMBRA_STALL_CLOCK=steady times with the steady clock instead (what the
// user waits, waits on locks included, on an idle machine only).
//
//   build/bench/chatreceive/bench_largeroom [members]
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/ChatEngineBench.h"
#include "bench/support/ChinesePeople.h"
#include "chat/ChatScreens.h"
#include "chat/room/models/RoomInfoModel.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/xmpp/XmppRoom.h"
#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/support/ProsodyServer.h"

namespace nimbra::test {
// The chat server's files go under the bench's own temporary folder.
std::string gBenchRoot;
const std::string& sandboxRoot() { return gBenchRoot; }
}  // namespace nimbra::test

namespace {

constexpr double kItemBudgetMs = 50;
constexpr int kPosts = 20;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_largeroom: %s\n", what.c_str());
  std::exit(1);
}

double mainThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One room "staff" with the demo user and `members` - 1 colleagues
// ("user1" …, as the directory names them).
std::string writeRooms(const std::string& folder, size_t members) {
  nlohmann::json people = nlohmann::json::array({"demo"});
  for (size_t m = 1; m < members; ++m) people.push_back("user" + std::to_string(m));
  nlohmann::json room = {{"id", "staff"},   {"name", "全员|||demo"},    {"subject", ""},
                         {"type", "room"},  {"jointime", "1765500000"}, {"members", people}};
  const std::string path = folder + "/rooms.json";
  std::ofstream(path) << nlohmann::json{{"rooms", nlohmann::json::array({room})}}.dump();
  return path;
}

// The room's information page as the room's record reaches it.
class PageWatch final : public nimbra::im::RoomWatcher {
 public:
  explicit PageWatch(nimbra::chat::RoomInfoModel& model) : model_(model) {}
  void roomChanged() override { model_.roomChanged(); }

 private:
  nimbra::chat::RoomInfoModel& model_;
};

struct Landing {
  double longestMs = 0;
  std::string where;
  size_t over = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const size_t members = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100'000;
  if (!nimbra::test::ProsodyServer::installed()) fail("prosody is not installed (scripts/install-deps)");
  const std::string pattern = nimbra::bench::makeChatBenchHome("largeroom");
  if (pattern.empty()) fail("no temporary folder");
  auto& loop = platform::MainLoop::shared();
  // The directory: "user0" … of every member, in a file of the bench's own.
  const std::string directoryPath = pattern + "/directory.sqlite";
  auto directory = platform::DatabaseQueue::open(directoryPath).valueOr(nullptr);
  if (!directory) fail("no directory database");
  nimbra::QuelorDBUtils::setDatabaseProvider(
      [directory, directoryPath] { return nimbra::DirectoryDatabase{directory, directoryPath, "bench_"}; });
  if (!nimbra::QuelorDBUtils::createTable()) fail("the directory's tables were not made");
  if (!nimbra::QuelorDBUtils::insertDataToHrmResourceText(nimbra::bench::peopleReplyText(static_cast<int>(members))))
    fail("the directory did not take the people");
  Landing* landing = nullptr;
  const char* clock = std::getenv("NIMBRA_STALL_CLOCK");
  const bool steady = clock && std::string(clock) == "steady";
  if (!steady) platform::stallprobe::setClockForTesting(mainThreadCpu);
  platform::stallprobe::setBoundMs(1);
  platform::stallprobe::setSink([&](const platform::stallprobe::Stall& s) {
    if (!landing) return;
    landing->over += s.ms > kItemBudgetMs;
    if (s.ms > landing->longestMs) {
      landing->longestMs = s.ms;
      landing->where = s.kind + " " + s.label;
    }
  });
  int result = 0;
  {
    nimbra::test::ProsodyServer::Options options;
    options.roomsFile = writeRooms(pattern, members);
    nimbra::test::ProsodyServer server(options);
    if (!server.running()) fail("prosody did not start");
    std::string failure;
    Landing first, second, third;
    landing = &first;
    auto chat = nimbra::bench::chatEngineOnline(server, "demo", failure);
    if (!chat) fail(failure);
    auto listed = [&] {
      auto it = chat->idGroupMemberDict.find("staff");
      return it != chat->idGroupMemberDict.end() && it->second.size() == members;
    };
    if (!loop.runUntil(listed, 300)) fail("the room list did not land: " + chat->rooms().roomListFailure);
    (void)loop.runUntil([] { return false; }, 1);

    // The room is a recent chat now, as after its first message.
    nimbra::im::LatelyRow row;
    row.loginid = "staff";
    row.msg = "hello";
    row.msgtime = "2026-12-16 09:00:00";
    row.chatType = "room";
    row.groupName = row.name = "全员";
    row.members = "demo";
    chat->recents().write(row);
    (void)chat->flushStores();

    // The page opens on the room (its first look at the members is not a
    // landing: a person opened it).
    nimbra::chat::RoomInfoModel page(chat);
    {
      auto facts = chat->rooms().facts("staff");
      if (!facts) fail("the room has no record");
      page.setRoom({"staff", facts->groupName, "room", facts->creator, facts->members});
      // Every member has a tile but the user, whom the directory lacks.
      if (page.records().size() != members - 1) fail("the page did not find the members in the directory");
    }
    const char* named = std::getenv("NIMBRA_LARGEROOM_SCREENS");
    const std::string screens = named ? named : "page,home,conversation";
    auto open = [&](const char* screen) { return screens.find(screen) != std::string::npos; };
    auto watch = std::make_shared<PageWatch>(page);
    platform::Subscription watching;
    if (open("page")) watching = chat->watchRoom(page.room().roomId, watch);

    // The chat home in its window, and the room's conversation over it.
    auto window = platform::Window::make(platform::Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();
    auto home = std::make_shared<nimbra::im::PersonListViewController>();
    if (open("home")) home->setChatManager(chat);
    auto nav = platform::NavigationController::withRoot(home);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    {
      auto facts = chat->rooms().facts("staff");
      if (open("conversation"))
        nav->pushViewController(nimbra::chat::makeRoomConversation({"staff@conference.localhost", "room", "demo",
                                                                  facts->groupName, facts->creator, facts->members},
                                                                 home, chat),
                              false);
      window->layoutIfNeeded();
    }
    (void)loop.runUntil([] { return false; }, 1);

    landing = &second;
    chat->rooms().getGrouplistData();
    auto stored = [&] {
      for (const auto& r : chat->recents().latelyArr)
        if (r.loginid == "staff") return r.members.size() > members * 6;
      return false;
    };
    if (!loop.runUntil(stored, 300)) fail("the second list did not reach the room's recent chat");
    (void)loop.runUntil([] { return false; }, 1);

    // The room has posts; the next login joins it anew, and the room
    // replays them while the list lands once more.
    landing = nullptr;
    for (int i = 0; i < kPosts; ++i)
      chat->sendWordContent({"staff@conference.localhost", nimbra::im::kChatRoom}, "post " + std::to_string(i),
                            nimbra::im::getSendTime(), nimbra::im::newMessageId());
    (void)loop.runUntil([] { return false; }, 2);
    (void)chat->flushStores();
    chat->disconnect();
    (void)loop.runUntil([] { return false; }, 0.5);
    landing = &third;
    chat->loginMessgeServicer();
    if (!loop.runUntil([&] { return chat->isLogined; }, 60)) fail("no second login: " + chat->lastFailure);
    int replayed = 0;
    auto counting = chat->xmppStream->addHandler([&](const platform::Stanza& stanza) {
      replayed += stanza.name() == "message" && stanza.from().rfind("staff@conference.", 0) == 0 &&
                  stanza.child("delay", "urn:xmpp:delay");
      return false;
    });
    auto joined = [&] {
      auto it = chat->roomDict.find("staff");
      return it != chat->roomDict.end() && it->second->isJoined() && replayed >= kPosts;
    };
    if (!loop.runUntil(joined, 300))
      fail("the room was not joined again with its posts (" + std::to_string(replayed) + " replayed)");
    (void)loop.runUntil([] { return false; }, 1);
    landing = nullptr;

    const std::string second2 = "second list, open: " + screens;
    const std::string third2 = "next login with 20 posts replayed, open: " + screens;
    for (const auto& [name, l] : {std::pair{"first list", &first}, std::pair{second2.c_str(), &second},
                                  std::pair{third2.c_str(), &third}}) {
      std::printf("room of %zu members, %s: longest main-thread item %.1f ms (budget %.0f, %s clock) %s; %s\n",
                  members, name, l->longestMs, kItemBudgetMs, steady ? "steady" : "CPU", l->over ? "NOT MET" : "met", l->where.c_str());
      if (l->over) result = 1;
    }
    chat->disconnect();
    (void)loop.runUntil([] { return false; }, 0.2);
  }
  platform::stallprobe::setSink({});
  platform::stallprobe::setBoundMs(0);
  platform::stallprobe::setClockForTesting({});
  std::filesystem::remove_all(pattern);
  return result;
}
