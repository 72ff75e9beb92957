#pragma once
// What the chat benches through Prosody share: a home of their own under a
// temporary folder (the chat server's files go there too) and the chat
// engine logged in as a demo user.
#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "core/Session.h"
#include "im/MessageData.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
// The bench's temporary folder (sandboxRoot() of the test support).
extern std::string gBenchRoot;
}  // namespace nimbra::test

namespace nimbra::bench {

// Makes the bench's folder ("/tmp/nimbra-bench-<name>-…") its home and binds
// the main loop to this thread; "" when no folder can be made.
inline std::string makeChatBenchHome(const std::string& name) {
  std::string pattern = "/tmp/nimbra-bench-" + name + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  test::gBenchRoot = pattern;
  platform::fs::setHome(pattern + "/home");
  platform::MainLoop::shared().bindToCurrentThread();
  return pattern;
}

// The engine logged in as `login` at `server`, once online; null (with
// the reason in `failure`) when it did not come online within 20 s.
// `beforeLogin` runs on the engine before it connects (a listener to set).
inline std::shared_ptr<im::MessageData> chatEngineOnline(
    const test::ProsodyServer& server, const std::string& login, std::string& failure,
    const std::function<void(im::MessageData&)>& beforeLogin = {}) {
  auto& data = Session::current();
  data.settings().setServerProtocol("http");
  data.settings().setServerIP(server.domain());
  data.settings().setServerPort("");
  data.settings().setServerContext("");
  data.login().setLoginID(login);
  data.login().setLoginPassword("demo");
  data.config().setOrginOrlithServer("localhost|true");
  auto chat = std::make_shared<im::MessageData>();
  if (beforeLogin) beforeLogin(*chat);
  im::EngineParts::session(*chat).streamOptions.port = server.port();
  im::EngineParts::session(*chat).streamOptions.caFile = server.caFile();
  chat->loginMessgeServicer();
  if (!platform::MainLoop::shared().runUntil([&] { return chat->session().isLogined; }, 20)) {
    failure = "the engine did not come online: " + chat->session().lastFailure;
    return nullptr;
  }
  return chat;
}

}  // namespace nimbra::bench
