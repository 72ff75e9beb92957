#include "platform/base/Device.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/Ids.h"
#include "platform/base/RunLoop.h"

#ifndef NIMBRA_BUNDLE_VERSION
#define NIMBRA_BUNDLE_VERSION "1.0"
#endif

namespace platform {

namespace {

std::mutex gMutex;
std::string gLocaleOverride;
std::string gSystemVersion;  // empty: the default

struct LocaleParts {
  std::string language;
  std::string country;
};

std::string usualCountry(const std::string& language) {
  if (language == "zh") return "CN";
  if (language == "en") return "US";
  if (language == "ja") return "JP";
  if (language == "ko") return "KR";
  std::string upper;
  for (char c : language) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// "zh_CN.UTF-8@x", "en-US", "zh-Hans-CN", "C" ...
LocaleParts split(std::string text) {
  auto cut = text.find_first_of(".@");
  if (cut != std::string::npos) text.resize(cut);
  LocaleParts parts;
  std::string segment;
  std::vector<std::string> segments;
  for (char c : text) {
    if (c == '_' || c == '-') {
      segments.push_back(segment);
      segment.clear();
    } else {
      segment += c;
    }
  }
  segments.push_back(segment);
  for (char c : segments[0])
    if (std::isalpha(static_cast<unsigned char>(c)))
      parts.language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t i = 1; i < segments.size(); ++i) {
    const std::string& s = segments[i];
    // A region is two letters or three digits; a script (Hans) is four letters.
    bool region = (s.size() == 2 && std::isalpha(static_cast<unsigned char>(s[0])) &&
                   std::isalpha(static_cast<unsigned char>(s[1]))) ||
                  (s.size() == 3 && std::isdigit(static_cast<unsigned char>(s[0])));
    if (region) {
      for (char c : s) parts.country += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      break;
    }
  }
  if (parts.language.size() < 2 || parts.language.size() > 3 || parts.language == "c" ||
      parts.language == "posix") {
    return {"en", "US"};
  }
  if (parts.country.empty()) parts.country = usualCountry(parts.language);
  return parts;
}

const bool gHookRegistered = [] {
  registerResetHook([] {
    std::lock_guard lock(gMutex);
    gLocaleOverride.clear();
    gSystemVersion.clear();
  });
  return true;
}();

LocaleParts current() {
  std::string text;
  {
    std::lock_guard lock(gMutex);
    text = gLocaleOverride;
  }
  for (const char* name : {"NIMBRA_LOCALE", "LC_ALL", "LANG"}) {
    if (!text.empty()) break;
    if (const char* env = std::getenv(name); env && *env) text = env;
  }
  if (text.empty()) return {"en", "US"};
  return split(text);
}

}  // namespace

std::string Device::systemName() { return "iOS"; }
std::string Device::systemVersion() {
  std::lock_guard lock(gMutex);
  return gSystemVersion.empty() ? "8.0" : gSystemVersion;
}

int Device::systemMajorVersion() {
  // As the platform's integer value of a text: leading blanks, an optional
  // sign, then digits up to the first other character; none gives 0.
  std::string text = systemVersion();
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 1000000)
    value = value * 10 + (text[i++] - '0');
  return static_cast<int>(negative ? -value : value);
}

void Device::setSystemVersion(const std::string& version) {
  std::lock_guard lock(gMutex);
  gSystemVersion = version;
}
std::string Device::model() { return "iPhone"; }
std::string Device::localeLanguage() { return current().language; }
std::string Device::localeCountry() { return current().country; }

std::string Device::localeIdentifier() {
  auto parts = current();
  return parts.language + "_" + parts.country;
}

void Device::setLocale(const std::string& identifier) {
  std::lock_guard lock(gMutex);
  gLocaleOverride = identifier;
}

std::string Device::deviceId() {
  static std::mutex idMutex;
  std::lock_guard lock(idMutex);
  std::string path = fs::join(fs::libraryDir(), "deviceid");
  // Read through the writer: an id made earlier in this run may not have
  // reached the disk yet.
  BackgroundWriter& writer = BackgroundWriter::shared();
  if (auto text = writer.read(path)) {
    std::string id = *text;
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
    if (id.size() == 36) return id;
  }
  std::string id = makeUuid();
  // The first start asks for the id while it builds its first screen: the
  // flush of the disk that keeps it happens on the writer's thread, not
  // there. Unwritable: the writer keeps the id for this run, the next start
  // makes another.
  writer.write(path, id, 0600);
  return id;
}

std::string Device::bundleVersion() { return NIMBRA_BUNDLE_VERSION; }
std::string Device::bundleIdentifier() { return "com.nimbra.client"; }

}  // namespace platform
