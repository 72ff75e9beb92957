#pragma once
// The program's end and the background queues (platform/base/RunLoop.h).

namespace platform {

// Blocks (with a real time-out) until no job is queued or running on any
// queue of the process or on the global pool, those the jobs queue in
// turn included; false when the time ran out first. Main thread only. The
// program's end waits on it once the main loop has stopped: queues made
// for the whole run (their owners are never destroyed) would otherwise
// still run jobs while the exit handlers destroy the static objects those
// jobs use.
bool waitForBackgroundWork(double timeout);

}  // namespace platform
