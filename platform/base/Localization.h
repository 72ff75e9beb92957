#pragma once
// Localised texts from the bundle's tables resources/l10n/<language>.json
// (a JSON object: key -> text). Languages: "en" and "zh-Hans".
#include <string>

namespace platform {

// The text of `key` in the current language. A key missing from the table
// gives `defaultValue` when that is not empty, else the key itself.
std::string localizedString(const std::string& key, const std::string& defaultValue = "");
// The text of `key` in the table of `language` (normalised as
// setPreferredLanguage does), whatever language is preferred: for a part that
// speaks one language only (the speech assistant understands and speaks
// Mandarin). A key the table lacks is itself.
std::string localizedStringIn(const std::string& language, const std::string& key);

// The language of the tables: "en" or "zh-Hans". By default it follows the
// device locale (Device::localeLanguage()): any "zh" gives "zh-Hans".
std::string preferredLanguage();
// Accepts "en", "zh", "zh-Hans", "zh_CN", "zh-CN" ...; "" goes back to the
// device locale. Unknown languages fall back to "en".
void setPreferredLanguage(const std::string& language);
// Forgets loaded tables (they are read again at next use).
void reloadLocalization();

}  // namespace platform
