#pragma once
// Small settings kept between runs: an XML property list under
// Library/Preferences. Every change is written through at once, so nothing
// is lost if the process ends; synchronize() re-reads the file.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Bytes.h"
#include "platform/base/Value.h"

namespace platform {

class UserDefaults {
 public:
  // The application's defaults: <Library/Preferences>/com.nimbra.client.plist.
  // Tests get a fresh one per case (a reset hook re-reads from the new sandbox).
  static UserDefaults& standardUserDefaults();

  // Defaults kept in the given plist file.
  explicit UserDefaults(std::string path);

  const std::string& path() const { return path_; }

  // The stored value (data as a binary Value), or nullopt when absent.
  std::optional<Value> objectForKey(const std::string& key) const;
  // Text of a string entry; numbers give their text ("3", "4.5"), like the
  // platform does; anything else nullopt.
  std::optional<std::string> stringForKey(const std::string& key) const;
  // Numbers and booleans as numbers; a string gives its leading number; else 0.
  long long integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  // true for true, non-zero numbers and "YES"/"yes"/"true"/"1"-like strings.
  bool boolForKey(const std::string& key) const;
  std::optional<Bytes> dataForKey(const std::string& key) const;
  // Lists and dictionaries; nullopt when absent or of another kind.
  std::optional<Value> arrayForKey(const std::string& key) const;
  std::optional<Value> dictionaryForKey(const std::string& key) const;

  // A null value removes the key. Returns false when the file could not be
  // written (the value is kept in memory all the same).
  [[nodiscard]] bool setObject(const Value& value, const std::string& key);
  [[nodiscard]] bool setString(const std::string& value, const std::string& key);
  [[nodiscard]] bool setInteger(long long value, const std::string& key);
  [[nodiscard]] bool setDouble(double value, const std::string& key);
  [[nodiscard]] bool setBool(bool value, const std::string& key);
  [[nodiscard]] bool setData(const Bytes& value, const std::string& key);
  [[nodiscard]] bool removeObjectForKey(const std::string& key);

  // Writes pending changes and re-reads the file. False when writing failed.
  [[nodiscard]] bool synchronize();
  // Drops the in-memory state and reads the file again.
  void reload();
  // Every entry, as one object.
  Value dictionaryRepresentation() const;

 private:
  // Points the shared instance at the current sandbox (reset hook).
  void reopen(std::string path);
  [[nodiscard]] bool writeLocked();
  mutable std::mutex mutex_;
  std::string path_;
  Value root_;
  bool dirty_ = false;
};

}  // namespace platform
