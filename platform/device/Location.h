#pragma once
// The device's position.
//
// There is no satellite receiver here: the position is a configured one.
// LocationSimulator holds what the device would report: whether location
// services are switched on, what the user answers when the client asks to
// use the position, and the position itself (none: no fix yet). They start
// from the environment and go back to it between tests:
//   NIMBRA_LOCATION           "latitude,longitude" in degrees (WGS-84);
//                             unset: no fix ever arrives
//   NIMBRA_LOCATION_SERVICES  "off" switches location services off
//   NIMBRA_LOCATION_AUTH      "denied" refuses the client the position
// The desktop host sets them from its command line; tests move the device
// (setPosition) or make the receiver fail (failUpdates).
//
// A LocationManager that was started reports to its delegate on a later
// turn of the main loop: the current position (when there is one), every
// move of at least its distance filter, and every failure. Services that
// are off or a refused authorisation fail the start with
// LocationErrorCode::Denied. Managers that were stopped or released hear
// nothing more.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Coordinate.h"
#include "platform/base/Result.h"

namespace platform {

// One fix.
struct Location {
  LocationCoordinate coordinate;
  double horizontalAccuracy = 5;  // metres
  double timestamp = 0;           // seconds since 1970 (Clock)

  // Great-circle distance in metres (mean earth radius).
  double distanceFromLocation(const Location& other) const;
};

enum class AuthorizationStatus { NotDetermined, Restricted, Denied, AuthorizedAlways, AuthorizedWhenInUse };

// The reasons a manager fails, in its error's message.
namespace LocationError {
inline constexpr const char* kDenied = "location denied";
inline constexpr const char* kLocationUnknown = "location unknown";
}  // namespace LocationError

inline constexpr double kLocationAccuracyBest = -1;
inline constexpr double kDistanceFilterNone = -1;

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // A new fix; `oldLocation` is the one this manager reported before.
  virtual void didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                   const std::optional<Location>& oldLocation) {}
  virtual void didFailWithError(LocationManager& manager, const Error& error) {}
  virtual void didChangeAuthorizationStatus(LocationManager& manager, AuthorizationStatus status) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
 public:
  using Ptr = std::shared_ptr<LocationManager>;
  static Ptr make();
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  static bool locationServicesEnabled();
  static AuthorizationStatus authorizationStatus();
  // Whether this device has any way to know where it is. A phone always
  // has; a desktop has only the configured position (NIMBRA_LOCATION), and
  // without one no fix ever arrives: a screen that needs a position says
  // so at once instead of waiting.
  static bool canDeterminePosition();

  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

  // Metres; kLocationAccuracyBest asks for the best there is.
  double desiredAccuracy = 100;
  // A move shorter than this (metres) is not reported; kDistanceFilterNone
  // reports every move.
  double distanceFilter = kDistanceFilterNone;

  // Asks the user (the configured answer); the delegate hears the new
  // status on a later turn of the loop.
  void requestAlwaysAuthorization();
  void requestWhenInUseAuthorization();

  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdatingLocation() const { return updating_; }
  // The last fix this manager reported.
  const std::optional<Location>& location() const { return location_; }

 private:
  friend class LocationSimulator;
  LocationManager() = default;
  void requestAuthorization(AuthorizationStatus granted);
  // Reports the current position (or the failure) on a later turn.
  void deliverCurrent(bool onlyWhenMoved);
  void deliverFailure(const Error& error);

  std::weak_ptr<LocationManagerDelegate> delegate_;
  bool updating_ = false;
  std::optional<Location> location_;
  // Counts starts and stops, so a report queued for an earlier run is dropped.
  uint64_t run_ = 0;
};

// What the device reports (see the top of this file).
class LocationSimulator {
 public:
  static void setServicesEnabled(bool on);
  // What the user answers when asked: AuthorizedAlways (the default) or
  // AuthorizedWhenInUse grant, Denied and Restricted refuse. Changing it
  // also changes the status of an answer already given.
  static void setAuthorizationAnswer(AuthorizationStatus answer);
  // Moves the device; running managers hear it (by their distance filter).
  // nullopt: no fix from now on.
  static void setPosition(std::optional<LocationCoordinate> position);
  static std::optional<LocationCoordinate> position();
  // The receiver fails once: running managers hear `reason`.
  static void failUpdates(const std::string& reason = LocationError::kLocationUnknown);
  // Managers started and not stopped (tests).
  static int runningManagers();

  // "39.9,116.4" read as a coordinate; nullopt for any other text or a
  // coordinate off the globe.
  static std::optional<LocationCoordinate> parse(const std::string& text);
};

}  // namespace platform
