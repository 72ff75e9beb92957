#pragma once
// Small settings kept between runs: an XML property list under
// Library/Preferences, readable by its owner only.
//
// Values live in memory. A change updates memory at once and schedules one
// write of the file on the background writer; changes made before that
// write starts are written together. synchronize() hands the writer a write
// of what is pending and a new reading of the file when it changed on disk
// (another process wrote it); the caller never waits for the disk, and its
// completion, when given, tells how the write went. Every write does the same first, so it keeps the other writer's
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

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Bytes.h"
#include "platform/base/Result.h"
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
  // caller's thread. Fails (RefusedInput) when the value cannot be stored (a
  // text the file cannot carry, which is then left unchanged), or with the
  // reason the last write of the file failed (the value is kept in memory
  // all the same, and the next write tries again; synchronize() tells
  // whether it landed).
  [[nodiscard]] Result<void> setObject(const Value& value, const std::string& key);
  [[nodiscard]] Result<void> setString(const std::string& value, const std::string& key);
  [[nodiscard]] Result<void> setInteger(long long value, const std::string& key);
  [[nodiscard]] Result<void> setDouble(double value, const std::string& key);
  [[nodiscard]] Result<void> setBool(bool value, const std::string& key);
  [[nodiscard]] Result<void> setData(const Bytes& value, const std::string& key);
  [[nodiscard]] Result<void> removeObjectForKey(const std::string& key);

  // Large values made piece by piece, so that neither the value nor its
  // text ever stands in memory whole: `produce` hands `write` the JSON text
  // of the value (setObjectStreaming) or the bytes of a data value
  // (setDataStreaming), and returns false to give up. The value goes to a
  // file of its own at once, on the caller's thread, and is read from it
  // when first asked for; the list that names it is written later like any
  // change. Read back as the value setObject() or setData() would have
  // stored (JSON null, which property lists lack, reads as null). Fails,
  // with nothing changed, when the file cannot be written; succeeds when it
  // was and the last write of the list did not fail.
  using Producer = std::function<bool(const std::function<bool(std::string_view)>& write)>;
  [[nodiscard]] Result<void> setObjectStreaming(const std::string& key, const Producer& produce);
  [[nodiscard]] Result<void> setDataStreaming(const std::string& key, const Producer& produce);

  // Hands the background writer a write of the pending changes, then a new
  // reading of the file if it changed on disk since this object last wrote
  // or read it. Returns at once; `done`, when given, runs on the main thread
  // with the outcome of the write.
  void synchronize(BackgroundWriter::Done done = {});
  // The same, waiting for it: for work already off the main thread that
  // must know the file is written before it goes on.
  [[nodiscard]] Result<void> synchronizeAndWait();
  // Writes pending changes and reads the file again whatever its state.
  void reload();
  // Every entry, as one object.
  Value dictionaryRepresentation() const;

  // Writes the pending changes of every object in the process; runs by
  // itself at a normal exit.
  static void flushAll();
  // Waits (real time) until the background writes handed over so far have
  // landed (those of every other file too).
  static bool waitForWrites(double timeout = 10.0);

  struct Store;

 private:
  // Points the shared instance at the current sandbox (reset hook).
  void reopen(std::string path);
  [[nodiscard]] Result<void> store(const std::string& key, std::optional<Value> value);
  [[nodiscard]] Result<void> storeStreamed(const std::string& key, bool data, const Producer& produce);

  std::shared_ptr<Store> store_;
};

}  // namespace platform
