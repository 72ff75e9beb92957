#pragma once
// What a screen that needs the directory says while the directory is not
// there yet: a spinner with what the sync is doing (asking, fetching n of
// the tables, how many people are stored, making the lists), or, once a
// run has ended early, its reason without a spinner.
#include <optional>
#include <string>

#include "directory/BrowserData.h"

namespace nimbra::contacts {

struct DirectoryWait {
  bool spinning = true;
  std::string text;
  bool operator==(const DirectoryWait&) const = default;
};

// Nothing once the directory is there.
std::optional<DirectoryWait> directoryWait(const DirectoryProgress& progress);

// "12,345": counts a user reads.
std::string groupedCount(size_t count);

}  // namespace nimbra::contacts
