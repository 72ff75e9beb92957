/*
 * Checks what the device reports about itself: a locale taken from the environment, an id that
 * stays the same, and a system version that can be replaced. The id has two paths, since
 * deviceId() answers the caller at once while the shared background writer puts it on disk. Tests
 * therefore flush that writer before they read the file. Locale and version are state of the whole
 * process, which is why variables are restored by scope and the version by the reset hooks.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "tests/support/WaitScale.h"

using platform::Device;

namespace {
// Sets an environment variable for one scope.
struct Env {
  std::string name;
  // Empty when the variable was not set, so the destructor removes it again instead of leaving an
  // empty one.
  std::optional<std::string> old;
  Env(const char* n, const char* value) : name(n) {
    // Copied before the change, because setenv may invalidate the text getenv points to.
    if (const char* o = getenv(n)) old = o;
    if (value) setenv(n, value, 1); else unsetenv(n);
  }
  ~Env() {
    if (old) setenv(name.c_str(), old->c_str(), 1); else unsetenv(name.c_str());
  }
};
}  // namespace

TEST(Device, LocaleFromEnvironment) {
  struct Case { const char* nimbra; const char* lang; const char* language; const char* country; };
  // A script part is skipped ("zh-Hans-CN" gives zh and CN), a bare "zh" gets CN, and an encoding
  // suffix is cut off. "C", "POSIX" and no setting at all give en and US.
  const Case cases[] = {
      {"zh_CN", nullptr, "zh", "CN"},
      {"en-GB", nullptr, "en", "GB"},
      {"zh-Hans-CN", nullptr, "zh", "CN"},
      {"zh", nullptr, "zh", "CN"},
      {nullptr, "zh_TW.UTF-8", "zh", "TW"},
      {nullptr, "C.UTF-8", "en", "US"},
      {nullptr, "POSIX", "en", "US"},
      {nullptr, nullptr, "en", "US"},
  };
  for (const auto& c : cases) {
    // LC_ALL is cleared so the host's own setting cannot decide a row; all three are put back
    // before the next row.
    Env a("NIMBRA_LOCALE", c.nimbra), b("LANG", c.lang), d("LC_ALL", nullptr);
    EXPECT_EQ(Device::localeLanguage(), c.language) << (c.nimbra ? c.nimbra : c.lang ? c.lang : "-");
    EXPECT_EQ(Device::localeCountry(), c.country) << (c.nimbra ? c.nimbra : c.lang ? c.lang : "-");
  }
  Env a("NIMBRA_LOCALE", "en_US");
  Device::setLocale("zh_CN");
  // A locale set in code wins over the variable, which still says en_US.
  EXPECT_EQ(Device::localeIdentifier(), "zh_CN");
}

TEST(Device, IdIsStableAndKeptUnderLibrary) {
  std::string id = Device::deviceId();
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
  EXPECT_EQ(Device::deviceId(), id);
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  // The file holds the bare id, without even a line end.
  EXPECT_EQ(platform::fs::readFile(platform::fs::join(platform::fs::libraryDir(), "deviceid")), id);
}

// The first start makes the id while it builds its first screen: the caller
// gets it at once and the same one every time, while the file reaches the
// disk on the writer's thread (a home that cannot hold it keeps one id for
// the run all the same).
TEST(Device, ANewIdNeedsNoWaitForTheDisk) {
  auto& writer = platform::BackgroundWriter::shared();
  const std::string path = platform::fs::join(platform::fs::libraryDir(), "deviceid");
  struct Paused {
    platform::BackgroundWriter& writer;
    // Runs on a failed ASSERT too, which returns early; otherwise the shared writer would stay
    // paused for later tests.
    ~Paused() { writer.pauseForTesting(false); }
  } paused{writer};
  // Must come before the first deviceId(), or the file could land before the check that it is
  // absent.
  writer.pauseForTesting(true);
  const std::string id = Device::deviceId();
  EXPECT_EQ(Device::deviceId(), id);
  EXPECT_FALSE(platform::fs::exists(path)) << "the caller waited for the file to be written";
  writer.pauseForTesting(false);
  ASSERT_TRUE(writer.flush(nimbra::test::scaledWait(60)));
  EXPECT_EQ(platform::fs::readFile(path), id);
  EXPECT_EQ(Device::deviceId(), id) << "read back from the disk";

  // A file where the Library folder should be: nothing lands, the id stays.
  const std::string library = platform::fs::join(platform::fs::home(), "Library");
  ASSERT_TRUE(platform::fs::remove(library));
  ASSERT_TRUE(platform::fs::writeFileAtomic(library, "not a folder", 0600));
  const std::string unkept = Device::deviceId();
  // The flush succeeds although nothing could be saved, so its result alone does not prove that a
  // file was written.
  ASSERT_TRUE(writer.flush(nimbra::test::scaledWait(60)));
  EXPECT_EQ(Device::deviceId(), unkept);
}

TEST(Device, FixedFacts) {
  EXPECT_EQ(Device::systemVersion(), "8.0");
  EXPECT_FALSE(Device::systemName().empty());
  EXPECT_EQ(Device::bundleVersion(), "1.0");
}

TEST(Device, SystemVersionCanBeSetAndTheResetPutsItBack) {
  struct Case {
    const char* version;
    int major;
  };
  // The major number is the whole leading integer, so "10" gives 10 and not 1. A leading blank is
  // skipped, and text without digits gives 0.
  for (const Case& c : {Case{"6.1", 6}, Case{"7.0.3", 7}, Case{"10", 10}, Case{" 9.2", 9}, Case{"beta", 0}}) {
    Device::setSystemVersion(c.version);
    EXPECT_EQ(Device::systemVersion(), c.version);
    EXPECT_EQ(Device::systemMajorVersion(), c.major) << c.version;
  }
  Device::setSystemVersion("");
  EXPECT_EQ(Device::systemVersion(), "8.0");
  Device::setSystemVersion("6.0");
  platform::runResetHooks();
  EXPECT_EQ(Device::systemVersion(), "8.0");
  EXPECT_EQ(Device::systemMajorVersion(), 8);
}
