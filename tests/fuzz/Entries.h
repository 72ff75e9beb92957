#pragma once
// One entry function per parser of outside input. libFuzzer programs call
// one each (built with clang under NIMBRA_FUZZ); the replay test calls them
// over the committed corpus of each target in every build.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nimbra::fuzz {

using Entry = int (*)(const uint8_t* data, size_t size);

int settingsPlist(const uint8_t* data, size_t size);   // the settings file
int propertyList(const uint8_t* data, size_t size);    // property lists and user defaults
int jsonReply(const uint8_t* data, size_t size);       // any server reply
int coreReplies(const uint8_t* data, size_t size);     // configuration, login, list replies
int archive(const uint8_t* data, size_t size);         // archived records
int url(const uint8_t* data, size_t size);             // URLs and typed server addresses
int base64(const uint8_t* data, size_t size);
int downloadCache(const uint8_t* data, size_t size);   // download-cache records
int imagePng(const uint8_t* data, size_t size);
int imageJpeg(const uint8_t* data, size_t size);
int imageGif(const uint8_t* data, size_t size);
int pdf(const uint8_t* data, size_t size);             // PDF reading with annotations
int bodies(const uint8_t* data, size_t size);          // form and multipart bodies, charsets
int demoServer(const uint8_t* data, size_t size);      // the demo server's request handling

struct Target {
  const char* name;  // the corpus folder tests/fuzz/corpus/<name>
  Entry entry;
};

inline constexpr Target kTargets[] = {
    {"settings_plist", settingsPlist}, {"plist", propertyList},
    {"json_reply", jsonReply},         {"core_replies", coreReplies},
    {"archive", archive},              {"url", url},
    {"base64", base64},                {"download_cache", downloadCache},
    {"image_png", imagePng},           {"image_jpeg", imageJpeg},
    {"image_gif", imageGif},           {"pdf", pdf},
    {"bodies", bodies},                {"demo_server", demoServer},
};

inline Entry findEntry(std::string_view name) {
  for (const auto& t : kTargets)
    if (name == t.name) return t.entry;
  return nullptr;
}

}  // namespace nimbra::fuzz
