#pragma once
// A key-value cache kept on disk in one folder, each entry with its own
// lifetime. An expired entry reads as absent (and is removed on sight).
// Writing a key again restarts its time. Time comes from Clock, so tests
// expire entries with the virtual clock. Keys map to hashed file names,
// so no key can reach outside the folder. Safe to use from any thread.
//
// Writes are handed to the background writer, in order: the caller never
// waits for the disk, and a read right after a write gives the new value
// (the writer's pending copy is read until the file has landed). Removing
// an entry takes it off the disk at once.
// A caller that must know an entry is on disk passes `done`, which runs on
// the main thread with the write's outcome. Entries are their owner's only
// (0600), in a folder made 0700.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Bytes.h"
#include "platform/base/Result.h"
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

  using Done = BackgroundWriter::Done;

  // `timeout` in seconds from now; nullopt uses the cache's default. The
  // entry reads back at once; its file is written in the background and
  // `done`, when given, tells how that went. The result says whether the
  // last write of this cache that has landed failed (its reason), so a
  // caller without `done` still learns of a disk that refuses writes.
  [[nodiscard]] Result<void> setString(const std::string& value, const std::string& key,
                                       std::optional<double> timeout = std::nullopt, Done done = {});
  [[nodiscard]] Result<void> setObject(const Value& value, const std::string& key,
                                       std::optional<double> timeout = std::nullopt, Done done = {});
  [[nodiscard]] Result<void> setData(const Bytes& value, const std::string& key,
                                     std::optional<double> timeout = std::nullopt, Done done = {});
  // Stores a value given as its JSON text, made piece by piece by
  // `writeValue` (which hands each piece to the writer it gets and returns
  // false to give up), so a large list goes to disk without standing in
  // memory as one value or one text. Read back like setObject's values;
  // text that is not JSON reads as absent. The file is written on the
  // background writer's thread, in order with the other writes, and the
  // caller waits for it: call it from background work, never from the main
  // thread.
  [[nodiscard]] Result<void> setObjectStreaming(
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

  // The entry is gone from the disk when this returns, and a write of it
  // handed over before never lands (BackgroundWriter::removeNow): a crash
  // right after leaves no old entry to be read at the next start.
  void removeObjectForKey(const std::string& key);
  // Removes every entry of this cache's folder.
  void clearCache();

 private:
  std::string fileFor(const std::string& key) const;
  double expiryFor(std::optional<double> timeout) const;
  [[nodiscard]] Result<void> write(const std::string& key, const std::string& kind, Value payload,
                                   std::optional<double> timeout, Done done);
  [[nodiscard]] std::optional<Value> readLive(const std::string& key) const;

  struct Shared;
  std::string folder_;
  // Shared with the writes in flight, which may outlive this object.
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform
