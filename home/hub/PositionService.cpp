/*
 * Keeps the last converted position as two strings and answers page requests from them, so a
 * request never waits for the device. startFollowing() makes the manager whose callbacks fill the
 * strings and set or clear the refusal flag; serve() checks the flag first, then the strings.
 * stopFollowing() drops the manager but leaves strings and flag as they are.
 */
#include "home/hub/PositionService.h"

#include <cstdio>

#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra::hub {

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key); }

// Six decimals: 39.9087 becomes "39.908700".
std::string degrees(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

}  // namespace

std::vector<std::string> PositionService::requests() const { return {services::notification::kShowGetGps}; }

void PositionService::serve(const PageRequest& request) {
  // Tested before the strings, so a failed update hides an older fix until the next update clears
  // the flag.
  if (didNotAllowLocation_) {
    platform::dispatchMain([] {
      platform::AlertView::make(tr("Message"), tr("cannot save weibo"), {}, tr("Dismiss"))->show();
    });
    return;
  }
  if (longitude_.empty() || latitude_.empty()) return;  // no fix yet
  auto page = request.page.lock();
  if (!page) return;
  // Shown only once the page is known to be alive; otherwise nobody would use the answer.
  busy_->show(tr("Processing date"));
  page->processLocation(longitude_ + "," + latitude_, textIn(request.info, "doSaveBlog"), true);
}

void PositionService::startFollowing() {
  if (manager_) return;
  manager_ = platform::LocationManager::make();
  manager_->setDelegate(weak_from_this());
  if (!platform::LocationManager::locationServicesEnabled()) {
    // The manager stays set, so further calls return early until stopFollowing() has run.
    didNotAllowLocation_ = true;
    return;
  }
  manager_->desiredAccuracy = platform::kLocationAccuracyBest;
  manager_->distanceFilter = 5.0;
  manager_->requestAlwaysAuthorization();
  manager_->startUpdatingLocation();
}

void PositionService::stopFollowing() {
  if (!manager_) return;
  manager_->setDelegate({});
  manager_->stopUpdatingLocation();
  manager_.reset();
}

void PositionService::didUpdateToLocation(platform::LocationManager& manager, const platform::Location& newLocation,
                                          const std::optional<platform::Location>&) {
  // A late callback from a manager already dropped or replaced must not change the state.
  if (&manager != manager_.get()) return;
  didNotAllowLocation_ = false;
  const Coordinate mars = WorkCenterUtility::transformToMars(
      Coordinate{newLocation.coordinate.latitude, newLocation.coordinate.longitude});
  latitude_ = degrees(mars.latitude);
  longitude_ = degrees(mars.longitude);
}

void PositionService::didFailWithError(platform::LocationManager& manager, const platform::Error&) {
  if (&manager != manager_.get()) return;
  didNotAllowLocation_ = true;
}

}  // namespace nimbra::hub
