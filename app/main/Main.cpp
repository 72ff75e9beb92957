// The nimbra program: the client headless (with --headless, --render or
// without a display). It links no desktop library and no demo server: asked
// for a window or for --demo, it hands over to nimbra-desktop beside it,
// which runs the same client in a GTK window (headless when this program
// would have been) and carries the demo server.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/Start.h"

namespace {

// nimbra-desktop in the directory this program was started from.
std::string desktopProgram() {
  std::vector<char> self(4096);
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return {};
  std::string path(self.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1) + "nimbra-desktop";
}

// Replaces this process with the desktop program (same arguments); answers
// only when that could not be done, after saying so (`lacking`: what this
// program goes on without).
void handOverToDesktop(char** argv, const char* lacking) {
  const std::string program = desktopProgram();
  if (!program.empty()) {
    argv[0] = const_cast<char*>(program.c_str());
    execv(program.c_str(), argv);
  }
  std::fprintf(stderr, "nimbra: %s: %s could not be started\n", lacking,
               program.empty() ? "nimbra-desktop" : program.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto options = nimbra::app::parseStartOptions(args);
  if (options && !options->help) {
    if (options->demo) handOverToDesktop(argv, "no demo server");
    else if (nimbra::app::wantsDesktop(*options)) handOverToDesktop(argv, "no window, running headless");
  }
  return nimbra::app::runProgram(args, nimbra::app::DesktopRun{});
}
