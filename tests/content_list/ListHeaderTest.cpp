// The pull-down header: how far a pull must go to reload, what the header
// says while pulled, loading and closed, and how it dates the last update.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/base/Dates.h"
#include "platform/base/UserDefaults.h"
#include "tests/content_list/ListFixture.h"
#include "tests/support/TestEnvironment.h"

namespace listtest {
namespace {

using platform::Clock;
using platform::Point;

class ListHeaderTest : public ListFixture {
 protected:
  // A finger pulls the list down by `pull` points and lets go.
  static void pullAndRelease(const std::shared_ptr<ListView>& list, double pull) {
    auto table = list->theTable();
    table->beginDragging();
    table->setContentOffset(Point(0, -pull));
    table->endDragging(Point(0, 0));
  }
};

TEST_F(ListHeaderTest, OnlyAPullOfSeventyPointsOrMoreReloads) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  struct Case {
    double pull;
    bool reloads;
  } cases[] = {{69, false}, {70, true}, {120, true}, {10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pull);
    server.clearLog();
    pullAndRelease(list, c.pull);
    EXPECT_EQ(list->isLoading(), c.reloads);
    ASSERT_TRUE(settleList(list));
    EXPECT_EQ(listRequests().size(), c.reloads ? 1u : 0u);
    if (c.reloads) {
      EXPECT_EQ(listRequests()[0].paramOr("pageindex"), "1");
    }
  }
}

TEST_F(ListHeaderTest, APullWhileALoadRunsStartsNothing) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  server.setDelay(0.5);
  list->loadData("1", "0");
  pullAndRelease(list, 100);
  ASSERT_TRUE(settleList(list));
  EXPECT_EQ(listRequests().size(), 2u);  // the first page and the reload, no third
}

TEST_F(ListHeaderTest, TheHeaderTellsWhetherLettingGoReloads) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  auto table = list->theTable();
  table->beginDragging();
  table->setContentOffset(Point(0, -40));
  Clock::advance(0.3);
  EXPECT_EQ(list->refreshLabel()->text(), "Pull down to refresh");
  EXPECT_TRUE(list->refreshArrow()->transform().isIdentity());
  table->setContentOffset(Point(0, -71));
  Clock::advance(0.3);
  EXPECT_EQ(list->refreshLabel()->text(), "Release to refresh");
  // The arrow turned by half a turn: it points up.
  EXPECT_NEAR(list->refreshArrow()->transform().a, -1, 1e-9);
  table->endDragging(Point(0, 0));

  // Loading: the header stays open with its spinner.
  EXPECT_TRUE(list->isLoading());
  EXPECT_EQ(list->refreshLabel()->text(), "Loading…");
  EXPECT_TRUE(list->refreshArrow()->isHidden());
  EXPECT_TRUE(list->refreshSpinner()->isAnimating());
  EXPECT_EQ(table->contentInset().top, 70);

  ASSERT_TRUE(settleList(list));
  EXPECT_EQ(table->contentInset().top, 0);
  EXPECT_EQ(list->refreshLabel()->text(), "Pull down to refresh");
  EXPECT_FALSE(list->refreshArrow()->isHidden());
  EXPECT_TRUE(list->refreshArrow()->transform().isIdentity());
  EXPECT_FALSE(list->refreshSpinner()->isAnimating());
  EXPECT_EQ(list->refreshDate()->text(), "Last updated\xEF\xBC\x9AToday 08:00");
}

// A server that takes its time (stopped, frozen): while the first page is
// awaited the header with its turning spinner is in view, not a white page;
// it goes again when the page comes.
TEST_F(ListHeaderTest, AFirstLoadShowsTheSpinningHeaderInView) {
  scriptListReplies([](const RecordedRequest&) {
    Reply reply = Reply::json(Value{{"count", "0"}, {"list", Value::array()}});
    reply.delay = 1.0;
    return reply;
  });
  auto list = makeList("1", "1");
  list->showView(true);
  ASSERT_TRUE(list->isLoading());
  auto table = list->theTable();
  EXPECT_TRUE(list->refreshSpinner()->isAnimating());
  EXPECT_LE(table->contentOffset().y, -ListView::kHeaderHeight + 0.5) << "the spinning header lies above the view";
  ASSERT_TRUE(settleList(list));
  EXPECT_FALSE(list->refreshSpinner()->isAnimating());
  EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(ListHeaderTest, TheLastUpdateIsDatedByDayThenYear) {
  // The clock stands at 2026-03-02 08:00 UTC.
  const double now = nimbra::test::kTestEpoch;
  struct Case {
    const char* name;
    double date;
    const char* text;
  } cases[] = {
      {"today", now - 3 * 3600, "Last updated\xEF\xBC\x9AToday 05:00"},
      {"today's first minute", platform::dates::startOfDay(now), "Last updated\xEF\xBC\x9AToday 00:00"},
      {"yesterday", now - 24 * 3600, "Last updated\xEF\xBC\x9A" "03-01 08:00"},
      {"new year's day", platform::dates::makeDate(2026, 1, 1, 9, 30), "Last updated\xEF\xBC\x9A" "01-01 09:30"},
      {"last year", platform::dates::makeDate(2025, 12, 31, 23, 59), "Last updated\xEF\xBC\x9A" "2025-12-31 23:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListView::lastUpdateText(c.date), c.text);
  }
}

TEST_F(ListHeaderTest, TheDateOfTheLastLoadIsKeptPerModuleAndScope) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults.doubleForKey("11"), nimbra::test::kTestEpoch);
  EXPECT_FALSE(defaults.objectForKey("72"));

  // A later list of the module (a later login, say) dates its header from
  // the stored date as soon as a load has ended.
  Clock::advance(2 * 86400);
  auto again = makeList("1", "1");
  server.setDelay(0);
  scriptListReplies([](const RecordedRequest&) { return Reply::withStatus(503); });
  ASSERT_TRUE(showList(again));
  EXPECT_EQ(again->refreshDate()->text(), "Last updated\xEF\xBC\x9A" "03-02 08:00");
}

}  // namespace
}  // namespace listtest
