#pragma once
// Buttons: a title label and an image view laid out side by side in the
// content rectangle, plus a background image, each chosen by control state
// (normal, highlighted, selected, disabled) with normal as the fallback.
#include <map>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
 public:
  explicit Button(const Rect& frame = Rect(), ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom);
  std::string className() const override { return "Button"; }

  ButtonType buttonType() const { return type_; }

  void setTitle(const std::optional<std::string>& title, unsigned state = ControlState::Normal);
  void setTitleColor(const std::optional<Color>& color, unsigned state = ControlState::Normal);
  void setTitleShadowColor(const std::optional<Color>& color, unsigned state = ControlState::Normal);
  void setImage(Image::Ptr image, unsigned state = ControlState::Normal);
  void setBackgroundImage(Image::Ptr image, unsigned state = ControlState::Normal);

  // The value for exactly `state`, falling back to the normal state's.
  std::optional<std::string> titleForState(unsigned state) const;
  Color titleColorForState(unsigned state) const;
  Image::Ptr imageForState(unsigned state) const;
  Image::Ptr backgroundImageForState(unsigned state) const;
  // The values for the current state.
  std::optional<std::string> currentTitle() const { return titleForState(state()); }
  Color currentTitleColor() const { return titleColorForState(state()); }
  Image::Ptr currentImage() const { return imageForState(state()); }
  Image::Ptr currentBackgroundImage() const { return backgroundImageForState(state()); }

  // Created on first use and kept as subviews.
  std::shared_ptr<Label> titleLabel();
  std::shared_ptr<ImageView> imageView();

  const EdgeInsets& contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(const EdgeInsets& i) { contentInsets_ = i; setNeedsLayout(); }
  const EdgeInsets& titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(const EdgeInsets& i) { titleInsets_ = i; setNeedsLayout(); }
  const EdgeInsets& imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(const EdgeInsets& i) { imageInsets_ = i; setNeedsLayout(); }
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool on) { adjustsImageWhenHighlighted_ = on; }
  bool showsTouchWhenHighlighted() const { return showsTouch_; }
  void setShowsTouchWhenHighlighted(bool on) { showsTouch_ = on; }

  // Layout hooks that subclasses override (as back buttons do).
  virtual Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
  virtual Rect contentRectForBounds(const Rect& bounds) const { return bounds.inset(contentInsets_); }
  virtual Rect titleRectForContentRect(const Rect& contentRect) const;
  virtual Rect imageRectForContentRect(const Rect& contentRect) const;

  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;
  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  void draw(Context& context, const Rect& rect) override;

 private:
  // Puts the current state's title, colours and image into the subviews.
  void refresh();
  Size titleSize() const;
  Size imageSizeIn(Size available) const;

  ButtonType type_;
  std::map<unsigned, std::optional<std::string>> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, Color> titleShadowColors_;
  std::map<unsigned, Image::Ptr> images_;
  std::map<unsigned, Image::Ptr> backgroundImages_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool showsTouch_ = false;
};

}  // namespace platform
