// A large organisation's rooms through Prosody: an all-staff room of 6,000
// members and a user in 10,000 rooms are listed and joined while the chat
// stays online (once, more than 5,000 children in one place ended the
// stream at every login), with no main-loop item over its budget (in a
// plain build: a sanitized one says what it saw); a list
// past the client's bounds is refused alone, said in words, and the stream
// goes on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "im/MessageData.h"
#include "platform/base/StallProbe.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/im/ProsodyColleague.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

// The main thread's CPU time: the probe's clock, so that a loaded machine
// does not count other programs' turns as the client's.
double mainThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A rooms file of `rooms` rooms, each with the demo user and `members`
// members more.
std::string writeRooms(size_t rooms, size_t members) {
  nlohmann::json list = nlohmann::json::array();
  for (size_t r = 0; r < rooms; ++r) {
    nlohmann::json people = nlohmann::json::array({"demo"});
    for (size_t m = 1; m < members; ++m) people.push_back("staff" + std::to_string(m));
    list.push_back({{"id", "big" + std::to_string(r)},
                    {"name", "全员" + std::to_string(r) + "|||demo"},
                    {"subject", ""},
                    {"type", r % 2 ? "group" : "room"},
                    {"jointime", "1765500000"},
                    {"members", people}});
  }
  const std::string path = sandboxRoot() + "/rooms.json";
  std::ofstream(path) << nlohmann::json{{"rooms", list}}.dump();
  return path;
}

// No main-loop item longer than this on the main thread's CPU clock.
constexpr double kItemBudgetMs = 50;

struct Case {
  const char* name;
  size_t rooms, members;
  const char* refusal;  // what the refusal says; "" when the list is taken
};

// One Prosody per case: its rooms are made at its start.
class LargeRooms : public ::testing::TestWithParam<Case> {};

TEST_P(LargeRooms, AreListedAndJoinedWhileTheChatStaysOnlineAndOnePastTheBoundsIsRefusedAlone) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  const Case& c = GetParam();
  {
    ProsodyServer::Options options;
    options.roomsFile = writeRooms(c.rooms, c.members);
    ProsodyServer server(options);
    ASSERT_TRUE(server.running());

    std::vector<platform::stallprobe::Stall> stalls;
    platform::stallprobe::setClockForTesting(mainThreadCpu);
    platform::stallprobe::setBoundMs(scaledWait(kItemBudgetMs));
    platform::stallprobe::setSink([&](const platform::stallprobe::Stall& s) { stalls.push_back(s); });
    Colleague demo(server, "demo");
    ASSERT_TRUE(demo.goOnline());
    auto& chat = *demo.chat;
    if (*c.refusal) {
      ASSERT_TRUE(waitFor([&] { return !chat.rooms().roomListFailure.empty(); }, scaledWait(300)));
      EXPECT_NE(chat.rooms().roomListFailure.find(c.refusal), std::string::npos) << chat.rooms().roomListFailure;
      EXPECT_TRUE(chat.rooms().allArr.empty());
    } else {
      ASSERT_TRUE(waitFor([&] { return chat.rooms().allArr.size() == c.rooms; }, scaledWait(300))) << chat.rooms().allArr.size();
      EXPECT_EQ(im::EngineParts::rooms(chat).idGroupMemberDict["big0"].size(), c.members);
      auto joined = [&] {
        size_t n = 0;
        for (const auto& [id, room] : chat.rooms().roomDict) n += room->isJoined();
        return n;
      };
      ASSERT_TRUE(waitFor([&] { return joined() == c.rooms; }, scaledWait(300))) << joined();
      EXPECT_EQ(chat.rooms().roomListFailure, "");
    }
    // Online all along: one stream, never ended.
    EXPECT_TRUE(chat.session().isLogined);
    EXPECT_EQ(chat.session().lastFailure, "");
    // The stream still carries requests and their answers.
    bool answered = false;
    platform::Stanza ping("iq");
    ping.setAttribute("type", "get").setAttribute("to", "localhost");
    ping.addChild("ping", "urn:xmpp:ping");
    chat.session().xmppStream->sendIq(ping, [&](platform::Result<platform::Stanza> r) { answered = r.ok(); });
    EXPECT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(chat.session().xmppStream->ignoredAnswers(), 0u);

    platform::stallprobe::setSink({});
    platform::stallprobe::setBoundMs(0);
    platform::stallprobe::setClockForTesting({});
    // The budget is the plain build's (WaitScale.h: sanitized()).
    for (const auto& s : stalls) {
      if (sanitized())
        std::printf("over the budget, not judged in a sanitized build: %.1f ms %s %s\n", s.ms, s.kind.c_str(),
                    s.label.c_str());
      else
        ADD_FAILURE() << s.ms << " ms " << s.kind << " " << s.label;
    }
    chat.disconnect();
  }
}

INSTANTIATE_TEST_SUITE_P(Organisation, LargeRooms,
                         ::testing::Values(Case{"AllStaffRoomOf6000", 1, 6'000, ""},
                                           Case{"TenThousandRooms", 10'000, 2, ""},
                                           Case{"RoomPastTheBound", 1, 100'001, "more than 100000"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nimbra::test
