// Answers larger than a stanza may be, end to end against the scripted
// peer: an awaited answer of 100,000 children (20 times the stanza bound,
// which once ended the stream, and exactly the answer bound) is read by the request's own reader off the
// main thread, in its place in the stream; one past the answer bounds is
// refused alone with its reason while the stream goes on; and what is not
// awaited keeps the stanza bounds.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/xmpp/ElementReader.h"
#include "platform/xmpp/XmppClient.h"
#include "tests/platform_xmpp/XmppTestSupport.h"
#include "tests/support/ScriptedXmppPeer.h"

namespace nimbra::test {
namespace {

using platform::ElementReader;
using platform::Stanza;
using platform::XmppState;

// An answer's items, as a request's reader counts them.
struct Items {
  size_t count = 0;
  std::string last;
  bool offMainThread = false;
};

platform::Result<Items> countItems(std::string_view answer) {
  Items items;
  items.offMainThread = !platform::MainLoop::shared().isMainThread();
  ElementReader reader(answer);
  for (auto event = reader.next(); event != ElementReader::Event::Done; event = reader.next()) {
    if (event == ElementReader::Event::Start && reader.depth() == 2 && reader.name() == "item") {
      ++items.count;
      items.last = reader.attribute("n");
    }
  }
  if (reader.failure()) return *reader.failure();
  return items;
}

// The answer to the iq `request` with `items` items under one query.
std::string answerWith(const Stanza& request, size_t items) {
  std::string text = "<iq type='result' id='" + request.id() + "'><query xmlns='urn:example:large'>";
  text.reserve(items * 20 + 100);
  for (size_t i = 0; i < items; ++i) text += "<item n='" + std::to_string(i) + "'/>";
  return text + "</query></iq>";
}

// The server asks for the client's count of what it handled.
const std::string kAskCount = "<r xmlns='urn:xmpp:sm:3'/>";

std::string message(const std::string& body) {
  return "<message from='token@localhost/pc' type='chat'><body>" + body + "</body></message>";
}

struct LargeAnswers : ::testing::Test {
  void SetUp() override {
    client.setDelegate(delegate);
    ASSERT_TRUE(client.connect(peer.config("demo", "demo")).ok());
    ASSERT_TRUE(waitOnline(client, 120));
    // Stream management is on once the first stanza is acknowledged.
    client.send(Stanza("presence"));
    ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
  }

  // Asks for a large answer; what came of it lands in `outcome`, and
  // `order` notes it among the messages received.
  void ask() {
    Stanza iq("iq");
    iq.setAttribute("type", "get");
    iq.addChild("query", "urn:example:large");
    client.sendIqForLargeAnswer<Items>(iq, countItems, [this](platform::Result<Items> answer) {
      order.push_back("answer");
      outcome.emplace(std::move(answer));
    });
  }
  std::vector<std::string> receivedBodies() const {
    std::vector<std::string> bodies;
    for (const auto& s : delegate->received) bodies.push_back(bodyOf(s));
    return bodies;
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  ScriptedXmppPeer peer;
  platform::XmppClient client;
  std::optional<platform::Result<Items>> outcome;
  std::vector<std::string> order;
  platform::Subscription noting = client.addHandler([this](const Stanza& s) {
    if (s.name() == "message") order.push_back(bodyOf(s));
    return false;
  });
};

TEST_F(LargeAnswers, AnAwaitedAnswerPastTheStanzaBoundsIsReadOffTheMainThreadInItsPlace) {
  // Answered at once, between two messages the server had for the client.
  peer.setResponder([](const Stanza& stanza) {
    if (stanza.name() != "iq" || !stanza.child("query", "urn:example:large")) return std::string();
    return message("before") + answerWith(stanza, 100'000) + message("after");
  });
  ask();
  ASSERT_TRUE(waitFor([&] { return outcome.has_value() && order.size() == 3; }, 600)) << order.size();
  ASSERT_TRUE(*outcome) << outcome->error().describe();
  EXPECT_EQ((*outcome)->count, 100'000u);
  EXPECT_EQ((*outcome)->last, "99999");
  EXPECT_TRUE((*outcome)->offMainThread);
  EXPECT_EQ(order, (std::vector<std::string>{"before", "answer", "after"}));
  EXPECT_TRUE(client.isOnline());
  EXPECT_TRUE(delegate->failures.empty());
  EXPECT_EQ(client.ignoredAnswers(), 0u);
  // The server hears the answer counted like any stanza: the two messages
  // and the answer.
  peer.send(kAskCount);
  ASSERT_TRUE(waitFor([&] { return peer.clientCount() == 3; })) << peer.clientCount();
}

TEST_F(LargeAnswers, OnePastTheAnswerBoundsIsRefusedAloneWithItsReasonAndTheStreamGoesOn) {
  peer.setResponder([](const Stanza& stanza) {
    if (stanza.name() != "iq" || !stanza.child("query", "urn:example:large")) return std::string();
    return answerWith(stanza, 100'001) + message("after");
  });
  ask();
  ASSERT_TRUE(waitFor([&] { return outcome.has_value() && order.size() == 2; }, 600));
  ASSERT_FALSE(*outcome);
  EXPECT_NE(outcome->error().message().find("more than 100000"), std::string::npos) << outcome->error().message();
  EXPECT_EQ(order, (std::vector<std::string>{"answer", "after"}));
  EXPECT_TRUE(client.isOnline());
  EXPECT_TRUE(delegate->failures.empty());
  // The refused answer counts as handled: the server does not send it again.
  peer.send(kAskCount);
  ASSERT_TRUE(waitFor([&] { return peer.clientCount() == 2; })) << peer.clientCount();

  // A second request on the same stream gets its answer.
  peer.setResponder([](const Stanza& stanza) {
    if (stanza.name() != "iq" || !stanza.child("query", "urn:example:large")) return std::string();
    return answerWith(stanza, 6'000);
  });
  outcome.reset();
  ask();
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 600));
  ASSERT_TRUE(*outcome) << outcome->error().describe();
  EXPECT_EQ((*outcome)->count, 6'000u);
}

// The same answer to a request awaited as an ordinary one, or to none,
// keeps the stanza bounds: carving is for what the client asked for so.
// It is refused alone, as any stanza past them: the request ends with the
// reason and the stream stays up.
TEST_F(LargeAnswers, WhatIsNotAwaitedAsLargeKeepsTheStanzaBounds) {
  std::optional<platform::Result<Stanza>> plain;
  peer.setResponder([](const Stanza& stanza) {
    if (stanza.name() != "iq" || !stanza.child("query", "urn:example:large")) return std::string();
    return answerWith(stanza, 6'000);
  });
  Stanza iq("iq");
  iq.setAttribute("type", "get");
  iq.addChild("query", "urn:example:large");
  client.sendIq(iq, [&](platform::Result<Stanza> answer) { plain.emplace(std::move(answer)); });
  ASSERT_TRUE(waitFor([&] { return plain.has_value() || client.state() != XmppState::Online; }, 600));
  ASSERT_TRUE(plain.has_value());
  ASSERT_FALSE(plain->ok());
  EXPECT_TRUE(plain->error().is(platform::Error::Code::RefusedInput));
  EXPECT_NE(plain->error().message().find("more than 5000 children"), std::string::npos) << plain->error().message();
  EXPECT_TRUE(client.isOnline());
  EXPECT_TRUE(delegate->failures.empty());
}

}  // namespace
}  // namespace nimbra::test
