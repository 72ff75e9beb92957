// Rooms reaching their people on Prosody: three demo users' chat engines
// on loopback. A group one of them makes reaches the members online at
// once (listed, joined, its first text stored), a member added later the
// same way, and a member offline at his next login. A rename ends with
// the room's echo or its refusal, a file deletion with its answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/im/ProsodyColleague.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/RecordLog.h"
#include "tests/support/RoomFiles.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

class RoomsOnProsody : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(server->running());
  }
  // Online, and in the demo group (all three are its members): its first
  // room list is taken.
  static bool settled(Colleague& c) {
    return waitFor([&] { return joined(c, "demogroup"); });
  }
  static bool joined(Colleague& c, const std::string& room) {
    auto it = c.chat->roomDict.find(room);
    return it != c.chat->roomDict.end() && it->second->isJoined();
  }
  static bool inGroups(Colleague& c, const std::string& room) {
    return std::any_of(c.chat->groupArr.begin(), c.chat->groupArr.end(),
                       [&](const im::RoomRecord& r) { return r.id == room; });
  }
  static bool stored(const RecordLog& log, const std::string& room, const std::string& text) {
    return std::any_of(log.records().begin(), log.records().end(), [&](const im::MessageRecord& r) {
      return r.loginid == room && r.msg && *r.msg == text;
    });
  }
  void say(Colleague& who, const std::string& room, const std::string& text) {
    who.chat->sendWordContent({room + "@conference.localhost", im::kChatGroup}, text, im::getSendTime(), im::newMessageId());
  }
  std::unique_ptr<ProsodyServer> server;
};

TEST_F(RoomsOnProsody, ANewGroupAndALaterAdditionReachTheOnlineMembersAtOnce) {
  Colleague demo(*server, "demo"), token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_TRUE(demo.goOnline() && token.goOnline() && dynamic.goOnline());
  ASSERT_TRUE(settled(demo) && settled(token) && settled(dynamic));
  RecordLog tokenLog(*token.chat), dynamicLog(*dynamic.chat);

  // A group with both online: each has it, joined, with its first text,
  // without logging in again.
  const std::string group = makeGroup(demo, {"token", "dynamic"}, "周报");
  ASSERT_FALSE(group.empty());
  say(demo, group, "第一句");
  EXPECT_TRUE(waitFor([&] { return inGroups(token, group) && inGroups(dynamic, group); }))
      << "the new group never reached its online members";
  EXPECT_TRUE(waitFor([&] { return joined(token, group) && joined(dynamic, group); }));
  EXPECT_TRUE(waitFor([&] { return stored(tokenLog, group, "第一句") && stored(dynamicLog, group, "第一句"); }));

  // A group of demo and token, then dynamic added: he has it at once, with
  // what was said before he came.
  const std::string later = makeGroup(demo, {"token"}, "午餐");
  say(demo, later, "十二点");
  ASSERT_TRUE(waitFor([&] { return stored(tokenLog, later, "十二点"); }));
  EXPECT_FALSE(inGroups(dynamic, later));
  bool added = false;
  ASSERT_TRUE(demo.chat->addGroupLeaguers({"demo", "token", "dynamic"}, later,
                                          [&](platform::Result<void> outcome) { added = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return added; }));
  EXPECT_TRUE(waitFor([&] { return inGroups(dynamic, later) && joined(dynamic, later); }))
      << "the member added never heard of the group";
  EXPECT_TRUE(waitFor([&] { return stored(dynamicLog, later, "十二点"); }));
  demo.chat->disconnect();
  token.chat->disconnect();
  dynamic.chat->disconnect();
}

TEST_F(RoomsOnProsody, AMemberOfflineFindsTheGroupAndItsTextsAtHisNextLogin) {
  Colleague demo(*server, "demo"), token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_TRUE(demo.goOnline() && token.goOnline());
  ASSERT_TRUE(settled(demo) && settled(token));
  RecordLog dynamicLog(*dynamic.chat);
  std::vector<std::string> acknowledged;
  auto following = demo.chat->followRecords(
      {.finished = [&](const std::string& table, const std::string&) { acknowledged.push_back(table); }});

  const std::string group = makeGroup(demo, {"token", "dynamic"}, "月会");
  say(demo, group, "下周一");
  // The room has the text (the server acknowledged it) before he comes.
  ASSERT_TRUE(waitFor([&] {
    return std::find(acknowledged.begin(), acknowledged.end(), im::ChatStores::tableId(group, im::kChatGroup)) !=
           acknowledged.end();
  }));

  ASSERT_TRUE(dynamic.goOnline());
  EXPECT_TRUE(waitFor([&] { return inGroups(dynamic, group) && joined(dynamic, group); }));
  EXPECT_TRUE(waitFor([&] { return stored(dynamicLog, group, "下周一"); }));
  demo.chat->disconnect();
  token.chat->disconnect();
  dynamic.chat->disconnect();
}

// A rename was done once sent, whatever the room said. The room's echo of
// the name ends it (and the room's record has the name); a group its
// creator dissolved meanwhile refuses a member's rename, which ends with
// the room's words.
TEST_F(RoomsOnProsody, ARenameEndsWithTheRoomsEchoOrItsRefusal) {
  Colleague demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(demo.goOnline() && token.goOnline());
  ASSERT_TRUE(settled(demo) && settled(token));
  const std::string group = makeGroup(demo, {"token"}, "周报");
  ASSERT_FALSE(group.empty());
  ASSERT_TRUE(waitFor([&] { return joined(token, group); }));

  std::vector<std::string> ends;
  auto ended = [&](const std::string& tag) {
    return [&ends, tag](platform::Result<void> outcome) {
      ends.push_back(tag + " " + (outcome ? std::string("done") : outcome.error().message()));
    };
  };
  ASSERT_TRUE(demo.chat->changeRoomName("新周报", group, ended("demo")));
  ASSERT_TRUE(waitFor([&] { return !ends.empty(); }));
  EXPECT_EQ(ends, std::vector<std::string>{"demo done"});
  EXPECT_EQ(demo.chat->rooms().facts(group)->groupName, "新周报");

  bool dissolved = false;
  ASSERT_TRUE(demo.chat->destroyRoom(group, [&](platform::Result<void> outcome) { dissolved = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return dissolved; }));
  ends.clear();
  ASSERT_TRUE(token.chat->changeRoomName("旧群新名", group, ended("token")));
  ASSERT_TRUE(waitFor([&] { return !ends.empty(); }));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].rfind("token ", 0), 0u);
  EXPECT_NE(ends[0], "token done");
  EXPECT_NE(ends[0].find("gone"), std::string::npos) << ends[0];
  EXPECT_EQ(token.chat->rooms().changesInFlight(), 0u);
  demo.chat->disconnect();
  token.chat->disconnect();
}

// A file deletion was a notice: a refusal was never told. Two members
// delete the same file: the first is done, the second refused with the
// server's words, each on its own request.
TEST_F(RoomsOnProsody, ADeletionEndsWithItsOwnAnswerAndASecondOfTheSameFileIsRefused) {
  Colleague demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(demo.goOnline() && token.goOnline());
  ASSERT_TRUE(settled(demo) && settled(token));
  {
    std::ofstream files(roomFilesPath(), std::ios::trunc);
    files << R"({"files":[{"roomid":"demogroup","fileid":"F1","filename":"a.png","filesize":"1KB",)"
             R"("createtime":"2026-12-16 09:00","loginid":"demo","fileuploadername":"演示"}]})";
  }
  std::vector<std::string> ends;
  auto ended = [&](const std::string& tag) {
    return [&ends, tag](platform::Result<void> outcome) {
      ends.push_back(tag + " " + (outcome ? std::string("done") : outcome.error().message()));
    };
  };
  ASSERT_TRUE(demo.chat->deleteGroupFile("F1", "demogroup", ended("demo")));
  ASSERT_TRUE(waitFor([&] { return ends.size() == 1; }));
  ASSERT_TRUE(token.chat->deleteGroupFile("F1", "demogroup", ended("token")));
  ASSERT_TRUE(waitFor([&] { return ends.size() == 2; }));
  EXPECT_EQ(ends[0], "demo done");
  EXPECT_EQ(ends[1].rfind("token ", 0), 0u);
  EXPECT_NE(ends[1].find("item-not-found"), std::string::npos) << ends[1];
  EXPECT_EQ(token.chat->rooms().changesInFlight(), 0u);
  demo.chat->disconnect();
  token.chat->disconnect();
}

}  // namespace
}  // namespace nimbra::test
