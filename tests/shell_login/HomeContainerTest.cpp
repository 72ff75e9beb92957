// The home's container as a new session makes it: by class name, as the
// session's drawer, with both panels; nothing of it without a home.
#include "shell/HomeContainer.h"
#include "tests/shell_login/LoginFixture.h"

namespace nimbra::test {
namespace {

// Registered under the container's name, but no drawer.
class NotADrawer : public platform::ViewController {};

class HomeContainerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    app::wireServices();
  }
  void TearDown() override {
    unregisterFakeHome();
    DemoServerFixture::TearDown();
  }
};

TEST_F(HomeContainerTest, BuildsTheDrawerWithItsPanelsAndReplacesTheLastOne) {
  registerFakeHome();
  shell::HomeContainer first = shell::buildHomeContainer();
  ASSERT_TRUE(first);
  auto slider = std::dynamic_pointer_cast<RecordingDrawer>(first.controller);
  ASSERT_TRUE(slider);
  EXPECT_EQ(first.drawer.get(), static_cast<services::SideDrawer*>(slider.get()));
  EXPECT_EQ(slider->left, first.left);
  EXPECT_EQ(slider->right, first.right);
  EXPECT_NE(first.left, first.right);
  EXPECT_TRUE(slider->leftSetBeforeLoad && slider->rightSetBeforeLoad);
  EXPECT_FALSE(slider->isViewLoaded());
  EXPECT_EQ(services::Registry::get<services::SideDrawer>(), first.drawer);

  // An account switch makes a new one, which the session reaches from then on.
  shell::HomeContainer second = shell::buildHomeContainer();
  ASSERT_TRUE(second);
  EXPECT_NE(second.controller, first.controller);
  EXPECT_EQ(services::Registry::get<services::SideDrawer>(), second.drawer);
}

TEST_F(HomeContainerTest, WithoutAHomeNothingButTheRequestHelperChanges) {
  auto& classes = platform::ClassRegistry::shared();
  struct Row {
    const char* name;
    std::function<void()> registerHome;
  };
  const std::vector<Row> rows = {
      {"nothing registered", [] {}},
      {"panels missing",
       [&] { classes.registerClass<platform::ViewController, RecordingDrawer>(services::classname::kSliderViewController); }},
      {"a container that is no drawer",
       [&] {
         registerFakeHome();
         classes.registerClass<platform::ViewController, NotADrawer>(services::classname::kSliderViewController);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    unregisterFakeHome();
    row.registerHome();
    shell::HomeContainer home = shell::buildHomeContainer();
    EXPECT_FALSE(home);
    EXPECT_EQ(services::Registry::get<services::SideDrawer>(), nullptr);
    // The caches of the new session are made all the same.
    EXPECT_TRUE(NetAccess::sharedNetAccess().egoPrivateCache());
  }
}

}  // namespace
}  // namespace nimbra::test
