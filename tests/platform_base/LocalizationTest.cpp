/*
 * Checks the two string tables as files, then the lookup that reads them. The first tests parse
 * each table straight from the resources, so a broken table is reported by file and key. The later
 * ones go through localizedString, whose answer depends on process-wide state: the preferred
 * language, or the device locale when no preference is in force. Each lookup test therefore sets
 * the language or locale it needs before asking.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/Value.h"

using platform::localizedString;

TEST(Localization, TablesParseAndShareTheirKeys) {
  for (const char* name : {"l10n/en.json", "l10n/zh-Hans.json"}) {
    auto text = platform::fs::readFile(platform::fs::resourcePath(name));
    ASSERT_TRUE(text) << name;
    auto table = platform::parseJson(*text);
    ASSERT_TRUE(table.is_object()) << name;
    // A sample of keys that both tables must have; the full key sets are not compared.
    for (const char* key : {"FailureLoginServer", "Record overtime", "OK", "Cancel"})
      EXPECT_TRUE(table.contains(key)) << name << " " << key;
  }
}

// A key given twice keeps only one of its texts, silently: the tables hold
// each key once.
TEST(Localization, EachKeyIsGivenOnce) {
  for (const char* name : {"l10n/en.json", "l10n/zh-Hans.json"}) {
    auto text = platform::fs::readFile(platform::fs::resourcePath(name));
    ASSERT_TRUE(text) << name;
    std::map<std::string, int> seen;
    // The parsed object has already merged repeated keys, so they are counted while parsing. Depth
    // 1 is the outermost object: a key given twice there reaches 2 in seen, while keys of nested
    // objects are ignored.
    const auto parsed = nlohmann::json::parse(*text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
      if (event == nlohmann::json::parse_event_t::key && depth == 1) ++seen[value.get<std::string>()];
      return true;
    });
    EXPECT_TRUE(parsed.is_object()) << name;
    for (const auto& [key, times] : seen) EXPECT_EQ(times, 1) << name << ": \"" << key << "\"";
  }
}

TEST(Localization, LooksUpTheConfiguredLanguage) {
  platform::setPreferredLanguage("en");
  EXPECT_EQ(localizedString("Cancel"), "Cancel");
  platform::setPreferredLanguage("zh_CN");
  EXPECT_EQ(platform::preferredLanguage(), "zh-Hans");
  EXPECT_EQ(localizedString("Cancel"), "取消");
  EXPECT_EQ(localizedString("OK"), "确定");
}

TEST(Localization, MissingKeyShowsItselfOrTheDefault) {
  platform::setPreferredLanguage("zh-Hans");
  EXPECT_EQ(localizedString("No such key"), "No such key");
  EXPECT_EQ(localizedString("No such key", "fallback"), "fallback");
  EXPECT_EQ(localizedString(""), "");
}

TEST(Localization, FollowsTheDeviceLocaleByDefault) {
  platform::Device::setLocale("zh_CN");
  EXPECT_EQ(platform::preferredLanguage(), "zh-Hans");
  EXPECT_EQ(localizedString("Cancel"), "取消");
  platform::Device::setLocale("fr_FR");  // no French table: English
  EXPECT_EQ(platform::preferredLanguage(), "en");
  EXPECT_EQ(localizedString("Cancel"), "Cancel");
}
