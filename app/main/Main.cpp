// The nimbra program: the client headless (with --headless, --render or
// without a display). It links no desktop library: asked for a window, it
// hands over to nimbra-desktop beside it, which runs the same client in a
// GTK window.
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
// only when that could not be done.
void handOverToDesktop(char** argv) {
  const std::string program = desktopProgram();
  if (!program.empty()) {
    argv[0] = const_cast<char*>(program.c_str());
    execv(program.c_str(), argv);
  }
  std::fprintf(stderr, "nimbra: no window: %s could not be started; running headless\n",
               program.empty() ? "nimbra-desktop" : program.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto options = nimbra::app::parseStartOptions(args);
  if (options && !options->help && nimbra::app::wantsDesktop(*options)) handOverToDesktop(argv);
  return nimbra::app::runProgram(args, nimbra::app::DesktopRun{});
}
