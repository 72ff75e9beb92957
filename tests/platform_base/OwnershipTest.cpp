// Results with reasons, subscriptions that end with their holder, and
// background work whose reply comes back to the main thread only while its
// owner lives.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

using platform::Error;
using platform::Result;

namespace {

// Both returns convert implicitly to Result, one from an Error and one from the value. Zero is
// refused along with the negatives.
Result<int> parsePositive(int v) {
  if (v <= 0) return Error(Error::Code::RefusedInput, "not positive: " + std::to_string(v));
  return v;
}

TEST(Result, CarriesTheValueOrTheReason) {
  auto good = parsePositive(4);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);

  auto bad = parsePositive(-1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), Error::Code::RefusedInput);
  EXPECT_EQ(bad.error().message(), "not positive: -1");
  EXPECT_EQ(bad.error().describe(), "refused input: not positive: -1");
  EXPECT_EQ(bad.valueOr(7), 7);

  Result<void> done = platform::success();
  EXPECT_TRUE(done.ok());
  Result<void> failed = Error(Error::Code::Storage, "disk full");
  EXPECT_TRUE(failed.error().is(Error::Code::Storage));
}

// The counter traces each ending: leaving the block makes it 1, the first cancel of b makes it 2,
// and the second cancel adds nothing. The move leaves a inactive, so the registration ends once,
// through b.
TEST(Subscription, EndsWhenDestroyedOrCancelledOnce) {
  int ended = 0;
  {
    platform::Subscription s([&] { ++ended; });
    EXPECT_TRUE(s.active());
  }
  EXPECT_EQ(ended, 1);

  platform::Subscription a([&] { ++ended; });
  platform::Subscription b = std::move(a);
  EXPECT_FALSE(a.active());
  b.cancel();
  b.cancel();
  EXPECT_EQ(ended, 2);

  // Assigning over a live subscription ends the old registration.
  platform::Subscription c([&] { ++ended; });
  // The old callback runs during the assignment, taking ended from 2 to 3. The new one would add
  // 10, but only when c is destroyed after the check.
  c = platform::Subscription([&] { ended += 10; });
  EXPECT_EQ(ended, 3);
}

class Owner {
 public:
  void load(int input) {
    // The work captures just a copy of input and never touches the owner, which may be gone by the
    // time it runs. The owner is handed to the reply alone.
    platform::postTaskAndReply(
        nullptr, weak_.weak(), [input] { return input * 2; },
        [](Owner& self, int result) {
          self.replyOnMain = platform::isMainThread();
          self.result = result;
        });
  }
  int result = 0;
  bool replyOnMain = false;

 private:
  // Declared last so that it is destroyed first: weak pointers go null before the fields a reply
  // would write.
  platform::WeakPtrFactory<Owner> weak_{this};
};

TEST(PostTaskAndReply, ReplyRunsOnTheMainThreadWithTheResult) {
  auto owner = std::make_unique<Owner>();
  owner->load(21);
  // Zero means no reply yet, so the input must not be 0. The reply sets replyOnMain before result,
  // so both are ready once this wait ends.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return owner->result != 0; }));
  EXPECT_EQ(owner->result, 42);
  EXPECT_TRUE(owner->replyOnMain);
}

TEST(PostTaskAndReply, ReplyToADeadOwnerIsDropped) {
  std::atomic<bool> release{false};
  bool replied = false;
  struct Probe {
    platform::WeakPtrFactory<Probe> weak{this};
  };
  auto probe = std::make_unique<Probe>();
  // The work spins until release is set, which guarantees that the owner is destroyed before there
  // is a result to deliver.
  platform::postTaskAndReply(
      nullptr, probe->weak.weak(),
      [&release] {
        while (!release) std::this_thread::yield();
        return 1;
      },
      [&replied](Probe&, int) { replied = true; });
  probe.reset();  // the owner dies while the work still runs
  release = true;
  // An absent reply proves something only after the work has finished and the main loop has had
  // its turn, so both happen before the check.
  ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10)));
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(replied);
}

TEST(PostTaskAndReply, SerialQueueWorkRunsInOrderAndRepliesInOrder) {
  platform::SerialQueue queue("test.ownership");
  std::vector<int> replies;
  for (int i = 0; i < 5; ++i) {
    // Each task returns its own index, so any reordering shows up in the vector. This form takes
    // no owner, so replies must outlive the tasks.
    platform::postTaskAndReply(&queue, [i] { return i; }, [&replies](int v) { replies.push_back(v); });
  }
  ASSERT_TRUE(nimbra::test::waitFor([&] { return replies.size() == 5; }));
  EXPECT_EQ(replies, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(WeakPtrFactory, InvalidatedPointersGoNullNewOnesWork) {
  struct Thing {
    platform::WeakPtrFactory<Thing> weak{this};
  } thing;
  // Invalidating cuts off the pointers already handed out, but the factory stays usable and its
  // next pointer is live.
  auto first = thing.weak.weak();
  thing.weak.invalidateWeakPtrs();
  EXPECT_FALSE(first);
  EXPECT_TRUE(thing.weak.weak());
}

}  // namespace
