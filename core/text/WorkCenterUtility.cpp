/*
 * Builds server addresses and cache keys, formats and shifts dates, converts map positions, and
 * keeps values in the keychain. Addresses start from serverPrefix(); those made from a caller's
 * text then pass through escapedAddress(), which escapes them and marks the session key. save(),
 * load() and deleteService() find their item through getKeychainQuery(), while saveAll() and
 * loadAll() use the item fields directly, so a change to the item layout must be made in both
 * places. Values are stored as JSON text.
 */
#include "core/text/WorkCenterUtility.h"

#include <cmath>

#include "core/Session.h"
#include "core/ServerUrl.h"
#include "platform/base/Crypto.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/device/Keychain.h"

namespace nimbra {

namespace {

// protocol://host[:port][/context], without the final "/".
std::string serverPrefix() {
  // An empty port or context drops its separator too. The context is expected without slashes of
  // its own, since one is put before it here and the builders add what follows.
  const Session& data = Session::current();
  std::string prefix = data.settings().serverProtocol() + "://" + data.settings().serverIP();
  if (!data.settings().serverPort().empty()) prefix += ":" + data.settings().serverPort();
  if (!data.settings().serverContext().empty()) prefix += "/" + data.settings().serverContext();
  return prefix;
}

constexpr double kPi = 3.14159265358979324;
// Semi-major axis and first eccentricity squared of the Krasovsky ellipsoid.
constexpr double kA = 6378245.0;
constexpr double kEE = 0.00669342162296594323;

}  // namespace

// ---------------------------------------------------------------------------
// URLs

namespace {

// An address escaped as a whole, read once with the current key marked.
ServerUrl escapedAddress(const std::string& text, platform::TextEncoding encoding) {
  // Escaping comes first, so the key is marked in the text in its escaped form. The key is the one
  // the Session holds at this call.
  return ServerUrl::fromText(platform::url::escapeUrl(text, encoding, /*keepEscapes=*/true),
                             Session::current().login().resultServerSessionKey());
}

}  // namespace

ServerUrl WorkCenterUtility::getURLWithString(const std::string& query) {
  // The address is escaped as a whole, where a "&" inside a value looks like a separator; a caller
  // must escape such values beforehand.
  return escapedAddress(serverPrefix() + "/client.do?" + query, platform::TextEncoding::Utf8);
}

ServerUrl WorkCenterUtility::getURLWithNoClientDoString(const std::string& path) {
  return escapedAddress(serverPrefix() + "/" + path, platform::TextEncoding::Utf8);
}

ServerUrl WorkCenterUtility::getURLWithNoClientDoStringInGBKEncoding(const std::string& path) {
  // No "/" is put in between here: after the context "oa", a path "a.jsp" would run together as
  // "oaa.jsp".
  return escapedAddress(serverPrefix() + path, platform::TextEncoding::Gb18030);
}

ServerUrl WorkCenterUtility::getNewRequestFormURL(const std::string& path) {
  ServerUrl form = getURLWithNoClientDoStringInGBKEncoding(path);
  // The check keeps a path that already names the parameter from getting it twice.
  if (!form.hasParameter(ServerUrl::kSessionKeyName)) form.addSessionKey();
  return form;
}

ServerUrl WorkCenterUtility::getWorkCenterListURLWithPageindex(const std::string& pageindex,
                                                               const std::string& categoryid,
                                                               const std::string& keyword) {
  // Only the prefix is escaped here, because the values given to add() are escaped one by one; a
  // keyword "a&b" stays one value.
  return ServerUrl(platform::url::escapeUrl(serverPrefix()) + "/client.do")
      .add("method", "getworkcenter")
      .add("pageindex", pageindex)
      .add("pagesize", "")
      .add("categoryid", categoryid)
      .add("keyword", keyword)
      .addSessionKey();
}

std::string WorkCenterUtility::removeSessionKey(const std::string& url) {
  // The current key, however it was escaped in the text, is left out; the
  // rest of the text stays as it was.
  return md5(ServerUrl::fromText(url, Session::current().login().resultServerSessionKey())
                 .cacheKey());
}

// ---------------------------------------------------------------------------
// Dates

std::string WorkCenterUtility::getWorkDate() {
  return platform::dates::format(platform::Clock::now(), "yyyy-MM-dd");
}

std::string WorkCenterUtility::fixStringForDate(double date) {
  return platform::dates::format(date, "yyyy-MM-dd HH:mm:ss");
}

double WorkCenterUtility::convertToSystemTimezone(double date) {
  // The clock reading is kept and the instant moves. With the device in UTC, 09:30 in Shanghai
  // (01:30 UTC) becomes 09:30 UTC, eight hours later. Apply it once only, as a second call shifts
  // the time again.
  const auto parts = platform::dates::components(date, "Asia/Shanghai");
  return platform::dates::makeDate(parts.year, parts.month, parts.day, parts.hour, parts.minute,
                                   0, "");
}

// ---------------------------------------------------------------------------
// Texts

std::string WorkCenterUtility::convertChineseToPingyin(const std::string& text) {
  return platform::transliterateToLatin(text);
}

std::string WorkCenterUtility::md5(const std::string& text) {
  // Without a NUL, find() gives npos and substr() takes the whole text. The view spares a copy and
  // lives no longer than this call.
  return platform::md5Hex(std::string_view(text).substr(0, text.find('\0')));
}

// ---------------------------------------------------------------------------
// Positions

bool WorkCenterUtility::outOfChina(const Coordinate& location) {
  // A plain rectangle in degrees, not a border; a position exactly on an edge counts as inside.
  return location.longitude < 72.004 || location.longitude > 137.8347 ||
         location.latitude < 0.8293 || location.latitude > 55.8271;
}

// Gives the northward shift in metres, before scaling to degrees. x and y are degrees east of 105
// and north of 35, so x is negative further west and fabs() keeps the square root defined. At x =
// y = 0 the sines vanish and the result is -100.
double WorkCenterUtility::transformLatWithX(double x, double y) {
  double result = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
  result += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  result += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
  result += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
  return result;
}

// The eastward shift in metres, from the same x and y. Unlike the latitude formula, all its sines
// run in x. At x = y = 0 it gives 300.
double WorkCenterUtility::transformLonWithX(double x, double y) {
  double result = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
  result += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  result += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
  result += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
  return result;
}

Coordinate WorkCenterUtility::transformToMars(const Coordinate& location) {
  // Returning early also bounds the latitude for the steps below, so the cosine in the longitude
  // divisor stays well away from zero.
  if (outOfChina(location)) return location;
  const double x = location.longitude - 105.0;
  const double y = location.latitude - 35.0;
  double dLat = transformLatWithX(x, y);
  double dLon = transformLonWithX(x, y);
  const double radLat = location.latitude / 180.0 * kPi;
  double magic = std::sin(radLat);
  magic = 1 - kEE * magic * magic;
  const double sqrtMagic = std::sqrt(magic);
  // Metres become degrees by dividing by the length of one degree: along the meridian here, along
  // the parallel, which shrinks with the cosine of the latitude, on the next line. At latitude 35,
  // longitude 105, the shifts of -100 m and 300 m become about -0.00090 and 0.00329 degrees.
  dLat = (dLat * 180.0) / ((kA * (1 - kEE)) / (magic * sqrtMagic) * kPi);
  dLon = (dLon * 180.0) / (kA / sqrtMagic * std::cos(radLat) * kPi);
  return Coordinate{location.latitude + dLat, location.longitude + dLon};
}

// ---------------------------------------------------------------------------
// Keychain

platform::Value WorkCenterUtility::getKeychainQuery(const std::string& key) {
  // The field names must match those that save(), load() and deleteService() read back out of this
  // object.
  platform::Value query = platform::Value::object();
  query["class"] = "genericPassword";
  query["service"] = key;
  query["account"] = key;
  query["accessible"] = platform::Keychain::kAccessibleAfterFirstUnlock;
  return query;
}

void WorkCenterUtility::save(const std::string& key, const platform::Value& value) {
  const platform::Value query = getKeychainQuery(key);
  platform::Keychain::Item item;
  item.service = platform::stringOf(query, "service");
  item.account = platform::stringOf(query, "account");
  item.accessible = platform::stringOf(query, "accessible");
  item.data = platform::bytesOf(value.dump());
  // The new item is complete before the old one goes, so a failure in dump() leaves the old one in
  // place. Between these two calls the key has no item.
  platform::Keychain::remove(item.service, item.account);
  platform::Keychain::add(item);
}

std::optional<platform::Value> WorkCenterUtility::load(const std::string& key) {
  const platform::Value query = getKeychainQuery(key);
  auto item = platform::Keychain::find(platform::stringOf(query, "service"),
                                       platform::stringOf(query, "account"));
  // nullopt stands both for a missing item and, below, for bytes that are not JSON; a caller
  // cannot tell them apart.
  if (!item) return std::nullopt;
  platform::Value value = platform::parseJson(platform::stringFromBytes(item->data));
  if (value.is_discarded()) return std::nullopt;
  return value;
}

void WorkCenterUtility::saveAll(const std::map<std::string, platform::Value>& values) {
  // All items are gathered first so that the keychain is written in one call. The map's unique
  // keys give one item per key.
  std::vector<platform::Keychain::Item> items;
  items.reserve(values.size());
  for (const auto& [key, value] : values) {
    platform::Keychain::Item item;
    item.service = key;
    item.account = key;
    item.accessible = platform::Keychain::kAccessibleAfterFirstUnlock;
    item.data = platform::bytesOf(value.dump());
    items.push_back(std::move(item));
  }
  (void)platform::Keychain::setAll(items);
}

std::map<std::string, platform::Value> WorkCenterUtility::loadAll() {
  std::map<std::string, platform::Value> out;
  // When several items share a key, the first one that parses is kept. An unreadable item leaves
  // no entry, so a later one may still fill it.
  for (const auto& item : platform::Keychain::items()) {
    // Only the items save() makes: service and account both the key.
    if (item.service != item.account || out.count(item.service)) continue;
    platform::Value value = platform::parseJson(platform::stringFromBytes(item.data));
    if (!value.is_discarded()) out.emplace(item.service, std::move(value));
  }
  return out;
}

void WorkCenterUtility::deleteService(const std::string& key) {
  const platform::Value query = getKeychainQuery(key);
  platform::Keychain::remove(platform::stringOf(query, "service"),
                             platform::stringOf(query, "account"));
}

// ---------------------------------------------------------------------------
// Cookies

std::string WorkCenterUtility::getCookieStringInCookie(const platform::Cookie& cookie) {
  // An expiry of zero marks a session cookie. In the date pattern below, "+0000" is quoted literal
  // text, so it holds only while the zone passed stays UTC.
  const bool sessionOnly = cookie.expires == 0;
  // The expiry in the platform's default date text; none for a cookie that
  // ends with the session.
  const std::string expires =
      sessionOnly ? "" : platform::dates::format(cookie.expires, "yyyy-MM-dd HH:mm:ss '+0000'", "UTC", "en_US_POSIX");
  const std::string path = cookie.path.empty() ? "/" : cookie.path;
  // A session cookie a with value 1, no path and no secure flag gives
  // "a=1;expiresDate=;path=/;isSecure=FALSE;sessionOnly=TRUE;". Name and value go in as they are,
  // without escaping.
  return cookie.name + "=" + cookie.value + ";expiresDate=" + expires + ";path=" + path +
         ";isSecure=" + (cookie.secure ? "TRUE" : "FALSE") +
         ";sessionOnly=" + (sessionOnly ? "TRUE" : "FALSE") + ";";
}

}  // namespace nimbra
