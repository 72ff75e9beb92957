// Message records: the record operation, the conversation tables of the
// "log" store with their names, a conversation's rows, and the picture
// tables of the "photo" store.
#include <gtest/gtest.h>

#include <thread>

#include "im/ChatStores.h"
#include "platform/base/NotificationCenter.h"
#include "tests/support/ChatFixture.h"
#include "tests/support/RecordLog.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

using im::MessageKind;
using im::MessageRecord;

// Of the rows shown or of records read.
template <class Records>
std::vector<std::string> texts(const Records& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.msg.value_or("<none>"));
  return out;
}
template <class Records>
std::vector<std::string> ids(const Records& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.id);
  return out;
}

TEST_F(ChatTest, TheOpenConversationShowsItsNewestFiveOldestFirst) {
  open("li");
  int changes = 0;
  auto observing = conversation->observe([&] { ++changes; });
  for (int i = 1; i <= 8; ++i) sendText("m" + std::to_string(i), "2026-03-01 10:00:0" + std::to_string(i));
  EXPECT_EQ(texts(shown()), (std::vector<std::string>{"m4", "m5", "m6", "m7", "m8"}));
  EXPECT_EQ(ids(shown()), (std::vector<std::string>{"-4", "-5", "-6", "-7", "-8"}));
  // Offline: every record is to be sent again.
  for (const auto& r : shown()) EXPECT_EQ(r.didFinish.stored(), "0");
  EXPECT_EQ(changes, 0);  // on the main queue's next turn, once for all
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(changes, 1);
  // What a reload reads from the file is what the rows kept.
  const auto kept = shown();
  conversation->reload();
  EXPECT_EQ(texts(shown()), texts(kept));

  // Online a text is sent once the server acknowledged it, not before.
  im::EngineParts::session(*chat).isLogined = true;
  sendText("m9", "2026-03-01 10:00:09");
  EXPECT_EQ(texts(shown()), (std::vector<std::string>{"m5", "m6", "m7", "m8", "m9"}));
  EXPECT_EQ(shown().back().didFinish.stored(), "0");
  const MessageRecord& own = shown().back();
  EXPECT_EQ(own.isfromme, "1");
  EXPECT_EQ(own.resource, "王一");
  EXPECT_EQ(own.senderimage, "/h/wang.png");
  EXPECT_EQ(own.receiveTime, "2026-03-01 10:00:09");
}

TEST_F(ChatTest, TableIds) {
  struct Case {
    const char *id, *type, *table;
  };
  const Case cases[] = {
      {"x.y-z", "room", "xyz"},      {"x.y-z", "group", "xyz"}, {"p.q-r", "single", "pq-r"},
      {"广播", "single", "广播"},    {"a'b", "single", "a'b"},  {"", "single", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(im::MessageData::tableId(c.id, c.type), c.table) << c.id << " " << c.type;
}

// A single chat whose login id holds "-" (or a quote) gets its table: the
// name is quoted in every statement. (Unquoted, its create failed and every
// message of the chat was lost.)
TEST_F(ChatTest, ConversationsWhoseIdsNeedQuotingAreStored) {
  for (const char* login : {"p.q-r", "o'neil", "x y"}) {
    SCOPED_TRACE(login);
    open(login);
    sendText(std::string("to ") + login, "2026-03-01 10:00:00");
    conversation->reload();
    EXPECT_EQ(texts(shown()), std::vector<std::string>{std::string("to ") + login});
  }
  EXPECT_EQ(rows(chat->messageSqlitePath(), "SELECT msg FROM \"detailpq-r\""), std::vector<std::string>{"to p.q-r"});
  // A room of the same id keeps a table of its own.
  open("p.q-r", im::kChatRoom);
  ASSERT_TRUE(chat->changeToShowText(own("in the room", "2026-03-01 10:00:00")));
  EXPECT_EQ(rows(chat->messageSqlitePath(), "SELECT msg FROM \"detailpqr\""), std::vector<std::string>{"in the room"});
}

// Two messages of one second are two messages, equal or not, the user's
// and a colleague's; a resend takes its failed row's place, and a message
// delivered again (by its name on the wire) is stored once. (Any stored
// row of the same second, side, sender and content was replaced: "ok" "ok"
// showed once.)
TEST_F(ChatTest, ASecondHoldsManyMessagesAndAResendReplacesItsOwn) {
  open("li");
  const std::string second = "2026-03-01 10:00:00";
  const std::string first = sendText("first", second);
  const std::string ok = sendText("ok", second);
  sendText("ok", second);
  auto theirs = [&](const std::string& wireId) {
    auto message = received("li", "ok", second);
    message.wireId = wireId;
    chat->receive(message);
  };
  theirs("m1");
  theirs("m2");
  theirs("m1");  // redelivered
  const std::string table = "SELECT msg || ':' || isfromme || ':' || didFinish FROM detailli ORDER BY id";
  EXPECT_EQ(rows(chat->messageSqlitePath(), table),
            (std::vector<std::string>{"first:1:0", "ok:1:0", "ok:1:0", "ok:0:0", "ok:0:0"}));
  EXPECT_EQ(im::EngineParts::recents(*chat).idUnreadDict["li"], 0) << "the open conversation";
  im::EngineParts::session(*chat).isLogined = true;
  // Each under its failed row's id, as the resend sends it.
  auto resent = own("first", second, im::MessageKind::Text, first);
  resent.resend = true;
  ASSERT_TRUE(chat->changeToShowText(resent));
  resent.text = "ok";
  resent.messageId = ok;
  ASSERT_TRUE(chat->changeToShowText(resent));
  EXPECT_EQ(rows(chat->messageSqlitePath(), table),
            (std::vector<std::string>{"ok:1:0", "ok:0:0", "ok:0:0", "first:1:0", "ok:1:0"}));
}

// Online, a text was stored as sent when it was handed to the stream, and
// one acknowledgement marked every own text of its second: a text lost in a
// connection that died unnoticed showed as sent. An acknowledgement names
// its message by id and finishes exactly that one, whatever its kind and
// second, in the store, in the rows shown and in the window the next rows
// are made from: after the colleague answers, an acknowledged text must
// not show "not sent" again (a resend would duplicate it).
TEST_F(ChatTest, EachAcknowledgementFinishesExactlyItsMessageWhereverItIsShown) {
  open("li");
  im::EngineParts::session(*chat).isLogined = true;
  const std::string second = "2026-03-01 10:00:00";
  const std::string first = sendText("same", second);
  const std::string again = sendText("same", second);
  const std::string place = im::newMessageId();
  ASSERT_TRUE(conversation->store(own("外滩||31.2,121.4", second, im::MessageKind::Location, place)));
  const std::string table = "SELECT msg || ':' || didFinish FROM detailli ORDER BY id";
  // What the conversation shows, as it kept it and as the file gives it.
  auto rowsOf = [](const im::MessageRows& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.msg.value_or("") + ":" + r.didFinish.stored());
    return out;
  };
  auto shownAndStored = [&] {
    const auto kept = rowsOf(this->shown());
    EXPECT_EQ(kept, rows(chat->messageSqlitePath(), table));
    conversation->reload();
    EXPECT_EQ(kept, rowsOf(this->shown()));
    return kept;
  };
  EXPECT_EQ(shownAndStored(), (std::vector<std::string>{"same:0", "same:0", "外滩||31.2,121.4:0"}));
  // Acknowledged out of order: the second text, not the oldest of its second.
  const std::string tableId = im::ChatStores::tableId("li", im::kChatSingle);
  im::EngineParts::records(*chat).finishMessage(tableId, again);
  // Shown once the file has it: a mark a kill would take back is not shown.
  EXPECT_EQ(rowsOf(shown()), (std::vector<std::string>{"same:0", "same:0", "外滩||31.2,121.4:0"}));
  landed();
  EXPECT_EQ(rowsOf(shown()), (std::vector<std::string>{"same:0", "same:1", "外滩||31.2,121.4:0"}));
  // The colleague answers: the rows are made anew from the window.
  receiveText("li", "theirs", "2026-03-01 10:00:01");
  EXPECT_EQ(rowsOf(shown()), (std::vector<std::string>{"same:0", "same:1", "外滩||31.2,121.4:0", "theirs:1"}));
  im::EngineParts::records(*chat).finishMessage(tableId, place);
  im::EngineParts::records(*chat).finishMessage(tableId, first);
  im::EngineParts::records(*chat).finishMessage(tableId, first);  // twice: nothing else changes
  im::EngineParts::records(*chat).finishMessage(tableId, im::newMessageId());  // no such message
  landed();
  receiveText("li", "more", "2026-03-01 10:00:02");
  const std::vector<std::string> all{"same:1", "same:1", "外滩||31.2,121.4:1", "theirs:1", "more:1"};
  EXPECT_EQ(rowsOf(shown()), all);
  EXPECT_EQ(shownAndStored(), all);
}

TEST_F(ChatTest, ReceivedRecordsCarryTheirSendersAndBroadcastsFromOneselfAreOwn) {
  // A room message: the sender's login id and name.
  RecordLog log(*chat);
  chat->receive(received("room1", "/tp hi", "2026-03-01 09:00:00", im::kChatRoom, "li"));
  const MessageRecord room = log.records().back();
  EXPECT_EQ(room.loginid, "room1");
  EXPECT_EQ(room.msg, "[微笑] hi");
  EXPECT_EQ(room.resource, "李二");
  EXPECT_EQ(room.receiveResource, "li");
  EXPECT_EQ(room.senderimage, "/h/li.png");
  EXPECT_EQ(room.receiveTime, "2026-03-01 09:00:00");

  // One's own broadcast, come back through the stream.
  auto notice = received("wang", "notice", "2026-03-01 09:05:00");
  notice.kind = MessageKind::Notice;
  chat->receive(notice);
  const MessageRecord ownNotice = log.records().back();
  EXPECT_EQ(ownNotice.loginid, "广播");
  EXPECT_EQ(ownNotice.isfromme, "1");
  EXPECT_EQ(ownNotice.msgType, "text");
  // Another's broadcast is theirs.
  notice = received("li", "notice 2", "2026-03-01 09:06:00");
  notice.kind = MessageKind::Notice;
  chat->receive(notice);
  EXPECT_EQ(log.records().back().isfromme, "0");
  EXPECT_EQ(rows(chat->messageSqlitePath(), "SELECT isfromme || ':' || resource FROM \"detail广播\" ORDER BY id"),
            (std::vector<std::string>{"1:王一", "0:李二"}));

  // A position, and a text addressed to another conversation than the one
  // shown: each is stored where its address says.
  open("li");
  ASSERT_TRUE(chat->changeToShowText(own("上海||31.2,121.5", "2026-03-01 09:10:00", MessageKind::Location)));
  EXPECT_EQ(log.records().back().msgType, "location");
  auto forward = own("fwd", "2026-03-01 09:11:00");
  forward.to = address("zhao");
  ASSERT_TRUE(chat->changeToShowText(forward));
  EXPECT_EQ(log.records().back().loginid, "zhao");
  EXPECT_EQ(texts(shown()), std::vector<std::string>{"上海||31.2,121.5"}) << "li's rows";
}

TEST_F(ChatTest, APictureIsStoredWithItsRecordAndInThePictureTable) {
  open("li");
  const std::string picture("\xFF\xD8\xFF\x00jpeg bytes", 14);
  const std::string voice("ID3\x00mp3", 7);
  auto withBytes = [&](const std::string& time, MessageKind kind, const std::string& bytes) {
    auto message = own("", time, kind);
    message.bytes = bytes;
    return message;
  };
  ASSERT_TRUE(chat->changeToShowText(withBytes("2026-03-01 10:00:00", MessageKind::Picture, picture)));
  ASSERT_TRUE(chat->changeToShowText(withBytes("2026-03-01 10:00:01", MessageKind::Voice, voice)));
  ASSERT_TRUE(chat->waitForPictures());
  platform::MainLoop::shared().drainMain();

  conversation->reload();
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_EQ(shown()[0].msgType, "image");
  EXPECT_EQ(shown()[0].msg, "");
  EXPECT_EQ(shown()[0].imageData, picture);
  EXPECT_EQ(shown()[1].msgType, "voice");
  EXPECT_EQ(shown()[1].speechData, voice);
  EXPECT_EQ(conversation->pictures(), std::vector<std::string>{picture});
}

// The picture store writes on its own thread while the main thread writes
// records and recent chats: run under the thread sanitizer, nothing races.
TEST_F(ChatTest, PicturesAreStoredWhileRecordsAreWritten) {
  open("li");
  int stored = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string time = "2026-03-01 10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    chat->savePhotos("picture " + std::to_string(i), "li", im::kChatSingle, [&](bool ok) { stored += ok; });
    sendText("text " + std::to_string(i), time);
    receiveText("zhao", "reply " + std::to_string(i), time);
  }
  ASSERT_TRUE(chat->waitForPictures());
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(stored, 20);
  EXPECT_EQ(conversation->pictures().size(), 20u);
  EXPECT_EQ(rows(chat->messageSqlitePath(), "SELECT count(*) FROM detailli"), std::vector<std::string>{"20"});
  EXPECT_EQ(rows(chat->messageSqlitePath(), "SELECT count(*) FROM detailzhao"), std::vector<std::string>{"20"});
}

}  // namespace
}  // namespace nimbra::test
