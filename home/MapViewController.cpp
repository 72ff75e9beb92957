/*
 * Shows the map with an address line under it and turns a confirm into a record for the opener.
 * The first fix centres the map; each region change then sends a point to the reverse geocoder,
 * whose answer or failure sets both the line and addressResolved_. mapRecord reads those two and
 * the coordinates at the moment of the confirm. Back and confirm both end in close, which stops
 * the map's and the location manager's updates.
 */
#include "home/MapViewController.h"

#include <cstdio>

#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"

namespace nimbra {

using platform::Color;
using platform::Image;
using platform::LocationCoordinate;
using platform::Rect;
using platform::Value;
using platform::View;

namespace {

// "%f" gives six decimals, so 31.5 becomes "31.500000".
std::string degrees(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// The y of the pin's top inside the map, at rest and at the top of its jump.
double pinRestY() { return (platform::Screen::height() - 172) / 2 - 11; }
// On a screen 568 high the pin rests at 198 - 11 = 187 and jumps to 198 - 26 = 172, 15 points up.
double pinJumpY() { return (platform::Screen::height() - 172) / 2 - 26; }

}  // namespace

MapViewController::MapViewController() = default;

MapViewController::~MapViewController() = default;

std::shared_ptr<MapViewController> MapViewController::self() {
  return std::static_pointer_cast<MapViewController>(shared_from_this());
}

void MapViewController::viewDidLoad() {
  startLocating();

  // Must come before the lines below, which use navView_ and mapView_.
  buildScreen();

  navView_->titleLabel->setText(platform::localizedString(type_ == kSignIn ? "Sign in" : "Sign out"));
  if (type_ == kChatPosition) {
    // Puts the lower edge of the 48-point images at the middle of the map's height: on a 568
    // screen base is 174 and 174 + 48 = 222, half of the map's 444.
    const double base = (platform::Screen::height() - 172) / 2 - 24;
    auto shadow = std::make_shared<platform::ImageView>(Rect(147, base, 48, 48));
    shadow->setImage(Image::named("located_3"));
    imageView1_ = std::make_shared<platform::ImageView>(Rect(147, base, 48, 48));
    imageView1_->setImage(Image::named("located_2"));
    imageView_ = std::make_shared<platform::ImageView>(Rect(141, pinRestY(), 40, 40));
    imageView_->setImage(Image::named("location"));
    for (const auto& v : {shadow, imageView1_, imageView_}) {
      // Lets touches on the images reach the map, so it can still be dragged under the pin.
      v->setUserInteractionEnabled(false);
      mapView_->addSubview(v);
    }
    navView_->titleLabel->setText(platform::localizedString("Location"));
  }
}

void MapViewController::buildScreen() {
  const double sh = platform::Screen::height();
  const double up = barShift();
  addBars();
  navView_->drawView->setImage(Image::named("sure_normal.png"));
  // The map ends where the bottom panel starts: with height 568 and up 0 it runs from 64 to 508,
  // and with up 20 both edges move to 488.
  addMap(Rect(0, 64 - up, 320, sh - 124), /*belowBar=*/false);
  addRecentreButton(Rect(5, sh - 186, 45, 45));

  bottom_ = std::make_shared<View>(Rect(0, sh - 60 - up, 320, 60));
  bottom_->setBackgroundColor(Color::white());
  auto heading = std::make_shared<platform::Label>(Rect(10, 5, 320, 30));
  heading->setText("[" + platform::localizedString("Location") + "]");
  heading->setFont(platform::Font::boldSystemFont(18));
  heading->setTextColor(Color::white(0.2));
  heading->setBackgroundColor(Color::clear());
  bottom_->addSubview(heading);
  label_ = std::make_shared<platform::Label>(Rect(10, 30, 320, 30));
  label_->setFont(platform::Font::systemFont(15));
  label_->setTextColor(Color::white(0.49));
  label_->setNumberOfLines(2);
  label_->setBackgroundColor(Color::clear());
  label_->setText(kNoAddress);
  bottom_->addSubview(label_);
  view()->addSubview(bottom_);

  // regionDidChange uses search_ without a check, so the geocoder has to be in place before the
  // map reports a region.
  search_ = platform::ReverseGeocoder::make();
  search_->setDelegate(std::static_pointer_cast<platform::ReverseGeocoderDelegate>(self()));
}

// ---------------------------------------------------------------------------
// Position and address

void MapViewController::didUpdateUserLocation(platform::MapView& map, const platform::MapUserLocation& location) {
  // The base stores the fix first, because moveToLocation centres on the stored one. Later fixes
  // only update it, so a map the user has dragged is not pulled back.
  MapScreen::didUpdateUserLocation(map, location);
  if (isFirst_ && userLocation_) {
    isFirst_ = false;
    moveToLocation();
  }
}

LocationCoordinate MapViewController::pinCoordinate() const {
  const platform::Rect b = mapView_->bounds();
  return mapView_->convertPointToCoordinate(platform::Point(b.midX(), b.midY()), mapView_.get());
}

// A chat asks about the point under the pin, so dragging the map changes the address. A sign asks
// about the device position wherever the map was dragged, and about (0, 0) before a fix.
void MapViewController::regionDidChange(platform::MapView&, bool) {
  LocationCoordinate asked{};
  if (type_ == kChatPosition) {
    animation();
    asked = pinCoordinate();
  } else if (type_ == kSignIn || type_ == kSignOut) {
    asked = userLocation_.value_or(LocationCoordinate{});
  }
  (void)search_->reverseGeoCode(asked, true);
}

void MapViewController::onGetReverseGeoCodeResult(platform::ReverseGeocoder&,
                                                  const std::optional<platform::ReverseGeoCodeResult>& result) {
  // No result leaves the line and addressResolved_ as they were.
  if (!result) return;
  std::string line = result->address;
  if (line.empty()) {
    const auto& parts = result->addressDetail;
    // Joined without separators, from the largest area to the smallest.
    line = parts.province + parts.city + parts.district + parts.township;
  }
  // The line shows even an answer that is not accepted below; addressResolved_ alone decides
  // whether mapRecord passes it on as "address".
  label_->setText(line);
  // For a sign, the answer for (0, 0), asked before the first fix, names no
  // place of the user's.
  const bool placeholder = (type_ == kSignIn || type_ == kSignOut) && result->location == LocationCoordinate{};
  addressResolved_ = !platform::trim(line).empty() && !placeholder;
}

void MapViewController::onGetReverseGeoCodeFailed(platform::ReverseGeocoder&, const platform::Error&) {
  label_->setText(platform::localizedString("Unknown reason,Error"));
  addressResolved_ = false;
}

void MapViewController::animation() {
  // The images exist only for a chat position. The way down starts in the completion of the way
  // up, whatever its flag says, so the pin returns to rest after 0.5 seconds in all. The captures
  // are weak because the screen may be gone by then.
  if (!imageView_ || !imageView1_) return;
  std::weak_ptr<platform::ImageView> pin = imageView_, base = imageView1_;
  platform::Animation::animate(
      kJumpSeconds,
      [pin, base] {
        if (auto p = pin.lock()) p->setFrame(Rect(p->frame().origin.x, pinJumpY(), 40, 40));
        if (auto b = base.lock()) b->setAlpha(0);
      },
      [pin, base](bool) {
        platform::Animation::animate(kJumpSeconds, [pin, base] {
          if (auto p = pin.lock()) p->setFrame(Rect(p->frame().origin.x, pinRestY(), 40, 40));
          if (auto b = base.lock()) b->setAlpha(1);
        });
      });
}

// ---------------------------------------------------------------------------
// Confirm and back

Value MapViewController::mapRecord() const {
  // Before the screen is built there is no label, and the title is the same blanks the label
  // starts with.
  const std::string line = label_ ? label_->text() : std::string(kNoAddress);
  if (type_ == kChatPosition) {
    const LocationCoordinate c = pinCoordinate();
    return Value{{"title", line}, {"latitude", degrees(c.latitude)}, {"longitude", degrees(c.longitude)}};
  }
  if (type_ == kSignIn || type_ == kSignOut) {
    const LocationCoordinate c = userLocation_.value_or(LocationCoordinate{});
    // The place a sign is recorded with is an address or nothing, never the
    // blanks of an unanswered line or the service's error text.
    const std::string address = addressResolved_ ? line : " ";
    return Value{{"title", line},
                 {"latitude", degrees(c.latitude)},
                 {"longitude", degrees(c.longitude)},
                 {"address", address}};
  }
  return nullptr;
}

void MapViewController::navClick() {
  if ((type_ == kSignIn || type_ == kSignOut) && !userLocation_) {
    // A sign from (0, 0) would be recorded at sea: wait for a fix.
    AlertView::alertWithMessage(platform::localizedString("Waiting for your position"));
    return;
  }
  // Taken before close, while the map that pinCoordinate converts through is still showing.
  const Value record = mapRecord();
  close();
  // The locked pointer keeps the opener alive until method_ returns. A type without a record
  // closes the screen and calls nothing.
  auto opener = delegate_.lock();
  if (record.is_null() || !opener || !method_) return;
  method_(record);
}

// Relies on viewDidLoad having run, since the map, the feed and the manager are used unchecked.
void MapViewController::close() {
  dismissViewController(true);
  mapView_->setShowsUserLocation(false);
  feed_->stop();
  locationManager_->stopUpdatingLocation();
}

void MapViewController::clickBackt() { close(); }

void MapViewController::clickSelect() { navClick(); }

void MapViewController::changeSelectViewColorHighLight() {
  navView_->drawView->setImage(Image::named("sure_pressed.png"));
}

void MapViewController::changeSelectViewColorNomal() { navView_->drawView->setImage(Image::named("sure_normal.png")); }

}  // namespace nimbra
