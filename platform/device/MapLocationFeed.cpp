/*
 * Passes the reports of a location manager of its own on to a map view. The feed owns the manager,
 * while the manager refers to the feed, and the feed to the map, only weakly, so whoever called
 * follow() decides how long it lives.
 */
#include "platform/device/MapLocationFeed.h"

#include "platform/ui/MapView.h"

namespace platform {

std::shared_ptr<MapLocationFeed> MapLocationFeed::follow(const std::shared_ptr<MapView>& map) {
  std::shared_ptr<MapLocationFeed> feed(new MapLocationFeed());
  feed->map_ = map;
  feed->manager_ = LocationManager::make();
  feed->manager_->desiredAccuracy = kLocationAccuracyBest;
  feed->manager_->setDelegate(feed);
  feed->manager_->startUpdatingLocation();
  return feed;
}

// Someone may still hold the manager through manager(); without the stop it would go on updating.
MapLocationFeed::~MapLocationFeed() { stop(); }

void MapLocationFeed::stop() {
  if (manager_) manager_->stopUpdatingLocation();
}

void MapLocationFeed::didUpdateToLocation(LocationManager&, const Location& newLocation,
                                          const std::optional<Location>&) {
  if (auto map = map_.lock()) map->updateUserLocation(newLocation.coordinate);
}

void MapLocationFeed::didFailWithError(LocationManager&, const Error& error) {
  auto map = map_.lock();
  if (!map) return;
  // Refused or switched off: the position is no longer the map's to show.
  if (error.message() == LocationError::kDenied) map->clearUserLocation();
  map->failToLocateUser(error);
}

}  // namespace platform
