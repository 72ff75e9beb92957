#pragma once

namespace nimbra::test {

// How many times longer than asked a wait for an event may last before the
// test gives up on it (the case's time limit grows alike): a wait's limit
// is a guard against a hang, never a measure of speed. NIMBRA_WAIT_SCALE
// sets it (`scripts/test --under-load` and the sanitized runs set 3, as
// each test there shares its core with several others); on a machine
// busier than that, its load sets it: the load average per core when this
// program started (up to 8), since each runnable thread then gets about
// that share of a core. At least 1.
double waitScale();

inline double scaledWait(double seconds) { return seconds * waitScale(); }

// Whether this program is built with a sanitizer (AddressSanitizer with
// UndefinedBehaviorSanitizer, or ThreadSanitizer: scripts/test-sanitized).
// Its checks of every memory access, and its own allocator, make CPU work
// many times slower, and by no steady factor: the large-room test's longest
// main-loop item took 8 ms in a plain build and 180 ms under
// AddressSanitizer, where a wait's guard is given 3 times its time. A
// budget of main-thread CPU time is a claim about the program people run:
// a plain build holds a test to it; a sanitized one runs the same steps
// for what it checks and says what the budget would have seen.
bool sanitized();

}  // namespace nimbra::test
