#pragma once
// One demo user's chat manager against Prosody on loopback, as the chat
// tests of this folder log it in.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/MobileData.h"
#include "im/MessageData.h"
#include "platform/base/Subscription.h"
#include "platform/xmpp/Stanza.h"
#include "platform/xmpp/XmppClient.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {

// One demo user's chat manager: the data object names that user when it
// connects; the texts it receives are kept.
struct Colleague {
  Colleague(const ProsodyServer& server, const std::string& login) : login(login) {
    chat->streamOptions.port = server.port();
    chat->streamOptions.caFile = server.caFile();
  }
  bool goOnline() {
    auto& data = MobileData::sharedInstance();
    data.settings().setServerIP("localhost");
    data.login().setLoginID(login);
    data.login().setLoginPassword("demo");
    data.config().setOrginOrlithServer("localhost|true");
    chat->loginMessgeServicer();
    received = chat->xmppStream->addHandler([this](const platform::Stanza& s) {
      // One-to-one texts only: the demo rooms speak too (subjects, room texts).
      if (s.name() == "message" && s.type() != "groupchat" && s.child("body"))
        bodies.push_back(platform::Stanza::textOf(s.child("body")));
      return false;
    });
    if (waitFor([&] { return chat->isLogined; })) return true;
    // Why not, for the failure's reader: the session's own words.
    std::fprintf(stderr, "%s never came online: %s\n", login.c_str(),
                 chat->lastFailure.empty() ? "(the session gave no reason)" : chat->lastFailure.c_str());
    return false;
  }
  size_t count(const std::string& body) const { return std::count(bodies.begin(), bodies.end(), body); }

  std::string login;
  std::shared_ptr<im::MessageData> chat = std::make_shared<im::MessageData>();
  std::vector<std::string> bodies;
  platform::Subscription received;
};

}  // namespace nimbra::test
