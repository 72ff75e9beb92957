/*
 * Runs one job of this test program in a second process, follows it through a pipe, and looks over
 * the files it left. Child hands the job, the home and the pipe's number over in environment
 * variables, where childJob() and mark() pick them up. Marks come back as lines, which readMarks()
 * gathers into marks_ for the waiting calls and marked() to search. finish() and reap() both
 * collect the process and set pid_ to -1, so it is waited for once. damagedFiles() needs no Child,
 * but it opens databases for writing, so call it once the process has ended.
 */
#include "tests/support/KillTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/device/CalendarStore.h"
#include "tests/support/ProgramAgain.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test::kill {

namespace {

constexpr const char* kJobVariable = "NIMBRA_KILL_JOB";
constexpr const char* kMarksVariable = "NIMBRA_KILL_MARKS_FD";

using Clock = std::chrono::steady_clock;

double secondsLeft(Clock::time_point until) { return std::chrono::duration<double>(until - Clock::now()).count(); }

}  // namespace

Child::Child(const std::string& test, const std::string& job, const std::string& home,
             const std::map<std::string, std::string>& environment) {
  // Both ends are close-on-exec, so the new program inherits neither of them; only the F_DUPFD
  // copy crosses the exec, numbered 3 or higher to keep clear of the standard streams. On a
  // failure here pid_ stays -1 and started() is false.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // The child's end stays open across exec; the parent's does not.
  const int childEnd = ::fcntl(fds[1], F_DUPFD, 3);
  ::close(fds[1]);
  if (childEnd < 0) {
    ::close(fds[0]);
    return;
  }
  // Kept before the start, so the destructor closes the reading end even when no process came of
  // it.
  fd_ = fds[0];
  // The three variables set below replace entries of the same name in `environment`.
  std::map<std::string, std::string> env = environment;
  env[kKillHomeVariable] = home;
  env[kJobVariable] = job;
  env[kMarksVariable] = std::to_string(childEnd);
  // Its test report would only clutter the parent's; what it says when it
  // fails goes to standard error as usual.
  if (const pid_t pid = startThisProgramAgain(test, env, true); pid > 0) pid_ = pid;
  ::close(childEnd);
}

// Reaping comes before the close because reap() still drains the pipe.
Child::~Child() {
  if (pid_ > 0) reap(true);
  if (fd_ >= 0) ::close(fd_);
}

// False means nothing more can come: no pipe, end of file or a read error. A poll that runs out
// returns true with nothing added, so callers keep their own deadline. A negative `timeout`
// becomes 0, since poll would take it as a wait without end; 0.25 becomes 250 ms.
bool Child::readMarks(double timeout) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(std::max(0.0, timeout) * 1000));
  if (ready <= 0) return true;
  char buffer[4096];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n <= 0) return false;
  partial_.append(buffer, static_cast<size_t>(n));
  // A read can stop in the middle of a line. From "a\nsaved:b", "a" becomes a mark and "saved:b"
  // stays in partial_ until its newline arrives.
  for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
    marks_.push_back(partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
  return true;
}

// Marks are kept, not used up: one read by an earlier call answers at once, without touching the
// pipe. The deadline is fixed on entry, so a stream of other marks does not extend it.
bool Child::waitForMark(const std::string& mark, double timeout) {
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(scaledWait(timeout)));
  for (;;) {
    if (std::find(marks_.begin(), marks_.end(), mark) != marks_.end()) return true;
    if (secondsLeft(until) <= 0 || !readMarks(secondsLeft(until))) {
      return std::find(marks_.begin(), marks_.end(), mark) != marks_.end();
    }
  }
}

bool Child::waitForMarkStartingWith(const std::string& prefix, double timeout) {
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(scaledWait(timeout)));
  for (;;) {
    if (!marked(prefix).empty()) return true;
    if (secondsLeft(until) <= 0 || !readMarks(secondsLeft(until))) return !marked(prefix).empty();
  }
}

// The delay is slept as given; it does not go through scaledWait() as the timeouts do.
void Child::killAfter(double delay) {
  // The child works on meanwhile; what it marks is read after the kill.
  std::this_thread::sleep_for(std::chrono::duration<double>(delay));
  reap(true);
}

int Child::finish(double timeout) {
  if (pid_ <= 0) return -1;
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(scaledWait(timeout)));
  // Its marks are read while it runs: a full pipe would stop it.
  while (readMarks(secondsLeft(until)) && secondsLeft(until) > 0) {
  }
  int status = 0;
  // The loop above ends at the deadline or when the pipe closes, and the clock tells the two
  // apart. Only the second case goes on to ask for the exit status.
  if (secondsLeft(until) <= 0) {
    reap(true);
    return -1;
  }
  // A failed wait puts -1 in `status`, whose bits do not read as a normal exit, so the result is
  // -1, as for a death by signal.
  if (::waitpid(pid_, &status, 0) != pid_) status = -1;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Does nothing once pid_ is -1. That guards the kill: after a wait the system may give the same
// number to another process.
void Child::reap(bool kill) {
  if (pid_ <= 0) return;
  if (kill) ::kill(pid_, SIGKILL);
  int status = 0;
  (void)::waitpid(pid_, &status, 0);
  pid_ = -1;
  // Everything it wrote before it died is in the pipe; nobody writes now.
  while (readMarks(0.0) && fd_ >= 0) {
    // readMarks() also returns true on an empty pipe, so this poll decides whether to go round
    // again. At end of file poll still reports the descriptor, and the next readMarks() reads 0
    // bytes and ends the loop.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
  }
}

std::vector<std::string> Child::marked(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& m : marks_)
    if (m.rfind(prefix, 0) == 0) out.push_back(m.substr(prefix.size()));
  return out;
}

std::optional<std::string> childJob() {
  const char* job = std::getenv(kJobVariable);
  if (!job || !*job) return std::nullopt;
  return std::string(job);
}

std::string childValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

void mark(const std::string& text) {
  // Looked up once, at the first call. Without the variable it is -1 and mark() does nothing, so a
  // job's code can also run outside a kill test.
  static const int fd = [] {
    const char* value = std::getenv(kMarksVariable);
    return value ? std::atoi(value) : -1;
  }();
  if (fd < 0) return;
  const std::string line = text + "\n";
  // One write of a short line: the parent reads it whole, before or after
  // the kill, never half.
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

namespace {

bool isSqlite(const std::string& path) {
  char head[16] = {};
  std::ifstream in(path, std::ios::binary);
  // The 16 bytes compared include the literal's closing zero, which is part of SQLite's file
  // header. A file shorter than that fails the read and is not taken for a database.
  return in.read(head, sizeof head) && std::memcmp(head, "SQLite format 3", 16) == 0;
}

std::string integrity(const std::string& path) {
  sqlite3* db = nullptr;
  // Read and write, as the client opens it: a journal left by the kill is
  // rolled back (or the log replayed) before the check, as at a restart.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close. A failed open usually
    // still yields a handle, which has to be closed.
    const std::string why = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return why;
  }
  sqlite3_busy_timeout(db, 10000);
  std::string result;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
    result = sqlite3_errmsg(db);
  } else {
    // A sound database answers with the single row "ok", returned below as an empty string. Rows
    // that name problems are joined, as "first; second".
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      if (!result.empty()) result += "; ";
      result += text ? text : "";
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result == "ok" ? "" : result;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The end of the name picks the check for .plist and .ics; another file is checked as a database
// when its first bytes say so, whatever it is called. SQLite's -wal, -shm and -journal files are
// passed over, since they belong to a database and are not one themselves.
std::vector<std::string> damagedFiles(const std::string& root) {
  std::vector<std::string> damaged;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string path = it->path().string();
    const std::string relative = std::filesystem::relative(it->path(), root).string();
    if (endsWith(path, ".plist")) {
      if (auto read = platform::plist::readFile(path); !read) damaged.push_back(relative + ": " + read.error().message());
    } else if (endsWith(path, ".ics")) {
      auto text = platform::fs::readFile(path);
      if (!text) {
        damaged.push_back(relative + ": cannot be read");
      } else if (auto events = platform::CalendarStore::readEvents(*text, 0, 4102444800.0, "check"); !events) {
        damaged.push_back(relative + ": " + events.error().message());
      }
    } else if (!endsWith(path, "-wal") && !endsWith(path, "-shm") && !endsWith(path, "-journal") && isSqlite(path)) {
      if (const std::string why = integrity(path); !why.empty()) damaged.push_back(relative + ": " + why);
    }
  }
  // Directory order is not fixed; sorting makes lists from two runs comparable.
  std::sort(damaged.begin(), damaged.end());
  return damaged;
}

unsigned seed() {
  if (const char* given = std::getenv("NIMBRA_KILL_SEED"); given && *given)
    return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

// The generator is drawn from in order, so with one seed a list of 3 equals the first 3 of a list
// of 10.
std::vector<double> instants(unsigned seed, int count, double longest) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> at(0.0, longest);
  std::vector<double> out;
  for (int i = 0; i < count; ++i) out.push_back(at(random));
  return out;
}

}  // namespace nimbra::test::kill
