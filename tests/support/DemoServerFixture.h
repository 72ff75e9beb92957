#pragma once
// The central session pointed at the in-process demo server on
// loopback, with the demo account ("demo"/"demo") filled in; loginToDemo()
// logs that user in the way the login screen does. Test folders derive their
// fixtures from it and add what only they need.
#include <gtest/gtest.h>

#include <string>

#include "core/Session.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

namespace nimbra::test {

// Points `data` at `server`: plain HTTP on 127.0.0.1, no context path.
void pointAt(Session& data, const TestServer& server);

// The server's handlers run on its threads and may use the derived
// fixture's members (a count, a reply to give): TearDown() stops it, so no
// handler runs once the test body has ended, before those members go. A
// derived fixture with a TearDown() of its own calls this one last. A
// count a handler writes and the test reads is atomic (or read under a
// lock the handler takes).
class DemoServerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static Session& data() { return Session::current(); }
  static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

  // Sends `request` on the shared client and pumps the main loop until it
  // ends (an empty response after the time-out, with a failed expectation).
  static platform::HttpResponse send(platform::HttpRequest request);
  // The body of a GET of `url` made by the session.
  static std::string get(const std::string& url);

  // Logs in to the demo server the way the login screen does: the server's
  // configuration and version first, then the login request. Asserts that a
  // session key came back.
  void loginToDemo();

  // Waits until the server has answered everything it was asked and the
  // client has handled every reply, so a stray late call would have shown
  // (instead of waiting a fixed time for it).
  void settle();

  TestServer server;
};

}  // namespace nimbra::test
