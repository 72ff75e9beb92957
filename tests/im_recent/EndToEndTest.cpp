// The recent chats, the history and the drawer after a real login, with the
// chat session on Prosody: a colleague's texts come in over the stream,
// show on his row and on the menu's chat entry, are found by his name's
// pinyin, reopen his conversation, show in the history, and go with the
// clearing.
#include <gtest/gtest.h>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "im/home/ChatHomeTables.h"
#include "im/home/ChatRegisterViewController.h"
#include "im/home/RightSideDrawerViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "server/ServerTypes.h"
#include "tests/support/ConversationFake.h"
#include "tests/support/Fakes.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;
using platform::Rect;

// The stand-in for the chat home: it reloads the recent table when the chat
// manager says the recent chats changed.
class ReloadingHome : public im::MessageDelegate {
 public:
  // The table is set after the object is made, so a change reported before that is passed over.
  void reloadLatelyListData() override {
    if (table) table->reloadData();
  }
  platform::TableView::Ptr table;
};

// Runs a whole login against a local Prosody and a faked application server. The order matters:
// the setup gives the chat manager its port and certificate, the test logs in, and the home is
// built after that. The colleague is a second chat manager in the same process, so his texts
// really travel through the chat server. Opened conversations are recorded instead of shown by the
// real screen.
class RecentEndToEnd : public HomeFixture {
 protected:
  // Keeps the base fixture from building the home during setup; the test calls buildHome itself
  // once the login is through.
  bool buildsHomeInSetUp() const override { return false; }
  void SetUp() override {
    // The skip leaves the setup at once, so none of the members below it are made on a machine
    // without Prosody.
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    prosody = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(prosody->running());
    HomeFixture::SetUp();
    // The faked configuration names localhost under orlithServer, the same host that
    // loginAtLocalhost types in.
    server.onMethod("getconfig", [](const RecordedRequest&) {
      auto config = platform::Value::parse(R"({"config": {"version": "4.60", "orlithServer": "localhost|true",
        "showrememberme": "1", "showautologin": "1", "pagesize": "10"}})");
      return server::Reply::json(config);
    });
    chat = im::MessageData::sharedInstance();
    // Both options have to be in place before the login opens the stream, which would otherwise
    // not know this server's port or certificate.
    im::EngineParts::session(*chat).streamOptions.port = prosody->port();
    im::EngineParts::session(*chat).streamOptions.caFile = prosody->caFile();
    registerFake<contacts::ChatConversation>(contacts::ChatConversation::kClassName,
                                             madeInto<contacts::ChatConversation>(conversations));
  }
  void TearDown() override {
    for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    // The colleague is still empty if the test was skipped or stopped before colleagueOnline.
    if (colleague) colleague->disconnect();
    HomeFixture::TearDown();
  }
  // The login screen with the demo server typed as "localhost", so the own
  // JID's domain is the chat host's.
  void loginAtLocalhost() { loginOnTheScreen("demo", "demo", "localhost"); }
  // Waits for the directory to hold the given person. It makes up to 31 rounds: let the running
  // calls and jobs finish, look him up, then move the time on by 1.0 for the next round. A wait
  // that runs out ends the search with false.
  bool directoryKnows(const std::string& id) {
    auto browser = BrowserData::sharedInstance();
    for (int i = 0; i <= 30; ++i) {
      if (!waitFor([&] {
            // The pending calls are counted again at the end, because jobs that finish in between
            // may have started new ones.
            return browser->pendingCalls() == 0 && browser->waitForJobs() &&
                   NetAccess::sharedNetAccess().waitForJobs() && browser->pendingCalls() == 0;
          }))
        return false;
      if (!QuelorDBUtils::queryNameHrmResourceByloginid(id).empty()) return true;
      advance(1.0);
    }
    return false;
  }
  // Returns the text of the badge on the menu's chat entry, or an empty string when the badge is
  // missing or hidden. A missing entry or module gives words in angle brackets, so a failed
  // comparison shows which one it was.
  std::string chatBadge() const {
    const platform::Value& modules = Session::current().login().resultServerModules();
    for (size_t i = 0; i < modules.size(); ++i) {
      if (platform::stringOf(modules[i], "module") != "12") continue;
      // A module's place in the list is also its offset from the first entry's tag: index 2 is
      // kFirstEntryTag + 2.
      auto button = menu->entryButton(LeftViewController::kFirstEntryTag + static_cast<int>(i));
      if (!button) return "<no entry>";
      auto badge = button->viewWithTag(LeftViewController::kBadgeTag);
      if (!badge || badge->isHidden()) return "";
      // The badge can be either of two view types, so the pill is tried first and a plain label is
      // taken otherwise.
      if (auto pill = std::dynamic_pointer_cast<platform::BadgeView>(badge)) return pill->text();
      return std::static_pointer_cast<platform::Label>(badge)->text();
    }
    return "<no chat module>";
  }
  // The colleague "token" online with a chat manager of his own; the data
  // object names the user again afterwards.
  bool colleagueOnline() {
    // Made directly and not through sharedInstance, which is the user's own manager.
    colleague = std::make_shared<im::MessageData>();
    im::EngineParts::session(*colleague).streamOptions.port = prosody->port();
    im::EngineParts::session(*colleague).streamOptions.caFile = prosody->caFile();
    data().login().setLoginID("token");
    colleague->loginMessgeServicer();
    // The id goes back before the wait, so whatever runs while waiting sees the user "demo" again.
    data().login().setLoginID("demo");
    return waitFor([&] { return colleague->session().isLogined; }, 20);
  }
  // Gives the row's index in the list as it stands now, or -1 if he is not in it; a new message or
  // a search can change the answer.
  int rowOf(const std::string& loginId) {
    for (size_t i = 0; i < chat->recents().latelyArr.size(); ++i)
      if (chat->recents().latelyArr[i].loginid == loginId) return static_cast<int>(i);
    return -1;
  }

  std::unique_ptr<ProsodyServer> prosody;
  std::shared_ptr<im::MessageData> chat, colleague;
  std::vector<std::shared_ptr<RecordingChatConversation>> conversations;
};

TEST_F(RecentEndToEnd, AColleaguesTextsFoundOpenedInTheHistoryAndCleared) {
  ASSERT_NO_FATAL_FAILURE(loginAtLocalhost());
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined; })) << chat->session().lastFailure;
  buildHome();
  advance();
  ASSERT_TRUE(menu);
  // His directory entry has to be there before his texts come, since later steps look for his name
  // and its pinyin.
  ASSERT_TRUE(directoryKnows("token"));

  // The recent table on screen, over the chat home's stand-in.
  auto screen = std::make_shared<platform::View>(Rect(0, 20, 320, 548));
  screen->setBackgroundColor(platform::Color::white());
  auto lately = std::make_shared<platform::TableView>(Rect(0, 0, 320, 548));
  auto search = std::make_shared<platform::SearchBar>(Rect(0, 0, 320, 44));
  lately->setTableHeaderView(search);
  auto rooms = std::make_shared<platform::TableView>(Rect(0, 0, 320, 548));
  auto host = std::make_shared<RecordingChatHomeHost>();
  host->home = platform::NavigationController::withRoot(std::make_shared<platform::ViewController>());
  auto tables = im::ChatHomeTables::attach(lately, rooms, search, host);
  auto home = std::make_shared<ReloadingHome>();
  home->table = lately;
  // The returned handle is kept so the listening can be cancelled at the end of the test.
  auto listening = chat->listen(home);
  screen->addSubview(lately);
  window->addSubview(screen);

  // Two texts from the colleague over the stream.
  ASSERT_TRUE(colleagueOnline()) << colleague->session().lastFailure;
  const im::ConversationAddress demo{"demo@localhost/mobile", im::kChatSingle};
  colleague->sendWordContent(demo, "hello", "2026-03-01 10:00:00", im::newMessageId());
  colleague->sendWordContent(demo, "are you there", "2026-03-01 10:00:05", im::newMessageId());
  // Waits for a count of 2 and not just for the row, because the first text alone already makes
  // the row appear.
  ASSERT_TRUE(waitFor([&] {
    const int r = rowOf("token");
    return r >= 0 && chat->recents().latelyArr[static_cast<size_t>(r)].unreadCount == 2;
  }));
  const int row = rowOf("token");
  auto cell = lately->cellForRow(IndexPath(row, 0));
  ASSERT_TRUE(cell) << "his row is on screen";
  // The cell's views are told apart by tag: 200 is the name, 300 the last text, 400 the unread
  // badge.
  auto badge = std::dynamic_pointer_cast<platform::BadgeView>(cell->contentView()->viewWithTag(400));
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->text(), "2");
  EXPECT_EQ(std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(200))->text(), "赵六");
  EXPECT_EQ(std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(300))->text(),
            "are you there");
  advance();
  EXPECT_EQ(chatBadge(), chat->checkAllunreadCount());
  // The literal is checked as well, since the comparison above would also hold if both sides were
  // wrong in the same way.
  EXPECT_EQ(chat->checkAllunreadCount(), "2");

  // His name's pinyin finds his row alone.
  window->layoutIfNeeded();
  auto touched = driver.tap(search->textField());
  // The tap returns the view that took it, so the message can name whatever lay over the search
  // field.
  ASSERT_TRUE(search->isEditing()) << (touched ? touched->className() : "nothing") << " took the tap";
  // The name 赵六 reads "zhao liu", so this finds him by the second syllable and not by the start of
  // his name.
  ASSERT_TRUE(driver.typeText("liu"));
  ASSERT_EQ(chat->recents().latelyArr.size(), 1u);
  EXPECT_EQ(chat->recents().latelyArr[0].loginid, "token");

  // A tap opens his conversation and marks it read.
  search->resignFirstResponder();
  lately->reloadData();
  // The list still holds the one match, so his row is row 0 whatever rowOf gave before the search.
  auto found = lately->cellForRow(IndexPath(0, 0));
  ASSERT_TRUE(found);
  driver.tap(found);
  advance();
  ASSERT_EQ(conversations.size(), 1u);
  EXPECT_EQ(conversations[0]->toJID, "token@localhost/mobile");
  EXPECT_EQ(conversations[0]->chatType, "single");
  // The count is checked per person here and as the total on the next line, because opening the
  // chat has to clear both.
  EXPECT_EQ(im::EngineParts::recents(*chat).idUnreadDict["token"], 0);
  EXPECT_EQ(chat->checkAllunreadCount(), "0");

  // The drawer's history lists him under its first tab.
  auto drawer = std::make_shared<im::RightSideDrawerViewController>();
  drawer->setPersonListHost(host);
  drawer->view();
  // The drawer is addressed by the title in the current language, so the key is localized first.
  drawer->didselectString(platform::localizedString("Chats History"));
  ASSERT_EQ(host->popovers.size(), 1u);
  auto historyStack = std::dynamic_pointer_cast<platform::NavigationController>(host->popovers[0]);
  ASSERT_TRUE(historyStack);
  auto history = std::dynamic_pointer_cast<im::ChatRegisterViewController>(historyStack->topViewController());
  ASSERT_TRUE(history);
  history->view();
  ASSERT_FALSE(history->listArr.empty());
  EXPECT_EQ(history->listArr[0].loginid, "token");

  // Clearing empties the lists and takes the store files away.
  const std::string latelyFile = chat->latelySqlitePath(), logFile = chat->messageSqlitePath();
  // The files must exist beforehand, or their absence after the clearing would prove nothing.
  ASSERT_TRUE(platform::fs::exists(latelyFile));
  ASSERT_TRUE(platform::fs::exists(logFile));
  drawer->didselectString(platform::localizedString("Clear Chats History"));
  ASSERT_TRUE(drawer->clearAlert);
  drawer->clearAlert->pressButton(1);
  EXPECT_TRUE(chat->recents().latelyArr.empty());
  EXPECT_EQ(lately->numberOfRows(0), 0);
  EXPECT_FALSE(platform::fs::exists(latelyFile));
  EXPECT_FALSE(platform::fs::exists(logFile));
  EXPECT_FALSE(platform::fs::exists(chat->photosSqlitePath()));
  listening.cancel();
}

}  // namespace
}  // namespace nimbra::test
