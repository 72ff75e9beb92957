#include "tests/fuzz/FuzzSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"

namespace nimbra::fuzz {

void prepareProcess() {
  static const bool prepared = [] {
    // In memory when the machine has a tmpfs: the parsers' atomic writes
    // flush every file, which on a disk would take most of each run.
    std::string pattern = platform::fs::isDirectory("/dev/shm") ? "/dev/shm/nimbra-fuzz-XXXXXX"
                                                                : "/tmp/nimbra-fuzz-XXXXXX";
    const char* root = mkdtemp(pattern.data());
    if (!root) std::abort();
    // The sandbox goes with the process (the replay test runs in every build).
    static std::string sandbox = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(sandbox, ec);
    });
    ::setenv("NIMBRA_HOME", root, 1);
    platform::fs::setHome(root);
    // Port 9 (discard) on the loopback: nothing answers, so a download that
    // a parser starts fails at once instead of reaching the network.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      ::setenv(name, "http://127.0.0.1:9", 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    platform::MainLoop::shared().bindToCurrentThread();
    platform::Clock::useVirtual(1772438400.0);
    return true;
  }();
  (void)prepared;
}

void settle() {
  platform::MainLoop::shared().drainMain();
  platform::waitGlobalIdle(5.0);
  platform::MainLoop::shared().drainMain();
}

Fields::Fields(const uint8_t* data, size_t size)
    : all_(reinterpret_cast<const char*>(data), size) {}

std::string Fields::next() {
  if (pos_ >= all_.size()) return {};
  size_t end = all_.find('\x01', pos_);
  if (end == std::string_view::npos) end = all_.size();
  std::string field(all_.substr(pos_, end - pos_));
  pos_ = end + 1;
  return field;
}

std::string Fields::rest() {
  if (pos_ >= all_.size()) return {};
  std::string field(all_.substr(pos_));
  pos_ = all_.size();
  return field;
}

}  // namespace nimbra::fuzz
