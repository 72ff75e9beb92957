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

// Names the home a kill test's child runs its test in instead of a fresh
// sandbox (kept at its end: the parent checks it).
inline constexpr const char* kKillHomeVariable = "NIMBRA_KILL_HOME";

// Pumps the main loop until `done` or `timeout` real seconds (network tests).
// The default is a guard against a hang, not a measure of speed: a busy
// machine stretches what takes a second alone to tens of seconds, and a
// test that wanted an answer sooner would fail there for nothing.
inline constexpr double kHangGuard = 60.0;
bool waitFor(const std::function<bool()>& done, double timeout = kHangGuard);

// Pumps the main loop until nothing the client started is under way: no
// HTTP request in flight, no job on the global queues, nothing queued for
// the main thread. A reply that is to change nothing has then come and been
// handled, without waiting a fixed time for it. False after `timeout` real
// seconds.
bool waitUntilQuiet(double timeout = kHangGuard);

}  // namespace nimbra::test
