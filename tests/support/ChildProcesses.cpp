#include "tests/support/ChildProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

extern char** environ;

namespace nimbra::test {

namespace {

// util-linux's setpriv (Debian's util-linux is essential, so it is there
// on any machine) sets the parent-death signal and then runs the program:
// posix_spawn has no way to set it in the child, and fork() in a program
// of many threads would leave the child to run nothing but async-safe
// calls before exec anyway.
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// The process descriptors' calls, made directly: Debian's C library
// declares them without C linkage for C++.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfdSignal(int descriptor, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, descriptor, sig, nullptr, 0));
}

struct Child {
  pid_t pid;
  int descriptor;  // a pidfd: signals reach this process or none, whatever its id becomes
};

std::mutex gMutex;
std::vector<Child>& children() {
  static auto* list = new std::vector<Child>;  // never destroyed: the watching thread may use it at exit
  return *list;
}
std::map<FILE*, pid_t>& shellStreams() {
  static auto* streams = new std::map<FILE*, pid_t>;
  return *streams;
}

void keep(pid_t pid) {
  const int descriptor = pidfdOpen(pid);
  std::lock_guard lock(gMutex);
  children().push_back({pid, descriptor});
}

// Whether `child` has not been waited for yet (running, or ended and not
// reaped): its id is still its own then.
bool notReaped(const Child& child) {
  if (child.descriptor >= 0) return pidfdSignal(child.descriptor, 0) == 0;
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Every process's parent, from /proc (the kernel keeps no list of a
// process's children that every kernel shows).
std::multimap<pid_t, pid_t> processesByParent() {
  std::multimap<pid_t, pid_t> byParent;
  DIR* proc = ::opendir("/proc");
  if (!proc) return byParent;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold spaces and brackets.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    if (rest >> state >> parent) byParent.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return byParent;
}

bool ended(int descriptor) {
  pollfd p{descriptor, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// Waits until every descriptor says its process ended, or `seconds` pass.
void waitForEnds(const std::vector<int>& descriptors, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (int descriptor : descriptors) {
    for (;;) {
      const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
      pollfd p{descriptor, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max(0.0, left) * 1000));
      if (ready != 0 || left <= 0) break;
    }
  }
}

}  // namespace

int spawnChild(pid_t* pid, const std::string& path, const posix_spawn_file_actions_t* files,
               const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  static const bool haveSetpriv = ::access(kSetpriv, X_OK) == 0;
  pid_t started = 0;
  int rc = 0;
  if (haveSetpriv && ::gettid() == ::getpid()) {
    // setpriv runs `path` with the arguments after "--" (the first one as
    // its name). This process's own files are named by its id: under
    // setpriv "/proc/self" would be setpriv.
    std::string program = path;
    if (program.rfind("/proc/self/", 0) == 0) program = "/proc/" + std::to_string(::getpid()) + program.substr(10);
    // A program that is not there fails here, as posix_spawn fails, not
    // later in setpriv.
    if (::access(program.c_str(), X_OK) != 0) return errno;
    std::vector<char*> args{const_cast<char*>(kSetpriv), const_cast<char*>("--pdeathsig"),
                            const_cast<char*>("KILL"), const_cast<char*>("--"), program.data()};
    for (size_t i = 1; argv[0] && argv[i]; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    rc = ::posix_spawn(&started, kSetpriv, files, attributes, args.data(), envp);
  } else {
    rc = ::posix_spawn(&started, path.c_str(), files, attributes, argv, envp);
  }
  if (rc == 0) {
    keep(started);
    if (pid) *pid = started;
  }
  return rc;
}

void adoptChild(pid_t pid) {
  if (pid > 0) keep(pid);
}

int runShell(const std::string& command) {
  std::string shell = "/bin/sh", dashC = "-c", text = command;
  char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
  pid_t pid = 0;
  if (spawnChild(&pid, shell, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

FILE* openShell(const std::string& command, const char* mode) {
  const bool reading = mode && mode[0] == 'r';
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  const int ours = reading ? fds[0] : fds[1];
  const int theirs = reading ? fds[1] : fds[0];
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, theirs, reading ? STDOUT_FILENO : STDIN_FILENO);
  std::string shell = "/bin/sh", dashC = "-c", text = command;
  char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
  pid_t pid = 0;
  const int rc = spawnChild(&pid, shell, &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  ::close(theirs);
  if (rc != 0) {
    ::close(ours);
    return nullptr;
  }
  FILE* stream = ::fdopen(ours, reading ? "r" : "w");
  if (!stream) {
    ::close(ours);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return nullptr;
  }
  std::lock_guard lock(gMutex);
  shellStreams()[stream] = pid;
  return stream;
}

int closeShell(FILE* stream) {
  pid_t pid = -1;
  {
    std::lock_guard lock(gMutex);
    auto it = shellStreams().find(stream);
    if (it != shellStreams().end()) {
      pid = it->second;
      shellStreams().erase(it);
    }
  }
  std::fclose(stream);
  if (pid <= 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

size_t endChildren(double grace) {
  std::vector<Child> roots;
  {
    std::lock_guard lock(gMutex);
    for (const Child& child : children())
      if (notReaped(child)) roots.push_back(child);
  }
  if (roots.empty()) return 0;
  // What they started, found while they still run (a process whose parent
  // ended belongs to init, and nothing links it to the test any more).
  const auto byParent = processesByParent();
  std::vector<pid_t> todo;
  for (const Child& root : roots) todo.push_back(root.pid);
  std::vector<int> descendants;
  while (!todo.empty()) {
    const pid_t parent = todo.back();
    todo.pop_back();
    for (auto [it, end] = byParent.equal_range(parent); it != end; ++it) {
      todo.push_back(it->second);
      const int descriptor = pidfdOpen(it->second);
      if (descriptor >= 0) descendants.push_back(descriptor);
    }
  }
  std::vector<int> all = descendants;
  std::vector<pid_t> withoutDescriptor;
  for (const Child& root : roots) {
    if (root.descriptor >= 0) all.push_back(root.descriptor);
    else withoutDescriptor.push_back(root.pid);
  }
  auto signal = [&](int sig) {
    for (int descriptor : all)
      if (!ended(descriptor)) (void)pidfdSignal(descriptor, sig);
    for (pid_t pid : withoutDescriptor) (void)::kill(pid, sig);
  };
  signal(SIGTERM);
  signal(SIGCONT);
  waitForEnds(all, grace);
  signal(SIGKILL);
  waitForEnds(all, 10);
  for (int descriptor : descendants) ::close(descriptor);
  return all.size() + withoutDescriptor.size();
}

void forgetEndedChildren() {
  std::lock_guard lock(gMutex);
  auto& list = children();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const Child& child) {
                              if (notReaped(child)) return false;
                              if (child.descriptor >= 0) ::close(child.descriptor);
                              return true;
                            }),
             list.end());
}

}  // namespace nimbra::test
