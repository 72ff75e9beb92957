/*
 * Looks texts up by key in one JSON table per language, read at first use and then kept in memory.
 * A lookup settles the language, takes gMutex, finds the table and copies the text out before
 * letting go. The same mutex guards the preferred language, and a reset hook clears both.
 */
#include "platform/base/Localization.h"

#include <map>
#include <mutex>

#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace platform {

namespace {

std::mutex gMutex;
std::string gPreferred;  // "" follows the device locale
std::map<std::string, Value> gTables;

// Only the prefix decides: "zh_TW" is lowered to "zh_tw" and gives "zh-Hans", while "fr" and ""
// give "en".
std::string normalise(const std::string& language) {
  std::string lower;
  for (char c : language) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("zh", 0) == 0) return "zh-Hans";
  return "en";
}

// Call with gMutex held and keep it while using the reference, which clearing the map would leave
// dangling. A file that is missing or holds no object is kept as an empty table, so it is not read
// again until the tables are cleared.
const Value& table(const std::string& language) {
  auto it = gTables.find(language);
  if (it != gTables.end()) return it->second;
  Value loaded = Value::object();
  if (auto text = fs::readFile(fs::resourcePath("l10n/" + language + ".json"))) {
    Value parsed = parseJson(*text);
    if (parsed.is_object()) loaded = std::move(parsed);
  }
  return gTables.emplace(language, std::move(loaded)).first->second;
}

const bool gHookRegistered = [] {
  registerResetHook([] {
    std::lock_guard lock(gMutex);
    gPreferred.clear();
    gTables.clear();
  });
  return true;
}();

}  // namespace

std::string preferredLanguage() {
  {
    std::lock_guard lock(gMutex);
    if (!gPreferred.empty()) return gPreferred;
  }
  return normalise(Device::localeLanguage());
}

void setPreferredLanguage(const std::string& language) {
  std::lock_guard lock(gMutex);
  gPreferred = language.empty() ? "" : normalise(language);
}

void reloadLocalization() {
  std::lock_guard lock(gMutex);
  gTables.clear();
}

std::string localizedStringIn(const std::string& language, const std::string& key) {
  const std::string normalised = normalise(language);
  std::lock_guard lock(gMutex);
  const Value& t = table(normalised);
  auto it = t.find(key);
  return it != t.end() && it->is_string() ? it->get<std::string>() : key;
}

std::string localizedString(const std::string& key, const std::string& defaultValue) {
  // Settled before the lock below: preferredLanguage takes gMutex itself, and a std::mutex must
  // not be locked twice by one thread.
  std::string language = preferredLanguage();
  std::lock_guard lock(gMutex);
  const Value& t = table(language);
  auto it = t.find(key);
  if (it != t.end() && it->is_string()) return it->get<std::string>();
  return defaultValue.empty() ? key : defaultValue;
}

}  // namespace platform
