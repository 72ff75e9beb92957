/*
 * Reads and writes of text, whole numbers and switches over the process-wide user defaults.
 * Nothing is cached here: each read asks the defaults again. The setters and the removal return
 * nothing and pass their outcome to one logger, so a caller cannot tell a failed write from a good
 * one. The final flush does not wait, and its outcome comes later in a callback.
 */
#include "shell/ShellDefaults.h"

#include <charconv>
#include <cstdio>

#include "platform/base/UserDefaults.h"
#include "platform/base/ValueReading.h"

namespace nimbra {

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

void report(const platform::Result<void>& stored, const char* what, const std::string& key) {
  if (!stored)
    std::fprintf(stderr, "shell: the user defaults could not %s \"%s\" now: %s\n", what, key.c_str(),
                 stored.error().message().c_str());
}

}  // namespace

std::optional<std::string> ShellDefaults::string(const std::string& key) { return defaults().stringForKey(key); }

// A missing key gives nullopt, which is unequal to any text, so it needs no test of its own. A
// stored "YES" counts as off too.
bool ShellDefaults::isOn(const std::string& key) { return string(key) == "1"; }

std::optional<long long> ShellDefaults::number(const std::string& key) {
  auto value = defaults().objectForKey(key);
  if (!value) return std::nullopt;
  // A number out of range (a damaged file's 1e300 or 2^64) is no number.
  if (value->is_number()) return platform::wholeNumberOf(*value);
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    long long n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Parsing stops at the first character that does not fit, so the end test is what rejects
    // "12a", while "12" gives 12. A number too large for long long sets the error.
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return n;
  }
  return std::nullopt;
}

bool ShellDefaults::has(const std::string& key) { return defaults().objectForKey(key).has_value(); }

void ShellDefaults::setString(const std::string& key, const std::string& value) {
  report(defaults().setString(value, key), "store", key);
}

void ShellDefaults::setNumber(const std::string& key, long long value) {
  report(defaults().setInteger(value, key), "store", key);
}

void ShellDefaults::remove(const std::string& key) { report(defaults().removeObjectForKey(key), "remove", key); }

void ShellDefaults::synchronize() {
  // Written on the background writer; the screen goes on at once.
  defaults().synchronize([](platform::Result<void> written) {
    if (!written)
      std::fprintf(stderr, "shell: the user defaults could not be written: %s\n", written.error().message().c_str());
  });
}

}  // namespace nimbra
