// The client's home after a login on the screen, the directory sync it
// starts and a schedule mirrored into the device calendar: every folder is
// its user's alone (0700), every file too (0600), and neither the password
// nor the session key stands in clear text in any file but where the
// client keeps them on purpose: the keychain, the remembered password of
// the settings file's server entry, and the login reply kept in the user
// defaults ("jsonstring", which the silent re-login reads).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/BrowserData.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"
#include "platform/device/Keychain.h"
#include "schedule/CalendarSync.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleStore.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/PrivateFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

// The demo account whose password is found nowhere else.
constexpr const char* kLogin = "privacy";
constexpr const char* kPassword = "Pv-9xq!kept-secret";

class PrivateFilesTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void SetUp() override {
    platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
    HomeFixture::SetUp();
  }
};

// Every file and folder whose mode is not exactly its user's alone.
std::vector<std::string> notOwnersAlone(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
    const unsigned mode = info.st_mode & 0777;
    const unsigned wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
    if (mode != wanted) {
      char text[8];
      std::snprintf(text, sizeof text, "%04o", mode);
      out.push_back(std::filesystem::relative(it->path(), root).string() + " " + text);
    }
  }
  return out;
}

// A file's text with what it may hold on purpose taken out.
std::string withoutKeptSecrets(const std::string& path, const std::string& bytes) {
  if (path == Session::settingsFilePath()) {
    auto settings = platform::plist::parse(bytes);
    if (!settings) return bytes;
    auto& config = (*settings)[Session::kKeyConfig];
    if (config.is_object() && config.contains(Session::kKeyServerList))
      for (auto& entry : config[Session::kKeyServerList])
        if (entry.is_object()) entry.erase(ServerSettings::kLoginPassword);
    return settings->dump();
  }
  if (path == platform::UserDefaults::standardUserDefaults().path()) {
    auto defaults = platform::plist::parse(bytes);
    if (!defaults || !defaults->is_object()) return bytes;
    defaults->erase(Session::kDefaultsJsonString);
    return defaults->dump();
  }
  return bytes;
}

TEST_F(PrivateFilesTest, AfterALoginASyncAndACalendarMirrorTheHomeIsTheUsersAloneAndHoldsNoSecretInClearText) {
  loginOnTheScreen(kLogin, kPassword);
  ASSERT_FALSE(HasFatalFailure());
  const std::string sessionKey = data().login().resultServerSessionKey();
  ASSERT_FALSE(sessionKey.empty());

  // The directory sync and cache the home started, run to their end.
  auto browser = BrowserData::sharedInstance();
  for (int tick = 0; tick < 4; ++tick) {
    advance(1.0);
    ASSERT_TRUE(waitFor([&] {
      return idle() && browser->waitForJobs() && NetAccess::sharedNetAccess().waitForJobs() &&
             browser->pendingCalls() == 0;
    }, 60.0));
  }
  EXPECT_TRUE(browser->syncState().isUpdated) << browser->syncState().lastFailure;

  // The schedule loaded and mirrored into the device calendar.
  bool loaded = false;
  ScheduleServer::current().loadScheduleData("2026-01-01", "2026-12-31", [&](platform::Result<void>) { loaded = true; });
  ASSERT_TRUE(waitFor([&] { return loaded; }, 60.0));
  bool mirrored = false;
  CalendarSync().syncScheduleToMobile([&](platform::Result<void> r) {
    EXPECT_TRUE(r.ok()) << r.error().describe();
    mirrored = true;
  });
  ASSERT_TRUE(waitFor([&] { return mirrored; }, 60.0));
  ASSERT_FALSE(ScheduleStore::current().getSchedules({}).empty()) << "the schedule was loaded";
  EXPECT_FALSE(platform::CalendarStore().events(0, 4102444800.0).empty()) << "the schedule was mirrored";
  ASSERT_TRUE(waitUntilQuiet(60.0));
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));

  EXPECT_EQ(openToOthers(sandboxRoot()), std::vector<std::string>{});
  EXPECT_EQ(notOwnersAlone(sandboxRoot()), std::vector<std::string>{});

  std::vector<std::string> holders;
  size_t files = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(sandboxRoot(), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string path = it->path().string();
    if (path == platform::Keychain::path()) continue;
    auto bytes = platform::fs::readFile(path);
    ASSERT_TRUE(bytes) << path;
    ++files;
    const std::string text = withoutKeptSecrets(path, *bytes);
    for (const std::string& secret : {sessionKey, std::string(kPassword)})
      if (text.find(secret) != std::string::npos)
        holders.push_back(std::filesystem::relative(it->path(), sandboxRoot()).string() +
                          (secret == sessionKey ? " holds the session key" : " holds the password"));
  }
  EXPECT_GT(files, 5u) << "the walk found the files the client wrote";
  EXPECT_EQ(holders, std::vector<std::string>{});
}

}  // namespace
}  // namespace nimbra::test
