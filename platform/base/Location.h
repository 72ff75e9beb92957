#pragma once
// Positions on the earth and the position of this device.
//
// The phone would take its position from satellites; here the device
// stands at a configured place: $NIMBRA_POSITION ("latitude,longitude",
// e.g. "39.9834,116.3157"), else the user default kPositionDefaultsKey in
// the same form, else a built-in place in Beijing, so that a map opened in
// the demo shows something. Tests move the device, take its fix away, make
// positioning fail, switch the location services off or set the answer the
// user gives when an application asks for permission; every change reaches
// the observers (the location managers of platform/device and the maps of
// platform/ui) on the main thread.
//
// Main thread only. Reset between tests.
#include <functional>
#include <optional>
#include <string>

#include "platform/base/Result.h"
#include "platform/base/Subscription.h"

namespace platform {

// Degrees; north and east positive.
struct LocationCoordinate2D {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const LocationCoordinate2D&) const = default;
};

// Latitude within ±90 and longitude within ±180.
bool isValidCoordinate(const LocationCoordinate2D& c);
// Great-circle distance in metres (mean earth radius).
double distanceBetween(const LocationCoordinate2D& a, const LocationCoordinate2D& b);
// "latitude,longitude" with optional blanks; nullopt for anything else or
// an invalid coordinate.
std::optional<LocationCoordinate2D> parseCoordinate(const std::string& text);

// What the user allowed an application to do with the position.
enum class LocationAuthorization { NotDetermined, Restricted, Denied, Always, WhenInUse };
inline bool isAuthorized(LocationAuthorization a) {
  return a == LocationAuthorization::Always || a == LocationAuthorization::WhenInUse;
}

class DevicePosition {
 public:
  static constexpr const char* kEnvironmentVariable = "NIMBRA_POSITION";
  static constexpr const char* kPositionDefaultsKey = "NIMBRADevicePosition";
  // Zhongguancun, Beijing: where the device stands when nothing says otherwise.
  static constexpr LocationCoordinate2D kBuiltInPosition{39.98410, 116.30750};

  // Location services of the whole device (on unless switched off).
  static bool servicesEnabled();
  static void setServicesEnabled(bool on);

  // The application's permission: NotDetermined until it asks; asking
  // (requestAuthorization) records the answer the user gives, which is
  // `wanted` unless a test set another with setAnswerToRequests.
  static LocationAuthorization authorization();
  static void setAuthorization(LocationAuthorization status);
  static LocationAuthorization requestAuthorization(LocationAuthorization wanted);
  static void setAnswerToRequests(std::optional<LocationAuthorization> answer);

  // The current fix: the configured position until a test moves the
  // device, takes the fix away (nullopt) or makes positioning fail.
  static std::optional<LocationCoordinate2D> position();
  // Moves the device (nullopt: no fix, as indoors); a failure ends.
  static void setPosition(std::optional<LocationCoordinate2D> position);
  // Positioning fails with `error` until the device is moved again.
  static void fail(Error error);
  // The failure in force, if any.
  static std::optional<Error> failure();

  // What observers hear: a new fix or a failure, or a change of the
  // services switch or of the permission.
  struct Event {
    enum class Kind { Position, Failure, Services, Authorization };
    Kind kind;
    std::optional<LocationCoordinate2D> position;
    std::optional<Error> error;
  };
  using Observer = std::function<void(const Event&)>;
  // Observers are called synchronously, on the main thread, in the order
  // they were added, until their subscription ends.
  static Subscription observe(Observer observer);

  // Whether an application may receive fixes now: services on and
  // permission given.
  static bool available() { return servicesEnabled() && isAuthorized(authorization()); }
};

}  // namespace platform
