// What a chat server may send on the stream, end to end against the
// scripted peer (a real server does not make such elements itself): a
// stanza past the bounds, which a colleague may have written and the
// server only forwarded, is dropped alone before libstrophe builds it (one
// nested 90,000 deep used to crash the client on every login), counted as
// handled so the server does not send it again, and the stream goes on;
// an element of the server's own past the bounds ends the stream with its
// reason, and the client comes back with a growing back-off; everything
// within the bounds, the largest included, is read, and so is the stanza
// after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/base/RunLoop.h"
#include "platform/xmpp/XmppClient.h"
#include "tests/platform_xmpp/XmppTestSupport.h"
#include "tests/support/ScriptedXmppPeer.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::XmppFailure;
using platform::XmppState;

const std::string kOpen = "<message from='token@localhost/pc' to='demo@localhost/mobile' type='chat'>";
const std::string kClose = "</message>";

// A message whose tree is `levels` deep, itself the first level.
std::string nested(size_t levels) {
  std::string text = kOpen;
  text.reserve(levels * 7 + 100);
  for (size_t i = 1; i < levels; ++i) text += "<a>";
  for (size_t i = 1; i < levels; ++i) text += "</a>";
  return text + kClose;
}

// A message of `elements` elements, itself included, in groups of 4,000.
std::string manyElements(size_t elements) {
  std::string text = kOpen;
  text.reserve(elements * 4 + 100);
  for (size_t left = elements - 1; left > 0;) {
    text += "<g>";
    const size_t n = std::min<size_t>(--left, 4000);
    for (size_t i = 0; i < n; ++i) text += "<a/>";
    left -= n;
    text += "</g>";
  }
  return text + kClose;
}

// A message with `children` children.
std::string wide(size_t children) {
  std::string text = kOpen;
  for (size_t i = 0; i < children; ++i) text += "<a/>";
  return text + kClose;
}

// A message of exactly `bytes` bytes, its text in `parts` elements (libxml2
// reads a text node of up to 10 MB).
std::string sized(size_t bytes, size_t parts = 1) {
  const std::string partOpen = "<b>", partClose = "</b>";
  const size_t frame = kOpen.size() + kClose.size() + parts * (partOpen.size() + partClose.size());
  const size_t text = bytes - frame;
  std::string out = kOpen;
  out.reserve(bytes);
  for (size_t i = 0; i < parts; ++i) {
    out += partOpen;
    out.append(text / parts + (i == 0 ? text % parts : 0), 'x');
    out += partClose;
  }
  out += kClose;
  return out;
}

constexpr size_t kMiB = size_t{1} << 20;

// The same stanza as a presence (a colleague's status, which the server
// forwards as it forwards his texts).
const std::string kPresenceOpen = "<presence from='token@localhost/pc' to='demo@localhost/mobile'>";
const std::string kPresenceClose = "</presence>";
std::string asPresence(const std::string& message) {
  return kPresenceOpen + message.substr(kOpen.size(), message.size() - kOpen.size() - kClose.size()) + kPresenceClose;
}

// An element of the server's own (not a stanza) `levels` deep.
std::string nestedServerElement(size_t levels) {
  std::string text = "<bomb xmlns='urn:x-test'>";
  for (size_t i = 1; i < levels; ++i) text += "<a>";
  for (size_t i = 1; i < levels; ++i) text += "</a>";
  return text + "</bomb>";
}

enum class Outcome { Read, DroppedAlone, EndsTheStream };

struct BoundCase {
  const char* name;
  std::string stanza;
  Outcome outcome;
  const char* reasonMentions;  // for a refused one
  const char* kind = "message";  // the stanza's name
};

// A client and the peer it talks to.
struct Pair {
  Pair() { client.setDelegate(delegate); }

  void connectOnline() {
    ASSERT_TRUE(client.connect(peer.config("demo", "demo")).ok());
    ASSERT_TRUE(waitOnline(client, 120)) << ::testing::PrintToString(peer.events()) << " "
                                         << (delegate->failures.empty() ? "" : delegate->failures[0].message);
    // Stream management is on once the first stanza is acknowledged.
    client.send(platform::Stanza("presence"));
    ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
  }
  bool received(const std::string& body) {
    for (const auto& s : delegate->received)
      if (bodyOf(s) == body) return true;
    return false;
  }
  static std::string marker(const std::string& body) {
    return "<message from='token@localhost/pc' type='chat'><body>" + body + "</body></message>";
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  ScriptedXmppPeer peer;
  platform::XmppClient client;
};

TEST(StreamBounds, StanzasPastTheBoundsAreDroppedAloneAndTheServersOwnElementsEndTheStream) {
  const BoundCase cases[] = {
      {"64 levels", nested(64), Outcome::Read, nullptr},
      {"65 levels", nested(65), Outcome::DroppedAlone, "nested deeper than 64 levels"},
      {"90000 levels", nested(90'000), Outcome::DroppedAlone, "nested deeper than 64 levels"},
      {"100000 elements", manyElements(100'000), Outcome::Read, nullptr},
      {"100001 elements", manyElements(100'001), Outcome::DroppedAlone, "of more than 100000 parts"},
      {"5000 children", wide(5'000), Outcome::Read, nullptr},
      {"5001 children", wide(5'001), Outcome::DroppedAlone, "more than 5000 children"},
      // A picture's Base64 in one text node, at the bound.
      {"8 MB", sized(8 * kMiB), Outcome::Read, nullptr},
      {"8 MB and a byte", sized(8 * kMiB + 1), Outcome::DroppedAlone, "larger than 8 MB"},
      // A presence past a bound is a colleague's stanza like a text: it is
      // dropped on its own, never taken for the server's.
      {"a presence 64 levels", asPresence(nested(64)), Outcome::Read, nullptr, "presence"},
      {"a presence 65 levels", asPresence(nested(65)), Outcome::DroppedAlone, "nested deeper than 64 levels",
       "presence"},
      {"a presence of 5001 children", asPresence(wide(5'001)), Outcome::DroppedAlone, "more than 5000 children",
       "presence"},
      {"a presence of 8 MB and a byte",
       asPresence(sized(8 * kMiB + 1 + kOpen.size() + kClose.size() - kPresenceOpen.size() - kPresenceClose.size())),
       Outcome::DroppedAlone, "larger than 8 MB", "presence"},
      {"a server's own element 65 deep", nestedServerElement(65), Outcome::EndsTheStream,
       "nested deeper than 64 levels"},
      {"a document type", "<!DOCTYPE message [<!ENTITY a 'aaaa'>]>" + Pair::marker("&a;"), Outcome::EndsTheStream,
       "document type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair t;
    t.connectOnline();
    if (::testing::Test::HasFatalFailure()) return;
    ::testing::internal::CaptureStderr();
    t.peer.send(c.stanza);
    t.peer.send(t.marker("after"));
    if (c.outcome != Outcome::EndsTheStream) {
      // Megabytes through TLS, libstrophe and libxml2 take their time on a
      // busy machine under a sanitizer: the cap only stops a hang.
      const bool done = waitFor([&] { return t.received("after") || t.client.state() != XmppState::Online; }, 600);
      const std::string log = ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(done);
      EXPECT_TRUE(t.client.isOnline());
      EXPECT_EQ(t.delegate->failures.size(), 0u);
      EXPECT_EQ(t.delegate->calls, std::vector<std::string>{"connect"});
      if (c.outcome == Outcome::Read) {
        ASSERT_EQ(t.delegate->received.size(), 2u) << ::testing::PrintToString(t.delegate->calls);
        EXPECT_EQ(t.delegate->received[0].name(), c.kind);
        continue;
      }
      // Nothing of it reached a handler; the log names its sender and why.
      ASSERT_EQ(t.delegate->received.size(), 1u);
      EXPECT_NE(log.find(std::string("dropped a ") + c.kind + " from 'token@localhost/pc'"), std::string::npos) << log;
      EXPECT_NE(log.find(c.reasonMentions), std::string::npos) << log;
      // Both count as handled: the server does not send the refused one again.
      t.peer.send("<r xmlns='urn:xmpp:sm:3'/>");
      ASSERT_TRUE(waitFor([&] { return t.peer.clientCount() == 2; })) << t.peer.clientCount();
      continue;
    }
    const bool down = waitFor([&] { return t.client.state() == XmppState::Reconnecting; }, 600);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(down);
    ASSERT_EQ(t.delegate->calls.back(), "disconnect retry");
    EXPECT_EQ(t.delegate->failures.back().kind, XmppFailure::RefusedElement);
    EXPECT_NE(t.delegate->failures.back().message.find(c.reasonMentions), std::string::npos)
        << t.delegate->failures.back().message;
    EXPECT_TRUE(t.delegate->received.empty());
    // Back after the back-off, on the same session.
    Clock::advance(1);
    ASSERT_TRUE(waitOnline(t.client, 120));
    EXPECT_EQ(t.delegate->calls.back(), "connect resumed");
    t.peer.send(t.marker("next"));
    ASSERT_TRUE(waitFor([&] { return t.received("next"); }));
    EXPECT_EQ(t.peer.clientCount(), 0);
  }
}

// libstrophe's parser stops at XML it cannot read and tells only the
// server: the stream stayed "online" and deaf until the acknowledgement
// time-out, and the next text on it was never read. Such a stanza ends the
// stream at once; the session resumes, counting it as handled so that the
// server does not send it again, and the next text comes.
TEST(StreamBounds, AStanzaThatCannotBeReadEndsTheStreamAtOnceAndTheSessionResumes) {
  const struct {
    const char* name;
    std::string stanza;
  } cases[] = {
      {"a mismatched end tag", "<message from='token@localhost/pc' type='chat'><body>broken</bodx></message>"},
      {"bytes that are not UTF-8", "<message from='token@localhost/pc' type='chat'><body>\xff\xfe\xc3</body></message>"},
      {"an undeclared prefix", "<message from='token@localhost/pc' type='chat'><x:body>broken</x:body></message>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair t;
    t.connectOnline();
    if (::testing::Test::HasFatalFailure()) return;
    t.peer.send(t.marker("before"));
    t.peer.send(c.stanza);
    ASSERT_TRUE(waitFor([&] { return t.client.state() == XmppState::Reconnecting; }));
    EXPECT_EQ(t.delegate->failures.back().kind, XmppFailure::RefusedElement);
    EXPECT_NE(t.delegate->failures.back().message.find("cannot be read"), std::string::npos)
        << t.delegate->failures.back().message;
    ASSERT_TRUE(waitFor([&] { return t.received("before"); }));  // what came before it was read
    Clock::advance(1);
    ASSERT_TRUE(waitOnline(t.client));
    EXPECT_EQ(t.delegate->calls.back(), "connect resumed");
    EXPECT_EQ(t.peer.clientCount(), 2);  // "before" and the unreadable one
    t.peer.send(t.marker("next"));
    ASSERT_TRUE(waitFor([&] { return t.received("next"); }));
    EXPECT_EQ(t.delegate->received.size(), 2u);
  }
}

// A server that sends the same poison at every login: the client never
// crashes, and tries again after 1, 2, 4 and 8 seconds rather than every
// second.
TEST(StreamBounds, AServerThatKeepsSendingItIsTriedLessAndLessOften) {
  Pair t;
  auto& peer = t.peer;
  auto& client = t.client;
  auto& delegate = t.delegate;
  peer.setResponder([](const platform::Stanza& stanza) {
    return stanza.name() == "presence" ? nestedServerElement(90'000) : std::string();
  });
  auto online = client.onConnect([&](bool) { client.send(platform::Stanza("presence")); });
  ASSERT_TRUE(client.connect(peer.config("demo", "demo")).ok());
  ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Reconnecting; }));
  for (int wait : {1, 2, 4, 8}) {
    SCOPED_TRACE(wait);
    const int before = peer.connectionCount();
    Clock::advance(wait - 0.5);
    EXPECT_EQ(client.state(), XmppState::Reconnecting);
    EXPECT_EQ(peer.connectionCount(), before);
    Clock::advance(0.5);
    ASSERT_TRUE(waitFor([&] { return peer.connectionCount() == before + 1; }));
    ASSERT_TRUE(waitFor([&] {
      return client.state() == XmppState::Reconnecting && delegate->count("disconnect retry") == size_t(before) + 1;
    }));
    EXPECT_EQ(delegate->failures.back().kind, XmppFailure::RefusedElement);
  }
}

}  // namespace
}  // namespace nimbra::test
