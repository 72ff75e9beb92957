#pragma once
// The position map: the device's own position on a map, its address from
// the reverse-geocoding service, and a confirm that hands a map record back
// to the screen that opened it.
//
// Three uses, by `type`: 1 sign in and 3 sign out (opened by the personal
// centre; the record carries the device position and "address"), 2 a
// position to send in a chat (the point under the fixed pin in the middle
// of the map counts; no "address"). Any other type asks the address of
// (0, 0) and delivers nothing.
//
// The map record (texts): "title" (the address line as shown), "latitude"
// and "longitude" ("%f"), and for types 1 and 3 "address": the resolved
// address, or " " while the address is unknown (not asked yet, empty, or
// the service failed): a sign never carries an error text as its place.
// Signing needs a position: confirming types 1 and 3 before the device has
// a fix keeps the screen open and says so, so no sign is ever sent from
// (0, 0).
//
// The bars, the map and its re-centre button are those of every map screen
// (MapScreen).
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "home/MapScreen.h"
#include "platform/base/Value.h"
#include "platform/device/ReverseGeocoder.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

namespace nimbra {

class MapViewController : public MapScreen, public platform::ReverseGeocoderDelegate {
 public:
  static constexpr int kSignIn = 1;
  static constexpr int kChatPosition = 2;
  static constexpr int kSignOut = 3;
  // The address line before the first answer.
  static constexpr const char* kNoAddress = "          ";
  // The pin's jump: each half this long.
  static constexpr double kJumpSeconds = 0.25;

  MapViewController();
  ~MapViewController() override;
  std::string className() const override { return "MapViewController"; }

  // Set by the opener before presenting the screen.
  void setType(int type) { type_ = type; }
  int type() const { return type_; }
  // The opener (not kept alive) and what to call on it with the record; the
  // record goes nowhere once the opener has gone.
  void setDelegate(std::weak_ptr<void> delegate) { delegate_ = std::move(delegate); }
  void setMethod(std::function<void(const platform::Value& record)> method) { method_ = std::move(method); }

  void viewDidLoad() override;

  // Confirm: the record to the opener, and the screen closes.
  void navClick();

  // ---- NavigationBarViewDelegate ----
  void clickBackt() override;
  void clickSelect() override;
  void changeSelectViewColorHighLight() override;
  void changeSelectViewColorNomal() override;

  // ---- MapViewDelegate ----
  // The first fix centres the map on it.
  void didUpdateUserLocation(platform::MapView& map, const platform::MapUserLocation& location) override;
  void regionDidChange(platform::MapView& map, bool animated) override;

  // ---- ReverseGeocoderDelegate ----
  void onGetReverseGeoCodeResult(platform::ReverseGeocoder& geocoder,
                                 const std::optional<platform::ReverseGeoCodeResult>& result) override;
  void onGetReverseGeoCodeFailed(platform::ReverseGeocoder& geocoder, const platform::Error& error) override;

  // The record a confirm would deliver now (null for a type without one).
  platform::Value mapRecord() const;

  // ---- Parts, for tests ----
  std::shared_ptr<platform::ImageView> imageView() const { return imageView_; }
  std::shared_ptr<platform::ImageView> imageView1() const { return imageView1_; }
  std::shared_ptr<platform::Label> label() const { return label_; }
  std::shared_ptr<platform::ReverseGeocoder> search() const { return search_; }
  // The point the type-2 pin marks: the centre of the map's own area.
  platform::LocationCoordinate pinCoordinate() const;

 private:
  std::shared_ptr<MapViewController> self();
  void buildScreen();
  void animation();
  void close();

  bool isFirst_ = true;
  std::shared_ptr<platform::ImageView> imageView_;   // the pin "location"
  std::shared_ptr<platform::ImageView> imageView1_;  // its base "located_2"
  platform::View::Ptr bottom_;
  std::shared_ptr<platform::Label> label_;
  std::shared_ptr<platform::ReverseGeocoder> search_;
  bool addressResolved_ = false;
  int type_ = 0;
  std::weak_ptr<void> delegate_;
  std::function<void(const platform::Value&)> method_;
};

}  // namespace nimbra
