#pragma once
// Small helpers that screens of many subsystems share: URLs of the active
// server, date texts, transliteration, MD5, the
// WGS-84 to GCJ-02 conversion of positions, keychain items for archived
// values and the text form of a cookie. No state, nothing drawn; callable
// from any thread.
#include <map>
#include <optional>
#include <string>

#include "core/ServerUrl.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"

namespace nimbra {

// A position in degrees.
struct Coordinate {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const Coordinate&) const = default;
};

class WorkCenterUtility {
 public:
  // --- URLs of the active server -------------------------------------
  // The server prefix is protocol://host[:port][/context] of Session, read
  // at each call. Each builder escapes its whole text once; "%XX" already in
  // the given text stays as it is, so callers may escape values themselves
  // (Session::escapeQueryValue) without their being escaped twice. A
  // path or query given as text (a menu's page, an icon) may carry the
  // current session key: it is marked, so a replay renders the renewed one.

  // prefix + "/client.do?" + query, escaped as UTF-8.
  static ServerUrl getURLWithString(const std::string& query);
  // prefix + "/" + path, escaped as UTF-8.
  static ServerUrl getURLWithNoClientDoString(const std::string& path);
  // prefix + path (which begins with "/"), escaped as GB 18030 bytes.
  static ServerUrl getURLWithNoClientDoStringInGBKEncoding(const std::string& path);
  // A workflow type's new-request form: its path (beginning with "/") made
  // absolute as above, in GB 18030, with the session key added when the
  // path carries none. The form page posts its submission with the key it
  // reads from its own address, so a form opened without one submits as
  // nobody and the server ends the session.
  static ServerUrl getNewRequestFormURL(const std::string& path);
  // The work-centre list: method=getworkcenter with the page, an empty page
  // size, the category, the keyword and the session key; values escaped.
  static ServerUrl getWorkCenterListURLWithPageindex(const std::string& pageindex,
                                                     const std::string& categoryid,
                                                     const std::string& keyword);
  // md5() of the URL without "sessionkey=<current key>" (the key escaped or
  // not): a cache key that survives a new login.
  static std::string removeSessionKey(const std::string& url);

  // --- Dates (device locale and time zone) ----------------------------
  static std::string getWorkDate();              // today, "yyyy-MM-dd"
  static std::string fixStringForDate(double date);  // "yyyy-MM-dd HH:mm:ss"
  // The time whose year, month, day, hour and minute in the device time
  // zone equal those of `date` in "Asia/Shanghai" (seconds dropped).
  static double convertToSystemTimezone(double date);

  // --- Texts -----------------------------------------------------------
  // Mandarin to Latin letters, tone marks removed: "张三" -> "zhang san".
  static std::string convertChineseToPingyin(const std::string& text);
  // MD5 of the UTF-8 bytes up to the first NUL, 32 upper-case hex digits.
  static std::string md5(const std::string& text);

  // --- Positions ------------------------------------------------------------
  // WGS-84 to GCJ-02 (the datum of maps in China); a position outside
  // China comes back unchanged.
  static Coordinate transformToMars(const Coordinate& location);
  static bool outOfChina(const Coordinate& location);
  static double transformLatWithX(double x, double y);
  static double transformLonWithX(double x, double y);

  // --- Keychain -------------------------------------------------------------
  // Generic-password items with service = account = key, readable after the
  // first unlock; the value is archived (as JSON).
  static platform::Value getKeychainQuery(const std::string& key);
  // Replaces any item of the key by one holding `value`.
  static void save(const std::string& key, const platform::Value& value);
  // The stored value, or nullopt.
  static std::optional<platform::Value> load(const std::string& key);
  // Many keys at once, as save() and load() each, with one read (and one
  // write) of the keychain for all of them.
  static void saveAll(const std::map<std::string, platform::Value>& values);
  static std::map<std::string, platform::Value> loadAll();
  static void deleteService(const std::string& key);

  // "name=value;expiresDate=<date>;path=<path>;isSecure=TRUE|FALSE;sessionOnly=TRUE|FALSE;"
  static std::string getCookieStringInCookie(const platform::Cookie& cookie);
};

}  // namespace nimbra
