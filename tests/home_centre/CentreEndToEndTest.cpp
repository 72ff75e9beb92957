// A user by taps and typing only, against the demo server: the login, the
// bar's right button opens the personal centre of the real home (name,
// avatar, counts), then signing in on the map reaches the server and
// renames the button.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "core/ServerCall.h"
#include "home/MapViewController.h"
#include "home/RightViewController.h"
#include "home/WorkCenterViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/device/Location.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "server/DemoCentre.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

std::string tr(const std::string& key) { return platform::localizedString(key); }

// Where the device stands: Zhongguancun, Beijing; the offline table knows
// the street.
constexpr platform::LocationCoordinate kHere{39.9841, 116.3075};
constexpr const char* kHereAddress = "北京市海淀区中关村大街";

// Starts with nobody logged in: the test logs in on the login screen.
class CentreEndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }

  static bool idle() {
    platform::MainLoop::shared().drainMain();
    return ServerCall::shared().pending() == 0;
  }
  std::shared_ptr<RightViewController> panel() const {
    return drawer ? std::dynamic_pointer_cast<RightViewController>(drawer->RightVC()) : nullptr;
  }
  std::string countOf(int rowTag) const {
    auto label = panel()->countLabelOfRow(rowTag);
    return label ? label->text() : "<no row>";
  }
  void render(const std::string& name) const {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
};

TEST_F(CentreEndToEndTest, RightButtonShowsTheUserAndCountsAndSigningInReachesTheServer) {
  platform::LocationSimulator::setPosition(kHere);
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(centre<WorkCenterViewController>());
  // The login's hand-over made the real personal centre the right panel.
  auto right = panel();
  ASSERT_TRUE(right) << "the home's right panel is not the personal centre";

  // The bar's right button: the panel asks the user, the sign state and the
  // counts of the login's categories.
  ASSERT_TRUE(waitFor(idle));
  ASSERT_TRUE(tapBarButton(2));
  advance();
  EXPECT_TRUE(drawer->isNavClick());
  ASSERT_TRUE(waitFor([&] {
    return idle() && right->nameLabel() && right->nameLabel()->text() == "张三" && countOf(211) == "12";
  })) << "name " << (right->nameLabel() ? right->nameLabel()->text() : "<none>") << ", count " << countOf(211)
      << ", area " << (right->functionView() ? right->functionView()->tag() : -1) << ", requests "
      << server.requestsTo("client.do", "getworkcenter").size();
  EXPECT_EQ(countOf(212), "3");
  EXPECT_EQ(countOf(215), "8");
  EXPECT_EQ(right->signTitle(), tr("Sign in"));
  EXPECT_FALSE(server.requestsTo("client.do", "getworkcenter").empty());
  auto avatar = std::dynamic_pointer_cast<platform::ImageView>(right->headerView()->subviews().front());
  ASSERT_TRUE(avatar);
  const auto placeholder = platform::Image::named("main_user_avatar");
  auto middle = [](const platform::Image::Ptr& image) {
    const auto p = image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2);
    return std::array<int, 4>{p.r, p.g, p.b, p.a};
  };
  ASSERT_TRUE(placeholder);
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    auto image = avatar->image();
    return image && middle(image) != middle(placeholder);
  })) << "the avatar never replaced the placeholder";
  render("centre-e2e-open");

  // Sign: the map at the device's position with its address.
  driver.tap(right->signWork());
  advance(1.0);
  auto map = std::dynamic_pointer_cast<MapViewController>(right->presentedViewController());
  ASSERT_TRUE(map);
  advance(1.0);
  EXPECT_EQ(map->mapView()->centerCoordinate(), kHere);
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return map->label()->text() == kHereAddress;
  }));
  driver.tap(map->navView()->selectView);
  advance(0.5);
  ASSERT_TRUE(waitFor([&] { return !server::signRecords(server.demo()).empty() && idle(); }));
  advance(1.0);

  const auto signs = server::signRecords(server.demo());
  ASSERT_EQ(signs.size(), 1u);
  EXPECT_TRUE(signs[0].signIn);
  EXPECT_EQ(signs[0].latlng, "39.984100,116.307500");
  EXPECT_EQ(signs[0].addr, kHereAddress);
  EXPECT_EQ(signs[0].sessionKey, data().login().resultServerSessionKey());
  bool escaped = false;
  for (const auto& r : server.requestsTo("Init.php"))
    if (r.paramOr("m") == "signIn_Sign") escaped = r.target.find("addr=%E5%8C%97%E4%BA%AC") != std::string::npos;
  EXPECT_TRUE(escaped) << "the address did not travel as one escaped query value";

  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr("Signed in"));
  EXPECT_EQ(right->signTitle(), tr("Sign out"));
  EXPECT_FALSE(right->HUD() && right->HUD()->isShowing());
  render("centre-e2e-signed");
  alert->pressButton(0);
}

}  // namespace
}  // namespace nimbra::test
