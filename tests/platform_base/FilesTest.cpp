#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
         EXPECT_TRUE(BackgroundWriter::shared().flush());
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
