#pragma once
// A stroke layer of 320 × 400 points at (0, 60) on a white 320 × 568
// window, with a host that records what the layer tells it, a finger (the
// touch driver, on the virtual clock) and the layer's own pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "handwriting/DYLiteView.h"
#include "platform/base/Files.h"
#include "platform/ui/Render.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowFixture.h"

namespace nimbra::test {

// The palette or review screen as the layer sees it.
class RecordingLayerHost : public handwriting::DYLiteViewDelegate {
 public:
  void hideSetView() override { ++hides; }
  void getPath(const std::shared_ptr<handwriting::DYPathModel>& word) override {
    words.push_back(word);
    if (onWord) onWord(word);
  }
  int hides = 0;
  std::vector<std::shared_ptr<handwriting::DYPathModel>> words;
  std::function<void(const std::shared_ptr<handwriting::DYPathModel>&)> onWord;
};

// Where the PNGs a test keeps go: NIMBRA_RENDER_DIR, else the sandbox.
inline std::string renderPath(const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  return platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
}

inline bool near(platform::RGBA8 p, int r, int g, int b, int tol = 40) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

class LayerFixture : public WindowFixture {
 protected:
  static constexpr double kTop = 60;

  void SetUp() override {
    WindowFixture::SetUp();
    layer = handwriting::DYLiteView::initWithFrame(platform::Rect(0, kTop, 320, 400));
    host = std::make_shared<RecordingLayerHost>();
    layer->delegate = host;
    window->addSubview(layer);
  }

  // A stroke in the layer's coordinates.
  void stroke(platform::Point from, platform::Point to, double seconds = 0.3) {
    driver.drag(at(from), at(to), seconds, 10);
  }
  void strokeThrough(const std::vector<platform::Point>& points, double seconds = 0.3) {
    std::vector<platform::Point> inWindow;
    for (auto p : points) inWindow.push_back(at(p));
    driver.drag(inWindow, seconds, 6);
  }
  void tap(platform::Point p) { driver.tapAt(at(p)); }
  static platform::Point at(platform::Point p) { return platform::Point(p.x, p.y + kTop); }

  // The layer alone, at one pixel a point (transparent where nothing is).
  platform::Image::Ptr pixels() const { return platform::renderToImage(*layer, 1.0); }
  static platform::RGBA8 pixel(const platform::Image::Ptr& image, double x, double y) {
    return image->pixel(static_cast<int>(x), static_cast<int>(y));
  }

  std::shared_ptr<handwriting::DYLiteView> layer;
  std::shared_ptr<RecordingLayerHost> host;
};

}  // namespace nimbra::test
