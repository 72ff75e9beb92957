#pragma once
// Counts the flushes to disk (fsync, fdatasync) made on the main thread, and
// holds those made elsewhere for as long as a test needs a slow disk.
//
// A test program that uses this counter takes the place of the C library's
// fsync and fdatasync for the whole process, SQLite's and libplist's calls
// included: each call still reaches the disk, and one made on the main
// thread is counted with where it came from. A flush on the main thread
// freezes the screen for as long as the disk takes, so the screens' paths
// are held to none. Counting, not timing: the figure is the same on a fast
// disk and a slow one.
#include <string>
#include <vector>

namespace nimbra::test {

class MainThreadFsyncs {
 public:
  // Starts counting from zero.
  MainThreadFsyncs();
  ~MainThreadFsyncs();
  MainThreadFsyncs(const MainThreadFsyncs&) = delete;
  MainThreadFsyncs& operator=(const MainThreadFsyncs&) = delete;

  // Flushes made on the main thread since the start.
  int count() const;
  // Where each of them came from (a short backtrace), for a failure message.
  std::string where() const;
};

// While one exists, every flush made off the main thread waits until
// release() (or the end of this object): a disk that takes as long as the
// test wants, to show what waits for it.
class HeldFsyncs {
 public:
  HeldFsyncs();
  ~HeldFsyncs();
  HeldFsyncs(const HeldFsyncs&) = delete;
  HeldFsyncs& operator=(const HeldFsyncs&) = delete;

  // Flushes waiting now.
  int waiting() const;
  // Lets every flush through, those waiting and those to come.
  void release();
  // Waits (real time, up to `seconds`) until release() is called; false on
  // a time-out.
  bool waitReleased(double seconds) const;
};

}  // namespace nimbra::test
