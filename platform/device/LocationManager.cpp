/*
 * Connects each manager to the shared DevicePosition. A start registers an observation for later
 * changes and queues a first answer on the main loop; a change of services or permission queues
 * such an answer again. generation_ marks which queued answer is current, and both paths end in
 * deliverFix() or deliverFailure(), which call the delegate.
 */
#include "platform/device/LocationManager.h"

#include "platform/base/RunLoop.h"

namespace platform {

std::shared_ptr<LocationManager> LocationManager::make() {
  return std::shared_ptr<LocationManager>(new LocationManager());
}

LocationManager::~LocationManager() = default;

void LocationManager::requestAlwaysAuthorization() { request(LocationAuthorization::Always); }

void LocationManager::requestWhenInUseAuthorization() { request(LocationAuthorization::WhenInUse); }

void LocationManager::request(LocationAuthorization wanted) {
  assertMainThread("LocationManager::request");
  // Must be read before the request, which may change it. An unchanged status sends the delegate
  // nothing.
  const LocationAuthorization before = DevicePosition::authorization();
  const LocationAuthorization after = DevicePosition::requestAuthorization(wanted);
  if (before == after) return;
  // The change reaches running managers through their observation; one
  // that is not updating still hears the answer to its own question.
  if (updating_) return;
  std::weak_ptr<LocationManager> weak = weak_from_this();
  dispatchMain([weak, after] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate()) d->didChangeAuthorizationStatus(*self, after);
  });
}

void LocationManager::startUpdatingLocation() {
  assertMainThread("LocationManager::startUpdatingLocation");
  if (updating_) return;
  updating_ = true;
  ++generation_;
  std::weak_ptr<LocationManager> weak = weak_from_this();
  // The manager owns the observation and the observation its callback, so a strong pointer here
  // would keep the manager alive for as long as it is updating.
  observation_ = DevicePosition::observe([weak](const DevicePosition::Event& event) {
    if (auto self = weak.lock()) self->onEvent(event);
  });
  scheduleFirstAnswer();
}

void LocationManager::stopUpdatingLocation() {
  assertMainThread("LocationManager::stopUpdatingLocation");
  updating_ = false;
  // Drops a first answer still in the queue, even if a new start follows before it runs.
  ++generation_;
  observation_.cancel();
}

void LocationManager::scheduleFirstAnswer() {
  std::weak_ptr<LocationManager> weak = weak_from_this();
  const unsigned generation = generation_;
  dispatchMain([weak, generation] {
    auto self = weak.lock();
    if (!self || !self->updating_ || self->generation_ != generation) return;
    // The device is read when the closure runs, not when it was queued, so the answer reflects
    // changes made in between. A failure leaves updating_ set, so the observation can still bring
    // a fix once access returns.
    if (!DevicePosition::servicesEnabled() ||
        (DevicePosition::authorization() != LocationAuthorization::NotDetermined &&
         !isAuthorized(DevicePosition::authorization()))) {
      self->deliverFailure(Error(Error::Code::RefusedInput, kDenied));
      return;
    }
    // Not asked yet: nothing comes until the user allows it.
    if (!isAuthorized(DevicePosition::authorization())) return;
    // A standing failure goes before a known position: the delegate hears one or the other, not
    // both.
    if (auto failure = DevicePosition::failure()) {
      self->deliverFailure(*failure);
      return;
    }
    if (auto position = DevicePosition::position()) self->deliverFix(*position);
  });
}

void LocationManager::onEvent(const DevicePosition::Event& event) {
  if (!updating_) return;
  switch (event.kind) {
    case DevicePosition::Event::Kind::Position:
      if (DevicePosition::available() && event.position) deliverFix(*event.position);
      break;
    case DevicePosition::Event::Kind::Failure:
      if (DevicePosition::available() && event.error) deliverFailure(*event.error);
      break;
    case DevicePosition::Event::Kind::Services:
    case DevicePosition::Event::Kind::Authorization: {
      if (event.kind == DevicePosition::Event::Kind::Authorization) {
        if (auto d = delegate()) d->didChangeAuthorizationStatus(*this, DevicePosition::authorization());
        // The delegate may have stopped the manager in the call above; then no answer is queued.
        if (!updating_) return;
      }
      // Switched off or refused: a failure; switched on or allowed: the
      // fix as a start would bring it.
      ++generation_;
      scheduleFirstAnswer();
      break;
    }
  }
}

void LocationManager::deliverFix(const LocationCoordinate2D& coordinate) {
  location_ = Location{coordinate, Clock::now(), 10};
  // A copy, so the fix passed to the delegate stays the same even if location_ is replaced during
  // the call.
  const Location fix = *location_;
  // Keep this manager alive through the call: a delegate may drop it.
  auto keep = shared_from_this();
  if (auto d = delegate()) d->didUpdateLocation(*this, fix);
}

void LocationManager::deliverFailure(const Error& error) {
  // Holds the manager until the call returns, as the delegate may release the last other reference
  // to it.
  auto keep = shared_from_this();
  if (auto d = delegate()) d->didFailWithError(*this, error);
}

}  // namespace platform
