// The chat drawer, over real store files.
#include <gtest/gtest.h>

#include "contacts/picker/BrowserView.h"
#include "im/home/ChatHistory.h"
#include "im/home/ChatRegisterViewController.h"
#include "im/home/GroupImageView.h"
#include "im/home/RightSideDrawerViewController.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "tests/im_recent/RecentFixture.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

using im::ChatHistory;
using im::ChatRegisterViewController;
using im::RightSideDrawerViewController;
using platform::IndexPath;
using platform::localizedString;


// Drives the chat drawer by selecting its rows and checks what follows in the cells, the user
// defaults, the store files, the alerts and the calls its host records. Each test gets a fresh
// drawer over the fixture's chat, with a recording host and a factory that keeps the broadcast
// screens it makes. The factory has to be registered before a test selects the broadcast row. The
// class registry and the open alerts are shared beyond one test, so the teardown clears both
// before the base fixture goes.
class DrawerTest : public RecentFixture {
 protected:
  void SetUp() override {
    RecentFixture::SetUp();
    // A fatal assertion in the base setup leaves that function alone, so without this check the
    // drawer would be built over a half-made fixture.
    if (HasFatalFailure()) return;
    platform::ClassRegistry::shared().registerFactory<im::BroadcastScreen>(
        im::BroadcastScreen::kClassName, madeInto<im::BroadcastScreen>(composers));
    drawer = std::make_shared<RightSideDrawerViewController>(chat);
    drawer->setPersonListHost(host);
    // Asking for the view builds it, so the table and the titles are there for the helpers below.
    drawer->view();
  }
  void TearDown() override {
    // An alert left open would still be listed as visible, and alertMessages in a later test would
    // count it.
    for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    platform::ClassRegistry::shared().unregister(im::BroadcastScreen::kClassName);
    RecentFixture::TearDown();
  }
  // Reads the texts from the cells and not from titleArray, because the switch row can show a text
  // that differs from its entry there.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (int r = 0; r < static_cast<int>(drawer->titleArray.size()); ++r) {
      auto cell = drawer->cellForRow(*drawer->tableView, IndexPath(r, 0));
      out.push_back(std::dynamic_pointer_cast<platform::Label>(
                        cell->contentView()->viewWithTag(RightSideDrawerViewController::kTitleTag))
                        ->text());
    }
    return out;
  }
  platform::Image::Ptr switchIcon() {
    // The switch is found as the last row: row 4 of five titles, row 3 when the broadcast row is
    // gone.
    auto cell = drawer->cellForRow(*drawer->tableView, IndexPath(static_cast<int>(drawer->titleArray.size()) - 1, 0));
    return std::dynamic_pointer_cast<platform::ImageView>(
               cell->contentView()->viewWithTag(RightSideDrawerViewController::kIconTag))
        ->image();
  }
  // Looks the row up by its entry in titleArray, not by the text on screen. The assertion ends
  // this helper alone; the calling test runs on, marked as failed.
  void tap(const std::string& key) {
    const auto& rows = drawer->titleArray;
    auto at = std::find(rows.begin(), rows.end(), localizedString(key));
    ASSERT_NE(at, rows.end()) << key;
    drawer->didSelectRow(*drawer->tableView, IndexPath(static_cast<int>(at - rows.begin()), 0));
  }
  // Empty as long as nothing has been stored, which is a different answer from "on".
  std::optional<std::string> receiveState() {
    return platform::UserDefaults::standardUserDefaults().stringForKey("receiveState");
  }
  // The stores of the user's chats, made by a message in each.
  void fillStores() {
    // The row creates the recent chats' store; the other two files are made in the loop by opening
    // each and adding a table.
    store(row("li", "李二", "single", "2", "2026-01-01 10:00:00"));
    for (const auto& path : {chat->messageSqlitePath(), chat->photosSqlitePath()}) {
      auto queue = platform::DatabaseQueue::open(path).valueOr(nullptr);
      ASSERT_TRUE(queue);
      queue->inDatabase([](platform::Db& db) { ASSERT_TRUE(db.execute("CREATE TABLE IF NOT EXISTS detailli (id integer)")); });
    }
  }
  // The order is messages, recent chats, pictures; the expected vectors in the tests follow it.
  std::vector<bool> storesThere() {
    return {platform::fs::exists(chat->messageSqlitePath()), platform::fs::exists(chat->latelySqlitePath()),
            platform::fs::exists(chat->photosSqlitePath())};
  }
  std::vector<std::string> alertMessages() {
    std::vector<std::string> out;
    for (const auto& alert : platform::AlertView::visibleAlerts()) out.push_back(alert->message);
    return out;
  }

  std::shared_ptr<RecordingChatHomeHost> host = std::make_shared<RecordingChatHomeHost>();
  std::vector<std::shared_ptr<RecordingBroadcastScreen>> composers;
  std::shared_ptr<RightSideDrawerViewController> drawer;
};

TEST_F(DrawerTest, TheNotificationSwitch) {
  // With nothing stored the drawer shows the same title and picture as it does after "on", so
  // receiving is the default.
  ASSERT_FALSE(receiveState());
  EXPECT_EQ(titles().back(), localizedString("Receive notification"));
  EXPECT_EQ(switchIcon(), platform::Image::named("weixin_notify.png"));
  tap("Receive notification");
  EXPECT_EQ(receiveState(), "off");
  EXPECT_EQ(titles().back(), localizedString("Unreceive notification"));
  EXPECT_EQ(switchIcon(), platform::Image::named("weixin_notify!.png"));
  // The row keeps its title in the menu whatever it shows.
  tap("Receive notification");
  EXPECT_EQ(receiveState(), "on");
  EXPECT_EQ(titles().back(), localizedString("Receive notification"));
}

TEST_F(DrawerTest, TheBroadcastSettingReachesEveryDrawer) {
  const std::vector<std::string> all = {localizedString("Create Groups"), localizedString("Broadcast"),
                                        localizedString("Chats History"), localizedString("Clear Chats History"),
                                        localizedString("Receive notification")};
  EXPECT_EQ(titles(), all);
  drawer->setBroadcastManage("true");
  // The broadcast row is there from the start, so allowing it must not add a second one.
  EXPECT_EQ(titles(), all);
  // The setting arrives from the chat server while the drawer is shown.
  im::EngineParts::rooms(*chat).broadcastManage = "false";
  platform::NotificationCenter::defaultCenter().post(im::notification::kBroadcastManage, chat.get(),
                                                     platform::Value{{"value", "false"}});
  // Runs what waits on the main loop, so a handler that defers its work is done before the titles
  // are read.
  platform::MainLoop::shared().drainMain();
  const std::vector<std::string> four = {localizedString("Create Groups"), localizedString("Chats History"),
                                         localizedString("Clear Chats History"),
                                         localizedString("Receive notification")};
  EXPECT_EQ(titles(), four);
  EXPECT_EQ(switchIcon(), platform::Image::named("weixin_notify.png")) << "the switch stays last";
  // A drawer made later takes the value the engine keeps.
  auto next = std::make_shared<RightSideDrawerViewController>(chat);
  next->view();
  EXPECT_EQ(next->titleArray.size(), 4u);
}

TEST_F(DrawerTest, BroadcastOpensOneComposerForTheUserAlone) {
  tap("Broadcast");
  // The second tap must reuse the first composer, yet the host is asked to show it again: one
  // composer, two recorded calls.
  tap("Broadcast");
  ASSERT_EQ(composers.size(), 1u);
  EXPECT_EQ(composers[0]->loginIds, std::vector<std::string>{"wang"});
  EXPECT_EQ(composers[0]->drawer.lock(), drawer);
  EXPECT_EQ(host->calls, (std::vector<std::string>{"addPopover 'broadcast'", "addPopover 'broadcast'"}));
  // A second recipient is put in by hand, so the next tap can be seen to set the list back to the
  // user alone.
  composers[0]->loginIds = {"wang", "li"};
  tap("Broadcast");
  EXPECT_EQ(composers[0]->loginIds, std::vector<std::string>{"wang"});
}

TEST_F(DrawerTest, BroadcastWithoutAChatAddressSaysSo) {
  // Without the user's own address the tap has to stop before a composer is made or the host is
  // called.
  im::EngineParts::session(*chat).myJID.clear();
  tap("Broadcast");
  EXPECT_TRUE(composers.empty());
  EXPECT_TRUE(host->calls.empty());
  EXPECT_EQ(alertMessages(), std::vector<std::string>{localizedString("Unknown Error")});
}

TEST_F(DrawerTest, HistoryAndNewGroupOpenInTheChatHomesContainer) {
  tap("Chats History");
  tap("Create Groups");
  ASSERT_EQ(host->calls, (std::vector<std::string>{"addPopover 'chatRegister'", "addPopover ''"}));
  // The history arrives wrapped in a navigation controller, so its screen is the top one of that
  // stack; the picker below is handed over bare.
  auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(host->popovers[0]);
  ASSERT_TRUE(navigation);
  EXPECT_TRUE(std::dynamic_pointer_cast<ChatRegisterViewController>(navigation->topViewController()));
  auto picker = std::dynamic_pointer_cast<contacts::BrowserView>(host->popovers[1]);
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->answers().selectStyle, "message");
  EXPECT_EQ(picker->answers().roomStyle, "group");
  // The picker's opener refers to the drawer through its ChatDrawer base, so the drawer is cast to
  // that type to compare like with like.
  EXPECT_EQ(picker->opener().rightSideVC.lock().get(), static_cast<contacts::ChatDrawer*>(drawer.get()));
  // The screens close through the drawer.
  drawer->removePopove();
  EXPECT_EQ(host->calls.back(), "removePopoveController");
}

TEST_F(DrawerTest, ClearingTheHistory) {
  fillStores();
  ASSERT_EQ(storesThere(), (std::vector<bool>{true, true, true}));
  // The list in memory is checked besides the files, since clearing has to empty both.
  ASSERT_EQ(chat->recents().latelyArr.size(), 1u);

  // Cancel keeps everything.
  tap("Clear Chats History");
  ASSERT_TRUE(drawer->clearAlert);
  EXPECT_EQ(drawer->clearAlert->message, localizedString("Whether clear all Chats History"));
  drawer->clearAlert->pressButton(0);
  EXPECT_EQ(storesThere(), (std::vector<bool>{true, true, true}));
  // A cancelled clearing leaves the host alone; the call expected further down belongs to the
  // confirmed one.
  EXPECT_TRUE(host->calls.empty());

  // OK removes the conversations, the recent chats and the pictures.
  tap("Clear Chats History");
  drawer->clearAlert->pressButton(1);
  EXPECT_EQ(storesThere(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(chat->recents().latelyArr.empty());
  EXPECT_EQ(host->calls, std::vector<std::string>{"rightDrawerButtonPress"});
  EXPECT_EQ(alertMessages(), std::vector<std::string>{localizedString("Delete Success")});
}

TEST_F(DrawerTest, AStoreAlreadyGoneCountsAsCleared) {
  // Only recent chats were ever stored: no conversation file.
  store(row("li", "李二", "single", "2", "2026-01-01 10:00:00"));
  // Makes sure of the starting point: if the message file existed, this test would repeat the one
  // above.
  ASSERT_FALSE(platform::fs::exists(chat->messageSqlitePath()));
  tap("Clear Chats History");
  drawer->clearAlert->pressButton(1);
  EXPECT_EQ(storesThere(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(chat->recents().latelyArr.empty());
  EXPECT_EQ(alertMessages(), std::vector<std::string>{localizedString("Delete Success")});
}

TEST_F(DrawerTest, AStoreThatCannotGoIsReportedInWords) {
  fillStores();
  // The picture store's place is taken by a folder with something in it.
  const std::string photos = chat->photosSqlitePath();
  // The file has to go first, because a folder cannot be made where a file of that name stands.
  ASSERT_TRUE(platform::fs::remove(photos));
  ASSERT_TRUE(platform::fs::makeDir(platform::fs::join(photos, "inside")));
  tap("Clear Chats History");
  drawer->clearAlert->pressButton(1);
  // One store that fails must not keep the others: the messages and the recent chats are gone all
  // the same.
  EXPECT_FALSE(platform::fs::exists(chat->messageSqlitePath()));
  EXPECT_FALSE(platform::fs::exists(chat->latelySqlitePath()));
  const auto messages = alertMessages();
  ASSERT_EQ(messages.size(), 1u);
  // The two parts are looked for separately, so the words around them are free to change.
  EXPECT_NE(messages[0].find(localizedString("Delete failed")), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("picture store"), std::string::npos) << messages[0];
}

}  // namespace
}  // namespace nimbra::test
