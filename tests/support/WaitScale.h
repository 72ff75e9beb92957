#pragma once

namespace nimbra::test {

// How many times longer than asked a wait for an event may last before the
// test gives up on it. 1 unless NIMBRA_WAIT_SCALE says otherwise:
// `scripts/test --under-load` raises it, since each test there shares its
// core with several others and a wait's limit is a guard against a hang,
// never a measure of speed (the whole-test limit grows there too).
double waitScale();

inline double scaledWait(double seconds) { return seconds * waitScale(); }

}  // namespace nimbra::test
