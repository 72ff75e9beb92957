// The position maps: what the sign and chat map hands back and when, how a
// pan asks the address again, and the map that shows a given position with
// its bubble.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "home/InMapViewController.h"
#include "home/MapViewController.h"
#include "home/MyAnnotation.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/device/Location.h"
#include "platform/base/RunLoop.h"
#include "platform/device/ReverseGeocoder.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowFixture.h"

namespace maptest {

using nimbra::InMapViewController;
using nimbra::MapViewController;
using platform::LocationCoordinate;
using platform::Value;

namespace {

// Expected texts are looked up by key, so the checks hold in whatever language the tests run.
std::string tr(const std::string& key) { return platform::localizedString(key); }

// Work already queued runs before the clock moves, so timers it starts count from the old time.
// The second drain runs what fell due meanwhile. Without the first drain, a map just presented
// would start its timers late.
void advance(double seconds) {
  platform::MainLoop::shared().drainMain();
  platform::Clock::advance(seconds);
  platform::MainLoop::shared().drainMain();
}

const LocationCoordinate kHome{39.9841, 116.3075};

// Writes a coordinate as text with the six decimals of "%f", so 39.9841 becomes "39.984100", the
// form in which the records carry latitude and longitude.
std::string degrees(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// A missing picture matches nothing, not even another missing one, so two failed image loads
// cannot pass as equal. The sizes must agree first, which keeps the reads from b in range. Only
// each third pixel of each third row is compared, so a difference lying between those samples goes
// unseen.
bool samePicture(const platform::Image::Ptr& a, const platform::Image::Ptr& b) {
  if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
  for (int y = 0; y < a->pixelHeight(); y += 3)
    for (int x = 0; x < a->pixelWidth(); x += 3) {
      auto p = a->pixel(x, y), q = b->pixel(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
    }
  return true;
}

}  // namespace

class MapScreenTest : public nimbra::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The device position is set before a map is presented, so the first position a map gets is
    // kHome unless a test changes it.
    platform::LocationSimulator::setPosition(kHome);
    opener = std::make_shared<platform::ViewController>();
    window->setRootViewController(opener);
  }

  // The map of `type` presented by the opener, which records what it gets.
  std::shared_ptr<MapViewController> present(int type, bool settle = true) {
    // Type, delegate and callback are set before the map is presented. With settle false the clock
    // stays where it is, and a test can look at the map before its position or address has come.
    auto map = std::make_shared<MapViewController>();
    map->setType(type);
    map->setDelegate(opener);
    // The delegate decides whether this callback runs: once it is gone nothing is delivered, as
    // AGoneOpenerGetsNothing shows. Here the opener lives as long as the test, so each confirmed
    // record is kept.
    map->setMethod([this](const Value& record) { records.push_back(record); });
    EXPECT_TRUE(opener->presentViewController(map, false));
    if (settle) advance(1.0);
    return map;
  }
  // Starts at the middle of the map, at x 160 of 320, so an offset of 100 to either side stays on
  // it.
  void drag(const std::shared_ptr<MapViewController>& map, platform::Point by) {
    const platform::Point from = platform::TouchDriver::centerOf(map->mapView());
    driver.drag(from, platform::Point(from.x + by.x, from.y + by.y), 0.2, 8);
  }

  std::shared_ptr<platform::ViewController> opener;
  // Records in order of arrival, gathered over each map a test presents. A test that loops over
  // cases has to clear them itself.
  std::vector<Value> records;
};

TEST_F(MapScreenTest, TitleAndPinByType) {
  struct Case {
    int type;
    std::string title;
    bool pin;
  } cases[] = {{1, tr("Sign in"), false}, {3, tr("Sign out"), false}, {2, tr("Location"), true}, {4, tr("Sign out"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto map = present(c.type);
    EXPECT_EQ(map->navView()->titleLabel->text(), c.title);
    EXPECT_EQ(static_cast<bool>(map->imageView()), c.pin);
    // The map leaves 64 points above it and 60 below, which makes 124 in total. The button is
    // placed in the map's own coordinates: it ends at height minus 141, 17 points above the map's
    // lower edge.
    EXPECT_EQ(map->mapView()->frame(), platform::Rect(0, 64, 320, platform::Screen::height() - 124));
    EXPECT_EQ(map->btn()->frame(), platform::Rect(5, platform::Screen::height() - 186, 45, 45));
    EXPECT_TRUE(map->btn()->isDescendantOf(map->mapView().get()));
    map->clickBackt();
    advance(0.5);
  }
  // Checked after the last round: leaving by the back button has delivered nothing for any of the
  // four types.
  EXPECT_TRUE(records.empty());
}

TEST_F(MapScreenTest, FirstFixCentresTheMapAndItsAddressFollows) {
  auto map = present(MapViewController::kSignIn, false);
  // The map was presented without settling, so the label still holds the text for an address not
  // yet known.
  EXPECT_EQ(map->label()->text(), MapViewController::kNoAddress);
  // The permission was asked for.
  EXPECT_EQ(platform::LocationManager::authorizationStatus(), platform::AuthorizationStatus::AuthorizedAlways);
  advance(1.0);
  // One second covers both steps: the position arrives, and then the address that was asked for
  // it.
  EXPECT_EQ(map->userLocation(), kHome);
  EXPECT_EQ(map->mapView()->region(), (platform::CoordinateRegion{kHome, {0.008, 0.008}}));
  EXPECT_TRUE(samePicture(map->btn()->backgroundImageForState(0), platform::Image::named("location_blue_icon")));
  EXPECT_EQ(map->label()->text(), "北京市海淀区中关村大街");
  // A touch that ends outside the map puts the button back.
  driver.tapAt(platform::Point(200, platform::Screen::height() - 20));
  // The map ends at height minus 60, so the touch at height minus 20 landed 40 points below it.
  EXPECT_TRUE(samePicture(map->btn()->backgroundImageForState(0), platform::Image::named("location_back_icon")));
}

TEST_F(MapScreenTest, SignRecordCarriesTheDevicePositionAndTheAddress) {
  auto map = present(MapViewController::kSignOut);
  driver.tap(map->navView()->selectView);
  advance(0.5);
  ASSERT_EQ(records.size(), 1u);
  // A sign record repeats the address as its title, and its coordinates are text with six
  // decimals, not numbers.
  EXPECT_EQ(records[0], (Value{{"title", "北京市海淀区中关村大街"},
                               {"latitude", "39.984100"},
                               {"longitude", "116.307500"},
                               {"address", "北京市海淀区中关村大街"}}));
  EXPECT_FALSE(opener->presentedViewController());
  EXPECT_FALSE(map->mapView()->showsUserLocation());
}

TEST_F(MapScreenTest, AnAddressNotKnownIsSentAsOneBlank) {
  // Each case acts on the map after its position has come and before it is confirmed. The title
  // differs from case to case, while the address stays a single blank.
  struct Case {
    const char* name;
    std::function<void(MapViewController&)> before;
    std::string title;
  } cases[] = {
      // Confirmed with the fix but before the first answer.
      {"before any answer", [](MapViewController&) {}, MapViewController::kNoAddress},
      {"empty answer",
       [](MapViewController& m) {
         platform::ReverseGeoCodeResult empty;
         empty.location = kHome;
         // The answer is handed straight to the map's handler, so the case does not depend on what
         // the simulated service would reply.
         m.onGetReverseGeoCodeResult(*m.search(), empty);
       },
       ""},
      {"service failed",
       [](MapViewController& m) {
         m.onGetReverseGeoCodeFailed(*m.search(), platform::Error(platform::Error::Code::Network, "down"));
       },
       tr("Unknown reason,Error")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    records.clear();
    auto map = present(MapViewController::kSignIn, false);
    platform::MainLoop::shared().drainMain();  // the fix, not yet its address
    // Without a position a sign map refuses to confirm, and the case would then fail for the wrong
    // reason.
    ASSERT_EQ(map->userLocation(), kHome);
    c.before(*map);
    map->navClick();
    advance(1.0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["title"], c.title);
    EXPECT_EQ(records[0]["address"], " ");
    EXPECT_EQ(records[0]["latitude"], "39.984100");
  }
}

TEST_F(MapScreenTest, NoSignWithoutAFix) {
  platform::LocationSimulator::setPosition(std::nullopt);
  auto map = present(MapViewController::kSignIn);
  EXPECT_FALSE(map->userLocation());
  map->navClick();
  advance(0.5);
  EXPECT_TRUE(records.empty());
  // The refused confirmation leaves the map open, so the user can wait for a position and try
  // again.
  EXPECT_EQ(opener->presentedViewController(), map);
  EXPECT_EQ(platform::AlertView::shownMessages().back(), tr("Waiting for your position"));
  // A refused permission gives no fix either.
  map->clickBackt();
  advance(0.5);
  // The position is available again, so the refused permission alone keeps it from the second map.
  platform::LocationSimulator::setPosition(kHome);
  platform::LocationSimulator::setAuthorizationAnswer(platform::AuthorizationStatus::Denied);
  map = present(MapViewController::kSignOut);
  EXPECT_FALSE(map->userLocation());
  map->navClick();
  advance(0.5);
  EXPECT_TRUE(records.empty());
}

TEST_F(MapScreenTest, PanningSignMapsAsksTheDevicePositionAgain) {
  auto map = present(MapViewController::kSignIn);
  // Presenting the map has already sent requests, so the pan is measured against this count.
  // Exactly one more is expected.
  const size_t before = map->search()->requests().size();
  drag(map, platform::Point(-80, 60));
  advance(0.5);
  ASSERT_EQ(map->search()->requests().size(), before + 1);
  // A sign map asks for the device position although the pan has moved its centre elsewhere. What
  // is signed is where the user is, not what the map shows.
  EXPECT_EQ(map->search()->requests().back(), kHome);
  EXPECT_NE(map->mapView()->centerCoordinate(), kHome);
  // The button brings the map back.
  driver.tap(map->btn());
  advance(0.5);
  EXPECT_EQ(map->mapView()->centerCoordinate(), kHome);
}

TEST_F(MapScreenTest, PanningTheChatMapMakesThePinJumpAndAsksTheNewCentre) {
  auto map = present(MapViewController::kChatPosition);
  // The two heights differ by 15 points, the size of the jump. On a screen 568 high the pin rests
  // at 187 and rises to 172.
  const double rest = (platform::Screen::height() - 172) / 2 - 11;
  const double top = (platform::Screen::height() - 172) / 2 - 26;
  ASSERT_EQ(map->imageView()->frame().origin.y, rest);
  drag(map, platform::Point(100, -50));
  platform::MainLoop::shared().drainMain();
  // Taken right after the drag, before the clock moves. The address request and later the record
  // are both compared with this centre.
  const LocationCoordinate centre = map->mapView()->centerCoordinate();
  ASSERT_FALSE(map->search()->requests().empty());
  const LocationCoordinate asked = map->search()->requests().back();
  EXPECT_NEAR(asked.latitude, centre.latitude, 1e-9);
  EXPECT_NEAR(asked.longitude, centre.longitude, 1e-9);
  EXPECT_NE(asked, kHome);
  // The jump has two halves: after 0.26 seconds the pin is at its top and the second picture is
  // gone, and 0.3 seconds later both are back as they were.
  advance(0.26);
  EXPECT_EQ(map->imageView()->frame().origin.y, top);
  EXPECT_EQ(map->imageView1()->alpha(), 0);
  advance(0.3);
  EXPECT_EQ(map->imageView()->frame().origin.y, rest);
  EXPECT_EQ(map->imageView1()->alpha(), 1);

  // Its record is the point under the pin, without "address".
  advance(0.5);
  map->navClick();
  advance(0.5);
  ASSERT_EQ(records.size(), 1u);
  // A sign record has an "address" key even when the address is unknown, whereas the chat record
  // leaves the key out.
  EXPECT_FALSE(records[0].contains("address"));
  EXPECT_EQ(records[0]["latitude"], degrees(centre.latitude));
  EXPECT_EQ(records[0]["longitude"], degrees(centre.longitude));
  EXPECT_EQ(records[0]["title"], map->label()->text());
}

TEST_F(MapScreenTest, ChatMapNeedsNoFix) {
  platform::LocationSimulator::setPosition(std::nullopt);
  auto map = present(MapViewController::kChatPosition);
  map->navClick();
  advance(0.5);
  // The chat map sends the point under its pin, so it delivers a record where a sign map without a
  // position would refuse.
  ASSERT_EQ(records.size(), 1u);
}

TEST_F(MapScreenTest, OtherTypesAskForNullIslandAndDeliverNothing) {
  auto map = present(4);
  EXPECT_EQ(map->navView()->titleLabel->text(), tr("Sign out"));
  ASSERT_FALSE(map->search()->requests().empty());
  // A type with no position of its own asks with a default coordinate. Its record is null, so
  // confirming closes the map without calling the callback.
  EXPECT_EQ(map->search()->requests().back(), LocationCoordinate{});
  EXPECT_TRUE(map->mapRecord().is_null());
  map->navClick();
  advance(0.5);
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(opener->presentedViewController());
}

TEST_F(MapScreenTest, AGoneOpenerGetsNothing) {
  auto map = present(MapViewController::kSignIn);
  std::vector<Value> late;
  // Any shared object can be the delegate, since only its lifetime matters here. The reset below
  // drops this last reference, which shows that the map does not keep its delegate alive.
  auto gone = std::make_shared<int>(0);
  map->setDelegate(gone);
  map->setMethod([&late](const Value& record) { late.push_back(record); });
  gone.reset();
  map->navClick();
  advance(0.5);
  EXPECT_TRUE(late.empty());
  // The map closes on confirmation even when there is nobody left to receive the record.
  EXPECT_FALSE(opener->presentedViewController());
}

TEST_F(MapScreenTest, ConfirmImageFollowsThePress) {
  auto map = present(MapViewController::kSignIn);
  map->changeSelectViewColorHighLight();
  EXPECT_TRUE(samePicture(map->navView()->drawView->image(), platform::Image::named("sure_pressed.png")));
  map->changeSelectViewColorNomal();
  EXPECT_TRUE(samePicture(map->navView()->drawView->image(), platform::Image::named("sure_normal.png")));
}

// ---------------------------------------------------------------------------
// A given position

TEST_F(MapScreenTest, GivenPositionIsShownInSinglePrecisionWithItsBubble) {
  // More digits than a float can hold. Near 31 neighbouring floats lie about 0.0000019 apart, so
  // the shown latitude differs from this one yet stays well within 0.00001 of it.
  const double latitude = 31.23971234567, longitude = 121.49971234567;
  auto screen = std::make_shared<InMapViewController>("陆家嘴 世纪大道", static_cast<float>(latitude),
                                                      static_cast<float>(longitude));
  ASSERT_TRUE(opener->presentViewController(screen, false));
  advance(1.0);
  const LocationCoordinate shown = screen->annotation()->coordinate();
  EXPECT_EQ(shown.latitude, static_cast<double>(static_cast<float>(latitude)));
  EXPECT_NE(shown.latitude, latitude);
  EXPECT_NEAR(shown.latitude, latitude, 1e-5);
  EXPECT_EQ(screen->mapView()->centerCoordinate(), shown);
  EXPECT_EQ(screen->navView()->titleLabel->text(), tr("Location"));
  // This map only shows a position, so the confirm picture in its bar is hidden.
  EXPECT_TRUE(screen->navView()->drawView->isHidden());

  // The pin stands on the position with the bubble over it, shown at first.
  auto pin = screen->pinView();
  ASSERT_TRUE(pin);
  const platform::Point at = screen->mapView()->convertCoordinateToPoint(shown);
  EXPECT_NEAR(pin->center().x, at.x, 1e-6);
  EXPECT_NEAR(pin->center().y, at.y, 1e-6);
  ASSERT_TRUE(screen->bubble());
  // With a top of -58 and a height of 60, the bubble ends at 2 in the coordinates of its parent.
  EXPECT_EQ(screen->bubble()->frame(), platform::Rect(10, -58, 272, 60));
  EXPECT_EQ(screen->bubbleLabel()->text(), "陆家嘴 世纪大道");
  EXPECT_EQ(screen->bubble()->alpha(), 1);
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  // The picture goes to the folder named by the environment variable, or to the test sandbox when
  // it is not set.
  EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), "centre-bubble.png"), 2));

  // A tap on the map hides it, a tap on the pin shows it again.
  driver.tapAt(platform::Point(60, 400));
  advance(0.6);
  EXPECT_EQ(screen->bubble()->alpha(), 0);
  driver.tap(pin);
  advance(0.6);
  EXPECT_EQ(screen->bubble()->alpha(), 1);

  // The device's own position has its own mark.
  auto own = screen->mapView()->viewForAnnotation(screen->mapView()->userLocation());
  ASSERT_TRUE(own);
  EXPECT_EQ(own->bounds().size, platform::Size(20, 20));

  // Back: the map takes no more touches.
  screen->clickBackt();
  advance(0.5);
  EXPECT_FALSE(opener->presentedViewController());
  EXPECT_FALSE(screen->mapView()->isUserInteractionEnabled());
}

TEST_F(MapScreenTest, RecentreGoesToTheDevicePosition) {
  // The given position is far from kHome, so the map can reach the device position only through
  // the button.
  auto screen = std::make_shared<InMapViewController>("外滩", 31.24f, 121.49f);
  ASSERT_TRUE(opener->presentViewController(screen, false));
  advance(1.0);
  EXPECT_EQ(screen->btn()->frame(), platform::Rect(5, platform::Screen::height() - 127, 45, 45));
  driver.tap(screen->btn());
  advance(0.5);
  EXPECT_EQ(screen->mapView()->centerCoordinate(), kHome);
  EXPECT_TRUE(samePicture(screen->btn()->backgroundImageForState(0), platform::Image::named("location_blue_icon")));
}

}  // namespace maptest
