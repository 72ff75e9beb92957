#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/base/Archive.h"
#include "platform/base/Files.h"
#include "platform/base/KeyValueCache.h"
#include "platform/base/PropertyList.h"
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
      {"atomic file write", [&] { return fs::writeFileAtomic(blocked, "bytes"); }},
      {"property list", [&] { return plist::writeFile(blocked, Value::object({{"a", 1}})); }},
      {"archive", [&] { return Archive(Value::object({{"a", 1}})).saveToFile(blocked); }},
      {"folder over a file", [&] { return fs::makeDir(fs::join(aFile, "sub")); }},
      {"cache in a file", [&] { return KeyValueCache(aFile).setString("v", "k"); }},
      {"defaults", [&] { return UserDefaults(blocked).setString("v", "k"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.write());
  }
  EXPECT_TRUE(fs::isDirectory(fs::join(blocked, "inside"))) << "the folder in the way is left alone";
  EXPECT_EQ(fs::readFile(aFile).value_or(""), "x");
  EXPECT_FALSE(KeyValueCache(aFile).stringForKey("k"));

  // Defaults keep an unwritten value for the run (callers rely on it).
  UserDefaults defaults(blocked);
  EXPECT_FALSE(defaults.setString("kept", "key"));
  EXPECT_EQ(defaults.stringForKey("key").value_or(""), "kept");
  EXPECT_FALSE(defaults.synchronize());
}
