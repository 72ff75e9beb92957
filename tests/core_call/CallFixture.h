#pragma once
// The server road against the in-process demo server: the session is
// logged in to it the way the login screen does, and methods that need a
// live session refuse with "005" once the session is closed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "server/DemoServer.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

namespace calltest {

using nimbra::Session;
using nimbra::ServerCall;
using nimbra::ServerReply;
using nimbra::ServerRequest;
using nimbra::ServerUrl;
using nimbra::server::DemoServer;
using nimbra::test::RecordedRequest;
using nimbra::test::Reply;
using nimbra::test::TestServer;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

inline ServerCall& calls() { return ServerCall::shared(); }

class CallFixture : public nimbra::test::DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // Methods that need a live session, like the server's own.
    server.onMethod("getlist", [this](const RecordedRequest& r) {
      if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
      return Reply::json(Value{{"list", Value::array()},
                               {"key", r.paramOr("sessionkey")},
                               {"page", r.paramOr("pageindex")}});
    });
    server.onMethod("upload", [this](const RecordedRequest& r) {
      if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
      return Reply::json(Value{{"result", "1"}, {"key", r.paramOr("sessionkey")}});
    });
    loginToDemo();
    oldKey = data().login().resultServerSessionKey();
  }

  static std::string fetch(const std::string& url) { return get(url); }

  // A list page of module 1, the key marked.
  static ServerRequest listRequest(const std::string& page = "1") {
    return data().requestWith(ServerUrl(data().getBaseServerURL() + "client.do")
                                  .add("method", "getlist")
                                  .addSessionKey()
                                  .add("module", "1")
                                  .add("pageindex", page));
  }

  // Sends and records every completion.
  uint64_t sendRecorded(ServerRequest request, std::vector<ServerReply>& out,
                        ServerCall::Options options = {}) {
    return calls().send(std::move(request), [&out](const ServerReply& r) { out.push_back(r); },
                        options);
  }

  std::vector<RecordedRequest> relogins() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do", "login"))
      if (r.paramOr("relogin") == "1") out.push_back(r);
    return out;
  }

  std::string oldKey;
};

}  // namespace calltest
