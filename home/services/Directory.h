#pragma once
// What the home needs of the organisation directory store:
// reading person records, and the directory sync with its in-memory cache,
// both services in the registry (services::Registry).
#include <functional>
#include <memory>
#include <string>

namespace nimbra {
// The directory's person record (directory/QuelorPersonMode.h).
class QuelorPersonMode;
}  // namespace nimbra

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Organisation directory store
// ---------------------------------------------------------------------------

// The fields of a person record the people rows show ("" when unset).
struct PersonFields {
  std::string uId;
  std::string name;
  std::string title;
  std::string subCompanyName;
  std::string departmnetName;  // the record's own spelling
  std::string headUrl;         // avatar path on the server
  std::string mobile;
  std::string email;
  std::string loginid;
};

// Reads person records for the home's screens. In the registry.
class DirectoryPersons {
 public:
  virtual ~DirectoryPersons() = default;
  virtual PersonFields fields(const QuelorPersonMode& person) = 0;
};

// ---------------------------------------------------------------------------
// Organisation directory store: the sync and the in-memory directory cache
// ---------------------------------------------------------------------------
// Implemented by the directory subsystem (its "BrowserData" with the
// directory sync of the session); in the registry. The main screen's
// hub calls it: reset() at its start, updateData() at most once a second
// (when the last tick said the next one has something to do), and
// loadSyncData() whenever the organisation tables are due for a refresh.
// Without one the hub's directory ticks do nothing and a due refresh counts
// as done at once.
class DirectorySync {
 public:
  virtual ~DirectorySync() = default;
  // Clears the state of the sync and cache state machine, so that the next
  // tick starts from the beginning, and keys the cache by the active server
  // ("<host>_<port>", or the host alone without a port).
  virtual void reset() = 0;
  // One tick of the state machine: starts the directory sync, then the
  // cache build, and starts over 3600 s after a completed sync. Returns at
  // once, with the clock time from which the next tick has something to
  // do (now while a run or a build is under way, whose replies land
  // between ticks; later while a failed run waits or a completed one
  // stays fresh).
  virtual double updateData() = 0;
  // Asks the server which organisation tables changed and downloads what
  // it supports; `complete` runs once, on the main thread, when every table
  // is accounted for, or when the request failed.
  virtual void loadSyncData(std::function<void()> complete) = 0;
};

}  // namespace nimbra::services
