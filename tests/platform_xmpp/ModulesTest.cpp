// The modules on top of the stream: roster with its storage, vCards with
// avatars that follow presences, hashed capabilities; against Prosody, and
// the capability hash against the protocol's own example.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/xmpp/XmppCapabilities.h"
#include "platform/xmpp/XmppRoster.h"
#include "platform/xmpp/XmppVCards.h"
#include "tests/platform_xmpp/XmppTestSupport.h"
#include "tests/support/ProsodyServer.h"

namespace nimbra::test {
namespace {

using platform::Stanza;
using platform::XmppClient;

TEST(Capabilities, TheVerificationStringIsTheProtocolsExample) {
  // XEP-0115, 5.2: the simple generation example.
  EXPECT_EQ(platform::XmppCapabilities::verification(
                {{"client", "pc", "", "Exodus 0.9.1"}},
                {"http://jabber.org/protocol/caps", "http://jabber.org/protocol/disco#info",
                 "http://jabber.org/protocol/disco#items", "http://jabber.org/protocol/muc"}),
            "QgayPKawpkPSDYmwT/WM94uAlu0=");
  // Order of the inputs does not matter.
  EXPECT_EQ(platform::XmppCapabilities::verification({{"client", "phone", "", "b"}, {"client", "pc", "", "a"}},
                                                     {"y", "x"}),
            platform::XmppCapabilities::verification({{"client", "pc", "", "a"}, {"client", "phone", "", "b"}},
                                                     {"x", "y"}));
}

// The tests' own modules are locals, so they go before the clients they were built on. Members are
// destroyed from the last up: the clients first, then their delegates, and the server after both.
class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion here keeps the test body from running, so no test reaches the
    // null server pointer.
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(server->running());
    demo.setDelegate(demoEvents);
    token.setDelegate(tokenEvents);
  }
  // An accepted connect only starts the attempt; the login is done when waitOnline returns. No
  // presence is sent here, unlike a session that announces itself, so the tests below write to
  // full addresses.
  bool online(XmppClient& client, const std::string& login) {
    return client.connect(server->config(login)).ok() && waitOnline(client);
  }

  std::unique_ptr<ProsodyServer> server;
  std::shared_ptr<RecordingDelegate> demoEvents = std::make_shared<RecordingDelegate>();
  std::shared_ptr<RecordingDelegate> tokenEvents = std::make_shared<RecordingDelegate>();
  XmppClient demo, token;
};

TEST_F(ModulesTest, TheRosterFollowsPushesAndIsKeptForTheNextRun) {
  std::string file = sandboxRoot() + "/Library/xmpp/roster.json";
  // Built before the login, so that the new session's fetch is the first change counted. It is
  // held by pointer so the test can destroy it before a second roster opens the same file.
  auto roster = std::make_unique<platform::XmppRoster>(demo, file);
  int changes = 0;
  roster->setOnChange([&] { ++changes; });
  ASSERT_TRUE(online(demo, "demo"));
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));  // the fetch of the new session
  EXPECT_TRUE(roster->items().empty());

  Stanza add("iq");
  add.setAttribute("type", "set");
  // The inner call runs first and returns the new query element, which becomes the item's parent.
  xmlNodePtr item = add.addChild("item", {}, add.addChild("query", "jabber:iq:roster"));
  // The capital T is deliberate: the entry is looked up below as "token@localhost", so the key has
  // to be the normalised address.
  Stanza::setAttributeOf(item, "jid", "Token@localhost");
  Stanza::setAttributeOf(item, "name", "赵六");
  add.addTextChild("group", "同事", {}, item);
  std::optional<platform::Result<Stanza>> added;
  demo.sendIq(add, [&](platform::Result<Stanza> r) { added.emplace(std::move(r)); });
  // The answer and the roster push are separate stanzas, so both are awaited: one change from the
  // fetch plus one from the push makes 2.
  ASSERT_TRUE(waitFor([&] { return added.has_value() && changes == 2; }));
  ASSERT_TRUE(added->ok()) << added->error().describe();
  ASSERT_EQ(roster->items().count("token@localhost"), 1u);
  EXPECT_EQ(roster->items().at("token@localhost"),
            (platform::RosterItem{"token@localhost", "赵六", "none", {"同事"}}));

  // With the stream closed and the first roster gone, what the second one holds can only come from
  // the file.
  demo.disconnect();
  roster.reset();
  platform::XmppRoster reloaded(demo, file);  // before any stream
  ASSERT_EQ(reloaded.items().size(), 1u);
  EXPECT_EQ(reloaded.items().begin()->second.name, "赵六");
}

TEST_F(ModulesTest, APublishedCardIsReadByAColleagueAndItsAvatarFollowsThePresence) {
  ASSERT_TRUE(online(demo, "demo"));
  ASSERT_TRUE(online(token, "token"));
  platform::XmppVCards demoCards(demo, sandboxRoot() + "/demo-avatars");
  platform::XmppVCards tokenCards(token, sandboxRoot() + "/token-avatars");
  std::vector<std::string> changed;
  tokenCards.setOnAvatarChange([&](const std::string& jid) { changed.push_back(jid); });

  // The length 17 is 8 signature bytes, 8 for "-picture" and the literal's closing zero. The
  // picture thus contains a zero byte, which any copy that stops at a terminator would lose.
  platform::VCard card{"张三", "zhang", "image/png", platform::bytesOf(std::string("\x89PNG\r\n\x1a\n-picture", 17))};
  std::optional<platform::Result<void>> published;
  demoCards.publish(card, [&](platform::Result<void> r) { published.emplace(std::move(r)); });
  ASSERT_TRUE(waitFor([&] { return published.has_value(); }));
  ASSERT_TRUE(published->ok()) << published->error().describe();

  std::optional<platform::Result<platform::VCard>> read;
  tokenCards.fetch("demo@localhost", [&](platform::Result<platform::VCard> r) { read.emplace(std::move(r)); });
  ASSERT_TRUE(waitFor([&] { return read.has_value(); }));
  ASSERT_TRUE(read->ok()) << read->error().describe();
  EXPECT_EQ((*read)->fullName, "张三");
  EXPECT_EQ((*read)->photo, card.photo);

  // The presence names the picture's hash: the colleague stores it unasked.
  Stanza presence("presence");
  // Neither side has subscribed to the other, so the presence is directed at the colleague's exact
  // resource.
  presence.setAttribute("to", "token@localhost/mobile");
  xmlNodePtr update = presence.addChild("x", "vcard-temp:x:update");
  presence.addTextChild("photo", "0b61b0a7d0c0a49f1f2f3c4a2e66d0c0b5a0a7e1", {}, update);
  demo.send(presence);
  ASSERT_TRUE(waitFor([&] { return changed.size() == 1; }));
  // The presence came from demo@localhost/mobile, but a card belongs to the account, so the change
  // and the file go by the bare address.
  EXPECT_EQ(changed[0], "demo@localhost");
  auto avatar = tokenCards.avatarFile("demo@localhost");
  ASSERT_TRUE(avatar.has_value());
  EXPECT_EQ(platform::fs::readFile(*avatar), platform::stringFromBytes(card.photo));
}

TEST_F(ModulesTest, HashedCapabilitiesAreAskedForOnceAndCheckedAgainstTheirHash) {
  ASSERT_TRUE(online(demo, "demo"));
  ASSERT_TRUE(online(token, "token"));
  platform::XmppCapabilities demoCaps(demo, "https://nimbra.example/client", {{"client", "phone", "", "Nimbra"}},
                                      {"http://jabber.org/protocol/muc"}, "");
  // Same node and identity as demo's but without the chat room feature, so finding that feature
  // below shows the list came from demo and not from token's own.
  platform::XmppCapabilities tokenCaps(token, "https://nimbra.example/client", {{"client", "phone", "", "Nimbra"}},
                                       {}, sandboxRoot() + "/caps.json");
  Stanza presence("presence");
  presence.setAttribute("to", "token@localhost/mobile");
  demoCaps.decorate(presence);
  demo.send(presence);
  // The value stays absent until demo's list has arrived, so this one wait covers the presence,
  // the question and the reply.
  ASSERT_TRUE(waitFor([&] { return tokenCaps.features("demo@localhost/mobile").has_value(); }));
  auto features = *tokenCaps.features("demo@localhost/mobile");
  EXPECT_NE(std::find(features.begin(), features.end(), "http://jabber.org/protocol/muc"), features.end());

  // The legacy form (no hash) is not asked for.
  Stanza legacy("presence");
  legacy.setAttribute("to", "demo@localhost/mobile");
  xmlNodePtr c = legacy.addChild("c", platform::kNsCaps);
  Stanza::setAttributeOf(c, "node", "https://other.example/client");
  Stanza::setAttributeOf(c, "ver", "1.0");
  token.send(legacy);
  // The marker follows the presence on the same stream, and the server keeps their order. Without
  // it the last check could pass merely because the presence had not arrived yet.
  Stanza marker = chatMessage("demo@localhost/mobile", "marker");
  token.send(marker);
  ASSERT_TRUE(waitFor([&] { return !demoEvents->received.empty(); }));
  EXPECT_FALSE(demoCaps.features("token@localhost/mobile").has_value());
}

}  // namespace
}  // namespace nimbra::test
