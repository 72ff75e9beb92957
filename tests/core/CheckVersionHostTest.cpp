// Where the update check goes: the placeholder host of the maker unless a
// setting points it elsewhere (a demo or a test at the demo server).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/Session.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {
namespace {

// One table sets or clears the setting and the environment variable, then checks both the resolved
// host and the whole address built from it. Each row writes or removes both sources, so nothing
// carries over from the row before. The environment belongs to the process, so its earlier value
// is put back at the end.
TEST(CheckVersionHostTest, TheSettingThenTheEnvironmentThenThePlaceholder) {
  struct Case {
    const char* name;
    std::optional<std::string> setting;
    std::optional<std::string> environment;
    std::string host;
  };
  // A setting of two spaces counts as not set, so that row falls through to the placeholder.
  const Case cases[] = {
      {"nothing set", std::nullopt, std::nullopt, Session::kCheckVersionHost},
      {"the setting", "127.0.0.1:8080", std::nullopt, "127.0.0.1:8080"},
      {"a blank setting", "  ", std::nullopt, Session::kCheckVersionHost},
      {"the environment", std::nullopt, "updates.example:81", "updates.example:81"},
      {"the setting wins", "a.example", "b.example", "a.example"},
  };
  const char* saved = std::getenv(Session::kEnvCheckVersionHost);
  // Copied as text because the setenv calls below may invalidate getenv's pointer; nullopt records
  // that the variable was not set at all.
  const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  Session& data = Session::current();
  // The version appears in the expected address, so it is fixed here.
  data.config().setVersion("4.60");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting)
      ASSERT_TRUE(defaults.setString(*c.setting, Session::kDefaultsCheckVersionHost));
    else
      ASSERT_TRUE(defaults.removeObjectForKey(Session::kDefaultsCheckVersionHost));
    if (c.environment)
      setenv(Session::kEnvCheckVersionHost, c.environment->c_str(), 1);
    else
      unsetenv(Session::kEnvCheckVersionHost);
    EXPECT_EQ(Session::checkVersionHost(), c.host);
    EXPECT_EQ(data.textOf(data.getCheckVersionURL()), "http://" + c.host + "/clientupgrade.do?clientid=iphone&serverVersion=4.60" +
                                             "&clientOSVersion=" + data.identity().clientOSVersion());
  }
  if (before)
    setenv(Session::kEnvCheckVersionHost, before->c_str(), 1);
  else
    unsetenv(Session::kEnvCheckVersionHost);
}

}  // namespace
}  // namespace nimbra
