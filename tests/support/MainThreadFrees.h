#pragma once
// Counts the blocks freed on the main thread while one exists.
//
// A test program that uses this counter takes the place of the global
// operator new and delete for the whole process (each still allocates and
// frees through malloc, so the sanitizers see every block): a block freed
// on the main thread while a counter exists is counted. Freeing is work that
// grows with what is freed; a screen that lets go of a long history on the
// main thread holds it for as long as that takes. Counting, not timing: the
// figure is the same on a fast machine and on a busy one.
#include <cstddef>

namespace nimbra::test {

class MainThreadFrees {
 public:
  // Starts counting from zero. Made on the main thread.
  MainThreadFrees();
  ~MainThreadFrees();
  MainThreadFrees(const MainThreadFrees&) = delete;
  MainThreadFrees& operator=(const MainThreadFrees&) = delete;

  // Blocks freed on the main thread since the start.
  std::size_t count() const;
};

}  // namespace nimbra::test
