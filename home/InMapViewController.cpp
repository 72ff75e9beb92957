#include "home/InMapViewController.h"

#include "home/MyAnnotation.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Color;
using platform::Image;
using platform::LocationCoordinate;
using platform::Rect;
using platform::View;

namespace {

std::shared_ptr<platform::ImageView> imageView(const Rect& frame, Image::Ptr image) {
  auto v = std::make_shared<platform::ImageView>(frame);
  v->setImage(std::move(image));
  v->setUserInteractionEnabled(false);
  return v;
}

}  // namespace

InMapViewController::InMapViewController(std::string title, float latitude, float longitude)
    : latitude_(latitude), longitude_(longitude), title_(std::move(title)) {}

InMapViewController::~InMapViewController() = default;

std::shared_ptr<InMapViewController> InMapViewController::self() {
  return std::static_pointer_cast<InMapViewController>(shared_from_this());
}

void InMapViewController::viewDidLoad() {
  startLocating();

  const double sh = platform::Screen::height();
  addBars();
  navView_->drawView->setHidden(true);
  navView_->titleLabel->setText(platform::localizedString("Location"));
  addMap(Rect(0, 64 - barShift(), 320, sh - 20), /*belowBar=*/true);

  // The position as the opener gave it, in single precision.
  const LocationCoordinate given{static_cast<double>(latitude_), static_cast<double>(longitude_)};
  mapView_->setRegion(platform::CoordinateRegion{given, {kSpan, kSpan}}, true);

  addRecentreButton(Rect(5, sh - 127, 45, 45));
  std::weak_ptr<InMapViewController> weak = self();

  // A tap on the map hides the bubble; taps on the pin are the pin's.
  auto mapTap = platform::TapGestureRecognizer::make([weak](platform::GestureRecognizer&) {
    if (auto screen = weak.lock()) screen->allTgrTouch();
  });
  mapTap->cancelsTouchesInView = false;
  mapTap->shouldReceiveTouch = [weak](platform::GestureRecognizer&, const platform::Touch& touch) {
    auto screen = weak.lock();
    auto touched = touch.view.lock();
    if (!screen || !touched) return true;
    return !(screen->pinView_ && touched->isDescendantOf(screen->pinView_.get())) &&
           !touched->isDescendantOf(screen->btn_.get());
  };
  platform::addGestureRecognizer(mapView_, mapTap);

  annotation_ = std::make_shared<MyAnnotation>(given);
  mapView_->addAnnotation(annotation_);
}

View::Ptr InMapViewController::viewForAnnotation(platform::MapView&,
                                                 const std::shared_ptr<platform::MapAnnotation>& annotation) {
  if (annotation == mapView_->userLocation()) {
    auto mark = std::make_shared<View>(Rect(0, 0, 20, 20));
    mark->addSubview(imageView(Rect(0, 0, 20, 20), Image::named("inlocation")));
    mark->setUserInteractionEnabled(false);
    return mark;
  }
  if (annotation != annotation_) return nullptr;

  pinView_ = std::make_shared<View>(Rect(0, 0, 40, 40));
  pinView_->addSubview(imageView(Rect(0, 0, 40, 40), Image::named("location")));

  view_ = std::make_shared<View>(Rect(10, -58, 272, 60));
  view_->setUserInteractionEnabled(false);
  auto left = Image::named("located_dialogue_1");
  auto right = Image::named("located_dialogue_3");
  view_->addSubview(imageView(Rect(-127, 0, 127, 60), left ? left->resizable(platform::EdgeInsets(0, 12, 0, 0)) : nullptr));
  view_->addSubview(imageView(Rect(0, 0, 18, 60), Image::named("located_dialogue_2")));
  view_->addSubview(imageView(Rect(18, 0, 127, 60), right ? right->resizable(platform::EdgeInsets(0, 0, 0, 12)) : nullptr));
  bubbleLabel_ = std::make_shared<platform::Label>(Rect(-115, 0, 256, 43));
  bubbleLabel_->setText(title_);
  bubbleLabel_->setNumberOfLines(2);
  bubbleLabel_->setFont(platform::Font::systemFont(13));
  bubbleLabel_->setTextColor(Color::white());
  bubbleLabel_->setBackgroundColor(Color::clear());
  view_->addSubview(bubbleLabel_);
  pinView_->addSubview(view_);

  std::weak_ptr<InMapViewController> weak = self();
  auto pinTap = platform::TapGestureRecognizer::make([weak](platform::GestureRecognizer&) {
    if (auto screen = weak.lock()) screen->tgrTouch();
  });
  platform::addGestureRecognizer(pinView_, pinTap);
  return pinView_;
}

void InMapViewController::tgrTouch() {
  std::weak_ptr<View> bubble = view_;
  platform::Animation::animate(kFadeSeconds, [bubble] {
    if (auto b = bubble.lock()) b->setAlpha(1);
  });
}

void InMapViewController::allTgrTouch() {
  std::weak_ptr<View> bubble = view_;
  platform::Animation::animate(kFadeSeconds, [bubble] {
    if (auto b = bubble.lock()) b->setAlpha(0);
  });
}

void InMapViewController::clickBackt() {
  dismissViewController(true);
  mapView_->setUserInteractionEnabled(false);
}

}  // namespace nimbra
