// The test support's sandbox, for the benches: their own temporary folder,
// which each bench sets as it starts (makeChatBenchHome()); declared in
// bench/support/BenchBasics.h.
#include <string>

#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
std::string gBenchRoot;
const std::string& sandboxRoot() { return gBenchRoot; }
}  // namespace nimbra::test
