// Chat bodies and sending: the documents, their two wire forms, the
// emoticon codes, and the stanzas each send operation hands to the stream,
// compared as XML trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "im/ChatNamespace.h"
#include "platform/base/Crypto.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Localization.h"
#include "tests/support/ChatFixture.h"
#include "tests/support/EngineParts.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using platform::Stanza;

// The document of a one-to-one body, with the time after the separator.
struct OneToOne {
  Stanza document;
  std::string time;
};
OneToOne splitOneToOne(const std::string& bodyText) {
  const size_t at = bodyText.find(im::kTimeSeparator);
  EXPECT_NE(at, std::string::npos) << bodyText;
  if (at == std::string::npos) return {};
  auto bytes = platform::base64Decode(bodyText.substr(0, at));
  EXPECT_TRUE(bytes) << bodyText;
  if (!bytes) return {};
  auto document = Stanza::parse(platform::stringFromBytes(*bytes));
  EXPECT_TRUE(document);
  if (!document) return {};
  return {*document, bodyText.substr(at + std::string(im::kTimeSeparator).size())};
}

std::string bodyOf(const Stanza& message) { return Stanza::textOf(message.child("body")); }

// The tree of an element as a compact outline: name{ns}[attr=value,...](children or "text").
std::string outline(const xmlNode* node) {
  std::string out = Stanza::nameOf(node);
  if (!Stanza::nsOf(node).empty()) out += "{" + Stanza::nsOf(node) + "}";
  std::string attributes;
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    attributes += std::string(attributes.empty() ? "" : ",") + reinterpret_cast<const char*>(a->name) + "=" +
                  Stanza::attributeOf(node, reinterpret_cast<const char*>(a->name));
  }
  if (!attributes.empty()) out += "[" + attributes + "]";
  std::string children;
  for (const xmlNode* c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) children += (children.empty() ? "" : " ") + outline(c);
  }
  if (!children.empty()) out += "(" + children + ")";
  else if (!Stanza::textOf(node).empty()) out += "\"" + Stanza::textOf(node) + "\"";
  return out;
}
std::string outline(const Stanza& s) { return outline(s.root()); }

const std::string kFlow = std::string("{") + im::kTextFlowNamespace + "}";

TEST(ChatBodies, DocumentsAreCompactXmlWithoutDeclaration) {
  EXPECT_EQ(im::body::text("a<b & 'c'").toString(),
            std::string("<TextFlow xmlns=\"") + im::kTextFlowNamespace +
                "\"><p><span>a&lt;b &amp; 'c'</span></p></TextFlow>");
  EXPECT_EQ(im::body::pictureReference("x.jpg").toString(),
            std::string("<TextFlow xmlns=\"") + im::kTextFlowNamespace + "\"><p><img source=\"x.jpg\"/></p></TextFlow>");
  EXPECT_EQ(outline(im::body::notice("hi")), "notice(TextFlow" + kFlow + "(p" + kFlow + "(span" + kFlow + "\"hi\")))");
  EXPECT_EQ(im::body::position("上海", "31.2", "121.5").toString(),
            "<Map><address>上海</address><latLon>31.2,121.5</latLon></Map>");
  EXPECT_EQ(im::body::pictureData("a.jpg", "abc").toString(), "<img filename=\"a.jpg\">YWJj</img>");
  EXPECT_EQ(im::body::voiceData("v.mp3", "").toString(), "<voice filename=\"v.mp3\"/>");
  EXPECT_NE(std::string(im::kTextFlowNamespace).find("/textLayout/2008"), std::string::npos);
}

TEST(ChatBodies, EmoticonCodesAndDigests) {
  struct Case {
    const char *in, *out;
  };
  const Case cases[] = {
      {"  /tp/tp ", "[微笑][微笑]"},
      {"\n hello \t", "hello"},
      {"/fengdou and /fn", "[奋斗] and [发怒]"},
      {"/shl/shui/hd/qiang", "[胜利][睡][OK][强]"},
      {"a/b", "a/b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(im::getSendMessage(c.in), c.out) << c.in;
  EXPECT_EQ(im::emoticons().size(), 20u);
  EXPECT_EQ(im::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(im::md5(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_TRUE(std::regex_match(im::getSendTime(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

TEST_F(ChatTest, ATextGoesOneToOneOrIntoTheRoom) {
  chat->sendWordContent(address("li"), "hi /tp", "2026-03-01 10:00:00", im::newMessageId());
  ASSERT_EQ(sink->sent.size(), 1u);
  const Stanza& single = sink->sent[0];
  EXPECT_EQ(outline(single.root()).substr(0, 44), "message[type=chat,to=li@oa.example.cn/mobile");
  const OneToOne parts = splitOneToOne(bodyOf(single));
  EXPECT_EQ(outline(parts.document), "TextFlow" + kFlow + "(p" + kFlow + "(span" + kFlow + "\"hi /tp\"))");
  EXPECT_EQ(parts.time, "2026-03-01 10:00:00");
  // The body, then the origin id repeating the stanza's id.
  ASSERT_NE(single.root()->children->next, nullptr);
  EXPECT_EQ(Stanza::nameOf(single.root()->children->next), "origin-id");
  EXPECT_EQ(Stanza::attributeOf(single.root()->children->next, "id"), single.id());
  EXPECT_EQ(single.root()->children->next->next, nullptr);

  chat->sendWordContent(address("team", im::kChatRoom), "in <room>", "2026-03-01 10:00:01", im::newMessageId());
  ASSERT_EQ(sink->sent.size(), 2u);
  const Stanza& room = sink->sent[1];
  EXPECT_EQ(room.type(), "groupchat");
  EXPECT_EQ(room.to(), "team@conference.oa.example.cn");
  auto document = Stanza::parse(bodyOf(room));
  ASSERT_TRUE(document);
  EXPECT_EQ(outline(*document), "TextFlow" + kFlow + "(p" + kFlow + "(span" + kFlow + "\"in <room>\"))");

  // A forward is a text to its target's own one-to-one address.
  chat->sendWordContent({"zhao@oa.example.cn", im::kChatSingle}, "fwd", "2026-03-01 10:00:02", im::newMessageId());
  ASSERT_EQ(sink->sent.size(), 3u);
  EXPECT_EQ(sink->sent[2].type(), "chat");
  EXPECT_EQ(sink->sent[2].to(), "zhao@oa.example.cn");
  EXPECT_EQ(splitOneToOne(bodyOf(sink->sent[2])).time, "2026-03-01 10:00:02");
}

// A receiver finds a clip or picture by its file name alone: two clips
// under one name play each other's sound.
TEST(ChatBodies, AttachmentNamesAreUniqueTenHexDigitsWithTheirExtension) {
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = im::voiceFileName();
    ASSERT_TRUE(std::regex_match(name, std::regex("[0-9A-F]{10}\\.mp3"))) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 1000u);
  const std::string picture = im::voiceFileName(".jpg");
  EXPECT_TRUE(std::regex_match(picture, std::regex("[0-9A-F]{10}\\.jpg"))) << picture;
  EXPECT_EQ(names.count(picture.substr(0, 10) + ".mp3"), 0u);
}

TEST_F(ChatTest, AVoiceClipAndAPictureAreDataThenReference) {
  const std::string mp3("ID3\x03\x00 clip", 10);
  ASSERT_TRUE(chat->sendSpeechData(address("li"), mp3, "2026-03-01 10:00:00", im::newMessageId()));
  ASSERT_EQ(sink->sent.size(), 2u);
  const OneToOne data = splitOneToOne(bodyOf(sink->sent[0]));
  const OneToOne reference = splitOneToOne(bodyOf(sink->sent[1]));
  const std::string name = data.document.attribute("filename");
  EXPECT_TRUE(std::regex_match(name, std::regex("[0-9A-F]{10}\\.mp3"))) << name;
  EXPECT_EQ(outline(data.document), "voice[filename=" + name + "]\"" + platform::base64Encode(mp3) + "\"");
  EXPECT_EQ(outline(reference.document), "TextFlow" + kFlow + "(p" + kFlow + "(voice" + kFlow + "[source=" + name + "]))");
  EXPECT_EQ(reference.time, "2026-03-01 10:00:00");

  ASSERT_TRUE(chat->sendPhotos(address("team", im::kChatGroup), "jpeg", "P1.jpg", "2026-03-01 10:00:01", im::newMessageId()));
  ASSERT_EQ(sink->sent.size(), 4u);
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(sink->sent[i].type(), "groupchat");
    EXPECT_EQ(sink->sent[i].to(), "team@conference.oa.example.cn");
  }
  EXPECT_EQ(outline(*Stanza::parse(bodyOf(sink->sent[2]))), "img[filename=P1.jpg]\"anBlZw==\"");
  EXPECT_EQ(outline(*Stanza::parse(bodyOf(sink->sent[3]))),
            "TextFlow" + kFlow + "(p" + kFlow + "(img" + kFlow + "[source=P1.jpg]))");
}

TEST_F(ChatTest, APositionAndTheRoomFilesRequest) {
  chat->sendLocationData(address("li"), platform::Value::parse(R"({"title": "外滩", "latitude": 31.2397, "longitude": 121.4998})"),
                         "2026-03-01 10:00:00", im::newMessageId());
  ASSERT_EQ(sink->sent.size(), 1u);
  EXPECT_EQ(outline(splitOneToOne(bodyOf(sink->sent[0])).document),
            "Map(address\"外滩\" latLon\"31.2397,121.4998\")");

  chat->getGroupFilesInfo("room7");
  ASSERT_EQ(sink->sent.size(), 2u);
  EXPECT_EQ(std::regex_replace(outline(sink->sent[1]), std::regex("id=nimbra_[0-9a-f]{24}"), "id=?"),
            "iq[type=get,from=wang@oa.example.cn/mobile,to=oa.example.cn,id=?](query{" +
                                        im::chatNamespace("roominfo1") + "}(roomid{" + im::chatNamespace("roominfo1") + "}\"room7\"))");
}

TEST_F(ChatTest, ABroadcastGoesToEveryRecipientAndToTheSender) {
  std::vector<std::string> three = {"li", "zhao", "sun"};
  chat->sendNotice(three, "开会");
  EXPECT_EQ(three, (std::vector<std::string>{"li", "zhao", "sun", "wang"}));
  ASSERT_EQ(sink->sent.size(), 4u);
  std::vector<std::string> to;
  for (const Stanza& s : sink->sent) {
    to.push_back(s.to());
    EXPECT_EQ(s.type(), "chat");
    EXPECT_EQ(bodyOf(s), bodyOf(sink->sent[0]));
  }
  EXPECT_EQ(to, (std::vector<std::string>{"li@oa.example.cn/mobile", "zhao@oa.example.cn/mobile",
                                          "sun@oa.example.cn/mobile", "wang@oa.example.cn/mobile"}));
  EXPECT_EQ(outline(splitOneToOne(bodyOf(sink->sent[0])).document),
            "notice(TextFlow" + kFlow + "(p" + kFlow + "(span" + kFlow + "\"开会\")))");

  sink->sent.clear();
  std::vector<std::string> withSelf = {"li", "wang", "zhao"};
  chat->sendNotice(withSelf, "x");
  EXPECT_EQ(withSelf.size(), 3u);
  EXPECT_EQ(sink->sent.size(), 3u);
}

// Every message stanza leaves with an id of its own, repeated as its
// origin id (XEP-0359): the receiver knows a repeat by it alone, so two
// equal messages of one second are two and a resend is one. A message's
// id is the one its sender gave (its record's); a picture's or clip's
// reference, a broadcast's stanzas and a forward each carry one too.
TEST_F(ChatTest, EveryMessageStanzaCarriesAnIdOfItsOwnAsItsOriginIdToo) {
  const std::string time = "2026-03-01 10:00:00";
  const std::string text = im::newMessageId(), again = im::newMessageId(), room = im::newMessageId(),
                    picture = im::newMessageId(), clip = im::newMessageId(), place = im::newMessageId();
  chat->sendWordContent(address("li"), "ok", time, text);
  chat->sendWordContent(address("li"), "ok", time, again);
  chat->sendWordContent(address("team", im::kChatRoom), "ok", time, room);
  ASSERT_TRUE(chat->sendPhotos(address("li"), "jpeg", "P1.jpg", time, picture));
  ASSERT_TRUE(chat->sendSpeechData(address("team", im::kChatGroup), "mp3", time, clip));
  chat->sendLocationData(address("li"), platform::Value{{"title", "外滩"}, {"latitude", "31.2"}, {"longitude", "121.4"}},
                         time, place);
  std::vector<std::string> recipients = {"li", "zhao"};
  chat->sendNotice(recipients, "停电");
  chat->sendNotice(recipients, "停电");
  im::EngineParts::session(*chat).isLogined = true;
  chat->forwardText(std::string("zhao@") + kHost, "fwd", "fwd");
  std::vector<std::string> ids;
  for (const Stanza& s : sink->sent) {
    if (s.name() != "message") continue;
    SCOPED_TRACE(s.toString().substr(0, 120));
    const xmlNodePtr origin = s.child("origin-id", im::kNsStanzaIds);
    ASSERT_NE(origin, nullptr);
    EXPECT_FALSE(s.id().empty());
    EXPECT_EQ(Stanza::attributeOf(origin, "id"), s.id());
    ids.push_back(s.id());
  }
  // 2 texts, a room text, picture and clip with their references, a
  // position, 2 × 3 notices, a forward.
  ASSERT_EQ(ids.size(), 15u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "an id used twice";
  // The sender's ids, in the order sent (the data before its reference).
  EXPECT_EQ(ids[0], text);
  EXPECT_EQ(ids[1], again);
  EXPECT_EQ(ids[2], room);
  EXPECT_EQ(ids[3], picture);
  EXPECT_EQ(ids[5], clip);
  EXPECT_EQ(ids[7], place);
  // A forward's record carries the id its stanza went under.
  const auto forwarded = rows(chat->messageSqlitePath(), "SELECT detail FROM detailzhao");
  EXPECT_EQ(forwarded, std::vector<std::string>{ids.back()});
}

// A picture or clip whose stanza would pass our limit is refused with its
// reason before anything is stored or sent (the server closed the stream
// on it, losing everything in flight). The limit counts the stanza: one to
// one, the bytes are Base64-encoded twice.
TEST_F(ChatTest, AnAttachmentTooLargeForTheServerIsRefusedBeforeAnythingHappens) {
  struct Case {
    const char* type;
    size_t bytes;
    bool sent;
  };
  const Case cases[] = {
      {"single", 100 * 1024, true},
      {"single", 120 * 1024, false},
      {"room", 120 * 1024, true},
      {"room", 160 * 1024, false},
      {"single", 4 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.bytes));
    sink->sent.clear();
    open("li", c.type);
    const im::ConversationAddress to = address("li", c.type);
    const std::string bytes(c.bytes, 'x');
    auto checked = chat->checkAttachment(to, bytes, "P.jpg");
    auto picture = chat->sendPhotos(to, bytes, "P.jpg", "2026-03-01 10:00:00", im::newMessageId());
    auto clip = chat->sendSpeechData(to, bytes, "2026-03-01 10:00:00", im::newMessageId());
    EXPECT_EQ(checked.ok(), c.sent);
    EXPECT_EQ(picture.ok(), c.sent);
    EXPECT_EQ(clip.ok(), c.sent);
    if (c.sent) {
      ASSERT_EQ(sink->sent.size(), 4u);
      EXPECT_LE(sink->sent[0].toString().size(), im::kMaxAttachmentStanza);
      EXPECT_LE(sink->sent[2].toString().size(), im::kMaxAttachmentStanza);
    } else {
      EXPECT_TRUE(sink->sent.empty());
      EXPECT_EQ(picture.error().message(), platform::localizedString("ChatAttachmentTooLarge"));
      EXPECT_FALSE(picture.error().message().empty());
      const size_t before = shown().size();
      EXPECT_FALSE(chat->changeToShowText(
          {.kind = im::MessageKind::Picture, .bytes = bytes, .to = to, .sendTime = "2026-03-01 10:00:00"}));
      EXPECT_FALSE(chat->changeToShowText(
          {.kind = im::MessageKind::Voice, .bytes = bytes, .to = to, .sendTime = "2026-03-01 10:00:00"}));
      platform::MainLoop::shared().drainMain();
      EXPECT_EQ(shown().size(), before);
    }
  }
  EXPECT_FALSE(platform::fs::exists(chat->messageSqlitePath()));
  ASSERT_TRUE(chat->waitForPictures());
  EXPECT_TRUE(conversation->pictures().empty());
}

// Every kind of own message goes in the one send order (MessageData::send,
// through its conversation): its recent row and its record under its id,
// then, only while the conversation can send, its stanzas under that id.
// Offline, or in a room the user has lost, the record waits "not sent" and
// nothing goes out; a picture or clip too large is refused with nothing
// stored, no recent row and nothing sent.
TEST_F(ChatTest, EveryKindOfOwnMessageGoesInTheOneSendOrder) {
  struct Case {
    im::MessageKind kind;
    bool online;
    size_t bytes = 3;  // of a picture or a clip
  };
  const std::vector<Case> cases = {
      {im::MessageKind::Text, true},      {im::MessageKind::Text, false},     {im::MessageKind::Picture, true},
      {im::MessageKind::Picture, false},  {im::MessageKind::Voice, true},     {im::MessageKind::Voice, false},
      {im::MessageKind::Location, true},  {im::MessageKind::Location, false}, {im::MessageKind::Picture, true, 4 << 20},
      {im::MessageKind::Voice, true, 4 << 20},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string peer = "p" + std::to_string(n++);
    SCOPED_TRACE(peer + (c.online ? " online" : " offline") + " kind " + std::to_string(static_cast<int>(c.kind)));
    im::EngineParts::session(*chat).isLogined = c.online;
    sink->sent.clear();
    open(peer);
    const std::string id = im::newMessageId(), time = "2026-03-01 10:00:00";
    im::OutgoingMessage message;
    message.kind = c.kind;
    message.sendTime = time;
    message.messageId = id;
    im::WireForm wire;
    if (c.kind == im::MessageKind::Text) {
      message.text = wire.text = "hi";
    } else if (c.kind == im::MessageKind::Location) {
      message.text = "外滩||31.2,121.4";
      wire.place = platform::Value{{"title", "外滩"}, {"latitude", "31.2"}, {"longitude", "121.4"}};
    } else {
      message.bytes = std::string(c.bytes, 'x');
      wire.fileName = "P.jpg";
    }
    im::OwnRecentRow recent;
    recent.message = "preview";
    recent.msgTime = time;
    const auto sent = conversation->send(message, recent, wire);
    landed();
    const bool hasRecent = std::any_of(chat->recents().latelyArr.begin(), chat->recents().latelyArr.end(),
                                       [&](const im::LatelyRow& row) { return row.loginid == peer; });
    if (c.bytes > 3) {
      ASSERT_FALSE(sent);
      EXPECT_EQ(sent.error().message(), platform::localizedString("ChatAttachmentTooLarge"));
      EXPECT_FALSE(hasRecent);
      EXPECT_TRUE(shown().empty());
      EXPECT_TRUE(sink->sent.empty());
      continue;
    }
    ASSERT_TRUE(sent) << sent.error().message();
    EXPECT_EQ(*sent, c.online ? im::SendReach::StoredAndSent : im::SendReach::Stored);
    EXPECT_TRUE(hasRecent);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown().back().detail, id);
    EXPECT_EQ(shown().back().isfromme, "1");
    if (c.online) {
      ASSERT_FALSE(sink->sent.empty());
      EXPECT_EQ(sink->sent[0].id(), id);
    } else {
      EXPECT_TRUE(sink->sent.empty());
    }
  }
}

// The person picker forwards a text through the engine interface: per
// recipient the recent chat, the record and the send, with one time. (The
// chat manager left the interface's calls at their do-nothing defaults:
// the picker closed as if forwarded, and nothing was stored or sent.)
// Offline the records wait "not sent" beside their recent rows and nothing
// goes out, as for a typed text: the user sends them again from there.
TEST_F(ChatTest, AForwardThroughTheEngineInterfaceIsStoredAndSentToEachRecipient) {
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "offline");
    chat = std::make_shared<im::MessageData>();
    sink->sent.clear();
    chat->setStanzaSink(sink);
    im::EngineParts::session(*chat).myJID = std::string("wang@") + kHost + "/mobile";
    im::EngineParts::session(*chat).isLogined = online;
    open("li", im::kChatRoom);  // forwarded from a room: each goes one to one all the same
    services::ChatEngine& engine = *chat;
    const std::vector<std::pair<std::string, std::string>> recipients = {{"zhao", "2026-03-01 10:00:00"},
                                                                         {"p.q-r", "2026-03-01 10:00:01"}};
    const std::string sql = "SELECT msg || '|' || isfromme || '|' || receiveTime || '|' || didFinish FROM ";
    // The rows this round adds to a table (the online round's stay: a
    // forward of the same text and second is a message of its own).
    auto added = [&, before = std::map<std::string, size_t>{}](const std::string& table) mutable {
      auto all = platform::fs::exists(chat->messageSqlitePath()) &&
                         rows(chat->messageSqlitePath(),
                              "SELECT count(*) FROM sqlite_master WHERE name = '" + table + "'") ==
                             std::vector<std::string>{"1"}
                     ? rows(chat->messageSqlitePath(), sql + platform::quoteIdentifier(table) + " ORDER BY id")
                     : std::vector<std::string>{};
      if (!before.count(table)) {
        before[table] = all.size();
        return std::vector<std::string>{};
      }
      return std::vector<std::string>(all.begin() + static_cast<ptrdiff_t>(before[table]), all.end());
    };
    (void)added("detailzhao");
    (void)added("detailpq-r");
    for (const auto& [login, time] : recipients) {
      platform::Clock::useVirtual(platform::dates::parse(time, "yyyy-MM-dd HH:mm:ss").value_or(0));
      engine.forwardText(login + "@" + kHost, "fwd [微笑]", "fwd /tp");
    }
    platform::Clock::useReal();
    std::vector<std::string> recents;
    for (const auto& row : chat->recents().latelyArr) recents.push_back(row.loginid + "|" + row.msg + "|" + row.msgtime);
    EXPECT_EQ(recents, (std::vector<std::string>{"p.q-r|fwd [微笑]|2026-03-01 10:00:01",
                                                 "zhao|fwd [微笑]|2026-03-01 10:00:00"}));
    EXPECT_EQ(rows(chat->latelySqlitePath(), "SELECT unreadCount FROM Lately"), (std::vector<std::string>{"0", "0"}));
    // One-to-one tables: the dash of "p.q-r" stays.
    EXPECT_EQ(added("detailzhao"), std::vector<std::string>{"fwd [微笑]|1|2026-03-01 10:00:00|0"});
    EXPECT_EQ(added("detailpq-r"), std::vector<std::string>{"fwd [微笑]|1|2026-03-01 10:00:01|0"});
    if (!online) {
      EXPECT_TRUE(sink->sent.empty());
      continue;
    }
    ASSERT_EQ(sink->sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(sink->sent[i].type(), "chat");
      EXPECT_EQ(sink->sent[i].to(), recipients[i].first + "@" + kHost);
      EXPECT_EQ(splitOneToOne(bodyOf(sink->sent[i])).time, recipients[i].second);
    }
    // Each acknowledgement finishes its own recipient's record.
    im::EngineParts::records(*chat).finishMessage(im::ChatStores::tableId("zhao", im::kChatSingle), sink->sent[0].id());
    EXPECT_EQ(rows(chat->messageSqlitePath(), sql + "detailzhao"),
              std::vector<std::string>{"fwd [微笑]|1|2026-03-01 10:00:00|1"});
    EXPECT_EQ(rows(chat->messageSqlitePath(), sql + "\"detailpq-r\""),
              std::vector<std::string>{"fwd [微笑]|1|2026-03-01 10:00:01|0"});
  }
}

// The history read: the newest rows of the open conversation's table,
// oldest first, however many the limit asks for, from a table named as the
// engine names it; an unreadable store is an error, a missing one empty.
TEST_F(ChatTest, TheHistoryReadsTheNewestRowsOldestFirst) {
  open("a.b-c", im::kChatRoom);
  for (int n = 1; n <= 7; ++n) {
    const std::string time = "2026-03-01 10:00:0" + std::to_string(n);
    ASSERT_TRUE(chat->changeToShowText(own("m" + std::to_string(n), time)));
  }
  // The read lands in the rows of the conversation that asked.
  auto read = [&](int limit) {
    std::optional<platform::Result<void>> got;
    conversation->readHistory(limit, [&](platform::Result<void> h) { got = std::move(h); });
    EXPECT_TRUE(nimbra::test::waitFor([&] { return got.has_value(); }));
    return got.value_or(platform::Error(platform::Error::Code::Storage, "no answer"));
  };
  auto texts = [&] {
    std::vector<std::string> out;
    for (const auto& r : shown()) out.push_back(r.msg.value_or("") + "@" + r.loginid + "/" + r.chatType);
    return out;
  };
  ASSERT_TRUE(read(3));
  EXPECT_EQ(texts(), (std::vector<std::string>{"m5@a.b-c/room", "m6@a.b-c/room", "m7@a.b-c/room"}));
  ASSERT_TRUE(read(10));
  EXPECT_EQ(shown().size(), 7u);

  open("nobody");
  ASSERT_TRUE(read(10));
  EXPECT_TRUE(shown().empty());

  open("a.b-c", im::kChatRoom);
  ASSERT_TRUE(platform::fs::writeFileAtomic(chat->messageSqlitePath(), std::string(4096, 'x')));
  EXPECT_FALSE(read(10));
}
}  // namespace
}  // namespace nimbra::test
