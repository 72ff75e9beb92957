#pragma once
// One demo user's chat manager against Prosody on loopback, as the chat
// tests of this folder log it in.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Session.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/base/Subscription.h"
#include "platform/xmpp/Stanza.h"
#include "platform/xmpp/XmppClient.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {

// One demo user's chat manager: the session names that user when it
// connects; the texts it receives are kept.
struct Colleague {
  Colleague(const ProsodyServer& server, const std::string& login) : login(login) {
    im::EngineParts::session(*chat).streamOptions.port = server.port();
    im::EngineParts::session(*chat).streamOptions.caFile = server.caFile();
  }
  // Called with each login's stream before it connects, so that a test's
  // handler sees the session's first stanzas.
  std::function<void(platform::XmppClient&)> onStream;

  bool goOnline() {
    auto& data = Session::current();
    data.settings().setServerIP("localhost");
    data.login().setLoginID(login);
    data.login().setLoginPassword("demo");
    data.config().setOrginOrlithServer("localhost|true");
    chat->loginMessgeServicer();
    if (onStream) onStream(*chat->session().xmppStream);
    received = chat->session().xmppStream->addHandler([this](const platform::Stanza& s) {
      // One-to-one texts only: the demo rooms speak too (subjects, room texts).
      if (s.name() == "message" && s.type() != "groupchat" && s.child("body"))
        bodies.push_back(platform::Stanza::textOf(s.child("body")));
      return false;
    });
    if (waitFor([&] { return chat->session().isLogined; })) return true;
    // Why not, for the failure's reader: the session's own words.
    std::fprintf(stderr, "%s never came online: %s\n", login.c_str(),
                 chat->session().lastFailure.empty() ? "(the session gave no reason)" : chat->session().lastFailure.c_str());
    return false;
  }
  size_t count(const std::string& body) const { return std::count(bodies.begin(), bodies.end(), body); }

  std::string login;
  std::shared_ptr<im::MessageData> chat = std::make_shared<im::MessageData>();
  std::vector<std::string> bodies;
  platform::Subscription received;
};

// `login`'s session on a standard XMPP client (resource "laptop"), online.
inline std::unique_ptr<platform::XmppClient> standardSession(const ProsodyServer& server, const std::string& login) {
  auto config = server.config(login);
  config.jid = *platform::Jid::make(login, server.domain(), "laptop");
  auto client = std::make_unique<platform::XmppClient>();
  EXPECT_TRUE(client->connect(config));
  EXPECT_TRUE(waitFor([&] { return client->isOnline(); }));
  return client;
}

// A ping the server `domain` answers after everything `client` sent before
// it: whether it answered.
inline bool serverRoundTrip(platform::XmppClient& client, const std::string& domain) {
  platform::Stanza ping("iq");
  ping.setAttribute("type", "get");
  ping.setAttribute("to", domain);
  ping.addChild("ping", "urn:xmpp:ping");
  bool answered = false;
  client.sendIq(ping, [&](platform::Result<platform::Stanza> reply) { answered = reply.ok(); });
  return waitFor([&] { return answered; });
}

// The columns of each record of a conversation table in `chat`'s own
// store, in order: joined by "|", NULL as "NULL" (none before the table is).
inline std::vector<std::string> storedRecords(im::MessageData& chat, const std::string& table,
                                              const std::string& columns = "msg") {
  std::vector<std::string> out;
  auto queue = platform::DatabaseQueue::open(chat.messageSqlitePath()).valueOr(nullptr);
  if (!queue) return out;
  queue->inDatabase([&](platform::Db& db) {
    if (!db.tableExists("detail" + table)) return;
    for (const auto& row : db.query("SELECT " + columns + " FROM \"detail" + table + "\" ORDER BY id")) {
      std::string line;
      for (size_t i = 0; i < row.columnCount(); ++i)
        line += (i ? "|" : "") + (row.at(i).isNull() ? std::string("NULL") : row.at(i).toText());
      out.push_back(line);
    }
  });
  return out;
}

// What an engine's listener hears of the rooms it asked for.
class RoomCreations : public im::MessageDelegate {
 public:
  void creatGroupChat(const std::string& jid, const std::string&, bool) override { created.push_back(jid); }
  void roomRequestFailed(const std::string& reason) override { failures.push_back(reason); }
  std::vector<std::string> created, failures;
};

// Whether `c`'s engine is in the room `room` (its join answered).
inline bool joined(Colleague& c, const std::string& room) {
  auto it = c.chat->rooms().roomDict.find(room);
  return it != c.chat->rooms().roomDict.end() && it->second->isJoined();
}

// Whether `c`'s engine lists `room` among its groups.
inline bool inGroups(Colleague& c, const std::string& room) {
  return std::any_of(c.chat->rooms().groupArr.begin(), c.chat->rooms().groupArr.end(),
                     [&](const im::RoomRecord& r) { return r.id == room; });
}

// `maker` makes a group of `members` named `name`; its id.
inline std::string makeGroup(Colleague& maker, const std::vector<std::string>& members, const std::string& name) {
  auto creations = std::make_shared<RoomCreations>();
  auto listening = maker.chat->listen(creations);
  (void)maker.chat->creatChatRoom(members, name, im::kChatGroup);
  EXPECT_TRUE(waitFor([&] { return !creations->created.empty() || !creations->failures.empty(); }));
  EXPECT_TRUE(creations->failures.empty()) << creations->failures[0];
  return maker.chat->rooms().teamId;
}

}  // namespace nimbra::test
