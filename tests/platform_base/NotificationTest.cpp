#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"

using namespace platform;

TEST(NotificationCenter, DeliversOnlyToMatchingNamesAndSenders) {
  auto& center = NotificationCenter::defaultCenter();
  int anyCount = 0, fromA = 0, other = 0;
  int ownerA, ownerB, senderA, senderB;
  center.addObserver(&ownerA, "logout", [&](const Notification&) { ++anyCount; });
  center.addObserver(&ownerB, "logout", [&](const Notification&) { ++fromA; }, &senderA);
  center.addObserver(&ownerB, "hideLoading", [&](const Notification&) { ++other; });

  center.post("logout", &senderB);
  center.post("logout", &senderA);
  EXPECT_EQ(anyCount, 2);
  EXPECT_EQ(fromA, 1);
  EXPECT_EQ(other, 0);

  center.removeObserver(&ownerB);
  center.post("logout", &senderA);
  center.post("hideLoading");
  EXPECT_EQ(anyCount, 3);
  EXPECT_EQ(fromA, 1);
  EXPECT_EQ(other, 0);
}

TEST(NotificationCenter, CarriesUserInfoAndSurvivesRemovalDuringDelivery) {
  auto& center = NotificationCenter::defaultCenter();
  std::string label;
  int second = 0;
  Subscription secondObservation;
  Subscription first = center.observe("refreshViewByList", [&](const Notification& n) {
    label = n.userInfo.value("label", "");
    secondObservation = Subscription();  // destroyed while the post runs
  });
  secondObservation = center.observe("refreshViewByList", [&](const Notification&) { ++second; });
  center.post("refreshViewByList", nullptr, Value{{"label", "请假"}, {"index", 2}});
  EXPECT_EQ(label, "请假");
  EXPECT_EQ(second, 0) << "an observer removed by an earlier one is not called";
  EXPECT_EQ(center.observerCount("refreshViewByList"), 1u);
}

// However the subscription ends before the post, its handler is not called
// and the center holds nothing more for it.
TEST(NotificationCenter, EndedSubscriptionIsNeverCalled) {
  struct Case {
    const char* how;
    std::function<void(Subscription&, SubscriptionSet&)> end;
  };
  const Case cases[] = {
      {"destroyed", [](Subscription& s, SubscriptionSet&) { Subscription gone = std::move(s); }},
      {"cancelled", [](Subscription& s, SubscriptionSet&) { s.cancel(); }},
      {"replaced", [](Subscription& s, SubscriptionSet&) { s = Subscription([] {}); }},
      {"set cleared",
       [](Subscription& s, SubscriptionSet& set) {
         set += std::move(s);
         set.cancelAll();
       }},
  };
  auto& center = NotificationCenter::defaultCenter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    int calls = 0;
    SubscriptionSet set;
    Subscription s = center.observe("hideLoading", [&](const Notification&) { ++calls; });
    c.end(s, set);
    center.post("hideLoading");
    center.postOnMain("hideLoading");
    MainLoop::shared().drainMain();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(center.observerCount("hideLoading"), 0u);
  }
}

TEST(NotificationCenter, PostOnMainWaitsForTheLoop) {
  auto& center = NotificationCenter::defaultCenter();
  int owner, count = 0;
  center.addObserver(&owner, "hideLoading", [&](const Notification&) { ++count; });
  center.postOnMain("hideLoading");
  EXPECT_EQ(count, 0);
  MainLoop::shared().drainMain();
  EXPECT_EQ(count, 1);
}

// Posts may come from a worker thread while the main thread adds and ends
// observations; once an observation has ended and the posts have stopped,
// nothing reaches it.
TEST(NotificationCenter, PostsFromAnotherThreadMeetObservationsComingAndGoing) {
  auto& center = NotificationCenter::defaultCenter();
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::thread poster([&] {
    for (int i = 0; i < 100000 && !stop; ++i) center.post("threadedPost", nullptr, Value{{"i", i}});
  });
  for (int i = 0; i < 500; ++i) {
    Subscription s = center.observe("threadedPost", [&](const Notification& n) {
      EXPECT_TRUE(n.userInfo.contains("i"));
      ++calls;
    });
    center.post("threadedPost", nullptr, Value{{"i", -1}});
  }
  stop = true;
  poster.join();
  EXPECT_GE(calls.load(), 500);
  const int before = calls;
  center.post("threadedPost", nullptr, Value{{"i", -2}});
  EXPECT_EQ(calls.load(), before);
  EXPECT_EQ(center.observerCount("threadedPost"), 0u);
}

// An observer that asked for the main thread hears a post from the main
// thread at once, and one from another thread on the main thread at its
// next turn; one that did not ask hears every post where it was made.
TEST(NotificationCenter, MainThreadObserversHearOtherThreadsPostsOnTheMainThread) {
  auto& center = NotificationCenter::defaultCenter();
  struct Heard {
    std::string from;
    bool onMain;
  };
  std::vector<Heard> mainObserver, postingObserver;
  std::mutex lock;
  Subscription onMain = center.observeOnMainThread("hideLoading", [&](const Notification& n) {
    std::lock_guard guard(lock);
    mainObserver.push_back({n.userInfo.value("from", ""), isMainThread()});
  });
  Subscription wherever = center.observe("hideLoading", [&](const Notification& n) {
    std::lock_guard guard(lock);
    postingObserver.push_back({n.userInfo.value("from", ""), isMainThread()});
  });

  center.post("hideLoading", nullptr, Value{{"from", "main"}});
  ASSERT_EQ(mainObserver.size(), 1u) << "a post on the main thread is delivered at once";
  std::thread([&] { center.post("hideLoading", nullptr, Value{{"from", "worker"}}); }).join();
  ASSERT_EQ(mainObserver.size(), 1u) << "not on the worker";
  ASSERT_EQ(postingObserver.size(), 2u);
  EXPECT_FALSE(postingObserver[1].onMain);

  MainLoop::shared().drainMain();
  ASSERT_EQ(mainObserver.size(), 2u);
  EXPECT_EQ(mainObserver[1].from, "worker");
  EXPECT_TRUE(mainObserver[1].onMain);
  EXPECT_TRUE(mainObserver[0].onMain);
}

// A post from another thread waits for the main thread; an observation
// ended before then is not called, however it ended.
TEST(NotificationCenter, AMainThreadObservationEndedBeforeTheHandOverIsNotCalled) {
  auto& center = NotificationCenter::defaultCenter();
  for (const bool viaReset : {false, true}) {
    SCOPED_TRACE(viaReset ? "all observations removed" : "subscription ended");
    int calls = 0;
    Subscription s = center.observeOnMainThread("logout", [&](const Notification&) { ++calls; });
    std::thread([&] { center.post("logout"); }).join();
    if (viaReset) {
      center.removeAll();
    } else {
      s.cancel();
    }
    MainLoop::shared().drainMain();
    EXPECT_EQ(calls, 0);
  }
}

// A sender filter and the order of the posts hold across the hand-over.
TEST(NotificationCenter, HandedOverPostsKeepTheirOrderAndSender) {
  auto& center = NotificationCenter::defaultCenter();
  int sender = 0, other = 0;
  std::vector<int> heard;
  Subscription s = center.observeOnMainThread(
      "processSpeech", [&](const Notification& n) { heard.push_back(n.userInfo.value("i", -1)); }, &sender);
  std::thread([&] {
    for (int i = 0; i < 5; ++i) center.post("processSpeech", i % 2 ? &other : &sender, Value{{"i", i}});
  }).join();
  MainLoop::shared().drainMain();
  EXPECT_EQ(heard, (std::vector<int>{0, 2, 4}));
}
