#include "platform/base/FolderWatch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"

namespace platform {

// What the reader and the main thread share: a delivery posted after the
// watch is gone finds `landed` empty.
struct FolderWatch::State {
  std::function<void()> landed;  // main thread only
  std::atomic<bool> posted{false};
};

Result<std::unique_ptr<FolderWatch>> FolderWatch::open(const std::string& folder, std::function<void()> landed) {
  if (auto made = fs::makeDir(folder); !made) return made.error();
  auto fail = [&](const char* what, int error) {
    return Error(Error::Code::Storage, std::string(what) + " " + folder + ": " + std::strerror(error));
  };
  const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify < 0) return fail("cannot watch", errno);
  if (::inotify_add_watch(inotify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    const int error = errno;
    ::close(inotify);
    return fail("cannot watch", error);
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int error = errno;
    ::close(inotify);
    return fail("cannot start the watch of", error);
  }
  return std::unique_ptr<FolderWatch>(new FolderWatch(folder, inotify, wake, std::move(landed)));
}

FolderWatch::FolderWatch(std::string folder, int inotify, int wake, std::function<void()> landed)
    : folder_(std::move(folder)), inotify_(inotify), wake_(wake), state_(std::make_shared<State>()) {
  state_->landed = std::move(landed);
  reader_ = std::thread([this] { read(); });
}

FolderWatch::~FolderWatch() {
  uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  if (reader_.joinable()) reader_.join();
  ::close(inotify_);
  ::close(wake_);
  state_->landed = nullptr;
}

void FolderWatch::read() {
  (void)pthread_setname_np(pthread_self(), "folder watch");
  // Room for many events at once (each is a header and a name).
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    bool landed = false;
    for (;;) {
      const ssize_t got = ::read(inotify_, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // Only the two kinds asked for (and an overflow) are reported: any
      // event read means a landing.
      landed = true;
    }
    if (landed && !state_->posted.exchange(true)) {
      std::weak_ptr<State> weak = state_;
      dispatchMain([weak] {
        auto state = weak.lock();
        if (!state) return;
        state->posted = false;
        if (auto landed = state->landed) landed();
      });
    }
  }
}

}  // namespace platform
