// Receiving: one-to-one messages and broadcast notices from the stream,
// room messages from the joined rooms, the room list and its maps, the
// hostile bodies that must store nothing, and the notifications raised in
// the background. Real store files; the stream is the recording sink.
#include <gtest/gtest.h>
#include <time.h>

#include <functional>

#include "im/BodyReader.h"
#include "im/ChatNamespace.h"
#include "im/ConversationSettings.h"
#include "im/ReceivedReading.h"
#include "platform/base/Crypto.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/support/ChatFixture.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

// The CPU time this thread has used: the work a read did, which a machine
// busy with other programs does not stretch as it stretches the clock.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

using platform::Stanza;
namespace body = im::body;

class ReceiveTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    platform::dates::setTimeZone("Asia/Shanghai");
  }
  void TearDown() override {
    platform::dates::setTimeZone("");
    ChatTest::TearDown();
  }
  // A one-to-one stanza from `from` carrying `document`, sent at `time`.
  void fromColleague(const std::string& from, const Stanza& document, const std::string& time = "2026-12-13 10:00:00") {
    Stanza m = im::messageStanza("chat", std::string("wang@") + kHost + "/mobile", body::oneToOne(document, time));
    m.setAttribute("from", from + "@" + kHost + "/mobile");
    chat->xmppStreamDidReceiveMessage(m);
  }
  // A live room message as the chat server delivers it: body, delay with
  // the stamp, and a third child.
  Stanza roomStanza(const std::string& room, const std::string& nickname, const std::string& bodyText,
                    const std::string& stamp, const std::string& id = "") {
    Stanza m("message");
    m.setAttribute("type", "groupchat");
    m.setAttribute("from", room + "@conference." + kHost + "/" + nickname);
    if (!id.empty()) m.setAttribute("id", id);
    m.addTextChild("body", bodyText);
    xmlNodePtr delay = m.addChild("delay", "urn:xmpp:delay");
    Stanza::setAttributeOf(delay, "stamp", stamp);
    m.addChild("x", im::chatNamespace("roominfo"));
    return m;
  }
  // A room's presence of an occupant: his real address where the room
  // shows it ("" where it does not). `self`: the user's own join, in a
  // room that says whether it shows everyone's real address.
  void occupant(const std::string& room, const std::string& nickname, const std::string& real,
                bool self = false, bool showsAddresses = false) {
    Stanza p("presence");
    p.setAttribute("from", room + "@conference." + kHost + "/" + nickname);
    xmlNodePtr x = p.addChild("x", platform::kNsMucUser);
    xmlNodePtr item = p.addChild("item", {}, x);
    Stanza::setAttributeOf(item, "affiliation", "member");
    Stanza::setAttributeOf(item, "role", "participant");
    if (!real.empty()) Stanza::setAttributeOf(item, "jid", real);
    for (const char* code : {self ? "110" : "", showsAddresses ? "100" : ""})
      if (*code) Stanza::setAttributeOf(p.addChild("status", {}, x), "code", code);
    chat->xmppStreamDidReceivePresence(p);
  }
  std::string address(const std::string& login, const std::string& resource = "mobile") const {
    return login + "@" + kHost + "/" + resource;
  }
  // The room list of two rooms as the chat server answers it.
  void listRooms(const std::string& extra = "") {
    auto reply = Stanza::parse(std::string("<iq type='result' id='wang'><rooms>") +
                               "<room id='r1' name='项目组|||li' subject='' type='room' jointime='1765591200'>"
                               "<users><user loginid='li'/><user loginid='zhao'/><user loginid=''/></users></room>"
                               "<room id='g2' name='旧名|||zhao' subject='新名' type='group' jointime='1765591200'>"
                               "<users><user loginid='zhao'/></users></room>" +
                               extra + "</rooms></iq>");
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_TRUE(chat->xmppStreamDidReceiveIQ(*reply));
  }
  // How many records a conversation's table holds (0 before it has one).
  size_t rowsIn(const std::string& table) {
    const auto made = rows(chat->messageSqlitePath(),
                           "SELECT count(*) FROM sqlite_master WHERE name = 'detail" + table + "'");
    return made == std::vector<std::string>{"0"} ? 0 : records(table, "id").size();
  }
  std::vector<std::string> records(const std::string& table, const std::string& columns) {
    return rows(chat->messageSqlitePath(), "SELECT " + columns + " FROM \"detail" + table + "\" ORDER BY id");
  }
  std::vector<std::string> lately(const std::string& columns = "loginid,msg,unreadCount") {
    if (!platform::fs::exists(chat->latelySqlitePath()) ||
        rows(chat->latelySqlitePath(), "SELECT count(*) FROM sqlite_master WHERE name = 'Lately'") ==
            std::vector<std::string>{"0"})
      return {};
    return rows(chat->latelySqlitePath(), "SELECT " + columns + " FROM \"Lately\" ORDER BY loginid");
  }
  std::vector<Stanza> sentNamed(const std::string& ns) {
    std::vector<Stanza> out;
    for (const Stanza& s : sink->sent)
      if (s.child("query", ns)) out.push_back(s);
    return out;
  }
};

TEST_F(ReceiveTest, OneToOneMessagesOfEveryKindAreStoredWithTheirSenders) {
  const std::string picture("\xFF\xD8\xFF\x00picture", 11);
  const std::string voice("ID3\x00clip", 8);

  fromColleague("li", body::text("你好 /tp"));
  // A picture travels as its data, then as its reference: one record.
  fromColleague("li", body::pictureData("a.jpg", picture), "2026-12-13 10:00:01");
  fromColleague("li", body::pictureReference("a.jpg"), "2026-12-13 10:00:01");
  fromColleague("li", body::voiceData("b.mp3", voice), "2026-12-13 10:00:02");
  fromColleague("li", body::voiceReference("b.mp3"), "2026-12-13 10:00:02");
  fromColleague("li", body::position("北京 海淀", "39.98", "116.30"), "2026-12-13 10:00:03");
  ASSERT_TRUE(chat->waitForPictures());

  EXPECT_EQ(records("li", "msgType,msg,isfromme,receiveTime,resource"),
            (std::vector<std::string>{"text|你好 [微笑]|0|2026-12-13 10:00:00|李二",
                                      "image||0|2026-12-13 10:00:01|李二", "voice||0|2026-12-13 10:00:02|李二",
                                      "location|北京 海淀||39.98,116.30|0|2026-12-13 10:00:03|李二"}));
  EXPECT_EQ(records("li", "imageData IS NOT NULL, speechData IS NOT NULL"),
            (std::vector<std::string>{"0|0", "1|0", "0|1", "0|0"}));
  open("li");
  EXPECT_EQ(conversation->pictures(), std::vector<std::string>{picture});
  EXPECT_EQ(lately("loginid,msg,unreadCount,name"), std::vector<std::string>{"li|[位置]|4|李二"});

  // A colleague's broadcast counts in "广播"; one's own comes back as one's
  // own, and is no news to him. (It counted as one unread.)
  fromColleague("zhao", body::notice("明天停电"), "2026-12-13 11:00:00");
  fromColleague("wang", body::notice("我的通知"), "2026-12-13 11:00:01");
  EXPECT_EQ(records("广播", "msg,isfromme,resource"),
            (std::vector<std::string>{"明天停电|0|赵三", "我的通知|1|王一"}));
  const auto rows = lately("loginid,msg,unreadCount,chatType");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "li|[位置]|4|single");
  EXPECT_EQ(rows[1].substr(0, rows[1].rfind('|')), "广播|我的通知|1");
  EXPECT_EQ(chat->checkAllunreadCount(), "5");
}

// The chat stream reads each message's body on its own thread as the
// stanza arrives (the session's preparation): what such a stanza stores is
// what the same stanza read here stores, one to one and in rooms; a
// reading made for the other way of handling (a "groupchat" stanza from a
// colleague's own address, handled as one to one) is not used.
TEST_F(ReceiveTest, ABodyReadAsItArrivedStoresWhatTheBodyReadHereStores) {
  listRooms();
  occupant("r1", "wang||mobile", address("wang"), true, true);
  const std::string picture("\xFF\xD8\xFF\x00picture", 11);
  const std::vector<std::pair<const char*, std::string>> bodies = {
      {"chat", body::oneToOne(body::text("你好 /tp & <b>"), "2026-12-13 10:00:00")},
      {"chat", body::oneToOne(body::pictureData("a.jpg", picture), "2026-12-13 10:00:01")},
      {"chat", body::oneToOne(body::pictureReference("a.jpg"), "2026-12-13 10:00:01")},
      {"chat", body::oneToOne(body::position("北京 海淀", "39.98", "116.30"), "2026-12-13 10:00:02")},
      {"chat", platform::base64Encode(body::room(body::text("无时间")))},
      {"chat", "a standard client's <text> & more"},
      {"groupchat", body::oneToOne(body::text("as a room's"), "2026-12-13 10:00:03")},
  };
  auto readAhead = [](Stanza m) {
    m.setPrepared(im::prepareReceived(m));
    EXPECT_NE(m.prepared(), nullptr);
    return m;
  };
  for (const bool ahead : {true, false}) {
    const std::string from = ahead ? "li" : "zhao";
    int n = 0;
    for (const auto& [type, text] : bodies) {
      Stanza m = im::messageStanza(type, address("wang"), text);
      m.setAttribute("from", address(from));
      m.setAttribute("id", from + std::to_string(++n));
      chat->xmppStreamDidReceiveMessage(ahead ? readAhead(m) : m);
    }
    const std::string room = ahead ? "r1" : "g2";
    for (const std::string& text : {body::room(body::text("x & y")), std::string("plain <b> & text")})
      chat->xmppRoomDidReceiveMessage(ahead ? readAhead(roomStanza(room, "li||mobile", text, "2026-12-13T02:00:00Z",
                                                                   room + std::to_string(++n)))
                                            : roomStanza(room, "li||mobile", text, "2026-12-13T02:00:00Z",
                                                         room + std::to_string(++n)));
  }
  ASSERT_TRUE(chat->waitForPictures());
  // The times of bodies without one are the arrival's: left out.
  const std::string columns = "msgType,msg,isfromme,imageData IS NOT NULL";
  const auto li = records("li", columns);
  EXPECT_EQ(li.size(), 6u);
  EXPECT_EQ(li, records("zhao", columns));
  EXPECT_EQ(records("r1", "msg,receiveResource"), records("g2", "msg,receiveResource"));
  EXPECT_EQ(records("r1", "msg"), (std::vector<std::string>{"x & y", "plain <b> & text"}));
}

TEST_F(ReceiveTest, AOneToOneBodyWithoutItsTimeTakesTheTimeItArrived) {
  Stanza m = im::messageStanza("chat", "wang@oa.example.cn/mobile",
                               platform::base64Encode(body::room(body::text("无时间"))));
  m.setAttribute("from", "li@oa.example.cn/mobile");
  chat->xmppStreamDidReceiveMessage(m);
  const auto stored = records("li", "msg,receiveTime");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].substr(0, stored[0].find('|')), "无时间");
  EXPECT_EQ(stored[0].size(), std::string("无时间|2026-12-13 10:00:00").size());
}

// What a standard XMPP client sends is no document of ours: it is kept as
// the plain text it is, whole, at its delay stamp or its arrival time.
TEST_F(ReceiveTest, AStandardClientsMessagesAreKeptAsTheirPlainText) {
  listRooms();
  occupant("r1", "wang||mobile", address("wang"), true, true);
  occupant("r1", "li", address("li", "laptop"));
  occupant("g2", "wang||mobile", "", true, false);
  struct Case {
    const char* name;
    std::string xml;  // the stanza; {HOST} is the chat host
    bool room;        // delivered by a joined room
    std::string table;
    // "msg|receiveTime|receiveResource|resource" of the one row it leaves; "" for none.
    std::string row;
  };
  // The virtual clock stands still through the table.
  const std::string arrived = im::getSendTime();
  const Case cases[] = {
      {"plain ASCII", "<message type='chat' from='li@{HOST}/laptop' id='p1'><body>hello there</body></message>",
       false, "li", "hello there|" + arrived + "|NULL|李二"},
      {"emoji and Chinese", "<message type='chat' from='li@{HOST}/laptop' id='p2'><body>好的 👍🏽</body></message>",
       false, "li", "好的 👍🏽|" + arrived + "|NULL|李二"},
      {"markup characters and line breaks",
       "<message from='li@{HOST}/laptop' id='p3'><body>a &lt; b &amp;&amp; c &gt; d\nline two\n\nthree</body></message>",
       false, "li", "a < b && c > d\nline two\n\nthree|" + arrived + "|NULL|李二"},
      {"stored offline: the delay stamp",
       "<message type='chat' from='li@{HOST}/laptop' id='p4'><body>while you were away</body>"
       "<delay xmlns='urn:xmpp:delay' stamp='2026-12-12T23:30:00Z'/></message>",
       false, "li", "while you were away|2026-12-13 07:30:00|NULL|李二"},
      {"Base64 that is no document of ours",
       "<message type='chat' from='li@{HOST}/laptop' id='p5'><body>abcd</body></message>", false, "li",
       "abcd|" + arrived + "|NULL|李二"},
      {"XHTML only",
       "<message type='chat' from='li@{HOST}/laptop' id='p6'><html xmlns='http://jabber.org/protocol/xhtml-im'>"
       "<body xmlns='http://www.w3.org/1999/xhtml'><p>first <b>bold</b></p><p>second<br/>third</p></body></html>"
       "</message>",
       false, "li", "first bold\nsecond\nthird|" + arrived + "|NULL|李二"},
      // A room's post reaches the stream too; the room's handler stores it.
      {"a room post seen by the stream",
       "<message type='groupchat' from='r1@conference.{HOST}/li' id='p0'><body>in the room</body></message>", false,
       "li", ""},
      {"a chat state alone", "<message type='chat' from='li@{HOST}/laptop'><active xmlns='http://jabber.org/protocol/chatstates'/></message>",
       false, "li", ""},
      {"a room post", "<message type='groupchat' from='r1@conference.{HOST}/li' id='p7'><body>room &amp; more\nline</body>"
       "<delay xmlns='urn:xmpp:delay' stamp='2026-12-13T01:00:00.000Z'/><x xmlns='http://jabber.org/protocol/muc#user'/></message>",
       true, "r1", "room & more\nline|2026-12-13 09:00:00|li|李二"},
      {"a room post of other children",
       "<message type='groupchat' from='g2@conference.{HOST}/guest' id='p8'><body>from a guest</body>"
       "<origin-id xmlns='urn:xmpp:sid:0' id='o'/><stanza-id xmlns='urn:xmpp:sid:0' id='s' by='g2@conference.{HOST}'/>"
       "<delay xmlns='urn:xmpp:delay' stamp='2026-12-13T01:00:01Z'/></message>",
       true, "g2", "from a guest|2026-12-13 09:00:01|NULL|guest"},
      {"a private message from a room member the room names",
       "<message type='chat' from='r1@conference.{HOST}/li' id='p9'><body>just for you</body>"
       "<x xmlns='http://jabber.org/protocol/muc#user'/></message>",
       false, "li", "just for you|" + arrived + "|NULL|李二"},
      {"a private message from a nickname",
       "<message type='chat' from='g2@conference.{HOST}/guest' id='p10'><body>psst</body></message>", false, "g2",
       "psst|" + arrived + "|NULL|guest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string xml = c.xml;
    for (size_t at; (at = xml.find("{HOST}")) != std::string::npos;) xml.replace(at, 6, kHost);
    auto stanza = Stanza::parse(xml);
    ASSERT_TRUE(stanza) << stanza.error().message();
    const size_t before = rowsIn(c.table);
    if (c.room) chat->xmppRoomDidReceiveMessage(*stanza);
    else chat->xmppStreamDidReceiveMessage(*stanza);
    const auto stored = records(c.table, "msg,receiveTime,receiveResource,resource");
    if (c.row.empty()) {
      EXPECT_EQ(stored.size(), before);
    } else {
      ASSERT_EQ(stored.size(), before + 1);
      EXPECT_EQ(stored.back(), c.row);
    }
  }
  EXPECT_EQ(lately("loginid,unreadCount"), (std::vector<std::string>{"g2|2", "li|7", "r1|1"}));

  // A headline is no conversation: with a text a notice from where it
  // came, without one nothing.
  auto headline = Stanza::parse(std::string("<message type='headline' from='") + kHost +
                                "'><subject>Maintenance</subject><body>Down at 22:00</body></message>");
  chat->xmppStreamDidReceiveMessage(*headline);
  auto event = Stanza::parse(std::string("<message type='headline' from='li@") + kHost +
                             "'><event xmlns='http://jabber.org/protocol/pubsub#event'/></message>");
  chat->xmppStreamDidReceiveMessage(*event);
  EXPECT_EQ(records("广播", "msg,isfromme"), std::vector<std::string>{"Down at 22:00|0"});
  EXPECT_EQ(records("li", "id").size(), 7u);
}

// Repeats are known by their writers and ids, never by words alone nor by
// an id alone. A standard client that sends no id lost every later equal
// text when an id-less message was known by its words; two messages of this
// client of the same words and second were one; a standard client's next
// session, numbering its stanza ids "1", "2" anew, lost every message whose
// number was used before (an id was noted per conversation for good). Each
// case delivers its stanzas in order, the virtual clock moved by the seconds
// given before each, from a colleague of its own.
TEST_F(ReceiveTest, RepeatsAreKnownByTheirWritersAndIds) {
  struct Delivery {
    double after;     // seconds since the one before
    std::string xml;  // {FROM}: the case's colleague; {BODY:text}: our body of the text
  };
  struct Case {
    const char* name;
    std::vector<Delivery> deliveries;
    std::string table;  // "" for the colleague's
    std::vector<std::string> stored;
  };
  const std::string plainOk = "<message type='chat' from='{FROM}/laptop'><body>ok</body></message>";
  auto ours = [](const std::string& id) {
    return "<message type='chat' from='{FROM}/mobile'" + (id.empty() ? std::string() : " id='" + id + "'") +
           "><body>{BODY:ok}</body></message>";
  };
  const Case cases[] = {
      {"a standard client's equal texts without an id, 1 s apart", {{0, plainOk}, {1, plainOk}}, "", {"ok", "ok"}},
      {"a standard client's equal texts without an id, 5 s apart", {{0, plainOk}, {5, plainOk}}, "", {"ok", "ok"}},
      {"a standard client's equal texts without an id, in one second", {{0, plainOk}, {0, plainOk}}, "",
       {"ok", "ok"}},
      {"our equal bodies without an id, in one second", {{0, ours("")}, {0, ours("")}}, "", {"ok", "ok"}},
      {"our equal bodies of two ids, in one second", {{0, ours("a1")}, {0, ours("a2")}}, "", {"ok", "ok"}},
      {"the same id twice (a resend)", {{0, ours("b1")}, {3, ours("b1")}}, "", {"ok"}},
      {"a standard client's same id twice",
       {{0, "<message type='chat' from='{FROM}/laptop' id='c1'><body>ok</body></message>"},
        {1, "<message type='chat' from='{FROM}/laptop' id='c1'><body>ok</body></message>"}},
       "",
       {"ok"}},
      {"one origin id under two stanza ids (a server rewrote the id)",
       {{0, "<message type='chat' from='{FROM}/laptop' id='d1'><body>ok</body>"
            "<origin-id xmlns='urn:xmpp:sid:0' id='o1'/></message>"},
        {0, "<message type='chat' from='{FROM}/laptop' id='d2'><body>ok</body>"
            "<origin-id xmlns='urn:xmpp:sid:0' id='o1'/></message>"}},
       "",
       {"ok"}},
      {"a standard client's ids \"1\", \"2\" in one session and again in the next",
       {{0, "<message type='chat' from='{FROM}/laptop' id='1'><body>一</body></message>"},
        {1, "<message type='chat' from='{FROM}/laptop' id='2'><body>二</body></message>"},
        {60, "<message type='chat' from='{FROM}/laptop' id='1'><body>三</body></message>"},
        {1, "<message type='chat' from='{FROM}/laptop' id='2'><body>四</body></message>"}},
       "",
       {"一", "二", "三", "四"}},
      {"one stanza id from two of a colleague's clients",
       {{0, "<message type='chat' from='{FROM}/laptop' id='7'><body>在吗</body></message>"},
        {0, "<message type='chat' from='{FROM}/phone' id='7'><body>我在</body></message>"}},
       "",
       {"在吗", "我在"}},
      {"the server's stanza id, twice, and no other",
       {{0, "<message type='chat' from='{FROM}/laptop'><body>ok</body>"
            "<stanza-id xmlns='urn:xmpp:sid:0' id='s1' by='wang@{HOST}'/></message>"},
        {0, "<message type='chat' from='{FROM}/laptop'><body>ok</body>"
            "<stanza-id xmlns='urn:xmpp:sid:0' id='s1' by='wang@{HOST}'/></message>"}},
       "",
       {"ok"}},
      // Words under a stanza id name a message within the stream that
      // brought it: a standard client's short reply under its session's
      // "2" again on another day is a message of its own, unless the server
      // marks it as one it handed over before (its delay of the user's own
      // address); the offline store's own delay marks nothing.
      {"a standard client's same id and words on two of this client's streams",
       {{0, "<message type='chat' from='{FROM}/laptop' id='2'><body>好的</body></message>"},
        {0, "NEW STREAM"},
        {86400, "<message type='chat' from='{FROM}/laptop' id='2'><body>好的</body></message>"}},
       "",
       {"好的", "好的"}},
      {"the server's copy of a text it handed over before, in the next stream",
       {{0, "<message type='chat' from='{FROM}/laptop' id='3'><body>好的</body></message>"},
        {0, "NEW STREAM"},
        {5, "<message type='chat' from='{FROM}/laptop' id='3'><body>好的</body>"
            "<delay xmlns='urn:xmpp:delay' from='wang@{HOST}' stamp='2026-12-13T02:00:00Z'/>"
            "<delay xmlns='urn:xmpp:delay' from='{HOST}' stamp='2026-12-13T02:00:05Z'/></message>"}},
       "",
       {"好的"}},
      {"the offline store's text under the same id and words, never handed over",
       {{0, "<message type='chat' from='{FROM}/laptop' id='4'><body>好的</body></message>"},
        {0, "NEW STREAM"},
        {5, "<message type='chat' from='{FROM}/laptop' id='4'><body>好的</body>"
            "<delay xmlns='urn:xmpp:delay' from='{HOST}' stamp='2026-12-14T02:00:05Z'/></message>"}},
       "",
       {"好的", "好的"}},
      // Two writers' clients may make the same origin id: each keeps his
      // message in the broadcast conversation all senders share (a room's
      // posts: ARoomPostIsOneByItsWriterAndItsId).
      {"two colleagues' equal notices under one origin id",
       {{0, "<message type='chat' from='{FROM}/mobile' id='n7'><body>{NOTICE:停水}</body>"
            "<origin-id xmlns='urn:xmpp:sid:0' id='o3'/></message>"},
        {0, "<message type='chat' from='{OTHER}/mobile' id='n7'><body>{NOTICE:停水}</body>"
            "<origin-id xmlns='urn:xmpp:sid:0' id='o3'/></message>"}},
       "广播",
       {"停水", "停水"}},
      // An id over the bound is kept under a digest of the whole id: two
      // that share their first 256 bytes are two messages.
      {"two long ids alike in their first 256 bytes, the same words",
       {{0, "<message type='chat' from='{FROM}/laptop' id='{LONG:a}'><body>好</body></message>"},
        {0, "<message type='chat' from='{FROM}/laptop' id='{LONG:b}'><body>好</body></message>"}},
       "",
       {"好", "好"}},
      {"two long origin ids alike in their first 256 bytes, the same words",
       {{0, "<message type='chat' from='{FROM}/laptop' id='f1'><body>好</body>"
            "<origin-id xmlns='urn:xmpp:sid:0' id='{LONG:a}'/></message>"},
        {0, "<message type='chat' from='{FROM}/laptop' id='f2'><body>好</body>"
            "<origin-id xmlns='urn:xmpp:sid:0' id='{LONG:b}'/></message>"}},
       "",
       {"好", "好"}},
      {"a long id again",
       {{0, "<message type='chat' from='{FROM}/laptop' id='{LONG:a}'><body>好</body></message>"},
        {0, "<message type='chat' from='{FROM}/laptop' id='{LONG:a}'><body>好</body></message>"}},
       "",
       {"好"}},
      {"two equal broadcast notices of one second",
       {{0, "<message type='chat' from='{FROM}/mobile' id='n1'><body>{NOTICE:停电}</body></message>"},
        {0, "<message type='chat' from='{FROM}/mobile' id='n2'><body>{NOTICE:停电}</body></message>"}},
       "广播",
       {"停电", "停电"}},
      {"a broadcast notice delivered twice",
       {{0, "<message type='chat' from='{FROM}/mobile' id='n3'><body>{NOTICE:检修}</body></message>"},
        {2, "<message type='chat' from='{FROM}/mobile' id='n3'><body>{NOTICE:检修}</body></message>"}},
       "广播",
       {"检修"}},
  };
  int colleague = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string from = "peer" + std::to_string(++colleague);
    const std::string table = c.table.empty() ? from : c.table;
    const size_t before = rowsIn(table);
    for (const Delivery& d : c.deliveries) {
      platform::Clock::advance(d.after);
      if (d.xml == "NEW STREAM") {
        im::EngineParts::receiver(*chat).newStream();
        continue;
      }
      std::string xml = d.xml;
      auto fill = [&](const std::string& mark, const std::function<std::string(const std::string&)>& with) {
        for (size_t at; (at = xml.find(mark)) != std::string::npos;) {
          const size_t end = xml.find('}', at);
          xml.replace(at, end + 1 - at, with(xml.substr(at + mark.size(), end - at - mark.size())));
        }
      };
      fill("{FROM", [&](const std::string&) { return from + "@" + kHost; });
      fill("{OTHER", [&](const std::string&) { return from + "x@" + kHost; });
      // 300 bytes: 256 alike, then the tail given.
      fill("{LONG:", [](const std::string& tail) { return std::string(256, 'q') + std::string(44, tail[0]); });
      fill("{HOST", [&](const std::string&) { return std::string(kHost); });
      fill("{BODY:", [](const std::string& text) { return body::oneToOne(body::text(text), im::getSendTime()); });
      fill("{NOTICE:", [](const std::string& text) { return body::oneToOne(body::notice(text), im::getSendTime()); });
      auto stanza = Stanza::parse(xml);
      ASSERT_TRUE(stanza) << stanza.error().message() << ": " << xml;
      chat->xmppStreamDidReceiveMessage(*stanza);
    }
    auto stored = records(table, "msg");
    stored.erase(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(std::min(before, stored.size())));
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(ReceiveTest, TheRoomListFillsTheListsAndMaps) {
  // The renamed room's recent chat takes its subject as its name.
  auto morning = received("g2", "早", "2026-12-13 09:00:00", im::kChatGroup, "zhao");
  morning.groupName = "旧名";
  chat->receive(morning);
  listRooms();
  ASSERT_EQ(chat->rooms().allArr.size(), 2u);
  EXPECT_EQ(chat->rooms().allArr[0].name, "项目组|||li");
  EXPECT_EQ(chat->rooms().allArr[1].name, "新名|||zhao");
  EXPECT_EQ(chat->rooms().allArr[0].users, (std::vector<std::string>{"li", "zhao"}));
  ASSERT_EQ(chat->rooms().teamArr.size(), 1u);
  EXPECT_EQ(chat->rooms().teamArr[0].id, "r1");
  ASSERT_EQ(chat->rooms().groupArr.size(), 1u);
  EXPECT_EQ(chat->rooms().groupArr[0].id, "g2");
  EXPECT_EQ(chat->rooms().idGroupCreatorDict, (std::map<std::string, std::string>{{"g2", "zhao"}, {"r1", "li"}}));
  EXPECT_EQ(chat->rooms().idGroupTypeDict, (std::map<std::string, std::string>{{"g2", "group"}, {"r1", "room"}}));
  EXPECT_EQ(lately("loginid,name,groupName,members"), std::vector<std::string>{"g2|新名|新名|zhao"});

  // An empty list empties everything.
  auto empty = Stanza::parse("<iq type='result'><rooms/></iq>");
  chat->xmppStreamDidReceiveIQ(*empty);
  EXPECT_TRUE(chat->rooms().allArr.empty() && chat->rooms().teamArr.empty() && chat->rooms().groupArr.empty());
  EXPECT_TRUE(chat->rooms().idGroupNameDict.empty() && chat->rooms().idGroupMemberDict.empty());

  // A name without "|||" is the display name; the creator is empty.
  auto plain = Stanza::parse("<iq type='result'><rooms><room id='p' name='无分隔' type='room'/></rooms></iq>");
  chat->xmppStreamDidReceiveIQ(*plain);
  ASSERT_EQ(chat->rooms().allArr.size(), 1u);
  EXPECT_EQ(chat->rooms().allArr[0].displayName(), "无分隔");
  EXPECT_EQ(im::EngineParts::rooms(*chat).idGroupCreatorDict["p"], "");
}

TEST_F(ReceiveTest, RoomMessagesAreStoredOnceWithTheirSendersAndReadMarkers) {
  listRooms();
  occupant("r1", "wang||mobile", address("wang"), true, true);
  occupant("r1", "li||mobile", address("li"));
  occupant("r1", "zhao||mobile", address("zhao"));
  occupant("r1", "zhao", address("zhao", "desktop"));
  const std::string text = body::room(body::text("x & y"));
  ASSERT_NE(text.find("&amp;"), std::string::npos);
  chat->xmppRoomDidReceiveMessage(roomStanza("r1", "li||mobile", text, "2026-12-13T02:00:00.250Z", "m1"));
  EXPECT_EQ(records("r1", "msg,receiveResource,receiveTime,resource,isfromme"),
            std::vector<std::string>{"x & y|li|2026-12-13 10:00:00|李二|0"});
  auto markers = sentNamed("http://jabber.org/protocol/muc/room");
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(Stanza::textOf(Stanza::childOf(markers[0].child("query"), "roomid")), "r1");
  EXPECT_EQ(Stanza::textOf(Stanza::childOf(markers[0].child("query"), "lasttime")), "2026-12-13T02:00:00.250Z");
  const auto row = lately("loginid,msg,chatType,groupName,members,unreadCount");
  EXPECT_EQ(row, std::vector<std::string>{"r1|x & y|room|项目组|li,zhao|1"});

  // The same stanza again (by id, or without one by sender, stamp and
  // text) is stored once; two senders in one second are two messages.
  chat->xmppRoomDidReceiveMessage(roomStanza("r1", "li||mobile", text, "2026-12-13T02:00:00.250Z", "m1"));
  const std::string other = body::room(body::text("第二"));
  chat->xmppRoomDidReceiveMessage(roomStanza("r1", "zhao||mobile", other, "2026-12-13T02:00:01.000Z"));
  chat->xmppRoomDidReceiveMessage(roomStanza("r1", "li||mobile", other, "2026-12-13T02:00:01.000Z"));
  chat->xmppRoomDidReceiveMessage(roomStanza("r1", "li||mobile", other, "2026-12-13T02:00:01.000Z"));
  // A stamp that does not read keeps the message.
  chat->xmppRoomDidReceiveMessage(roomStanza("r1", "zhao", body::room(body::text("无戳")), "yesterday"));
  EXPECT_EQ(records("r1", "msg,receiveResource"),
            (std::vector<std::string>{"x & y|li", "第二|zhao", "第二|li", "无戳|zhao"}));
  // The badge counts messages, not deliveries.
  EXPECT_EQ(lately("loginid,unreadCount"), std::vector<std::string>{"r1|4"});
}

// An all-staff room's messages: each copied the room's members (up to
// 100,000) from its record and joined them again for the room's recent
// chat, on the main thread. The recent chat takes the room list's text of
// them, shared, and nothing copies the members.
TEST_F(ReceiveTest, ARoomsMessagesCopyNoneOfItsMembers) {
  std::string users = "<user loginid='li'/><user loginid='zhao'/>";
  std::string joined = "li,zhao";
  for (int i = 0; i < 3000; ++i) {
    users += "<user loginid='staff" + std::to_string(i) + "'/>";
    joined += ",staff" + std::to_string(i);
  }
  listRooms("<room id='all' name='全员|||li' type='room' jointime='1765591200'><users>" + users + "</users></room>");
  occupant("all", "li||mobile", address("li"));
  occupant("all", "zhao", address("zhao", "desktop"));
  const size_t copied = chat->rooms().membersCopied();
  for (int i = 0; i < 5; ++i)
    chat->xmppRoomDidReceiveMessage(roomStanza("all", i % 2 ? "zhao" : "li||mobile", body::room(body::text("第" + std::to_string(i))),
                                               "2026-12-13T02:00:0" + std::to_string(i) + ".000Z", "all" + std::to_string(i)));
  EXPECT_EQ(chat->rooms().membersCopied() - copied, 0u);
  EXPECT_EQ(records("all", "msg,receiveResource"),
            (std::vector<std::string>{"第0|li", "第1|zhao", "第2|li", "第3|zhao", "第4|li"}));
  EXPECT_EQ(rows(chat->latelySqlitePath(), "SELECT members FROM \"Lately\" WHERE loginid = 'all'"),
            std::vector<std::string>{joined});
}

TEST_F(ReceiveTest, RoomStanzasThatStoreNothing) {
  listRooms();
  occupant("r1", "wang||mobile", address("wang"), true, true);
  occupant("r1", "li||mobile", address("li"));
  const std::string text = body::room(body::text("hi"));
  struct Case {
    const char* name;
    Stanza stanza;
    size_t markers;
  };
  const Case cases[] = {
      {"a room not in the list", roomStanza("zz", "li||mobile", text, "2026-12-13T02:00:00.000Z"), 0},
      {"a room not in the list, plain text", roomStanza("zz", "li||mobile", "plain", "2026-12-13T02:00:00.000Z"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink->sent.clear();
    chat->xmppRoomDidReceiveMessage(c.stanza);
    EXPECT_EQ(sentNamed("http://jabber.org/protocol/muc/room").size(), c.markers);
  }
  EXPECT_TRUE(lately().empty());

  // A file deleted in the room: its files are asked for again.
  sink->sent.clear();
  chat->xmppRoomDidReceiveMessage(roomStanza("r1", "li||mobile", "<fileupdate/>", "2026-12-13T02:00:00.000Z"));
  auto asked = sentNamed(im::chatNamespace("roominfo1"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(Stanza::textOf(Stanza::childOf(asked[0].child("query"), "roomid")), "r1");
  EXPECT_TRUE(lately().empty());

  // The server's notice that a room is open asks the chat server for that
  // room; a new subject through the stream is the room's new name, which
  // asks for nothing.
  sink->sent.clear();
  auto unlocked = Stanza::parse(std::string("<message type='groupchat' from='r9@conference.") + kHost +
                                "'><x xmlns='http://jabber.org/protocol/muc#user'><status>该房间现在已解锁</status>"
                                "</x></message>");
  chat->xmppRoomDidReceiveMessage(*unlocked);
  auto subject = Stanza::parse(std::string("<message type='groupchat' from='r1@conference.") + kHost +
                               "/li||mobile'><subject>改名</subject></message>");
  chat->xmppStreamDidReceiveMessage(*subject);
  auto roomAsked = sentNamed("http://jabber.org/protocol/muc/room");
  ASSERT_EQ(roomAsked.size(), 1u);
  EXPECT_EQ(Stanza::textOf(Stanza::childOf(roomAsked[0].child("query"), "roomid")), "r9");
}

// Who wrote a room message: the room's word (the occupant's real address)
// where it gives one, else the nickname as a nickname; the user's own echo
// by the id he sent. r1 shows every occupant's address; g2 shows none.
TEST_F(ReceiveTest, RoomWritersAreKnownByAddressNeverByNickname) {
  listRooms();
  occupant("r1", "wang||mobile", address("wang"), true, true);
  occupant("g2", "wang||mobile", "", true, false);
  // The user's own text to each room: their echoes carry its id.
  std::map<std::string, std::string> sentIds;
  for (const char* room : {"r1", "g2"}) {
    open(room, room == std::string("r1") ? im::kChatRoom : im::kChatGroup);
    sink->sent.clear();
    chat->sendWordContent(conversation->address(), std::string("own in ") + room, "2026-12-13 09:00:00", im::newMessageId());
    ASSERT_EQ(sink->sent.size(), 1u);
    sentIds[room] = sink->sent[0].id();
    ASSERT_EQ(sentIds[room].rfind("nimbra_", 0), 0u) << sentIds[room];
  }
  // No conversation is shown now: every room message counts.
  chat->conversationShown({});
  const std::string stamp = "2026-12-13T02:00:00.000Z";
  struct Case {
    const char* name;
    const char* room;
    const char* nickname;
    std::string real;  // the occupant's address in his presence ("": none given)
    std::string id;
    std::string historyAddress;  // the room's item in the message's own x element
    // "receiveResource|resource|isfromme"; "" when nothing is stored.
    std::string stored;
  };
  const Case cases[] = {
      {"a member by his address", "r1", "li||mobile", address("li"), "", "", "li|李二|0"},
      {"a non-member under a member's nickname", "r1", "zhao||mobile", address("p.q-r", "pc"), "", "",
       "p.q-r|点横|0"},
      {"someone of another server under a member's nickname", "r1", "li||x", "li@elsewhere.org/pc", "", "",
       "NULL|li||x|0"},
      {"a colleague posting under the user's nickname", "r1", "wang||desktop", address("li", "pc"), "", "",
       "li|李二|0"},
      {"the user's own echo, by its id", "r1", "wang||mobile", address("wang"), "echo-r1", "", ""},
      {"the user on another device", "r1", "wang||pc", address("wang", "pc"), "", "", "wang|王一|1"},
      // Every copy of the client binds the same resource: his post under
      // this device's own address, not under an id sent from here in this
      // run, is his post from another device (or from here before a
      // reinstall), not an echo.
      {"the user under this device's own address", "r1", "wang||mobile", address("wang"), "", "", "wang|王一|1"},
      {"history of a writer who left, named by the room", "r1", "gone||mobile", "", "", address("zhao"),
       "zhao|赵三|0"},
      {"history under a nickname held by another now", "r1", "li||mobile", address("li"), "", address("zhao"),
       "zhao|赵三|0"},
      {"a room without addresses: a member's nickname", "g2", "zhao||mobile", "", "", "", "NULL|zhao||mobile|0"},
      {"a room without addresses: the user's nickname", "g2", "wang||mobile", "", "", "", "NULL|wang||mobile|0"},
      {"a room without addresses: the user's own echo", "g2", "wang||mobile", "", "echo-g2", "", ""},
      {"a room without addresses names no one in its x element", "g2", "anon||mobile", "", "", address("li"),
       "NULL|anon||mobile|0"},
  };
  char text = 'a';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.real.empty()) occupant(c.room, c.nickname, c.real);
    const std::string id = c.id == "echo-r1" ? sentIds["r1"] : c.id == "echo-g2" ? sentIds["g2"] : c.id;
    const std::string msg(1, text++);
    Stanza m = roomStanza(c.room, c.nickname, body::room(body::text(msg)), stamp, id);
    if (!c.historyAddress.empty()) {
      xmlNodePtr x = m.child("x", im::chatNamespace("roominfo"));
      xmlUnlinkNode(x);
      xmlFreeNode(x);
      xmlNodePtr own = m.addChild("x", platform::kNsMucUser);
      Stanza::setAttributeOf(m.addChild("item", {}, own), "jid", c.historyAddress);
    }
    sink->sent.clear();
    chat->xmppRoomDidReceiveMessage(m);
    std::vector<std::string> found;
    for (const std::string& row : records(c.room, "msg,receiveResource,resource,isfromme"))
      if (row.rfind(msg + "|", 0) == 0) found.push_back(row);
    EXPECT_EQ(found, c.stored.empty() ? std::vector<std::string>{} : std::vector<std::string>{msg + "|" + c.stored});
    // An echo is not read news: no read marker goes out for it.
    EXPECT_EQ(sentNamed("http://jabber.org/protocol/muc/room").size(), c.stored.empty() ? 0u : 1u);
  }
  // The user's own message from another device is not unread.
  EXPECT_EQ(lately("loginid,unreadCount"), (std::vector<std::string>{"g2|3", "r1|6"}));
}

TEST_F(ReceiveTest, HostileBodiesStoreNothingAndHangNothing) {
  const std::string laughs =
      "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
      "<TextFlow><p><span>&d;&d;&d;&d;&d;&d;&d;&d;&d;</span></p></TextFlow>";
  const std::string external =
      "<!DOCTYPE t [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><TextFlow><p><span>&x;</span></p></TextFlow>";
  const std::string undeclared = "<TextFlow><p><span>&x;</span></p></TextFlow>";
  const std::string huge = "<TextFlow><p><span>" + std::string(10u << 20, 'a') + "</span></p></TextFlow>";
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<p>";
  const std::string illFormed = "<TextFlow><p><span>cut";
  for (const std::string* xml : std::vector<const std::string*>{&laughs, &external, &undeclared, &deep, &illFormed}) {
    SCOPED_TRACE(xml->substr(0, 60));
    const double started = threadCpuSeconds();
    EXPECT_FALSE(im::readBody(*xml));
    chat->parserXmlWithData(*xml, {.from = "li", .chatType = im::kChatSingle});
    EXPECT_LT(threadCpuSeconds() - started, 2.0) << "s of work";
  }
  EXPECT_TRUE(lately().empty());
  // A 10 MB text is not read past the text bound, and is not kept: through
  // the stream it leaves a row that says so, not nothing.
  const double started = threadCpuSeconds();
  auto read = im::readBody(huge);
  EXPECT_LT(threadCpuSeconds() - started, 2.0) << "s of work";
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->textTooLarge);
  EXPECT_TRUE(read->text.empty());
  Stanza twoMegabytes("TextFlow");
  twoMegabytes.addTextChild("span", std::string(2u << 20, 'b'), {}, twoMegabytes.addChild("p"));
  fromColleague("li", twoMegabytes);
  std::string words = platform::localizedString("ChatReceivedTextTooLarge");
  words.replace(words.find("{MB}"), 4, "1");
  EXPECT_EQ(records("li", "msg"), std::vector<std::string>{words});
  EXPECT_EQ(lately("loginid,unreadCount"), std::vector<std::string>{"li|1"});
  // XML's own five escapes still read.
  auto plain = im::readBody("<TextFlow><p><span>a &lt;&amp;&gt; b</span></p></TextFlow>");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text, "a <&> b");
}

TEST_F(ReceiveTest, NotificationsInTheBackground) {
  struct Case {
    const char* name;
    bool background;
    const char* receiveState;  // nullptr: not set
    const char* chatKey;       // the peer's key
    size_t notifications;
  };
  const Case cases[] = {
      {"foreground", false, nullptr, nullptr, 0},
      {"background", true, nullptr, nullptr, 1},
      {"background, receiving on", true, "on", nullptr, 1},
      {"background, receiving off", true, "off", nullptr, 0},
      {"background, this chat off", true, "on", "off", 0},
      {"background, this chat on", true, nullptr, "on", 1},
  };
  auto& app = platform::Application::shared();
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.reset();
    (void)app.launch();
    if (c.background) app.enterBackground();
    ASSERT_TRUE(c.receiveState ? defaults.setString(c.receiveState, "receiveState").ok()
                               : defaults.removeObjectForKey("receiveState").ok());
    // The chat's switch lives under its own key, never under the bare id.
    const std::string chatKey = im::notificationSwitchKey("li");
    ASSERT_TRUE(c.chatKey ? defaults.setString(c.chatKey, chatKey).ok() : defaults.removeObjectForKey(chatKey).ok());
    fromColleague("li", body::text("在吗"));
    ASSERT_EQ(app.presentedLocalNotifications().size(), c.notifications);
    if (c.notifications) {
      const auto& note = app.presentedLocalNotifications()[0];
      EXPECT_EQ(note.soundName, "alert.wav");
      EXPECT_EQ(note.alertBody, platform::localizedString("You got a message from", "") + "李二");
      EXPECT_FALSE(note.alertAction.empty());
    }
  }
  // A room message in the background names the room.
  app.reset();
  (void)app.launch();
  app.enterBackground();
  ASSERT_TRUE(defaults.removeObjectForKey("li").ok());
  listRooms();
  chat->xmppRoomDidReceiveMessage(roomStanza("r1", "li||mobile", body::room(body::text("hi")), "2026-12-13T02:00:00.000Z"));
  ASSERT_EQ(app.presentedLocalNotifications().size(), 1u);
  EXPECT_EQ(app.presentedLocalNotifications()[0].alertBody,
            platform::localizedString("You got a message from", "") + "项目组");

  // A host that provides no notifier gets none; the message is stored.
  services::Registry::set<im::MessageNotifier>(nullptr);
  app.reset();
  (void)app.launch();
  app.enterBackground();
  fromColleague("zhao", body::text("无声"));
  EXPECT_TRUE(app.presentedLocalNotifications().empty());
  EXPECT_EQ(records("zhao", "msg"), std::vector<std::string>{"无声"});
}

// A picture from another client may be larger than what we send ourselves
// (our limit keeps our own stanzas far from the server's); what arrived is
// stored with its record. (Its recent chat said "[图片]" while the record
// was refused.)
TEST_F(ReceiveTest, ALargePictureReceivedIsStoredWhole) {
  const std::string picture(300 * 1024, '\x7F');
  fromColleague("li", body::pictureData("big.jpg", picture));
  ASSERT_TRUE(chat->waitForPictures());
  EXPECT_EQ(records("li", "msgType, length(imageData)"),
            std::vector<std::string>{"image|" + std::to_string(picture.size())});
  EXPECT_EQ(lately("loginid,msg,unreadCount"), std::vector<std::string>{"li|[图片]|1"});
}

// Up to the receiving bound a picture or clip is kept whole; one byte over
// it, the conversation gets a row saying what came and was not kept, in
// the picture's place, counted once as the picture would have been. (An
// unread count with nothing behind it was what a body too large left.)
TEST_F(ReceiveTest, APictureOrClipOverTheReceivingBoundLeavesARowSayingSo) {
  auto saying = [](const char* key) {
    std::string words = platform::localizedString(key);
    const size_t at = words.find("{MB}");
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? words : words.replace(at, 4, std::to_string(im::kMaxReceivedAttachment >> 20));
  };
  struct Case {
    const char* name;
    bool voice;
    size_t bytes;
    std::string stored;  // msgType|length of the bytes|msg
  };
  const size_t bound = im::kMaxReceivedAttachment;
  const Case cases[] = {
      {"picture at the bound", false, bound, "image|" + std::to_string(bound) + "|"},
      {"picture over it", false, bound + 1, "text|NULL|" + saying("ChatReceivedPictureTooLarge")},
      {"clip at the bound", true, bound, "voice|" + std::to_string(bound) + "|"},
      {"clip over it", true, bound + 1, "text|NULL|" + saying("ChatReceivedVoiceTooLarge")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string from = "li" + std::to_string(++n);
    const std::string bytes(c.bytes, '\x7F');
    fromColleague(from, c.voice ? body::voiceData("a.mp3", bytes) : body::pictureData("a.jpg", bytes));
    ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
    EXPECT_EQ(records(from, std::string("msgType, ") + (c.voice ? "length(speechData)" : "length(imageData)") + ", msg"),
              std::vector<std::string>{c.stored});
    const std::string recent = c.stored.rfind("text|", 0) == 0 ? c.stored.substr(c.stored.rfind('|') + 1)
                               : c.voice                       ? "[语音]"
                                                               : "[图片]";
    EXPECT_EQ(lately("loginid,msg,unreadCount").back(), from + "|" + recent + "|1");
  }
}

// A room's post is one by its writer and his id: two writers whose clients
// chose the same stanza id are two posts, and one writer's next session may
// number its posts from "1" again; the same post again (a history replayed
// at a join, the room's stamp the same) is one. (A room post was known by
// its id alone: the second writer's post was lost.)
TEST_F(ReceiveTest, ARoomPostIsOneByItsWriterAndItsId) {
  listRooms();
  occupant("r1", "wang||mobile", address("wang"), true, true);
  occupant("r1", "li||mobile", address("li"));
  occupant("r1", "zhao||mobile", address("zhao"));
  chat->conversationShown({});
  const std::string stamp = "2026-12-13T02:00:00.250Z";
  auto post = [&](const std::string& nickname, const std::string& text, const std::string& id,
                  const std::string& when) {
    Stanza m = roomStanza("r1", nickname, body::room(body::text(text)), when, id);
    // A standard room stamps its history only: a live post has no delay.
    if (when.empty()) {
      xmlNodePtr delay = m.child("delay", "urn:xmpp:delay");
      xmlUnlinkNode(delay);
      xmlFreeNode(delay);
    }
    chat->xmppRoomDidReceiveMessage(m);
  };
  post("li||mobile", "李说", "1", stamp);
  post("zhao||mobile", "赵说", "1", stamp);  // another writer, the same id and moment
  post("li||mobile", "李说", "1", stamp);    // the room's history at a join
  post("li||mobile", "早上好", "9", "");
  post("li||mobile", "晚上好", "9", "");     // his next session, numbering anew
  post("li||mobile", "早上好", "9", "");     // the same post again
  // Two writers whose clients made the same origin id, the same words, live
  // and again in the history: each his post, once.
  auto originPost = [&](const std::string& nickname, const std::string& when) {
    Stanza m = roomStanza("r1", nickname, body::room(body::text("好的")), when, "x1");
    xmlNodePtr origin = m.addChild("origin-id", "urn:xmpp:sid:0");
    Stanza::setAttributeOf(origin, "id", "same-origin");
    if (when.empty()) {
      xmlNodePtr delay = m.child("delay", "urn:xmpp:delay");
      xmlUnlinkNode(delay);
      xmlFreeNode(delay);
    }
    chat->xmppRoomDidReceiveMessage(m);
  };
  originPost("li||mobile", "");
  originPost("zhao||mobile", "");
  originPost("li||mobile", stamp);
  originPost("zhao||mobile", stamp);
  landed();
  EXPECT_EQ(records("r1", "msg,receiveResource"),
            (std::vector<std::string>{"李说|li", "赵说|zhao", "早上好|li", "晚上好|li", "好的|li", "好的|zhao"}));
  EXPECT_EQ(lately("loginid,unreadCount"), std::vector<std::string>{"r1|6"});
}

// A colleague's message under an id the user's own message has is a
// message of its own: stored and shown, alike after the chat is opened
// again. (The own id was noted with the received ones: the open chat showed
// the answer once, the store never wrote it.) The user's own post given
// back under his id (a room's history after a restart, in a room that
// names no writer's address) is his row, not a second one.
TEST_F(ReceiveTest, AColleaguesMessageUnderTheUsersOwnIdIsAMessageOfItsOwn) {
  open("li");
  const std::string mine = sendText("几点开会", "2026-12-13 09:00:00");
  Stanza answer = im::messageStanza("chat", address("wang"), body::oneToOne(body::text("三点"), "2026-12-13 09:00:05"), mine);
  answer.setAttribute("from", address("li"));
  chat->xmppStreamDidReceiveMessage(answer);
  landed();
  auto texts = [&] {
    std::vector<std::string> out;
    for (const auto& r : shown()) out.push_back(r.msg.value_or("") + "|" + r.isfromme);
    return out;
  };
  const std::vector<std::string> both{"几点开会|1", "三点|0"};
  EXPECT_EQ(texts(), both) << "shown";
  EXPECT_EQ(records("li", "msg || '|' || isfromme"), both) << "stored";
  open("li");
  EXPECT_EQ(texts(), both) << "shown again";

  // A room that names no writer's address: the user's post, then a restart.
  listRooms();
  occupant("g2", "wang||mobile", "", true, false);
  open("g2", im::kChatGroup);
  const std::string posted = im::newMessageId();
  ASSERT_TRUE(conversation->store(own("周报已发", "2026-12-13 09:10:00", im::MessageKind::Text, posted)));
  conversation->sendText("周报已发", "2026-12-13 09:10:00", posted);
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  chat = std::make_shared<im::MessageData>();
  chat->setStanzaSink(sink);
  im::EngineParts::session(*chat).myJID = std::string("wang@") + kHost + "/mobile";
  listRooms();
  occupant("g2", "wang||mobile", "", true, false);
  open("g2", im::kChatGroup);
  // Its history gives the post back under his nickname and id; a colleague
  // posts under the same id.
  chat->xmppRoomDidReceiveMessage(
      roomStanza("g2", "wang||mobile", body::room(body::text("周报已发")), "2026-12-13T01:10:00.000Z", posted));
  chat->xmppRoomDidReceiveMessage(
      roomStanza("g2", "zhao||mobile", body::room(body::text("收到")), "2026-12-13T01:10:30.000Z", posted));
  landed();
  EXPECT_EQ(records("g2", "msg || '|' || isfromme"), (std::vector<std::string>{"周报已发|1", "收到|0"}));
  std::vector<std::string> rows;
  for (const auto& r : shown()) rows.push_back(r.msg.value_or(""));
  EXPECT_EQ(rows, (std::vector<std::string>{"周报已发", "收到"}));
}

// A picture or voice clip goes as two stanzas, its data, then its
// reference (the message's id marked "-ref"); the server's refusal of the
// reference alone fails the message, with the server's words, in the file
// and the open conversation.
TEST_F(ReceiveTest, TheServersNoToAPicturesOrClipsReferenceFailsItsMessage) {
  open("li");
  im::EngineParts::session(*chat).isLogined = true;
  struct Case {
    im::MessageKind kind;
    std::string bytes, fileName;
  };
  const Case cases[] = {{im::MessageKind::Picture, std::string("\xFF\xD8\xFF\x00picture", 11), "a.jpg"},
                        {im::MessageKind::Voice, std::string("ID3\x00clip", 8), "a.mp3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    sink->sent.clear();
    const std::string id = im::newMessageId();
    im::OutgoingMessage message = own("", "2026-12-13 09:00:00", c.kind, id);
    message.bytes = c.bytes;
    ASSERT_TRUE(conversation->send(message, std::nullopt, {.fileName = c.fileName}));
    ASSERT_EQ(sink->sent.size(), 2u) << "its data, then its reference";
    ASSERT_EQ(sink->sent[0].id(), id);
    const std::string reference = sink->sent[1].id();
    ASSERT_NE(reference, id);
    // The data is acknowledged; the reference refused.
    auto error = Stanza::parse("<message type='error' from='" + address("li") + "' id='" + reference +
                               "'><error type='wait'><resource-constraint "
                               "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
    ASSERT_TRUE(error);
    chat->xmppStreamDidReceiveMessage(*error);
    landed();
    const auto stored = records("li", "detail || '|' || didFinish");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().rfind(id + "|failed: ", 0), 0u) << stored.back();
    EXPECT_NE(stored.back().find("resource-constraint"), std::string::npos) << stored.back();
    ASSERT_FALSE(shown().empty());
    EXPECT_TRUE(shown().back().didFinish.isFailed()) << shown().back().didFinish.stored();
  }
}

// The room's copy of a post the room names the user's (its history after a
// restart, its archive) says the room has it: the post is sent, in the file
// and the open conversation, also one a refusal had marked failed. A
// picture is the room's with its reference, not its data alone; a copy
// under the user's nickname in a room that names nobody, not sent from
// here in this run, settles nothing (anyone may take that nickname while
// he is away).
TEST_F(ReceiveTest, TheRoomsCopyOfTheUsersPostSettlesItSent) {
  listRooms();
  occupant("r1", "wang||mobile", address("wang"), true, true);
  occupant("g2", "wang||mobile", "", true, false);
  const std::string time = "2026-12-13 09:00:00", stamp = "2026-12-13T01:00:00.000Z";
  // Stored, not sent (the session went before the server counted them),
  // and one refused.
  open("g2", im::kChatGroup);
  const std::string nameless = im::newMessageId();
  ASSERT_TRUE(conversation->store(own("无名", time, im::MessageKind::Text, nameless)));
  open("r1", im::kChatRoom);
  const std::string text = im::newMessageId(), refusedPost = im::newMessageId(), picture = im::newMessageId();
  ASSERT_TRUE(conversation->store(own("周报", time, im::MessageKind::Text, text)));
  ASSERT_TRUE(conversation->store(own("改期", time, im::MessageKind::Text, refusedPost)));
  im::OutgoingMessage photo = own("", time, im::MessageKind::Picture, picture);
  photo.bytes = std::string("\xFF\xD8\xFF\x00picture", 11);
  ASSERT_TRUE(conversation->store(photo));
  auto error = Stanza::parse("<message type='error' from='r1@conference." + std::string(kHost) + "' id='" +
                             refusedPost +
                             "'><error type='modify'><not-acceptable "
                             "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
  ASSERT_TRUE(error);
  chat->xmppStreamDidReceiveMessage(*error);
  landed();
  auto states = [&](const std::string& table) { return records(table, "msg || '|' || didFinish"); };
  ASSERT_EQ(states("r1").size(), 3u);
  ASSERT_EQ(states("r1")[1].rfind("改期|failed: ", 0), 0u) << states("r1")[1];

  // The history after a restart: the copies under his own address.
  chat = std::make_shared<im::MessageData>();
  chat->setStanzaSink(sink);
  im::EngineParts::session(*chat).myJID = std::string("wang@") + kHost + "/mobile";
  listRooms();
  occupant("r1", "wang||mobile", address("wang"), true, true);
  occupant("g2", "wang||mobile", "", true, false);
  open("r1", im::kChatRoom);
  auto copy = [&](const std::string& room, const std::string& id, const Stanza& document) {
    Stanza m = roomStanza(room, "wang||mobile", body::room(document), stamp, id);
    im::stampMessageId(m, id);
    m.setAttribute("id", id);
    chat->xmppRoomDidReceiveMessage(m);
  };
  copy("r1", text, body::text("周报"));
  copy("r1", refusedPost, body::text("改期"));
  copy("r1", picture, body::pictureData("a.jpg", std::string("\xFF\xD8\xFF\x00picture", 11)));
  copy("g2", nameless, body::text("无名"));
  landed();
  EXPECT_EQ(states("r1"), (std::vector<std::string>{"周报|1", "改期|1", "|0"})) << "a picture's data alone";
  EXPECT_EQ(states("g2"), std::vector<std::string>{"无名|0"});
  copy("r1", picture + "-ref", body::pictureReference("a.jpg"));
  landed();
  EXPECT_EQ(states("r1"), (std::vector<std::string>{"周报|1", "改期|1", "|1"}));
  std::vector<std::string> rows;
  for (const auto& r : shown()) rows.push_back(r.msg.value_or("") + "|" + r.didFinish.stored());
  EXPECT_EQ(rows, (std::vector<std::string>{"周报|1", "改期|1", "|1"})) << "shown";
}

// A message the server hands over again after a restart, while its chat is
// open, is shown once, as it is stored once. (The store knew the repeat by
// its note; the open chat heard of it before and showed it twice.)
TEST_F(ReceiveTest, ARedeliveryAfterARestartIsShownOnceInTheOpenChat) {
  open("li");
  Stanza message = im::messageStanza("chat", address("wang"), body::oneToOne(body::text("明天见"), "2026-12-13 09:00:00"),
                                     im::newMessageId());
  message.setAttribute("from", address("li"));
  chat->xmppStreamDidReceiveMessage(message);
  landed();
  ASSERT_EQ(shown().size(), 1u);
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));

  chat = std::make_shared<im::MessageData>();
  chat->setStanzaSink(sink);
  im::EngineParts::session(*chat).myJID = std::string("wang@") + kHost + "/mobile";
  open("li");
  ASSERT_EQ(shown().size(), 1u);
  chat->xmppStreamDidReceiveMessage(message);
  landed();
  EXPECT_EQ(shown().size(), 1u) << "shown twice";
  EXPECT_EQ(records("li", "msg"), std::vector<std::string>{"明天见"});
  EXPECT_EQ(lately("loginid,unreadCount"), std::vector<std::string>{"li|0"});
}
}  // namespace
}  // namespace nimbra::test
