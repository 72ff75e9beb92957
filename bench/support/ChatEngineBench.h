#pragma once
// What the chat benches through Prosody share: the chat engine logged in
// as a demo user (their home under a temporary folder, where the chat
// server's files go too, is BenchBasics.h's makeChatBenchHome()).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/support/BenchBasics.h"
#include "core/Session.h"
#include "im/MessageData.h"
#include "platform/base/RunLoop.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/EngineParts.h"

namespace nimbra::bench {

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

// The chat server of one size of a run: its files in a folder of their
// own, "<home>/<members>" (the bench's sandbox from now on), its rooms
// file holding one room "staff" of `type` ("room" or "group") made by
// demo, with `people` as its members. The options to start it with.
inline test::ProsodyServer::Options staffRoomServer(const std::string& home, size_t members, const std::string& type,
                                                    const nlohmann::json& people) {
  test::gBenchRoot = home + "/" + std::to_string(members);
  std::filesystem::create_directories(test::gBenchRoot);
  nlohmann::json room = {{"id", "staff"}, {"name", "全员|||demo"},    {"subject", ""},
                         {"type", type},  {"jointime", "1765500000"}, {"members", people}};
  test::ProsodyServer::Options options;
  options.roomsFile = test::gBenchRoot + "/rooms.json";
  std::ofstream(options.roomsFile) << nlohmann::json{{"rooms", nlohmann::json::array({room})}}.dump();
  return options;
}

}  // namespace nimbra::bench
