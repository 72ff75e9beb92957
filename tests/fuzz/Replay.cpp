// Replays a target's committed corpus through its entry function, so every
// input that once crashed a parser is checked by every build, without clang.
//   test_fuzz_replay <target> <corpus folder>
//   test_fuzz_replay --list          the registered targets
// Each input is timed and weighed: how far it raised the process's peak
// memory. An input that raises it by more than kMemoryBudget fails the
// replay (sanitized builds excepted: their allocator keeps freed memory
// aside); the slowest input is named, for runs on a quiet machine.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/Entries.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What one small input may make a reader take.
constexpr long kMemoryBudgetKb = 64 * 1024;

long peakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  // The main-thread checks hold here as in every test program.
  ::setenv("NIMBRA_THREAD_CHECKS", "1", 1);
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const auto& target : nimbra::fuzz::kTargets) std::printf("%s\n", target.name);
    return 0;
  }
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
  std::string slowest, heaviest;
  double slowestMs = 0;
  long heaviestKb = 0;
  int over = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", file.filename().c_str());
    const long before = peakKb();
    const auto started = std::chrono::steady_clock::now();
    entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const long grew = peakKb() - before;
    if (ms > slowestMs) slowestMs = ms, slowest = file.filename();
    if (grew > heaviestKb) heaviestKb = grew, heaviest = file.filename();
    if (!kSanitized && grew > kMemoryBudgetKb && bytes.size() < (size_t{1} << 20)) {
      std::fprintf(stderr, "%s raised the peak memory by %ld MB, more than the %ld MB an input may\n",
                   file.filename().c_str(), grew / 1024, kMemoryBudgetKb / 1024);
      ++over;
    }
  }
  std::printf("%s: %zu inputs replayed; slowest %s (%.0f ms), largest rise of the peak memory %s (%ld KB)\n",
              argv[1], files.size(), slowest.c_str(), slowestMs, heaviest.empty() ? "none" : heaviest.c_str(),
              heaviestKb);
  return over == 0 ? 0 : 1;
}
