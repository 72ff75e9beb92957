// The nimbra-desktop program: the client in a phone-sized GTK window with
// WebKit behind its web views; headless like nimbra when asked to be or
// when no display can be opened. It carries --demo's server.
#include <string>
#include <vector>

#include "app/Start.h"
#include "app/demo/Demo.h"

int main(int argc, char** argv) {
  nimbra::app::prepareDesktopProcess();
  return nimbra::app::runProgram(std::vector<std::string>(argv + 1, argv + argc), nimbra::app::desktopRun(),
                                   &nimbra::app::startDemoForProgram);
}
