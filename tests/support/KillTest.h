#pragma once
// Kill tests: the client's work run by another process over real files,
// killed with SIGKILL at a moment of that work, started again over the same
// files, and the files checked for what a kill may never leave behind.
//
// The other process is this test program run again, with one disabled test
// of its own as its entry (the child test): it reads childJob() and does
// that job. Its sandbox is the parent's home (kKillHomeVariable, honoured
// by the test main), so its files outlive it. It tells the parent how far
// it got with mark(): each mark is written to a pipe before mark() returns,
// so every mark the parent has read was made before the kill; a mark of
// something saved is a promise the files must keep.
//
//   kill::Child child("KillJobs.DISABLED_Child", "schedule", home, env);
//   ASSERT_TRUE(child.waitForMark("started"));
//   child.killAfter(0.3);
//   for (const std::string& title : child.marked("saved:")) ...
//   EXPECT_EQ(kill::damagedFiles(home), std::vector<std::string>{});
#include <sys/types.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace nimbra::test::kill {

class Child {
 public:
  // Starts `test` (a "Suite.DISABLED_Name" of this program) doing `job` in
  // `home`, with `environment` added to its own. Check started().
  Child(const std::string& test, const std::string& job, const std::string& home,
        const std::map<std::string, std::string>& environment = {});
  // Kills and reaps a child still running.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // Reads marks until `mark` is among them (true), or the child has ended
  // or `timeout` real seconds have passed without it (false).
  bool waitForMark(const std::string& mark, double timeout = 120);
  // The same for the first mark that starts with `prefix`.
  bool waitForMarkStartingWith(const std::string& prefix, double timeout = 120);
  // Lets the child work on for `delay` real seconds (the instant of the
  // kill is the point: the files must be whole at any), kills it with
  // SIGKILL and reaps it; then reads the marks it made before it died.
  void killAfter(double delay);
  // Waits for the child's own end; its exit status, or -1 when it was
  // killed, did not end within `timeout` (it is killed then) or never ran.
  int finish(double timeout = 120);

  // Every mark read so far, in order.
  const std::vector<std::string>& marks() const { return marks_; }
  // The marks that start with `prefix`, without it.
  std::vector<std::string> marked(const std::string& prefix) const;

 private:
  // Reads what the pipe holds, waiting up to `timeout` seconds for the
  // first bytes; false once the child's end of it is closed.
  bool readMarks(double timeout);
  void reap(bool kill);

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string partial_;
  std::vector<std::string> marks_;
};

// In the child: its job, when this process is a kill test's child.
std::optional<std::string> childJob();
// A value the parent put in the child's environment ("" when none).
std::string childValue(const std::string& name);
// In the child: reports `text` to the parent (one line; no newline in it).
void mark(const std::string& text);

// What a kill must never leave under `root`: an SQLite file that fails
// PRAGMA integrity_check, a property list that does not read, a calendar
// file that does not read. Each as "<path relative to root>: <why>",
// sorted; empty when every file reads.
std::vector<std::string> damagedFiles(const std::string& root);

// The seed of a table's random instants: NIMBRA_KILL_SEED when set (to
// run a failure again), else a fresh one. Print it with the failure.
unsigned seed();
// `count` instants in [0, longest) seconds, from `seed`.
std::vector<double> instants(unsigned seed, int count, double longest);

}  // namespace nimbra::test::kill
