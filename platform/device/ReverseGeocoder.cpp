/*
 * Turns coordinates into an address by finding the nearest entry of a bundled place table.
 * reverseGeoCode() only checks and queues a request; when the main loop runs it, lookUp() searches
 * the table and the delegate gets the result, or the error set by failRequests(). The table and
 * that error are shared by all geocoders of the process.
 */
#include "platform/device/ReverseGeocoder.h"

#include <cstdio>
#include <mutex>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "platform/device/Location.h"

namespace platform {

namespace {

struct Place {
  std::string name;
  LocationCoordinate position;
  std::string address;
  AddressComponent parts;
};

// The table, read once per process.
const std::vector<Place>& places() {
  static std::vector<Place> table;
  static std::once_flag once;
  // A missing or malformed file is not retried: the table stays empty for the process, and lookups
  // answer with the coordinates as text.
  std::call_once(once, [] {
    auto text = fs::readFile(fs::resourcePath("geo/places.json"));
    if (!text) return;
    const Value list = parseJson(*text);
    if (!list.is_array()) return;
    for (const Value& entry : list) {
      if (!entry.is_object()) continue;
      // An absent key gives null, which fails the number test below, so one bad entry is skipped
      // and the rest still load.
      const Value lat = entry.value("latitude", Value());
      const Value lon = entry.value("longitude", Value());
      if (!lat.is_number() || !lon.is_number()) continue;
      Place place;
      place.name = stringOf(entry, "name");
      place.position = {lat.get<double>(), lon.get<double>()};
      place.address = stringOf(entry, "address");
      place.parts = {stringOf(entry, "province"), stringOf(entry, "city"), stringOf(entry, "district"),
                     stringOf(entry, "township")};
      if (isValidCoordinate(place.position)) table.push_back(std::move(place));
    }
  });
  return table;
}

std::optional<Error>& failure() {
  static std::optional<Error> error;
  static std::once_flag once;
  std::call_once(once, [] { registerResetHook([] { failure().reset(); }); });
  return error;
}

}  // namespace

std::shared_ptr<ReverseGeocoder> ReverseGeocoder::make() {
  return std::shared_ptr<ReverseGeocoder>(new ReverseGeocoder());
}

ReverseGeocoder::~ReverseGeocoder() = default;

std::string ReverseGeocoder::coordinateText(const LocationCoordinate& position) {
  char text[64];
  // Six decimals each: 39.9 and 116.4 give "39.900000,116.400000".
  std::snprintf(text, sizeof text, "%f,%f", position.latitude, position.longitude);
  return text;
}

ReverseGeoCodeResult ReverseGeocoder::lookUp(const LocationCoordinate& position, bool extended) {
  ReverseGeoCodeResult result;
  result.location = position;
  const Place* nearest = nullptr;
  // Starts at the search limit, so farther places never qualify. With d <= best a place exactly at
  // kRadius counts, and of two equally near the later in the table wins.
  double best = kRadius;
  for (const Place& place : places()) {
    const double d = Location{position}.distanceFromLocation(Location{place.position});
    if (d <= best) {
      best = d;
      nearest = &place;
    }
  }
  if (!nearest) {
    result.address = coordinateText(position);
    return result;
  }
  result.address = nearest->address;
  result.name = nearest->name;
  if (extended) result.addressDetail = nearest->parts;
  return result;
}

void ReverseGeocoder::failRequests(std::optional<Error> error) { failure() = std::move(error); }

bool ReverseGeocoder::reverseGeoCode(const LocationCoordinate& position, bool extended) {
  assertMainThread("ReverseGeocoder::reverseGeoCode");
  if (!isValidCoordinate(position)) return false;
  requests_.push_back(position);
  // Taken at the time of the request, so a later failRequests() does not change one already
  // queued.
  std::optional<Error> error = failure();
  // A queued request does not keep the geocoder alive; if it or its delegate is gone by then, no
  // answer is given.
  std::weak_ptr<ReverseGeocoder> weak = weak_from_this();
  dispatchMain([weak, position, extended, error] {
    auto self = weak.lock();
    if (!self) return;
    auto delegate = self->delegate_.lock();
    if (!delegate) return;
    if (error) delegate->onGetReverseGeoCodeFailed(*self, *error);
    else delegate->onGetReverseGeoCodeResult(*self, lookUp(position, extended));
  });
  return true;
}

}  // namespace platform
