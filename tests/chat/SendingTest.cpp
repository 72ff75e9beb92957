// Sending a typed text through the real chat engine, its stanzas recorded:
// what is stored and shown (faces by name), what goes on the wire (faces as
// codes), the recent chat's row per kind of conversation, and the failure
// mark while the chat is offline.
#include <functional>
#include <set>

#include "chat/conversation/models/HistoryModel.h"
#include "im/BodyReader.h"
#include "platform/base/Crypto.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

using Sent = chat::ConversationModel::Sent;

// The text a message stanza carries, as a receiver reads it.
std::string wireText(const platform::Stanza& message) {
  std::string body = platform::Stanza::textOf(message.child("body"));
  if (message.type() == "chat") {
    body = body.substr(0, body.find(im::kTimeSeparator));
    auto decoded = platform::base64Decode(body);
    if (!decoded) return "<not base64>";
    body = platform::stringFromBytes(*decoded);
  }
  auto read = im::readBody(body);
  return read ? read->text : "<unreadable>";
}

class TextSending : public ChatScreenFixture {
 protected:
  chat::ConversationModel single(const std::string& login) {
    chat::ConversationModel m;
    m.toJID = ChatScreenFixture::single(login);
    m.chatType = im::kChatSingle;
    m.currentlyUser = "wang";
    m.setUp();
    return m;
  }
  chat::ConversationModel room(const std::string& id) {
    chat::ConversationModel m;
    m.toJID = ChatScreenFixture::room(id);
    m.chatType = im::kChatRoom;
    m.groupName = "周会";
    m.creator = "li";
    m.membersArr = {"a", "b", "c"};
    m.currentlyUser = "wang";
    m.setUp();
    return m;
  }
  const im::LatelyRow* recent(const std::string& id) const {
    for (const auto& row : chat->recents().latelyArr)
      if (row.loginid == id) return &row;
    return nullptr;
  }
};

TEST_F(TextSending, WhatIsStoredWhatGoesOutAndTheRecentRow) {
  struct Case {
    const char* what;
    bool isRoom;
    std::string typed;
    bool online;
    Sent sent;
    std::string stored, wire;
    std::string stanzaType;  // "" for none
  };
  const Case cases[] = {
      {"blanks and line breaks around", false, "  \n hello \n ", true, Sent::StoredAndSent, "hello", "hello", "chat"},
      {"blanks and line breaks inside", false, "a b\nc", true, Sent::StoredAndSent, "a b\nc", "a b\nc", "chat"},
      {"blanks only", false, " \n\t \u3000", true, Sent::Nothing, "", "", ""},
      {"names and letters", false, "[微笑][微笑]ok[强]", true, Sent::StoredAndSent, "[微笑][微笑]ok[强]",
       "/tp/tpok/qiang", "chat"},
      {"an unclosed bracket, an unknown name and a typed code", false, "[微笑 [笑] /tp", true, Sent::StoredAndSent,
       "[微笑 [笑] /tp", "[微笑 [笑] /tp", "chat"},
      {"a room", true, "开会[OK]", true, Sent::StoredAndSent, "开会[OK]", "开会/hd", "groupchat"},
      {"offline", false, "稍后发", false, Sent::Stored, "稍后发", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink->sent.clear();
    im::EngineParts::session(*chat).isLogined = c.online;
    const auto model = c.isRoom ? room("r1") : single("li");
    auto conversation = im::MessageData::openConversation(chat, model.address());
    const size_t before = conversation->rows().size();
    EXPECT_EQ(model.sendText(*conversation, c.typed, "2026-03-02 09:00:00"), c.sent);
    if (c.sent == Sent::Nothing) {
      EXPECT_EQ(conversation->rows().size(), before);
      EXPECT_TRUE(sink->sent.empty());
      continue;
    }
    ASSERT_EQ(conversation->rows().size(), std::min<size_t>(before + 1, im::Conversation::kWindow));
    const im::MessageRecord& record = conversation->rows().back();
    EXPECT_EQ(record.msg.value_or(""), c.stored);
    EXPECT_EQ(record.isfromme, "1");
    // Sent only once the server acknowledges it, online or not.
    EXPECT_EQ(record.didFinish.stored(), "0");
    const im::LatelyRow* row = recent(model.detail);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->msg, c.stored);
    if (c.isRoom) {
      EXPECT_EQ(model.recentRow(c.stored, "t"),
                (im::OwnRecentRow{.loginId = "r1", .chatType = "room", .message = c.stored, .msgTime = "t",
                                  .room = im::OwnRecentRow::Room{.writer = "wang", .creator = "li",
                                                                 .groupName = "周会", .members = {"a", "b", "c"}}}));
      EXPECT_EQ(row->creator, "li");
      EXPECT_EQ(row->members, "a,b,c");
      EXPECT_EQ(row->groupName, "周会");
    }
    if (c.stanzaType.empty()) {
      EXPECT_TRUE(sink->sent.empty());
      continue;
    }
    ASSERT_EQ(sink->sent.size(), 1u);
    EXPECT_EQ(sink->sent[0].type(), c.stanzaType);
    EXPECT_EQ(sink->sent[0].to(), model.toJID);
    EXPECT_EQ(wireText(sink->sent[0]), c.wire);
  }
}

TEST_F(TextSending, AOneToOneRowTakesNoRoomsValues) {
  // A room's message came last: its values must not reach li's row.
  im::EngineParts::session(*chat).isLogined = true;
  chat->receive(im::ReceivedMessage{.from = "r7", .chatType = im::kChatRoom, .sender = "sun",
                                    .time = "2026-03-02 08:59:00", .groupName = "别的群", .creator = "sun",
                                    .members = {"sun", "wang"}, .text = "room text"});
  const auto model = single("li");
  EXPECT_EQ(model.recentRow("hi", "t"),
            (im::OwnRecentRow{.loginId = "li", .chatType = "single", .message = "hi", .msgTime = "t"}));
  auto conversation = im::MessageData::openConversation(chat, model.address());
  EXPECT_EQ(model.sendText(*conversation, "hi", "2026-03-02 09:00:00"), Sent::StoredAndSent);
  const im::LatelyRow* row = recent("li");
  ASSERT_TRUE(row);
  EXPECT_NE(row->groupName, "别的群");
  EXPECT_NE(row->creator, "sun");
  EXPECT_EQ(row->chatType, "single");
}

TEST_F(TextSending, TheSendKeyOfTheScreenSendsToTheShownConversationAndEmptiesTheField) {
  im::EngineParts::session(*chat).isLogined = true;
  auto s = openSingle("li");
  driver.tap(s->barView()->textView());
  driver.typeText("你好");
  s->barView()->selectedFacialView("[微笑]");
  driver.tap(s->barView()->sendButton());
  settle();
  EXPECT_EQ(s->barView()->textView()->text(), "");
  ASSERT_EQ(sink->sent.size(), 1u);
  EXPECT_EQ(wireText(sink->sent[0]), "你好/tp");
  ASSERT_EQ(s->theTable()->numberOfRows(0), 1);
  // An empty field sends nothing.
  driver.tap(s->barView()->sendButton());
  settle();
  EXPECT_EQ(sink->sent.size(), 1u);
}

}  // namespace
}  // namespace nimbra::test

namespace nimbra::test {
namespace {

// One state per message, whatever its kind. A picture, clip or position
// written while the chat server was down went to the stream all the same:
// the stream's outbox delivered it later while its row kept "not sent",
// and the resend that mark invited delivered it a second time. Now every
// kind is kept "not sent" offline and nothing goes out; once the chat is
// back, the resend sends it under the id its record has kept, the
// server's acknowledgement of that id marks it sent, and it is not
// offered again; the colleague holds one copy of it.
TEST_F(TextSending, EveryKindWrittenOfflineWaitsUnsentAndIsSentOnceUnderItsOwnId) {
  const platform::Value place{{"title", "外滩"}, {"latitude", "31.2"}, {"longitude", "121.4"}};
  struct Case {
    const char* kind;
    std::function<void(const chat::ConversationModel&, im::Conversation&)> write;
    size_t stanzas;  // per send: data and reference for a picture or clip
  };
  const Case cases[] = {
      {"text", [](const chat::ConversationModel& m, im::Conversation& c) { (void)m.sendText(c, "稍后", "2026-03-02 09:00:00"); }, 1},
      {"picture",
       [](const chat::ConversationModel& m, im::Conversation& c) {
         ASSERT_TRUE(m.sendPicture(c, "jpeg bytes", "P1.jpg", "2026-03-02 09:00:00"));
       },
       2},
      {"clip",
       [](const chat::ConversationModel& m, im::Conversation& c) {
         ASSERT_TRUE(m.sendVoice(c, "mp3 bytes", "2026-03-02 09:00:00"));
       },
       2},
      {"position",
       [&](const chat::ConversationModel& m, im::Conversation& c) { (void)m.sendPosition(c, place, "2026-03-02 09:00:00"); },
       1},
  };
  // "<didFinish>|<id>" of each row of the conversation table, from the file.
  auto stored = [&](const std::string& table) {
    std::vector<std::string> out;
    auto db = platform::DatabaseQueue::open(chat->messageSqlitePath()).valueOr(nullptr);
    if (db)
      db->inDatabase([&](platform::Db& d) {
        for (const auto& row : d.query("SELECT didFinish, detail FROM \"detail" + table + "\" ORDER BY id"))
          out.push_back(row.string("didFinish") + "|" + row.string("detail"));
      });
    return out;
  };
  // The message stanzas the colleague would hold, by the id that names them.
  auto messages = [&] {
    std::set<std::string> ids;
    for (const auto& s : sink->sent)
      if (s.name() == "message") ids.insert(s.id());
    return ids;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    sink->sent.clear();
    const auto model = single(std::string("k") + c.kind);
    auto conversation = im::MessageData::openConversation(chat, model.address());
    conversation->appeared();
    const std::string table = im::ChatStores::tableId(model.detail, im::kChatSingle);

    im::EngineParts::session(*chat).isLogined = false;
    c.write(model, *conversation);
    ASSERT_EQ(conversation->rows().size(), 1u);
    const im::MessageRecord written = conversation->rows()[0];
    EXPECT_EQ(written.didFinish.stored(), "0");
    const std::string id = written.detail.value_or("");
    EXPECT_FALSE(id.empty()) << "no id kept with the record";
    EXPECT_TRUE(sink->sent.empty()) << "handed to the stream while offline";

    // The server is back: nothing goes by itself, the mark stays.
    im::EngineParts::session(*chat).isLogined = true;
    EXPECT_TRUE(sink->sent.empty());
    EXPECT_EQ(conversation->rows().at(0).didFinish.stored(), "0");

    // The resend the mark invites: under the record's id, once.
    chat::ResendModel resend;
    resend.choose(conversation->rows().at(0));
    EXPECT_EQ(resend.resend(*conversation, [] { return im::voiceFileName(".jpg"); }), chat::ResendModel::Resent::Sent);
    ASSERT_EQ(sink->sent.size(), c.stanzas);
    EXPECT_EQ(sink->sent[0].id(), id);
    ASSERT_EQ(conversation->rows().size(), 1u);
    EXPECT_EQ(conversation->rows()[0].didFinish.stored(), "0") << "sent before the server has it";

    // The server's acknowledgement of that id marks it sent, in the file
    // and then in the rows; it is not offered again.
    im::EngineParts::records(*chat).finishMessage(table, id);
    settle();
    EXPECT_EQ(conversation->rows().at(0).didFinish.stored(), "1");
    EXPECT_EQ(stored(table), std::vector<std::string>{"1|" + id});
    resend.choose(conversation->rows().at(0));
    EXPECT_EQ(resend.resend(*conversation, [] { return im::voiceFileName(".jpg"); }),
              chat::ResendModel::Resent::Nothing);
    EXPECT_EQ(sink->sent.size(), c.stanzas);
    EXPECT_EQ(messages().count(id), 1u);

    // Online, the same kind goes at once under a new id, unsent until acknowledged.
    sink->sent.clear();
    c.write(model, *conversation);
    ASSERT_EQ(sink->sent.size(), c.stanzas);
    const im::MessageRecord online = conversation->rows().back();
    EXPECT_EQ(online.didFinish.stored(), "0");
    EXPECT_EQ(sink->sent[0].id(), online.detail.value_or(""));
    EXPECT_NE(online.detail.value_or(""), id);
    im::EngineParts::records(*chat).finishMessage(table, sink->sent[0].id());
    settle();
    EXPECT_EQ(conversation->rows().back().didFinish.stored(), "1");
    EXPECT_EQ(conversation->rows().front().didFinish.stored(), "1");
  }
}

}  // namespace
}  // namespace nimbra::test
