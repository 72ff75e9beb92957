#pragma once
// A key-value cache kept on disk in one folder, each entry with its own
// lifetime. An expired entry reads as absent (and is removed on sight).
// Writing a key again restarts its time. Time comes from Clock, so tests
// expire entries with the virtual clock. Keys map to hashed file names,
// so no key can reach outside the folder. Safe to use from any thread.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Bytes.h"
#include "platform/base/Value.h"

namespace platform {

class KeyValueCache {
 public:
  static constexpr double kDefaultTimeout = 86400.0;

  explicit KeyValueCache(std::string folder, double defaultTimeout = kDefaultTimeout);

  const std::string& folder() const { return folder_; }
  double defaultTimeoutInterval() const;
  void setDefaultTimeoutInterval(double seconds);

  // True when a live entry exists.
  [[nodiscard]] bool hasObjectForKey(const std::string& key) const;

  // `timeout` in seconds from now; nullopt uses the cache's default. Returns
  // false when the entry could not be written.
  [[nodiscard]] bool setString(const std::string& value, const std::string& key,
                 std::optional<double> timeout = std::nullopt);
  [[nodiscard]] bool setObject(const Value& value, const std::string& key,
                 std::optional<double> timeout = std::nullopt);
  [[nodiscard]] bool setData(const Bytes& value, const std::string& key,
               std::optional<double> timeout = std::nullopt);
  // Stores a value given as its JSON text, made piece by piece by
  // `writeValue` (which hands each piece to the writer it gets and returns
  // false to give up), so a large list goes to disk without standing in
  // memory as one value or one text. Read back like setObject's values;
  // text that is not JSON reads as absent.
  [[nodiscard]] bool setObjectStreaming(
      const std::string& key,
      const std::function<bool(const std::function<bool(std::string_view)>& write)>& writeValue,
      std::optional<double> timeout = std::nullopt);

  // Reads a live entry's value (one stored by setObject or
  // setObjectStreaming) as it is parsed from its file, handing its parts to
  // `events` one by one, so a large list never stands in memory whole (see
  // JsonListReader and PackedValue::JsonReader). False when the entry is
  // absent, expired, of another kind or damaged, or `events` refused a part:
  // `events` may have seen some of it by then, and the caller drops what it
  // made of them.
  [[nodiscard]] bool readObjectStreaming(const std::string& key, nlohmann::json_sax<Value>& events) const;

  // nullopt when absent, expired or stored as another kind (a string entry
  // is readable as a Value string too).
  [[nodiscard]] std::optional<std::string> stringForKey(const std::string& key) const;
  [[nodiscard]] std::optional<Value> objectForKey(const std::string& key) const;
  [[nodiscard]] std::optional<Bytes> dataForKey(const std::string& key) const;
  // Expiry time (seconds since 1970) of a live entry.
  [[nodiscard]] std::optional<double> expiryForKey(const std::string& key) const;

  void removeObjectForKey(const std::string& key);
  // Removes every entry of this cache's folder.
  void clearCache();

 private:
  std::string fileFor(const std::string& key) const;
  [[nodiscard]] bool write(const std::string& key, const std::string& kind, Value payload,
             std::optional<double> timeout);
  [[nodiscard]] std::optional<Value> readLive(const std::string& key) const;

  mutable std::mutex mutex_;
  std::string folder_;
  double defaultTimeout_;
};

}  // namespace platform
