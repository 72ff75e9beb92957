#pragma once
// A review over the whole 320 × 568 window, opened the way the process
// screen opens it (frame, delegate, showView, a picture, read state), with
// a host that gives a blue title bar, and pictures drawn for the tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "handwriting/ReviewView.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Render.h"
#include "tests/handwriting/LayerFixture.h"
#include "tests/support/WindowFixture.h"

namespace nimbra::test {

class TitleBarHost : public services::ReviewViewDelegate {
 public:
  std::shared_ptr<platform::View> titleViewForReviewView() override {
    ++asked;
    auto bar = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 44));
    bar->setBackgroundColor(platform::Color::rgb255(1, 122, 253));
    return bar;
  }
  void reviewViewModeChanged(bool editing) override { modes.push_back(editing); }
  int asked = 0;
  // Each mode the review said it was in, in order (true: editing).
  std::vector<bool> modes;
};

// A page of a form: a light sheet with a heading bar, ruled lines and a
// few coloured boxes, `width` × `height` pixels, as PNG bytes.
inline std::string formPicture(double width = 640, double height = 900) {
  using namespace platform;
  auto c = Context::bitmap(Size(width, height), 1.0, true);
  c->setFillColor(Color::rgb255(250, 248, 240));
  c->fillRect(Rect(0, 0, width, height));
  c->setFillColor(Color::rgb255(40, 90, 160));
  c->fillRect(Rect(0, 0, width, 70));
  c->setStrokeColor(Color::rgb255(180, 180, 190));
  c->setLineWidth(2);
  for (double y = 120; y < height - 20; y += 60) c->strokeLineSegments({Point(30, y), Point(width - 30, y)});
  c->setFillColor(Color::rgb255(230, 160, 60));
  c->fillRect(Rect(40, 140, 160, 90));
  c->setFillColor(Color::rgb255(90, 170, 110));
  c->fillEllipseIn(Rect(width - 220, 300, 160, 160));
  return c->makeImage()->pngData();
}

class ReviewFixture : public WindowFixture {
 protected:
  static constexpr double kPadTop = 363;

  void SetUp() override {
    WindowFixture::SetUp();
    open(formPicture());
  }

  void open(const std::string& picture) {
    if (review) review->removeFromSuperview();
    review = handwriting::ReviewView::initWithFrame();
    review->setFrame(platform::Rect(0, 0, 320, 568));
    host = std::make_shared<TitleBarHost>();
    review->setDelegate(host);
    window->addSubview(review);
    review->showView();
    review->loadImage(picture);
    review->setRPState(1);
  }

  // Lets the panels' 0.2 s slide end.
  void settle() { driver.wait(0.3); }
  void press(int tag) { driver.tap(review->bottomView()->viewWithTag(tag)); }
  void pressMode() { driver.tap(review->editButton()); }
  // A stroke on the page, in window points.
  void stroke(platform::Point from, platform::Point to) { driver.drag(from, to, 0.3, 10); }

  std::shared_ptr<handwriting::ReviewView> review;
  std::shared_ptr<TitleBarHost> host;
};

}  // namespace nimbra::test
