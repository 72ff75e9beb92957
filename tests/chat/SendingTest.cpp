// Sending a typed text through the real chat engine, its stanzas recorded:
// what is stored and shown (faces by name), what goes on the wire (faces as
// codes), the recent chat's row per kind of conversation, and the failure
// mark while the chat is offline.
#include "im/BodyReader.h"
#include "platform/base/Crypto.h"
#include "tests/support/ChatScreenFixture.h"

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
    for (const auto& row : chat->latelyArr)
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
    chat->isLogined = c.online;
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
    EXPECT_EQ(record.didFinish, "0");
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
  chat->isLogined = true;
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
  chat->isLogined = true;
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
