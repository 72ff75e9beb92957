// An all-staff room, through Prosody, at 1,000, 10,000 and 100,000 members
// (the most a list may hold): the engine logs in as a user in that one
// room and its list lands; the room is a recent chat of the user. Then,
// once with the directory knowing every member but the user (as an
// organisation's does once synced) and once knowing none of them but the
// last (the first login, before the directory's sync):
//
//   list in the home   a room list lands with the chat home on screen: its
//                      recent chats show the room's composite avatar,
//                      which looks the members up in the directory;
//   page opens         the room's conversation on screen, a tap on its
//                      drawer button opens the room's information page,
//                      until its grid holds every member the directory
//                      knows (the tap itself and every main-loop item);
//   list with the page a room list lands with the page, the conversation
//                      and the chat home open (each list gives the page the
//                      room's record again);
//   back and close     the page left for the conversation, then the
//                      conversation left for the home (the page and its
//                      records go with it).
//
// Then the room holds 20 posts, and a new login joins it anew while the
// room replays them (the page, the conversation and the home open).
//
// The stall probe times every main-loop item (and the taps, which run
// outside the loop) on the main thread's CPU clock (other programs' turns
// on a busy machine do not count); each line prints the longest item with
// where it came from, against a budget of a frame (16 ms). The floor of
// the page's work is the directory's: the page's line also says how long
// the grid took to hold every member known (wall time, the reads off the
// main thread included) against one statement reading every member's
// record in a loop on a connection of its own (prepared once).
// NIMBRA_STALL_CLOCK=steady times with the steady clock instead (what the
// user waits, waits on locks included, on an idle machine only).
//
//   build/bench/chatreceive/bench_largeroom [members …]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/ChatEngineBench.h"
#include "bench/support/ChinesePeople.h"
#include "chat/ChatScreens.h"
#include "chat/conversation/MessageView.h"
#include "chat/room/GroupInfoViewController.h"
#include "chat/room/models/RoomInfoModel.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/support/ProsodyServer.h"

namespace {

using Steady = std::chrono::steady_clock;
using nimbra::bench::fail;
using nimbra::bench::secondsSince;
constexpr double kItemBudgetMs = 16;
constexpr int kPosts = 20;

// The members of the room "staff": the demo user and `members` - 1
// colleagues ("user1" …, as the directory names them).
nlohmann::json roomMembers(size_t members) {
  nlohmann::json people = nlohmann::json::array({"demo"});
  for (size_t m = 1; m < members; ++m) people.push_back("user" + std::to_string(m));
  return people;
}

// What the directory knows of the room's members.
enum class Directory { KnowsAll, KnowsLastOnly };
const char* nameOf(Directory d) {
  return d == Directory::KnowsAll ? "the directory knowing them" : "the directory knowing none but the last";
}

// The directory's people table replaced: "user0" … "user<members-1>" (every
// member but the demo user), or the last member alone.
void fillDirectory(Directory d, size_t members) {
  std::string reply;
  if (d == Directory::KnowsAll) {
    reply = nimbra::bench::peopleReplyText(static_cast<int>(members));
  } else {
    const std::string last = std::to_string(members - 1);
    reply = R"({"timestamp":"2026-03-01 10:00:00","data":[{"ID":1,"Name":"末位","DepartmentID":1,)"
            R"("DepartmentName":"Department 1","SubCompanyID":1,"loginid":"user)" +
            last + R"("}]})";
  }
  if (!nimbra::QuelorDBUtils::insertDataToHrmResourceText(reply)) fail("the directory did not take the people");
}

// The floor of the page's reads: every member's record read by one
// statement prepared once, on a connection of its own (seconds).
double directoryFloor(const std::string& path, const std::vector<std::string>& members) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail("no floor connection");
  const auto start = Steady::now();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT Name,HeaderURL,loginid,SubCompanyName,DepartmentName,resourceid FROM HrmResource "
                         "where loginid = ?",
                         -1, &stmt, nullptr) != SQLITE_OK)
    fail(std::string("the floor's statement: ") + sqlite3_errmsg(db));
  size_t found = 0;
  for (const auto& id : members) {
    sqlite3_bind_text(stmt, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < 6; ++c) (void)sqlite3_column_text(stmt, c);
      ++found;
    }
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  const double s = secondsSince(start);
  sqlite3_close(db);
  if (found == 0) fail("the floor found nobody");
  return s;
}

// Counts the room lists that reached the room's watchers.
class ListCounter final : public nimbra::im::RoomWatcher {
 public:
  void roomChanged() override { ++lists; }
  int lists = 0;
};

struct Landing {
  std::string what;
  double longestMs = 0;
  std::string where;
  size_t over = 0;
  std::string note;
};

Landing& begin(std::vector<Landing>& landings, std::string what) {
  landings.emplace_back();
  landings.back().what = std::move(what);
  return landings.back();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int a = 1; a < argc; ++a) sizes.push_back(static_cast<size_t>(std::max(2, std::atoi(argv[a]))));
  if (sizes.empty()) sizes = {1'000, 10'000, 100'000};
  if (!nimbra::test::ProsodyServer::installed()) fail("prosody is not installed (scripts/install-deps)");
  const std::string pattern = nimbra::bench::makeChatBenchHome("largeroom");
  if (pattern.empty()) fail("no temporary folder");
  auto& loop = platform::MainLoop::shared();
  nimbra::chat::registerRoomPageClasses();
  // The directory, in a file of the bench's own.
  const std::string directoryPath = pattern + "/directory.sqlite";
  auto directory = platform::DatabaseQueue::open(directoryPath).valueOr(nullptr);
  if (!directory) fail("no directory database");
  nimbra::QuelorDBUtils::setDatabaseProvider(
      [directory, directoryPath] { return nimbra::DirectoryDatabase{directory, directoryPath, "bench_"}; });
  if (!nimbra::QuelorDBUtils::createTable()) fail("the directory's tables were not made");

  Landing* landing = nullptr;
  const char* clock = std::getenv("NIMBRA_STALL_CLOCK");
  const bool steady = clock && std::string(clock) == "steady";
  if (!steady) platform::stallprobe::setClockForTesting(nimbra::bench::threadCpu);
  platform::stallprobe::setBoundMs(1);
  platform::stallprobe::setSink([&](const platform::stallprobe::Stall& s) {
    if (!landing) return;
    landing->over += s.ms > kItemBudgetMs;
    if (s.ms > landing->longestMs) {
      landing->longestMs = s.ms;
      landing->where = s.kind + " " + s.label;
    }
  });
  auto settle = [&](double seconds) {
    (void)loop.runUntil([] { return false; }, seconds);
    platform::Animation::finishAll();
    loop.drainMain();
  };

  std::vector<Landing> landings;
  for (const size_t members : sizes) {
    // Each size's chat server keeps its files in a folder of its own.
    nimbra::test::ProsodyServer server(nimbra::bench::staffRoomServer(pattern, members, "room", roomMembers(members)));
    if (!server.running()) fail("prosody did not start");
    std::string failure;
    fillDirectory(Directory::KnowsAll, members);
    auto chat = nimbra::bench::chatEngineOnline(server, "demo", failure);
    if (!chat) fail(failure);
    auto listed = [&] {
      auto it = chat->rooms().idGroupMemberDict.find("staff");
      return it != chat->rooms().idGroupMemberDict.end() && it->second.size() == members;
    };
    if (!loop.runUntil(listed, 300)) fail("the room list did not land: " + chat->rooms().roomListFailure);
    settle(1);
    auto counter = std::make_shared<ListCounter>();
    auto counting = chat->watchRoom("staff", counter);
    auto listLands = [&] {
      const int before = counter->lists;
      chat->getGrouplistData();
      if (!loop.runUntil([&] { return counter->lists > before; }, 300)) fail("a room list did not land");
    };

    // The room is a recent chat now, as after its first message.
    nimbra::im::LatelyRow row;
    row.loginid = "staff";
    row.msg = "hello";
    row.msgtime = "2026-12-16 09:00:00";
    row.chatType = "room";
    row.groupName = row.name = "全员";
    row.members = "demo";
    chat->insertLatelyIntoSqlite(row);
    (void)chat->flushStores();
    listLands();  // the recent chat takes the members
    settle(1);

    auto window = platform::Window::make(platform::Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();
    auto home = std::make_shared<nimbra::im::PersonListViewController>();
    home->setChatManager(chat);
    auto nav = platform::NavigationController::withRoot(home);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    settle(1);
    const auto facts = chat->rooms().facts("staff");
    if (!facts) fail("the room has no record");
    const std::string size = "room of " + std::to_string(members) + " members";

    for (const Directory known : {Directory::KnowsAll, Directory::KnowsLastOnly}) {
      fillDirectory(known, members);
      const double floorS = directoryFloor(directoryPath, facts->members);
      const std::string with = size + ", " + nameOf(known);

      // A room list with the chat home on screen.
      landing = &begin(landings, with + ": a room list lands in the chat home");
      listLands();
      // The composite's reads land too.
      settle(std::max(1.0, 20 * floorS));
      landing = nullptr;

      // The room's conversation, and its page from the drawer button.
      auto conversation = nimbra::chat::makeRoomConversation(
          {"staff@conference.localhost", "room", "demo", facts->groupName, facts->creator, facts->members, 0, false, ""},
          home, chat);
      auto screen = std::dynamic_pointer_cast<nimbra::chat::MessageView>(conversation);
      if (!screen) fail("the room's conversation is no conversation screen");
      nav->pushViewController(conversation, false);
      window->layoutIfNeeded();
      settle(1);
      const size_t expected = known == Directory::KnowsAll ? members - 1 : 1;
      landing = &begin(landings, with + ": the page opens");
      const auto opened = Steady::now();
      {
        platform::stallprobe::Scope step("step", [] { return std::string("tap the drawer button"); });
        screen->rightDrawerButtonPress();
        window->layoutIfNeeded();
      }
      auto page = std::dynamic_pointer_cast<nimbra::chat::GroupInfoViewController>(screen->infoPage());
      if (!page) fail("the drawer opened no room page");
      if (!loop.runUntil([&] { return page->model().records().size() >= expected; }, 600))
        fail("the page's grid never held every member known (" + std::to_string(page->model().records().size()) +
             " of " + std::to_string(expected) + ")");
      const double complete = secondsSince(opened);
      {
        platform::stallprobe::Scope step("step", [] { return std::string("the page laid out"); });
        platform::Animation::finishAll();
        loop.drainMain();
        window->layoutIfNeeded();
      }
      landing = nullptr;
      char note[200];
      std::snprintf(note, sizeof note, "the grid held all %zu known in %.2f s; floor (every record read by one statement) %.3f s",
                    expected, complete, floorS);
      landings.back().note = note;
      if (page->model().records().size() != expected) fail("the page shows people the directory does not know");
      settle(0.5);

      landing = &begin(landings, with + ": a room list lands with the page open");
      listLands();
      settle(1);
      landing = nullptr;

      landing = &begin(landings, with + ": back from the page, then from the conversation");
      {
        platform::stallprobe::Scope step("step", [] { return std::string("back from the page"); });
        page->goMessageVC();
        window->layoutIfNeeded();
      }
      page.reset();
      settle(0.5);
      {
        platform::stallprobe::Scope step("step", [] { return std::string("back from the conversation"); });
        screen->goPersonListVC();
        window->layoutIfNeeded();
      }
      screen.reset();
      conversation.reset();
      settle(1);
      landing = nullptr;
    }

    // The room has posts; the next login joins it anew, and the room
    // replays them while the list lands once more, the page open.
    fillDirectory(Directory::KnowsAll, members);
    auto conversation = nimbra::chat::makeRoomConversation(
        {"staff@conference.localhost", "room", "demo", facts->groupName, facts->creator, facts->members, 0, false, ""},
        home, chat);
    auto screen = std::dynamic_pointer_cast<nimbra::chat::MessageView>(conversation);
    nav->pushViewController(conversation, false);
    window->layoutIfNeeded();
    screen->rightDrawerButtonPress();
    settle(1);
    for (int i = 0; i < kPosts; ++i)
      chat->sendWordContent({"staff@conference.localhost", nimbra::im::kChatRoom}, "post " + std::to_string(i),
                            nimbra::im::getSendTime(), nimbra::im::newMessageId());
    settle(2);
    (void)chat->flushStores();
    chat->disconnect();
    settle(0.5);
    landing = &begin(landings, size + ": the next login with 20 posts replayed, the page open");
    chat->loginMessgeServicer();
    if (!loop.runUntil([&] { return chat->session().isLogined; }, 60)) fail("no second login: " + chat->session().lastFailure);
    int replayed = 0;
    auto replays = chat->session().xmppStream->addHandler([&](const platform::Stanza& stanza) {
      replayed += stanza.name() == "message" && stanza.from().rfind("staff@conference.", 0) == 0 &&
                  stanza.child("delay", "urn:xmpp:delay");
      return false;
    });
    auto joined = [&] {
      auto it = chat->rooms().roomDict.find("staff");
      return it != chat->rooms().roomDict.end() && it->second->isJoined() && replayed >= kPosts;
    };
    if (!loop.runUntil(joined, 300))
      fail("the room was not joined again with its posts (" + std::to_string(replayed) + " replayed)");
    settle(1);
    landing = nullptr;
    nav->popToRootViewController(false);
    screen.reset();
    conversation.reset();
    settle(0.5);
    chat->disconnect();
    settle(0.2);
    window.reset();
    nav.reset();
    home.reset();
    settle(0.2);
  }
  platform::stallprobe::setSink({});
  platform::stallprobe::setBoundMs(0);
  platform::stallprobe::setClockForTesting({});

  int result = 0;
  std::printf("\n");
  for (const Landing& l : landings) {
    std::printf("%s: longest main-thread item %.1f ms (budget %.0f, %s clock) %s; %s\n", l.what.c_str(), l.longestMs,
                kItemBudgetMs, steady ? "steady" : "CPU", l.over ? "NOT MET" : "met", l.where.c_str());
    if (!l.note.empty()) std::printf("  %s\n", l.note.c_str());
    if (l.over) result = 1;
  }
  nimbra::bench::printLoadAtEnd();
  std::printf("verdict: %s\n", result ? "a line missed its budget" : "every line met its budget");
  std::filesystem::remove_all(pattern);
  return result;
}
