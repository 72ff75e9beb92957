// What reaches a member who was away, on Prosody with this client's chat
// engines and a standard client:
//   - a member of a group who is offline while a colleague posts many
//     texts receives every one of them at his next login, once and in the
//     order they were said (the room replays the last 20 at a join; the
//     room's archive has the rest), with no main-loop item over its budget
//     while they land; where the room cannot give them all (it keeps no
//     archive, or fewer posts than were said) his conversation says that
//     earlier posts may be missing, at the place of the gap;
//   - a member taken out and added back is shown nothing said while he was
//     out, neither by the history his join replays nor by the archive, on
//     this client and on a standard one, and what is said from then on;
//   - a user away while a colleague sends more texts than the chat server
//     keeps for him has the newest it kept, and a row saying how many
//     earlier ones were not kept, and the bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/base/Localization.h"
#include "platform/base/StallProbe.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/im/ProsodyColleague.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::Stanza;

constexpr const char* kGroup = "demogroup";  // demo, token and dynamic

// The main thread's CPU time: the probe's clock, so that a loaded machine
// does not count other programs' turns as the client's.
double mainThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// No main-loop item longer than this on the main thread's CPU clock while
// a room's posts land.
constexpr double kItemBudgetMs = 16;

// Every main-loop item over the budget while it lives.
class ItemProbe {
 public:
  ItemProbe() {
    platform::stallprobe::setClockForTesting(mainThreadCpu);
    platform::stallprobe::setBoundMs(scaledWait(kItemBudgetMs));
    platform::stallprobe::setSink([this](const platform::stallprobe::Stall& s) { stalls_.push_back(s); });
  }
  ~ItemProbe() { stop(); }
  void stop() {
    platform::stallprobe::setSink({});
    platform::stallprobe::setBoundMs(0);
    platform::stallprobe::setClockForTesting({});
  }
  // The budget is the plain build's (WaitScale.h: sanitized()).
  void judge() {
    stop();
    for (const auto& s : stalls_) {
      if (sanitized())
        std::printf("over the budget, not judged in a sanitized build: %.1f ms %s %s\n", s.ms, s.kind.c_str(),
                    s.label.c_str());
      else
        ADD_FAILURE() << "a main-loop item of " << s.ms << " ms while the posts landed: " << s.kind << " "
                      << s.label;
    }
  }

 private:
  std::vector<platform::stallprobe::Stall> stalls_;
};

std::string postText(int i) { return "post " + std::to_string(i); }

// Whether `to` (a room, a server) answered a request `client` sent after
// everything before it, with a result or an error: what it sent before is
// in then.
bool answers(platform::XmppClient& client, const std::string& to) {
  Stanza ping("iq");
  ping.setAttribute("type", "get").setAttribute("to", to);
  ping.addChild("ping", "urn:xmpp:ping");
  bool answered = false;
  client.sendIq(ping, [&](platform::Result<Stanza>) { answered = true; }, scaledWait(300));
  return waitFor([&] { return answered; }, 300);
}

class RoomHistoryOnProsody : public ::testing::Test {
 protected:
  void start(ProsodyServer::Options options = {}) {
    server = std::make_unique<ProsodyServer>(options);
    ASSERT_TRUE(server->running());
  }
  void TearDown() override {
    if (HasFailure() && server) std::fprintf(stderr, "prosody's log:\n%s\n", server->log().c_str());
  }
  static void say(Colleague& who, const std::string& room, const std::string& text) {
    who.chat->sendWordContent({room + "@conference.localhost", im::kChatGroup}, text, im::getSendTime(),
                              im::newMessageId());
  }
  static std::vector<std::string> rows(Colleague& c, const std::string& room) {
    EXPECT_TRUE(c.chat->flushStores(scaledWait(60)));
    return storedRecords(*c.chat, im::ChatStores::tableId(room, im::kChatGroup));
  }
  static bool holds(Colleague& c, const std::string& room, const std::string& text) {
    const auto stored = rows(c, room);
    return std::find(stored.begin(), stored.end(), text) != stored.end();
  }
  // Waits until the chat server has acknowledged `count` messages `who`
  // sent since `acknowledged` began counting.
  static bool serverHas(const int& acknowledged, int count) {
    return waitFor([&] { return acknowledged >= count; }, 120);
  }
  // Both online and in the demo group; `away` holds it up to a text
  // `poster` says ("before"), then goes offline while `poster` says
  // `posts` more (postText(1) …), each taken by the chat server.
  static void awayWhilePosted(Colleague& poster, Colleague& away, int posts) {
    for (Colleague* who : {&poster, &away}) {
      ASSERT_TRUE(who->goOnline());
      ASSERT_TRUE(waitFor([&] { return joined(*who, kGroup); })) << who->login;
    }
    int acknowledged = 0;
    auto counting =
        poster.chat->followRecords({.finished = [&](const std::string&, const std::string&) { ++acknowledged; }});
    // Something said while he is there: he holds the room up to it.
    say(poster, kGroup, "before");
    ASSERT_TRUE(waitFor([&] { return holds(away, kGroup, "before"); }));
    away.chat->disconnect();
    ASSERT_TRUE(waitFor([&] { return !away.chat->session().isLogined; }));
    for (int i = 1; i <= posts; ++i) say(poster, kGroup, postText(i));
    ASSERT_TRUE(serverHas(acknowledged, posts + 1)) << acknowledged;
  }
  // Back online, `who` holds the demo group up to `last` (whatever came
  // before it), and whatever is still being handed on (the join's history,
  // given again) has come: the room answered a request sent after it.
  void caughtUpTo(Colleague& who, const std::string& last) {
    ASSERT_TRUE(waitFor([&] {
      const auto stored = rows(who, kGroup);
      return !stored.empty() && stored.back() == last;
    }, 300)) << ::testing::PrintToString(rows(who, kGroup));
    ASSERT_TRUE(answers(*who.chat->session().xmppStream, std::string(kGroup) + "@" + server->conferenceDomain()));
  }

  std::unique_ptr<ProsodyServer> server;
};

struct AwayCase {
  const char* name;
  int posts;
  bool archive;     // the room keeps an archive
  int keptPerRoom;  // posts the archive keeps
  // What the member has after his login: every post, or the newest the
  // room could give after a row saying that earlier ones may be missing.
  bool whole;
};

class MemberAway : public RoomHistoryOnProsody, public ::testing::WithParamInterface<AwayCase> {};

// The room replayed the last 20 posts at his join, and that was all he
// ever had: a morning away from a busy group lost the morning, and
// nothing said so.
TEST_P(MemberAway, ReceivesEveryPostSaidMeanwhileOnceAndInOrderOrIsToldWhatIsMissing) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  const AwayCase& c = GetParam();
  ProsodyServer::Options options;
  options.roomArchive = c.archive;
  options.keptPerRoom = c.keptPerRoom;
  ASSERT_NO_FATAL_FAILURE(start(options));
  Colleague token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_NO_FATAL_FAILURE(awayWhilePosted(token, dynamic, c.posts));

  ItemProbe probe;
  dynamic.received = {};
  ASSERT_TRUE(dynamic.goOnline());
  // The newest post comes last, whatever came before it.
  ASSERT_NO_FATAL_FAILURE(caughtUpTo(dynamic, postText(c.posts)));
  probe.judge();

  const std::vector<std::string> stored = rows(dynamic, kGroup);
  const std::string missing = platform::localizedString("ChatRoomPostsMayBeMissing");
  std::vector<std::string> expected = {"before"};
  if (c.whole) {
    for (int i = 1; i <= c.posts; ++i) expected.push_back(postText(i));
    EXPECT_EQ(stored, expected);
    // Counted once each, however often they came.
    EXPECT_EQ(dynamic.chat->unreadTotal(), c.posts + 1);
  } else {
    // The gap is said where it is: after what he held, before the newest
    // posts the room could give, which follow in order up to the last.
    ASSERT_GE(stored.size(), 3u) << ::testing::PrintToString(stored);
    EXPECT_EQ(stored[0], "before");
    EXPECT_EQ(stored[1], missing) << ::testing::PrintToString(stored);
    const int first = c.posts - static_cast<int>(stored.size()) + 3;
    EXPECT_GT(first, 1);
    for (int i = first; i <= c.posts; ++i) expected.push_back(postText(i));
    expected.insert(expected.begin() + 1, missing);
    EXPECT_EQ(stored, expected);
  }
  dynamic.chat->disconnect();
  token.chat->disconnect();
}

INSTANTIATE_TEST_SUITE_P(
    Posts, MemberAway,
    ::testing::Values(AwayCase{"Thirty", 30, true, 10'000, true}, AwayCase{"ThreeHundred", 300, true, 10'000, true},
                      AwayCase{"ThirtyInARoomWithoutAnArchive", 30, false, 10'000, false},
                      AwayCase{"MoreThanTheArchiveKeeps", 120, true, 50, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The catch-up cut short (the stream ended with a page of the archive
// landed and the rest on its way) is taken up where it stopped at the next
// login: every post once, in order, none lost to a mark ahead of what was
// stored.
TEST_F(RoomHistoryOnProsody, ACatchUpCutShortIsTakenUpWhereItStoppedAtTheNextLogin) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  ASSERT_NO_FATAL_FAILURE(start());
  constexpr int kPosts = 300;
  Colleague token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_NO_FATAL_FAILURE(awayWhilePosted(token, dynamic, kPosts));

  // Cut as the 60th post of the archive arrives, in its second page: the
  // next page is asked only once this one has ended, so the rest of the
  // archive is still on the server whatever the machine's speed.
  int archivedSeen = 0;
  platform::Subscription cutting;
  const auto roomJid = platform::Jid::parse(std::string(kGroup) + "@" + server->conferenceDomain());
  ASSERT_TRUE(roomJid);
  dynamic.onStream = [&](platform::XmppClient& stream) {
    cutting = stream.addHandler(*roomJid, [&](const platform::Stanza& stanza) {
      if (stanza.name() == "message" && stanza.child("result", "urn:xmpp:mam:2") && ++archivedSeen == 60)
        dynamic.chat->disconnect();
      return false;
    });
  };
  dynamic.received = {};
  ASSERT_TRUE(dynamic.goOnline());
  ASSERT_TRUE(waitFor([&] { return archivedSeen >= 60 && !dynamic.chat->session().isLogined; }));
  dynamic.onStream = {};
  cutting = {};
  const size_t whenCut = rows(dynamic, kGroup).size();
  EXPECT_LT(whenCut, size_t{kPosts + 1}) << "the catch-up was over before the cut";

  dynamic.received = {};
  ASSERT_TRUE(dynamic.goOnline());
  ASSERT_NO_FATAL_FAILURE(caughtUpTo(dynamic, postText(kPosts)));
  std::vector<std::string> expected = {"before"};
  for (int i = 1; i <= kPosts; ++i) expected.push_back(postText(i));
  EXPECT_EQ(rows(dynamic, kGroup), expected);
  EXPECT_EQ(dynamic.chat->unreadTotal(), kPosts + 1);
  dynamic.chat->disconnect();
  token.chat->disconnect();
}

// Posts said while a member catches up (the archive's pages still coming)
// follow the posts they came after, once each.
TEST_F(RoomHistoryOnProsody, PostsSaidWhileAMemberCatchesUpFollowInOrder) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  ASSERT_NO_FATAL_FAILURE(start());
  constexpr int kPosts = 300, kMeanwhile = 5;
  Colleague token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_NO_FATAL_FAILURE(awayWhilePosted(token, dynamic, kPosts));

  // As the 60th post of the group lands, the colleague says more.
  int landed = 0;
  auto following = dynamic.chat->followRecords({.stored = [&](const im::MessageRecord& record) {
    if (record.loginid == kGroup && ++landed == 60)
      for (int i = 1; i <= kMeanwhile; ++i) say(token, kGroup, "meanwhile " + std::to_string(i));
  }});
  dynamic.received = {};
  ASSERT_TRUE(dynamic.goOnline());
  const std::string last = "meanwhile " + std::to_string(kMeanwhile);
  ASSERT_NO_FATAL_FAILURE(caughtUpTo(dynamic, last));
  std::vector<std::string> expected = {"before"};
  for (int i = 1; i <= kPosts; ++i) expected.push_back(postText(i));
  for (int i = 1; i <= kMeanwhile; ++i) expected.push_back("meanwhile " + std::to_string(i));
  EXPECT_EQ(rows(dynamic, kGroup), expected);
  EXPECT_EQ(dynamic.chat->unreadTotal(), kPosts + kMeanwhile + 1);
  dynamic.chat->disconnect();
  token.chat->disconnect();
}

// The words of a post of this client as a standard client reads them:
// the text of the document's span.
std::string wordsOf(const std::string& body) {
  const size_t from = body.find("<span>"), to = body.find("</span>");
  if (from == std::string::npos || to == std::string::npos || to < from) return body;
  return body.substr(from + 6, to - from - 6);
}

// A room's posts as a standard client hears them in one room: the
// history its join replays, then the live ones.
class StandardMember : public platform::XmppRoomDelegate {
 public:
  void xmppRoomDidJoin(platform::XmppRoom&) override { ++joins; }
  void xmppRoomDidLeave(platform::XmppRoom&) override { ++leaves; }
  void xmppRoomDidReceiveMessage(platform::XmppRoom&, const Stanza& message, const std::string&) override {
    if (xmlNodePtr body = message.child("body")) posts.push_back(wordsOf(Stanza::textOf(body)));
  }
  int joins = 0, leaves = 0;
  std::vector<std::string> posts;
};

// The texts of a room's posts as the room's archive gives them to a
// standard client that asks for all of it (XEP-0313, no paging), or none
// when the room refuses.
std::optional<std::vector<std::string>> archiveOf(platform::XmppClient& client, const std::string& room) {
  std::vector<std::string> found;
  const std::string queryId = client.makeId();
  auto results = client.addHandler([&](const Stanza& message) {
    xmlNodePtr result = message.child("result", "urn:xmpp:mam:2");
    if (message.name() != "message" || !result || Stanza::attributeOf(result, "queryid") != queryId) return false;
    xmlNodePtr post = Stanza::childOf(Stanza::childOf(result, "forwarded", "urn:xmpp:forward:0"), "message");
    if (xmlNodePtr body = Stanza::childOf(post, "body")) found.push_back(wordsOf(Stanza::textOf(body)));
    return true;
  });
  auto query = Stanza::parse("<iq type='set' to='" + room + "'><query xmlns='urn:xmpp:mam:2' queryid='" + queryId +
                             "'><set xmlns='http://jabber.org/protocol/rsm'><max>50</max></set></query></iq>");
  std::optional<platform::Result<Stanza>> answer;
  client.sendIq(*query, [&](platform::Result<Stanza> reply) { answer.emplace(std::move(reply)); }, scaledWait(30));
  if (!waitFor([&] { return answer.has_value(); }) || !answer->ok()) return std::nullopt;
  return found;
}

// Taken out and added back, a member was shown, at his next join, what
// the group said while he was out. Now neither the history the room
// replays nor its archive shows him any of it, on this client or on a
// standard one; what was said before he went and after he came back, he
// has.
TEST_F(RoomHistoryOnProsody, AMemberAddedBackIsShownNothingSaidWhileHeWasOut) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  ASSERT_NO_FATAL_FAILURE(start());
  Colleague demo(*server, "demo"), token(*server, "token"), dynamic(*server, "dynamic");
  for (Colleague* who : {&demo, &token, &dynamic}) ASSERT_TRUE(who->goOnline()) << who->login;
  for (Colleague* who : {&demo, &token, &dynamic})
    ASSERT_TRUE(waitFor([&] { return joined(*who, kGroup); })) << who->login;
  const std::string group = makeGroup(demo, {"token", "dynamic", "captcha"}, "复工群");
  ASSERT_FALSE(group.empty());
  const std::string groupJid = group + "@" + server->conferenceDomain();
  ASSERT_TRUE(waitFor([&] { return joined(token, group) && joined(dynamic, group); }));

  // 孙七 (captcha) on a standard client.
  auto config = server->config("captcha");
  config.jid = *platform::Jid::make("captcha", server->domain(), "laptop");
  platform::XmppClient standard;
  ASSERT_TRUE(standard.connect(config));
  ASSERT_TRUE(waitFor([&] { return standard.isOnline(); }));
  auto first = std::make_shared<StandardMember>();
  auto room = std::make_unique<platform::XmppRoom>(standard, *platform::Jid::parse(groupJid));
  room->setDelegate(first);
  ASSERT_TRUE(room->join("孙七"));
  ASSERT_TRUE(waitFor([&] { return first->joins == 1; })) << server->log();

  say(demo, group, "出去之前");
  ASSERT_TRUE(waitFor([&] { return holds(dynamic, group, "出去之前"); }));
  ASSERT_TRUE(waitFor([&] { return first->posts == std::vector<std::string>{"出去之前"}; }))
      << ::testing::PrintToString(first->posts);

  // Both taken out; the group talks on.
  std::vector<std::string> remaining = {"demo", "token", "dynamic", "captcha"};
  for (const std::string member : {"dynamic", "captcha"}) {
    bool removed = false;
    std::erase(remaining, member);
    ASSERT_TRUE(demo.chat->deleteGroupMemBer(member, group, remaining,
                                             [&](platform::Result<void> outcome) { removed = outcome.ok(); }));
    ASSERT_TRUE(waitFor([&] { return removed; })) << member;
  }
  ASSERT_TRUE(waitFor([&] { return dynamic.chat->rooms().lostReason(group).has_value() && first->leaves == 1; }));
  const std::vector<std::string> whileOut = {"你不在的时候一", "你不在的时候二"};
  for (const std::string& text : whileOut) say(demo, group, text);
  ASSERT_TRUE(waitFor([&] { return holds(token, group, whileOut.back()); }));

  // Added back.
  bool added = false;
  ASSERT_TRUE(demo.chat->addGroupLeaguers({"demo", "token", "dynamic", "captcha"}, group,
                                          [&](platform::Result<void> outcome) { added = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return added; }));
  ASSERT_TRUE(waitFor([&] { return inGroups(dynamic, group) && joined(dynamic, group); }))
      << "added back, he never had the group again";
  // His join's history has come once the room answers a request sent after it.
  ASSERT_TRUE(answers(*dynamic.chat->session().xmppStream, groupJid));

  // The standard client joins again: what its join replays, and what the
  // room's archive gives it.
  auto again = std::make_shared<StandardMember>();
  room = std::make_unique<platform::XmppRoom>(standard, *platform::Jid::parse(groupJid));
  room->setDelegate(again);
  ASSERT_TRUE(room->join("孙七"));
  ASSERT_TRUE(waitFor([&] { return again->joins == 1; })) << server->log();
  ASSERT_TRUE(answers(standard, groupJid));
  const std::vector<std::string> replayed = again->posts;
  const auto archived = archiveOf(standard, groupJid);

  say(demo, group, "回来之后");
  ASSERT_TRUE(waitFor([&] { return holds(dynamic, group, "回来之后"); }));
  ASSERT_TRUE(waitFor([&] { return !again->posts.empty() && again->posts.back() == "回来之后"; }));

  EXPECT_EQ(rows(dynamic, group), (std::vector<std::string>{"出去之前", "回来之后"}));
  EXPECT_EQ(replayed, std::vector<std::string>{"出去之前"});
  ASSERT_TRUE(archived) << "the room gave no archive";
  EXPECT_EQ(*archived, std::vector<std::string>{"出去之前"});
  standard.disconnect();
  for (Colleague* who : {&demo, &token, &dynamic}) who->chat->disconnect();
}

// The chat server kept the first 10,000 texts sent to a user who was away
// and refused the rest to their sender as if the user had no account; the
// user was never told. Now the sender hears why each was refused, and the
// user's next login says, after the texts kept, how many later ones were
// not kept, and the bound.
class OfflineOnProsody : public RoomHistoryOnProsody {};

TEST_F(OfflineOnProsody, AUserAwayWhileMoreTextsComeThanTheServerKeepsIsToldHowManyWereNotKept) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  ASSERT_NO_FATAL_FAILURE(start());
  constexpr int kTexts = 12'000;
  constexpr int kKept = 10'000;  // ProsodyServer::Options::keptPerUser, the bundled server's bound
  platform::XmppClient colleague;
  ASSERT_TRUE(colleague.connect(server->config("token")));
  ASSERT_TRUE(waitFor([&] { return colleague.isOnline(); }));
  std::map<std::string, int> refusals;  // by condition
  auto refused = colleague.addHandler([&](const Stanza& stanza) {
    if (stanza.name() != "message" || stanza.type() != "error") return false;
    for (xmlNodePtr c : Stanza::childrenOf(stanza.child("error"), {}, "urn:ietf:params:xml:ns:xmpp-stanzas"))
      if (Stanza::nameOf(c) != "text") ++refusals[Stanza::nameOf(c)];
    return true;
  });
  for (int i = 0; i < kTexts; ++i)
    (void)colleague.send(im::messageStanza("chat", "demo@" + server->domain(),
                                           im::body::oneToOne(im::body::text("text " + std::to_string(i)),
                                                              "2026-03-01 10:00:00"),
                                           im::newMessageId()));
  // The server has handled every one once it answers a request sent after
  // them: each it did not keep was refused to the sender, saying why.
  ASSERT_TRUE(answers(colleague, server->domain()));
  EXPECT_EQ(refusals, (std::map<std::string, int>{{"resource-constraint", kTexts - kKept}}));
  colleague.disconnect();

  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  // Everything the server hands over at the login comes before the answer
  // to a request sent after it.
  ASSERT_TRUE(answers(*demo.chat->session().xmppStream, server->domain()));
  ASSERT_TRUE(demo.chat->flushStores(scaledWait(60)));
  const std::vector<std::string> stored = storedRecords(*demo.chat, "token");

  // The texts kept, in order, each once, then the row saying what was not.
  std::vector<std::string> expected;
  for (int i = 0; i < kKept; ++i) expected.push_back("text " + std::to_string(i));
  std::string said = platform::localizedString("ChatOfflineNotKept");
  for (const auto& [key, value] : std::map<std::string, std::string>{{"{count}", std::to_string(kTexts - kKept)},
                                                                    {"{limit}", std::to_string(kKept)}})
    said.replace(said.find(key), key.size(), value);
  expected.push_back(said);
  EXPECT_EQ(stored.size(), expected.size());
  EXPECT_TRUE(stored == expected) << "first: " << (stored.empty() ? "none" : stored.front())
                                  << ", last: " << (stored.empty() ? "none" : stored.back());
  demo.chat->disconnect();
}

}  // namespace
}  // namespace nimbra::test
