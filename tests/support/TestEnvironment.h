#pragma once
// Every test starts afresh: a new temporary sandbox root, the virtual clock
// standing at kTestEpoch, an empty main queue and shared objects reset.
#include <functional>
#include <string>

namespace nimbra::test {

// 2026-03-02 08:00:00 UTC, a Monday.
inline constexpr double kTestEpoch = 1772438400.0;

// The sandbox root of the running test.
const std::string& sandboxRoot();

// Pumps the main loop until `done` or `timeout` real seconds (network tests).
bool waitFor(const std::function<bool()>& done, double timeout = 10.0);

}  // namespace nimbra::test
