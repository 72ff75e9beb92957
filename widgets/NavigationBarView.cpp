#include "widgets/NavigationBarView.h"

#include "platform/ui/KeyPressable.h"
#include "widgets/BarLook.h"

namespace nimbra {

using platform::Point;
using platform::Rect;

namespace {

// The bar's two areas as a desktop's keys reach them: Return on the back
// label or the select area does what a tap there does.
void pressedByKey(platform::View& area, bool back) {
  auto bar = std::dynamic_pointer_cast<NavigationBarView>(area.superview());
  if (!bar) return;
  auto delegate = bar->delegate.lock();
  if (!delegate) return;
  if (back) {
    delegate->clickBackt();
    return;
  }
  delegate->clickSelect();
  delegate->changeSelectViewColorNomal();
}

class BackLabel : public platform::Label, public platform::KeyPressable {
 public:
  using platform::Label::Label;
  void keyPress() override { pressedByKey(*this, true); }
};

class SelectArea : public platform::View, public platform::KeyPressable {
 public:
  using platform::View::View;
  void keyPress() override { pressedByKey(*this, false); }
};

}  // namespace

NavigationBarView::NavigationBarView(const Rect& frame) : platform::View(frame) {
  double w = bounds().width(), h = bounds().height();
  setBackgroundColor(barlook::barBlue());

  backLabel = std::make_shared<BackLabel>(Rect(0, 0, kEndWidth, h));
  backLabel->setUserInteractionEnabled(true);
  backLabel->setBackgroundColor(platform::Color::clear());
  backLabel->setTextAlignment(platform::TextAlignment::Right);
  backLabel->setTextColor(platform::Color::white());
  backLabel->setFont(barlook::font(barlook::kBackTextSize));
  addSubview(backLabel);

  backView = std::make_shared<platform::ImageView>(Rect(10, (h - 16) / 2, 8.5, 16));
  backView->setImage(platform::Image::named("wexin_backn.png"));
  backLabel->addSubview(backView);

  titleLabel = std::make_shared<platform::Label>(Rect());
  titleLabel->setBackgroundColor(platform::Color::clear());
  titleLabel->setTextAlignment(platform::TextAlignment::Center);
  titleLabel->setTextColor(platform::Color::white());
  titleLabel->setFont(barlook::font(barlook::kNavigationBarViewTitleSize));
  addSubview(titleLabel);

  selectView = std::make_shared<SelectArea>(Rect(w - kEndWidth, 0, kEndWidth, h));
  addSubview(selectView);

  drawView = std::make_shared<platform::ImageView>(Rect(17, (h - 9) / 2, 12, 9));
  selectView->addSubview(drawView);
}

void NavigationBarView::changeBackLabelColorHighLight() {
  backView->setImage(platform::Image::named("wexin_backh.png"));
  backLabel->setTextColor(barlook::pressedText());
}

void NavigationBarView::changeBackLabelColorNomal() {
  backView->setImage(platform::Image::named("wexin_backn.png"));
  backLabel->setTextColor(platform::Color::white());
}

// Both areas are tested the way the bar always did: the x between the
// view's x origin and its width (the back label sits at the bar's origin,
// so this is its area) and between the select view's x origin and the bar's
// width, the y between the view's y origin and its height.
bool NavigationBarView::inBackLabel(Point p) const {
  Rect f = backLabel->frame();
  return p.x >= f.origin.x && p.x <= f.size.width && p.y >= f.origin.y && p.y <= f.size.height;
}

bool NavigationBarView::inSelectArea(Point p) const {
  Rect f = selectView->frame();
  return p.x >= f.origin.x && p.x <= bounds().width() && p.y >= f.origin.y && p.y <= f.size.height;
}

void NavigationBarView::touchesBegan(const platform::Touches& touches) {
  if (touches.empty()) return;
  Point p = touches.front().locationIn(this);
  if (inBackLabel(p)) changeBackLabelColorHighLight();
  if (inSelectArea(p)) {
    if (auto d = delegate.lock()) d->changeSelectViewColorHighLight();
  }
}

void NavigationBarView::touchesEnded(const platform::Touches& touches) {
  if (touches.empty()) return;
  // A screen may take the bar away in clickBackt (it goes back); the bar
  // stays alive until it has reset its looks.
  auto keep = weak_from_this().lock();
  Point p = touches.front().locationIn(this);
  bool back = inBackLabel(p), select = inSelectArea(p);
  if (back) {
    if (auto d = delegate.lock()) d->clickBackt();
  }
  if (select) {
    if (auto d = delegate.lock()) d->clickSelect();
  }
  changeBackLabelColorNomal();
  if (auto d = delegate.lock()) d->changeSelectViewColorNomal();
}

void NavigationBarView::touchesCancelled(const platform::Touches&) {
  changeBackLabelColorNomal();
  if (auto d = delegate.lock()) d->changeSelectViewColorNomal();
}

}  // namespace nimbra
