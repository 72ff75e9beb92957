// The user defaults as a store: writes that land off the caller's thread,
// other writers of the same file (threads, objects, processes), crashes in
// the middle of a write, and large values kept in files of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/KeyValueCache.h"
#include "platform/base/PropertyList.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

using platform::Bytes;
using platform::UserDefaults;
using platform::Value;
namespace fs = platform::fs;
namespace plist = platform::plist;

namespace {

std::string defaultsPath(const std::string& name = "store.plist") { return fs::join(fs::preferencesDir(), name); }
std::string valuesFolder(const std::string& path) { return path.substr(0, path.size() - 6) + ".values"; }

// What an independent reader finds in the file, bypassing any object.
Value onDisk(const std::string& path) {
  auto value = plist::readFile(path);
  return value && value->is_object() ? *value : Value::object();
}

// The same entries, whatever their order: a list read back names its large
// values after the others.
std::map<std::string, Value> entriesOf(const Value& dictionary) {
  std::map<std::string, Value> entries;
  for (const auto& [key, value] : dictionary.items()) entries.emplace(key, value);
  return entries;
}

Bytes filled(size_t size, uint8_t byte) { return Bytes(size, byte); }

Value largeList(const std::string& tag) {
  Value list = Value::array();
  for (int i = 0; i < 4000; ++i) list.push_back(tag + " entry " + std::to_string(i));
  return list;
}

unsigned modeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

// This test program run again as another process, doing one of the jobs of
// the UserDefaultsChild test below on `path`. Returns its exit status, or -1.
// The descriptor on which a child reports its progress, one line a step.
constexpr int kReportFd = 3;

// Starts the job in another process of this program; with `report` (the
// write end of a pipe) the child holds it as kReportFd.
pid_t spawnChild(const std::string& job, const std::string& path, int report = -1) {
  const std::string jobVar = "NIMBRA_DEFAULTS_JOB=" + job;
  const std::string fileVar = "NIMBRA_DEFAULTS_FILE=" + path;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(jobVar);
  env.push_back(fileVar);
  if (report >= 0) env.push_back("NIMBRA_DEFAULTS_REPORT=" + std::to_string(kReportFd));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=UserDefaultsChild.DISABLED_Job";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its report would only clutter this test's output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (report >= 0) posix_spawn_file_actions_adddup2(&actions, report, kReportFd);
  const int rc = nimbra::test::spawnChild(&pid, self, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Reads the child's report lines (numbers) from `fd` until one is at
// least `wanted`; false when the child closed it first (it died).
bool waitForReport(int fd, long long wanted) {
  std::string line;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (std::atoll(line.c_str()) >= wanted) return true;
    line.clear();
  }
}

int runChild(const std::string& job, const std::string& path) {
  const pid_t pid = spawnChild(job, path);
  if (pid < 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// The other process of the tests below. It is run only by them.
TEST(UserDefaultsChild, DISABLED_Job) {
  const char* job = std::getenv("NIMBRA_DEFAULTS_JOB");
  const char* file = std::getenv("NIMBRA_DEFAULTS_FILE");
  if (!job || !file) GTEST_SKIP() << "run by the tests of this file only";
  const std::string what = job;
  // It works on the parent's file only; its own sandbox would outlive a kill.
  std::error_code ec;
  std::filesystem::remove_all(nimbra::test::sandboxRoot(), ec);
  if (what == "exit") {
    // Changes, then a normal exit with no synchronize() and no destructor
    // (held by a static, so the leak check sees it reachable, not lost).
    static auto* defaults = new UserDefaults(file);
    (void)defaults->setString("landed", "written at exit");
    (void)defaults->setData(filled(4 << 20, 7), "large at exit");
    (void)defaults->removeObjectForKey("removed before exit");
    std::exit(0);
  }
  if (what == "writer-exit") {
    // A disk that cannot keep up: everything handed to the background
    // writer is still pending at a normal exit.
    platform::BackgroundWriter::shared().pauseForTesting(true);
    const std::string folder = fs::parentDir(file);
    platform::KeyValueCache cache(fs::join(folder, "exit-cache"));
    UserDefaults defaults(file);
    for (int i = 1; i <= 20; ++i) {
      (void)cache.setObject(Value(i), "counter");  // lands at the exit, checked by the parent
      (void)plist::writeFileInBackground(fs::join(folder, "exit.plist"), Value{{"counter", i}});  // likewise
      (void)defaults.setInteger(i, "counter");  // likewise
      defaults.synchronize();
    }
    std::exit(0);
  }
  if (what == "write") {
    UserDefaults defaults(file);
    (void)defaults.setString("from the other process", "other");
    (void)defaults.removeObjectForKey("shared");
    std::exit(defaults.synchronizeAndWait() ? 0 : 1);
  }
  if (what == "has-removed") {
    UserDefaults defaults(file);
    std::exit(defaults.objectForKey("removed") ? 1 : 0);
  }
  if (what == "loop") {
    // Writes until killed; each round the counters and the large value
    // agree. Each round on disk is reported to the parent.
    const char* report = std::getenv("NIMBRA_DEFAULTS_REPORT");
    UserDefaults defaults(file);
    for (long long i = 1;; ++i) {
      (void)defaults.setInteger(i, "counter");
      (void)defaults.setData(filled(100 * 1024 + static_cast<size_t>(i % 7), static_cast<uint8_t>(i)), "blob");
      (void)defaults.setString(std::string(2000, static_cast<char>('a' + i % 26)), "text");
      (void)defaults.setInteger(i, "twin");
      if (!defaults.synchronizeAndWait() || !report) continue;
      const std::string line = std::to_string(i) + "\n";
      if (::write(std::atoi(report), line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(3);
    }
  }
  std::exit(2);
}

TEST(UserDefaultsStore, ValuesWrittenFromTwoThreadsAreAllKept) {
  const std::string path = defaultsPath();
  UserDefaults defaults(path);
  auto writer = [&](const std::string& tag) {
    for (int i = 0; i < 400; ++i) {
      (void)defaults.setInteger(i, tag + std::to_string(i));  // checked below
      // Large values too, replaced over and over, so their files come and go.
      if (i % 50 == 0) (void)defaults.setData(filled(70 * 1024, static_cast<uint8_t>(i)), tag + " large");
      if (i % 3 == 0) (void)defaults.setString(tag, "last writer");
    }
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  ASSERT_TRUE(defaults.synchronizeAndWait());

  UserDefaults reader(path);
  for (const char* tag : {"a", "b"}) {
    SCOPED_TRACE(tag);
    for (int i = 0; i < 400; ++i) {
      EXPECT_EQ(defaults.integerForKey(tag + std::to_string(i)), i);
      EXPECT_EQ(reader.integerForKey(tag + std::to_string(i)), i);
    }
    EXPECT_EQ(reader.dataForKey(std::string(tag) + " large"), filled(70 * 1024, static_cast<uint8_t>(350)));
  }
  EXPECT_EQ(reader.stringForKey("last writer"), defaults.stringForKey("last writer"));
  // Every replaced large value's file is gone: one file per large key.
  EXPECT_EQ(fs::list(valuesFolder(path)).size(), 2u);
}

TEST(UserDefaultsStore, AWriteLandsOnDiskBySynchronizeByItselfAndAtTheEnd) {
  const std::string path = defaultsPath();
  {
    SCOPED_TRACE("synchronize");
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setString("now", "synchronized"));
    ASSERT_TRUE(defaults.synchronizeAndWait());
    EXPECT_EQ(onDisk(path).value("synchronized", ""), "now");
  }
  {
    SCOPED_TRACE("the background write");
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setString("later", "by itself"));
    ASSERT_TRUE(UserDefaults::waitForWrites());
    EXPECT_EQ(onDisk(path).value("by itself", ""), "later");
  }
  {
    SCOPED_TRACE("the object's end");
    {
      UserDefaults defaults(path);
      ASSERT_TRUE(defaults.setData(filled(4 << 20, 3), "large at the end"));
      ASSERT_TRUE(defaults.setString("yes", "small at the end"));
    }
    UserDefaults reader(path);
    EXPECT_EQ(reader.stringForKey("small at the end"), "yes");
    EXPECT_EQ(reader.dataForKey("large at the end"), filled(4 << 20, 3));
  }
  {
    SCOPED_TRACE("a normal exit of another process");
    UserDefaults seed(path);
    ASSERT_TRUE(seed.setString("x", "removed before exit"));
    ASSERT_TRUE(seed.synchronizeAndWait());
    ASSERT_EQ(runChild("exit", path), 0);
    UserDefaults reader(path);
    EXPECT_EQ(reader.stringForKey("written at exit"), "landed");
    EXPECT_EQ(reader.dataForKey("large at exit"), filled(4 << 20, 7));
    EXPECT_FALSE(reader.objectForKey("removed before exit"));
  }
}

// A process that exits normally with its writes still queued (the writer
// held, as by a slow disk) leaves every file as its last change made it.
TEST(UserDefaultsStore, EverythingHandedToTheBackgroundWriterLandsAtANormalExitInOrder) {
  const std::string path = defaultsPath();
  ASSERT_EQ(runChild("writer-exit", path), 0);
  const std::string folder = fs::parentDir(path);
  EXPECT_EQ(platform::KeyValueCache(fs::join(folder, "exit-cache")).objectForKey("counter"), Value(20));
  EXPECT_EQ(onDisk(fs::join(folder, "exit.plist")).value("counter", 0), 20);
  EXPECT_EQ(onDisk(path).value("counter", 0), 20);
}

TEST(UserDefaultsStore, AFileChangedByAnotherProcessIsReadAgainAndMergedWithPendingChanges) {
  const std::string path = defaultsPath();
  UserDefaults defaults(path);
  ASSERT_TRUE(defaults.setString("both", "shared"));
  ASSERT_TRUE(defaults.synchronizeAndWait());

  ASSERT_EQ(runChild("write", path), 0);
  // Memory first, as another process's would be.
  EXPECT_FALSE(defaults.objectForKey("other"));
  // A change made meanwhile is laid over the other process's file, not instead of it.
  ASSERT_TRUE(defaults.setString("mine", "pending"));
  ASSERT_TRUE(defaults.synchronizeAndWait());
  EXPECT_EQ(defaults.stringForKey("other"), "from the other process");
  EXPECT_FALSE(defaults.objectForKey("shared"));
  EXPECT_EQ(defaults.stringForKey("pending"), "mine");
  const Value file = onDisk(path);
  EXPECT_EQ(file.value("other", ""), "from the other process");
  EXPECT_EQ(file.value("pending", ""), "mine");
  EXPECT_FALSE(file.contains("shared"));
}

TEST(UserDefaultsStore, SynchronizeReadsTheFileOnlyWhenItChanged) {
  const std::string path = defaultsPath();
  UserDefaults defaults(path);
  ASSERT_TRUE(defaults.setString(std::string(200, 'v'), "key"));
  ASSERT_TRUE(defaults.synchronizeAndWait());
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  // Same file, same size, same time: overwritten in place with bytes that
  // are no property list. Unchanged by its stamp, it is not read.
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string garbage(static_cast<size_t>(before.st_size), 'x');
  ASSERT_EQ(::write(fd, garbage.data(), garbage.size()), static_cast<ssize_t>(garbage.size()));
  ::close(fd);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_TRUE(defaults.synchronizeAndWait());
  EXPECT_EQ(defaults.stringForKey("key"), std::string(200, 'v'));
  EXPECT_FALSE(fs::exists(path + ".unreadable"));

  // A later time is a change: read, found unreadable, set aside.
  struct timespec later[2] = {before.st_atim, before.st_mtim};
  later[1].tv_sec += 5;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  EXPECT_TRUE(defaults.synchronizeAndWait());
  EXPECT_FALSE(defaults.objectForKey("key"));
  EXPECT_EQ(fs::readFile(path + ".unreadable").value_or(""), garbage);
}

TEST(UserDefaultsStore, AProcessKilledInTheMiddleOfWritingLeavesAWholeFile) {
  const std::string path = defaultsPath();
  // Killed after different numbers of rounds, to land in different places of a write.
  for (long long rounds : {3, 17, 41}) {
    SCOPED_TRACE(rounds);
    int progress[2];
    ASSERT_EQ(::pipe2(progress, O_CLOEXEC), 0);
    const pid_t pid = spawnChild("loop", path, progress[1]);
    ::close(progress[1]);  // the child's end: a read ends when the child does
    ASSERT_GT(pid, 0);
    // Killed as soon as it says the round is on disk, in the next one's write.
    const bool reached = waitForReport(progress[0], rounds);
    ::close(progress[0]);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(reached) << "the child ended before writing its rounds, status " << status;

    ASSERT_TRUE(plist::readFile(path).ok()) << "the list is whole";
    UserDefaults reader(path);
    EXPECT_FALSE(fs::exists(path + ".unreadable"));
    // The file is memory as it stood at one moment: the round of "counter"
    // or the one before it, for each value set after it.
    const long long counter = reader.integerForKey("counter");
    EXPECT_GE(counter, rounds);
    auto roundOf = [&](auto read, auto expected) {
      if (read == expected(counter)) return counter;
      if (read == expected(counter - 1)) return counter - 1;
      return -1LL;
    };
    EXPECT_NE(roundOf(reader.integerForKey("twin"), [](long long i) { return i; }), -1);
    EXPECT_NE(roundOf(reader.dataForKey("blob"),
                      [](long long i) {
                        return std::optional<Bytes>(
                            filled(100 * 1024 + static_cast<size_t>(i % 7), static_cast<uint8_t>(i)));
                      }),
              -1)
        << "the large value's file is there and whole";
    EXPECT_NE(roundOf(reader.stringForKey("text"),
                      [](long long i) {
                        return std::optional<std::string>(std::string(2000, static_cast<char>('a' + i % 26)));
                      }),
              -1);
  }
}

TEST(UserDefaultsStore, AValueFileThatCannotBeWrittenLeavesThePreviousListWhole) {
  const std::string path = defaultsPath();
  UserDefaults defaults(path);
  ASSERT_TRUE(defaults.setString("kept", "small"));
  ASSERT_TRUE(defaults.synchronizeAndWait());
  const std::string before = fs::readFile(path).value_or("");
  // A plain file where the folder of large values goes.
  ASSERT_TRUE(fs::writeFileAtomic(valuesFolder(path), "in the way"));
  (void)defaults.setData(filled(200 * 1024, 1), "large");  // its write fails below
  (void)defaults.setString("changed", "small");            // and takes this one with it
  EXPECT_FALSE(defaults.synchronizeAndWait());
  EXPECT_EQ(fs::readFile(path).value_or(""), before) << "no list naming a file that is not there";
  EXPECT_EQ(defaults.stringForKey("small"), "changed");

  // The write queued by the first change may still be trying (and making
  // the folder) on the writers' thread: let it end before clearing the way.
  ASSERT_TRUE(UserDefaults::waitForWrites());
  ASSERT_TRUE(fs::remove(valuesFolder(path)));
  EXPECT_TRUE(defaults.synchronizeAndWait()) << "what failed is written at the next try";
  UserDefaults reader(path);
  EXPECT_EQ(reader.stringForKey("small"), "changed");
  EXPECT_EQ(reader.dataForKey("large"), filled(200 * 1024, 1));
}

TEST(UserDefaultsStore, LargeValuesLiveInFilesOfTheirOwn) {
  const std::string path = defaultsPath();
  const std::string folder = valuesFolder(path);
  UserDefaults defaults(path);
  ASSERT_TRUE(defaults.setData(filled(300 * 1024, 9), "archive"));
  ASSERT_TRUE(defaults.setObject(largeList("tree"), "tree"));
  ASSERT_TRUE(defaults.setObject(largeList("other tree"), "replaced"));
  ASSERT_TRUE(defaults.setString(std::string(1000, 's'), "small"));
  ASSERT_TRUE(defaults.synchronizeAndWait());

  EXPECT_LT(fs::fileSize(path).value_or(0), 4096) << "the list stays small";
  EXPECT_EQ(fs::list(folder).size(), 3u);
  EXPECT_EQ(modeOf(folder), 0700u);
  for (const auto& name : fs::list(folder)) EXPECT_EQ(modeOf(fs::join(folder, name)), 0600u) << name;
  {
    UserDefaults reader(path);
    EXPECT_EQ(reader.dataForKey("archive"), filled(300 * 1024, 9));
    EXPECT_EQ(reader.arrayForKey("tree"), largeList("tree"));
    EXPECT_EQ(reader.stringForKey("small"), std::string(1000, 's'));
    EXPECT_EQ(entriesOf(reader.dictionaryRepresentation()), entriesOf(defaults.dictionaryRepresentation()));
  }

  // Overwritten small, removed, replaced by another large value: each old file goes.
  ASSERT_TRUE(defaults.setString("small now", "archive"));
  ASSERT_TRUE(defaults.removeObjectForKey("tree"));
  ASSERT_TRUE(defaults.setObject(largeList("new tree"), "replaced"));
  ASSERT_TRUE(defaults.synchronizeAndWait());
  EXPECT_EQ(fs::list(folder).size(), 1u);
  UserDefaults reader(path);
  EXPECT_EQ(reader.stringForKey("archive"), "small now");
  EXPECT_FALSE(reader.objectForKey("tree"));
  EXPECT_EQ(reader.arrayForKey("replaced"), largeList("new tree"));

  // The reserved name of the list of files is not a key anyone can set.
  EXPECT_FALSE(reader.dictionaryRepresentation().contains("platform.valueFiles"));
  EXPECT_FALSE(defaults.setString("x", "platform.valueFiles"));
}

TEST(UserDefaultsStore, AListWrittenWithLargeValuesInsideReadsTheSameAndMovesThemOut) {
  // As older versions wrote it: every value inside the one list.
  const std::string path = defaultsPath();
  Value old = Value::object();
  old["serverIP"] = "oa.example.com";
  old["bench_1_array"] = plist::dataValue(filled(500 * 1024, 5));
  old["bench_1_arForTable"] = largeList("old tree");
  old["count"] = -3;
  ASSERT_TRUE(plist::writeFile(path, old, 0600));

  UserDefaults defaults(path);
  EXPECT_EQ(defaults.dictionaryRepresentation(), old);
  ASSERT_TRUE(defaults.setString("https", "serverProtocol"));
  ASSERT_TRUE(defaults.synchronizeAndWait());
  EXPECT_LT(fs::fileSize(path).value_or(0), 4096);
  EXPECT_EQ(fs::list(valuesFolder(path)).size(), 2u);

  UserDefaults reader(path);
  old["serverProtocol"] = "https";
  EXPECT_EQ(entriesOf(reader.dictionaryRepresentation()), entriesOf(old));
}

// A key removed by one object is not found by the next reader of the file,
// though the remover never called synchronize(). "Next reader": another
// object on the same file, as another process would have - created after
// the removal, one that was open before and synchronizes or writes, or
// another process once the background write has run.
TEST(UserDefaultsStore, ARemovedKeyStaysRemovedForTheNextReader) {
  const std::string path = defaultsPath();
  {
    UserDefaults seed(path);
    ASSERT_TRUE(seed.setString("still here", "removed"));
    ASSERT_TRUE(seed.setData(filled(100 * 1024, 2), "removed large"));
    ASSERT_TRUE(seed.synchronizeAndWait());
  }
  UserDefaults remover(path);
  UserDefaults openBefore(path);
  UserDefaults writerBefore(path);
  ASSERT_TRUE(openBefore.objectForKey("removed"));
  ASSERT_TRUE(remover.removeObjectForKey("removed"));
  ASSERT_TRUE(remover.removeObjectForKey("removed large"));

  EXPECT_FALSE(UserDefaults(path).objectForKey("removed")) << "an object made after the removal";
  EXPECT_FALSE(UserDefaults(path).objectForKey("removed large"));
  EXPECT_TRUE(openBefore.synchronizeAndWait());
  EXPECT_FALSE(openBefore.objectForKey("removed")) << "an object open before, after its synchronize()";
  // One that held the key and writes something else must not bring it back.
  ASSERT_TRUE(writerBefore.setString("v", "unrelated"));
  ASSERT_TRUE(writerBefore.synchronizeAndWait());
  EXPECT_FALSE(writerBefore.objectForKey("removed"));
  EXPECT_FALSE(onDisk(path).contains("removed"));
  EXPECT_FALSE(UserDefaults(path).objectForKey("removed large"));

  // Another process, once the background write has run.
  UserDefaults again(path);
  ASSERT_TRUE(again.setString("back", "removed"));
  ASSERT_TRUE(again.synchronizeAndWait());
  ASSERT_TRUE(again.removeObjectForKey("removed"));
  ASSERT_TRUE(UserDefaults::waitForWrites());
  EXPECT_EQ(runChild("has-removed", path), 0) << "another process still finds the key";
}

TEST(UserDefaultsStore, NegativeIntegersReadBackTheSame) {
  const int64_t cases[] = {-1, -2, -42, -127, -128, -129, -255, -256, -32768, -32769, -65536,
                           -2147483648LL, -2147483649LL, -4294967296LL, -9007199254740993LL,
                           std::numeric_limits<int64_t>::min() + 1, std::numeric_limits<int64_t>::min()};
  const std::string listPath = fs::join(fs::documentsDir(), "numbers.plist");
  for (int64_t n : cases) {
    SCOPED_TRACE(n);
    // In the list's root, in a dictionary and in an array.
    const Value value = {{"n", n}, {"list", Value::array({n, "x", n})}};
    auto xml = plist::toXml(value);
    ASSERT_TRUE(xml);
    auto parsed = plist::parse(*xml);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, value);
    EXPECT_TRUE((*parsed)["n"].is_number_integer());
    EXPECT_FALSE((*parsed)["n"].is_number_unsigned());
    auto root = plist::parse(plist::toXml(Value(n)).valueOr(""));
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, Value(n));

    ASSERT_TRUE(plist::writeFile(listPath, value));
    EXPECT_EQ(plist::readFile(listPath).valueOr(Value()), value);

    const std::string path = defaultsPath("numbers-defaults.plist");
    {
      UserDefaults defaults(path);
      ASSERT_TRUE(defaults.setInteger(n, "n"));
      ASSERT_TRUE(defaults.setObject(value, "nested"));
      EXPECT_EQ(defaults.integerForKey("n"), n);
    }
    UserDefaults reader(path);
    EXPECT_EQ(reader.integerForKey("n"), n);
    EXPECT_EQ(reader.objectForKey("n"), Value(n));
    EXPECT_EQ(reader.stringForKey("n"), std::to_string(n));
    EXPECT_LT(reader.doubleForKey("n"), 0);
    EXPECT_EQ(reader.dictionaryForKey("nested"), value);
  }
  // And the unsigned numbers above them stay positive.
  const uint64_t big = 18446744073709551615ULL;
  auto back = plist::parse(plist::toXml(Value(big)).valueOr(""));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Value(big));
  UserDefaults defaults(defaultsPath("unsigned.plist"));
  ASSERT_TRUE(defaults.setObject(Value(big), "u"));
  EXPECT_EQ(defaults.integerForKey("u"), LLONG_MAX);
}

TEST(UserDefaultsStore, ALargeValueReplacedBeforeAReaderAskedForItReadsTheNewOne) {
  // Large values are read from their files when first asked for; by then
  // another writer may have replaced the value and removed its old file.
  const std::string path = defaultsPath();
  UserDefaults writer(path);
  ASSERT_TRUE(writer.setData(filled(100 * 1024, 1), "big"));
  ASSERT_TRUE(writer.setObject(largeList("first"), "list"));
  ASSERT_TRUE(writer.synchronizeAndWait());
  UserDefaults reader(path);
  ASSERT_TRUE(writer.setData(filled(100 * 1024, 2), "big"));
  ASSERT_TRUE(writer.removeObjectForKey("list"));
  ASSERT_TRUE(writer.synchronizeAndWait());
  EXPECT_EQ(fs::list(valuesFolder(path)).size(), 1u) << "the old files are gone";
  EXPECT_EQ(reader.dataForKey("big"), filled(100 * 1024, 2));
  EXPECT_FALSE(reader.objectForKey("list"));
}

namespace {

std::vector<std::string> extensionsIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& name : fs::list(folder)) found.push_back(fs::extension(name));
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

// Large values given piece by piece are never held by the defaults: they go
// to their files at once and read back, in this object and the next, as the
// same values given whole would.
TEST(UserDefaultsStore, ValuesGivenPieceByPieceReadBackAsValuesGivenWhole) {
  const std::string path = defaultsPath();
  const std::string folder = valuesFolder(path);
  const Value tree = largeList("tree");
  const std::string archive(300 * 1024, 'a');
  UserDefaults defaults(path);
  ASSERT_TRUE(defaults.setString("small", "before"));
  ASSERT_TRUE(defaults.setObjectStreaming("tree", [&](const auto& write) { return platform::writeJson(tree, write); }));
  ASSERT_TRUE(defaults.setDataStreaming("archive", [&](const auto& write) {
    return write(std::string_view(archive).substr(0, 1000)) && write(std::string_view(archive).substr(1000));
  }));
  // Small ones too: whatever is given this way has a file of its own.
  ASSERT_TRUE(defaults.setObjectStreaming("tiny", [](const auto& write) { return write(R"({"a":[1,2.5,"x"]})"); }));
  EXPECT_EQ(defaults.arrayForKey("tree"), tree);
  EXPECT_EQ(defaults.dataForKey("archive"), platform::bytesOf(archive));
  ASSERT_TRUE(defaults.synchronizeAndWait());
  EXPECT_LT(fs::fileSize(path).value_or(0), 4096);
  EXPECT_EQ(extensionsIn(folder), (std::vector<std::string>{"data", "json", "json"}));
  for (const auto& name : fs::list(folder)) EXPECT_EQ(modeOf(fs::join(folder, name)), 0600u) << name;
  {
    UserDefaults reader(path);
    EXPECT_EQ(reader.arrayForKey("tree"), tree);
    EXPECT_EQ(reader.dataForKey("archive"), platform::bytesOf(archive));
    EXPECT_EQ(reader.dictionaryForKey("tiny"), Value::parse(R"({"a":[1,2.5,"x"]})"));
    EXPECT_EQ(reader.stringForKey("before"), "small");
  }

  // A value that cannot be made changes nothing and leaves no file behind.
  EXPECT_FALSE(defaults.setObjectStreaming("tree", [](const auto& write) { return write("[1,") && false; }));
  EXPECT_FALSE(defaults.setObjectStreaming("platform.valueFiles", [](const auto& write) { return write("1"); }));
  EXPECT_EQ(defaults.arrayForKey("tree"), tree);
  EXPECT_EQ(fs::list(folder).size(), 3u);

  // Given again, the old file goes once the list no longer names it.
  ASSERT_TRUE(defaults.setObjectStreaming("tree", [](const auto& write) { return write(R"(["new"])"); }));
  ASSERT_TRUE(defaults.synchronizeAndWait());
  EXPECT_EQ(fs::list(folder).size(), 3u);
  UserDefaults reader(path);
  EXPECT_EQ(reader.arrayForKey("tree"), Value::array({"new"}));
}

// Large values are kept as JSON, which reads back several times faster than
// a property list; what JSON cannot carry as it is stays a property list,
// and value files written as property lists by earlier versions still read.
TEST(UserDefaultsStore, LargeValuesAreKeptAsJsonUnlessJsonCannotCarryThem) {
  const std::string path = defaultsPath();
  const std::string folder = valuesFolder(path);
  Value mixed = largeList("mixed");
  mixed.push_back(Value::object({{"big", 18446744073709551615ull}, {"neg", -5}, {"real", 2.0}, {"t", true}}));
  Value withData = largeList("with data");
  withData.push_back(plist::dataValue(filled(10, 1)));
  {
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setObject(mixed, "mixed"));
    ASSERT_TRUE(defaults.setObject(withData, "with data"));
    ASSERT_TRUE(defaults.synchronizeAndWait());
  }
  EXPECT_EQ(extensionsIn(folder), (std::vector<std::string>{"json", "plist"}));
  {
    UserDefaults reader(path);
    EXPECT_EQ(reader.arrayForKey("mixed"), mixed);
    const Value read = reader.arrayForKey("mixed").value_or(Value());
    EXPECT_TRUE(read.back()["real"].is_number_float()) << "2.0 stays a real";
    EXPECT_EQ(reader.arrayForKey("with data"), withData);
  }

  // A list as the previous version wrote it: its large value a property list.
  const std::string old = defaultsPath("old.plist");
  ASSERT_TRUE(fs::makeDir(valuesFolder(old)));
  ASSERT_TRUE(plist::writeFile(fs::join(valuesFolder(old), "tree.plist"), largeList("old"), 0600));
  ASSERT_TRUE(plist::writeFile(
      old, Value::object({{"serverIP", "oa.example.com"}, {"platform.valueFiles", {{"tree", "tree.plist"}}}}), 0600));
  UserDefaults reader(old);
  EXPECT_EQ(reader.arrayForKey("tree"), largeList("old"));
  EXPECT_EQ(reader.stringForKey("serverIP"), "oa.example.com");
}
