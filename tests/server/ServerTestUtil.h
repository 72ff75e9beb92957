#pragma once
// Small helpers shared by the demo server's tests.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

namespace servertest {

// The JSON object a GET of `pathAndQuery` on `server` answers.
inline platform::Value getJson(const nimbra::test::TestServer& server, const std::string& pathAndQuery) {
  auto r = nettest::run(platform::HttpRequest::get(server.url(pathAndQuery)));
  EXPECT_TRUE(r.ok()) << pathAndQuery << ": " << r.errorMessage;
  return platform::parseJson(r.text());
}

// A session key of a demo account (password "demo").
inline std::string login(const nimbra::test::TestServer& server, const std::string& loginId = "demo") {
  return platform::stringOf(getJson(server, "client.do?method=login&loginid=" + loginId + "&password=demo"),
                            "sessionkey");
}

}  // namespace servertest
