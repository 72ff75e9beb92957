#pragma once
// A folder watched for files that land in it: a file closed after it was
// written there, or moved in (as a finished file is by its writer's
// rename). What watches instead of looking every so often, so an idle
// client sleeps until a file comes.
//
// On Linux: inotify, read on a thread of its own that sleeps in poll()
// until the kernel writes. A read that tells of a landing posts one
// delivery to the main thread; while that delivery waits, further landings
// join it (a delivery says only that something landed: the listener looks
// at the folder). A queue the kernel overflowed counts as a landing.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/Result.h"

namespace platform {

class FolderWatch {
 public:
  // Watches `folder` (made when missing); `landed` runs on the main thread
  // after files landed, until the watch is destroyed. Fails with the
  // system's reason (no inotify, the user's watches used up).
  [[nodiscard]] static Result<std::unique_ptr<FolderWatch>> open(const std::string& folder,
                                                                 std::function<void()> landed);
  // Stops the reader; a delivery already posted runs nothing. Main thread.
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  const std::string& folder() const { return folder_; }

 private:
  struct State;
  FolderWatch(std::string folder, int inotify, int wake, std::function<void()> landed);
  void read();

  std::string folder_;
  int inotify_ = -1;
  int wake_ = -1;  // an eventfd that stops the reader
  std::shared_ptr<State> state_;
  std::thread reader_;
};

}  // namespace platform
