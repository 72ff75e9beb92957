/*
 * Spawns the peer program with its standard input and output on two pipes, and turns what it
 * writes into a list of lines that tests poll. A reader thread appends to that list under the
 * mutex, while the other methods leave the process id and the input end unguarded, so they belong
 * to one thread. Waiting pumps the main loop, so the test's own client keeps working meanwhile.
 * The list outlives a kill or quit, and a restart appends to it.
 */
#include "tests/support/ChatPeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/base/RunLoop.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/WaitScale.h"

extern char** environ;

namespace nimbra::test {

bool ChatPeerProcess::available() {
#ifdef NIMBRA_CHAT_PEER_PROGRAM
  return ::access(NIMBRA_CHAT_PEER_PROGRAM, X_OK) == 0;
#else
  return false;
#endif
}

ChatPeerProcess::ChatPeerProcess(Options options) : options_(std::move(options)) {}

ChatPeerProcess::~ChatPeerProcess() { kill(); }

bool ChatPeerProcess::start() {
#ifndef NIMBRA_CHAT_PEER_PROGRAM
  return false;
#else
  if (pid_ > 0) return true;
  // Assigning a new thread over one still joinable would terminate the test program.
  if (reader_.joinable()) reader_.join();
  std::filesystem::create_directories(options_.home);
  int toPeer[2], fromPeer[2];
  if (::pipe2(toPeer, O_CLOEXEC) != 0) return false;
  if (::pipe2(fromPeer, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The copies made on 0 and 1 lose the close-on-exec flag, so they survive into the peer. They
  // must come before the closing of everything from 3 up, which takes the original pipe ends away.
  posix_spawn_file_actions_adddup2(&files, toPeer[0], 0);
  posix_spawn_file_actions_adddup2(&files, fromPeer[1], 1);
  // Nothing else of the test goes with it: a socket it kept a copy of would
  // stay open when the test closes or cuts it.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  // What it says beyond its lines (the stream's log when asked for) is kept
  // in its home.
  const std::string errors = options_.home + "/peer.err";
  posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::string program = NIMBRA_CHAT_PEER_PROGRAM;
  std::vector<std::string> args = {program,
                                   "--home", options_.home,
                                   "--port", std::to_string(options_.port),
                                   "--ca", options_.caFile,
                                   "--login", options_.login,
                                   "--reconnect", std::to_string(options_.reconnectDelay)};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn is
  // done.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = spawnChild(&pid, program, &files, nullptr, argv.data(), environ);
  // The peer's ends are closed here as well: with a write end still open in the test, the reader
  // would never see the end of the output and joining it would hang.
  posix_spawn_file_actions_destroy(&files);
  ::close(toPeer[0]);
  ::close(fromPeer[1]);
  if (rc != 0) {
    ::close(toPeer[1]);
    ::close(fromPeer[0]);
    return false;
  }
  pid_ = pid;
  input_ = toPeer[1];
  // The reader thread owns the read end from here on and closes it itself.
  reader_ = std::thread([this, fd = fromPeer[0]] { readLoop(fd); });
  return true;
#endif
}

void ChatPeerProcess::readLoop(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    // A read may end mid-line: after "online new\nrec" the line "online new" is stored and "rec"
    // waits for the next read.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
  }
  ::close(fd);
  // Whoever waits on the main loop looks again.
  platform::dispatchMain([] {});
}

void ChatPeerProcess::command(const std::string& line) {
  if (input_ < 0) return;
  const std::string text = line + "\n";
  (void)!::write(input_, text.data(), text.size());
}

void ChatPeerProcess::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  // With the process gone its output ends, which lets the reader leave its loop.
  if (reader_.joinable()) reader_.join();
}

bool ChatPeerProcess::quit(double timeout) {
  if (pid_ <= 0) return true;
  command("quit");
  // The peer treats the end of its input as a quit too, and ignores the second of the two.
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(timeout));
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill();
      return false;
    }
    (void)platform::MainLoop::shared().runUntil([] { return false; }, 0.02);
  }
  // The process is already reaped, so a later kill() must not signal this id, which the system may
  // reuse.
  pid_ = -1;
  if (reader_.joinable()) reader_.join();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> ChatPeerProcess::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> ChatPeerProcess::linesAfter(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : lines())
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

bool ChatPeerProcess::waitFor(const std::function<bool(const ChatPeerProcess&)>& done, double timeout) {
  return platform::MainLoop::shared().runUntil([&] { return done(*this); }, scaledWait(timeout));
}

// Passing the lines().size() taken before a command as `from` keeps older lines from matching.
bool ChatPeerProcess::waitForLine(const std::string& prefix, size_t from, double timeout) {
  return waitFor(
      [&](const ChatPeerProcess& p) {
        const auto all = p.lines();
        for (size_t i = from; i < all.size(); ++i)
          if (all[i].rfind(prefix, 0) == 0) return true;
        return false;
      },
      timeout);
}

std::string ChatPeerProcess::logStore() const {
  // Each start says its own "stores" line, so the last one counts; before the first the result is
  // empty.
  const auto stores = linesAfter("stores ");
  return stores.empty() ? std::string() : stores.back();
}

}  // namespace nimbra::test
