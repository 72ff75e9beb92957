// The nimbra program: the client, headless.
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
  return nimbra::app::runHeadless(*options);
}
