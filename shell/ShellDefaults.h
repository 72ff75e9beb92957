#pragma once
// The user-default keys of the launch and the two locks, and the few
// reads and writes the shell's screens make of them.
//
// The lock switches hold the texts "1" (on) and "0" (off); a missing key is
// off. The pattern keys hold the pattern as a number. The launch keys hold
// "YES" / "NO".
#include <optional>
#include <string>

namespace nimbra {

struct ShellDefaults {
  static constexpr const char* kOpenGesture = "OpenGesture";
  static constexpr const char* kOpenFingerprintProtection = "OpenFingerprintProtection";
  static constexpr const char* kPattern = "KeyForCurrentPatternToUnlock";
  static constexpr const char* kPatternTemp = "KeyForCurrentPatternToUnlockTemp";
  static constexpr const char* kIsLoginView = "isloginview";
  static constexpr const char* kFirstLaunched = "firstLaunched";
  static constexpr const char* kEverLaunched = "everLaunched";
  static constexpr const char* kIsDocumentGoBackGround = "isDocumentGoBackGround";

  // The text under `key`, nullopt when absent.
  static std::optional<std::string> string(const std::string& key);
  // Whether a switch key holds "1".
  static bool isOn(const std::string& key);
  // The number under `key` (a stored number, or a text of digits), nullopt
  // when absent or not a whole number.
  static std::optional<long long> number(const std::string& key);
  static bool has(const std::string& key);

  // Writes. A value the defaults cannot store now stays in memory and is
  // written with the next change; the failure is logged, as the screens
  // have nobody to tell.
  static void setString(const std::string& key, const std::string& value);
  static void setNumber(const std::string& key, long long value);
  static void remove(const std::string& key);
  // Hands the pending changes to the background writer; a failure is
  // logged when it is known.
  static void synchronize();
};

}  // namespace nimbra
