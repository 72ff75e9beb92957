#pragma once
// Facts about the device the client reports to the server.
#include <string>

namespace platform {

class Device {
 public:
  static std::string systemName();     // "iOS"
  // "8.0" unless set otherwise; screens compare its major number to choose
  // between the layouts of older and newer systems.
  static std::string systemVersion();
  // The integer value of the version's leading number ("7.1" gives 7).
  static int systemMajorVersion();
  // Pretends another system version ("6.1"), so both layouts can be tried;
  // "" goes back to "8.0". Reset between tests.
  static void setSystemVersion(const std::string& version);
  static std::string model();          // "iPhone"
  // Locale: $NIMBRA_LOCALE ("zh_CN", "en-US"), else $LC_ALL / $LANG, else
  // "en"/"US". The language is lower-case ("zh"), the country upper-case
  // ("CN"); a locale without a country gives the language's usual one.
  static std::string localeLanguage();
  static std::string localeCountry();
  // "zh_CN"-style identifier of the locale (for ICU).
  static std::string localeIdentifier();
  // Overrides the locale for this process ("" goes back to the environment).
  static void setLocale(const std::string& identifier);
  // A stable id: an upper-case UUID kept in Library/deviceid, made at first use.
  static std::string deviceId();
  static std::string bundleVersion();     // "1.0"
  static std::string bundleIdentifier();  // "com.nimbra.client"
};

}  // namespace platform
