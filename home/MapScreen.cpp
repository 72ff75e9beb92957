/*
 * Builds the parts of a map screen and keeps the device position the map reports. startLocating
 * has the platform locate the device, while the map hands its fixes to didUpdateUserLocation,
 * which stores the latest one for moveToLocation to centre on. The parts depend on each other:
 * addBars comes before an addMap below the bar, and addMap before addRecentreButton, whose button
 * is a subview of the map.
 */
#include "home/MapScreen.h"

#include "platform/base/Device.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Color;
using platform::Image;
using platform::Rect;

MapScreen::~MapScreen() {
  if (locationManager_) locationManager_->stopUpdatingLocation();
}

void MapScreen::startLocating() {
  locationManager_ = platform::LocationManager::make();
  // On iOS this request exists from system 8 on, so a version of 8.1 asks and 7.1 goes straight to
  // updating.
  if (platform::doubleValue(platform::Device::systemVersion()) >= 7.9) locationManager_->requestAlwaysAuthorization();
  locationManager_->startUpdatingLocation();
}

double MapScreen::barShift() { return platform::Screen::systemMajorVersion() >= 7 ? 0 : 20; }

void MapScreen::addBars() {
  const double sw = platform::Screen::width();
  const double up = barShift();
  view()->setBackgroundColor(Color::white());
  if (up == 0) {
    auto strip = std::make_shared<platform::View>(Rect(0, 0, sw, 20));
    strip->setBackgroundColor(Color::rgb255(1, 122, 253));
    view()->addSubview(strip);
  }
  // With the strip drawn (up is 0) the bar starts at y 20, right under it; with up at 20 it starts
  // at 0.
  navView_ = std::make_shared<NavigationBarView>(Rect(0, 20 - up, sw, 44));
  navView_->delegate = std::static_pointer_cast<NavigationBarViewDelegate>(
      std::static_pointer_cast<MapScreen>(shared_from_this()));
  navView_->backLabel->setText(platform::localizedString("Back"));
  navView_->drawView->setFrame(Rect(11, 10, 24, 24));
  navView_->titleLabel->setFrame(Rect(47, 0, sw - 94, 44));
  view()->addSubview(navView_);
}

void MapScreen::addMap(const Rect& frame, bool belowBar) {
  mapView_ = std::make_shared<platform::MapView>(frame);
  mapView_->setDelegate(
      std::static_pointer_cast<platform::MapViewDelegate>(std::static_pointer_cast<MapScreen>(shared_from_this())));
  mapView_->setShowsUserLocation(true);
  feed_ = platform::MapLocationFeed::follow(mapView_);
  if (belowBar) view()->insertSubviewBelow(mapView_, navView_);
  else view()->addSubview(mapView_);
}

void MapScreen::addRecentreButton(const Rect& frame) {
  btn_ = std::make_shared<platform::Button>(frame);
  btn_->setBackgroundImage(Image::named("location_back_icon"));
  // The screen owns actions_, so a strong capture here would be a cycle that keeps the screen
  // alive and its destructor from stopping the location manager.
  std::weak_ptr<MapScreen> weak = std::static_pointer_cast<MapScreen>(shared_from_this());
  actions_.push_back(btn_->addTarget(
      [weak](platform::Control&) {
        if (auto screen = weak.lock()) screen->btnClick();
      },
      platform::ControlEvent::TouchUpInside));
  mapView_->addSubview(btn_);
}

void MapScreen::moveToLocation() {
  // Past this check btn_ is used without a test, so the button must exist before a stored fix is
  // centred on.
  if (!userLocation_) return;
  mapView_->setRegion(platform::CoordinateRegion{*userLocation_, {kSpan, kSpan}}, true);
  btn_->setBackgroundImage(Image::named("location_blue_icon"));
}

void MapScreen::didUpdateUserLocation(platform::MapView&, const platform::MapUserLocation& location) {
  userLocation_ = location.location;
}

void MapScreen::touchesEnded(const platform::Touches&) { btn_->setBackgroundImage(Image::named("location_back_icon")); }

void MapScreen::touchesCancelled(const platform::Touches&) {
  btn_->setBackgroundImage(Image::named("location_back_icon"));
}

}  // namespace nimbra
