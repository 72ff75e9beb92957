// Show-content codes and the push badge.
#include <memory>
#include <vector>

#include "core/Registry.h"
#include "core/Services.h"
#include "tests/core_login/LoginFixture.h"
#include "tests/support/WaitScale.h"

namespace logintest {
namespace {


// The table runs against the process-wide session with its view settings untouched, because two
// rows change their codes once those are set.
TEST(ShowContent, CodeTable) {
  Session& data = Session::current();
  struct Case {
    const char* module;
    const char* detail;
    int code;
  };
  // The module is matched as text, so "01" gets the fallback code 1 and not module 1's codes.
  // Where the detail matters, text that is not a number counts like zero: for module 6, "abc" and
  // "0" both give 12, while "7" gives 13.
  const Case cases[] = {
      {"1", "", 2},    {"1", "0", 3},   {"7", "-1", 3},  {"1", "25", 4},  {"10", "3", 4},
      {"2", "", 6},    {"3", "0", 7},   {"2", "9", 7},   {"4", "", 9},    {"4", "12", 9},
      {"5", "", 10},   {"6", "", 11},   {"6", "abc", 12}, {"6", "0", 12}, {"6", "7", 13},
      {"11", "4", 14}, {"12", "", 15},  {"12", "0", 15}, {"12", "8", 16}, {"13", "", 17},
      {"14", "1", 18}, {"15", "", 20},  {"16", "2", 20}, {"-1", "", 19},  {"-2", "5", 20},
      {"99", "", 1},   {"", "", 1},     {"01", "", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data.getShowContent(c.module, "scope", c.detail), c.code)
        << "module " << c.module << " detail " << c.detail;

  // The view settings switch two of the codes.
  data.viewSettings().setResultConfigWorkflowView("1");
  // Module 4 with an empty detail gave 9 in the table and gives 8 from here on.
  data.viewSettings().setResultConfigScheduleView("0");
  EXPECT_EQ(data.getShowContent("1", "", "25"), 5);
  EXPECT_EQ(data.getShowContent("4", "", ""), 8);
}

struct Badge : nimbra::services::IconBadge {
  int number = 5;
  void setApplicationIconBadgeNumber(int n) override { number = n; }
};

class PushBadgeTest : public LoginFixture {};

TEST_F(PushBadgeTest, ServerBadgeAlwaysClearedIconBadgeFromVersionFourFiftyNine) {
  loginToDemo();
  struct Case {
    const char* version;
    bool clearsIcon;
  };
  // Versions compare as decimal numbers, not part by part: 4.6 is above 4.59, though 6 is below
  // 59. A text comparison would fail on "10".
  const Case cases[] = {{"4.59", true}, {"4.6", true},  {"10", true},
                        {"4.58", false}, {"4.5", false}, {"", false}};
  auto badge = std::make_shared<Badge>();
  nimbra::services::Registry::set<nimbra::services::IconBadge>(badge);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // A nonzero start tells a cleared badge from one never touched.
    badge->number = 5;
    server.clearLog();
    data().config().setResultServerVersion(c.version);
    data().clearPushBadge();
    EXPECT_EQ(badge->number, c.clearsIcon ? 0 : 5);
    ASSERT_TRUE(server.waitForRequests(1));
    auto sent = server.requestsTo("client.do", "clearPush");
    // Stops the test here, since indexing an empty list below would be undefined.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].paramOr("sessionkey"), data().login().resultServerSessionKey());
  }
  ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10.0)));
}

}  // namespace
}  // namespace logintest
