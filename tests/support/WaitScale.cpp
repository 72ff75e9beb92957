#include "tests/support/WaitScale.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace nimbra::test {

namespace {

// The most a machine's load stretches the waits: past it a test that still
// waits is taken for hung.
constexpr double kMostLoadScale = 8;

// Runnable threads per core over the last minute (the kernel's load
// average over the cores online): on a machine with more of them than
// cores, each gets about that share of one, and everything a test waits
// for comes that many times later.
double loadPerCore() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  if (!(in >> load)) return 1.0;
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? load / static_cast<double>(cores) : 1.0;
}

}  // namespace

double waitScale() {
  static const double scale = [] {
    const char* text = std::getenv("NIMBRA_WAIT_SCALE");
    const double asked = text ? std::strtod(text, nullptr) : 1.0;
    return std::max({1.0, asked, std::min(loadPerCore(), kMostLoadScale)});
  }();
  return scale;
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace nimbra::test
