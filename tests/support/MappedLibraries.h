#pragma once
// Which shared libraries this test process has mapped, for the tests of
// libraries opened on first use rather than at start.
#include <fstream>
#include <string>

namespace nimbra::test {

// Whether a library whose file name starts with `prefix` is mapped into
// this process.
inline bool isLibraryMapped(const std::string& prefix) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace nimbra::test
