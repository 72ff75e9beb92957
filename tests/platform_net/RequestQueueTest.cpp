#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

using namespace platform;
using nimbra::test::Reply;
using nimbra::test::TestServer;
using nimbra::test::TestServerOptions;
using nimbra::test::waitFor;

namespace {
std::string refusedUrl() {
  return "http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/client.do";
}
}  // namespace

TEST(RequestQueue, RunsAtMostOneHundredAtOnce) {
  TestServerOptions options;
  options.threads = 170;
  TestServer server(options);
  nettest::Gate gate(60.0);  // generous: sanitized runs are slow
  server.on("hold.do", [wait = gate.waiter()](const auto&) {
    wait();
    return Reply::text("done");
  });

  RequestQueue queue;
  EXPECT_EQ(queue.maxConcurrent(), 100);
  int finished = 0, ok = 0, hooks = 0;
  queue.setOnFinished([&] { ++hooks; });
  for (int i = 0; i < 150; ++i) {
    HttpRequest rq = HttpRequest::get(server.url("hold.do?i=" + std::to_string(i)));
    rq.timeout = 60;
    queue.add(rq, [&](const HttpRequest&, const HttpResponse& r) {
      ++finished;
      if (r.ok()) ++ok;
    });
  }
  EXPECT_EQ(queue.runningCount(), 100u);
  EXPECT_EQ(queue.waitingCount(), 50u);
  ASSERT_TRUE(server.waitForRequests(100, 60.0));
  // Every reply is held, so no slot can free: whatever the main queue holds
  // now must not start a 101st request.
  MainLoop::shared().drainMain();
  EXPECT_EQ(queue.runningCount(), 100u);
  EXPECT_EQ(server.requestCount(), 100u);
  EXPECT_EQ(server.inFlight(), 100);
  // The first hundred added are the ones running.
  std::set<int> firstRun;
  for (const auto& r : server.requests()) firstRun.insert(std::stoi(r.paramOr("i")));
  EXPECT_EQ(firstRun.size(), 100u);
  EXPECT_EQ(*firstRun.rbegin(), 99);

  gate.open();
  ASSERT_TRUE(waitFor([&] { return finished == 150; }, 60.0));
  EXPECT_EQ(ok, 150);
  EXPECT_LE(server.maxInFlight(), 100);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(queue.count(), 0u);
}

TEST(RequestQueue, AFailureNeverCancelsTheOthers) {
  TestServer server;
  server.on("error.do", [](const auto&) { return Reply::withStatus(500, "server failure"); });
  server.on("drop.do", [](const auto&) {
    Reply r = Reply::text("x");
    r.failure = Reply::Failure::CloseConnection;
    return r;
  });
  server.on("slow.do", [](const auto&) {
    Reply r = Reply::text("slow but fine");
    r.delay = 0.3;
    return r;
  });

  RequestQueue queue(3);
  std::vector<std::pair<std::string, HttpResponse>> results;
  int hooks = 0;
  queue.setOnFinished([&] { ++hooks; });
  auto add = [&](const std::string& url) {
    queue.add(HttpRequest::get(url), [&results](const HttpRequest& rq, const HttpResponse& r) {
      results.emplace_back(rq.url, r);
    });
  };
  add(refusedUrl());
  add(server.url("slow.do"));
  add(server.url("drop.do"));
  add(server.url("error.do"));
  add(server.url("client.do?method=getconfig"));
  add(server.url("slow.do"));
  ASSERT_TRUE(waitFor([&] { return results.size() == 6; }));
  int succeeded = 0, cancelled = 0;
  for (auto& [url, r] : results) {
    if (r.ok()) ++succeeded;
    if (r.error == http_error::kCancelled) ++cancelled;
  }
  EXPECT_EQ(succeeded, 3);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(hooks, 1);
}

TEST(RequestQueue, CancelByTagLeavesOtherTagsAlone) {
  TestServer server;
  server.setDelay(0.3);
  RequestQueue queue(2);  // some wait, some run: both kinds are cancelled
  std::map<int, std::vector<int>> errorsByTag;
  for (int i = 0; i < 6; ++i) {
    HttpRequest rq = HttpRequest::get(server.url("client.do?method=getconfig&n=" + std::to_string(i)));
    rq.tag = i % 2 == 0 ? 7 : 8;
    rq.userInfo = {{"n", i}};
    queue.add(rq, [&](const HttpRequest& sent, const HttpResponse& r) {
      errorsByTag[sent.tag].push_back(r.error);
      EXPECT_EQ(sent.userInfo["n"].get<int>() % 2 == 0 ? 7 : 8, sent.tag);  // travels untouched
    });
  }
  queue.cancelTag(7);
  ASSERT_TRUE(waitFor([&] { return errorsByTag[7].size() + errorsByTag[8].size() == 6; }));
  EXPECT_EQ(errorsByTag[7], std::vector<int>(3, http_error::kCancelled));
  EXPECT_EQ(errorsByTag[8], std::vector<int>(3, http_error::kNone));
}

TEST(RequestQueue, CancelAllAndDirectStartsAreIndependent) {
  TestServer server;
  server.setDelay(0.3);
  RequestQueue queue;
  int cancelled = 0, other = 0;
  for (int i = 0; i < 4; ++i)
    queue.add(HttpRequest::get(server.url("client.do?method=getconfig")),
              [&](const HttpRequest&, const HttpResponse& r) {
                (r.error == http_error::kCancelled ? cancelled : other)++;
              });
  // A request started directly is not part of the queue.
  std::optional<HttpResponse> direct;
  HttpClient::shared().start(HttpRequest::get(server.url("client.do?method=getconfig")),
                             [&](const HttpRequest&, const HttpResponse& r) { direct = r; });
  queue.cancelAll();
  ASSERT_TRUE(waitFor([&] { return cancelled + other == 4 && direct.has_value(); }));
  EXPECT_EQ(cancelled, 4);
  EXPECT_TRUE(direct->ok());
}

TEST(RequestQueue, SlowAndOversizedRepliesFreeTheirSlot) {
  TestServer server;
  server.on("slow.do", [](const auto&) {
    Reply r = Reply::text("too late");
    r.delay = 3;
    return r;
  });
  server.on("big.do", [](const auto&) { return Reply::bytes(std::string(3u << 20, 'b'), "application/octet-stream"); });

  RequestQueue queue(1);  // one slot: the next request only runs when it is freed
  std::vector<int> errors;
  HttpRequest slow = HttpRequest::get(server.url("slow.do"));
  slow.timeout = 0.5;
  HttpRequest big = HttpRequest::get(server.url("big.do"));
  big.maxResponseBytes = 1u << 20;
  for (auto& rq : {slow, big, HttpRequest::get(server.url("client.do?method=getconfig"))})
    queue.add(rq, [&](const HttpRequest&, const HttpResponse& r) { errors.push_back(r.error); });
  ASSERT_TRUE(waitFor([&] { return errors.size() == 3; }));
  EXPECT_EQ(errors, (std::vector<int>{http_error::kTimedOut, http_error::kResponseTooLarge, http_error::kNone}));
}

TEST(RequestQueue, DestroyingTheQueueDropsItsCompletions) {
  TestServer server;
  nettest::Gate gate;
  server.on("held.do", [wait = gate.waiter()](const auto&) {
    wait();
    return Reply::text("late");
  });
  int calls = 0;
  {
    RequestQueue queue;
    queue.add(HttpRequest::get(server.url("held.do")),
              [&](const HttpRequest&, const HttpResponse&) { ++calls; });
    ASSERT_TRUE(server.waitForRequests(1));
  }
  // The server answers after all; nothing of it may reach the completion.
  gate.open();
  nettest::flushClient(server.url("client.do?method=getconfig"));
  EXPECT_EQ(calls, 0);
}

// What a completion holds (often the screen's own model) must be let go on
// the main thread, not by the network thread when it drops the transfer.
TEST(RequestQueue, WhatADroppedCompletionHoldsIsReleasedOnTheMainThread) {
  struct Probe {
    Probe(std::atomic<int>* m, std::atomic<int>* e) : onMain(m), elsewhere(e) {}
    std::atomic<int>* onMain;
    std::atomic<int>* elsewhere;
    ~Probe() { ++*(isMainThread() ? onMain : elsewhere); }
  };
  TestServer server;
  nettest::Gate gate;
  server.on("held.do", [wait = gate.waiter()](const auto&) {
    wait();
    return Reply::text("late");
  });
  std::atomic<int> onMain{0}, elsewhere{0};
  {
    RequestQueue queue;
    auto probe = std::make_shared<Probe>(&onMain, &elsewhere);
    queue.add(HttpRequest::get(server.url("held.do")),
              [probe](const HttpRequest&, const HttpResponse&) {});
    probe.reset();
    ASSERT_TRUE(server.waitForRequests(1));
  }
  ASSERT_TRUE(waitFor([&] { return onMain + elsewhere == 1; }, 5.0));
  // The network thread lets go of the transfer too once the reply comes.
  gate.open();
  nettest::flushClient(server.url("client.do?method=getconfig"));
  EXPECT_EQ(onMain.load(), 1);
  EXPECT_EQ(elsewhere.load(), 0);
}

TEST(RequestQueue, AQueueOutlivingATestResetForgetsTheDroppedRequests) {
  TestServer server;
  nettest::Gate gate;
  server.on("held.do", [wait = gate.waiter()](const auto&) {
    wait();
    return Reply::text("late");
  });
  RequestQueue queue(2);  // a long-lived queue, as shared objects hold them
  int oldCalls = 0;
  for (int i = 0; i < 3; ++i)
    queue.add(HttpRequest::get(server.url("held.do")),
              [&](const HttpRequest&, const HttpResponse&) { ++oldCalls; });
  EXPECT_EQ(queue.count(), 3u);

  platform::runResetHooks();  // what happens between two tests
  EXPECT_EQ(queue.count(), 0u);

  std::vector<HttpResponse> fresh;
  for (int i = 0; i < 2; ++i)
    queue.add(HttpRequest::get(server.url("client.do?method=getconfig")),
              [&](const HttpRequest&, const HttpResponse& r) { fresh.push_back(r); });
  ASSERT_TRUE(waitFor([&] { return fresh.size() == 2; }));
  EXPECT_TRUE(fresh[0].ok());
  // The held replies come after all; none may reach the old completions.
  gate.open();
  nettest::flushClient(server.url("client.do?method=getconfig"));
  EXPECT_EQ(oldCalls, 0);
}

// The queue reports that it finished once its last request has ended, also
// when the last ones end by being cancelled while they wait: exactly once,
// after the last completion, however they are cancelled.
TEST(RequestQueue, CancellingTheLastWaitingRequestsStillFinishesExactlyOnce) {
  enum class How { All, Tag, Id };
  enum class When { FromAnEarlierCompletion, WhileTheFirstRuns };
  TestServer server;
  for (When when : {When::FromAnEarlierCompletion, When::WhileTheFirstRuns}) {
    for (How how : {How::All, How::Tag, How::Id}) {
      SCOPED_TRACE(std::string(when == When::WhileTheFirstRuns ? "while the first runs, " : "from a completion, ") +
                   (how == How::All ? "cancel all" : how == How::Tag ? "by tag" : "by id"));
      nettest::Gate gate;
      server.on("held.do", [wait = gate.waiter()](const auto&) {
        wait();
        return Reply::text("held");
      });
      RequestQueue queue(1);  // the first runs, the others wait
      int hooks = 0, completions = 0, completionsAtHook = -1;
      std::vector<int> errors;
      queue.setOnFinished([&] {
        ++hooks;
        completionsAtHook = completions;
      });
      std::vector<uint64_t> waitingIds;
      auto cancelWaiting = [&] {
        switch (how) {
          case How::All: queue.cancelAll(); break;
          case How::Tag: queue.cancelTag(5); break;
          case How::Id:
            for (uint64_t id : waitingIds) queue.cancel(id);
            break;
        }
      };
      HttpRequest first = HttpRequest::get(server.url(when == When::WhileTheFirstRuns ? "held.do" : "client.do?method=getconfig"));
      queue.add(first, [&](const HttpRequest&, const HttpResponse& r) {
        ++completions;
        errors.push_back(r.error);
        if (when == When::FromAnEarlierCompletion) cancelWaiting();
      });
      for (int i = 0; i < 3; ++i) {
        HttpRequest rq = HttpRequest::get(server.url("client.do?method=getconfig&n=" + std::to_string(i)));
        rq.tag = 5;
        waitingIds.push_back(queue.add(rq, [&](const HttpRequest&, const HttpResponse& r) {
          ++completions;
          errors.push_back(r.error);
        }));
      }
      EXPECT_EQ(queue.waitingCount(), 3u);
      if (when == When::WhileTheFirstRuns) {
        ASSERT_TRUE(server.waitForRequests(1));
        server.clearLog();
        cancelWaiting();
        MainLoop::shared().drainMain();
        gate.open();
      }
      ASSERT_TRUE(waitFor([&] { return completions == 4; }));
      nettest::flushClient(server.url("client.do?method=getconfig"));
      EXPECT_EQ(hooks, 1);
      EXPECT_EQ(completionsAtHook, 4);
      EXPECT_EQ(queue.count(), 0u);
      // The first ends with its reply (unless cancelled with all the others);
      // the waiting ones end cancelled.
      const int firstError = when == When::WhileTheFirstRuns && how == How::All ? http_error::kCancelled
                                                                                 : http_error::kNone;
      std::vector<int> expected{firstError, http_error::kCancelled, http_error::kCancelled,
                                http_error::kCancelled};
      std::sort(errors.begin(), errors.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(errors, expected);
      // None of the cancelled ones reached the server.
      for (const auto& seen : server.requests()) EXPECT_FALSE(seen.param("n")) << seen.target;
      server.clearLog();
    }
  }
}

// Adding, starting and cancelling cost the same however many wait: ten
// times the requests take about ten times as long (a queue that scans its
// waiting list per request takes a hundred times as long).
TEST(RequestQueue, WaitingRequestsCostTheSameHoweverManyWait) {
  TestServer server;
  nettest::Gate gate;
  server.on("held.do", [wait = gate.waiter()](const auto&) {
    wait();
    return Reply::text("held");
  });
  const std::string url = server.url("held.do");
  auto seconds = [&](int count) {
    RequestQueue queue(1);
    int cancelled = 0, hooks = 0;
    queue.setOnFinished([&] { ++hooks; });
    auto start = std::chrono::steady_clock::now();
    std::vector<uint64_t> ids;
    ids.reserve(count);
    for (int i = 0; i < count; ++i) {
      HttpRequest rq = HttpRequest::get(url);
      rq.tag = i % 3;
      ids.push_back(queue.add(std::move(rq), [&](const HttpRequest&, const HttpResponse& r) {
        if (r.error == http_error::kCancelled) ++cancelled;
      }));
    }
    EXPECT_EQ(queue.waitingCount(), size_t(count - 1));
    // Every third by id, from the back (the worst order for a list scanned
    // from the front), then a tag, then the rest.
    for (int i = count - 1; i > 0; i -= 3) queue.cancel(ids[i]);
    queue.cancelTag(1);
    EXPECT_EQ(queue.requests().size(), queue.count());
    queue.cancelAll();
    EXPECT_TRUE(waitFor([&] { return cancelled == count; }, 120.0));
    EXPECT_EQ(hooks, 1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double small = seconds(10000);
  const double large = seconds(100000);
  EXPECT_LT(large, 30 * std::max(small, 0.05)) << small << " s for 10,000, " << large << " s for 100,000";
}
