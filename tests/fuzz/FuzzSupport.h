#pragma once
// Shared pieces of the fuzz entry functions: a sandbox for the parsers that
// read files, the input split into fields, and checks that abort (so that
// libFuzzer and the corpus replay both report them).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::fuzz {

// A fresh sandbox root (NIMBRA_HOME) for this process, the main loop bound
// to the calling thread and the virtual clock; every network request is sent
// to a closed local port through a proxy so that none leaves the machine.
// Idempotent.
void prepareProcess();

// Runs queued main-queue work and waits for background work, so that one
// input's leftovers do not pile up under the next.
void settle();

// The input split at 0x01 bytes into texts (missing fields are empty).
class Fields {
 public:
  Fields(const uint8_t* data, size_t size);
  std::string next();
  // What is left, unsplit.
  std::string rest();
  std::string_view all() const { return all_; }
  // The first byte (0 when empty), for choosing a path.
  uint8_t selector() const { return all_.empty() ? 0 : static_cast<uint8_t>(all_[0]); }

 private:
  std::string_view all_;
  size_t pos_ = 0;
};

[[noreturn]] inline void failCheck(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

}  // namespace nimbra::fuzz

#define NIMBRA_FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::nimbra::fuzz::failCheck(#condition, __FILE__, __LINE__))
