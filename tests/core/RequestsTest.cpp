// Requests built from the session, sent over loopback to the test server.
#include <gtest/gtest.h>

#include "core/Session.h"
#include "platform/net/HttpClient.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

namespace nimbra {
namespace {

using test::Reply;
using test::TestServer;

// The session is pointed at a loopback server and given a fixed key, page size and locale, so a
// sent query can be compared as a whole. Tests build a request from the session, queue it with
// addOperation and wait for the completion. The completions write to locals by reference, so a
// test has to wait for them before it returns.
class RequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Session& d = data();
    test::pointAt(d, server);
    d.login().setResultServerSessionKey("K1");
    d.config().setResultServerPageSize("10");
    d.identity().setClientLanguage("zh");
    d.identity().setClientCountry("CN");
  }
  static Session& data() { return Session::current(); }
  TestServer server;
};

TEST_F(RequestsTest, ScreenRequestCarriesItsSettingsAndValuesArriveWhole) {
  server.onMethod("getlist", [](const auto&) { return Reply::json({{"list", platform::Value::array()}}); });
  bool done = false;
  platform::HttpResponse reply;
  // The keyword holds characters that would split or change the query if sent raw. The empty
  // fourth argument adds no pair to it.
  data().addOperation(data().requestWith(data().getListURL("4", "1", "9", "", "2", "a b&c=d+请")),
                      [&](const nimbra::ServerReply& r) {
                        reply = r.response;
                        done = true;
                      });
  ASSERT_TRUE(test::waitFor([&] { return done; }));
  EXPECT_TRUE(reply.ok()) << reply.errorMessage;
  auto logged = server.lastRequest();
  ASSERT_TRUE(logged);
  EXPECT_EQ(logged->page(), "client.do");
  // Joined from the language zh and the country CN of SetUp.
  EXPECT_EQ(logged->header("Accept-Language").value_or(""), "zh-CN");
  const server::Pairs expected{{"method", "getlist"}, {"sessionkey", "K1"}, {"module", "4"},
                               {"scope", "1"},        {"pageindex", "2"},   {"pagesize", "10"},
                               {"keyword", "a b&c=d+请"}, {"detailid", "9"}};
  EXPECT_EQ(logged->query, expected);
}

TEST_F(RequestsTest, StopOperationCancelsTheQueue) {
  // Holds the replies back for two seconds, so the three requests are still open when the queue is
  // stopped.
  server.setDelay(2.0);
  int cancelled = 0;
  for (int i = 0; i < 3; ++i) {
    data().addOperation(data().requestWith(data().getServerConfigURL()),
                        [&](const nimbra::ServerReply& r) {
                          // A cancelled request still runs its completion, which is how the test
                          // can count it.
                          if (r.cancelled()) ++cancelled;
                        });
  }
  data().stopOperation();
  ASSERT_TRUE(test::waitFor([&] { return cancelled == 3; }));
  EXPECT_EQ(data().requestQueue()->count(), 0u);
}

}  // namespace
}  // namespace nimbra
