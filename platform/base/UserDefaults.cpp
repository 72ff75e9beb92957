#include "platform/base/UserDefaults.h"

#include <climits>

#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace platform {

namespace {
std::string standardPath() {
  return fs::join(fs::preferencesDir(), Device::bundleIdentifier() + ".plist");
}

// A file that cannot be read is set aside rather than overwritten by the
// next change: the defaults start empty and nothing is lost.
Value readRoot(const std::string& path) {
  auto v = plist::readOwnedFile(path);
  if (v && v->is_object()) return std::move(*v);
  return Value::object();
}
}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
  static UserDefaults* shared = [] {
    auto* d = new UserDefaults(standardPath());
    registerResetHook([d] { d->reopen(standardPath()); });
    return d;
  }();
  return *shared;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)), root_(readRoot(path_)) {}

void UserDefaults::reopen(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
  root_ = readRoot(path_);
  dirty_ = false;
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = root_.find(key);
  if (it == root_.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return textOf(*v);
  return std::nullopt;
}

long long UserDefaults::integerForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (v->is_number_integer() || v->is_number_unsigned()) return v->get<long long>();
  if (v->is_number_float()) {
    double d = v->get<double>();
    if (!(d == d)) return 0;
    if (d >= 9.2e18) return LLONG_MAX;
    if (d <= -9.2e18) return LLONG_MIN;
    return static_cast<long long>(d);
  }
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_string()) return longLongValue(v->get_ref<const std::string&>());
  return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (v->is_number()) return v->get<double>();
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_string()) return doubleValue(v->get_ref<const std::string&>());
  return 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return boolValue(v->get_ref<const std::string&>());
  return false;
}

std::optional<Bytes> UserDefaults::dataForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  return plist::dataOf(*v);
}

std::optional<Value> UserDefaults::arrayForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v || !v->is_array()) return std::nullopt;
  return v;
}

std::optional<Value> UserDefaults::dictionaryForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

bool UserDefaults::setObject(const Value& value, const std::string& key) {
  // A value the file cannot carry (a control character in a text) is
  // refused here; kept in memory it would make every later write fail.
  if (!value.is_null() && !value.is_discarded() && !plist::toXml(Value{{key, value}}).ok())
    return false;
  std::lock_guard lock(mutex_);
  if (value.is_null() || value.is_discarded()) root_.erase(key);
  else root_[key] = value;
  dirty_ = true;
  return writeLocked();
}

bool UserDefaults::setString(const std::string& value, const std::string& key) { return setObject(value, key); }
bool UserDefaults::setInteger(long long value, const std::string& key) { return setObject(static_cast<int64_t>(value), key); }
bool UserDefaults::setDouble(double value, const std::string& key) { return setObject(value, key); }
bool UserDefaults::setBool(bool value, const std::string& key) { return setObject(value, key); }
bool UserDefaults::setData(const Bytes& value, const std::string& key) { return setObject(plist::dataValue(value), key); }

bool UserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (!root_.contains(key)) return true;
  root_.erase(key);
  dirty_ = true;
  return writeLocked();
}

bool UserDefaults::writeLocked() {
  (void)fs::makeDir(fs::parentDir(path_));  // a missing folder fails the write below
  // Entries the file cannot carry (a control character read from an old
  // file as "&#1;") stay in memory but out of the file, so that they do
  // not stop every other entry from being saved.
  Value writable = root_;
  if (!plist::toXml(root_).ok()) {
    for (auto it = writable.begin(); it != writable.end();) {
      if (plist::toXml(Value{{it.key(), it.value()}}).ok()) ++it;
      else it = writable.erase(it);
    }
  }
  // Owner only: the defaults hold the last login reply with its session key.
  if (!plist::writeFile(path_, writable, 0600)) return false;
  dirty_ = false;
  return true;
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  if (dirty_ && !writeLocked()) return false;
  root_ = readRoot(path_);
  return true;
}

void UserDefaults::reload() {
  std::lock_guard lock(mutex_);
  root_ = readRoot(path_);
  dirty_ = false;
}

Value UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  return root_;
}

}  // namespace platform
