#pragma once
// Every process a test starts (a chat server, the client's own program, a
// second chat client, a virtual X server, this test program again, a shell
// command) is started through here, so that none outlives the test process
// however that ends:
// - a case stopped at its time limit (TestMain.cpp) first ends every
//   process started here that still runs, with whatever those started in
//   turn (SIGTERM, then SIGKILL for what is left after a grace time), as a
//   passing case's fixtures end them;
// - a test process that dies otherwise (a crash, ctest's own time-out,
//   SIGKILL) takes the processes it started directly with it: each is
//   started with the kernel's parent-death signal (SIGKILL) set. The kernel
//   sends it when the thread that started the child ends, so only a child
//   started on the main thread gets it (a test's helper thread may end
//   before its child); the time-limit path above covers the others.
#include <spawn.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace nimbra::test {

// posix_spawn(), with the child kept on the list and (from the main thread)
// given the parent-death signal. The same arguments and answer: 0, or the
// error number. `path` is a file's path (no search of PATH).
int spawnChild(pid_t* pid, const std::string& path, const posix_spawn_file_actions_t* files,
               const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);

// A child started otherwise (fork) joins the list; the child itself sets
// its parent-death signal if it wants one.
void adoptChild(pid_t pid);

// std::system(): `command` run by /bin/sh, waited for; its wait status
// (-1 when it could not start).
int runShell(const std::string& command);

// popen() and pclose(): `command` run by /bin/sh with its standard output
// ("r") or input ("w") on the stream answered (nullptr when it could not
// start); closeShell() closes it, waits for the command and answers its
// wait status.
FILE* openShell(const std::string& command, const char* mode);
int closeShell(FILE* stream);

// Ends every process on the list that has not been waited for yet, and
// every process they started that is still their descendant: SIGTERM (and
// SIGCONT, so that a stopped one takes it), and SIGKILL for whatever still
// runs `grace` seconds later. How many processes it signalled. Any thread
// may call it (the case time limit's watching thread does).
size_t endChildren(double grace);

// Forgets the children already waited for (their process descriptors
// closed): at each case's end.
void forgetEndedChildren();

}  // namespace nimbra::test
