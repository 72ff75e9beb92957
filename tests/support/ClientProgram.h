#pragma once
// The client's own program (nimbra, nimbra-desktop) run as a child process
// over a home of its own against a test server, for the tests of the
// program's whole run and of its end. The home's settings name the server
// with the demo account remembered and "log in automatically" ticked, so
// the program logs in at its start as it does for a person who ticked it;
// SessionLoss makes the server lose that session at the client's first
// request after the login, so that the client logs in a second time (the
// silent re-login) and sends the request again.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/TestServer.h"
#include "tests/support/WaitScale.h"

extern char** environ;

namespace nimbra::test {

// Writes `home`'s settings file: `server` (plain HTTP on loopback, named
// `host`) as the one server in use, the demo account remembered and logged
// in automatically at the start. (The chat address's domain is the host's
// name: a chat server for "localhost" wants that name.)
inline bool saveAutoLogin(const std::string& home, const TestServer& server, const std::string& host = "127.0.0.1") {
  ServerSettings entry;
  entry.serverID = "0";
  entry.serverName = "test";
  entry.serverProtocol = "http";
  entry.serverIP = host;
  entry.serverPort = std::to_string(server.port());
  entry.loginID = "demo";
  entry.loginPassword = "demo";
  entry.loginRememberMe = "1";
  entry.loginAutoLogin = "1";
  entry.used = "1";
  platform::Value config = platform::Value::object();
  config[Session::kKeyServerList] = platform::Value::array({entry.toValue()});
  platform::Value file = platform::Value::object();
  file[Session::kKeyConfig] = std::move(config);
  const std::string documents = platform::fs::join(home, "Documents");
  return platform::fs::makeDir(documents, true) &&
         platform::plist::writeFile(platform::fs::join(documents, "Nimbra.plist"), file, 0600).ok();
}

// The server's half of a session lost while the client works: the first
// request after the first login (any method but the login) finds its
// session gone and is answered "005"; the client's second login (the
// re-login, "relogin=1") and the request sent again are then answered as
// the demo answers them. Installed on `server` for its whole life.
class SessionLoss {
 public:
  explicit SessionLoss(TestServer& server) : server_(server) {
    server.on("client.do", [this](const RecordedRequest& r) { return answer(r); });
  }
  SessionLoss(const SessionLoss&) = delete;
  SessionLoss& operator=(const SessionLoss&) = delete;

  // Waits (real time, a guard against a hang) until the client has logged
  // in again after the loss and the request that met it was answered anew.
  bool waitForSecondLogin(double timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(scaledWait(timeout)),
                             [&] { return renewed_ && replayed_; });
  }
  // What the server saw, for a failure's message.
  std::string seen() const {
    std::lock_guard lock(mutex_);
    return "logins " + std::to_string(logins_) + ", lost at \"" + lostAt_ + "\", re-login " +
           (renewed_ ? "answered" : "never") + ", sent again " + (replayed_ ? "yes" : "no");
  }

 private:
  server::Reply answer(const RecordedRequest& r) {
    const std::string method = r.paramOr("method");
    std::unique_lock lock(mutex_);
    if (method == "login") {
      ++logins_;
      const bool relogin = r.paramOr("relogin") == "1";
      lock.unlock();
      server::Reply reply = server_.demo().handle(r);
      lock.lock();
      if (relogin && !lostAt_.empty()) renewed_ = true;
      changed_.notify_all();
      return reply;
    }
    if (lostAt_.empty() && logins_ > 0) {
      if (auto session = server_.demo().sessionOf(r)) {
        lostAt_ = method;
        server_.demo().closeSession(session->key);
      }
    } else if (renewed_ && method == lostAt_) {
      replayed_ = true;
    }
    lock.unlock();
    server::Reply reply = server_.demo().handle(r);
    changed_.notify_all();
    return reply;
  }

  TestServer& server_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int logins_ = 0;
  std::string lostAt_;
  bool renewed_ = false;
  bool replayed_ = false;
};

// One run of a program of the client with its home in `home`, its
// standard output and error kept in a file there; `environment` is added
// to this process's own (without its NIMBRA_HOME). Killed and reaped at
// the end if it still runs.
class ClientProgram {
 public:
  ClientProgram(const std::string& program, const std::vector<std::string>& args, const std::string& home,
                const std::map<std::string, std::string>& environment = {})
      : outputPath_(platform::fs::join(home, "program-output.txt")) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"NIMBRA_HOME=" + home};
    for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "NIMBRA_HOME" && !environment.count(name)) env.push_back(entry);
    }
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    if (spawnChild(&pid_, program, &files, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~ClientProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ClientProgram(const ClientProgram&) = delete;
  ClientProgram& operator=(const ClientProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Stops the program where it is (SIGSTOP) and waits until it has
  // stopped: what it has done so far can be read while it does no more.
  // terminate() lets it go on.
  bool pause() {
    if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) return false;
    int status = 0;
    return ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }

  // Sends SIGTERM, as a shutdown does (and SIGCONT, for a program paused),
  // and waits for the end (real time, a guard against a hang: the program
  // is killed after it). The wait status; nothing when it did not end in
  // time.
  std::optional<int> terminate(double timeout) {
    if (pid_ <= 0 || ::kill(pid_, SIGTERM) != 0) return std::nullopt;
    (void)::kill(pid_, SIGCONT);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(timeout));
    int status = 0;
    for (;;) {
      const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended == pid_) {
        pid_ = -1;
        return status;
      }
      if (ended < 0 || std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // What the program wrote on its standard output and error so far.
  std::string output() const { return platform::fs::readFile(outputPath_).value_or(""); }

 private:
  std::string outputPath_;
  pid_t pid_ = -1;
};

// The report a sanitizer (or the C library's heap checks) writes of
// `output`, from its first line; "" when there is none.
inline std::string crashReport(const std::string& output) {
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer",
                           "double free", "free(): ", "corrupted", "Segmentation fault"}) {
    const size_t at = output.find(mark);
    if (at != std::string::npos) {
      const size_t line = output.rfind('\n', at);
      return output.substr(line == std::string::npos ? 0 : line + 1);
    }
  }
  return "";
}

// How a wait status reads for a failure's message.
inline std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("ended by signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace nimbra::test
