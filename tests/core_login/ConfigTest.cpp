// The configuration reply: options, defaults, image URLs, welcome image,
// the raw text in the per-user cache, and replies that are not a configuration.
#include <memory>

#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "tests/core_login/LoginFixture.h"

namespace logintest {
namespace {

class ConfigTest : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    // As after a login: the request helper has made the user's caches.
    nimbra::NetAccess::sharedNetAccess().reset();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
  std::optional<std::string> cachedConfig() {
    auto cache = data().privateCache();
    EXPECT_TRUE(cache);
    return cache ? cache->stringForKey(Session::kCacheServerConfig) : std::nullopt;
  }
  // The welcome-image download has ended (it runs on the server road).
  static bool downloadsEnded(double seconds = 10.0) {
    return nimbra::test::waitFor([] { return nimbra::ServerCall::shared().pending() == 0; }, seconds);
  }
  std::optional<std::string> welcomeImage(const std::string& key) {
    EXPECT_TRUE(defaults().synchronizeAndWait());
    auto bytes = defaults().dataForKey(key);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
};

TEST_F(ConfigTest, DemoConfigurationFillsOptionsDefaultsCacheAndWelcomeImage) {
  const std::string text = get(data().textOf(data().getServerConfigURL()));
  data().analysisWithConfigJsonString(text);

  // The request itself.
  auto seen = server.requestsTo("client.do", "getconfig");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].paramOr("clienttype"), "iPhone");

  EXPECT_EQ(data().config().resultServerVersion(), "4.60");
  EXPECT_EQ(data().config().version(), "4.60");
  EXPECT_EQ(data().config().orginOrlithServer(), "127.0.0.1|false");
  EXPECT_EQ(data().config().hrmbtnshow(), "1");
  EXPECT_EQ(data().config().resultServerPageSize(), "10");
  EXPECT_EQ(data().config().resultServerWelcomeText(), "欢迎使用 Nimbra 移动办公");
  EXPECT_EQ(data().config().resultServerFootText(), "Nimbra 演示服务器");
  EXPECT_EQ(data().config().resultServerShowCreate(), "1");
  EXPECT_EQ(data().config().resultServerCachetime(), "30");
  // Absolute picture URLs on the configured server.
  EXPECT_EQ(data().config().resultServerLogoUrl(), base() + "/downloadpic.do?fileid=1001");
  EXPECT_EQ(data().config().resultServerBgUrl(), base() + "/downloadpic.do?fileid=1002");

  EXPECT_EQ(defaults().stringForKey("workflowview"), "1");
  EXPECT_EQ(defaults().stringForKey("newschedule"), "1");
  EXPECT_EQ(defaults().stringForKey("preload"), "0");
  EXPECT_EQ(cachedConfig(), text);

  // The welcome image arrives in the background, byte for byte.
  ASSERT_TRUE(downloadsEnded());
  const std::string key = "127.0.0.1_" + data().settings().serverPort() + "_bgimgforwelcome";
  EXPECT_EQ(data().welcomeImageKey(), key);
  auto stored = welcomeImage(key);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, *server.demo().dataFile("images/welcome.png"));
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 1u);
}

TEST_F(ConfigTest, AbsentValuesTakeTheirDefaults) {
  ASSERT_TRUE(defaults().setString("0", "workflowview"));
  const std::string mine = data().welcomeImageKey();
  const std::string other = "10.9.9.9_80_bgimgforwelcome";
  ASSERT_TRUE(defaults().setData(platform::bytesOf(std::string("OLD")), mine));
  ASSERT_TRUE(defaults().setData(platform::bytesOf(std::string("OTHER")), other));

  data().analysisWithConfigJsonString(R"({"config": {"company": "ACME"}})");

  EXPECT_EQ(data().config().resultServerCompany(), "ACME");
  EXPECT_EQ(data().config().resultServerVersion(), "3.0");
  EXPECT_TRUE(data().config().version().empty());  // the update check's version stays unset
  EXPECT_EQ(data().config().resultServerCachetime(), "30");
  EXPECT_EQ(data().config().resultServerPageSize(), "");
  EXPECT_EQ(data().config().resultServerLogoUrl(), "");
  EXPECT_EQ(data().config().resultServerBgUrl(), "");
  EXPECT_EQ(data().config().resultServerShowRememberMe(), "1");
  EXPECT_EQ(data().config().resultServerShowAutologin(), "1");
  EXPECT_EQ(data().config().resultServerShowAccountSwitch(), "1");
  EXPECT_EQ(data().config().resultServerShowCreate(), "0");
  EXPECT_EQ(data().config().resultServerPreload(), "0");
  EXPECT_EQ(data().config().resultServerHeadText(), "");
  EXPECT_EQ(data().config().resultServerFootText(), Session::builtInFooterText());
  EXPECT_EQ(data().config().resultServerWelcomeText(), platform::localizedString("Welcome"));
  EXPECT_FALSE(data().config().resultServerWelcomeText().empty());
  EXPECT_FALSE(defaults().stringForKey("workflowview"));
  // No background: this server's welcome image goes, other servers' stay.
  EXPECT_FALSE(welcomeImage(mine));
  EXPECT_EQ(welcomeImage(other), "OTHER");
}

TEST_F(ConfigTest, WelcomeAndFooterFallBackInTurn) {
  struct Case {
    const char* config;
    std::string welcome;
    std::string footer;
  };
  const std::string builtInWelcome = platform::localizedString("Welcome");
  const Case cases[] = {
      {R"({"welcom": "null", "footext": "F"})", builtInWelcome, "F"},
      {R"({"welcom": "", "welcometitle": "Title", "loginpageinfo": "Info"})", "Title", "Info"},
      {R"({"welcom": "Hi", "welcometitle": "Title", "footext": "", "loginpageinfo": ""})", "Hi",
       Session::builtInFooterText()},
      {R"({"welcometitle": "null"})", builtInWelcome, Session::builtInFooterText()},
  };
  for (const Case& c : cases) {
    data().analysisWithConfigJsonString(std::string(R"({"config": )") + c.config + "}");
    EXPECT_EQ(data().config().resultServerWelcomeText(), c.welcome) << c.config;
    EXPECT_EQ(data().config().resultServerFootText(), c.footer) << c.config;
  }
}

TEST_F(ConfigTest, ImageValuesBecomeAbsoluteURLs) {
  struct Case {
    std::string port, context, value, expected;
  };
  const Case cases[] = {
      {"8080", "oa", "123", "http://10.1.2.3:8080/oa/downloadpic.do?fileid=123"},
      {"", "", "123", "http://10.1.2.3/downloadpic.do?fileid=123"},
      // A full address is used exactly as delivered, unescaped.
      {"8080", "oa", "http://cdn.example/a b.png?x=1&y=2", "http://cdn.example/a b.png?x=1&y=2"},
      // A file id cannot add parameters of its own.
      {"", "", "12&fileid=99", "http://10.1.2.3/downloadpic.do?fileid=12%26fileid%3D99"},
  };
  data().settings().setServerIP("10.1.2.3");
  for (const Case& c : cases) {
    data().settings().setServerPort(c.port);
    data().settings().setServerContext(c.context);
    data().analysisWithConfigJsonString(
        Value{{"config", {{"logo", c.value}, {"bgimg", ""}}}}.dump());
    EXPECT_EQ(data().config().resultServerLogoUrl(), c.expected) << c.value;
  }
}

TEST_F(ConfigTest, EmptyConfigRunsOnlyTheFirstPhase) {
  data().analysisWithConfigJsonString(get(data().textOf(data().getServerConfigURL())));
  ASSERT_TRUE(downloadsEnded());
  const std::string logo = data().config().resultServerLogoUrl();

  data().analysisWithConfigJsonString(R"({"config": {}})");
  EXPECT_TRUE(data().config().orginOrlithServer().empty());
  EXPECT_TRUE(data().config().version().empty());
  EXPECT_FALSE(defaults().stringForKey("workflowview"));
  EXPECT_FALSE(defaults().stringForKey("preload"));
  // The second phase did not run: the earlier values stay.
  EXPECT_EQ(data().config().resultServerLogoUrl(), logo);
  EXPECT_EQ(data().config().resultServerVersion(), "4.60");
  EXPECT_TRUE(welcomeImage(data().welcomeImageKey()));
}

// Mended: a reply that is not a configuration wipes nothing.
TEST_F(ConfigTest, ReplyThatIsNotAConfigurationChangesNothingButTheMessage) {
  const std::string good = get(data().textOf(data().getServerConfigURL()));
  data().analysisWithConfigJsonString(good);
  ASSERT_TRUE(downloadsEnded());

  for (const std::string& text :
       {std::string("<html>502 Bad Gateway</html>"), std::string(""),
        std::string(R"(["config"])"), std::string(R"({"error": "服务器维护中", "errorno": "001"})")}) {
    data().analysisWithConfigJsonString(text);
    EXPECT_EQ(data().config().orginOrlithServer(), "127.0.0.1|false") << text;
    EXPECT_EQ(data().config().version(), "4.60") << text;
    EXPECT_EQ(data().config().hrmbtnshow(), "1") << text;
    EXPECT_EQ(defaults().stringForKey("workflowview"), "1") << text;
    EXPECT_EQ(defaults().stringForKey("newschedule"), "1") << text;
    EXPECT_EQ(data().config().resultServerLogoUrl(),
              "http://127.0.0.1:" + data().settings().serverPort() + "/downloadpic.do?fileid=1001");
    EXPECT_EQ(cachedConfig(), good) << text;
    EXPECT_TRUE(welcomeImage(data().welcomeImageKey())) << text;
  }
  EXPECT_EQ(data().login().resultServerMessage(), "服务器维护中");
}

TEST_F(ConfigTest, ErrorTextOfAConfigurationBecomesTheMessage) {
  struct Case {
    const char* reply;
    const char* message;  // afterwards; the last one stays when none is given
  };
  const Case cases[] = {
      {R"({"config": {"version": "4.6"}, "error": ""})", ""},
      {R"({"config": {"version": "4.6"}, "error": "注意"})", "注意"},
      // An empty configuration skips its second phase, not the message.
      {R"({"config": {}, "error": "服务器维护中"})", "服务器维护中"},
      {R"({"error": "请升级"})", "请升级"},
      {R"({"config": {}})", "请升级"},
  };
  data().login().setResultServerMessage("");
  for (const Case& c : cases) {
    data().analysisWithConfigJsonString(c.reply);
    EXPECT_EQ(data().login().resultServerMessage(), c.message) << c.reply;
  }
}

// The welcome image is asked for with the time-out of the screens' requests:
// a server that stops answering cannot hold the download.
TEST_F(ConfigTest, WelcomeImageDownloadEndsAfterServerTimeOut) {
  const std::string key = data().welcomeImageKey();
  ASSERT_TRUE(defaults().setData(platform::bytesOf(std::string("PREVIOUS")), key));
  data().settings().setServerTimeOut("1");
  server.on("downloadpic.do", [](const auto&) {
    Reply late = Reply::bytes("LATE", "image/png");
    late.delay = 2.0;
    return late;
  });
  data().analysisWithConfigJsonString(R"({"config": {"bgimg": "1002"}})");
  // Over after about a second, well before the late reply would come.
  EXPECT_TRUE(downloadsEnded(1.8));
  // The late reply has come, into a connection closed by then.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return server.inFlight() == 0; }));
  ASSERT_TRUE(nimbra::test::waitUntilQuiet());
  EXPECT_EQ(welcomeImage(key), "PREVIOUS");
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 1u);
}

// The session hands out the request helper's own private cache: one
// object, one rule, so a chosen setting written through it never expires.
TEST_F(ConfigTest, PrivateCacheIsTheHelpersOwnAndKeepsTheChosenSettings) {
  auto cache = data().privateCache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache, nimbra::NetAccess::sharedNetAccess().egoPrivateCache());
  ASSERT_TRUE(cache->setString("sudokunavmenu", nimbra::NetAccess::kCacheLeftNavMenuType));
  ASSERT_TRUE(cache->setString("raw", Session::kCacheServerConfig));
  platform::Clock::advance(10 * 86400.0);
  nimbra::NetAccess::sharedNetAccess().reset();  // the next login of the same user
  EXPECT_EQ(data().privateCache()->stringForKey(nimbra::NetAccess::kCacheLeftNavMenuType),
            "sudokunavmenu");
  EXPECT_FALSE(data().privateCache()->stringForKey(Session::kCacheServerConfig));
}

// Before the first login of the process there is no private cache: the
// configuration is applied, nothing is cached and no user folder is made.
class ConfigBeforeLoginTest : public LoginFixture {};

TEST_F(ConfigBeforeLoginTest, NothingIsCachedAndNoUserFolderIsMade) {
  ASSERT_FALSE(platform::fs::exists(data().userFolderPath()));
  EXPECT_FALSE(data().privateCache());
  data().analysisWithConfigJsonString(R"({"config": {"version": "4.6", "company": "ACME"}})");
  EXPECT_EQ(data().config().resultServerCompany(), "ACME");
  EXPECT_FALSE(platform::fs::exists(data().userFolderPath()));

  // The login makes the cache; the next configuration is kept in it.
  nimbra::NetAccess::sharedNetAccess().reset();
  const std::string text = R"({"config": {"version": "4.7"}})";
  data().analysisWithConfigJsonString(text);
  ASSERT_TRUE(data().privateCache());
  EXPECT_EQ(data().privateCache()->stringForKey(Session::kCacheServerConfig), text);
}

// Mended: a failed welcome-image download keeps the image stored before.
TEST_F(ConfigTest, FailedWelcomeImageDownloadKeepsTheStoredImage) {
  const std::string key = data().welcomeImageKey();
  ASSERT_TRUE(defaults().setData(platform::bytesOf(std::string("PREVIOUS")), key));

  data().analysisWithConfigJsonString(R"({"config": {"bgimg": "no-such-file"}})");
  ASSERT_TRUE(downloadsEnded());
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 1u);  // it was tried
  EXPECT_EQ(welcomeImage(key), "PREVIOUS");

  // A server that closes the connection does no harm either.
  server.on("downloadpic.do", [](const auto&) {
    Reply r = Reply::bytes("x", "image/png");
    r.failure = Reply::Failure::CloseConnection;
    return r;
  });
  data().analysisWithConfigJsonString(R"({"config": {"bgimg": "1002"}})");
  ASSERT_TRUE(downloadsEnded());
  EXPECT_EQ(welcomeImage(key), "PREVIOUS");
}

TEST_F(ConfigTest, CachedConfigurationLivesForTheCachesDefaultDay) {
  const std::string text = R"({"config": {"version": "4.6", "orlithServer": "chat.example|true"}})";
  data().analysisWithConfigJsonString(text);
  platform::Clock::advance(86399);
  EXPECT_EQ(cachedConfig(), text);
  platform::Clock::advance(2);
  EXPECT_FALSE(cachedConfig());
}

TEST_F(ConfigTest, NumbersInTheConfigurationReadAsTexts) {
  data().analysisWithConfigJsonString(
      R"({"config": {"version": 4.6, "pagesize": 20, "cachetime": 0, "showcreate": true}})");
  EXPECT_EQ(data().config().resultServerVersion(), "4.6");
  EXPECT_EQ(data().config().resultServerPageSize(), "20");
  EXPECT_EQ(data().config().resultServerCachetime(), "0");
  EXPECT_EQ(data().config().resultServerShowCreate(), "1");
}

}  // namespace
}  // namespace logintest
