// Replays a target's committed corpus through its entry function, so every
// input that once crashed a parser is checked by every build, without clang.
//   test_fuzz_replay <target> <corpus folder>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/Entries.h"

int main(int argc, char** argv) {
  // The main-thread checks hold here as in every test program.
  ::setenv("NIMBRA_THREAD_CHECKS", "1", 1);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <target> <corpus folder>\n", argv[0]);
    return 2;
  }
  auto entry = nimbra::fuzz::findEntry(argv[1]);
  if (!entry) {
    std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(argv[2], ec))
    if (item.is_regular_file()) files.push_back(item.path());
  if (ec || files.empty()) {
    std::fprintf(stderr, "no corpus in %s\n", argv[2]);
    return 1;
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", file.filename().c_str());
    entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%s: %zu inputs replayed\n", argv[1], files.size());
  return 0;
}
