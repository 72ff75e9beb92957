/*
 * Checks, measures and parses coordinates, and holds the process-wide position, permission and
 * services switch that stand for the device's own. These values live in one State, which state()
 * fills from the configuration at first use and a reset hook puts back to unloaded. The setters
 * store the new value before they notify, so an observer that calls a getter from its handler sees
 * the change already made. Observers are kept apart from State, so replacing it does not end their
 * subscriptions.
 */
#include "platform/base/Location.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>

#include "platform/base/Registrations.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

namespace platform {

bool isValidCoordinate(const LocationCoordinate2D& c) {
  return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::abs(c.latitude) <= 90 &&
         std::abs(c.longitude) <= 180;
}

// Haversine formula. One degree of latitude along a meridian gives about 111195 m. Longitudes 179
// and -179 need no special case: the difference of -358 degrees has the same squared half-angle
// sine as 2 degrees.
double distanceBetween(const LocationCoordinate2D& a, const LocationCoordinate2D& b) {
  constexpr double kEarthRadius = 6371008.8;
  constexpr double kRad = std::numbers::pi / 180;
  const double dLat = (b.latitude - a.latitude) * kRad;
  const double dLon = (b.longitude - a.longitude) * kRad;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) * std::sin(dLon / 2) *
                       std::sin(dLon / 2);
  // Rounding can lift the root just above 1 for opposite points, where asin would return NaN.
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// Splits at the first comma, and each part must be one number and nothing more. "39.9, 116.3"
// passes because strtod skips leading blanks; "1,2,3" fails because the second part, "2,3", stops
// at its comma. strtod also reads "nan" and "inf", which the validity check then turns away.
std::optional<LocationCoordinate2D> parseCoordinate(const std::string& text) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto number = [](const std::string& part) -> std::optional<double> {
    const char* begin = part.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // Nothing was converted, as with the empty second part of "39.9,".
    if (end == begin) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return std::nullopt;
    return value;
  };
  const auto latitude = number(text.substr(0, comma));
  const auto longitude = number(text.substr(comma + 1));
  if (!latitude || !longitude) return std::nullopt;
  LocationCoordinate2D c{*latitude, *longitude};
  if (!isValidCoordinate(c)) return std::nullopt;
  return c;
}

namespace {

struct State {
  // False makes the next state() call read the configuration again, which is how a reset takes
  // effect.
  bool loaded = false;
  bool servicesEnabled = true;
  LocationAuthorization authorization = LocationAuthorization::NotDetermined;
  std::optional<LocationAuthorization> answer;
  std::optional<LocationCoordinate2D> position;
  std::optional<Error> failure;
};

std::once_flag gHookOnce;

State& state() {
  static State s;
  std::call_once(gHookOnce, [] {
    registerResetHook([] { state() = State(); });
  });
  if (!s.loaded) {
    s.loaded = true;
    // A variable that is set but does not parse counts as unset, so the user default is tried next
    // and then the built-in place.
    std::optional<LocationCoordinate2D> configured;
    if (const char* env = std::getenv(DevicePosition::kEnvironmentVariable)) configured = parseCoordinate(env);
    if (!configured) {
      if (auto text = UserDefaults::standardUserDefaults().stringForKey(DevicePosition::kPositionDefaultsKey))
        configured = parseCoordinate(*text);
    }
    s.position = configured.value_or(DevicePosition::kBuiltInPosition);
  }
  return s;
}

Registrations<DevicePosition::Observer>& observers() {
  static Registrations<DevicePosition::Observer> list;
  return list;
}

void notify(const DevicePosition::Event& event) {
  observers().deliver([](const DevicePosition::Observer&) { return true; },
                      [&event](const DevicePosition::Observer& observer) { observer(event); });
}

}  // namespace

bool DevicePosition::servicesEnabled() { return state().servicesEnabled; }

void DevicePosition::setServicesEnabled(bool on) {
  assertMainThread("DevicePosition::setServicesEnabled");
  // Setting the value already in force tells observers nothing.
  if (state().servicesEnabled == on) return;
  state().servicesEnabled = on;
  // The event carries no value, so observers read the new one from servicesEnabled().
  notify(Event{Event::Kind::Services, std::nullopt, std::nullopt});
}

LocationAuthorization DevicePosition::authorization() { return state().authorization; }

void DevicePosition::setAuthorization(LocationAuthorization status) {
  assertMainThread("DevicePosition::setAuthorization");
  if (state().authorization == status) return;
  state().authorization = status;
  notify(Event{Event::Kind::Authorization, std::nullopt, std::nullopt});
}

// A prepared answer wins over `wanted`. If that answer is itself NotDetermined, nothing changes
// and the next request asks again.
LocationAuthorization DevicePosition::requestAuthorization(LocationAuthorization wanted) {
  // The user is asked once; later requests leave the answer as it stands.
  if (state().authorization == LocationAuthorization::NotDetermined)
    setAuthorization(state().answer.value_or(wanted));
  return state().authorization;
}

void DevicePosition::setAnswerToRequests(std::optional<LocationAuthorization> answer) {
  state().answer = answer;
}

// A failure hides the stored position without erasing it.
std::optional<LocationCoordinate2D> DevicePosition::position() {
  if (state().failure) return std::nullopt;
  return state().position;
}

// Unlike the two setters above, this notifies even when the position is the same as before. Losing
// the fix sends no event, so it shows only through position().
void DevicePosition::setPosition(std::optional<LocationCoordinate2D> position) {
  assertMainThread("DevicePosition::setPosition");
  state().failure.reset();
  state().position = position;
  if (position) notify(Event{Event::Kind::Position, position, std::nullopt});
}

void DevicePosition::fail(Error error) {
  assertMainThread("DevicePosition::fail");
  // Copied here, because the event below takes the error by move.
  state().failure = error;
  notify(Event{Event::Kind::Failure, std::nullopt, std::move(error)});
}

std::optional<Error> DevicePosition::failure() { return state().failure; }

// A new observer is not told the current position; it reads position() for that and hears later
// events.
Subscription DevicePosition::observe(Observer observer) {
  assertMainThread("DevicePosition::observe");
  (void)state();
  return observers().add(std::move(observer));
}

}  // namespace platform
