#pragma once
// The handwriting palette against the in-process demo server: the demo
// user logged in, a screen on a white 320 × 568 window that presents the
// palette for an opener of each kind (a recording services::PaletteDelegate
// standing in for the page, the main screen, the approval panel and the
// conversation), the notices of the bus recorded in order, and a finger.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "handwriting/DYPaletteViewController.h"
#include "home/services/Handwriting.h"
#include "home/services/Home.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/DemoServerFixture.h"

namespace nimbra::test {

inline std::string tr(const std::string& key) { return platform::localizedString(key); }

// Where the PNGs a test keeps go: NIMBRA_RENDER_DIR, else the sandbox.
inline std::string renderPath(const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  return platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
}

// An opener of the palette: what it hears, in order.
class RecordingOpener : public services::PaletteDelegate {
 public:
  explicit RecordingOpener(services::PaletteOpener kind) : kind_(kind) {}
  void processDataFinished(const std::string& reply) override {
    EXPECT_TRUE(platform::isMainThread());
    replies.push_back(reply);
  }
  void show(const std::shared_ptr<platform::Image>& image) override {
    EXPECT_TRUE(platform::isMainThread());
    pictures.push_back(image);
  }
  services::PaletteOpener paletteOpener() const override { return kind_; }
  void keepPaletteState(const platform::Value& state) override { states.push_back(state); }

  std::vector<std::string> replies;
  std::vector<std::shared_ptr<platform::Image>> pictures;
  std::vector<platform::Value> states;

 private:
  services::PaletteOpener kind_;
};

// The notices of the bus that the palette's openers listen to.
struct Notice {
  std::string name;
  platform::Value info;
};

class PaletteFixture : public DemoServerFixture {
 protected:
  using Palette = handwriting::DYPaletteViewController;

  void SetUp() override {
    DemoServerFixture::SetUp();
    loginToDemo();
    window = platform::Window::make();
    window->setBackgroundColor(platform::Color::white());
    window->makeKeyAndVisible();
    host = std::make_shared<platform::ViewController>();
    window->setRootViewController(host);
    driver = platform::TouchDriver(window);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {"showLoading", "showLoadingView", "hideLoading", "hideLoadingView", "processPalette",
                             "processPaletteView", "paletteVCForOld"}) {
      observers.push_back(center.observe(name, [this](const platform::Notification& n) {
        notices.push_back({n.name, n.userInfo});
      }));
    }
  }

  void TearDown() override {
    platform::Animation::finishAll();
    for (auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    DemoServerFixture::TearDown();
  }

  // A palette opened by `opener` as the openers open it: the state first,
  // then presented over the screen.
  std::shared_ptr<Palette> open(const std::shared_ptr<RecordingOpener>& opener, bool whiteboard = false,
                                const std::function<void(Palette&)>& before = nullptr) {
    auto palette = std::make_shared<Palette>();
    palette->setDelegate(opener);
    palette->setIsShowPaletteView(whiteboard);
    if (before) before(*palette);
    EXPECT_TRUE(host->presentViewController(palette, true));
    pass();
    return palette;
  }

  static std::shared_ptr<RecordingOpener> opener(services::PaletteOpener kind) {
    return std::make_shared<RecordingOpener>(kind);
  }

  static void setStyle(const std::string& style) {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    if (style.empty()) (void)defaults.removeObjectForKey(services::kStyleDefaultsKey);
    else (void)defaults.setString(style, services::kStyleDefaultsKey);
  }

  // Lets animations end and the main queue run.
  static void pass(double seconds = 0.5) {
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
  }

  // Presses a button of a bar as a finger does.
  void press(const std::shared_ptr<DYPaletteToolView>& bar, int tag) {
    std::shared_ptr<platform::View> button;
    for (const auto& sub : bar->subviews())
      if (sub->tag() == tag && std::dynamic_pointer_cast<platform::Button>(sub)) button = sub;
    ASSERT_TRUE(button) << "no button " << tag;
    driver.tap(button);
  }

  // A stroke on `layer` (its own coordinates).
  void stroke(const std::shared_ptr<handwriting::DYLiteView>& layer, platform::Point from, platform::Point to) {
    const auto a = layer->convertPoint(from, nullptr), b = layer->convertPoint(to, nullptr);
    driver.drag(a, b, 0.2, 8);
  }

  // A word on the writing pad: a cross, then the second that ends it.
  void writeWord(const Palette& palette) {
    stroke(palette.liteView(), platform::Point(60, 60), platform::Point(240, 240));
    stroke(palette.liteView(), platform::Point(240, 60), platform::Point(60, 240));
    platform::Clock::advance(1.05);
  }

  // Waits until the server has answered and the client has done with it.
  static bool quiet() { return waitUntilQuiet(); }

  std::vector<std::string> noticeNames() const {
    std::vector<std::string> names;
    for (const auto& n : notices) names.push_back(n.name);
    return names;
  }

  platform::Window::Ptr window;
  std::shared_ptr<platform::ViewController> host;
  platform::TouchDriver driver;
  std::vector<Notice> notices;
  std::vector<platform::Subscription> observers;
};

}  // namespace nimbra::test
