// The hub's start-up: what it sets up once per login, the configuration
// fetched again with the chat logins it starts, and its observers: each
// notification handled once, on the main thread, by the part of the hub or
// the page screen that answers it, and only for the current login.
#include <atomic>
#include <thread>

#include "home/hub/ConfigurationRefresh.h"
#include "home/hub/PendingMessages.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "tests/support/HubFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

class StartupTest : public HubFixture {};

TEST_F(StartupTest, BuildsItsHolderOpensTheDatabasesAndMarksTheLogin) {
  ASSERT_TRUE(defaults().setString("YES", "isloginview"));
  auto hub = makeHub();

  ASSERT_TRUE(hub->containerView());
  EXPECT_EQ(hub->containerView()->tag(), MainView::kContainerViewTag);
  EXPECT_EQ(hub->containerView()->frame(), platform::Rect(0, 0, 320, 1136));
  EXPECT_EQ(hub->containerView()->superview(), hub->view());
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_EQ(defaults().stringForKey("isloginview"), "NO");
  // The per-user database is open with its tables.
  ASSERT_TRUE(data().dbQueue());
  EXPECT_TRUE(platform::fs::exists(data().userDatabasePath()));
  // The directory cache starts over, at the view's load and at the first page.
  EXPECT_EQ(directory->resets, 2);
  // The automatic calendar syncs find their last run long ago.
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  ASSERT_TRUE(cache);
  for (const char* key : {NetAccess::kCacheSynToMobileLastDate, NetAccess::kCacheSynToServerLastDate}) {
    auto date = cache->objectForKey(key);
    ASSERT_TRUE(date) << key;
    EXPECT_EQ(*date, Value(services::kDistantPast)) << key;
  }
  // The first page is the empty address.
  EXPECT_FALSE(hub->currType());
  EXPECT_FALSE(hub->currModule());
}

TEST_F(StartupTest, IconBadgeIsClearedFromServerVersion459On) {
  struct Case {
    const char* version;
    bool cleared;
  };
  // 4.59 in single precision lies above the double 4.59.
  const Case cases[] = {{"4.59", true}, {"4.6", true}, {"5.0", true}, {"4.5", false}, {"4.58", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    platform::Application::shared().setApplicationIconBadgeNumber(7);
    data().config().setResultServerVersion(c.version);
    startLogin(/*settle=*/false);
    EXPECT_EQ(platform::Application::shared().applicationIconBadgeNumber(), c.cleared ? 0 : 7);
    endLogin();
    EXPECT_TRUE(idle());
  }
}

TEST_F(StartupTest, ChatLoginOncePerChatModuleWhileTheConfigurationEnablesChat) {
  auto entry = [](const char* module) { return Value{{"module", module}, {"scope", "1"}, {"group", "6"}}; };
  struct Case {
    const char* name;
    Value modules;
    const char* orlith;
    int logins;
  };
  const Case cases[] = {
      {"two chat entries, chat on", Value::array({entry("1"), entry("12"), entry("12")}), "chat.example|true", 2},
      {"no chat entry", Value::array({entry("1"), entry("7")}), "chat.example|true", 0},
      {"chat off", Value::array({entry("12"), entry("12")}), "chat.example|false", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chat->logins = 0;
    data().login().setResultServerModules(c.modules);
    scriptConfig({{"orlithServer", c.orlith}});
    startLogin();
    EXPECT_EQ(data().config().orginOrlithServer(), c.orlith) << "the refetched configuration counts";
    EXPECT_EQ(chat->logins, c.logins);
    endLogin();
  }
}

TEST_F(StartupTest, OnlyAReplyGoesOnToTheAnalysisTheUpdateCheckAndTheChatLogin) {
  struct Case {
    const char* name;
    Reply reply;
    bool answered;
  };
  Reply dropped = Reply::json({{"config", {{"cachetime", "5"}}}});
  dropped.failure = Reply::Failure::CloseConnection;
  const Case cases[] = {
      {"no reply", dropped, false},
      // Whatever came is analysed; a page that is no configuration changes
      // no value, but the check and the chat login follow.
      {"an error page", Reply::text("<html>busy</html>", "text/html", 500), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data().config().setVersion("4.60");
    data().config().setResultServerCachetime("77");
    data().config().setOrginOrlithServer("chat.example|true");
    data().login().setResultServerModules(Value::array({Value{{"module", "12"}, {"scope", "1"}}}));
    chat->logins = 0;
    server.clearLog();
    Reply reply = c.reply;
    server.onMethod("getconfig", [reply](const RecordedRequest&) { return reply; });
    startLogin();
    ASSERT_EQ(server.requestsTo("client.do", "getconfig").size(), 1u);
    EXPECT_EQ(data().config().resultServerCachetime(), "77");
    EXPECT_EQ(upgradeRequests().size(), c.answered ? 1u : 0u);
    EXPECT_EQ(chat->logins, c.answered ? 1 : 0);
    endLogin();
    for (auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
  }
}

// A configuration fetch that got no reply (the server restarting, the
// network not up yet) is tried again after a back-off, and its answer
// starts the chat login then; a hub whose login ended asks no more.
TEST_F(StartupTest, AConfigurationWithoutReplyIsFetchedAgainUntilItsAnswerStartsTheChat) {
  data().config().setOrginOrlithServer("chat.example|true");
  data().login().setResultServerModules(Value::array({Value{{"module", "12"}, {"scope", "1"}}}));
  std::atomic<int> unanswered{2};
  server.onMethod("getconfig", [&unanswered](const RecordedRequest&) {
    Reply reply = Reply::json({{"config", {{"orlithServer", "chat.example|true"}, {"version", "4.60"}}}});
    if (unanswered.fetch_sub(1) > 0) reply.failure = Reply::Failure::CloseConnection;
    return reply;
  });
  using Hub = nimbra::hub::ConfigurationRefresh;
  auto fetches = [&] { return server.requestsTo("client.do", "getconfig").size(); };
  startLogin();
  ASSERT_EQ(fetches(), 1u);
  EXPECT_EQ(chat->logins, 0);
  // Not before the back-off; then once per delay, doubling.
  platform::Clock::advance(Hub::kFirstConfigurationRetry - 0.5);
  EXPECT_TRUE(idle());
  EXPECT_EQ(fetches(), 1u);
  platform::Clock::advance(0.5);
  EXPECT_TRUE(idle());
  EXPECT_EQ(fetches(), 2u);
  EXPECT_EQ(chat->logins, 0);
  platform::Clock::advance(2 * Hub::kFirstConfigurationRetry);
  EXPECT_TRUE(idle());
  EXPECT_EQ(fetches(), 3u);
  EXPECT_EQ(chat->logins, 1) << "the answer starts the chat login";
  // Answered: nothing more is asked.
  platform::Clock::advance(Hub::kLongestConfigurationRetry * 2);
  EXPECT_TRUE(idle());
  EXPECT_EQ(fetches(), 3u);
  endLogin();

  // A login that ended stops the retries.
  unanswered = 1000;
  server.clearLog();
  startLogin();
  ASSERT_EQ(fetches(), 1u);
  endLogin();
  platform::Clock::advance(Hub::kLongestConfigurationRetry * 4);
  EXPECT_TRUE(idle());
  EXPECT_EQ(fetches(), 1u);
}

// Each observed notification is handed on once: the pages' to the screen
// of the module pages, a push to the hub's messages, the logout to the hub.
TEST_F(StartupTest, EachNotificationIsHandledOnceByTheCurrentHub) {
  auto hub = makeHub<RecordingHub>();
  auto& center = platform::NotificationCenter::defaultCenter();
  std::vector<std::string> pageNames;
  for (const std::string& name : hubNotifications()) {
    EXPECT_EQ(center.observerCount(name), 1u) << name;
    if (name != "showPushMessage" && name != "logout") pageNames.push_back(name);
  }
  for (const std::string& name : pageNames) center.post(name, nullptr, Value::object());
  center.post("showPushMessage", nullptr, Value{{"fromid", "9"}});
  platform::MainLoop::shared().drainMain();
  for (const std::string& name : pageNames) EXPECT_EQ(hub->calls[name], 1) << name;
  EXPECT_EQ(messages().pushDict(), (Value{{"fromid", "9"}})) << "showPushMessage";
  EXPECT_FALSE(hub->calls.count("showPushMessage"));

  center.post("logout");
  EXPECT_TRUE(loginHub->hasEnded()) << "logout";
  EXPECT_FALSE(hub->calls.count("logout"));
}

TEST_F(StartupTest, AnEarlierHubAnswersNothingOnceItsLoginEnded) {
  auto first = makeHub<RecordingHub>();
  endLogin();
  auto second = makeHub<RecordingHub>();

  auto& center = platform::NotificationCenter::defaultCenter();
  for (const std::string& name : hubNotifications())
    if (name != "logout") center.post(name, nullptr, Value::object());
  platform::MainLoop::shared().drainMain();
  for (const std::string& name : hubNotifications()) {
    if (name == "logout" || name == "showPushMessage") continue;
    EXPECT_EQ(first->calls[name], 0) << name;
    EXPECT_EQ(second->calls[name], 1) << name;
  }
  EXPECT_TRUE(messages().pushDict().is_object()) << "the push reached the second login";
  center.post("logout");
  EXPECT_TRUE(loginHub->hasEnded());
  EXPECT_TRUE(second->view()->subviews().empty()) << "the second login's pages went";
  EXPECT_FALSE(first->view()->subviews().empty()) << "the first login's screen heard nothing";
}

// A hub that simply goes (a new login's drawer replaced its own) ends its
// work the same way: nothing is left observing or ticking for it.
TEST_F(StartupTest, AHubThatGoesLeavesNothingObserving) {
  auto pages = makeHub<RecordingHub>();
  std::weak_ptr<hub::LoginHub> gone = loginHub;
  std::weak_ptr<platform::Timer> check = timers().updateTimer(), tick = timers().browserDataTimer();
  ASSERT_FALSE(check.expired());
  endLogin();
  pages.reset();
  nav.reset();
  window->setRootViewController(nullptr);
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(check.expired());
  EXPECT_TRUE(tick.expired());
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const char* name : {"logout", "showPushMessage", "refreshListByWeb"})
    EXPECT_EQ(center.observerCount(name), 0u) << name;
}

TEST_F(StartupTest, NotificationsFromOtherThreadsAreHandledOnTheMainThread) {
  auto hub = makeHub<RecordingHub>();
  auto list = std::make_shared<RecordingList>();
  hub->setListView(list);
  std::thread poster([] {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post("hideLoading");
    center.post("refreshListByWeb", nullptr, Value{{"group", "1"}, {"module", "1"}, {"scope", "2"}, {"detail", ""}});
  });
  poster.join();
  EXPECT_EQ(hub->calls["hideLoading"], 0) << "nothing ran on the posting thread";
  EXPECT_TRUE(list->loads.empty());
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(hub->calls["hideLoading"], 1);
  EXPECT_TRUE(hub->onMain["hideLoading"]);
  EXPECT_TRUE(hub->onMain["refreshListByWeb"]);
  ASSERT_EQ(list->loads.size(), 1u);
  EXPECT_TRUE(list->loads[0].onMain);
}

}  // namespace
}  // namespace nimbra::test
