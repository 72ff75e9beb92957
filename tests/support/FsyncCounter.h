#pragma once
// Counts the flushes to disk (fsync, fdatasync) made on the main thread.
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

}  // namespace nimbra::test
