#pragma once
// A position on the earth, shared by the device position (platform/device)
// and the maps that show it (platform/ui).
#include <cmath>

namespace platform {

// Degrees (WGS-84); north and east positive.
struct LocationCoordinate {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const LocationCoordinate&) const = default;
};

// Latitude within ±90 and longitude within ±180.
inline bool isValidCoordinate(const LocationCoordinate& c) {
  return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::abs(c.latitude) <= 90 &&
         std::abs(c.longitude) <= 180;
}

}  // namespace platform
