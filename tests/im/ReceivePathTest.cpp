// The receive path's values: what a body carries as ReceivedMessage
// values, and how each one stored moves the unread counts, as numbers from
// the store's rows through the recent chats to the badge, and as decimal
// texts only in the file.
#include <gtest/gtest.h>

#include "im/ReceivedReading.h"
#include "im/home/ChatHomeModel.h"
#include "platform/base/Crypto.h"
#include "tests/support/ChatFixture.h"

namespace nimbra::test {
namespace {

using im::MessageKind;
using im::ReceivedMessage;

TEST(ReceivePath, ABodyCarriesItsMessagesInTheOrderTheyAreStored) {
  const ReceivedMessage context{.from = "r1", .chatType = im::kChatRoom, .sender = "li",
                                .time = "2026-03-01 10:00:00", .groupName = "项目组", .creator = "li",
                                .members = {"li", "zhao"}};
  const std::string picture = platform::base64Encode(std::string("\xFF\xD8jpeg", 6));
  const std::string clip = platform::base64Encode(std::string("ID3clip", 7));
  struct Case {
    const char* name;
    im::BodyContent content;
    std::vector<std::pair<MessageKind, std::string>> found;  // kind, text or bytes
  };
  const Case cases[] = {
      {"a text", {.text = "hi /tp"}, {{MessageKind::Text, "hi /tp"}}},
      {"a notice", {.notice = true, .text = "停电"}, {{MessageKind::Notice, "停电"}}},
      {"a picture", {.imageBase64 = picture}, {{MessageKind::Picture, std::string("\xFF\xD8jpeg", 6)}}},
      {"a clip", {.voiceBase64 = clip}, {{MessageKind::Voice, "ID3clip"}}},
      {"a position", {.address = "上海", .latLon = "31.2,121.5"}, {{MessageKind::Location, "上海||31.2,121.5"}}},
      {"a position without its place", {.latLon = "31.2,121.5"}, {}},
      {"a picture whose Base64 gives nothing", {.imageBase64 = "===="}, {}},
      {"nothing", {}, {}},
      {"everything at once",
       {.text = "t", .imageBase64 = picture, .voiceBase64 = clip, .address = "a", .latLon = "1,2"},
       {{MessageKind::Text, "t"},
        {MessageKind::Picture, std::string("\xFF\xD8jpeg", 6)},
        {MessageKind::Voice, "ID3clip"},
        {MessageKind::Location, "a||1,2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = im::MessageReceiver::messagesIn(c.content, context);
    std::vector<std::pair<MessageKind, std::string>> found;
    for (const ReceivedMessage& m : messages) {
      found.emplace_back(m.kind, m.bytes.empty() ? m.text : m.bytes);
      // Each keeps the stanza's sender, conversation, room data and time.
      ReceivedMessage where = m;
      where.kind = MessageKind::Text;
      where.text.clear();
      where.bytes.clear();
      EXPECT_EQ(where, context);
    }
    EXPECT_EQ(found, c.found);
  }
}

class ReceivePathTest : public ChatTest {
 protected:
  std::string storedCount(const std::string& login) {
    auto found = rows(chat->latelySqlitePath(), "SELECT unreadCount FROM Lately WHERE loginid = '" + login + "'");
    return found.empty() ? "<none>" : found[0];
  }
  int64_t unreadOf(const std::string& login) {
    auto it = chat->recents().idUnreadDict.find(login);
    return it == chat->recents().idUnreadDict.end() ? -1 : it->second;
  }
  const im::LatelyRow* row(const std::string& login) {
    for (const auto& r : chat->recents().latelyArr)
      if (r.loginid == login) return &r;
    return nullptr;
  }
};

// A post the room's archive gives is the post the room gave live: from its
// occupant, at the room's stamp, named by the room's stanza-id with the
// archive's id for it. Only the archive's answer speaks for the archive: a
// stanza-id claiming the room inside the forwarded post goes, and a result
// forwarding another room's post, or none, gives nothing.
TEST(ReceivePath, AnArchivedPostIsTheRoomsPostNamedByItsArchiveId) {
  const std::string room = "g1@conference.localhost";
  auto result = [&](const std::string& from, const std::string& id, const std::string& forwarded) {
    return *platform::Stanza::parse(
        "<message from='" + from + "' to='demo@localhost/mobile'><result xmlns='urn:xmpp:mam:2' queryid='q' id='" +
        id + "'><forwarded xmlns='urn:xmpp:forward:0'><delay xmlns='urn:xmpp:delay' stamp='2026-03-01T02:00:00Z'/>" +
        forwarded + "</forwarded></result></message>");
  };
  const std::string post = "<message xmlns='jabber:client' from='" + room + "/li||mobile' type='groupchat' id='m1'>"
                           "<body>hi</body>";
  struct Case {
    const char* name;
    platform::Stanza result;
    // The post's stamp and stanza-ids by the room, or "none".
    std::string found;
  };
  const Case cases[] = {
      {"with the room's stamp",
       result(room, "A1", post + "<delay xmlns='urn:xmpp:delay' from='" + room + "' stamp='2026-03-01T01:59:59.123Z'/></message>"),
       "2026-03-01T01:59:59.123Z A1"},
      {"without one: the archive's", result(room, "A2", post + "</message>"), "2026-03-01T02:00:00Z A2"},
      {"claiming an id of the room's",
       result(room, "A3", post + "<stanza-id xmlns='urn:xmpp:sid:0' by='" + room + "' id='forged'/></message>"),
       "2026-03-01T02:00:00Z A3"},
      {"of another room", result(room, "A4", "<message xmlns='jabber:client' from='g2@conference.localhost/li' "
                                             "type='groupchat'><body>hi</body></message>"),
       "none"},
      {"from the room itself, no occupant's",
       result(room, "A5", "<message xmlns='jabber:client' from='" + room + "' type='groupchat'><body>hi</body></message>"),
       "none"},
      {"without an archive id", result(room, "", post + "</message>"), "none"},
      {"forwarding nothing", result(room, "A6", ""), "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto archived = im::archivedPost(c.result);
    std::string found = "none";
    if (archived) {
      found = platform::Stanza::attributeOf(archived->child("delay", "urn:xmpp:delay"), "stamp");
      for (xmlNodePtr stamp : platform::Stanza::childrenOf(archived->root(), "stanza-id", im::kNsStanzaIds))
        if (platform::Stanza::attributeOf(stamp, "by") == room) found += " " + platform::Stanza::attributeOf(stamp, "id");
      EXPECT_EQ(archived->from(), room + "/li||mobile");
      EXPECT_EQ(archived->id(), "m1");
    }
    EXPECT_EQ(found, c.found);
  }
}

TEST_F(ReceivePathTest, UnreadCountsAreNumbersFromTheStoreToTheBadge) {
  open("zhao");
  const auto room = [](const std::string& text, const std::string& time) {
    return ReceivedMessage{.from = "r1", .chatType = im::kChatRoom, .sender = "li", .time = time,
                           .groupName = "项目组", .creator = "li", .members = {"li", "zhao"}, .text = text};
  };
  struct Step {
    const char* what;
    ReceivedMessage message;
    const char* conversation;  // the row it counts in
    int64_t unread;            // that row's count after it
    int64_t total;
    const char* badge;
    const char* shown;  // the row's last line
  };
  ReceivedMessage picture = received("li", "", "2026-03-01 10:00:01");
  picture.kind = MessageKind::Picture;
  picture.bytes = "\xFF\xD8jpeg";
  ReceivedMessage notice = received("zhao", "停电 /tp", "2026-03-01 10:00:03");
  notice.kind = MessageKind::Notice;
  ReceivedMessage place = received("li", "上海||31.2,121.5", "2026-03-01 10:00:04");
  place.kind = MessageKind::Location;
  const Step steps[] = {
      {"a text", received("li", "hi /tp", "2026-03-01 10:00:00"), "li", 1, 1, "1", "hi [微笑]"},
      {"a picture", picture, "li", 2, 2, "2", "[图片]"},
      {"a room text", room("早", "2026-03-01 10:00:02"), "r1", 1, 3, "3", "早"},
      {"a notice from the open conversation's peer", notice, "广播", 1, 4, "4", "停电 [微笑]"},
      // The open conversation's own messages count nothing while the chat
      // home is not on screen.
      {"a text in the open conversation", received("zhao", "在", "2026-03-01 10:00:05"), "zhao", 0, 4, "4", "在"},
      {"a position", place, "li", 3, 5, "5", "[位置]"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    chat->receive(s.message);
    const im::LatelyRow* r = row(s.conversation);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->unreadCount, s.unread);
    EXPECT_EQ(r->msg, s.shown);
    EXPECT_EQ(unreadOf(s.conversation), s.unread);
    EXPECT_EQ(chat->unreadTotal(), s.total);
    EXPECT_EQ(im::ChatHomeModel::unreadTotal(chat->recents().latelyArr), s.total);
    EXPECT_EQ(im::ChatHomeModel::badgeText(chat->unreadTotal()), s.badge);
    // Text only where it is drawn (the side menu) and in the file.
    EXPECT_EQ(chat->checkAllunreadCount(), std::to_string(s.total));
    EXPECT_EQ(storedCount(s.conversation), std::to_string(s.unread));
  }
  // The broadcast's row names its last sender.
  EXPECT_EQ(row("广播")->resource, "赵三");
  EXPECT_EQ(row("r1")->members, "li,zhao");

  // Marked read: the row, the list, the total and the file.
  chat->checkUnreadCount("li");
  EXPECT_EQ(row("li")->unreadCount, 0);
  EXPECT_EQ(chat->unreadTotal(), 2);
  EXPECT_EQ(storedCount("li"), "0");
}

// A count an older client left in the file reads as its number and grows
// from there, past what the badge shows.
TEST_F(ReceivePathTest, AStoredCountGrowsAsANumber) {
  const std::string path = chat->latelySqlitePath();  // its folders made
  ASSERT_FALSE(path.empty());
  auto queue = platform::DatabaseQueue::open(path).valueOr(nullptr);
  ASSERT_TRUE(queue);
  ASSERT_TRUE(queue->inTransaction([](platform::Db& db) {
    return db.execute("CREATE TABLE Lately (loginid VARCHAR(64), msg VARCHAR(512), messagerurl varchar(512), "
                      "msgtime VARCHAR(64), unreadCount VARCHAR(64), resource VARCHAR(64), chatType VARCHAR(64), "
                      "creator VARCHAR(64), members VARCHAR(512), groupName VARCHAR(64), name VARCHAR(64))") &&
           db.execute("INSERT INTO Lately (loginid, msg, msgtime, unreadCount, chatType, name) VALUES "
                      "('li', 'before', '2026-01-01 08:00:00', '99', 'single', '李二'), "
                      "('zhao', 'odd', '2026-01-01 08:00:00', 'many', 'single', '赵三')");
  }));
  queue.reset();
  chat->loadLatelyPersonList();
  EXPECT_EQ(unreadOf("li"), 99);
  EXPECT_EQ(unreadOf("zhao"), 0) << "a count that is no number counts nothing";
  EXPECT_EQ(im::ChatHomeModel::badgeText(chat->unreadTotal()), "99");

  chat->receive(received("li", "one more", "2026-03-01 10:00:00"));
  chat->receive(received("zhao", "first", "2026-03-01 10:00:01"));
  EXPECT_EQ(unreadOf("li"), 100);
  EXPECT_EQ(unreadOf("zhao"), 1);
  EXPECT_EQ(chat->unreadTotal(), 101);
  EXPECT_EQ(im::ChatHomeModel::badgeText(chat->unreadTotal()), "99+");
  EXPECT_EQ(storedCount("li"), "100");
  EXPECT_EQ(storedCount("zhao"), "1");
}

}  // namespace
}  // namespace nimbra::test
