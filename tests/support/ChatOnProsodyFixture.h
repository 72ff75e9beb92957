#pragma once
// The client after a real login at "localhost" with its chat online on a
// Prosody of the fixture's own (the chat host "localhost|true", the
// engine's stream on Prosody's port and CA), the home built, and a second
// demo user ("token", 赵六) online with a chat engine of his own on the
// same Prosody. The conversation screens are the real ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "chat/conversation/MessageView.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "platform/base/Files.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Render.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/LoginPages.h"
#include "tests/support/RecordLog.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {

class ChatOnProsody : public HomeFixture {
 protected:
  static constexpr const char* kColleague = "token";

  bool buildsHomeInSetUp() const override { return false; }
  void SetUp() override {
    ASSERT_TRUE(ProsodyServer::installed()) << "prosody is not installed (scripts/install-deps)";
    prosody = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(prosody->running());
    HomeFixture::SetUp();
    server.onMethod("getconfig", [](const RecordedRequest&) {
      auto config = platform::Value::parse(R"({"config": {"version": "4.60", "orlithServer": "localhost|true",
        "showrememberme": "1", "showautologin": "1", "pagesize": "10"}})");
      return server::Reply::json(config);
    });
    chat = im::MessageData::sharedInstance();
    im::EngineParts::session(*chat).streamOptions.port = prosody->port();
    im::EngineParts::session(*chat).streamOptions.caFile = prosody->caFile();
  }
  void TearDown() override {
    if (colleague) colleague->disconnect();
    if (chat) chat->disconnect();
    HomeFixture::TearDown();
  }

  // Logs in on the login screen with the demo server typed as "localhost",
  // waits for the chat and the directory, and brings the colleague online.
  void loginAndChat() {
    loginOnTheScreen("demo", "demo", "localhost");
    if (HasFatalFailure()) return;
    drawer = std::dynamic_pointer_cast<SliderViewController>(loginStack->viewControllers().back());
    ASSERT_TRUE(drawer);
    menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
    ASSERT_TRUE(waitFor([&] { return chat->session().isLogined; })) << chat->session().lastFailure;
    ASSERT_TRUE(directoryKnows(kColleague));

    colleague = std::make_shared<im::MessageData>();
    colleagueLog = std::make_unique<RecordLog>(*colleague);
    im::EngineParts::session(*colleague).streamOptions.port = prosody->port();
    im::EngineParts::session(*colleague).streamOptions.caFile = prosody->caFile();
    data().login().setLoginID(kColleague);
    colleague->loginMessgeServicer();
    data().login().setLoginID("demo");
    ASSERT_TRUE(waitFor([&] { return colleague->session().isLogined; })) << colleague->session().lastFailure;
  }
  bool directoryKnows(const std::string& loginId) {
    auto browser = BrowserData::sharedInstance();
    for (int i = 0; i <= 30; ++i) {
      if (!waitFor([&] {
            return browser->pendingCalls() == 0 && browser->waitForJobs() && NetAccess::sharedNetAccess().waitForJobs();
          }))
        return false;
      if (!QuelorDBUtils::queryNameHrmResourceByloginid(loginId).empty()) return true;
      advance(1.0);
    }
    return false;
  }
  // The menu's chat entry: the chat home on its recent chats.
  void openChatHome() {
    const platform::Value& modules = data().login().resultServerModules();
    int entry = -1;
    for (size_t i = 0; i < modules.size(); ++i)
      if (entry < 0 && platform::stringOf(modules[i], "module") == "12") entry = static_cast<int>(i);
    ASSERT_GE(entry, 0);
    drawer->leftItemClick();
    settle();
    auto button = menu->entryButton(LeftViewController::kFirstEntryTag + entry);
    ASSERT_TRUE(button);
    driver.tap(button);
    settle();
    home = std::dynamic_pointer_cast<im::PersonListViewController>(
        loginChatHome());
    ASSERT_TRUE(home);
    ASSERT_TRUE(home->view()->superview());
  }
  // The colleague sends `text` to the user, one to one.
  void colleagueSays(const std::string& text) {
    colleague->sendWordContent({chat->session().myJID, im::kChatSingle}, text, im::getSendTime(), im::newMessageId());
  }
  // Every record the colleague's engine stored.
  const std::vector<im::MessageRecord>& colleagueRecords() const { return colleagueLog->records(); }
  // The rows the conversation screen on top shows (none without one).
  const im::MessageRows& shownRows() const {
    static const im::MessageRows none;
    auto shown = shownConversation();
    return shown ? shown->rows() : none;
  }
  // The row of the colleague's chat in the recent chats (-1 while none).
  int recentRow(const std::string& loginId) const {
    for (size_t i = 0; i < chat->recents().latelyArr.size(); ++i)
      if (chat->recents().latelyArr[i].loginid == loginId) return static_cast<int>(i);
    return -1;
  }
  std::shared_ptr<chat::MessageView> shownConversation() const {
    auto nav = home ? home->navigationController() : nullptr;
    return nav ? std::dynamic_pointer_cast<chat::MessageView>(nav->topViewController()) : nullptr;
  }
  void settle(double seconds = 1.0) {
    advance(seconds);
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  void render(const std::string& name) {
    settle();
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }

  std::unique_ptr<ProsodyServer> prosody;
  std::shared_ptr<im::MessageData> chat;
  std::shared_ptr<im::MessageData> colleague;
  std::unique_ptr<RecordLog> colleagueLog;
  std::shared_ptr<im::PersonListViewController> home;
};

}  // namespace nimbra::test
