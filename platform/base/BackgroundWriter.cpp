#include "platform/base/BackgroundWriter.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/RunLoop.h"

namespace platform {

struct BackgroundWriter::State {
  struct Item {
    uint64_t serial = 0;
    std::string path;  // the file whose pending content this item holds, if any
    Job job;
    Done done;
  };
  struct Pending {
    uint64_t serial = 0;
    std::shared_ptr<const std::string> bytes;  // null: a removal
  };

  mutable std::mutex mutex;
  std::condition_variable wake;  // the worker: work arrived, a pause ended
  std::condition_variable idle;  // waiters: an item ended
  std::deque<Item> queue;
  std::map<std::string, Pending> overlay;
  // Files removed at once (removeNow): their items handed over before the
  // removal, up to this serial, are dropped unrun.
  std::map<std::string, uint64_t> removedThrough;
  std::string runningPath;  // the file of the item being carried out
  uint64_t nextSerial = 1;
  uint64_t running = 0;  // the item being carried out, 0 when none
  bool busy = false;
  bool paused = false;
  int urgent = 0;  // flush() and perform() callers waiting: they override a pause
  bool exiting = false;
  std::thread::id worker;

  void run() {
    std::unique_lock lock(mutex);
    worker = std::this_thread::get_id();
    for (;;) {
      wake.wait(lock, [&] { return !queue.empty() && (!paused || urgent > 0); });
      Item item = std::move(queue.front());
      queue.pop_front();
      busy = true;
      running = item.serial;
      runningPath = item.path;
      bool superseded = false;
      if (!item.path.empty()) {
        auto removed = removedThrough.find(item.path);
        superseded = removed != removedThrough.end() && item.serial <= removed->second;
      }
      lock.unlock();
      // A write of a file removed since it was handed over would bring back
      // what the removal took away.
      Result<void> outcome = superseded || !item.job ? success() : item.job();
      // The job's captures (a database, large bytes) go here, off the lock.
      item.job = nullptr;
      lock.lock();
      if (!item.path.empty() && outcome) {
        // A later change of the same file keeps its own pending content. A
        // write that failed keeps its content too: the client goes on with
        // the value it set, and the next change of the file tries again.
        auto it = overlay.find(item.path);
        if (it != overlay.end() && it->second.serial == item.serial) overlay.erase(it);
      }
      const bool tell = item.done && !exiting;
      lock.unlock();
      // Posted before the item counts as ended: whoever waited for it finds
      // its completion queued.
      if (tell) dispatchMain([done = std::move(item.done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
      lock.lock();
      busy = false;
      running = 0;
      runningPath.clear();
      lock.unlock();
      idle.notify_all();
      lock.lock();
    }
  }

  // The first item not yet ended (run or dropped); items run in order.
  uint64_t firstOpen() const {
    if (busy) return running;
    return queue.empty() ? nextSerial : queue.front().serial;
  }

  // Waits until the item `serial` and every one before it have ended.
  bool waitFor(uint64_t serial, double timeout) {
    std::unique_lock lock(mutex);
    ++urgent;
    wake.notify_all();
    const bool done = idle.wait_for(lock, std::chrono::duration<double>(timeout),
                                    [&] { return firstOpen() > serial; });
    --urgent;
    return done;
  }
};

namespace {

Error cannot(const std::string& what, const Error& error) {
  return Error(error.code(), what + ": " + error.message());
}

}  // namespace

BackgroundWriter::BackgroundWriter() : state_(std::make_shared<State>()) {
  std::thread([state = state_] {
    // Named as tools (top -H, perf, /proc) show it.
    (void)pthread_setname_np(pthread_self(), "file writer");
    state->run();
  }).detach();
}

BackgroundWriter& BackgroundWriter::shared() {
  static BackgroundWriter* writer = [] {
    auto* made = new BackgroundWriter;
    static const pid_t owner = ::getpid();
    std::atexit([] {
      // A child made by fork() has no writer thread and leaves the parent's
      // writes to the parent.
      if (::getpid() != owner) return;
      BackgroundWriter& self = BackgroundWriter::shared();
      {
        std::lock_guard lock(self.state_->mutex);
        self.state_->exiting = true;  // the main loop may be gone: no completions
      }
      (void)self.flush();
    });
    // Between tests: what one test handed over lands before its sandbox is
    // removed, and none of it (a failed write's content) is pending in the
    // next.
    registerResetHook([made] {
      (void)made->flush();
      std::lock_guard lock(made->state_->mutex);
      made->state_->overlay.clear();
      made->state_->removedThrough.clear();
    });
    return made;
  }();
  return *writer;
}

uint64_t BackgroundWriter::enqueue(std::string path, std::shared_ptr<const std::string> overlay, bool tracked,
                                   Job job, Done done) {
  uint64_t serial = 0;
  {
    std::lock_guard lock(state_->mutex);
    serial = state_->nextSerial++;
    if (tracked) state_->overlay[path] = State::Pending{serial, std::move(overlay)};
    state_->queue.push_back(State::Item{serial, tracked ? std::move(path) : std::string(), std::move(job),
                                        std::move(done)});
  }
  state_->wake.notify_all();
  return serial;
}

void BackgroundWriter::write(const std::string& path, std::string bytes, unsigned mode, Done done) {
  auto content = std::make_shared<const std::string>(std::move(bytes));
  enqueue(path, content, true, [path, content, mode]() { return fs::writeFileAtomic(path, *content, mode); },
          std::move(done));
}

void BackgroundWriter::remove(const std::string& path, Done done) {
  enqueue(path, nullptr, true,
          [path]() -> Result<void> {
            if (!fs::exists(path)) return success();
            auto removed = fs::remove(path);
            if (!removed) return cannot("cannot remove a stored file", removed.error());
            return success();
          },
          std::move(done));
}

Result<void> BackgroundWriter::removeNow(const std::string& path) {
  // On the writer's own thread the item under way is the caller's.
  const bool own = isCurrent();
  {
    std::unique_lock lock(state_->mutex);
    state_->removedThrough[path] = state_->nextSerial - 1;
    state_->overlay.erase(path);
    // A write of this file under way renames its copy into place when it
    // ends: the removal comes after that.
    if (!own) state_->idle.wait(lock, [&] { return !state_->busy || state_->runningPath != path; });
  }
  if (!fs::exists(path)) return success();
  auto removed = fs::remove(path);
  if (!removed) return cannot("cannot remove a stored file", removed.error());
  return success();
}

void BackgroundWriter::post(Job job, Done done) { enqueue({}, nullptr, false, std::move(job), std::move(done)); }

Result<void> BackgroundWriter::perform(const Job& job) {
  if (isCurrent()) return job();
  auto outcome = std::make_shared<std::optional<Result<void>>>();
  const uint64_t serial = enqueue({}, nullptr, false, [job, outcome]() {
    *outcome = job();
    return success();
  }, {});
  // No time-out: the caller's own write is among what it waits for.
  while (!state_->waitFor(serial, 3600.0)) {
  }
  return std::move(**outcome);
}

std::optional<std::shared_ptr<const std::string>> BackgroundWriter::pending(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->overlay.find(path);
  if (it == state_->overlay.end()) return std::nullopt;
  return it->second.bytes;
}

std::optional<std::string> BackgroundWriter::read(const std::string& path) const {
  if (auto waiting = pending(path)) {
    if (!*waiting) return std::nullopt;
    return **waiting;
  }
  return fs::readFile(path);
}

std::vector<std::string> BackgroundWriter::pendingIn(const std::string& folder) const {
  std::vector<std::string> paths;
  std::lock_guard lock(state_->mutex);
  for (const auto& [path, pending] : state_->overlay)
    if (fs::parentDir(path) == folder) paths.push_back(path);
  return paths;
}

bool BackgroundWriter::flush(double timeout) {
  if (isCurrent()) return false;  // it would wait for itself
  uint64_t serial = 0;
  {
    std::lock_guard lock(state_->mutex);
    serial = state_->nextSerial - 1;
    if (state_->firstOpen() > serial) return true;
  }
  return state_->waitFor(serial, timeout);
}

bool BackgroundWriter::isCurrent() const {
  std::lock_guard lock(state_->mutex);
  return state_->worker == std::this_thread::get_id();
}

void BackgroundWriter::pauseForTesting(bool paused) {
  {
    std::lock_guard lock(state_->mutex);
    state_->paused = paused;
  }
  state_->wake.notify_all();
}

size_t BackgroundWriter::dropPendingForTesting() {
  std::deque<State::Item> dropped;
  {
    std::lock_guard lock(state_->mutex);
    dropped.swap(state_->queue);
    for (const auto& item : dropped) {
      if (item.path.empty()) continue;
      auto it = state_->overlay.find(item.path);
      if (it != state_->overlay.end() && it->second.serial == item.serial) state_->overlay.erase(it);
    }
  }
  state_->idle.notify_all();
  return dropped.size();
}

}  // namespace platform
