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

}  // namespace nimbra::test
