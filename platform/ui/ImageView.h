#pragma once
// A view showing an image placed by its content mode, or cycling through
// animation frames on the clock.
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace platform {

class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(const Rect& frame);
  explicit ImageView(Image::Ptr image);  // sized to the image
  std::string className() const override { return "ImageView"; }

  const Image::Ptr& image() const { return image_; }
  void setImage(Image::Ptr image);
  const Image::Ptr& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(Image::Ptr image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool on);

  // Frames shown in turn while animating; the duration defaults to 1/30 s
  // per frame.
  const std::vector<Image::Ptr>& animationImages() const { return animationImages_; }
  void setAnimationImages(std::vector<Image::Ptr> images);
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
  int animationRepeatCount() const { return repeatCount_; }  // 0: forever
  void setAnimationRepeatCount(int n) { repeatCount_ = n; }
  void startAnimating();
  void stopAnimating();
  // False again once a limited repeat count has run out.
  bool isAnimating() const;
  // The image drawn now: the animation frame for the clock's time while
  // animating, else the (highlighted) image.
  Image::Ptr displayedImage() const;

  // The work that will set this view's picture (a download, say). Setting
  // another ends the one before, and it ends with the view, so a view is
  // only ever written to by the last load started into it.
  void setImageLoad(Subscription load) { imageLoad_ = std::move(load); }
  void endImageLoad() { imageLoad_.cancel(); }

  Size sizeThatFits(Size) const override;
  // Where an image of `imageSize` lands in `bounds` under the content mode.
  static Rect imageRect(ContentMode mode, const Rect& bounds, Size imageSize);
  void draw(Context& context, const Rect& rect) override;

 private:
  double totalDuration() const;
  Image::Ptr image_;
  Image::Ptr highlightedImage_;
  bool highlighted_ = false;
  std::vector<Image::Ptr> animationImages_;
  double animationDuration_ = 0;
  int repeatCount_ = 0;
  bool animating_ = false;
  double animationStart_ = 0;
  Subscription imageLoad_;
};

}  // namespace platform
