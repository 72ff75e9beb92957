// A conversation whose history was pulled to its top holds every row of
// it, and a layout kept for each: letting those go is work that grows with
// them. Closing the screen, or a message that brings back the newest rows,
// must not free them on the main thread (a history of 100,000 rows took 86
// ms of one main-loop item). Counted, not timed: the blocks freed on the
// main thread while the rows go.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/ChatScreenFixture.h"
#include "tests/support/MainThreadFrees.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

constexpr int kRows = 3000;

class LongHistory : public ChatScreenFixture {
 protected:
  static std::string time(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-%02d %02d:%02d:00", 1 + n / 1440, n / 60 % 24, n % 60);
    return text;
  }
  // A screen on li's chat showing all of its kRows stored texts, as after
  // pulling its history to the top.
  MessageView::Ptr pulledToTheTop() {
    auto s = openSingle("li");
    std::vector<im::MessageRecord> records;
    for (int n = 0; n < kRows; ++n) {
      im::MessageRecord r;
      r.isfromme = n % 3 == 0 ? "1" : "0";
      r.msgType = "text";
      r.msg = "a text long enough to be kept on the heap, number " + std::to_string(n);
      r.resource = n % 3 == 0 ? "王一" : "李二";
      r.receiveTime = time(n);
      r.didFinish = im::SendState::sent();
      records.push_back(r);
    }
    storeOnly(singleAddress("li"), records);
    bool read = false;
    s->conversation()->readHistory(kRows, [&](platform::Result<void> outcome) { read = outcome.ok(); });
    EXPECT_TRUE(waitFor([&] { return read; }));
    settle();
    EXPECT_EQ(s->rows().size(), static_cast<size_t>(kRows));
    return s;
  }
};

TEST_F(LongHistory, ItsRowsAreNotFreedOnTheMainThread) {
  struct Case {
    const char* what;
    // Lets the rows go; true when the screen is to be gone after it.
    std::function<bool(MessageView::Ptr&)> letGo;
  };
  const Case cases[] = {
      {"the screen closed",
       [&](MessageView::Ptr& s) {
         s->goPersonListVC();
         s.reset();
         lastPushed.reset();
         return true;
       }},
      {"a message brings back the newest rows",
       [&](MessageView::Ptr&) {
         receive("li", "new", time(kRows + 1));
         return false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = pulledToTheTop();
    ASSERT_FALSE(HasFatalFailure());
    std::weak_ptr<MessageView> screen = s;
    size_t freed = 0;
    {
      MainThreadFrees frees;
      const bool closes = c.letGo(s);
      settle();
      if (closes) EXPECT_TRUE(screen.expired()) << "the screen was let go";
      else EXPECT_LT(s->rows().size(), static_cast<size_t>(kRows)) << "the newest rows are back";
      freed = frees.count();
    }
    // The screen's own views and the newest rows are some hundreds of
    // blocks; the history's rows and their layouts are several blocks a row.
    EXPECT_LT(freed, static_cast<size_t>(kRows / 2)) << "blocks freed on the main thread";
    if (s) {
      stack->popViewController(false);
      s.reset();
      lastPushed.reset();
      settle();
    }
    ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10)));
  }
}

}  // namespace
}  // namespace nimbra::test
