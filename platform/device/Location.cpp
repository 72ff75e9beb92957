/*
 * Turns a configured position into the reports of a location receiver. One process-wide State
 * holds the services switch, the authorisation and the position. Starting a manager, or moving or
 * failing the device through LocationSimulator, leads to deliverCurrent() or deliverFailure(),
 * which queue a closure on the main loop instead of calling the delegate at once. That closure
 * reports only if the manager still exists, is still updating and is in the same run as when the
 * report was queued.
 */
#include "platform/device/Location.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/base/RunLoop.h"

namespace platform {

namespace {

struct State {
  bool servicesEnabled = true;
  // What a request will be answered with; `status` stays NotDetermined until a request or a start
  // applies it.
  AuthorizationStatus answer = AuthorizationStatus::AuthorizedAlways;
  AuthorizationStatus status = AuthorizationStatus::NotDetermined;
  std::optional<LocationCoordinate> position;
  // Weak, so being listed does not keep a manager alive. Stopped and released managers stay here
  // until liveManagers() prunes them.
  std::vector<std::weak_ptr<LocationManager>> running;
};

// getenv() gives null for an unset variable, which a std::string must not be built from; unset and
// empty read the same here.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void loadFromEnvironment(State& s) {
  // Back to the defaults first, so a variable that is unset leaves no value from before. This also
  // empties the list of running managers.
  s = State();
  s.servicesEnabled = env("NIMBRA_LOCATION_SERVICES") != "off";
  if (env("NIMBRA_LOCATION_AUTH") == "denied") s.answer = AuthorizationStatus::Denied;
  s.position = LocationSimulator::parse(env("NIMBRA_LOCATION"));
}

State& state() {
  // Built on first use and never freed, so the pointer held by the reset hook stays valid. A reset
  // refills the same object, and the hook is registered just once.
  static State* s = [] {
    auto* made = new State;
    loadFromEnvironment(*made);
    registerResetHook([made] { loadFromEnvironment(*made); });
    return made;
  }();
  return *s;
}

// False for NotDetermined as well as for a refusal, so startUpdatingLocation() settles an open
// status before it tests this.
bool granted(AuthorizationStatus status) {
  return status == AuthorizationStatus::AuthorizedAlways || status == AuthorizationStatus::AuthorizedWhenInUse;
}

// The managers still running, with the released ones dropped.
std::vector<std::shared_ptr<LocationManager>> liveManagers() {
  // Rebuilds the shared list while collecting. The strong pointers returned keep the managers
  // alive while the caller loops over them.
  auto& list = state().running;
  std::vector<std::shared_ptr<LocationManager>> alive;
  std::vector<std::weak_ptr<LocationManager>> kept;
  for (auto& weak : list) {
    if (auto m = weak.lock()) {
      if (m->isUpdatingLocation()) {
        alive.push_back(m);
        kept.push_back(weak);
      }
    }
  }
  list = std::move(kept);
  return alive;
}

}  // namespace

// Haversine formula on a sphere. One degree of latitude apart on the same meridian: dLon is 0, a
// is sin²(0.5°), atan2 gives 0.5° in radians, and doubling it times the radius gives about 111195
// m.
double Location::distanceFromLocation(const Location& other) const {
  constexpr double kEarthRadius = 6371008.8;
  const double rad = std::acos(-1.0) / 180.0;
  const double lat1 = coordinate.latitude * rad, lat2 = other.coordinate.latitude * rad;
  const double dLat = lat2 - lat1;
  const double dLon = (other.coordinate.longitude - coordinate.longitude) * rad;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// ---------------------------------------------------------------------------
// LocationManager
// ---------------------------------------------------------------------------

LocationManager::Ptr LocationManager::make() { return Ptr(new LocationManager()); }

LocationManager::~LocationManager() = default;

bool LocationManager::locationServicesEnabled() {
  assertMainThread("LocationManager::locationServicesEnabled");
  return state().servicesEnabled;
}

bool LocationManager::canDeterminePosition() {
  assertMainThread("LocationManager::canDeterminePosition");
  return state().position.has_value();
}

AuthorizationStatus LocationManager::authorizationStatus() {
  assertMainThread("LocationManager::authorizationStatus");
  return state().status;
}

void LocationManager::requestAlwaysAuthorization() { requestAuthorization(AuthorizationStatus::AuthorizedAlways); }

void LocationManager::requestWhenInUseAuthorization() {
  requestAuthorization(AuthorizationStatus::AuthorizedWhenInUse);
}

void LocationManager::requestAuthorization(AuthorizationStatus asked) {
  assertMainThread("LocationManager::requestAuthorization");
  auto& s = state();
  // The user is asked once; a later request changes nothing.
  if (s.status != AuthorizationStatus::NotDetermined) return;
  // A grant takes the kind that was asked for, a refusal the configured one: with the answer
  // AuthorizedAlways, a when-in-use request ends as AuthorizedWhenInUse; with Denied, either
  // request ends as Denied.
  s.status = granted(s.answer) ? asked : s.answer;
  const AuthorizationStatus now = s.status;
  std::weak_ptr<LocationManager> weak = weak_from_this();
  dispatchMain([weak, now] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate()) d->didChangeAuthorizationStatus(*self, now);
  });
}

void LocationManager::startUpdatingLocation() {
  assertMainThread("LocationManager::startUpdatingLocation");
  // A second start without a stop between does nothing, so it brings no extra report.
  if (updating_) return;
  updating_ = true;
  // The new number must be set before a report is queued below, because the report captures it.
  ++run_;
  auto& s = state();
  s.running.push_back(weak_from_this());
  if (!s.servicesEnabled) {
    deliverFailure(Error(Error::Code::RefusedInput, LocationError::kDenied));
    return;
  }
  // Starting without having asked asks now.
  if (s.status == AuthorizationStatus::NotDetermined) s.status = s.answer;
  if (!granted(s.status)) {
    deliverFailure(Error(Error::Code::RefusedInput, LocationError::kDenied));
    return;
  }
  // False skips the distance filter: a restarted manager reports its position even if the device
  // has not moved since the last fix.
  deliverCurrent(false);
}

void LocationManager::stopUpdatingLocation() {
  assertMainThread("LocationManager::stopUpdatingLocation");
  if (!updating_) return;
  updating_ = false;
  // Reports already queued carry the old number and are dropped, even if the manager is started
  // again before they run: queued in run 1, stop makes 2, start makes 3, and 1 no longer matches.
  ++run_;
}

void LocationManager::deliverCurrent(bool onlyWhenMoved) {
  const auto position = state().position;
  if (!position) return;  // no fix yet: the manager waits
  std::weak_ptr<LocationManager> weak = weak_from_this();
  const uint64_t run = run_;
  // The coordinate is copied now, so two moves within one turn are queued as two reports, each
  // with its own position.
  dispatchMain([weak, run, coordinate = *position, onlyWhenMoved] {
    auto self = weak.lock();
    if (!self || !self->updating_ || self->run_ != run) return;
    Location fix;
    fix.coordinate = coordinate;
    fix.timestamp = Clock::now();
    // Measured from the last reported fix, not the last position. With a filter of 100, a move of
    // 60 m is dropped and location_ stays; 60 m more in the same direction makes 120 m and is
    // reported. A negative filter or a first fix skips the test.
    if (onlyWhenMoved && self->location_ && self->distanceFilter >= 0 &&
        fix.distanceFromLocation(*self->location_) < self->distanceFilter)
      return;
    // Saved before location_ is overwritten, since the delegate gets both. location() already
    // returns the new fix during the call.
    const std::optional<Location> old = self->location_;
    self->location_ = fix;
    if (auto d = self->delegate()) d->didUpdateToLocation(*self, fix, old);
  });
}

void LocationManager::deliverFailure(const Error& error) {
  std::weak_ptr<LocationManager> weak = weak_from_this();
  const uint64_t run = run_;
  dispatchMain([weak, run, error] {
    auto self = weak.lock();
    if (!self || !self->updating_ || self->run_ != run) return;
    // The phone stops a manager that was refused the position.
    if (error.message() == LocationError::kDenied) {
      // Done before the delegate is called, so the delegate may start the manager again from the
      // callback. The new run number drops whatever else was queued for this run.
      self->updating_ = false;
      ++self->run_;
    }
    if (auto d = self->delegate()) d->didFailWithError(*self, error);
  });
}

// ---------------------------------------------------------------------------
// LocationSimulator
// ---------------------------------------------------------------------------

void LocationSimulator::setServicesEnabled(bool on) {
  assertMainThread("LocationSimulator::setServicesEnabled");
  state().servicesEnabled = on;
  // Switching on reports nothing; a manager that was refused has stopped and must be started
  // again.
  if (on) return;
  for (auto& m : liveManagers()) m->deliverFailure(Error(Error::Code::RefusedInput, LocationError::kDenied));
}

void LocationSimulator::setAuthorizationAnswer(AuthorizationStatus answer) {
  assertMainThread("LocationSimulator::setAuthorizationAnswer");
  auto& s = state();
  s.answer = answer;
  if (s.status != AuthorizationStatus::NotDetermined) s.status = answer;
}

void LocationSimulator::setPosition(std::optional<LocationCoordinate> position) {
  assertMainThread("LocationSimulator::setPosition");
  // Stored first, because deliverCurrent() reads the position from the state. With nullopt,
  // managers keep updating and keep their last fix.
  state().position = position;
  if (!position) return;
  for (auto& m : liveManagers()) m->deliverCurrent(true);
}

std::optional<LocationCoordinate> LocationSimulator::position() { return state().position; }

void LocationSimulator::failUpdates(const std::string& reason) {
  assertMainThread("LocationSimulator::failUpdates");
  // Unless `reason` is the kDenied text, the managers go on updating after this failure.
  for (auto& m : liveManagers()) m->deliverFailure(Error(Error::Code::Network, reason));
}

int LocationSimulator::runningManagers() { return static_cast<int>(liveManagers().size()); }

std::optional<LocationCoordinate> LocationSimulator::parse(const std::string& text) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const std::string lat = text.substr(0, comma), lon = text.substr(comma + 1);
  const double latitude = std::strtod(lat.c_str(), &end);
  // strtod() leaves `end` at the first character it could not read, so trailing text is refused:
  // in "1,2,3" the longitude part is "2,3" and stops at the comma. An empty part would pass that
  // test, hence the separate check.
  if (lat.empty() || *end != '\0') return std::nullopt;
  const double longitude = std::strtod(lon.c_str(), &end);
  if (lon.empty() || *end != '\0') return std::nullopt;
  // strtod() also reads "nan" and "inf". A NaN would slip through the range comparisons, which are
  // false for it.
  if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 ||
      std::abs(longitude) > 180)
    return std::nullopt;
  return LocationCoordinate{latitude, longitude};
}

}  // namespace platform
