// The libFuzzer program of one target (NIMBRA_FUZZ_ENTRY names its entry).
#include "tests/fuzz/Entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return nimbra::fuzz::NIMBRA_FUZZ_ENTRY(data, size);
}
