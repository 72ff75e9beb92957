#pragma once
// What the two map screens (MapViewController: the device's own position
// for a sign or a chat; InMapViewController: a given position) share: the
// platform asked for positions while the screen lives, the blue status
// strip and the back bar at the top, the map following the device, and the
// re-centre button on the map, which centres it on the device's position
// and shows blue until a touch ends outside the map.
//
// Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/device/Location.h"
#include "platform/device/MapLocationFeed.h"
#include "platform/ui/MapView.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace platform {
class Button;
}  // namespace platform

namespace nimbra {

class MapScreen : public platform::ViewController,
                  public platform::MapViewDelegate,
                  public NavigationBarViewDelegate {
 public:
  // The region shown around a position, in degrees.
  static constexpr double kSpan = 0.008;

  ~MapScreen() override;

  // Centres the map on the device position (span kSpan) and marks the
  // re-centre button; nothing before the first fix.
  void moveToLocation();
  // The re-centre button's touch.
  void btnClick() { moveToLocation(); }

  // Remembers the device position the map reports.
  void didUpdateUserLocation(platform::MapView& map, const platform::MapUserLocation& location) override;

  // Touches ending outside the map put the re-centre button back.
  void touchesEnded(const platform::Touches& touches) override;
  void touchesCancelled(const platform::Touches& touches) override;

  // ---- Parts, for tests ----
  std::shared_ptr<NavigationBarView> navView() const { return navView_; }
  std::shared_ptr<platform::MapView> mapView() const { return mapView_; }
  std::shared_ptr<platform::Button> btn() const { return btn_; }
  std::shared_ptr<platform::LocationManager> locationManager() const { return locationManager_; }
  // The last user location the map reported (none before the first fix).
  const std::optional<platform::LocationCoordinate>& userLocation() const { return userLocation_; }

 protected:
  // The manager only makes the platform ask for the permission and start
  // positioning; the positions themselves come from the map.
  void startLocating();
  // How far the screen's parts move up before system 7, which has no
  // status strip of the screen's own: 20, else 0.
  static double barShift();
  // A white screen, the blue status strip from system 7 on, and the back
  // bar (the back label, the select image's place, the title's frame).
  void addBars();
  // The map at `frame`, showing and following the device position: on top
  // of the screen, or below the back bar.
  void addMap(const platform::Rect& frame, bool belowBar);
  // The re-centre button at `frame` on the map.
  void addRecentreButton(const platform::Rect& frame);

  std::shared_ptr<NavigationBarView> navView_;
  std::shared_ptr<platform::MapView> mapView_;
  std::shared_ptr<platform::Button> btn_;
  std::optional<platform::LocationCoordinate> userLocation_;
  std::shared_ptr<platform::LocationManager> locationManager_;
  // Follows the device position for the map.
  std::shared_ptr<platform::MapLocationFeed> feed_;
  std::vector<platform::Subscription> actions_;
};

}  // namespace nimbra
