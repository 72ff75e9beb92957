// Unread counts count messages, not their deliveries, against Prosody on
// loopback: a room replays its history at every join and the server hands
// over again what it held, and none of that is counted twice, whichever
// account of the home was on in between.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "im/ChatStores.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/im/ProsodyColleague.h"
#include "tests/support/EngineParts.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

class UnreadOnProsody : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(server->running());
  }

  static bool inGroup(Colleague& c) {
    auto it = c.chat->rooms().roomDict.find("demogroup");
    return it != c.chat->rooms().roomDict.end() && it->second->isJoined();
  }
  // Everything the server sent `who` before a ping's answer has reached
  // the engine, and its writes landed.
  bool settled(Colleague& who) {
    if (!serverRoundTrip(*who.chat->session().xmppStream, server->domain())) return false;
    if (!who.chat->flushStores()) return false;
    platform::MainLoop::shared().drainMain();
    return true;
  }
  // `who` logs in as `login` on the same home and joins its group: after a
  // logout (the engine let go of the account), or at once, as a new home's
  // login does.
  void logInAs(Colleague& who, const std::string& login, bool loggedOut = true) {
    if (loggedOut) who.chat->disconnect();
    who.login = login;
    ASSERT_TRUE(who.goOnline());
    ASSERT_TRUE(waitFor([&] { return inGroup(who); }));
    ASSERT_TRUE(settled(who));
  }
  // The counts of the group and of the colleague's chat, as the engine
  // holds them and as its file keeps them: "group/single (file group/single)".
  static std::string counts(Colleague& who) {
    auto& recents = im::EngineParts::recents(*who.chat);
    std::string held = std::to_string(recents.idUnreadDict["demogroup"]) + "/" +
                       std::to_string(recents.idUnreadDict["token"]);
    std::string stored;
    if (auto queue = platform::DatabaseQueue::open(
            im::EngineParts::stores(*who.chat).pathForReading(im::ChatStores::Store::Lately)).valueOr(nullptr))
      queue->inDatabase([&](platform::Db& db) {
        for (const char* id : {"demogroup", "token"}) {
          auto found = db.scalar("SELECT unreadCount FROM Lately WHERE loginid = ?", {platform::SqlValue(id)});
          stored += (stored.empty() ? "" : "/") + (found && !found->isNull() ? found->toText() : "none");
        }
      });
    return held + " (file " + stored + ")";
  }

  std::unique_ptr<ProsodyServer> server;
};

// Two texts in the group and one to the user, unread; then another user
// of the home logs in and out, and the first comes back: the group's
// history replayed at his join is what he had, and the counts stay, in the
// file and in the lists the chat home reads. (After a switch and back the
// lists still held the other user's chats, and their counts, until
// something changed.)
TEST_F(UnreadOnProsody, ASwitchAndBackLeavesEveryCountAsItWas) {
  Colleague home(*server, "demo"), li(*server, "token");
  ASSERT_TRUE(home.goOnline() && li.goOnline());
  ASSERT_TRUE(waitFor([&] { return inGroup(home) && inGroup(li); }));
  const im::ConversationAddress group{"demogroup@conference.localhost", im::kChatGroup};
  for (const char* text : {"一", "二"}) li.chat->sendWordContent(group, text, im::getSendTime(), im::newMessageId());
  li.chat->sendWordContent({home.chat->session().myJID, im::kChatSingle}, "单", im::getSendTime(), im::newMessageId());
  ASSERT_TRUE(serverRoundTrip(*li.chat->session().xmppStream, server->domain()));
  ASSERT_TRUE(waitFor([&] { return im::EngineParts::recents(*home.chat).idUnreadDict["token"] == 1; }));
  ASSERT_TRUE(settled(home));
  const std::string before = counts(home);
  ASSERT_EQ(before, "2/1 (file 2/1)");

  // The same user again: the history replays, nothing new.
  logInAs(home, "demo");
  EXPECT_EQ(counts(home), before) << "a login again";
  // Another user of the home (also in the group, whose history he gets),
  // then the first again: after a logout, and as a new login at once.
  for (const bool loggedOut : {true, false}) {
    SCOPED_TRACE(loggedOut ? "after a logout" : "a login at once");
    logInAs(home, "dynamic", loggedOut);
    EXPECT_EQ(counts(home), "2/0 (file 2/none)") << "the other user's own";
    logInAs(home, "demo", loggedOut);
    EXPECT_EQ(counts(home), before) << "switch and back";
  }
  // And what is new after all that is counted, once.
  li.chat->sendWordContent(group, "三", im::getSendTime(), im::newMessageId());
  ASSERT_TRUE(serverRoundTrip(*li.chat->session().xmppStream, server->domain()));
  ASSERT_TRUE(waitFor([&] { return im::EngineParts::recents(*home.chat).idUnreadDict["demogroup"] >= 3; }));
  ASSERT_TRUE(settled(home));
  EXPECT_EQ(counts(home), "3/1 (file 3/1)");
  home.chat->disconnect();
  li.chat->disconnect();
}

}  // namespace
}  // namespace nimbra::test
