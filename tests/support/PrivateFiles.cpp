/*
 * Walks a folder tree and reports the entries whose mode lets group or others in.
 */
#include "tests/support/PrivateFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace nimbra::test {

namespace {

void check(const std::string& path, std::vector<std::string>& open) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
  // 077 keeps the group and other bits: 0644 leaves 044 and is listed with "0644", while 0700
  // leaves 0 and is passed over.
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    open.push_back(path + " " + mode);
  }
}

}  // namespace

std::vector<std::string> openToOthers(const std::string& root) {
  std::vector<std::string> open;
  // The walk below yields only what is inside the root, not the root.
  check(root, open);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    check(it->path().string(), open);
  std::sort(open.begin(), open.end());
  return open;
}

}  // namespace nimbra::test
