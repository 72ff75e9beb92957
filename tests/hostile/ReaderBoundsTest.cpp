// The bounds of the readers whose input is a count of things rather than
// one large text: the chat server's room list, a directory table, a chat
// contact's card. Over its bound an input is refused whole with its reason,
// and what was taken before stays as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "directory/QuelorDBUtils.h"
#include "directory/TableBounds.h"
#include "im/ChatRooms.h"
#include "im/RoomList.h"
#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppVCards.h"
#include "tests/support/ChatFixture.h"
#include "tests/support/ScriptedXmppPeer.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using platform::Stanza;

// ---- the room list ---------------------------------------------------------

class RoomListBound : public ChatTest {
 protected:
  static std::string room(const std::string& id, size_t members) {
    std::string users;
    for (size_t i = 0; i < members; ++i) users += "<user loginid='u" + std::to_string(i) + "'/>";
    return "<room id='" + id + "' name='" + id + "|||li' subject='' type='room' jointime='1765591200'><users>" + users +
           "</users></room>";
  }
  void list(const std::string& rooms) {
    auto reply = Stanza::parse("<iq type='result' id='wang'><rooms>" + rooms + "</rooms></iq>");
    ASSERT_TRUE(reply) << reply.error().describe();
    EXPECT_TRUE(chat->xmppStreamDidReceiveIQ(*reply));
  }
  std::vector<std::string> listedIds() {
    std::vector<std::string> ids;
    for (const auto& record : chat->rooms().allArr) ids.push_back(record.id);
    return ids;
  }
};

TEST_F(RoomListBound, AListBeyondItsBoundIsRefusedWholeAndTheLastListStays) {
  std::string many;
  for (size_t i = 0; i <= im::kMaxRooms; ++i) many += room("m" + std::to_string(i), 1);
  struct Case {
    const char* name;
    std::string rooms;
    std::string reasonMentions;  // "" when the list is taken
  };
  const Case cases[] = {
      {"one room more than the bound", many, "more than " + std::to_string(im::kMaxRooms) + " rooms"},
      {"a room of more members than the bound", room("r2", 1) + room("big", im::kMaxRoomMembers + 1),
       "more than " + std::to_string(im::kMaxRoomMembers) + " members"},
      {"rooms up to the bound", many.substr(0, many.rfind("<room ")), ""},
      {"a room of as many members as the bound", room("full", im::kMaxRoomMembers), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list(room("r1", 2));
    ASSERT_EQ(listedIds(), std::vector<std::string>{"r1"});
    list(c.rooms);
    if (!c.reasonMentions.empty()) {
      EXPECT_NE(chat->rooms().roomListFailure.find(c.reasonMentions), std::string::npos)
          << chat->rooms().roomListFailure;
      // Nothing of the refused list was taken: the last one and its maps stay.
      EXPECT_EQ(listedIds(), std::vector<std::string>{"r1"});
      ASSERT_TRUE(chat->rooms().facts("r1").has_value());
      EXPECT_EQ(chat->rooms().facts("r1")->members, (std::vector<std::string>{"u0", "u1"}));
      EXPECT_FALSE(chat->rooms().facts("big").has_value());
    } else {
      EXPECT_EQ(chat->rooms().roomListFailure, "");
      EXPECT_NE(listedIds(), std::vector<std::string>{"r1"});
    }
  }
}

// ---- a directory table -----------------------------------------------------

class DirectoryTableBound : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = platform::fs::join(platform::fs::documentsDir(), "bounds-directory.sqlite");
    queue = platform::DatabaseQueue::open(path).valueOr(nullptr);
    ASSERT_TRUE(queue);
    QuelorDBUtils::setDatabaseProvider([q = queue, path] { return DirectoryDatabase{q, path, "oa.example.cn_"}; });
    ASSERT_TRUE(QuelorDBUtils::createTable());
  }
  void TearDown() override { QuelorDBUtils::setDatabaseProvider(nullptr); }

  // {"data": [{"ID": 1, ...}, ...], "timestamp": stamp}: `rows` rows, the
  // first three people, the rest rows without an integer "ID" (skipped, but
  // rows all the same: they are counted, and cost no insert here).
  static std::string people(size_t rows, const std::string& stamp, const std::string& login) {
    std::string text = "{\"data\": [";
    for (size_t i = 1; i <= rows; ++i) {
      if (i > 1) text += ',';
      text += i <= 3 ? "{\"ID\":" + std::to_string(i) + ",\"loginid\":\"" + login + std::to_string(i) + "\"}"
                     : std::string("{\"ID\":\"x\"}");
    }
    return text + "], \"timestamp\": \"" + stamp + "\"}";
  }
  std::string scalar(const std::string& sql) {
    std::string out;
    queue->inDatabase([&](platform::Db& db) {
      for (const auto& row : db.query(sql)) out = row.at(0).toText();
    });
    return out;
  }

  std::shared_ptr<platform::DatabaseQueue> queue;
};

TEST_F(DirectoryTableBound, ATableReplyOfMoreRowsThanTheBoundChangesNothing) {
  auto first = QuelorDBUtils::insertDataToHrmResourceText(people(3, "100", "p"));
  ASSERT_TRUE(first.ok()) << first.error().describe();
  ASSERT_EQ(first->stored, 3u);

  auto over = QuelorDBUtils::insertDataToHrmResourceText(people(kMaxDirectoryTableRows + 1, "200", "q"));
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(over.error().is(platform::Error::Code::RefusedInput)) << over.error().describe();
  EXPECT_NE(over.error().message().find("more than 1000000 rows"), std::string::npos) << over.error().describe();
  // The people and the stamp of the last sync stay, so the next sync asks
  // for the same changes again.
  EXPECT_EQ(scalar("SELECT count(*) FROM HrmResource"), "3");
  EXPECT_EQ(scalar("SELECT group_concat(loginid) FROM HrmResource"), "p1,p2,p3");
  EXPECT_EQ(scalar("SELECT syncLastTime FROM SyncInfo WHERE syncType = 'HrmResource'"), "100");
}

// ---- a chat contact's card ---------------------------------------------------

// A card reply whose picture is `photo`, from the contact asked.
std::string cardReply(const std::string& id, const std::string& photo) {
  return "<iq type='result' from='li@localhost' id='" + id + "'><vCard xmlns='vcard-temp'><FN>Li</FN><PHOTO><TYPE>image/png</TYPE><BINVAL>" +
         platform::base64Encode(std::string_view(photo)) + "</BINVAL></PHOTO></vCard></iq>";
}

std::string hashOf(const std::string& bytes) {
  // The hash a presence names; the peer only has to name a new one.
  return platform::hexString(platform::md5(bytes), false);
}

TEST(CardBound, AnAvatarLargerThanTheBoundIsRefusedAndTheStoredOneStays) {
  ScriptedXmppPeer peer;
  std::mutex photoMutex;
  std::string photo = "small picture";
  peer.setResponder([&](const Stanza& stanza) -> std::string {
    if (stanza.name() != "iq" || !stanza.child("vCard", "vcard-temp")) return "";
    std::lock_guard lock(photoMutex);
    return cardReply(stanza.id(), photo);
  });
  platform::XmppClient client;
  ASSERT_TRUE(client.connect(peer.config("demo", "demo")).ok());
  ASSERT_TRUE(waitFor([&] { return client.isOnline(); }, 120));
  platform::XmppVCards cards(client, sandboxRoot() + "/bound-avatars");
  std::atomic<int> changes{0};
  cards.setOnAvatarChange([&](const std::string&) { ++changes; });
  auto announce = [&](const std::string& hash) {
    peer.send("<presence from='li@localhost/mobile'><x xmlns='vcard-temp:x:update'><photo>" + hash +
              "</photo></x></presence>");
  };

  announce(hashOf(photo));
  ASSERT_TRUE(waitFor([&] { return changes == 1; }, 120));
  auto stored = cards.avatarFile("li@localhost");
  ASSERT_TRUE(stored);
  ASSERT_EQ(platform::fs::readFile(*stored).value_or(""), "small picture");

  // The direct reading refuses the card with its reason.
  const std::string huge(platform::XmppVCards::kMaxPhotoBytes + 1, 'x');
  auto read = platform::XmppVCards::parse(*Stanza::parse(cardReply("c", huge)));
  ASSERT_FALSE(read.ok());
  EXPECT_TRUE(read.error().is(platform::Error::Code::RefusedInput)) << read.error().describe();
  EXPECT_NE(read.error().message().find("larger than 1024 KB"), std::string::npos) << read.error().describe();
  // Exactly at the bound it is taken.
  EXPECT_TRUE(platform::XmppVCards::parse(
                  *Stanza::parse(cardReply("c", std::string(platform::XmppVCards::kMaxPhotoBytes, 'x'))))
                  .ok());

  // Announced and fetched, the huge picture is not stored; the old one stays.
  {
    std::lock_guard lock(photoMutex);
    photo = huge;
  }
  const size_t asked = peer.stanzaCount();
  announce(hashOf(huge));
  ASSERT_TRUE(waitFor([&] { return peer.stanzaCount() > asked; }, 120));
  // The card's answer is read before the next stanza: a round trip of
  // another request tells when.
  bool pinged = false;
  Stanza ping("iq");
  ping.setAttribute("type", "get");
  ping.addChild("ping", "urn:xmpp:ping");
  peer.setResponder([&](const Stanza& stanza) -> std::string {
    if (stanza.child("ping", "urn:xmpp:ping")) return "<iq type='result' id='" + stanza.id() + "'/>";
    return "";
  });
  client.sendIq(ping, [&](platform::Result<Stanza>) { pinged = true; });
  ASSERT_TRUE(waitFor([&] { return pinged; }, 120));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(cards.avatarFile("li@localhost"), stored);
  EXPECT_EQ(platform::fs::readFile(*stored).value_or(""), "small picture");
  client.disconnect();
}

}  // namespace
}  // namespace nimbra::test
