#include "tests/support/WaitScale.h"

#include <cstdlib>

namespace nimbra::test {

double waitScale() {
  static const double scale = [] {
    const char* text = std::getenv("NIMBRA_WAIT_SCALE");
    const double asked = text ? std::strtod(text, nullptr) : 1.0;
    return asked >= 1.0 ? asked : 1.0;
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
