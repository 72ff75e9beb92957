// The nimbra program: the client in a window on the desktop, or headless
// with --headless, without a display, or when writing a picture.
#include <cstdio>
#include <string>
#include <vector>

#include "app/Start.h"

int main(int argc, char** argv) {
  auto options = nimbra::app::parseStartOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::fprintf(stderr, "nimbra: %s\n%s", options.error().message().c_str(), nimbra::app::kUsage);
    return 2;
  }
  if (options->help) {
    std::printf("%s", nimbra::app::kUsage);
    return 0;
  }
  nimbra::app::DemoHandle demo;
  if (options->demo) {
    demo = nimbra::app::startDemoServer();
    if (!demo) return 1;
    std::printf("%s", nimbra::app::demoGreeting(*demo).c_str());
    std::fflush(stdout);
  }
  if (nimbra::app::wantsDesktop(*options)) return nimbra::app::runOnDesktop(*options);
  return nimbra::app::runHeadless(*options);
}
