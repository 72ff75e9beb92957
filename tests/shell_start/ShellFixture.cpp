#include "tests/shell_start/ShellFixture.h"

#include <cstdlib>

#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Push.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {

void StandInLoginView::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::white());
  auto label = std::make_shared<platform::Label>(platform::Rect(0, 200, 320, 40));
  label->setText("LoginView");
  label->setTextAlignment(platform::TextAlignment::Center);
  view()->addSubview(label);
}

void ShellFixture::SetUp() {
  DemoServerFixture::SetUp();
  platform::ClassRegistry::shared().registerClass<platform::ViewController, StandInLoginView>(
      services::classname::kLoginView);
  logoutWatch_ = platform::NotificationCenter::defaultCenter().observe(
      services::notification::kLogout, [this](const platform::Notification& n) { logouts.push_back(n.sender); });
}

// Undoes SetUp in reverse: the class name is released before the base fixture goes.
void ShellFixture::TearDown() {
  platform::ClassRegistry::shared().unregister(services::classname::kLoginView);
  DemoServerFixture::TearDown();
}

void ShellFixture::launch(const platform::Value& options) {
  platform::PushService::install(app());
  delegate = std::make_shared<AppDelegate>();
  app().setDelegate(delegate);
  // A failed assertion leaves only this function; the calling test runs on unless it checks
  // HasFatalFailure.
  ASSERT_TRUE(app().launch(options));
}

void ShellFixture::reactivate(bool throughBackground) {
  if (throughBackground) {
    app().enterBackground();
    app().enterForeground();
  } else {
    app().resignActive();
    app().becomeActive();
  }
}

void ShellFixture::setDefault(const std::string& key, const std::string& value) {
  ASSERT_TRUE(defaults().setString(value, key));
}

platform::ViewController::Ptr ShellFixture::presented() const {
  if (!delegate || !delegate->window()) return nullptr;
  auto root = delegate->window()->rootViewController();
  return root ? root->presentedViewController() : nullptr;
}

platform::ViewController::Ptr ShellFixture::topScreen() const {
  return delegate && delegate->navigationController() ? delegate->navigationController()->topViewController()
                                                       : nullptr;
}

// Searches depth first, a view before its subviews and those in order. The text must match whole:
// "Log" does not find "LoginView".
std::shared_ptr<platform::Label> findLabel(const platform::View::Ptr& view, const std::string& text) {
  if (!view) return nullptr;
  if (auto label = std::dynamic_pointer_cast<platform::Label>(view); label && label->text() == text) return label;
  for (const auto& sub : view->subviews()) {
    if (auto found = findLabel(sub, text)) return found;
  }
  return nullptr;
}

platform::Image::Ptr renderForLook(platform::View& view, const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  // EXPECT, because ASSERT needs a void function; a failed write is reported and the image still
  // returned. At scale 2 a 320x568 view gives 640x1136 pixels.
  EXPECT_TRUE(platform::render(view, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  return platform::renderToImage(view, 2);
}

}  // namespace nimbra::test
