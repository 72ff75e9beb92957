#pragma once
// Programs a benchmark runs as processes of their own: itself again (a
// measurement in a fresh process, whose peak memory is its own) or a server.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace nimbra::bench {

struct Child {
  pid_t pid = -1;
  int out = -1;  // the read end of its standard output
};

// Starts `program` with `args`, its standard output on a pipe. Exits the
// benchmark when that cannot be done.
inline Child startChild(const std::string& program, const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  return {child, out[0]};
}

// Runs `program` to its end: what it wrote, or "" when it failed.
inline std::string outputOf(const std::string& program, const std::vector<std::string>& args) {
  const Child child = startChild(program, args);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(child.out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  close(child.out);
  int status = 0;
  waitpid(child.pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
}

// The first line a running child wrote (a server saying where it listens).
inline std::string firstLineOf(const Child& child) {
  std::string text;
  char c;
  while (read(child.out, &c, 1) == 1 && c != '\n') text += c;
  return text;
}

}  // namespace nimbra::bench
