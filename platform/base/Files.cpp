#include "platform/base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/RunLoop.h"

namespace platform::fs {

namespace stdfs = std::filesystem;

namespace {
std::mutex gHomeMutex;
std::string gHome;

std::string defaultHome() {
  if (const char* env = std::getenv("NIMBRA_HOME"); env && *env) return env;
  const char* user = std::getenv("HOME");
  return std::string(user && *user ? user : "/tmp") + "/.local/share/nimbra";
}

std::string ensured(const std::string& path) {
  std::error_code ec;
  stdfs::create_directories(path, ec);
  return path;
}
}  // namespace

std::string home() {
  std::lock_guard lock(gHomeMutex);
  if (gHome.empty()) gHome = defaultHome();
  return ensured(gHome);
}

void setHome(const std::string& root) {
  std::lock_guard lock(gHomeMutex);
  gHome = root;
}

std::string documentsDir() { return ensured(home() + "/Documents"); }
std::string libraryDir() { return ensured(home() + "/Library"); }
std::string cachesDir() { return ensured(home() + "/Library/Caches"); }
std::string preferencesDir() { return ensured(home() + "/Library/Preferences"); }
std::string tmpDir() { return ensured(home() + "/tmp"); }

std::string resourceDir() {
  if (const char* env = std::getenv("NIMBRA_RESOURCES"); env && *env) return env;
#ifdef NIMBRA_RESOURCE_DIR
  return NIMBRA_RESOURCE_DIR;
#else
  return "resources";
#endif
}

std::string resourcePath(const std::string& relative) { return join(resourceDir(), relative); }

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (a.back() == '/') return b.front() == '/' ? a + b.substr(1) : a + b;
  return b.front() == '/' ? a + b : a + "/" + b;
}

std::string lastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string parentDir(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string extension(const std::string& path) {
  std::string name = lastComponent(path);
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

bool isSafeName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return stdfs::exists(path, ec);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return stdfs::is_directory(path, ec);
}

bool makeDir(const std::string& path, bool parents) {
  std::error_code ec;
  if (parents) {
    stdfs::create_directories(path, ec);
    return isDirectory(path);
  }
  return stdfs::create_directory(path, ec) || isDirectory(path);
}

bool move(const std::string& from, const std::string& to) {
  std::error_code ec;
  stdfs::rename(from, to, ec);
  return !ec;
}

bool copy(const std::string& from, const std::string& to) {
  std::error_code ec;
  stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::overwrite_existing, ec);
  return !ec;
}

bool remove(const std::string& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
  return !exists(path);
}

std::vector<std::string> list(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = stdfs::directory_iterator(dir, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<long long> fileSize(const std::string& path) {
  std::error_code ec;
  auto size = stdfs::file_size(path, ec);
  if (ec) return std::nullopt;
  return static_cast<long long>(size);
}

std::optional<double> modificationTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9;
}

namespace {
FileStamp stampOf(const struct stat& st) {
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<long long>(st.st_size),
                   static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}
}  // namespace

std::optional<FileStamp> fileStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return stampOf(st);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

bool restrictToOwner(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const mode_t mode = info.st_mode & 07777;
  if ((mode & 077) == 0) return true;
  return ::chmod(path.c_str(), mode & 0700) == 0;
}

namespace {
std::atomic<long long> gSyncsOnMainThread{0};

// fsync, counted when it runs on the main thread.
int syncToDisk(int fd) {
  if (isMainThread()) gSyncsOnMainThread.fetch_add(1, std::memory_order_relaxed);
  return ::fsync(fd);
}
}  // namespace

long long syncsOnMainThread() { return gSyncsOnMainThread.load(); }

bool writeFileAtomic(const std::string& path, const std::string& bytes, unsigned mode) {
  return writeFileAtomic(path, std::string_view(bytes), mode, nullptr);
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, unsigned mode, FileStamp* written) {
  return writeFileAtomicStreaming(path, [&](const ChunkWriter& write) { return write(bytes); }, mode, written);
}

bool writeFileAtomicStreaming(const std::string& path, const std::function<bool(const ChunkWriter& write)>& produce,
                              unsigned mode, FileStamp* written) {
  static std::atomic<unsigned> counter{0};
  std::string dir = parentDir(path);
  // A folder that cannot be made shows as the failed open below.
  if (!dir.empty()) (void)makeDir(dir, true);
  std::string temp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  ::fchmod(fd, mode);  // the umask must not widen or narrow what was asked
  bool failed = false;
  const ChunkWriter write = [&](std::string_view bytes) {
    size_t done = 0;
    while (!failed && done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) failed = true;
      else done += static_cast<size_t>(n);
    }
    return !failed;
  };
  if (!produce(write) || failed) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  // The data reaches the disk before the rename makes it the file: renamed
  // first, a power failure could leave an empty file in place of the old one.
  if (syncToDisk(fd) != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  struct stat st;
  if (written && ::fstat(fd, &st) == 0) *written = stampOf(st);
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // And the rename itself: the folder's entry is data too.
  if (int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    (void)syncToDisk(dirFd);  // the data itself is on disk already
    ::close(dirFd);
  }
  return true;
}

}  // namespace platform::fs
