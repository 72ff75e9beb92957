/*
 * Shows a coordinate region as a plain ground with grid lines and keeps annotation views at their
 * places on it. Both setRegion and a drag change region_, then lay out at once, which moves the
 * marks through convertCoordinateToPoint, and finish in regionChanged, which tells the delegate
 * after a delay. Annotation views and their offsets are kept in maps keyed by the annotation's raw
 * pointer; the user location shares the same placement path but is not in annotations_.
 */
#include "platform/ui/MapView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"

namespace platform {

namespace {

const Color kGround = Color::rgb255(242, 239, 233);
const Color kMinorLine = Color::rgb255(226, 221, 211);
const Color kMajorLine = Color::rgb255(208, 201, 188);
const Color kUserBlue = Color::rgb255(0, 122, 255);
const Color kPinRed = Color::rgb255(214, 56, 48);

// A drag starts once the finger has moved this far (points).
constexpr double kDragSlop = 4;

// The map's own mark of the device position: a blue dot in a white ring
// with a pale halo.
class UserLocationDot : public View {
 public:
  UserLocationDot() : View(Rect(0, 0, 24, 24)) { setUserInteractionEnabled(false); }
  std::string className() const override { return "MapUserLocationDot"; }
  void draw(Context& c, const Rect&) override {
    // Three circles around the same centre (12, 12), painted from the largest to the smallest
    // because each covers the middle of the one before.
    c.setFillColor(kUserBlue.withAlpha(0.18));
    c.fillEllipseIn(Rect(0, 0, 24, 24));
    c.setFillColor(Color::white());
    c.fillEllipseIn(Rect(5, 5, 14, 14));
    c.setFillColor(kUserBlue);
    c.fillEllipseIn(Rect(7.5, 7.5, 9, 9));
  }
};

// The map's own mark of an annotation: a red pin whose point is the centre
// of its bottom edge.
class PinMark : public View {
 public:
  PinMark() : View(Rect(0, 0, 20, 30)) { setUserInteractionEnabled(false); }
  std::string className() const override { return "MapPin"; }
  void draw(Context& c, const Rect&) override {
    c.setStrokeColor(Color::rgb255(90, 90, 90));
    c.setLineWidth(1.5);
    c.beginPath();
    // The stem ends at (10, 30), the middle of the bottom edge. The head is painted after it and
    // covers its upper end.
    c.moveTo(Point(10, 14));
    c.lineTo(Point(10, 30));
    c.strokePath();
    c.setFillColor(kPinRed);
    c.fillEllipseIn(Rect(3, 1, 14, 14));
    c.setFillColor(Color::white().withAlpha(0.6));
    c.fillEllipseIn(Rect(6.5, 4, 4, 4));
  }
};

}  // namespace

MapView::MapView(const Rect& frame) : View(frame) {
  setBackgroundColor(kGround);
  setClipsToBounds(true);
  setMultipleTouchEnabled(false);
}

MapView::~MapView() {
  // The waiting report refers to this map, so it is taken off the clock when the map goes.
  if (pendingChange_) cancelDispatch(pendingChange_);
}

double MapView::gridStep(double degrees, double points) {
  // Written as negated comparisons so that NaN is turned away along with zero and negative values.
  if (!(degrees > 0) || !(points > 0)) return 1;
  // The degrees that 50 points cover, rounded up below to 1, 2, 5 or 10 times a power of ten,
  // which keeps lines at least about 50 points apart. For 10 degrees over 320 points it is 1.5625,
  // so the step is 2 degrees, or 64 points.
  const double wanted = degrees * 50 / points;
  const double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * magnitude >= wanted) return m * magnitude;
  // Reached only if rounding in the logarithm leaves 10 * magnitude just short of the wanted step.
  return 10 * magnitude;
}

// ---------------------------------------------------------------------------
// Region

void MapView::setRegion(const CoordinateRegion& region, bool animated) {
  assertMainThread("MapView::setRegion");
  // An invalid centre leaves the region as it was, and the delegate hears nothing.
  if (!isValidCoordinate(region.center)) return;
  CoordinateRegion r = region;
  // Negative spans lose their sign, and the lower limit keeps the span from being zero, since the
  // conversions divide by it.
  r.span.latitudeDelta = std::clamp(std::abs(r.span.latitudeDelta), 1e-7, 180.0);
  r.span.longitudeDelta = std::clamp(std::abs(r.span.longitudeDelta), 1e-7, 360.0);
  // Told before region_ is assigned, so a delegate that reads the region here still gets the old
  // one.
  if (auto d = delegate()) d->regionWillChange(*this, animated);
  region_ = r;
  setNeedsLayout();
  setNeedsDisplay();
  // Laying out now puts the marks in their new places before this call returns, ahead of any later
  // layout pass.
  layoutIfNeeded();
  regionChanged(animated);
}

void MapView::setCenterCoordinate(const LocationCoordinate& center, bool animated) {
  setRegion(CoordinateRegion{center, region_.span}, animated);
}

void MapView::regionChanged(bool animated) {
  // One report for the change that comes to rest: a newer change replaces
  // the report of one still under way.
  if (pendingChange_) cancelDispatch(pendingChange_);
  // The closure holds the map weakly, so a waiting report does not prolong its life. Once locked,
  // self keeps the map alive until the delegate call is over.
  std::weak_ptr<View> weak = weak_from_this();
  auto report = [weak, animated, this] {
    auto self = weak.lock();
    if (!self) return;
    // Cleared before the delegate is told: it may set another region from there, and the id of
    // that newer report must not be overwritten.
    pendingChange_ = 0;
    if (auto d = delegate()) d->regionDidChange(*this, animated);
  };
  // A change without animation also goes through dispatchAfter, with no delay, so both kinds can
  // be replaced by a newer change in the same way.
  pendingChange_ = dispatchAfter(animated ? kAnimationDuration : 0, report);
}

Point MapView::convertCoordinateToPoint(const LocationCoordinate& c, const View* toView) const {
  const Size size = bounds().size;
  // Degrees map evenly onto the bounds, with north at the top. For a centre of latitude 50,
  // longitude 10, spans of 10 and 20 degrees and bounds of 200x100 at the origin, west is 0 and
  // north is 55; latitude 52.5, longitude 15 then lands at x = 150, y = 25.
  const double west = region_.center.longitude - region_.span.longitudeDelta / 2;
  const double north = region_.center.latitude + region_.span.latitudeDelta / 2;
  Point p(bounds().origin.x + (c.longitude - west) / region_.span.longitudeDelta * size.width,
          bounds().origin.y + (north - c.latitude) / region_.span.latitudeDelta * size.height);
  if (!toView || toView == this) return p;
  return View::convertPoint(p, toView);
}

LocationCoordinate MapView::convertPointToCoordinate(Point point, const View* fromView) const {
  Point p = (!fromView || fromView == this) ? point : convertPointFrom(point, fromView);
  const Size size = bounds().size;
  const double west = region_.center.longitude - region_.span.longitudeDelta / 2;
  const double north = region_.center.latitude + region_.span.latitudeDelta / 2;
  // The inverse of convertCoordinateToPoint. Without a width or height there is nothing to divide
  // by, and one half yields the region's centre on that axis.
  const double fx = size.width > 0 ? (p.x - bounds().origin.x) / size.width : 0.5;
  const double fy = size.height > 0 ? (p.y - bounds().origin.y) / size.height : 0.5;
  return LocationCoordinate{north - fy * region_.span.latitudeDelta,
                              west + fx * region_.span.longitudeDelta};
}

// ---------------------------------------------------------------------------
// The device's own position

void MapView::setShowsUserLocation(bool on) {
  assertMainThread("MapView::setShowsUserLocation");
  showsUserLocation_ = on;
  // Switching off drops the position and the dot; switching on shows nothing until
  // updateUserLocation brings a position.
  if (!on) clearUserLocation();
}

void MapView::updateUserLocation(const LocationCoordinate& coordinate) {
  assertMainThread("MapView::updateUserLocation");
  if (!showsUserLocation_) return;
  userLocation_->location = coordinate;
  userLocation_->timestamp = Clock::now();
  // The first update creates the dot, later ones move it. The delegate is told afterwards, when
  // the view is already in place.
  placeAnnotationView(userLocation_);
  if (auto d = delegate()) d->didUpdateUserLocation(*this, *userLocation_);
}

void MapView::failToLocateUser(const Error& error) {
  if (!showsUserLocation_) return;
  if (auto d = delegate()) d->didFailToLocateUser(*this, error);
}

void MapView::clearUserLocation() {
  userLocation_->location.reset();
  // Dropping the entry as well as the view means the next update asks makeAnnotationView for a new
  // one.
  if (auto it = annotationViews_.find(userLocation_.get()); it != annotationViews_.end()) {
    it->second->removeFromSuperview();
    annotationViews_.erase(it);
  }
}

bool MapView::isUserLocationVisible() const {
  if (!userLocation_->location) return false;
  const Point p = convertCoordinateToPoint(*userLocation_->location, this);
  return bounds().contains(p);
}

// ---------------------------------------------------------------------------
// Annotations

void MapView::addAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
  if (!annotation) return;
  // Identity counts, not position: the same object is added once, while two objects at one
  // coordinate each get a mark.
  if (std::find(annotations_.begin(), annotations_.end(), annotation) != annotations_.end()) return;
  annotations_.push_back(annotation);
  placeAnnotationView(annotation);
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
  auto it = std::find(annotations_.begin(), annotations_.end(), annotation);
  if (it == annotations_.end()) return;
  annotations_.erase(it);
  // Both maps are keyed by address, so the view and the offset must go with the annotation;
  // otherwise a later object at the same address would inherit them.
  if (auto v = annotationViews_.find(annotation.get()); v != annotationViews_.end()) {
    v->second->removeFromSuperview();
    annotationViews_.erase(v);
  }
  centerOffsets_.erase(annotation.get());
}

View::Ptr MapView::viewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation) const {
  auto it = annotationViews_.find(annotation.get());
  return it == annotationViews_.end() ? nullptr : it->second;
}

void MapView::setAnnotationCenterOffset(const std::shared_ptr<MapAnnotation>& annotation, Point offset) {
  // The new offset shows at the next layout. For a default pin, set it after addAnnotation,
  // because creating the pin writes its own offset here.
  centerOffsets_[annotation.get()] = offset;
  setNeedsLayout();
}

View::Ptr MapView::makeAnnotationView(const std::shared_ptr<MapAnnotation>& annotation) {
  View::Ptr view;
  // The delegate has first say, for the user location too; the map's own marks are used when it
  // returns null.
  if (auto d = delegate()) view = d->viewForAnnotation(*this, annotation);
  if (view) return view;
  if (annotation == userLocation_) return std::make_shared<UserLocationDot>();
  // PinMark is 30 points high and is placed by its centre, so moving it up by 15 brings its bottom
  // edge onto the coordinate.
  auto pin = std::make_shared<PinMark>();
  // The pin's point, not its middle, marks the place.
  centerOffsets_[annotation.get()] = Point(0, -15);
  return pin;
}

void MapView::placeAnnotationView(const std::shared_ptr<MapAnnotation>& annotation) {
  // Indexing adds an empty entry the first time, so the view is created and inserted once, and
  // later calls just move it.
  View::Ptr& view = annotationViews_[annotation.get()];
  if (!view) {
    view = makeAnnotationView(annotation);
    // The user location lies above the ground, under the other marks.
    if (annotation == userLocation_) insertSubview(view, 0);
    else addSubview(view);
  }
  // The offset is in points and is added after the conversion, so it stays the same at any span.
  Point p = convertCoordinateToPoint(annotation->coordinate(), this);
  if (auto off = centerOffsets_.find(annotation.get()); off != centerOffsets_.end()) {
    p.x += off->second.x;
    p.y += off->second.y;
  }
  view->setCenter(p);
}

void MapView::layoutSubviews() {
  for (const auto& annotation : annotations_) placeAnnotationView(annotation);
  // Layout moves a dot that already exists but never creates one; that is left to
  // updateUserLocation.
  if (userLocation_->location && annotationViews_.count(userLocation_.get())) placeAnnotationView(userLocation_);
}

// ---------------------------------------------------------------------------
// Drawing

void MapView::draw(Context& c, const Rect&) {
  const Size size = bounds().size;
  if (size.width <= 0 || size.height <= 0) return;
  const double west = region_.center.longitude - region_.span.longitudeDelta / 2;
  const double east = west + region_.span.longitudeDelta;
  const double north = region_.center.latitude + region_.span.latitudeDelta / 2;
  const double south = north - region_.span.latitudeDelta;
  // Each axis gets its own step, as the two spans and the two sides of the view are independent.
  const double lonStep = gridStep(region_.span.longitudeDelta, size.width);
  const double latStep = gridStep(region_.span.latitudeDelta, size.height);

  auto line = [&](Point a, Point b, bool major) {
    c.setStrokeColor(major ? kMajorLine : kMinorLine);
    c.setLineWidth(major ? 1.5 : 0.75);
    c.beginPath();
    c.moveTo(a);
    c.lineTo(b);
    c.strokePath();
  };
  // Every fifth line is drawn stronger, as main roads stand out on a map.
  for (long long i = static_cast<long long>(std::floor(west / lonStep)); i * lonStep <= east; ++i) {
    // Counting starts at the line on or before the west edge: for west = -3 and a step of 2,
    // floor(-1.5) is -2, so the first line is at -4. It lies outside and is clipped.
    const double x = convertCoordinateToPoint({region_.center.latitude, i * lonStep}, this).x;
    // The index counts from longitude 0, so the strong lines stay on the same meridians while the
    // map moves: with a step of 2 they are the multiples of 10.
    line(Point(x, bounds().origin.y), Point(x, bounds().origin.y + size.height), i % 5 == 0);
  }
  for (long long j = static_cast<long long>(std::floor(south / latStep)); j * latStep <= north; ++j) {
    const double y = convertCoordinateToPoint({j * latStep, region_.center.longitude}, this).y;
    line(Point(bounds().origin.x, y), Point(bounds().origin.x + size.width, y), j % 5 == 0);
  }
}

// ---------------------------------------------------------------------------
// Dragging

void MapView::touchesBegan(const Touches& touches) {
  if (touches.empty()) return;
  touching_ = true;
  dragging_ = false;
  touchStart_ = touches.front().locationIn(this);
  // Moves are worked out from this copy and the first touch point rather than from the previous
  // move, so rounding does not build up during a drag.
  regionAtTouch_ = region_;
}

void MapView::touchesMoved(const Touches& touches) {
  if (!touching_ || touches.empty() || !scrollEnabled_ || !isUserInteractionEnabled()) return;
  const Point p = touches.front().locationIn(this);
  const double dx = p.x - touchStart_.x, dy = p.y - touchStart_.y;
  if (!dragging_) {
    // A finger 3 points right and 2 down has gone about 3.6, which still counts as a tap. Once the
    // drag starts, the whole distance from the first touch applies.
    if (std::hypot(dx, dy) < kDragSlop) return;
    dragging_ = true;
    // Sent once per drag, before the region first changes; the matching regionDidChange comes
    // through endDrag.
    if (auto d = delegate()) d->regionWillChange(*this, false);
  }
  const Size size = bounds().size;
  if (size.width <= 0 || size.height <= 0) return;
  // The ground follows the finger: the centre moves the other way.
  region_.center.longitude =
      regionAtTouch_.center.longitude - dx / size.width * regionAtTouch_.span.longitudeDelta;
  // In a view 400 high with a span of 8 degrees, 100 points down moves the centre 2 degrees north.
  // Latitude stops at the poles.
  region_.center.latitude = std::clamp(
      regionAtTouch_.center.latitude + dy / size.height * regionAtTouch_.span.latitudeDelta, -90.0, 90.0);
  // Longitude runs on across the date line instead of stopping: 190 becomes -170.
  if (region_.center.longitude > 180) region_.center.longitude -= 360;
  if (region_.center.longitude < -180) region_.center.longitude += 360;
  setNeedsLayout();
  setNeedsDisplay();
  layoutIfNeeded();
}

void MapView::touchesEnded(const Touches& touches) { endDrag(); }

void MapView::touchesCancelled(const Touches& touches) { endDrag(); }

void MapView::endDrag() {
  // Remembered before the flags are cleared, so a touch that never passed the slop ends without a
  // report. A cancelled drag is reported like a finished one, since the region keeps its last
  // place.
  const bool dragged = dragging_;
  touching_ = false;
  dragging_ = false;
  if (dragged) regionChanged(false);
}

}  // namespace platform
