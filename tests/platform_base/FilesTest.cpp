#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <mutex>

#include <functional>

#include "platform/base/Archive.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/KeyValueCache.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

using namespace platform;

TEST(Files, SandboxFoldersLiveUnderTheTestRoot) {
  EXPECT_EQ(fs::home(), nimbra::test::sandboxRoot());
  EXPECT_EQ(fs::documentsDir(), nimbra::test::sandboxRoot() + "/Documents");
  EXPECT_TRUE(fs::isDirectory(fs::libraryDir()));
  EXPECT_TRUE(fs::isDirectory(fs::tmpDir()));
}

TEST(Files, AtomicWriteReplacesWholeFileWithTheAskedMode) {
  std::string path = fs::join(fs::documentsDir(), "a/b/settings.plist");
  ASSERT_TRUE(fs::writeFileAtomic(path, "first", 0600));
  ASSERT_TRUE(fs::writeFileAtomic(path, "second", 0600));
  EXPECT_EQ(fs::readFile(path).value_or(""), "second");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::list(fs::parentDir(path)), (std::vector<std::string>{"settings.plist"})) << "no temporary left behind";
}

TEST(Files, MoveRemoveAndSafeNames) {
  std::string dir = fs::join(fs::tmpDir(), "x");
  ASSERT_TRUE(fs::makeDir(dir));
  ASSERT_TRUE(fs::writeFileAtomic(dir + "/f", "1"));
  ASSERT_TRUE(fs::move(dir, dir + "y"));
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(fs::remove(dir + "y"));
  EXPECT_FALSE(fs::exists(dir + "y"));
  EXPECT_FALSE(fs::readFile(dir + "/missing").has_value());

  for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(fs::isSafeName(bad)) << bad;
  for (const char* good : {"a", "192.168.1.2_8080", "..a", "张三"}) EXPECT_TRUE(fs::isSafeName(good)) << good;
}

// A folder where the file should go makes every write fail, even for root:
// each writer says so instead of claiming success.
TEST(Files, WritesThatCannotLandSaySo) {
  const std::string blocked = fs::join(fs::documentsDir(), "blocked");
  ASSERT_TRUE(fs::makeDir(fs::join(blocked, "inside")));
  const std::string aFile = fs::join(fs::documentsDir(), "plain");
  ASSERT_TRUE(fs::writeFileAtomic(aFile, "x"));
  struct Case {
    const char* what;
    std::function<bool()> write;
  };
  const Case cases[] = {
      {"atomic file write", [&] { return fs::writeFileAtomic(blocked, "bytes").ok(); }},
      {"property list", [&] { return plist::writeFile(blocked, Value::object({{"a", 1}})).ok(); }},
      {"archive", [&] { return Archive(Value::object({{"a", 1}})).saveToFile(blocked).ok(); }},
      {"folder over a file", [&] { return fs::makeDir(fs::join(aFile, "sub")).ok(); }},
      // The cache writes later, off the caller's thread: its completion tells.
      {"cache in a file",
       [&] {
         std::optional<bool> written;
         (void)KeyValueCache(aFile).setString("v", "k", std::nullopt,
                                              [&](Result<void> r) { written = r.ok(); });  // told here
         EXPECT_TRUE(BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
         MainLoop::shared().drainMain();
         return written.value_or(true);
       }},
      // So do the defaults: synchronize() tells.
      {"defaults",
       [&] {
         UserDefaults defaults(blocked);
         (void)defaults.setString("v", "k");  // told by the synchronize below
         return defaults.synchronizeAndWait().ok();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.write());
  }
  EXPECT_TRUE(fs::isDirectory(fs::join(blocked, "inside"))) << "the folder in the way is left alone";
  EXPECT_EQ(fs::readFile(aFile).value_or(""), "x");
  // A cache keeps an unwritten value for the run, as the defaults do.
  EXPECT_EQ(KeyValueCache(aFile).stringForKey("k"), "v");

  // Defaults keep an unwritten value for the run (callers rely on it).
  UserDefaults defaults(blocked);
  (void)defaults.setString("kept", "key");  // the write comes later; checked below
  EXPECT_EQ(defaults.stringForKey("key").value_or(""), "kept");
  EXPECT_FALSE(defaults.synchronizeAndWait());
  // Once a write has failed, every change says so until one lands.
  EXPECT_FALSE(defaults.setString("again", "key"));
  EXPECT_EQ(defaults.stringForKey("key").value_or(""), "again");
  EXPECT_FALSE(defaults.synchronizeAndWait());
}

// ---- What a path names when it is no file ----
namespace {

// What lstat says a node is: its type, its device number and its inode.
struct NodeKind {
  mode_t type = 0;
  dev_t rdev = 0;
  ino_t inode = 0;
  bool operator==(const NodeKind&) const = default;
};

std::optional<NodeKind> nodeAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return NodeKind{st.st_mode & S_IFMT, st.st_rdev, st.st_ino};
}

// A folder of the test's outside the sandbox, removed with it.
struct Outside {
  std::string dir;
  Outside() {
    std::string pattern = fs::join(fs::parentDir(nimbra::test::sandboxRoot()), "outside-XXXXXX");
    dir = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~Outside() {
    if (!dir.empty()) (void)fs::remove(dir);
  }
};

bool makeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  std::copy(path.begin(), path.end(), address.sun_path);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// A character device in the test's own folder, standing for the null
// device (only root may make one, and not in every container).
bool makeNullDevice(const std::string& path) {
  return ::geteuid() == 0 && ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

}  // namespace

// A write renamed into place replaced whatever its path named: a device or
// a pipe became a plain file, a link planted to a file elsewhere had the
// client write there. Each node stays what it was and the write says why
// it was refused, whichever writer asked.
TEST(Files, AWriteNeverReplacesANodeThatIsNoFile) {
  Outside outside;
  ASSERT_FALSE(outside.dir.empty());
  const std::string elsewhere = fs::join(outside.dir, "theirs.txt");
  ASSERT_TRUE(fs::writeFileAtomic(elsewhere, "theirs"));
  const std::string dir = fs::join(fs::documentsDir(), "nodes");
  ASSERT_TRUE(fs::makeDir(dir));
  struct Case {
    const char* name;
    std::function<bool(const std::string& path)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "named pipe"},
      {"sock", makeSocket, "socket"},
      {"folder", [](const std::string& p) { return fs::makeDir(p).ok(); }, "folder"},
      {"device", makeNullDevice, "device"},
      {"away", [&](const std::string& p) { return ::symlink(elsewhere.c_str(), p.c_str()) == 0; },
       "outside the client's folders"},
      {"awaynew",
       [&](const std::string& p) { return ::symlink(fs::join(outside.dir, "new.txt").c_str(), p.c_str()) == 0; },
       "outside the client's folders"},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = fs::join(dir, c.name);
    if (!c.make(path)) {
      // Only the device may be beyond this user.
      EXPECT_STREQ(c.name, "device") << std::strerror(errno);
      continue;
    }
    ++made;
    const auto before = nodeAt(path);
    ASSERT_TRUE(before);
    auto atomic = fs::writeFileAtomic(path, "ours");
    ASSERT_FALSE(atomic);
    EXPECT_NE(atomic.error().message().find(c.reason), std::string::npos) << atomic.error().message();
    EXPECT_NE(atomic.error().message().find(path), std::string::npos) << atomic.error().message();
    std::optional<bool> landed;
    BackgroundWriter::shared().write(path, "ours", fs::kPrivateFileMode, [&](Result<void> r) { landed = r.ok(); });
    ASSERT_TRUE(BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
    MainLoop::shared().drainMain();
    EXPECT_EQ(landed, false);
    EXPECT_EQ(nodeAt(path), before) << "the node is what it was";
    EXPECT_EQ(fs::list(dir).size(), static_cast<size_t>(made)) << "no temporary left behind";
  }
  EXPECT_EQ(fs::readFile(elsewhere).value_or(""), "theirs");
  EXPECT_FALSE(fs::exists(fs::join(outside.dir, "new.txt")));
}

// A link inside the sandbox to a file inside it is followed: the file it
// names is written and the link stays a link.
TEST(Files, AWriteFollowsALinkThatStaysInTheSandbox) {
  const std::string real = fs::join(fs::libraryDir(), "real.plist");
  const std::string linked = fs::join(fs::documentsDir(), "linked.plist");
  ASSERT_TRUE(fs::writeFileAtomic(real, "first"));
  ASSERT_EQ(::symlink("../Library/real.plist", linked.c_str()), 0);
  ASSERT_TRUE(fs::writeFileAtomic(linked, "second"));
  EXPECT_EQ(fs::readFile(real).value_or(""), "second");
  EXPECT_EQ(nodeAt(linked)->type, static_cast<mode_t>(S_IFLNK));
  // A link to a file not made yet makes it where the link points.
  const std::string ahead = fs::join(fs::documentsDir(), "ahead");
  ASSERT_EQ(::symlink(fs::join(fs::libraryDir(), "later.txt").c_str(), ahead.c_str()), 0);
  ASSERT_TRUE(fs::writeFileAtomic(ahead, "made"));
  EXPECT_EQ(fs::readFile(fs::join(fs::libraryDir(), "later.txt")).value_or(""), "made");
  EXPECT_EQ(nodeAt(ahead)->type, static_cast<mode_t>(S_IFLNK));
  // Links that lead round in a circle are refused.
  const std::string a = fs::join(fs::documentsDir(), "a"), b = fs::join(fs::documentsDir(), "b");
  ASSERT_EQ(::symlink(b.c_str(), a.c_str()), 0);
  ASSERT_EQ(::symlink(a.c_str(), b.c_str()), 0);
  EXPECT_FALSE(fs::writeFileAtomic(a, "x"));
  EXPECT_EQ(nodeAt(a)->type, static_cast<mode_t>(S_IFLNK));
}

// A file a person names for the program's output: a pipe and a device are
// written in place and stay what they were; a file is replaced as ever; a
// socket, a folder and a link out of the sandbox are refused.
TEST(Files, AnOutputFileGoesIntoAPipeOrADeviceInPlace) {
  const std::string dir = fs::join(fs::tmpDir(), "out");
  ASSERT_TRUE(fs::makeDir(dir));
  const std::string bytes(200 * 1024, 'p');  // more than a pipe holds at once

  const std::string pipe = fs::join(dir, "pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto pipeBefore = nodeAt(pipe);
  // The reader is there before the write starts (a pipe nobody reads is
  // refused): its end is opened first, and the write runs beside it.
  const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(readEnd, 0);
  std::optional<decltype(fs::writeOutputFile(pipe, bytes))> intoPipe;
  std::atomic<bool> written{false};
  std::thread writer([&] {
    intoPipe.emplace(fs::writeOutputFile(pipe, bytes));
    written = true;
  });
  std::string received;
  char chunk[8192];
  for (;;) {
    const bool done = written;
    const ssize_t n = ::read(readEnd, chunk, sizeof chunk);
    if (n > 0) {
      received.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN) break;
    // Nothing to read: the writer has ended (all it wrote was read), or
    // wait until it writes or ends.
    if (done) break;
    pollfd wait{readEnd, POLLIN, 0};
    (void)::poll(&wait, 1, 10);  // a guard only: POLLIN or the writer's end wakes it
  }
  writer.join();
  ::close(readEnd);
  ASSERT_TRUE(intoPipe);
  EXPECT_TRUE(*intoPipe) << intoPipe->error().describe();
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_EQ(nodeAt(pipe), pipeBefore);

  const std::string device = fs::join(dir, "null");
  if (makeNullDevice(device)) {
    const auto before = nodeAt(device);
    auto intoDevice = fs::writeOutputFile(device, bytes);
    EXPECT_TRUE(intoDevice) << intoDevice.error().describe();
    EXPECT_EQ(nodeAt(device), before);
  }

  const std::string file = fs::join(dir, "screen.png");
  ASSERT_TRUE(fs::writeOutputFile(file, "one"));
  ASSERT_TRUE(fs::writeOutputFile(file, "two"));
  EXPECT_EQ(fs::readFile(file).value_or(""), "two");

  Outside outside;
  ASSERT_FALSE(outside.dir.empty());
  const std::string away = fs::join(dir, "away"), sock = fs::join(dir, "sock");
  ASSERT_EQ(::symlink(fs::join(outside.dir, "x.png").c_str(), away.c_str()), 0);
  ASSERT_TRUE(makeSocket(sock));
  for (const std::string& refused : {away, sock, dir}) {
    const auto before = nodeAt(refused);
    EXPECT_FALSE(fs::writeOutputFile(refused, "x")) << refused;
    EXPECT_EQ(nodeAt(refused), before) << refused;
  }
  EXPECT_FALSE(fs::exists(fs::join(outside.dir, "x.png")));
}

// ---- Flushing before the rename ----
// fsync and rename are interposed for this test program: each call is
// recorded (while recording is on) and passed on to the C library.
namespace {
std::mutex gCallsMutex;
bool gRecording = false;
std::vector<std::string> gCalls;

void record(std::string call) {
  std::lock_guard lock(gCallsMutex);
  if (gRecording) gCalls.push_back(std::move(call));
}

std::string pathOfFd(int fd) {
  char buffer[4096];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "?";
}
}  // namespace

extern "C" int fsync(int fd) {
  record("fsync " + pathOfFd(fd));
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  record(std::string("rename ") + from + " -> " + to);
  static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

TEST(Files, AtomicWriteFlushesTheFileBeforeRenamingIt) {
  // Renamed before its data reached the disk, a power failure can leave an
  // empty settings file in place of the old one.
  std::string path = fs::join(fs::documentsDir(), "flushed.plist");
  {
    std::lock_guard lock(gCallsMutex);
    gCalls.clear();
    gRecording = true;
  }
  const bool written = fs::writeFileAtomic(path, "content", 0600).ok();
  std::vector<std::string> calls;
  {
    std::lock_guard lock(gCallsMutex);
    gRecording = false;
    calls = gCalls;
  }
  ASSERT_TRUE(written);
  auto renamed = std::find_if(calls.begin(), calls.end(),
                              [&](const std::string& c) { return c.rfind("rename ", 0) == 0; });
  ASSERT_NE(renamed, calls.end());
  const std::string temp = renamed->substr(7, renamed->find(" -> ") - 7);
  EXPECT_EQ(*renamed, "rename " + temp + " -> " + path);
  EXPECT_NE(std::find(calls.begin(), renamed, "fsync " + temp), renamed)
      << "the temporary file is flushed before the rename";
  EXPECT_NE(std::find(renamed, calls.end(), "fsync " + fs::parentDir(path)), calls.end())
      << "and the folder after it";
}

// Threads of the queues made for the whole run still reach their files
// through the home while the exit handlers destroy the static objects: the
// home must still be there for them. (Under the address sanitizer a home
// destroyed at exit is reported as a use after free, and the child ends
// with the sanitizer's status.)
TEST(Files, TheHomeIsStillReadWhileTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> running{false};
        std::thread([&running, expected = fs::home()] {
          for (;;) {
            if (fs::home() != expected) {
              std::fprintf(stderr, "the home changed at the end\n");
              std::_Exit(3);
            }
            running = true;
          }
        }).detach();
        while (!running) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
