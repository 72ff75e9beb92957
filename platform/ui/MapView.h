#pragma once
// A map drawn by our own code, without tiles from a network: a ground with
// a grid of latitude and longitude lines, the device's own position as a
// blue dot, and annotations placed where their coordinates fall.
//
// The map shows a region (centre and span in degrees) stretched over its
// bounds: longitude runs linearly across the width, latitude down the
// height. A finger dragged over the map moves the region with it. Every
// change of the region (a drag, or setRegion) is reported to the delegate
// once it has come to rest: at the next turn of the main loop, or, for an
// animated change, when the clock has passed kAnimationDuration.
//
// With showsUserLocation the map shows the device's own position as it is
// told of it: the device layer follows the position for the map
// (platform/device's MapLocationFeed, as the phone's map view did by
// itself) and hands each fix and failure to updateUserLocation() and
// failToLocateUser(). The map keeps the last fix in userLocation() and
// tells the delegate of every fix and failure while it shows the position.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Coordinate.h"
#include "platform/base/Result.h"
#include "platform/ui/View.h"

namespace platform {

struct CoordinateSpan {
  double latitudeDelta = 0;
  double longitudeDelta = 0;
  bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
  LocationCoordinate center;
  CoordinateSpan span;
  bool operator==(const CoordinateRegion&) const = default;
};

// Something placed on a map at a coordinate.
class MapAnnotation {
 public:
  virtual ~MapAnnotation() = default;
  virtual LocationCoordinate coordinate() const = 0;
};

// The device's own position as the map knows it: no location before the
// first fix.
class MapUserLocation : public MapAnnotation {
 public:
  LocationCoordinate coordinate() const override { return location.value_or(LocationCoordinate{}); }
  std::optional<LocationCoordinate> location;
  double timestamp = 0;
};

class MapView;

class MapViewDelegate {
 public:
  virtual ~MapViewDelegate() = default;
  virtual void regionWillChange(MapView& map, bool animated) {}
  virtual void regionDidChange(MapView& map, bool animated) {}
  virtual void didUpdateUserLocation(MapView& map, const MapUserLocation& userLocation) {}
  virtual void didFailToLocateUser(MapView& map, const Error& error) {}
  // The view that shows `annotation` (the user location included), or null
  // for the map's own (a blue dot for the user location, a red pin
  // otherwise). The map centres it on the annotation's point, moved by its
  // centre offset (setAnnotationCenterOffset).
  virtual View::Ptr viewForAnnotation(MapView& map, const std::shared_ptr<MapAnnotation>& annotation) {
    return nullptr;
  }
};

class MapView : public View {
 public:
  using Ptr = std::shared_ptr<MapView>;
  static constexpr double kAnimationDuration = 0.3;
  // The region of a new map: the whole of China.
  static constexpr CoordinateRegion kDefaultRegion{{35.0, 105.0}, {40.0, 60.0}};

  explicit MapView(const Rect& frame = Rect());
  ~MapView() override;
  std::string className() const override { return "MapView"; }

  void setDelegate(std::weak_ptr<MapViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }

  // ---- Region ----
  const CoordinateRegion& region() const { return region_; }
  // Spans are kept positive and within the globe (latitude up to 180,
  // longitude up to 360); a region with an invalid centre is ignored.
  void setRegion(const CoordinateRegion& region, bool animated);
  LocationCoordinate centerCoordinate() const { return region_.center; }
  void setCenterCoordinate(const LocationCoordinate& center, bool animated);
  // Drags move the region (on unless switched off).
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool on) { scrollEnabled_ = on; }

  // Point of `coordinate` in `view`'s coordinates (this map's when null),
  // and the coordinate under a point of `view`.
  Point convertCoordinateToPoint(const LocationCoordinate& coordinate, const View* toView = nullptr) const;
  LocationCoordinate convertPointToCoordinate(Point point, const View* fromView = nullptr) const;

  // ---- The device's own position ----
  bool showsUserLocation() const { return showsUserLocation_; }
  // Off: the position is forgotten and its mark goes.
  void setShowsUserLocation(bool on);
  // A fix of the device (ignored while the position is not shown).
  void updateUserLocation(const LocationCoordinate& coordinate);
  // Positioning failed (heard while the position is shown).
  void failToLocateUser(const Error& error);
  // The position may not be had any more: its mark goes until a new fix.
  void clearUserLocation();
  const std::shared_ptr<MapUserLocation>& userLocation() const { return userLocation_; }
  // A fix is known and lies inside the shown region.
  bool isUserLocationVisible() const;

  // ---- Annotations ----
  void addAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
  void removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
  const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }
  // The view placed for `annotation` (null while it has none: the user
  // location before its first fix).
  View::Ptr viewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation) const;
  void setAnnotationCenterOffset(const std::shared_ptr<MapAnnotation>& annotation, Point offset);

  // ---- View ----
  void layoutSubviews() override;
  void draw(Context& context, const Rect& rect) override;
  void touchesBegan(const Touches& touches) override;
  void touchesMoved(const Touches& touches) override;
  void touchesEnded(const Touches& touches) override;
  void touchesCancelled(const Touches& touches) override;

  // The distance between grid lines, in degrees, for the shown span: a
  // 1, 2 or 5 times a power of ten that puts lines about 50 points apart.
  static double gridStep(double degrees, double points);

 private:
  void regionChanged(bool animated);
  void placeAnnotationView(const std::shared_ptr<MapAnnotation>& annotation);
  View::Ptr makeAnnotationView(const std::shared_ptr<MapAnnotation>& annotation);
  void endDrag();

  std::weak_ptr<MapViewDelegate> delegate_;
  CoordinateRegion region_ = kDefaultRegion;
  bool scrollEnabled_ = true;
  bool showsUserLocation_ = false;
  std::shared_ptr<MapUserLocation> userLocation_ = std::make_shared<MapUserLocation>();
  std::vector<std::shared_ptr<MapAnnotation>> annotations_;
  std::map<const MapAnnotation*, View::Ptr> annotationViews_;
  std::map<const MapAnnotation*, Point> centerOffsets_;
  uint64_t pendingChange_ = 0;
  // Drag state.
  bool touching_ = false;
  bool dragging_ = false;
  Point touchStart_;
  CoordinateRegion regionAtTouch_;
};

}  // namespace platform
