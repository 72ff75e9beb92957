#pragma once
// Views that turn ended touches into single, double and triple taps for a
// delegate: an image view (the picture of a zoomable page) and a plain view
// (its black background, which reports no double taps). Both pass the
// touches on to their next responder afterwards.
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace nimbra {

class UIImageViewTap;
class UIViewTap;

class UIImageViewTapDelegate {
 public:
  virtual ~UIImageViewTapDelegate() = default;
  virtual void imageViewSingleTapDetected(UIImageViewTap& view, const platform::Touch& touch) {}
  virtual void imageViewDoubleTapDetected(UIImageViewTap& view, const platform::Touch& touch) {}
  virtual void imageViewTripleTapDetected(UIImageViewTap& view, const platform::Touch& touch) {}
};

class UIViewTapDelegate {
 public:
  virtual ~UIViewTapDelegate() = default;
  virtual void viewSingleTapDetected(UIViewTap& view, const platform::Touch& touch) {}
  virtual void viewDoubleTapDetected(UIViewTap& view, const platform::Touch& touch) {}
  virtual void viewTripleTapDetected(UIViewTap& view, const platform::Touch& touch) {}
};

class UIImageViewTap : public platform::ImageView {
 public:
  explicit UIImageViewTap(const platform::Rect& frame = platform::Rect());
  explicit UIImageViewTap(platform::Image::Ptr image, platform::Image::Ptr highlightedImage = nullptr);
  std::string className() const override { return "UIImageViewTap"; }

  std::weak_ptr<UIImageViewTapDelegate> tapDelegate;

  void touchesEnded(const platform::Touches& touches) override;
  void handleSingleTap(const platform::Touch& touch);
  void handleDoubleTap(const platform::Touch& touch);
  void handleTripleTap(const platform::Touch& touch);
};

class UIViewTap : public platform::View {
 public:
  explicit UIViewTap(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "UIViewTap"; }

  std::weak_ptr<UIViewTapDelegate> tapDelegate;

  void touchesEnded(const platform::Touches& touches) override;
  void handleSingleTap(const platform::Touch& touch);
  void handleDoubleTap(const platform::Touch& touch);
  void handleTripleTap(const platform::Touch& touch);
};

}  // namespace nimbra
