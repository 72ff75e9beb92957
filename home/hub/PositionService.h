#pragma once
// The device position for pages ("showGetGps" with the page's function in
// "doSaveBlog"). The position is followed only while a micro-blog item is
// shown (the router starts and stops it); a request answers the last fix,
// as "longitude,latitude" converted for the maps of China, with the busy
// indicator up until the page has used it. Without permission, or after a
// failed update, a request says so in an alert and the page gets nothing;
// before the first fix a request is dropped.
#include <memory>
#include <string>

#include "home/hub/BusyIndicator.h"
#include "home/hub/PageService.h"
#include "platform/device/Location.h"

namespace nimbra::hub {

class PositionService : public PageService,
                        public platform::LocationManagerDelegate,
                        public std::enable_shared_from_this<PositionService> {
 public:
  explicit PositionService(std::shared_ptr<BusyIndicator> busy) : busy_(std::move(busy)) {}

  std::vector<std::string> requests() const override;
  void serve(const PageRequest& request) override;
  void stop() override { stopFollowing(); }

  // A manager is made only when none runs.
  void startFollowing();
  void stopFollowing();
  const std::shared_ptr<platform::LocationManager>& manager() const { return manager_; }
  bool didNotAllowLocation() const { return didNotAllowLocation_; }

  void didUpdateToLocation(platform::LocationManager& manager, const platform::Location& newLocation,
                           const std::optional<platform::Location>& oldLocation) override;
  void didFailWithError(platform::LocationManager& manager, const platform::Error& error) override;

 private:
  std::shared_ptr<BusyIndicator> busy_;
  std::shared_ptr<platform::LocationManager> manager_;
  std::string latitude_, longitude_;
  bool didNotAllowLocation_ = false;
};

}  // namespace nimbra::hub
