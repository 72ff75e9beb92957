#pragma once
// Follows the device position for a map view that shows it, as the phone's
// map view did by itself: a location manager of its own (asking for the
// permission when nobody has yet), each fix handed to the map's
// updateUserLocation(), each failure to failToLocateUser(). A refusal or
// services switched off take the map's mark away.
//
// The feed ends when it goes (or stop()); the screen that shows the map
// keeps it as long as the map shows the position.
//
// Main thread only.
#include <memory>

#include "platform/device/Location.h"

namespace platform {

class MapView;

class MapLocationFeed : public LocationManagerDelegate, public std::enable_shared_from_this<MapLocationFeed> {
 public:
  static std::shared_ptr<MapLocationFeed> follow(const std::shared_ptr<MapView>& map);
  ~MapLocationFeed() override;

  void stop();
  const LocationManager::Ptr& manager() const { return manager_; }

  void didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                           const std::optional<Location>& oldLocation) override;
  void didFailWithError(LocationManager& manager, const Error& error) override;

 private:
  MapLocationFeed() = default;
  std::weak_ptr<MapView> map_;
  LocationManager::Ptr manager_;
};

}  // namespace platform
