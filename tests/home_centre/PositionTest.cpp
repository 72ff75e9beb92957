// What stands in for the phone's maps: the offline reverse geocoding, the
// map view drawn by our code and the feed that shows the device position
// on it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/device/Location.h"
#include "platform/device/MapLocationFeed.h"
#include "platform/device/ReverseGeocoder.h"
#include "platform/ui/MapView.h"
#include "platform/ui/Window.h"
#include "tests/support/WindowFixture.h"

namespace positiontest {

using platform::LocationCoordinate;
using platform::LocationSimulator;

namespace {

// Queued work is drained before the clock moves, so that timers it starts count from the old time;
// the second drain runs what has come due since. advance(0) leaves the time alone and only
// delivers what is waiting.
void advance(double seconds) {
  platform::MainLoop::shared().drainMain();
  platform::Clock::advance(seconds);
  platform::MainLoop::shared().drainMain();
}

const LocationCoordinate kZhongguancun{39.9841, 116.3075};

// The point is copied once, so an expression such as a view's center is evaluated a single time
// for both checks. The do-while makes the macro one statement, usable under an if without braces.
#define EXPECT_AT(point, x_, y_)             \
  do {                                        \
    const platform::Point p_ = (point);       \
    EXPECT_NEAR(p_.x, (x_), 1e-6);            \
    EXPECT_NEAR(p_.y, (y_), 1e-6);            \
  } while (0)

}  // namespace

// ---------------------------------------------------------------------------
// Reverse geocoding

struct Answers : platform::ReverseGeocoderDelegate {
  // The optional is stored as it comes, empty or not, so a test can tell an empty answer from no
  // answer at all.
  void onGetReverseGeoCodeResult(platform::ReverseGeocoder&,
                                 const std::optional<platform::ReverseGeoCodeResult>& r) override {
    results.push_back(r);
  }
  void onGetReverseGeoCodeFailed(platform::ReverseGeocoder&, const platform::Error& e) override {
    failures.push_back(e.message());
  }
  std::vector<std::optional<platform::ReverseGeoCodeResult>> results;
  std::vector<std::string> failures;
};

TEST(ReverseGeocoderTest, NearestPlaceWithinFiveKilometresElseTheCoordinates) {
  // Each row is looked up directly, without a delegate or the main loop. The last row shows the
  // limit: 116.2400 lies 0.0675 degrees west of Zhongguancun, about 5.8 km at this latitude, so it
  // gets its coordinates as text and empty parts, while the row 3.3 km to the east still gets the
  // address.
  struct Case {
    LocationCoordinate at;
    const char* address;  // "" : the coordinates as text
    platform::AddressComponent parts;
  } cases[] = {
      {kZhongguancun, "北京市海淀区中关村大街", {"北京市", "北京市", "海淀区", "中关村街道"}},
      // About 3.3 km east of Zhongguancun, nearer to it than to any other place.
      {{39.9841, 116.3460}, "北京市海淀区中关村大街", {"北京市", "北京市", "海淀区", "中关村街道"}},
      // Between two places: the nearer one.
      {{31.2330, 121.4860}, "上海市黄浦区人民大道", {"上海市", "上海市", "黄浦区", "南京东路街道"}},
      {{31.2370, 121.4950}, "上海市浦东新区世纪大道", {"上海市", "上海市", "浦东新区", "陆家嘴街道"}},
      {{22.5435, 113.9540}, "广东省深圳市南山区科技南路", {"广东省", "深圳市", "南山区", "粤海街道"}},
      // Far from every place.
      {{35.0, 100.0}, "", {}},
      {{39.9841, 116.2400}, "", {}},
  };
  for (const Case& c : cases) {
    const auto r = platform::ReverseGeocoder::lookUp(c.at);
    SCOPED_TRACE(r.address);
    // The test is on the first character: an empty literal starts with the terminating zero and so
    // selects the coordinate text.
    const std::string expected = *c.address ? c.address : platform::ReverseGeocoder::coordinateText(c.at);
    EXPECT_EQ(r.address, expected);
    EXPECT_EQ(r.addressDetail, c.parts);
    EXPECT_EQ(r.location, c.at);
  }
  EXPECT_EQ(platform::ReverseGeocoder::coordinateText({35, 100}), "35.000000,100.000000");
  // Without the extended answer, no parts.
  EXPECT_EQ(platform::ReverseGeocoder::lookUp(kZhongguancun, false).addressDetail, platform::AddressComponent{});
}

// A request only queues its answer. The delegate hears nothing until the main loop is drained,
// which is why each check of the outcome follows an advance(0).
TEST(ReverseGeocoderTest, AnswersLaterOrFailsOnDemand) {
  auto geocoder = platform::ReverseGeocoder::make();
  auto answers = std::make_shared<Answers>();
  geocoder->setDelegate(answers);
  ASSERT_TRUE(geocoder->reverseGeoCode(kZhongguancun));
  EXPECT_TRUE(answers->results.empty());
  advance(0);
  ASSERT_EQ(answers->results.size(), 1u);
  EXPECT_EQ(answers->results[0]->address, "北京市海淀区中关村大街");

  // The failure is set on the class, not on this geocoder. The request is still accepted and
  // returns true; the error arrives later through the delegate.
  platform::ReverseGeocoder::failRequests(platform::Error(platform::Error::Code::Network, "offline"));
  ASSERT_TRUE(geocoder->reverseGeoCode(kZhongguancun));
  advance(0);
  EXPECT_EQ(answers->failures, std::vector<std::string>{"offline"});
  // Cleared again because the setting is not tied to the geocoder made here; left in place it
  // would spoil the requests that follow.
  platform::ReverseGeocoder::failRequests(std::nullopt);

  // A latitude of 120 is outside the range of -90 to 90, so the request is refused at the call
  // itself and there is no later answer to wait for.
  EXPECT_FALSE(geocoder->reverseGeoCode({120, 10}));
  // A geocoder gone before its answer calls nobody.
  ASSERT_TRUE(geocoder->reverseGeoCode(kZhongguancun));
  geocoder.reset();
  advance(0);
  // The one result is still that of the first request: the failed, the refused and the abandoned
  // ones added none.
  EXPECT_EQ(answers->results.size(), 1u);
}

// ---------------------------------------------------------------------------
// Map view

struct MapHeard : platform::MapViewDelegate {
  // Starts are only counted, while ends keep their animated flag in order, so a test can see a
  // change that began but was overtaken before it ended.
  void regionWillChange(platform::MapView&, bool animated) override { ++will; }
  void regionDidChange(platform::MapView&, bool animated) override { did.push_back(animated); }
  void didUpdateUserLocation(platform::MapView&, const platform::MapUserLocation& l) override {
    // The location is read without a check, so an update reported without a position would break
    // the test here.
    fixes.push_back(*l.location);
  }
  void didFailToLocateUser(platform::MapView&, const platform::Error& e) override { failures.push_back(e.message()); }
  int will = 0;
  std::vector<bool> did;
  std::vector<LocationCoordinate> fixes;
  std::vector<std::string> failures;
};

class MapViewTest : public nimbra::test::WindowFixture {
 protected:
  // The base class goes first because the window it sets up is needed below. The map is 320 by 444
  // points, 64 down, so its middle is (160, 222) in its own coordinates and (160, 286) in the
  // window's.
  void SetUp() override {
    WindowFixture::SetUp();
    map = std::make_shared<platform::MapView>(platform::Rect(0, 64, 320, 444));
    map->setDelegate(heard);
    window->addSubview(map);
  }
  std::shared_ptr<MapHeard> heard = std::make_shared<MapHeard>();
  std::shared_ptr<platform::MapView> map;
};

TEST_F(MapViewTest, PointsAndCoordinatesOfTheShownRegion) {
  map->setRegion({{40, 116}, {0.4, 0.2}}, false);
  // Longitude spreads 0.2 degrees over 320 points and latitude 0.4 over 444, with y growing
  // southwards. For {40.1, 115.95}, x is 160 - 0.05 / 0.2 * 320 = 80 and y is 222 - 0.1 / 0.4 *
  // 444 = 111. The last row lies beyond the right edge: points are not clamped to the view.
  struct Case {
    LocationCoordinate c;
    platform::Point p;
  } cases[] = {{{40, 116}, {160, 222}},        {{40.2, 115.9}, {0, 0}},     {{39.8, 116.1}, {320, 444}},
               {{40.1, 115.95}, {80, 111}},     {{39.9, 116.2}, {480, 333}}};
  for (const Case& c : cases) {
    const platform::Point p = map->convertCoordinateToPoint(c.c);
    EXPECT_NEAR(p.x, c.p.x, 1e-9);
    EXPECT_NEAR(p.y, c.p.y, 1e-9);
    const LocationCoordinate back = map->convertPointToCoordinate(c.p);
    EXPECT_NEAR(back.latitude, c.c.latitude, 1e-12);
    EXPECT_NEAR(back.longitude, c.c.longitude, 1e-12);
  }
  // Through the window: the map stands 64 points down.
  EXPECT_NEAR(map->convertCoordinateToPoint({40, 116}, window.get()).y, 286, 1e-9);
  // The window point (160, 64) is the middle of the map's top edge, half the latitude span above
  // the centre: 40 + 0.2.
  EXPECT_NEAR(map->convertPointToCoordinate(platform::Point(160, 64), window.get()).latitude, 40.2, 1e-12);
}

TEST_F(MapViewTest, RegionChangesAreReportedWhenTheyComeToRest) {
  map->setRegion({{40, 116}, {0.01, 0.01}}, false);
  EXPECT_TRUE(heard->did.empty());
  advance(0);
  EXPECT_EQ(heard->did, std::vector<bool>{false});
  map->setRegion({{40.1, 116}, {0.01, 0.01}}, true);
  // This overtakes the animated change just begun. Both count as starts, but only one end is
  // reported, hence three starts against two ends below.
  map->setCenterCoordinate({40.2, 116}, true);
  // After 0.2 seconds the animation is still under way and nothing new is reported; after 0.4 it
  // has ended.
  advance(0.2);
  EXPECT_EQ(heard->did.size(), 1u);
  advance(0.2);
  EXPECT_EQ(heard->did, (std::vector<bool>{false, true}));
  EXPECT_EQ(heard->will, 3);
  EXPECT_EQ(map->centerCoordinate(), (LocationCoordinate{40.2, 116}));
  // An invalid centre changes nothing; spans stay positive.
  map->setRegion({{95, 0}, {1, 1}}, false);
  // A negative span is taken by its size, so -0.5 becomes 0.5, and a zero one is replaced by
  // something positive, since points are found by dividing by the span.
  map->setRegion({{40, 116}, {-0.5, 0}}, false);
  EXPECT_EQ(map->region().center, (LocationCoordinate{40, 116}));
  EXPECT_GT(map->region().span.longitudeDelta, 0);
  EXPECT_EQ(map->region().span.latitudeDelta, 0.5);
}

TEST_F(MapViewTest, ADragMovesTheGroundWithTheFinger) {
  map->setRegion({{40, 116}, {0.4, 0.2}}, false);
  advance(0);
  // Drops the report of the setRegion above, so that what is heard later comes from the drag
  // alone.
  heard->did.clear();
  const LocationCoordinate under = map->convertPointToCoordinate(platform::Point(160, 222));
  // The finger goes 60 points left and 40 down, so the centre moves east by 60 / 320 * 0.2 =
  // 0.0375 degrees and north by 40 / 444 * 0.4, about 0.036.
  driver.drag(platform::Point(160, 286), platform::Point(100, 326), 0.2, 6);
  // The place first under the finger is under it still.
  const LocationCoordinate now = map->convertPointToCoordinate(platform::Point(100, 326), window.get());
  EXPECT_NEAR(now.latitude, under.latitude, 1e-9);
  EXPECT_NEAR(now.longitude, under.longitude, 1e-9);
  advance(0);
  // One report for the whole drag, not one for each of its steps, and it counts as not animated.
  EXPECT_EQ(heard->did, std::vector<bool>{false});
  // Scrolling off: the ground stays.
  map->setScrollEnabled(false);
  const auto before = map->region();
  driver.drag(platform::Point(160, 286), platform::Point(60, 200), 0.2, 6);
  EXPECT_EQ(map->region(), before);
}

TEST_F(MapViewTest, UserLocationFollowsTheDeviceWhileAllowed) {
  LocationSimulator::setPosition(kZhongguancun);
  map->setShowsUserLocation(true);
  auto feed = platform::MapLocationFeed::follow(map);
  EXPECT_FALSE(map->userLocation()->location);
  advance(0);
  ASSERT_EQ(heard->fixes.size(), 1u);
  EXPECT_EQ(*map->userLocation()->location, kZhongguancun);
  auto dot = map->viewForAnnotation(map->userLocation());
  ASSERT_TRUE(dot);
  map->setRegion({kZhongguancun, {0.01, 0.01}}, false);
  EXPECT_TRUE(map->isUserLocationVisible());
  EXPECT_AT(dot->center(), 160, 222);

  // The map does not recentre on a new fix. This one is 0.0025 degrees east and 0.0059 north of
  // the centre, so the mark belongs near (240, -40), above the top edge.
  const LocationCoordinate moved{39.99, 116.31};
  LocationSimulator::setPosition(moved);
  advance(0);
  EXPECT_EQ(heard->fixes.back(), moved);
  EXPECT_NE(dot->center(), platform::Point(160, 222));
  LocationSimulator::failUpdates("lost");
  advance(0);
  EXPECT_EQ(heard->failures, std::vector<std::string>{"lost"});
  // Services off: the mark goes.
  LocationSimulator::setServicesEnabled(false);
  advance(0);
  EXPECT_FALSE(map->userLocation()->location);
  EXPECT_FALSE(map->viewForAnnotation(map->userLocation()));
  // A feed that stopped hands the map nothing more.
  LocationSimulator::setServicesEnabled(true);
  // The simulator still holds the last position, so a new feed delivers it without another
  // setPosition.
  feed = platform::MapLocationFeed::follow(map);
  advance(0);
  EXPECT_EQ(*map->userLocation()->location, moved);
  const size_t count = heard->fixes.size();
  // The returned pointer keeps the feed going; letting go of it is how a caller stops the updates.
  feed.reset();
  LocationSimulator::setPosition(LocationCoordinate{31, 121});
  advance(0);
  EXPECT_EQ(heard->fixes.size(), count);
}

TEST_F(MapViewTest, NoFixWithoutPermissionOrWhenNotShown) {
  LocationSimulator::setPosition(kZhongguancun);
  // A denial reaches the map as one failure and no fix, rather than as silence.
  LocationSimulator::setAuthorizationAnswer(platform::AuthorizationStatus::Denied);
  map->setShowsUserLocation(true);
  auto feed = platform::MapLocationFeed::follow(map);
  advance(0);
  EXPECT_TRUE(heard->fixes.empty());
  EXPECT_FALSE(map->userLocation()->location);
  ASSERT_EQ(heard->failures.size(), 1u);
  // A map that does not show the position ignores what it is told.
  map->setShowsUserLocation(false);
  map->updateUserLocation(kZhongguancun);
  EXPECT_FALSE(map->userLocation()->location);
  EXPECT_EQ(heard->fixes.size(), 0u);
}

struct Place : platform::MapAnnotation {
  explicit Place(LocationCoordinate c) : at(c) {}
  LocationCoordinate coordinate() const override { return at; }
  LocationCoordinate at;
};

struct OwnViews : MapHeard {
  // Returning null leaves the map to use its own pin. The comparison is by pointer, so another
  // annotation at the same place would not count as the special one.
  platform::View::Ptr viewForAnnotation(platform::MapView&, const std::shared_ptr<platform::MapAnnotation>& a) override {
    if (a != special) return nullptr;
    return std::make_shared<platform::View>(platform::Rect(0, 0, 30, 10));
  }
  std::shared_ptr<platform::MapAnnotation> special;
};

TEST_F(MapViewTest, AnnotationsStandOnTheirPointsAndMoveWithTheRegion) {
  auto own = std::make_shared<OwnViews>();
  map->setDelegate(own);
  map->setRegion({{40, 116}, {0.4, 0.2}}, false);
  auto a = std::make_shared<Place>(LocationCoordinate{40, 116});
  auto b = std::make_shared<Place>(LocationCoordinate{40.1, 115.95});
  // Set before b is added, so that the delegate recognises it whenever the map asks for its view.
  own->special = b;
  map->addAnnotation(a);
  map->addAnnotation(b);
  map->addAnnotation(a);
  EXPECT_EQ(map->annotations().size(), 2u);
  // The map's own pin puts its point on the place.
  auto pin = map->viewForAnnotation(a);
  ASSERT_TRUE(pin);
  // The pin's bottom edge, not its middle, lies on the place, unlike the delegate's view below,
  // which is centred on it.
  EXPECT_NEAR(pin->frame().origin.y + pin->frame().size.height, 222, 1e-6);
  EXPECT_NEAR(pin->center().x, 160, 1e-6);
  auto mark = map->viewForAnnotation(b);
  EXPECT_EQ(mark->bounds().size, platform::Size(30, 10));
  EXPECT_AT(mark->center(), 80, 111);
  map->setCenterCoordinate({40.1, 115.95}, false);
  EXPECT_AT(mark->center(), 160, 222);
  map->setAnnotationCenterOffset(b, platform::Point(0, -5));
  // The new offset is checked after a layout pass. It is added to the place's point: 222 - 5 =
  // 217, so a negative y lifts the view.
  map->layoutIfNeeded();
  EXPECT_AT(mark->center(), 160, 217);
  map->removeAnnotation(b);
  // The local pointer keeps the view alive after its removal, so it can still be asked for its
  // superview.
  EXPECT_FALSE(mark->superview());
  EXPECT_EQ(map->annotations().size(), 1u);
}

// Fifty points of a 60 degree span over 320 points cover 9.375 degrees, and the step is the round
// number above, 10. Likewise 0.00125 gives 0.002 and about 0.045 gives 0.05. A span of zero offers
// nothing to scale, and the step falls back to 1.
TEST(MapGridTest, LinesAboutFiftyPointsApart) {
  EXPECT_DOUBLE_EQ(platform::MapView::gridStep(0.008, 320), 0.002);
  EXPECT_DOUBLE_EQ(platform::MapView::gridStep(60, 320), 10);
  EXPECT_DOUBLE_EQ(platform::MapView::gridStep(0.4, 444), 0.05);
  EXPECT_DOUBLE_EQ(platform::MapView::gridStep(0, 320), 1);
}

}  // namespace positiontest
