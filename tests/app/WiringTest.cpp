#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "im/MessageData.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/ClassRegistry.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

namespace {

using nimbra::Session;
using nimbra::QuelorDBUtils;
using nimbra::services::Registry;

TEST(Wiring, FillsEverySlotTheProcessProvides) {
  EXPECT_EQ(Registry::get<nimbra::services::DirectoryServices>(), nullptr);
  nimbra::app::wireServices();
  EXPECT_NE(Registry::get<nimbra::services::DirectoryServices>(), nullptr);
  EXPECT_NE(Registry::get<nimbra::DirectoryDatabaseSource>(), nullptr);
  EXPECT_NE(Registry::get<nimbra::services::ServerImageLoading>(), nullptr);
  // The badge the session clears is the application's.
  platform::Application::shared().setApplicationIconBadgeNumber(7);
  Registry::get<nimbra::services::IconBadge>()->setApplicationIconBadgeNumber(0);
  EXPECT_EQ(platform::Application::shared().applicationIconBadgeNumber(), 0);
  // The chat badge counts what the process's one chat manager stored.
  EXPECT_EQ(Registry::get<nimbra::services::ChatEngine>(), nimbra::im::MessageData::sharedInstance());
  // Nothing registers this yet: its subsystem does not exist.
  EXPECT_EQ(Registry::get<nimbra::services::SideDrawer>(), nullptr);
  // The login screen, which the splash and the home's logout make by name.
  auto login = platform::ClassRegistry::shared().create<platform::ViewController>(
      nimbra::services::classname::kLoginView);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->className(), "LoginView");
  // The home's screens, made by class name at login.
  for (const char* name : {"SliderViewController", "LeftViewController", "MainViewController",
                           "WorkCenterViewController", "WebViewController"})
    EXPECT_TRUE(platform::ClassRegistry::shared().has(name)) << name;
}

// The directory store follows the database the session opened last,
// from any thread, and a server switch takes effect at the next query.
TEST(Wiring, DirectoryStoreFollowsTheOpenedServer) {
  nimbra::app::wireServices();
  EXPECT_EQ(QuelorDBUtils::contactsSqlitePath(), "");  // nothing opened yet
  EXPECT_FALSE(QuelorDBUtils::createTable());

  Session& data = Session::current();
  data.settings().setServerIP("10.0.0.1");
  data.settings().setServerPort("80");
  data.login().setLoginID("ann");
  data.initDB();
  const std::string first = data.directoryDatabasePath();
  std::string seen;
  std::thread([&] { seen = QuelorDBUtils::contactsSqlitePath(); }).join();
  EXPECT_EQ(seen, first);
  ASSERT_TRUE(QuelorDBUtils::createTable());
  EXPECT_EQ(QuelorDBUtils::queryDataFromSyncInfo().count("HrmResource"), 1u)
      << "bookkeeping of the opened server";

  data.settings().setServerPort("8080");
  data.initDB();
  EXPECT_NE(data.directoryDatabasePath(), first);
  EXPECT_EQ(QuelorDBUtils::contactsSqlitePath(), data.directoryDatabasePath());
}

}  // namespace
