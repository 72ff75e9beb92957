#pragma once
// Addresses of positions, answered from an offline table of places
// (resources/geo/places.json: name, position, address and its province,
// city, district and township) instead of a mapping service.
//
// A request is answered at the next turn of the main loop with the place
// nearest to the position when one lies within kRadius, else with the
// coordinates as text ("39.983400,116.315700") and no address parts. Tests
// make the service fail with failRequests().
//
// Main thread only; the delegate is called on the main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Coordinate.h"
#include "platform/base/Result.h"

namespace platform {

struct AddressComponent {
  std::string province;
  std::string city;
  std::string district;
  std::string township;
  bool operator==(const AddressComponent&) const = default;
};

struct ReverseGeoCodeResult {
  // The asked position.
  LocationCoordinate location;
  // The formatted address; the coordinates as text far from every place.
  std::string address;
  // Filled for an extended request near a place; empty otherwise.
  AddressComponent addressDetail;
  // The place's own name ("" far from every place).
  std::string name;
};

class ReverseGeocoder;

class ReverseGeocoderDelegate {
 public:
  virtual ~ReverseGeocoderDelegate() = default;
  // `result` is empty when the service found nothing to say.
  virtual void onGetReverseGeoCodeResult(ReverseGeocoder& geocoder,
                                         const std::optional<ReverseGeoCodeResult>& result) = 0;
  virtual void onGetReverseGeoCodeFailed(ReverseGeocoder& geocoder, const Error& error) = 0;
};

class ReverseGeocoder : public std::enable_shared_from_this<ReverseGeocoder> {
 public:
  // A place farther than this from the position does not name it (metres).
  static constexpr double kRadius = 5000;

  static std::shared_ptr<ReverseGeocoder> make();
  ~ReverseGeocoder();
  ReverseGeocoder(const ReverseGeocoder&) = delete;
  ReverseGeocoder& operator=(const ReverseGeocoder&) = delete;

  void setDelegate(std::weak_ptr<ReverseGeocoderDelegate> delegate) { delegate_ = std::move(delegate); }

  // Asks for the address of `position`; `extended` adds the address parts.
  // False, with nothing asked, for an invalid position.
  bool reverseGeoCode(const LocationCoordinate& position, bool extended = true);
  // Requests asked so far (tests read what was asked).
  const std::vector<LocationCoordinate>& requests() const { return requests_; }

  // The table's answer, without the service's delay or failure.
  static ReverseGeoCodeResult lookUp(const LocationCoordinate& position, bool extended = true);
  // The coordinates as the service writes them: "%.6f,%.6f".
  static std::string coordinateText(const LocationCoordinate& position);

  // From now on every request fails with `error` (nullopt: answered again).
  // Reset between tests.
  static void failRequests(std::optional<Error> error);

 private:
  ReverseGeocoder() = default;
  std::weak_ptr<ReverseGeocoderDelegate> delegate_;
  std::vector<LocationCoordinate> requests_;
};

}  // namespace platform
