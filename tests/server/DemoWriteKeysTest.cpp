// The demo server stores a write sent under the client's key once: a
// second send of the key (its answer lost on the way) is answered as the
// first was and adds nothing; another key, or the same key of another
// login, is another write; a refused write is tried again; two sends of
// one key at once store it once.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"
#include "server/DemoMicroBlogTimeline.h"
#include "server/DemoSchedule.h"
#include "server/DemoWriteKeys.h"
#include "server/ServerHost.h"
#include "tests/server/ServerTestUtil.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

namespace {

using nimbra::test::TestServer;
using platform::Value;

// Each KeyedWrite pairs a request builder with a counter of what the server stored, so one test
// body can check quite different writes by comparing counts before and after a send. writes()
// supplies the table, withKey() puts the key into a form, and dated() fills in the day that
// todayOf() reads from the running server. The first test goes through the whole table on a new
// server per row, while the other two pick a row by its index.
struct KeyedWrite {
  const char* what;
  // The write's request as the client sends it, without its key.
  std::function<platform::HttpRequest(const TestServer&, const std::string& session, const std::string& key)> request;
  // How many the server holds.
  std::function<size_t(TestServer&)> held;
};

// An empty key adds no field at all, rather than a blank one, so the same builders also produce
// the request of a client that sends no key.
platform::FormBody withKey(platform::FormBody form, const std::string& key) {
  if (!key.empty()) form.add(nimbra::server::WriteKeys::kField, key);
  return form;
}

// The order of the rows matters: the later tests take the schedule entry as writes()[0] and the
// comment as writes()[1].
std::vector<KeyedWrite> writes() {
  return {
      {"a schedule entry",
       [](const TestServer& s, const std::string& session, const std::string& key) {
         platform::FormBody form;
         form.add("method", "postjson").add("sessionkey", session).add("module", "4").add("scope", "5");
         form.add("operation", "create").add("detailid", "").add("title", "评审会").add("notes", "");
         form.add("startdate", "2026-03-02 09:00:00").add("enddate", "2026-03-02 10:00:00");
         form.add("urgentlevel", "0").add("touser", "1").add("scheduletype", "0").add("alarmway", "1");
         form.add("alarmstart", "").add("alarmend", "");
         return platform::HttpRequest::postForm(s.url("client.do"), withKey(form, key));
       },
       [](TestServer& s) {
         size_t n = 0;
         // Adds one for each matching title. The title has to equal the one in the form above, and
         // no entry may carry it beforehand, or the count of 1 after the first send fails.
         for (const Value& row : nimbra::server::scheduleEntries(s.demo())) n += platform::stringOf(row, "title") == "评审会";
         return n;
       }},
      {"a micro-blog comment",
       [](const TestServer& s, const std::string& session, const std::string& key) {
         platform::FormBody form;
         form.add("operation", "saveBlogReply").add("userid", "1").add("relatedid", "0").add("comefrom", "iPhone");
         // Left blank but present, because dated() only overwrites a field that exists and adds
         // none.
         form.add("workdate", "");
         form.add("blogid", "2").add("commentType", "0").add("location", "").add("sessionkey", session);
         form.add("content", "看过了");
         return platform::HttpRequest::postForm(s.url("mobile/plugin/11/BlogOperation.jsp"), withKey(form, key));
       },
       [](TestServer& s) {
         size_t n = 0;
         // Counts over all the entries returned for "2", so a reply stored under a different day's
         // entry is noticed too.
         for (const Value& entry : nimbra::server::microBlogEntriesOf(s.demo(), "2"))
           for (const Value& reply : entry["replyVoArray"]) n += platform::stringOf(reply, "content") == "看过了";
         return n;
       }},
  };
}

// The comment names its entry by its day: today's entry of 李四.
std::string todayOf(TestServer& s) {
  for (const Value& entry : nimbra::server::microBlogEntriesOf(s.demo(), "2"))
    if (platform::stringOf(entry, "id") == "3001") return platform::stringOf(entry, "workdate");
  return "";
}

// A form without a workdate, such as the schedule entry's, passes through unchanged, which lets
// one send path serve both rows.
platform::HttpRequest dated(platform::HttpRequest request, const std::string& day) {
  if (request.form)
    for (auto& [name, value] : request.form->fields)
      if (name == "workdate") value = day;
  return request;
}

TEST(DemoWriteKeys, AKeysWriteIsStoredOnceAndItsAnswerGivenAgain) {
  for (const KeyedWrite& write : writes()) {
    SCOPED_TRACE(write.what);
    // A new server per row starts the stored writes and the remembered keys afresh, which the
    // exact counts below rely on.
    TestServer server;
    const std::string day = todayOf(server);
    const std::string demo = servertest::login(server);
    const std::string other = platform::stringOf(
        servertest::getJson(server, "client.do?method=login&loginid=privacy&password=Pv-9xq!kept-secret"), "sessionkey");
    ASSERT_FALSE(demo.empty() || other.empty());
    auto send = [&](const std::string& session, const std::string& key) {
      return nettest::run(dated(write.request(server, session, key), day));
    };
    const auto first = send(demo, "K1");
    ASSERT_EQ(first.status, 200) << first.text();
    // Stops here on failure, since each later count builds on this one.
    ASSERT_EQ(write.held(server), 1u) << first.text();
    const auto again = send(demo, "K1");
    EXPECT_EQ(again.text(), first.text()) << "answered as the first send was";
    EXPECT_EQ(write.held(server), 1u) << "sent again under its key, it is stored twice";
    send(demo, "K2");
    EXPECT_EQ(write.held(server), 2u) << "another key is another write";
    send(other, "K1");
    EXPECT_EQ(write.held(server), 3u) << "another login's key is another write";
    send(demo, "");
    send(demo, "");
    EXPECT_EQ(write.held(server), 5u) << "without a key every send is a write, as the OA server takes it";
    // K1 and K2 of the first login and K1 of the other make three. The repeated K1 adds none, nor
    // do the two sends without a key, though those two bring the stored writes from 3 to 5.
    EXPECT_EQ(server.demo().writeKeys().size(), 3u);
  }
}

TEST(DemoWriteKeys, ARefusedWriteIsTriedAgainUnderItsKey) {
  TestServer server;
  const std::string demo = servertest::login(server);
  const KeyedWrite comment = writes()[1];
  // No entry on that day: refused, stored nothing.
  const auto refused = nettest::run(dated(comment.request(server, demo, "K"), "2001-01-01"));
  EXPECT_EQ(platform::stringOf(platform::parseJson(refused.text()), "status"), "0");
  // Same key, now with a day that has an entry. Had the refusal been kept as the key's answer,
  // this would read "0" again.
  const auto taken = nettest::run(dated(comment.request(server, demo, "K"), todayOf(server)));
  EXPECT_EQ(platform::stringOf(platform::parseJson(taken.text()), "status"), "1");
  EXPECT_EQ(comment.held(server), 1u);
}

TEST(DemoWriteKeys, TwoSendsOfOneKeyAtOnceStoreItOnce) {
  TestServer server;
  const std::string demo = servertest::login(server);
  const KeyedWrite entry = writes()[0];
  // The first send is held after it stored, the second comes meanwhile.
  server.holdMethod("postjson");
  // Sized up front and not resized afterwards, because each callback keeps a reference to its
  // element. An empty optional means no answer yet.
  std::vector<std::optional<platform::HttpResponse>> answers(2);
  for (auto& answer : answers)
    platform::HttpClient::shared().start(entry.request(server, demo, "K"),
                                         [&answer](const platform::HttpRequest&, const platform::HttpResponse& r) {
                                           answer = r;
                                         });
  // Both requests must have reached the server before the release. Otherwise the first could
  // finish before the second arrives, and this would only repeat the one-after-the-other case.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return server.requestsTo("client.do", "postjson").size() == 2; }));
  server.releaseHeld();
  // Both answers must be in before they are dereferenced below.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return answers[0] && answers[1]; }));
  EXPECT_EQ(answers[0]->text(), answers[1]->text());
  EXPECT_EQ(entry.held(server), 1u);
}

}  // namespace
