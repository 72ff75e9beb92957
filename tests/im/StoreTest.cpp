// The recent-chat store: where the chat stores live for a server and a
// login, the flat file of an older client, and the recent-chat rows with
// their unread counts.
#include <gtest/gtest.h>

#include "content/MessageChatStore.h"
#include "platform/base/NotificationCenter.h"
#include "tests/support/ChatFixture.h"
#include "tests/support/RecordLog.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

namespace fs = platform::fs;
using im::LatelyRow;

TEST_F(ChatTest, StoresLiveUnderTheServersAndTheLoginsFolders) {
  struct Case {
    const char *protocol, *host, *port, *context, *login, *folder;
  };
  const Case cases[] = {
      {"https", "oa.example.cn", "", "ctx", "wang", "https_oa_example_cn__ctx/wang"},
      {"http", "10.0.0.5", "8080", "", "li", "http_10_0_0_5_8080_/li"},
      {"http", "oa", "", "", "王五", "http_oa__/王五"},
  };
  auto& data = Session::current();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    data.settings().setServerProtocol(c.protocol);
    data.settings().setServerIP(c.host);
    data.settings().setServerPort(c.port);
    data.settings().setServerContext(c.context);
    data.login().setLoginID(c.login);
    const std::string base = fs::join(fs::join(fs::documentsDir(), "messager"), c.folder);
    EXPECT_EQ(chat->latelySqlitePath(), fs::join(base, "Lately/message.sqlite"));
    EXPECT_EQ(chat->messageSqlitePath(), fs::join(base, "log/message.sqlite"));
    EXPECT_EQ(chat->photosSqlitePath(), fs::join(base, "photo/message.sqlite"));
    EXPECT_TRUE(fs::isDirectory(fs::join(base, "photo")));
  }
  // Without a login there is no store, and nothing is written.
  data.login().setLoginID("");
  EXPECT_EQ(chat->latelySqlitePath(), "");
  receiveText("li", "lost", "2026-03-01 10:00:00");
  EXPECT_EQ(chat->checkAllunreadCount(), "0");
  EXPECT_TRUE(chat->recents().latelyArr.empty());
}

class LegacyFile : public ChatTest {
 protected:
  std::string legacy() const { return fs::join(fs::documentsDir(), "httpsoapointexamplepointcnctxctxmessage.sqlite"); }
  // A flat file holding a recent chat of "zhao".
  void writeLegacy() {
    auto queue = platform::DatabaseQueue::open(legacy()).valueOr(nullptr);
    ASSERT_TRUE(queue);
    ASSERT_TRUE(queue->inTransaction([](platform::Db& db) {
      return db.execute("CREATE TABLE Lately (loginid VARCHAR(64), msg VARCHAR(512), messagerurl varchar(512), "
                        "msgtime VARCHAR(64), unreadCount VARCHAR(64), resource VARCHAR(64), chatType VARCHAR(64), "
                        "creator VARCHAR(64), members VARCHAR(512), groupName VARCHAR(64), name VARCHAR(64))") &&
             db.execute("INSERT INTO Lately (loginid, msg, msgtime, unreadCount, chatType, name) VALUES "
                        "('zhao', 'from before', '2026-01-01 08:00:00', '2', 'single', '赵三')");
    }));
    queue->close();
  }
  std::vector<std::string> loginsIn(const std::string& path) {
    return rows(path, "SELECT loginid || ':' || unreadCount FROM Lately ORDER BY msgtime");
  }
};

TEST_F(LegacyFile, MovesIntoTheFirstStoreAskedAndTheOthersFindTheirOwn) {
  ASSERT_NO_FATAL_FAILURE(writeLegacy());
  const std::string lately = fs::join(storeFolder(), "Lately/message.sqlite");
  EXPECT_EQ(chat->latelySqlitePath(), lately);
  EXPECT_FALSE(fs::exists(legacy()));
  EXPECT_EQ(loginsIn(lately), std::vector<std::string>{"zhao:2"});
  EXPECT_EQ(chat->messageSqlitePath(), fs::join(storeFolder(), "log/message.sqlite"));
  EXPECT_EQ(chat->photosSqlitePath(), fs::join(storeFolder(), "photo/message.sqlite"));
  EXPECT_FALSE(fs::exists(fs::join(storeFolder(), "log/message.sqlite")));
  // The module conversations share the rule: the file is gone for them too.
  Session::current().login().setResultServerCurrentId("7");
  EXPECT_EQ(MessageChatStore::messageSqlitePath(),
            fs::join(fs::documentsDir(), "messager/https_oa_example_cn__ctx/7/log/message.sqlite"));
  chat->loadLatelyPersonList();
  EXPECT_EQ(chat->checkAllunreadCount(), "2");
}

TEST_F(LegacyFile, AStoreInPlaceStaysTheStoreAndTheFlatFileIsLeft) {
  receiveText("li", "new", "2026-03-01 10:00:00");
  ASSERT_NO_FATAL_FAILURE(writeLegacy());
  const std::string lately = fs::join(storeFolder(), "Lately/message.sqlite");
  EXPECT_EQ(chat->latelySqlitePath(), lately);
  EXPECT_TRUE(fs::exists(legacy()));
  EXPECT_EQ(loginsIn(lately), std::vector<std::string>{"li:1"});
  EXPECT_EQ(loginsIn(legacy()), std::vector<std::string>{"zhao:2"});
}

// A flat file that cannot be moved yet (the login's folder cannot be made)
// is the store where it lies: what is written lands in it and moves with it
// later. (Its writes went to a temporary database and were lost.)
TEST_F(LegacyFile, AFileThatCannotMoveIsUsedInPlaceAndNothingIsLost) {
  ASSERT_NO_FATAL_FAILURE(writeLegacy());
  const std::string blocker = storeFolder();
  ASSERT_TRUE(fs::writeFileAtomic(blocker, std::string("not a folder")));
  EXPECT_EQ(chat->latelySqlitePath(), legacy());
  EXPECT_EQ(chat->messageSqlitePath(), legacy());

  receiveText("li", "kept", "2026-03-01 10:00:00");
  EXPECT_EQ(loginsIn(legacy()), (std::vector<std::string>{"zhao:2", "li:1"}));
  EXPECT_EQ(rows(legacy(), "SELECT msg FROM detailli"), std::vector<std::string>{"kept"});
  EXPECT_EQ(chat->checkAllunreadCount(), "3");

  ASSERT_TRUE(fs::remove(blocker));
  const std::string lately = fs::join(storeFolder(), "Lately/message.sqlite");
  EXPECT_EQ(chat->latelySqlitePath(), lately);
  EXPECT_FALSE(fs::exists(legacy()));
  EXPECT_EQ(loginsIn(lately), (std::vector<std::string>{"zhao:2", "li:1"}));
}

// ---------------------------------------------------------------------------
// Recent chats

// -1: no entry.
int64_t unreadOf(const im::MessageData& chat, const std::string& login) {
  auto it = chat.recents().idUnreadDict.find(login);
  return it == chat.recents().idUnreadDict.end() ? -1 : it->second;
}

TEST_F(ChatTest, UnreadCountsFollowWhereTheUserIs) {
  struct Case {
    const char* what;
    bool own;
    bool open;       // the message's conversation is the open one
    bool homeShown;  // the chat home is on screen
    int64_t after;
  };
  // Each case starts from one unread message of "li".
  const Case cases[] = {
      {"received elsewhere", false, false, false, 2},
      {"received in the open conversation", false, true, false, 1},
      {"received while the chat home shows", false, true, true, 2},
      {"own, conversation open", true, true, false, 1},
      // The user's own messages never count (they did while the home showed).
      {"own, chat home showing", true, true, true, 1},
      {"own, forwarded from elsewhere", true, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chat = std::make_shared<im::MessageData>();
    ASSERT_TRUE(fs::remove(fs::join(fs::documentsDir(), "messager")));
    open("zhao");
    receiveText("li", "first", "2026-03-01 10:00:00");
    ASSERT_EQ(unreadOf(*chat, "li"), 1);

    open(c.open ? "li" : "zhao");
    chat->chatHomeShown(c.homeShown);
    if (c.own) {
      chat->recordRecentChat(
          {.loginId = "li", .chatType = im::kChatSingle, .message = "mine", .msgTime = "2026-03-01 10:01:00"});
    } else {
      chat->receive(received("li", "again", "2026-03-01 10:01:00"));
    }
    EXPECT_EQ(unreadOf(*chat, "li"), c.after);
    // The file keeps the count as its decimal text.
    EXPECT_EQ(rows(chat->latelySqlitePath(), "SELECT unreadCount FROM Lately WHERE loginid = 'li'"),
              std::vector<std::string>{std::to_string(c.after)});
  }
}

TEST_F(ChatTest, MarkingReadAndTheTotal) {
  int badges = 0;
  auto observing = platform::NotificationCenter::defaultCenter().observe(
      im::notification::kAddBadgeView, [&](const platform::Notification&) { ++badges; });
  receiveText("li", "one", "2026-03-01 10:00:00");
  receiveText("li", "two", "2026-03-01 10:01:00");
  receiveText("zhao", "three", "2026-03-01 10:02:00");
  EXPECT_EQ(badges, 3);
  EXPECT_EQ(chat->checkAllunreadCount(), "3");
  // Newest first; the names oldest first.
  ASSERT_EQ(chat->recents().latelyArr.size(), 2u);
  EXPECT_EQ(chat->recents().latelyArr[0].loginid, "zhao");
  EXPECT_EQ(chat->recents().nameArr, (std::vector<std::string>{"李二", "赵三"}));

  chat->checkUnreadCount("li");
  EXPECT_EQ(unreadOf(*chat, "li"), 0);
  EXPECT_EQ(chat->checkAllunreadCount(), "1");
  EXPECT_EQ(badges, 4);
  // Already read: nothing is written.
  chat->checkUnreadCount("li");
  EXPECT_EQ(badges, 4);
  // Another chat manager (the next start) reads the same store.
  auto later = std::make_shared<im::MessageData>();
  later->loadLatelyPersonList();
  EXPECT_EQ(later->recents().latelyArr, chat->recents().latelyArr);
  EXPECT_EQ(later->checkAllunreadCount(), "1");
}

TEST_F(ChatTest, RecentChatRowsAsTheListShowsThem) {
  // A received code shows by its name; an apostrophe is text like any other.
  receiveText("li", " /shl it's done ", "2026-03-01 10:00:00");
  ASSERT_EQ(chat->recents().latelyArr.size(), 1u);
  LatelyRow li = chat->recents().latelyArr[0];
  EXPECT_EQ(li.msg, "[胜利] it's done");
  EXPECT_EQ(li.name, "李二");
  EXPECT_EQ(li.messagerurl, "/h/li.png");
  EXPECT_EQ(li.msgtime, "2026-03-01 10:00:00");
  EXPECT_EQ(li.chatType, "single");

  // An own text is stored as the sender gave it.
  open("li");
  conversation->recordRecent({.message = "/tp 'quoted'", .msgTime = "2026-03-01 10:05:00"});
  EXPECT_EQ(chat->recents().latelyArr[0].msg, "/tp 'quoted'");
  EXPECT_EQ(chat->recents().latelyArr.size(), 1u);

  // A broadcast: one row for every notice, with its last sender's name.
  auto notice = received("zhao", "notice", "2026-03-01 11:00:00");
  notice.kind = im::MessageKind::Notice;
  chat->receive(notice);
  ASSERT_EQ(chat->recents().latelyArr.size(), 2u);
  const LatelyRow broadcast = chat->recents().latelyArr[0];
  EXPECT_EQ(broadcast.loginid, "广播");
  EXPECT_EQ(broadcast.name, "广播");
  EXPECT_EQ(broadcast.chatType, "广播");
  EXPECT_EQ(broadcast.resource, "赵三");

  // An unknown sender: names and pictures stay empty.
  receiveText("nobody", "hi", "2026-03-01 12:00:00");
  EXPECT_EQ(chat->recents().latelyArr[0].name, "");
  EXPECT_EQ(chat->recents().latelyArr[0].messagerurl, "");
}

}  // namespace
// A row's writer is named from the directory only when the message names
// one: a one-to-one message has none, and a directory that lists people
// without an account (an empty login id) must not lend one of them. The
// message's record names the same person as its recent chat, each from
// the one directory read the two share.
TEST_F(ChatTest, ARowNamesItsWriterOnlyWhenTheMessageNamesOne) {
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(platform::Value::parse(R"({"timestamp": "2", "data": [
    {"ID": 1, "Name": "王一", "PYName": "wy", "loginid": "wang", "HeaderURL": "/h/wang.png"},
    {"ID": 2, "Name": "李二", "PYName": "le", "loginid": "li", "HeaderURL": "/h/li.png"},
    {"ID": 3, "Name": "赵三", "PYName": "zs", "loginid": "zhao", "HeaderURL": "/h/zhao.png"},
    {"ID": 5, "Name": "无账号", "PYName": "wzh", "loginid": ""}]})")));
  struct Case {
    const char* what;
    im::ReceivedMessage message;
    // The recent chat's row: its writer, title and avatar.
    const char* resource;
    const char* title;
    const char* avatar;
    // The record: its sender's name and picture.
    const char* recordName;
    const char* recordPicture;
  };
  auto nick = received("demoroom", "hi", "2026-03-01 10:03:00", im::kChatRoom);
  nick.senderNick = "访客";
  nick.groupName = "演示群";
  auto room = received("teamroom", "hi", "2026-03-01 10:01:00", im::kChatRoom, "zhao");
  room.groupName = "开发组";
  auto notice = received("wang", "通知", "2026-03-01 10:04:00");
  notice.kind = im::MessageKind::Notice;
  const std::vector<Case> cases = {
      {"one to one", received("li", "hi", "2026-03-01 10:00:00"), "", "李二", "/h/li.png", "李二", "/h/li.png"},
      {"a room writer the directory knows", room, "赵三", "开发组", "", "赵三", "/h/zhao.png"},
      {"a room writer the room names by nickname only", nick, "访客", "演示群", "", "访客", ""},
      {"a broadcast notice", notice, "王一", im::kChatBroadcast, "", "王一", "/h/wang.png"},
      {"one to one from someone the directory does not know", received("nobody", "hi", "2026-03-01 10:05:00"), "",
       "", "", "", ""},
  };
  RecordLog log(*chat);
  for (const Case& c : cases) {
    chat->receive(c.message);
    ASSERT_FALSE(chat->recents().latelyArr.empty()) << c.what;
    const im::LatelyRow& row = chat->recents().latelyArr[0];
    EXPECT_EQ(row.resource, c.resource) << c.what;
    EXPECT_EQ(row.name, c.title) << c.what;
    EXPECT_EQ(row.messagerurl, c.avatar) << c.what;
    ASSERT_FALSE(log.records().empty()) << c.what;
    const im::MessageRecord& record = log.records().back();
    EXPECT_EQ(record.resource, c.recordName) << c.what;
    EXPECT_EQ(record.senderimage, c.recordPicture) << c.what;
  }
  // As the file keeps them.
  chat->loadLatelyPersonList();
  ASSERT_EQ(chat->recents().latelyArr.size(), cases.size());
  for (const auto& row : chat->recents().latelyArr) EXPECT_NE(row.resource, "无账号") << row.loginid;
}

}  // namespace nimbra::test

namespace nimbra::test {
namespace {

// The lists a write moves one row in are the lists a reread of the file
// makes: order by time (newest first, the later row of one time first),
// titles oldest first, counts by conversation. Rows new and old, times
// newer, older and equal to others', and a screen's own list in between.
TEST_F(ChatTest, ListsMovedRowByRowAreTheListsAReadMakes) {
  struct Lists {
    im::RecentRows rows;
    std::vector<std::string> names;
    std::map<std::string, int64_t> unread;
    bool operator==(const Lists&) const = default;
  };
  auto shown = [&] { return Lists{chat->recents().latelyArr, chat->recents().nameArr, chat->recents().idUnreadDict}; };
  const char* times[] = {"2026-03-01 10:00:05", "2026-03-01 10:00:01", "2026-03-01 10:00:05", "2026-03-01 09:59:59",
                         "2026-03-01 10:00:09", "2026-03-01 10:00:01"};
  const char* senders[] = {"li", "zhao", "p.q-r", "li", "sun", "zhao", "wu", "li"};
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    if (i == 21) im::EngineParts::recents(*chat).latelyArr = {chat->recents().latelyArr.front()};  // a search shows one row
    // A search that matched every row shows them all, in its own order.
    if (i == 29) im::EngineParts::recents(*chat).latelyArr = im::RecentRows(chat->recents().latelyArr.rbegin(), chat->recents().latelyArr.rend());
    chat->receive(received(senders[(i * 5) % 8], "text " + std::to_string(i), times[(i * 7) % 6]));
    // Several moves in a row, then a read to compare with.
    if (i % 4 != 3 && i != 21 && i != 29) continue;
    const Lists moved = shown();
    chat->loadLatelyPersonList();
    ASSERT_EQ(moved, shown());
  }
  EXPECT_EQ(chat->recents().latelyArr.size(), 5u);
}

}  // namespace
}  // namespace nimbra::test
