/*
 * Keeps titles, colours and images in maps keyed by control state, and copies the ones for the
 * current state into a label and an image view. Title, colour and image setters and state changes
 * end in refresh(), which does the copying and asks for layout; the background image is looked up
 * in draw() instead. layoutSubviews() then places image and title as one block. The subviews are
 * made on demand, once a title or image needs them.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"

namespace platform {

Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
  setOpaque(false);
}

std::shared_ptr<Button> Button::create(ButtonType type) {
  auto b = std::make_shared<Button>(Rect(), type);
  if (type == ButtonType::ContactAdd || type == ButtonType::InfoLight || type == ButtonType::InfoDark ||
      type == ButtonType::DetailDisclosure) {
    b->setFrame(Rect(0, 0, 22, 22));
  }
  return b;
}

std::shared_ptr<Label> Button::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    addSubview(titleLabel_);
    // Fills the new label from values stored earlier. refresh() reads the member and does not call
    // titleLabel(), so this cannot recurse.
    refresh();
  }
  return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    // The image sits below the title.
    insertSubview(imageView_, 0);
    refresh();
  }
  return imageView_;
}

namespace {
// Tries the exact state, then Selected if that bit is set, then Normal. With entries for 0 and 4,
// state 5 (highlighted and selected) gets entry 4, while state 3 (highlighted and disabled) gets
// entry 0. A stored null counts as found and ends the search. The pointer refers into the map, so
// it lasts as long as the entry.
template <class T>
const T* lookup(const std::map<unsigned, T>& map, unsigned state) {
  auto it = map.find(state);
  if (it != map.end()) return &it->second;
  // Highlighted while selected falls back to selected, then to normal.
  if (state & ControlState::Selected) {
    it = map.find(ControlState::Selected);
    if (it != map.end()) return &it->second;
  }
  it = map.find(ControlState::Normal);
  return it != map.end() ? &it->second : nullptr;
}
}  // namespace

void Button::setTitle(const std::optional<std::string>& title, unsigned state) {
  titles_[state] = title;
  // The title is stored first, so the refresh inside titleLabel() already sees it.
  if (title) titleLabel();
  refresh();
}

void Button::setTitleColor(const std::optional<Color>& color, unsigned state) {
  if (color) titleColors_[state] = *color;
  else titleColors_.erase(state);
  refresh();
}

void Button::setTitleShadowColor(const std::optional<Color>& color, unsigned state) {
  if (color) titleShadowColors_[state] = *color;
  else titleShadowColors_.erase(state);
  refresh();
}

void Button::setImage(Image::Ptr image, unsigned state) {
  images_[state] = std::move(image);
  // Tests the stored pointer, as the argument has been moved from.
  if (images_[state]) imageView();
  refresh();
}

void Button::setBackgroundImage(Image::Ptr image, unsigned state) {
  backgroundImages_[state] = std::move(image);
  setNeedsDisplay();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
  auto* t = lookup(titles_, state);
  return t ? *t : std::nullopt;
}

Color Button::titleColorForState(unsigned state) const {
  // A colour set for the normal state matches every state here, so the defaults below apply just
  // while no such entry exists.
  if (auto* c = lookup(titleColors_, state)) return *c;
  if (type_ == ButtonType::Custom) return Color::white();
  // System buttons take the tint colour; disabled ones turn grey.
  if (state & ControlState::Disabled) return Color::white(0.56);
  return tintColor();
}

Image::Ptr Button::imageForState(unsigned state) const {
  auto* i = lookup(images_, state);
  return i ? *i : nullptr;
}

Image::Ptr Button::backgroundImageForState(unsigned state) const {
  auto* i = lookup(backgroundImages_, state);
  return i ? *i : nullptr;
}

void Button::refresh() {
  unsigned s = state();
  if (titleLabel_) {
    auto title = titleForState(s);
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setHidden(!title || title->empty());
    titleLabel_->setTextColor(titleColorForState(s));
    if (auto* shadow = lookup(titleShadowColors_, s)) titleLabel_->setShadowColor(*shadow);
    // System buttons dim their title while pressed.
    titleLabel_->setAlpha(type_ != ButtonType::Custom && (s & ControlState::Highlighted) ? 0.2 : 1.0);
  }
  if (imageView_) {
    auto img = imageForState(s);
    imageView_->setImage(img);
    imageView_->setHidden(!img);
    bool dim = adjustsImageWhenHighlighted_ && (s & ControlState::Highlighted) && !lookup(images_, s);
    imageView_->setAlpha(dim ? 0.7 : 1.0);
  }
  setNeedsLayout();
  setNeedsDisplay();
}

void Button::setEnabled(bool enabled) {
  // The base call comes first because refresh() reads state(), which it changes.
  Control::setEnabled(enabled);
  refresh();
}

void Button::setSelected(bool selected) {
  Control::setSelected(selected);
  refresh();
}

void Button::setHighlighted(bool highlighted) {
  Control::setHighlighted(highlighted);
  refresh();
}

// Zero when there is nothing to show; otherwise rounded up so that the label's frame is not a
// fraction narrower than its text.
Size Button::titleSize() const {
  auto title = titleForState(state());
  if (!title || title->empty() || !titleLabel_) return Size();
  Size s = measureText(*title, titleLabel_->font());
  return Size(std::ceil(s.width), std::ceil(s.height));
}

// The smaller of the two ratios wins: a 100 by 50 image in 40 by 40 gets 0.4 and becomes 40 by 20.
// The factor starts at 1, so small images are not enlarged, and no room gives a zero size.
Size Button::imageSizeIn(Size available) const {
  auto img = imageForState(state());
  if (!img) return Size();
  Size s = img->size();
  // Images larger than the room shrink, keeping their proportions.
  double f = 1.0;
  if (available.width > 0 && s.width > available.width) f = std::min(f, available.width / s.width);
  if (available.height > 0 && s.height > available.height) f = std::min(f, available.height / s.height);
  if (available.width <= 0 || available.height <= 0) f = 0;
  return Size(s.width * f, s.height * f);
}

namespace {
double alignX(ContentHorizontalAlignment a, const Rect& area, double total) {
  switch (a) {
    case ContentHorizontalAlignment::Left: return area.minX();
    case ContentHorizontalAlignment::Right: return area.maxX() - total;
    default: return area.minX() + (area.width() - total) / 2;
  }
}
double alignY(ContentVerticalAlignment a, const Rect& area, double h) {
  switch (a) {
    case ContentVerticalAlignment::Top: return area.minY();
    case ContentVerticalAlignment::Bottom: return area.maxY() - h;
    // Fill has no case of its own and is centred like Center.
    default: return area.minY() + (area.height() - h) / 2;
  }
}
}  // namespace

// With centre alignment, a 20 wide image and a 50 wide title in 100 points without insets total
// 70, so the image starts at 15 and the title at 35. Keep the total in step with
// titleRectForContentRect(), or the two drift apart.
Rect Button::imageRectForContentRect(const Rect& content) const {
  Rect area = content.inset(imageInsets_);
  Size img = imageSizeIn(area.size);
  if (img.isZero()) return Rect(area.midX(), area.midY(), 0, 0);
  Size title = titleSize();
  double total = img.width + std::min(title.width, std::max(0.0, content.inset(titleInsets_).width() - img.width));
  if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill) return Rect(area.minX(), area.minY(), img.width, img.height);
  return Rect(alignX(contentHorizontalAlignment(), area, total), alignY(contentVerticalAlignment(), area, img.height),
              img.width, img.height);
}

Rect Button::titleRectForContentRect(const Rect& content) const {
  Rect area = content.inset(titleInsets_);
  Size title = titleSize();
  if (title.isZero()) return Rect(area.midX(), area.midY(), 0, 0);
  Size img = imageSizeIn(content.inset(imageInsets_).size);
  // The title gives way, not the image: in 60 points beside a 20 wide image it gets 40 at most.
  double width = std::min(title.width, std::max(0.0, area.width() - img.width));
  double total = img.width + width;
  double height = std::min(title.height, area.height());
  if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill)
    return Rect(area.minX() + img.width, alignY(contentVerticalAlignment(), area, height), area.width() - img.width, height);
  return Rect(alignX(contentHorizontalAlignment(), area, total) + img.width,
              alignY(contentVerticalAlignment(), area, height), width, height);
}

void Button::layoutSubviews() {
  Rect content = contentRectForBounds(bounds());
  if (imageView_) imageView_->setFrame(imageRectForContentRect(content));
  if (titleLabel_) titleLabel_->setFrame(titleRectForContentRect(content));
}

// Ignores the offered size and takes the image at its natural size. A 40 by 18 title and a 20 by
// 20 image give 60 by 20, raised to 30 high for a system button without insets.
Size Button::sizeThatFits(Size) const {
  Size title = titleSize();
  Size img = imageSizeIn(Size(1e6, 1e6));
  Size s(title.width + img.width, std::max(title.height, img.height));
  if (auto bg = backgroundImageForState(state())) {
    s.width = std::max(s.width, bg->size().width);
    s.height = std::max(s.height, bg->size().height);
  }
  s.width += contentInsets_.left + contentInsets_.right;
  s.height += contentInsets_.top + contentInsets_.bottom;
  if (type_ == ButtonType::System) s.height = std::max(s.height, 30.0);
  return s;
}

void Button::draw(Context& context, const Rect&) {
  if (auto bg = currentBackgroundImage()) {
    double alpha = adjustsImageWhenHighlighted_ && isHighlighted() && !lookup(backgroundImages_, state()) ? 0.7 : 1.0;
    bg->draw(context, backgroundRectForBounds(bounds()), alpha);
  }
}

}  // namespace platform
