// Members taken out of an all-staff group, through Prosody, at 10,000 and
// 100,000 members: the group's creator (on a standard client) takes 50 of
// them out at once, while a member's engine is online in the group. Then:
//
//   lists asked        how many whole room lists the member's engine asked
//                      for the removals, his own next one aside (budget:
//                      none; a whole list is asked once per login and once
//                      per explicit refresh, and the room's own word on its
//                      members changes its record);
//   the next list      how long a room list the member asks for as the
//                      last removal is answered takes to land (wall time,
//                      until every list his engine has asked has ended),
//                      against the same list asked before the removals
//                      with nothing else under way (budget: twice that);
//   members            his engine's record of the group has the 50 out.
//
// Each line prints its figure, its budget and its verdict.
//
//   build/bench/chatreceive/bench_roomremovals [members …]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/ChatEngineBench.h"
#include "im/ChatNamespace.h"
#include "im/MessageData.h"
#include "platform/base/RunLoop.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/support/ProsodyServer.h"

namespace {

using Steady = std::chrono::steady_clock;
using nimbra::bench::fail;
using nimbra::bench::secondsSince;
constexpr int kRemovals = 50;
constexpr double kNextListBudget = 2.0;  // times the quiet list

// The members of the group "staff": demo, token and `members` - 2
// colleagues ("user1" …).
nlohmann::json groupMembers(size_t members) {
  nlohmann::json people = nlohmann::json::array({"demo", "token"});
  for (size_t m = 1; m + 2 <= members; ++m) people.push_back("user" + std::to_string(m));
  return people;
}

struct Line {
  std::string what;
  std::string figure;
  bool met = true;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int a = 1; a < argc; ++a) sizes.push_back(static_cast<size_t>(std::max(kRemovals + 3, std::atoi(argv[a]))));
  if (sizes.empty()) sizes = {10'000, 100'000};
  if (!nimbra::test::ProsodyServer::installed()) fail("prosody is not installed (scripts/install-deps)");
  const std::string pattern = nimbra::bench::makeChatBenchHome("roomremovals");
  if (pattern.empty()) fail("no temporary folder");
  auto& loop = platform::MainLoop::shared();
  std::vector<Line> lines;

  for (const size_t members : sizes) {
    nimbra::test::ProsodyServer server(nimbra::bench::staffRoomServer(pattern, members, "group", groupMembers(members)));
    if (!server.running()) fail("prosody did not start");
    std::string failure;
    auto member = nimbra::bench::chatEngineOnline(server, "token", failure);
    if (!member) fail(failure);
    const auto& rooms = member->rooms();
    auto held = [&](size_t count) {
      auto it = rooms.idGroupMemberDict.find("staff");
      auto room = rooms.roomDict.find("staff");
      return it != rooms.idGroupMemberDict.end() && it->second.size() == count && room != rooms.roomDict.end() &&
             room->second->isJoined();
    };
    if (!loop.runUntil([&] { return held(members); }, 600)) fail("the member never held the group");
    (void)loop.runUntil([] { return false; }, 1);
    // Every list asked has ended (taken, or refused or lost: one that times
    // out behind the others has ended too).
    auto allAnswered = [&] { return rooms.roomListsEnded() >= rooms.roomListsAsked(); };
    auto timedList = [&] {
      const auto start = Steady::now();
      member->getGrouplistData();
      if (!loop.runUntil(allAnswered, 900)) fail("a room list never landed");
      return secondsSince(start);
    };
    const double quiet = timedList();
    const size_t askedBefore = rooms.roomListsAsked();

    // The creator takes 50 out at once, from a standard client.
    auto config = server.config("demo");
    config.jid = *platform::Jid::make("demo", server.domain(), "laptop");
    platform::XmppClient creator;
    if (!creator.connect(config) || !loop.runUntil([&] { return creator.isOnline(); }, 60))
      fail("the creator's client did not come online");
    int answered = 0, refused = 0;
    for (int i = 1; i <= kRemovals; ++i) {
      platform::Stanza iq("iq");
      iq.setAttribute("type", "set");
      iq.setAttribute("to", server.domain());
      xmlNodePtr query = iq.addChild("query", std::string(nimbra::im::kRoomAdminNamespace) + "#removeuser");
      iq.addTextChild("roomid", "staff", {}, query);
      iq.addTextChild("loginid", "user" + std::to_string(i), {}, query);
      creator.sendIq(iq, [&](platform::Result<platform::Stanza> reply) {
        ++answered;
        refused += !reply.ok();
      }, 600);
    }
    if (!loop.runUntil([&] { return answered == kRemovals; }, 900)) fail("the removals were not all answered");
    if (refused) fail(std::to_string(refused) + " removals were refused");
    // The member asks for his list as the last removal is answered: it
    // lands behind whatever the removals set off.
    const auto removed = Steady::now();
    const size_t takenBefore = rooms.roomListsTaken();
    const double next = timedList();
    const bool nextTaken = rooms.roomListsTaken() > takenBefore;
    const bool followed = loop.runUntil([&] { return held(members - kRemovals) && allAnswered(); }, 900);
    const double reached = secondsSince(removed);
    const size_t asked = rooms.roomListsAsked() - askedBefore - 1;
    creator.disconnect();
    member->disconnect();
    (void)loop.runUntil([] { return false; }, 0.5);

    const std::string size = "group of " + std::to_string(members) + " members, " + std::to_string(kRemovals) +
                             " taken out at once";
    char figure[200];
    std::snprintf(figure, sizeof figure, "%zu whole room lists asked (budget 0)", asked);
    lines.push_back({size + ": lists asked", figure, asked == 0});
    std::snprintf(figure, sizeof figure, "%.2f s, %.1f× the quiet list's %.2f s (budget %.0f×)%s", next, next / quiet,
                  quiet, kNextListBudget, nextTaken ? "" : ", and it never came (timed out)");
    lines.push_back({size + ": the next list", figure, nextTaken && next <= kNextListBudget * quiet});
    std::snprintf(figure, sizeof figure, "%s, %.2f s after the last removal's answer",
                  followed ? "all out" : "NOT all out", reached);
    lines.push_back({size + ": the member's record", figure, followed});
  }

  int result = 0;
  std::printf("\n");
  for (const Line& l : lines) {
    std::printf("%s: %s %s\n", l.what.c_str(), l.figure.c_str(), l.met ? "met" : "NOT MET");
    if (!l.met) result = 1;
  }
  nimbra::bench::printLoadAtEnd();
  std::printf("verdict: %s\n", result ? "a line missed its budget" : "every line met its budget");
  std::filesystem::remove_all(pattern);
  return result;
}
