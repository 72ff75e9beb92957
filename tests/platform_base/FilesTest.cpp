#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/Files.h"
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
