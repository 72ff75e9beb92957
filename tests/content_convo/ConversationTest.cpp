// The conversation's model without a window, against the demo server: what
// each reply to a post or an upload leaves of the row, which messages a
// list reply adds, the poll of a page that is not shown, and the resend.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <set>

#include "content/convo/ItemConversation.h"
#include "server/DemoConversation.h"
#include "tests/content_convo/ConvoFixture.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/FsyncCounter.h"
#include "tests/support/ServerEndings.h"

namespace convotest {
namespace {

using nimbra::ItemConversation;
using Kind = ItemConversation::Kind;
using State = MessageChatRow::State;

// What the page over the conversation would see.
class RecordingPage : public ItemConversation::Observer {
 public:
  void conversationChanged(bool toEnd) override {
    changes.push_back(toEnd);
    if (onChange) onChange();
  }
  bool conversationShown() const override { return shown; }
  std::vector<bool> changes;
  bool shown = true;
  std::function<void()> onChange;
};

// Holds the store's work aside (every conversation's reads and writes
// there) until release(), or the end of the object.
class HeldStore {
 public:
  HeldStore() {
    auto held = released_.get_future().share();
    MessageChatStore::runInOrder([held] { held.wait(); });
  }
  ~HeldStore() { release(); }
  void release() {
    if (!done_) released_.set_value();
    done_ = true;
  }

 private:
  std::promise<void> released_;
  bool done_ = false;
};

std::vector<std::string> textsOf(const ItemConversation& conversation) {
  std::vector<std::string> out;
  for (const auto& row : conversation.rows()) out.push_back(MessageChatRow::text(row.msg));
  return out;
}

// Every request of the road has ended (its reply is then waiting for the
// store's queue when that is held).
bool requestsEnded() {
  const bool ended = nimbra::test::waitFor([] { return nimbra::ServerCall::shared().pending() == 0; });
  platform::MainLoop::shared().drainMain();
  return ended;
}

class ConversationTest : public nimbra::test::DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    platform::dates::setTimeZone("UTC");
    loginToDemo();
    data().login().setResultServerCurrentId("1");
    server.clearLog();
    convo.address = {"7", "12", "9", "12"};
  }
  void TearDown() override {
    convo.stopPoll();
    platform::dates::setTimeZone("");
    DemoServerFixture::TearDown();
  }
  static bool settle() { return settleConversation(); }
  void openSettled() {
    convo.open();
    ASSERT_TRUE(settle());
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& row : convo.rows()) out.push_back(MessageChatRow::text(row.msg));
    return out;
  }
  // The texts an item's store holds, in text order (the store reads rows
  // back by id, and own rows count down).
  static std::vector<std::string> storedTexts(const std::string& detail) {
    std::vector<std::string> out;
    for (const auto& row : MessageChatStore().newest(detail, 50)) out.push_back(MessageChatRow::text(row.msg));
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  size_t count(const char* method) const { return server.requestsTo("client.do", method).size(); }

  RecordingPage page;
  ItemConversation convo{page};
};

Reply dropped() {
  Reply reply = Reply::json(Value::object());
  reply.failure = Reply::Failure::CloseConnection;
  return reply;
}

// The item conversation's row of the architecture's table of places and
// failures: each reply leaves the row sent or failed; a failed row keeps
// its text and holds why, in the server's own words when it gave some,
// and sent again (its failed mark's tap) it is posted once and replaces
// the failed row.
TEST_F(ConversationTest, EachPostReplyLeavesTheRowSentOrFailed) {
  struct Case {
    const char* what;
    Reply reply;
    State state;
    // The row's reason: "" none, "*" some words of the client's.
    std::string reason;
    bool noNetwork = false;
  };
  // With the settings' time-out at one second: long after it.
  Reply late = Reply::json(Value{{"result", "1"}});
  late.delay = 5;
  const std::string port = data().settings().serverPort();
  const std::vector<Case> cases = {
      {"result 1", Reply::json(Value{{"result", "1"}}), State::Sent, ""},
      {"result 1 as a number", Reply::json(Value{{"result", 1}}), State::Sent, ""},
      {"result 0", Reply::json(Value{{"result", "0"}, {"error", "评论已关闭"}}), State::Failed, "评论已关闭"},
      {"no result", Reply::json(Value::object()), State::Failed, "*"},
      {"an error envelope", Reply::error("没有权限", "002"), State::Failed, "没有权限"},
      {"an error status", Reply::withStatus(500, "<html>busy</html>"), State::Failed, "*"},
      {"a body that is no JSON", Reply::text("<html>maintenance</html>", "text/html"), State::Failed, "*"},
      {"a dropped connection", dropped(), State::Failed, "*"},
      {"no answer in the settings' time", late, State::Failed,
       platform::localizedString("FailureTimedOut") + " " + platform::localizedString("MayHaveReceived")},
      {"no network", Reply::json(Value{{"result", "1"}}), State::Failed, platform::localizedString("CheckConnection"),
       true},
  };
  openSettled();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = c.reply;
    server.onMethod("postjson", [reply](const RecordedRequest&) { return reply; });
    if (reply.delay > 0) data().settings().setServerTimeOut("1");
    if (c.noNetwork) data().settings().setServerPort(std::to_string(nettest::closedPort()));
    const std::string text = "line 1\n'quoted' \\ back";
    const std::string time = convo.send({Kind::Text, text});
    ASSERT_EQ(convo.rows().back().state(), State::Sending);
    ASSERT_TRUE(settle());
    const MessageChatRow& row = convo.rows().back();
    EXPECT_EQ(MessageChatRow::text(row.receiveTime), time);
    EXPECT_EQ(row.state(), c.state);
    EXPECT_EQ(MessageChatRow::text(row.msg), text) << "what was written stays";
    if (c.reason == "*") {
      EXPECT_FALSE(row.failure.empty()) << "it says why";
    } else {
      EXPECT_EQ(row.failure, c.reason);
    }
    // The store holds the same state.
    for (const auto& stored : MessageChatStore().newest("12", 50))
      if (MessageChatRow::text(stored.receiveTime) == time) { EXPECT_EQ(stored.state(), c.state); }
    data().settings().setServerTimeOut("60");
    data().settings().setServerPort(port);
    DemoServerFixture::settle();
    if (!c.noNetwork) { EXPECT_EQ(server.requestsTo("client.do", "postjson").back().paramOr("msg"), text); }
    if (c.state != State::Failed) continue;
    // Sent again, the server taking it: one post, and one row, sent.
    server.clearScripts();
    server.clearLog();
    const size_t rows = convo.rows().size();
    ASSERT_TRUE(convo.resend(time, {Kind::Text, text}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requestsTo("client.do", "postjson").size(), 1u) << "sent once";
    EXPECT_EQ(convo.rows().size(), rows) << "in the failed row's place";
    EXPECT_EQ(convo.rows().back().state(), State::Sent);
    EXPECT_EQ(MessageChatRow::text(convo.rows().back().msg), text);
  }
}

TEST_F(ConversationTest, SendsOfOneSecondTakeOnlyTheirOwnRepliesAndNameTheirOwnRows) {
  openSettled();
  server.onMethod("upload", [](const RecordedRequest& r) {
    Reply reply = Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", r.paramOr("uploadKey")}}})}});
    reply.delay = 0.3;  // through only after the texts below were made
    return reply;
  });
  server.onMethod("postjson", [](const RecordedRequest& r) {
    const bool first = r.paramOr("msg") == "first";
    Reply reply = Reply::json(Value{{"result", first || r.paramOr("msgType") == "image" ? "0" : "1"}});
    if (first) reply.delay = 0.3;  // its answer comes after the later send's
    return reply;
  });
  // The test clock stands still: every row below is made in one millisecond.
  const std::string photo = convo.send({Kind::Picture, pictureBytes(true)});
  const std::string photoId = MessageChatRow::text(convo.rows().back().id);
  const std::string first = convo.send({Kind::Text, "first"});
  // The same item on a second page (opened again from a notification).
  RecordingPage otherPage;
  ItemConversation other{otherPage};
  other.address = convo.address;
  const std::string second = other.send({Kind::Text, "second"});
  EXPECT_EQ((std::set<std::string>{photo, first, second}).size(), 3u) << "two rows share a key";
  ASSERT_TRUE(settle());

  std::map<std::string, State> shown, stored;
  auto own = [](std::map<std::string, State>& out, const std::vector<MessageChatRow>& rows) {
    for (const auto& row : rows)
      if (row.isOwn()) out[MessageChatRow::text(row.receiveTime)] = row.state();
  };
  own(shown, convo.rows());
  own(shown, other.rows());
  own(stored, MessageChatStore().newest("12", 50));
  const std::map<std::string, State> expected = {
      {photo, State::Failed}, {first, State::Failed}, {second, State::Sent}};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(stored, expected);
  // The photo's post went out after another row was made, and still names
  // the photo's row.
  for (const auto& post : server.requestsTo("client.do", "postjson"))
    if (post.paramOr("msgType") == "image") { EXPECT_EQ(post.paramOr("tag"), photoId); }
}

TEST_F(ConversationTest, AClipOrPhotoIsPostedOnlyOnceTheServerConfirmsItsOwnUpload) {
  struct Case {
    const char* what;
    Kind kind;
    std::string bytes;
    // The upload reply; nullopt: it confirms the key it was sent.
    std::optional<Reply> upload;
    size_t uploads, posts;
    State state;
  };
  const std::string photo = pictureBytes(true);
  const std::string clip = makeClip(1.0);
  const std::vector<Case> cases = {
      {"a photo confirmed", Kind::Picture, photo, std::nullopt, 1, 1, State::Sent},
      {"a clip confirmed", Kind::Voice, clip, std::nullopt, 1, 1, State::Sent},
      {"other keys only", Kind::Picture, photo,
       Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", "SOMEONE-ELSE"}}})}}), 1, 0, State::Failed},
      {"an upload list that is no list", Kind::Picture, photo, Reply::json(Value{{"upload", "yes"}}), 1, 0,
       State::Failed},
      {"an error envelope", Kind::Voice, clip, Reply::error("上传失败", "201"), 1, 0, State::Failed},
      {"a dropped connection", Kind::Picture, photo, dropped(), 1, 0, State::Failed},
      {"bytes that are no clip are not sent", Kind::Voice, "not an mp3", std::nullopt, 0, 0, State::Failed},
  };
  openSettled();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.clearLog();
    const std::optional<Reply> upload = c.upload;
    server.onMethod("upload", [upload](const RecordedRequest& r) {
      if (upload) return *upload;
      return Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", r.paramOr("uploadKey")}}})}});
    });
    server.onMethod("postjson", [](const RecordedRequest&) { return Reply::json(Value{{"result", "1"}}); });
    convo.send({c.kind, c.bytes});
    ASSERT_TRUE(settle());
    EXPECT_EQ(count("upload"), c.uploads);
    EXPECT_EQ(count("postjson"), c.posts);
    EXPECT_EQ(convo.rows().back().state(), c.state);
    EXPECT_EQ(convo.rows().back().type(), c.kind == Kind::Voice ? "voice" : "image");
    if (c.posts) {
      const auto post = server.requestsTo("client.do", "postjson").back();
      EXPECT_EQ(post.paramOr("uploadID"), server.requestsTo("client.do", "upload").back().paramOr("uploadKey"));
      EXPECT_EQ(post.paramOr("msgType"), c.kind == Kind::Voice ? "voice" : "image");
    }
  }
}

TEST_F(ConversationTest, AListReplyAddsOnlyMessagesNotYetKept) {
  struct Case {
    const char* what;
    Reply reply;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"new messages", Reply::json(Value{{"msgs", Value::array({serverMessage("5", "a"), serverMessage("6", "b")})}}),
       {"a", "b"}},
      {"one delivered again, one within the reply twice",
       Reply::json(Value{{"msgs", Value::array({serverMessage("5", "a"), serverMessage("7", "c"),
                                                serverMessage("7", "c")})}}),
       {"a", "b", "c"}},
      {"rows without a positive id are all kept",
       Reply::json(Value{{"msgs", Value::array({serverMessage("0", "z"), serverMessage("-1", "y")})}}),
       {"a", "b", "c", "z", "y"}},
      {"no list", Reply::json(Value{{"result", "1"}}), {"a", "b", "c", "z", "y"}},
      {"a list that is no array", Reply::json(Value{{"msgs", "x"}}), {"a", "b", "c", "z", "y"}},
      {"an error envelope", Reply::error("没有权限", "002"), {"a", "b", "c", "z", "y"}},
      {"an error status", Reply::withStatus(500), {"a", "b", "c", "z", "y"}},
  };
  const Reply first = cases[0].reply;
  server.onMethod("getjson", [first](const RecordedRequest&) { return first; });
  openSettled();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = c.reply;
    server.onMethod("getjson", [reply](const RecordedRequest&) { return reply; });
    convo.ask();
    ASSERT_TRUE(settle());
    EXPECT_EQ(texts(), c.texts);
    EXPECT_EQ(storedTexts("12"), sorted(c.texts));
  }
}

// A server that delivers rows without a usable id again at each poll: such a
// row is the same message when everything it says is the same (sender,
// time, type, text), and is shown and stored once. Dropping them would lose
// every message of a server that sends no ids; a second message that says
// the very same thing at the very same time is lost to nobody.
TEST_F(ConversationTest, RowsWithoutAUsableIdDeliveredAtEachPollAreKeptOnce) {
  Value noId = serverMessage("", "no id");
  noId.erase("id");
  const Value repeated = Value::array({noId, serverMessage("", "empty id"), serverMessage("0", "zero"),
                                       serverMessage("-4", "negative"), serverMessage("abc", "letters"),
                                       Value{{"id", nullptr}, {"receiveTime", "2026-03-02 07:58:00"}, {"msg", "null id"}}});
  const std::vector<std::string> once = {"no id", "empty id", "zero", "negative", "letters", "null id"};
  server.onMethod("getjson", [repeated](const RecordedRequest&) { return Reply::json(Value{{"msgs", repeated}}); });
  openSettled();
  for (int poll = 0; poll < 3; ++poll) {
    convo.ask();
    ASSERT_TRUE(settle());
  }
  EXPECT_EQ(texts(), once);
  EXPECT_EQ(storedTexts("12"), sorted(once));

  // A page opened again shows the newest five rows only: the older one is
  // still known by the store.
  ItemConversation again{page};
  again.address = convo.address;
  again.open();
  ASSERT_TRUE(settle());
  again.stopPoll();
  EXPECT_EQ(storedTexts("12"), sorted(once));

  // The same words at another time, or from the other side, are another message.
  Value later = serverMessage("", "no id", "2026-03-02 08:10:00");
  Value mine = serverMessage("", "no id");
  mine["isfromme"] = "1";
  server.onMethod("getjson", [later, mine](const RecordedRequest&) {
    return Reply::json(Value{{"msgs", Value::array({later, mine})}});
  });
  convo.ask();
  ASSERT_TRUE(settle());
  auto more = once;
  more.insert(more.end(), {"no id", "no id"});
  EXPECT_EQ(texts(), more);
  EXPECT_EQ(storedTexts("12"), sorted(more));
}

// The page's first rows are read, and the messages of a list reply checked
// against the store and kept, on the store's queue: the main thread neither
// opens the file, nor queries it, nor waits for its disk.
TEST_F(ConversationTest, TheFirstRowsAndAReplysMessagesAreReadAndKeptOffTheMainThread) {
  storeRows("12", {receivedRow("1", "2026-03-02 07:50:00", "kept before")});
  server.onMethod("getjson", [](const RecordedRequest&) {
    return Reply::json(Value{{"msgs", Value::array({serverMessage("1", "kept before"), serverMessage("2", "new")})}});
  });
  const long before = MessageChatStore::mainThreadOperations();
  nimbra::test::MainThreadFsyncs flushes;
  openSettled();
  EXPECT_EQ(texts(), (std::vector<std::string>{"kept before", "new"}));
  EXPECT_EQ(MessageChatStore::mainThreadOperations() - before, 0);
  EXPECT_EQ(flushes.count(), 0) << flushes.where();
  EXPECT_EQ(storedTexts("12"), (std::vector<std::string>{"kept before", "new"}));
}

// The page switches to another item while the first item's rows are still
// being read, and the first item's list reply comes while the store is
// busy: the page never shows the first item's rows or messages, which are
// kept for that item; a text sent before the rows came stays, at the end.
TEST_F(ConversationTest, AnItemOpenedWhileTheLastOnesStoreIsBusyShowsOnlyItsOwnRows) {
  storeRows("12", {receivedRow("1", "2026-03-02 07:50:00", "old of 12")});
  storeRows("13", {receivedRow("1", "2026-03-02 07:50:00", "old of 13")});
  server.onMethod("getjson", [](const RecordedRequest& r) {
    const std::string item = r.paramOr("detailid");
    return Reply::json(Value{{"msgs", Value::array({serverMessage(item == "12" ? "5" : "8", "new of " + item)})}});
  });
  std::vector<std::vector<std::string>> shown;
  page.onChange = [&] { shown.push_back(texts()); };
  {
    HeldStore held;
    convo.open();
    convo.address.detail = "13";
    convo.open();
    (void)convo.send({Kind::Text, "to 13"});
    ASSERT_TRUE(requestsEnded());  // 12's reply came, its keep waits behind the reads
  }
  ASSERT_TRUE(settle());
  EXPECT_EQ(texts(), (std::vector<std::string>{"old of 13", "to 13", "new of 13"}));
  for (const auto& seen : shown)
    for (const auto& text : seen) EXPECT_EQ(text.find("of 12"), std::string::npos) << "item 12 showed in 13's page";
  EXPECT_EQ(storedTexts("12"), (std::vector<std::string>{"new of 12", "old of 12"}));
  EXPECT_EQ(storedTexts("13"), (std::vector<std::string>{"new of 13", "old of 13", "to 13"}));
}

// Two pages opened in turn while the store is busy each get their own rows.
TEST_F(ConversationTest, TwoConversationsOpenedWhileTheStoreIsBusyEachGetTheirOwnRows) {
  storeRows("12", {receivedRow("1", "2026-03-02 07:50:00", "old of 12")});
  storeRows("13", {receivedRow("1", "2026-03-02 07:50:00", "old of 13")});
  RecordingPage secondPage;
  ItemConversation second{secondPage};
  second.address = {"7", "12", "9", "13"};
  {
    HeldStore held;
    convo.open();
    second.open();
    ASSERT_TRUE(requestsEnded());
    EXPECT_TRUE(convo.rows().empty());
  }
  ASSERT_TRUE(settle());
  second.stopPoll();
  EXPECT_EQ(texts(), std::vector<std::string>{"old of 12"});
  EXPECT_EQ(textsOf(second), std::vector<std::string>{"old of 13"});
}

// A conversation closed before the store answers gets nothing: not its
// first rows, not the messages of a reply, which are kept for its item all
// the same (the server will not send them again).
TEST_F(ConversationTest, AConversationClosedBeforeTheStoreAnswersGetsNothingAndLosesNothing) {
  server.onMethod("getjson", [](const RecordedRequest&) {
    return Reply::json(Value{{"msgs", Value::array({serverMessage("5", "said while closing")})}});
  });
  RecordingPage closingPage;
  auto closing = std::make_unique<ItemConversation>(closingPage);
  closing->address = convo.address;
  {
    HeldStore held;
    closing->open();
    ASSERT_TRUE(requestsEnded());
    closing.reset();
  }
  ASSERT_TRUE(settle());
  EXPECT_TRUE(closingPage.changes.empty());
  EXPECT_EQ(storedTexts("12"), std::vector<std::string>{"said while closing"});

  // Closed with its rows shown, a poll's reply out.
  closing = std::make_unique<ItemConversation>(closingPage);
  closing->address = convo.address;
  closing->open();
  ASSERT_TRUE(settle());
  server.onMethod("getjson", [](const RecordedRequest&) {
    return Reply::json(Value{{"msgs", Value::array({serverMessage("6", "said after")})}});
  });
  const size_t changes = closingPage.changes.size();
  {
    HeldStore held;
    closing->ask();
    ASSERT_TRUE(requestsEnded());
    closing.reset();
  }
  ASSERT_TRUE(settle());
  EXPECT_EQ(closingPage.changes.size(), changes);
  EXPECT_EQ(storedTexts("12"), (std::vector<std::string>{"said after", "said while closing"}));
}

TEST_F(ConversationTest, APageNotShownStopsThePollAtItsNextTick) {
  openSettled();
  ASSERT_TRUE(convo.isPolling());
  const size_t asked = count("getjson");
  platform::Clock::advance(ItemConversation::kPollInterval);
  ASSERT_TRUE(settle());
  EXPECT_EQ(count("getjson"), asked + 1);

  page.shown = false;
  platform::Clock::advance(ItemConversation::kPollInterval);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(convo.isPolling());
  EXPECT_EQ(count("getjson"), asked + 1);
  platform::Clock::advance(ItemConversation::kPollInterval * 3);
  EXPECT_EQ(count("getjson"), asked + 1);

  // Opened again: the poll runs once more.
  page.shown = true;
  openSettled();
  EXPECT_TRUE(convo.isPolling());
  EXPECT_EQ(count("getjson"), asked + 2);
}

TEST_F(ConversationTest, RepliesForAnItemTheConversationLeftStayWithThatItem) {
  server.onMethod("getjson", [](const RecordedRequest& r) {
    const std::string item = r.paramOr("detailid");
    Reply reply = Reply::json(Value{{"msgs", Value::array({serverMessage(item == "12" ? "5" : "8", "for " + item)})}});
    reply.delay = item == "12" ? 0.3 : 0;
    return reply;
  });
  server.onMethod("postjson", [](const RecordedRequest&) {
    Reply reply = Reply::json(Value{{"result", "0"}});
    reply.delay = 0.3;
    return reply;
  });
  convo.open();
  convo.send({Kind::Text, "to 12"});
  convo.address.detail = "13";  // the page moves on while both are out
  ASSERT_TRUE(settle());
  // Item 12's messages and its failed row are in its store; item 13 was
  // asked at once and shows only its own.
  EXPECT_EQ(storedTexts("12"), (std::vector<std::string>{"for 12", "to 12"}));
  for (const auto& row : MessageChatStore().newest("12", 5))
    if (row.isOwn()) { EXPECT_EQ(row.state(), State::Failed); }
  EXPECT_EQ(texts(), (std::vector<std::string>{"to 12", "for 13"}));
  EXPECT_EQ(convo.rows().at(0).state(), State::Sending) << "a reply for 12 changed a row shown for 13";
  EXPECT_EQ(storedTexts("13"), std::vector<std::string>{"for 13"});
}

TEST_F(ConversationTest, OnlyAFailedRowIsSentAgainAndOnlyOnce) {
  server.onMethod("postjson", [](const RecordedRequest& r) {
    return Reply::json(Value{{"result", r.paramOr("msg") == "fails" ? "0" : "1"}});
  });
  openSettled();
  const std::string sent = convo.send({Kind::Text, "goes"});
  const std::string failed = convo.send({Kind::Text, "fails"});
  ASSERT_TRUE(settle());
  ASSERT_EQ(convo.rows().at(1).state(), State::Failed);

  EXPECT_FALSE(convo.resend(sent, {Kind::Text, "goes"})) << "a sent row";
  EXPECT_FALSE(convo.resend("2026-01-01 00:00:00.0000", {Kind::Text, "x"})) << "no such row";
  EXPECT_EQ(count("postjson"), 2u);

  server.onMethod("postjson", [](const RecordedRequest&) { return Reply::json(Value{{"result", "1"}}); });
  EXPECT_TRUE(convo.resend(failed, {Kind::Text, "fails"}));
  EXPECT_FALSE(convo.resend(failed, {Kind::Text, "fails"})) << "a second tap";
  ASSERT_TRUE(settle());
  EXPECT_EQ(count("postjson"), 3u);
  ASSERT_EQ(texts(), (std::vector<std::string>{"goes", "fails"}));
  EXPECT_NE(MessageChatRow::text(convo.rows().back().receiveTime), failed);
  EXPECT_EQ(convo.rows().back().state(), State::Sent);
  EXPECT_EQ(storedTexts("12"), (std::vector<std::string>{"fails", "goes"}));
  for (const auto& row : MessageChatStore().newest("12", 5))
    EXPECT_NE(MessageChatRow::text(row.receiveTime), failed);
}

// A text the server kept whose answer was lost on the way back (the reply
// cut after the store, or later than the time-out): the row fails saying
// the server may have it, and its mark sends it again under the key of
// its first send, so the server holds it once.
TEST_F(ConversationTest, ATextTheServerKeptWhoseAnswerWasLostIsHeldOnceWhenSentAgain) {
  openSettled();
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "the reply cut after the store" : "the answer later than the time-out");
    const std::string text = cut ? "周五交报告" : "周六加班";
    server.clearLog();
    if (cut) {
      server.onMethod("postjson", [this](const RecordedRequest& r) {
        Reply reply = server.demo().handle(r);
        reply.failure = Reply::Failure::CloseConnection;
        return reply;
      });
    } else {
      data().settings().setServerTimeOut("1");
      server.holdMethod("postjson");
    }
    const std::string time = convo.send({Kind::Text, text});
    ASSERT_TRUE(settle());
    ASSERT_EQ(convo.rows().back().state(), State::Failed);
    EXPECT_NE(convo.rows().back().failure.find(platform::localizedString("MayHaveReceived")), std::string::npos)
        << convo.rows().back().failure;
    // Nothing is checked before a resend here: the row promises no check.
    EXPECT_EQ(convo.rows().back().failure.find(platform::localizedString("MayHaveKept")), std::string::npos)
        << convo.rows().back().failure;
    auto held = [&] {
      size_t n = 0;
      for (const auto& sent : nimbra::server::sentMessages(server.demo(), "12")) n += sent.msg == text;
      return n;
    };
    ASSERT_EQ(held(), 1u) << "the server kept the first send";

    server.clearScripts();
    server.releaseHeld();
    data().settings().setServerTimeOut("60");
    DemoServerFixture::settle();
    ASSERT_TRUE(convo.resend(time, {Kind::Text, text}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(convo.rows().back().state(), State::Sent);
    EXPECT_EQ(held(), 1u) << "sent again, the server holds it twice";
    const auto posts = server.requestsTo("client.do", "postjson");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_FALSE(posts[0].paramOr("writekey").empty());
    EXPECT_EQ(posts[1].paramOr("writekey"), posts[0].paramOr("writekey")) << "the same message, the same key";
  }
}

// The transfer itself failed (the server is gone: refused): the row is
// never taken as sent, and a tap sends it again.
TEST_F(ConversationTest, ATextThatNeverReachedTheServerIsFailedAndCanBeSentAgain) {
  openSettled();
  server.stop();
  const std::string time = convo.send({Kind::Text, "lost"});
  ASSERT_TRUE(settle());
  ASSERT_EQ(convo.rows().back().state(), State::Failed);
  for (const auto& stored : MessageChatStore().newest("12", 50))
    if (MessageChatRow::text(stored.receiveTime) == time) { EXPECT_EQ(stored.state(), State::Failed); }
  EXPECT_TRUE(convo.resend(time, {Kind::Text, "lost"}));
  EXPECT_EQ(convo.rows().back().state(), State::Sending);
  ASSERT_TRUE(settle());
  EXPECT_EQ(convo.rows().back().state(), State::Failed) << "still nobody to take it";
}

// The other person's picture on each ending of its lookup: their own, the
// built-in one when the server refused or did not answer, unchanged when
// the answer names no one.
TEST_F(ConversationTest, ThePersonsPictureFollowsWhatTheLookupEndedWith) {
  using nimbra::test::Ending;
  using nimbra::test::EndingCase;
  const std::string builtIn = ItemConversation::builtInPicture();
  const std::string unknown = "(unknown)";
  auto lookUp = [this, unknown](std::function<void(std::string)> record) {
    convo.forgetPersonPicture();
    const size_t before = page.changes.size();
    convo.lookUpPerson();
    // The picture is known once the page heard of a change, or the road is quiet.
    (void)nimbra::test::waitFor([&] { return page.changes.size() > before || nimbra::ServerCall::shared().pending() == 0; });
    record(convo.personPicture().empty() ? unknown : convo.personPicture());
  };
  auto withPicture = [] { return nimbra::test::Reply::json(Value{{"id", "12"}, {"image", "http://pics.example/12.png"}}); };
  auto nameless = [] { return nimbra::test::Reply::json(Value::array()); };
  const std::vector<EndingCase> cases = {
      {"lookup", "client.do", "getuser", Ending::Success, lookUp, "http://pics.example/12.png", withPicture},
      {"lookup", "client.do", "getuser", Ending::Refusal, lookUp, builtIn},
      {"lookup", "client.do", "getuser", Ending::CutReply, lookUp, builtIn},
      {"lookup", "client.do", "getuser", Ending::SessionRenewed, lookUp, "http://pics.example/12.png", withPicture},
      {"lookup", "client.do", "getuser", Ending::NoAnswer, lookUp, builtIn},
      {"lookup, nobody named", "client.do", "getuser", Ending::Success, lookUp, unknown, nameless},
  };
  runEndings(server, cases);
}

// Only the lookup asked last counts, and only for the item still shown.
TEST_F(ConversationTest, ALookupForAnotherItemOrAnEarlierOneIsNotHeard) {
  server.onMethod("getuser", [](const nimbra::test::RecordedRequest& r) {
    auto reply = nimbra::test::Reply::json(Value{{"image", "http://pics.example/" + r.paramOr("userid") + ".png"}});
    if (r.paramOr("userid") == "12") reply.delay = 0.4;
    return reply;
  });
  convo.lookUpPerson();
  convo.address.detail = "13";
  convo.lookUpPerson();
  ASSERT_TRUE(settle());
  nimbra::test::waitUntilQuiet();
  EXPECT_EQ(convo.personPicture(), "http://pics.example/13.png");
  // Asked for 13, but the page moved on before the answer came.
  convo.forgetPersonPicture();
  convo.lookUpPerson();
  convo.address.detail = "14";
  ASSERT_TRUE(settle());
  EXPECT_EQ(convo.personPicture(), "");
}

}  // namespace
}  // namespace convotest
