#pragma once
// Facts about the device the client reports to the server.
#include <string>

namespace platform {

class Device {
 public:
  static std::string systemName();     // "iOS"
  static std::string systemVersion();  // "8.0"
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
