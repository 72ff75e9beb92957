#pragma once
// The personal centre on a visible window as the root of a navigation
// stack, the demo user logged into the in-process demo server (its
// databases open, the request helper reset as a new home does), the
// services wired as the application wires them, and recorders standing in
// for what the panel reaches in subsystems not built yet: the session's
// drawer, the work centre, server pages, the chat and schedule panels, the
// micro-blog's request helper and the screens the panel pushes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "home/services/Chat.h"
#include "home/services/Content.h"
#include "home/services/MicroBlog.h"
#include "home/services/Schedule.h"
#include "home/RightViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/device/Location.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScreenFixture.h"
#include "widgets/MyNavBar.h"

namespace centretest {

using nimbra::RightViewController;
using nimbra::test::RecordingDrawer;
using platform::Value;
namespace services = nimbra::services;

inline std::string tr(const std::string& key) { return platform::localizedString(key); }

// Where the device stands in these tests: Zhongguancun, Beijing.
inline constexpr platform::LocationCoordinate kHere{39.9841, 116.3075};

// A server page: what the panel gave it.
class RecordingServerPage : public services::ServerPage {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return controller; }
  void setUrl(std::string url) override { url_ = std::move(url); }
  const std::string& url() const override { return url_; }
  void setModuleconfig(Value moduleconfig) override { module_ = std::move(moduleconfig); }
  const Value& moduleconfig() const override { return module_; }
  void setMyNavBar(std::shared_ptr<nimbra::MyNavBar> bar) override { bar_ = std::move(bar); }
  std::shared_ptr<nimbra::MyNavBar> myNavBar() const override { return bar_; }
  std::shared_ptr<platform::WebView> webView() const override { return nullptr; }

  std::shared_ptr<platform::ViewController> controller = std::make_shared<platform::ViewController>();

 private:
  std::string url_;
  Value module_;
  std::shared_ptr<nimbra::MyNavBar> bar_;
};

// The chat and schedule side panels.
class RecordingChatPanel : public services::ChatPanel {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return controller; }
  void setPersonListVC(std::shared_ptr<platform::ViewController> chatHome) override { home = std::move(chatHome); }
  std::shared_ptr<platform::ViewController> controller = std::make_shared<platform::ViewController>();
  std::shared_ptr<platform::ViewController> home;
};

class RecordingSchedulePanel : public services::ScheduleSidePanel {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return controller; }
  void setFunctionDelegate(std::weak_ptr<platform::ViewController> s) override { functionDelegate = std::move(s); }
  void setScheduleDelegate(std::weak_ptr<platform::ViewController> s) override { scheduleDelegate = std::move(s); }
  std::shared_ptr<platform::ViewController> controller = std::make_shared<platform::ViewController>();
  std::weak_ptr<platform::ViewController> functionDelegate, scheduleDelegate;
};

// A plain screen of another subsystem, telling its class name.
class NamedScreen : public platform::ViewController {
 public:
  explicit NamedScreen(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

class CentreFixture : public nimbra::test::ScreenFixture {
 protected:
  void beforeLogin() override;
  void SetUp() override;
  void TearDown() override;

  // Registers `factory` under `name` until the test ends.
  template <class Base>
  void registerFake(const std::string& name, std::function<std::shared_ptr<Base>()> factory) {
    platform::ClassRegistry::shared().registerFactory<Base>(name, std::move(factory));
    fakes_.push_back(name);
  }

  // The panel as the root of the window's navigation stack, its start
  // requests answered (header, quick-create bar and sign state).
  void openPanel();
  // Lets the virtual clock run (animations, presentation), the main queue
  // drained.
  static void advance(double seconds = 0.5);
  // Waits (real time) until the panel's requests have come back.
  static bool until(const std::function<bool()>& done, double timeout = 10.0) {
    return nimbra::test::waitFor(done, timeout);
  }
  static bool noRequestsOut();

  // The function area's button with `tag`, and its title text.
  platform::View::Ptr control(int tag) const;
  std::string countText(int rowTag) const;
  // A module entry of the login reply with this component.
  static Value moduleWith(const std::string& component, const std::string& module = "") {
    return Value{{"module", module.empty() ? component : module}, {"component", component}, {"label", "m" + component}};
  }
  std::string shownAlertTitle() const {
    auto alert = platform::AlertView::topAlert();
    return alert ? alert->title : std::string();
  }
  // Writes the PNG (kept when NIMBRA_RENDER_DIR is set).
  void renderScreen(const std::string& name) const;

  std::shared_ptr<RecordingDrawer> drawer = std::make_shared<RecordingDrawer>();
  std::shared_ptr<nimbra::test::RecordingMicroBlogRequests> blog =
      std::make_shared<nimbra::test::RecordingMicroBlogRequests>();
  std::vector<std::shared_ptr<RecordingServerPage>> pages;
  std::shared_ptr<RecordingChatPanel> chatPanel;
  std::shared_ptr<RecordingSchedulePanel> schedulePanel;

  std::shared_ptr<platform::NavigationController> navigation;
  std::shared_ptr<RightViewController> panel;

 private:
  std::vector<std::string> fakes_;
};

}  // namespace centretest
