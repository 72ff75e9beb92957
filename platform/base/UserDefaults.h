#pragma once
// Small settings kept between runs: an XML property list under
// Library/Preferences, readable by its owner only.
//
// Values live in memory. A change updates memory at once and schedules one
// write of the file on a background queue; changes made before that write
// starts are written together. synchronize() writes what is pending and
// reads the file again only when it changed on disk (another process wrote
// it). Every write does the same first, so it keeps the other writer's
// changes and lays only this object's changed keys over them. Pending changes are also written when the object is destroyed and
// when the process exits normally (exit() or a return from main()).
//
// Values larger than kOutOfLineBytes are kept in files of their own in a
// folder beside the property list (<name>.values/): data as its bytes,
// other values as their JSON text, which reads back far faster than a
// property list. The list itself stays small and a change of one small
// setting rewrites a few kilobytes, not every large value stored. Readers see the same values either way, and
// a list written with every value inside it (as older versions did) reads
// the same; its large values move out at the next write. A large value is
// read from its file when first asked for, so opening or re-reading the
// list costs the same however much the files hold.
//
// Two objects on one file in this process behave like two processes, each
// with its own memory, with one guarantee more: an object reading the file
// (when it is created, on synchronize() and reload()) first has every other
// object on that file write its pending changes, so a change made by one is
// never missed by the next reader for want of a synchronize().
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Bytes.h"
#include "platform/base/Value.h"

namespace platform {

class UserDefaults {
 public:
  // Values whose stored form is larger than this go to files of their own.
  // Settings, login replies and small lists stay well below it, so the
  // property list stays at a few kilobytes and is rewritten and re-read in
  // well under a millisecond; above it are archives, pictures and whole
  // directory trees, for which one more file is cheap beside their size.
  static constexpr size_t kOutOfLineBytes = 64 * 1024;

  // The application's defaults: <Library/Preferences>/com.nimbra.client.plist.
  // Tests get a fresh one per case (a reset hook re-reads from the new sandbox).
  static UserDefaults& standardUserDefaults();

  // Defaults kept in the given plist file.
  explicit UserDefaults(std::string path);
  // Writes what is still pending.
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& path() const;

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

  // A null value removes the key. The file is written later, off the
  // caller's thread. Returns false when the value cannot be stored (a text
  // the file cannot carry, which is then left unchanged) or when the last
  // write of the file failed (the value is kept in memory all the same, and
  // the next write tries again; synchronize() tells whether it landed).
  [[nodiscard]] bool setObject(const Value& value, const std::string& key);
  [[nodiscard]] bool setString(const std::string& value, const std::string& key);
  [[nodiscard]] bool setInteger(long long value, const std::string& key);
  [[nodiscard]] bool setDouble(double value, const std::string& key);
  [[nodiscard]] bool setBool(bool value, const std::string& key);
  [[nodiscard]] bool setData(const Bytes& value, const std::string& key);
  [[nodiscard]] bool removeObjectForKey(const std::string& key);

  // Large values made piece by piece, so that neither the value nor its
  // text ever stands in memory whole: `produce` hands `write` the JSON text
  // of the value (setObjectStreaming) or the bytes of a data value
  // (setDataStreaming), and returns false to give up. The value goes to a
  // file of its own at once, on the caller's thread, and is read from it
  // when first asked for; the list that names it is written later like any
  // change. Read back as the value setObject() or setData() would have
  // stored (JSON null, which property lists lack, reads as null). False,
  // with nothing changed, when the file cannot be written; true when it was
  // and the last write of the list did not fail.
  using Producer = std::function<bool(const std::function<bool(std::string_view)>& write)>;
  [[nodiscard]] bool setObjectStreaming(const std::string& key, const Producer& produce);
  [[nodiscard]] bool setDataStreaming(const std::string& key, const Producer& produce);

  // Writes pending changes, then reads the file again if it changed on disk
  // since this object last wrote or read it. False when writing failed.
  [[nodiscard]] bool synchronize();
  // Writes pending changes and reads the file again whatever its state.
  void reload();
  // Every entry, as one object.
  Value dictionaryRepresentation() const;

  // Writes the pending changes of every object in the process; runs by
  // itself at a normal exit.
  static void flushAll();
  // Waits (real time) until the background writes scheduled so far have run.
  static bool waitForWrites(double timeout = 10.0);

  struct Store;

 private:
  // Points the shared instance at the current sandbox (reset hook).
  void reopen(std::string path);
  [[nodiscard]] bool store(const std::string& key, std::optional<Value> value);
  [[nodiscard]] bool storeStreamed(const std::string& key, bool data, const Producer& produce);

  std::shared_ptr<Store> store_;
};

}  // namespace platform
