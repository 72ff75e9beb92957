#pragma once
// The state of the session's loaders that run without a screen: the
// records of the session probe and the entries of the module preload. The
// session holds one of each and forwards to them; the requests
// themselves are sent by the session (SessionPreload.cpp). Main
// thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace nimbra {

// Timing of the connection probes: at most 11 records, oldest first, each
// {"s": start, "e": end, "r": "1" a JSON reply arrived / "0" it failed}.
// The records are what screens show, so they stay dictionaries; the serial
// of each lets a late reply find its own record.
class SessionProbe {
 public:
  static constexpr size_t kKept = 11;

  const platform::Value& records() const { return records_; }
  // A new record started at `start`; drops the oldest beyond kKept.
  // Returns the serial of the new record.
  uint64_t begin(const std::string& start);
  // Ends the record of `serial` (nothing when it has been dropped since).
  void end(uint64_t serial, const std::string& end, bool replied);

 private:
  platform::Value records_ = platform::Value::array();
  std::vector<uint64_t> serials_;  // in step with records_
  uint64_t lastSerial_ = 0;
};

// One module of the login reply that the preload fetches.
struct PreloadEntry {
  enum class Type { List, Page };

  std::string module;
  std::string scope;
  std::string detail;
  Type type = Type::List;
  // Lists: the page asked for in the current walk, 0 before its first page;
  // the server's page count from the last reply; whether the last page
  // asked for was stored (the next pass then asks for the following one).
  int page = 0;
  std::optional<int> pagecount;
  bool done = false;
  // The walk reached its last page (lists) / the page was stored (pages).
  bool finish = false;
  // The sync stamp of the current walk (lists) or of the stored page;
  // "" before one is taken.
  std::string updateflag;

  // "<module>_<scope>_<detail>".
  std::string key() const { return module + "_" + scope + "_" + detail; }
};

// The entries of the module preload and the bookkeeping of its passes.
class ModulePreload {
 public:
  using Block = std::function<void()>;

  const std::vector<PreloadEntry>& entries() const { return entries_; }
  void add(PreloadEntry entry) { entries_.push_back(std::move(entry)); }
  // The entry of `key`; null when there is none.
  PreloadEntry* find(const std::string& key);

  // Starts a new pass that ends with `done`; replies of earlier passes no
  // longer count. Returns the pass number.
  uint64_t beginPass(Block done);
  bool isCurrent(uint64_t pass) const { return pass == pass_; }
  // One entry of `pass` has ended; the pass's block runs when the last one
  // has. Entries of an earlier pass are ignored.
  void entryFinished(uint64_t pass);
  // Entries ended in the current pass.
  int finishedCount() const { return finished_; }

 private:
  std::vector<PreloadEntry> entries_;
  uint64_t pass_ = 0;
  int finished_ = 0;
  Block done_;
};

}  // namespace nimbra
