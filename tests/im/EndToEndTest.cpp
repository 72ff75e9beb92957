// The chat manager in the home after a real login to the demo server:
// messages land under that server's and that user's folders, and the
// module menu's chat entry shows their unread total.
#include <gtest/gtest.h>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "directory/QuelorDBUtils.h"
#include "core/Registry.h"
#include "im/MessageData.h"
#include "platform/base/Files.h"
#include "tests/im/MenuBadge.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

namespace fs = platform::fs;

class ChatEndToEnd : public HomeFixture {
 protected:
  // Lets the home's timers run a second at a time until the directory
  // sync has brought the colleague `login` in.
  bool directoryKnows(const std::string& login) {
    auto browser = BrowserData::sharedInstance();
    for (int i = 0; i <= 30; ++i) {
      if (!waitFor([&] {
            return browser->pendingCalls() == 0 && browser->waitForJobs() &&
                   NetAccess::sharedNetAccess().waitForJobs() && browser->pendingCalls() == 0;
          }))
        return false;
      if (!QuelorDBUtils::queryNameHrmResourceByloginid(login).empty()) return true;
      advance(1.0);
    }
    return false;
  }
  std::string chatBadge() const { return chatBadgeOf(menu); }
};

TEST_F(ChatEndToEnd, ReceivedMessagesLandUnderTheLoginsFoldersAndCountOnTheMenu) {
  auto chat = im::MessageData::sharedInstance();
  // The process's chat manager is the menu's chat engine.
  ASSERT_EQ(services::Registry::get<services::ChatEngine>(), chat);
  const auto& data = Session::current();
  const std::string login = data.login().loginID();
  ASSERT_FALSE(login.empty());

  ASSERT_TRUE(directoryKnows("weisi"));
  const std::string time = "2026-03-01 10:00:0";
  for (int i = 0; i < 3; ++i) {
    chat->receive({.from = i < 2 ? "weisi" : "sunliu",
                   .chatType = im::kChatSingle,
                   .time = time + std::to_string(i),
                   .text = "hello"});
  }

  std::string server = data.settings().serverProtocol() + "_";
  for (char c : data.settings().serverIP()) server += c == '.' ? '_' : c;
  server += "_" + data.settings().serverPort() + "_" + data.settings().serverContext();
  const std::string folder = fs::join(fs::join(fs::join(fs::documentsDir(), "messager"), server), login);
  EXPECT_EQ(chat->latelySqlitePath(), fs::join(folder, "Lately/message.sqlite"));
  EXPECT_TRUE(fs::exists(fs::join(folder, "Lately/message.sqlite")));
  EXPECT_TRUE(fs::exists(fs::join(folder, "log/message.sqlite")));

  EXPECT_EQ(chat->checkAllunreadCount(), "3");
  EXPECT_EQ(chatBadge(), "3");
  // The directory of the demo server names the sender.
  ASSERT_FALSE(chat->recents().latelyArr.empty());
  EXPECT_EQ(chat->recents().latelyArr.back().name, "卫四");

  chat->checkUnreadCount("weisi");
  EXPECT_EQ(chatBadge(), "1");
}

}  // namespace
}  // namespace nimbra::test
