// The position the hub answers a page's "nimbra:gps:" link with: updates
// run only between the start and stop the router calls for micro-blog item
// pages; a fix answers the page's function with "longitude,latitude" in
// GCJ-02; without permission, with services off or after a failed update
// the next request shows the "cannot save weibo" alert and the page gets
// nothing; before any fix the request is dropped.
#include <string>

#include "core/text/WorkCenterUtility.h"
#include "tests/home_native_main/NativeHubFixture.h"

namespace nimbra::test {
namespace {

using platform::LocationSimulator;

// Latitude comes first here, while the page's answer puts longitude first.
const platform::LocationCoordinate kBeijing{39.9087, 116.3975};

// Builds the expected text with WorkCenterUtility's own conversion, so these tests check that the
// hub converts, orders and formats the fix, not that the conversion itself is exact. "%f" writes
// six decimals, and the answers are compared as whole strings.
std::string gcj02Text(const platform::LocationCoordinate& wgs84) {
  const Coordinate mars = WorkCenterUtility::transformToMars(Coordinate{wgs84.latitude, wgs84.longitude});
  char text[128];
  std::snprintf(text, sizeof text, "%f,%f", mars.longitude, mars.latitude);
  return text;
}

class PositionTest : public NativeHubFixture {
 protected:
  void SetUp() override {
    NativeHubFixture::SetUp();
    page = hostItemPage();
    // Taken after the page has loaded, so alerts shown during login or loading are not counted.
    alertsBefore = platform::AlertView::shownMessages().size();
  }

  // A missing link fails the test, but the ASSERT inside followPageLink leaves only that helper:
  // the caller goes on to its own checks.
  void askForPosition() {
    followPageLink(page, "nimbra:gps:");
    platform::MainLoop::shared().drainMain();
  }
  // Counts the refusal alert only among messages added since alertsBefore; each match adds 1.
  size_t deniedAlerts() const {
    const auto all = platform::AlertView::shownMessages();
    size_t n = 0;
    for (size_t i = alertsBefore; i < all.size(); ++i) n += all[i] == tr("cannot save weibo");
    return n;
  }
  // Keeps only calls of the page's position function, in the order they ran. Answers pile up until
  // the script log is cleared.
  std::vector<std::string> answers() const {
    std::vector<std::string> out;
    for (const auto& s : scripts(page))
      if (s.rfind("savePos(", 0) == 0) out.push_back(s);
    return out;
  }

  std::shared_ptr<DetailView> page;
  size_t alertsBefore = 0;
};

TEST_F(PositionTest, AFixAnswersThePageWithLongitudeAndLatitudeInGcj02) {
  LocationSimulator::setPosition(kBeijing);
  hub->pageServices().position().startFollowing();
  // The fix reaches the hub through the main loop, so it must be drained before the page asks.
  platform::MainLoop::shared().drainMain();
  auto manager = hub->pageServices().position().manager();
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->isUpdatingLocation());
  EXPECT_EQ(manager->desiredAccuracy, platform::kLocationAccuracyBest);
  EXPECT_EQ(manager->distanceFilter, 5.0);

  askForPosition();
  EXPECT_EQ(answers(), std::vector<std::string>{"savePos('" + gcj02Text(kBeijing) + "');"});
  // Without this check, a conversion that changed nothing would still satisfy the comparison
  // above.
  EXPECT_NE(gcj02Text(kBeijing), "116.397500,39.908700") << "converted, not the raw fix";
  EXPECT_EQ(deniedAlerts(), 0u);
  ASSERT_TRUE(hub->pageServices().busy().indicator());
  EXPECT_FALSE(hub->pageServices().busy().indicator()->isShowing()) << "the page hides the indicator after answering";
  // The label keeps its text after hiding, which shows what the indicator said while it was up.
  EXPECT_EQ(hub->pageServices().busy().indicator()->label->text(), tr("Processing date"));

  // A move of more than 5 m is the next answer.
  const platform::LocationCoordinate moved{39.9187, 116.4075};
  // 0.01 degrees of latitude alone is about 1.1 km, far beyond the distance filter of 5.
  LocationSimulator::setPosition(moved);
  platform::MainLoop::shared().drainMain();
  // Otherwise the first answer would still be in the log and two would be found.
  page->detailView->clearScriptLog();
  askForPosition();
  EXPECT_EQ(answers(), std::vector<std::string>{"savePos('" + gcj02Text(moved) + "');"});
}

// The fixture's SetUp clears the simulated position, so the manager runs without a fix. Waiting
// for one is not a refusal, hence no alert.
TEST_F(PositionTest, BeforeAnyFixTheRequestIsDropped) {
  hub->pageServices().position().startFollowing();
  platform::MainLoop::shared().drainMain();
  askForPosition();
  EXPECT_TRUE(answers().empty());
  EXPECT_EQ(deniedAlerts(), 0u);
}

TEST_F(PositionTest, WithoutAPositionTheNextRequestSaysSoAndThePageGetsNothing) {
  struct Case {
    const char* name;
    std::function<void(MainView&)> refuse;
  };
  const Case cases[] = {
      {"services off",
       [](MainView& hub) {
         LocationSimulator::setServicesEnabled(false);
         hub.pageServices().position().startFollowing();
       }},
      {"permission refused",
       [](MainView& hub) {
         LocationSimulator::setAuthorizationAnswer(platform::AuthorizationStatus::Denied);
         hub.pageServices().position().startFollowing();
       }},
      {"an update failed after a fix",
       [](MainView& hub) {
         hub.pageServices().position().startFollowing();
         // Lets the fix arrive first, so that the failure has a known position to override.
         platform::MainLoop::shared().drainMain();
         LocationSimulator::failUpdates();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one hub and simulator, so each starts by undoing the refusal before it.
    // Following is stopped too, because startFollowing keeps a manager that is still running.
    LocationSimulator::setServicesEnabled(true);
    LocationSimulator::setAuthorizationAnswer(platform::AuthorizationStatus::AuthorizedAlways);
    LocationSimulator::setPosition(kBeijing);
    hub->pageServices().position().stopFollowing();
    page->detailView->clearScriptLog();
    // Moves the baseline, so that each case expects 1 alert instead of a growing total.
    alertsBefore = platform::AlertView::shownMessages().size();

    c.refuse(*hub);
    platform::MainLoop::shared().drainMain();
    askForPosition();
    EXPECT_EQ(deniedAlerts(), 1u);
    EXPECT_TRUE(answers().empty()) << "not even the position known before";
    for (auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
  }
}

TEST_F(PositionTest, LeavingTheMicroBlogPageStopsUpdatesAndAReturnStartsANewManager) {
  LocationSimulator::setPosition(kBeijing);
  hub->pageServices().position().startFollowing();
  platform::MainLoop::shared().drainMain();
  // Held weakly: a shared pointer here would keep the manager alive and the expired() check below
  // could not succeed.
  std::weak_ptr<platform::LocationManager> first = hub->pageServices().position().manager();
  hub->pageServices().position().startFollowing();
  EXPECT_EQ(hub->pageServices().position().manager(), first.lock()) << "a running manager is kept";
  EXPECT_EQ(LocationSimulator::runningManagers(), 1);

  hub->pageServices().position().stopFollowing();
  EXPECT_FALSE(hub->pageServices().position().manager());
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(LocationSimulator::runningManagers(), 0);
  // A move while no page needs the position is not heard.
  LocationSimulator::setPosition(platform::LocationCoordinate{31.2304, 121.4737});
  platform::MainLoop::shared().drainMain();
  // The last fix outlives its manager: after the stop the page still gets Beijing, not the
  // position set since.
  askForPosition();
  EXPECT_EQ(answers(), std::vector<std::string>{"savePos('" + gcj02Text(kBeijing) + "');"});

  hub->pageServices().position().startFollowing();
  EXPECT_TRUE(hub->pageServices().position().manager());
  EXPECT_EQ(LocationSimulator::runningManagers(), 1);
  // The new manager picks up the position set while nobody was following, and its fix replaces the
  // kept one.
  platform::MainLoop::shared().drainMain();
  page->detailView->clearScriptLog();
  askForPosition();
  EXPECT_EQ(answers(), std::vector<std::string>{"savePos('" + gcj02Text({31.2304, 121.4737}) + "');"});
}

}  // namespace
}  // namespace nimbra::test
