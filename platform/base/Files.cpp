#include "platform/base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform::fs {

namespace stdfs = std::filesystem;

namespace {
// Never destroyed: every thread reaches its files through the home, and a
// process-long queue's thread may still do so while the exit handlers run.
std::mutex& homeMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::string& homePath() {
  static auto* path = new std::string;
  return *path;
}

std::string defaultHome() {
  if (const char* env = std::getenv("NIMBRA_HOME"); env && *env) return env;
  const char* user = std::getenv("HOME");
  return std::string(user && *user ? user : "/tmp") + "/.local/share/nimbra";
}

// "cannot write /x/y: No space left on device".
Error failure(const std::string& what, const std::string& path, int error) {
  return Error(Error::Code::Storage, what + " " + path + ": " + std::generic_category().message(error));
}

std::string ensured(const std::string& path) {
  // A folder that cannot be made shows as the failed write inside it.
  (void)makeDir(path, true);
  // One that an earlier version made readable by others is closed; one of
  // another owner stays as it is and is still used.
  (void)restrictToOwner(path);
  return path;
}
}  // namespace

std::string home() {
  std::lock_guard lock(homeMutex());
  std::string& path = homePath();
  if (path.empty()) path = defaultHome();
  return ensured(path);
}

void setHome(const std::string& root) {
  std::lock_guard lock(homeMutex());
  homePath() = root;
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

Result<void> makeDir(const std::string& path, bool parents) {
  if (path.empty()) return Error(Error::Code::Storage, "cannot make a folder without a name");
  if (isDirectory(path)) return success();
  if (parents) {
    const std::string parent = parentDir(path);
    if (!parent.empty() && parent != path && !isDirectory(parent)) {
      if (auto made = makeDir(parent, true); !made) return made;
    }
  }
  if (::mkdir(path.c_str(), kPrivateFolderMode) == 0) return success();
  const int error = errno;
  if (error == EEXIST) {
    if (isDirectory(path)) return success();  // made meanwhile by another thread
    return failure("cannot make the folder", path, ENOTDIR);  // a file of that name is in the way
  }
  return failure("cannot make the folder", path, error);
}

Result<void> move(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return failure("cannot move " + from + " to", to, errno);
  return success();
}

Result<void> copy(const std::string& from, const std::string& to) {
  std::error_code ec;
  stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::overwrite_existing, ec);
  if (ec) return Error(Error::Code::Storage, "cannot copy " + from + " to " + to + ": " + ec.message());
  return success();
}

Result<void> remove(const std::string& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
  if (!exists(path)) return success();
  return Error(Error::Code::Storage,
               "cannot remove " + path + ": " + (ec ? ec.message() : std::string("it is still there")));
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

Result<void> restrictToOwner(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return failure("cannot look at", path, errno);
  const mode_t mode = info.st_mode & 07777;
  if ((mode & 077) == 0) return success();
  if (::chmod(path.c_str(), mode & 0700) != 0) return failure("cannot close", path, errno);
  return success();
}

std::FILE* openForWriting(const std::string& path, bool append, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), mode);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, append ? "ab" : "wb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

Result<void> writeFileAtomic(const std::string& path, const std::string& bytes, unsigned mode) {
  return writeFileAtomic(path, std::string_view(bytes), mode, nullptr);
}

Result<void> writeFileAtomic(const std::string& path, std::string_view bytes, unsigned mode, FileStamp* written) {
  return writeFileAtomicStreaming(path, [&](const ChunkWriter& write) { return write(bytes); }, mode, written);
}

AtomicFile::AtomicFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!placed_) ::unlink(temporary_.c_str());
}

namespace {

// What a write finds at its path once a link into the client's folders is
// followed.
enum class Found { Nothing, File, CharacterDevice, Pipe };
struct WriteTarget {
  std::string path;
  Found found = Found::Nothing;
};

Error refusal(const std::string& path, const std::string& why) {
  return Error(Error::Code::Storage, "cannot write " + path + ": " + why);
}

// Whether `path` (canonical) lies in the sandbox.
bool insideHome(const stdfs::path& path) {
  std::error_code ec;
  const stdfs::path root = stdfs::weakly_canonical(home(), ec);
  if (ec) return false;
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  return true;
}

// Where a write of `path` lands, and what is there. A link is followed
// only to a place inside the client's folders (one planted elsewhere would
// have the client overwrite whatever it names); a folder, a socket and a
// block device are no place for a file; what is refused says why.
Result<WriteTarget> targetOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return WriteTarget{path, Found::Nothing};
    return failure("cannot write", path, errno);
  }
  if (S_ISLNK(st.st_mode)) {
    // Followed link by link to what it names (which need not exist yet).
    std::string at = path;
    for (int hops = 0; S_ISLNK(st.st_mode); ++hops) {
      if (hops == 40) return refusal(path, "its links lead round in a circle");
      std::string text(4096, '\0');
      const ssize_t n = ::readlink(at.c_str(), text.data(), text.size());
      if (n < 0 || static_cast<size_t>(n) >= text.size())
        return failure("cannot follow the link", path, n < 0 ? errno : ENAMETOOLONG);
      text.resize(static_cast<size_t>(n));
      at = !text.empty() && text.front() == '/' ? text : join(parentDir(at).empty() ? "." : parentDir(at), text);
      if (::lstat(at.c_str(), &st) != 0) {
        if (errno != ENOENT) return failure("cannot write", path, errno);
        st = {};
        break;
      }
    }
    std::error_code ec;
    const stdfs::path resolved = stdfs::weakly_canonical(at, ec);
    if (ec) return failure("cannot follow the link", path, ec.value());
    if (!insideHome(resolved))
      return refusal(path, "it is a link to " + resolved.string() + ", outside the client's folders");
    return targetOf(resolved.string());
  }
  if (S_ISREG(st.st_mode)) return WriteTarget{path, Found::File};
  if (S_ISCHR(st.st_mode)) return WriteTarget{path, Found::CharacterDevice};
  if (S_ISFIFO(st.st_mode)) return WriteTarget{path, Found::Pipe};
  if (S_ISDIR(st.st_mode)) return refusal(path, "it is a folder");
  if (S_ISBLK(st.st_mode)) return refusal(path, "it is a disk (a block device), never written as a file");
  if (S_ISSOCK(st.st_mode)) return refusal(path, "it is a socket, not a file");
  return refusal(path, "it is not a file");
}

const char* nodeName(Found found) { return found == Found::Pipe ? "a named pipe" : "a device"; }

}  // namespace

Result<std::unique_ptr<AtomicFile>> AtomicFile::open(const std::string& named, unsigned mode) {
  static std::atomic<unsigned> counter{0};
  // A rename replaces whatever the path names: a device or a pipe there is
  // left as it is, and the write refused.
  auto target = targetOf(named);
  if (!target) return target.error();
  if (target->found == Found::CharacterDevice || target->found == Found::Pipe)
    return refusal(named, std::string("it is ") + nodeName(target->found) + ", not a file; it is left as it is");
  const std::string& path = target->path;
  const std::string dir = parentDir(path);
  if (!dir.empty()) {
    if (auto made = makeDir(dir, true); !made)
      return Error(Error::Code::Storage, "cannot write " + path + ": " + made.error().message());
  }
  std::string temporary = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return failure("cannot write", path, errno);
  std::unique_ptr<AtomicFile> file(new AtomicFile(path, std::move(temporary), fd));
  // The umask must not widen or narrow what was asked.
  if (::fchmod(fd, mode) != 0) return failure("cannot set the mode of", path, errno);
  return file;
}

Result<void> AtomicFile::write(std::string_view bytes) {
  size_t done = 0;
  while (error_ == 0 && fd_ >= 0 && done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error_ = n < 0 ? errno : EIO;
    else done += static_cast<size_t>(n);
  }
  size_ += static_cast<long long>(done);
  if (fd_ < 0 && error_ == 0) error_ = EBADF;  // committed already
  if (error_ != 0) return failure("cannot write", path_, error_);
  return success();
}

Result<void> AtomicFile::commit(FileStamp* written) {
  if (fd_ < 0 && error_ == 0) error_ = EBADF;
  if (error_ != 0) return failure("cannot write", path_, error_);
  // The data reaches the disk before the rename makes it the file: renamed
  // first, a power failure could leave an empty file in place of the old one.
  if (::fsync(fd_) != 0) return failure("cannot flush", path_, error_ = errno);
  struct stat st;
  if (written && ::fstat(fd_, &st) == 0) *written = stampOf(st);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return failure("cannot write", path_, error_ = errno);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return failure("cannot replace", path_, error_ = errno);
  placed_ = true;
  // And the rename itself: the folder's entry is data too.
  const std::string dir = parentDir(path_);
  if (int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    (void)::fsync(dirFd);  // the data itself is on disk already
    ::close(dirFd);
  }
  return success();
}

Result<void> writeFileAtomicStreaming(const std::string& path,
                                      const std::function<bool(const ChunkWriter& write)>& produce, unsigned mode,
                                      FileStamp* written) {
  auto file = AtomicFile::open(path, mode);
  if (!file) return file.error();
  std::optional<Error> failed;
  const ChunkWriter write = [&](std::string_view bytes) {
    if (failed) return false;
    if (auto wrote = (*file)->write(bytes); !wrote) failed = wrote.error();
    return !failed;
  };
  const bool produced = produce(write);
  if (failed) return *failed;
  if (!produced) return Error(Error::Code::Storage, "cannot write " + path + ": its content could not be made");
  return (*file)->commit(written);
}

Result<void> writeOutputFile(const std::string& path, std::string_view bytes) {
  auto target = targetOf(path);
  if (!target) return target.error();
  if (target->found != Found::CharacterDevice && target->found != Found::Pipe)
    return writeFileAtomic(target->path, bytes, kPrivateFileMode, nullptr);
  // Into the node itself: opened for writing, never made, cut or replaced.
  // A pipe must have its reader already: opening one that nobody reads
  // would wait for ever (a shell's redirection waits, but nobody is there
  // to end a program that renders and quits), so it is refused with that
  // reason. Once open, writes wait for the reader to take the bytes.
  const bool pipe = target->found == Found::Pipe;
  int fd;
  do fd = ::open(target->path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (pipe ? O_NONBLOCK : 0));
  while (fd < 0 && errno == EINTR);
  if (fd < 0 && pipe && errno == ENXIO)
    return Error(Error::Code::Storage, "cannot write " + path + ": nobody reads the pipe");
  if (fd < 0) return failure("cannot write", path, errno);
  if (pipe && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return failure("cannot write", path, error);
  }
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) return failure("cannot write", path, error);
  return success();
}

}  // namespace platform::fs
