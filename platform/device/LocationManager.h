#pragma once
// The application's view of the device position (platform/base/Location.h):
// whether the location services are on, the permission, and fixes while
// updates run.
//
// A manager asks for permission (the answer is recorded for the whole
// application), starts and stops updates and tells its delegate of every
// fix and failure. Starting with a fix known delivers it at the next turn
// of the main loop, as the first satellite fix would arrive; later moves of
// the device arrive as they happen. While the services are off or the
// permission is refused, starting delivers a failure (kDenied) instead, and
// a permission not asked for yet delivers nothing until it is given.
//
// Main thread only; the delegate is called on the main thread.
#include <memory>
#include <optional>

#include "platform/base/Location.h"
#include "platform/base/Result.h"
#include "platform/base/Subscription.h"

namespace platform {

// A fix: where, when (Clock seconds) and how exact (metres).
struct Location {
  LocationCoordinate2D coordinate;
  double timestamp = 0;
  double horizontalAccuracy = 10;
};

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void didUpdateLocation(LocationManager& manager, const Location& location) {}
  virtual void didFailWithError(LocationManager& manager, const Error& error) {}
  virtual void didChangeAuthorizationStatus(LocationManager& manager, LocationAuthorization status) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
 public:
  // The message of the failure delivered while updates are not allowed.
  static constexpr const char* kDenied = "location services are off or not allowed";

  static std::shared_ptr<LocationManager> make();
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  static bool locationServicesEnabled() { return DevicePosition::servicesEnabled(); }
  static LocationAuthorization authorizationStatus() { return DevicePosition::authorization(); }

  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

  // Asks the user once; the delegate hears the answer at the next turn.
  void requestAlwaysAuthorization();
  void requestWhenInUseAuthorization();

  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdating() const { return updating_; }

  // The last fix this manager delivered.
  const std::optional<Location>& location() const { return location_; }

  // Accepted and kept; positions here are exact anyway.
  double desiredAccuracy = 0;
  double distanceFilter = 0;

 private:
  LocationManager() = default;
  void request(LocationAuthorization wanted);
  void onEvent(const DevicePosition::Event& event);
  void deliverFix(const LocationCoordinate2D& coordinate);
  void deliverFailure(const Error& error);
  // Queues the first answer after a start (or a newly given permission).
  void scheduleFirstAnswer();

  std::weak_ptr<LocationManagerDelegate> delegate_;
  bool updating_ = false;
  std::optional<Location> location_;
  Subscription observation_;
  // Counts starts, so a queued first answer of an earlier start is dropped.
  unsigned generation_ = 0;
};

}  // namespace platform
