// The calendar-access stand-in: each setting's answer, never on the asking
// thread, and a test world that starts out refused.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"

namespace platform {
namespace {

TEST(CalendarAccessTest, EachSettingAnswersOffTheAskingThread) {
  struct Case {
    CalendarAnswer answer;
    bool granted;
  };
  const Case cases[] = {{CalendarAnswer::Grant, true}, {CalendarAnswer::Deny, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.granted);
    CalendarAccess::setAnswer(c.answer);
    std::atomic<int> replies{0};
    std::atomic<bool> granted{!c.granted}, onMain{true};
    CalendarAccess::requestAccessToEvents([&](bool g) {
      onMain = isMainThread();
      granted = g;
      ++replies;
    });
    ASSERT_TRUE(CalendarAccess::waitIdle());
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(granted, c.granted);
    EXPECT_FALSE(onMain);
  }
  EXPECT_EQ(CalendarAccess::requestCount(), 2);
}

TEST(CalendarAccessTest, TestsStartRefusedAndTheSettingIsNamedInWords) {
  // No NIMBRA_CALENDAR_ACCESS in tests; the last test's grant is gone too.
  EXPECT_EQ(CalendarAccess::answer(), CalendarAnswer::Deny);
  EXPECT_EQ(CalendarAccess::requestCount(), 0);
  EXPECT_EQ(CalendarAccess::answerNamed("grant"), CalendarAnswer::Grant);
  EXPECT_EQ(CalendarAccess::answerNamed("deny"), CalendarAnswer::Deny);
  EXPECT_FALSE(CalendarAccess::answerNamed("yes"));
}

}  // namespace
}  // namespace platform
