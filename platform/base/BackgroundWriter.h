#pragma once
// Durable writes off the caller's thread.
//
// Writing a file so that it survives a power cut costs a flush of the disk
// (fsync), tens of milliseconds on a busy phone: done on the main thread it
// freezes the screen. Files that must reach the disk (settings, user
// defaults, key-value caches, databases) are handed to this writer instead:
// one background thread carries out the writes in the order they were
// handed over, each replacing its file atomically (a temporary file, its
// flush, a rename), so a crash at any moment leaves a file as one write left
// it, never a torn one.
//
// Until a write lands, pending() and read() give its content (or its
// absence, for a removal): a reader going through the writer never sees an
// older file than the last change, however far behind the disk is. A write
// that fails keeps its content there, so the client goes on with the value
// it set (the next change of the file tries the disk again). A caller that
// must know its data is on disk passes a completion; it runs on the main
// thread with the outcome, in order with the other completions.
//
// flush() waits until everything handed over so far has landed. It runs by
// itself at a normal exit; the application runs it when the client goes to
// the background.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/Result.h"

namespace platform {

class BackgroundWriter {
 public:
  using Done = std::function<void(Result<void>)>;
  using Job = std::function<Result<void>()>;

  // The process's writer. Never destroyed: the flush at exit needs it.
  static BackgroundWriter& shared();

  // Replaces the file at `path` with `bytes`, atomically, with the
  // permission bits `mode`; missing folders above it are made.
  void write(const std::string& path, std::string bytes, unsigned mode = fs::kPrivateFileMode, Done done = {});
  // Removes the file (or folder) at `path`.
  void remove(const std::string& path, Done done = {});
  // Removes the file at `path` before it returns, and drops the writes of
  // it handed over before (they never land): for a file derived from other
  // data that is about to change (a cache of a database's rows), which a
  // crash must not leave behind to be read instead of that data. Removing
  // is not flushing: no wait for the disk, only for a write of this same
  // file the writer is carrying out. Writes handed over afterwards land as
  // usual.
  [[nodiscard]] Result<void> removeNow(const std::string& path);
  // Any other work that must land in order with the writes (a database's
  // transaction, a file made piece by piece). `job` takes its inputs by
  // value and runs on the writer's thread.
  void post(Job job, Done done = {});
  // Runs `job` on the writer's thread after everything handed over before
  // it, waits for it and returns its outcome. For callers already off the
  // main thread that must write in order (a large file streamed from a
  // background job); on the writer's own thread it runs `job` at once.
  [[nodiscard]] Result<void> perform(const Job& job);

  // What is pending for `path`: nullopt when nothing is (the disk holds the
  // truth), a null pointer for a removal, else the bytes about to be written.
  [[nodiscard]] std::optional<std::shared_ptr<const std::string>> pending(const std::string& path) const;
  // The file's content as the writes handed over so far leave it; nullopt
  // when it is (or will be) absent or cannot be read.
  [[nodiscard]] std::optional<std::string> read(const std::string& path) const;
  // Paths directly inside `folder` with a write or removal pending.
  [[nodiscard]] std::vector<std::string> pendingIn(const std::string& folder) const;

  // Blocks until everything handed over so far has landed (real time, up to
  // `timeout` seconds). False on a time-out.
  bool flush(double timeout = 60.0);
  // True on the writer's own thread.
  [[nodiscard]] bool isCurrent() const;

  // Tests: a paused writer holds its jobs (flush() and perform() still run
  // them); dropPendingForTesting() then throws them away unrun, as a crash
  // would, and says how many there were. Their completions never run.
  void pauseForTesting(bool paused);
  size_t dropPendingForTesting();

  struct State;

 private:
  BackgroundWriter();
  uint64_t enqueue(std::string path, std::shared_ptr<const std::string> overlay, bool tracked, Job job, Done done);

  std::shared_ptr<State> state_;
};

}  // namespace platform
