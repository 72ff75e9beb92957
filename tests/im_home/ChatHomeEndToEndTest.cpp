// The chat home from the home's menu after a real login, with the chat
// online on Prosody: the recent chats with the online title, the
// organisation tab's colleagues ticked into a discussion group created on
// the chat server, Cancel, and a tap that opens a single chat. The
// conversation screens are recording ones.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "im/home/OrganiseViewController.h"
#include "im/home/PersonListViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Render.h"
#include "shell/LoginView.h"
#include "tests/support/ConversationFake.h"
#include "tests/support/Fakes.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/LoginPages.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

class ChatHomeEndToEnd : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void registerScreens() override {
    registerFake<contacts::ChatConversation>(contacts::ChatConversation::kClassName,
                                             madeInto<contacts::ChatConversation>(conversations));
  }
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    prosody = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(prosody->running());
    HomeFixture::SetUp();
    server.onMethod("getconfig", [](const RecordedRequest&) {
      auto config = platform::Value::parse(R"({"config": {"version": "4.60", "orlithServer": "localhost|true",
        "showrememberme": "1", "showautologin": "1", "pagesize": "10"}})");
      return server::Reply::json(config);
    });
    auto chat = im::MessageData::sharedInstance();
    im::EngineParts::session(*chat).streamOptions.port = prosody->port();
    im::EngineParts::session(*chat).streamOptions.caFile = prosody->caFile();
  }
  void TearDown() override {
    if (auto chat = im::MessageData::sharedInstance()) chat->disconnect();
    HomeFixture::TearDown();
  }
  // The login screen with the demo server typed as "localhost", so the own
  // JID's domain is the chat host's.
  void loginAtLocalhost() { loginOnTheScreen("demo", "demo", "localhost"); }
  // Lets the home's timers run until the directory knows `login` and the
  // organisation tree is built.
  bool directoryReady(const std::string& login) {
    auto browser = BrowserData::sharedInstance();
    for (int i = 0; i <= 30; ++i) {
      if (!waitFor([&] {
            return browser->pendingCalls() == 0 && browser->waitForJobs() &&
                   NetAccess::sharedNetAccess().waitForJobs() && browser->pendingCalls() == 0;
          }))
        return false;
      if (!QuelorDBUtils::queryNameHrmResourceByloginid(login).empty() &&
          !nimbra::PersonLists::sharedInstance()->orgArray()->root().empty())
        return true;
      advance(1.0);
    }
    return false;
  }
  void settle() {
    advance(0.5);
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  void render(const std::string& name) {
    settle();
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
    EXPECT_TRUE(platform::render(*window, path, 2)) << path;
  }
  // Opens closed units from the top until `people` colleagues with a chat
  // account (not the user) are shown; their rows.
  std::vector<int> showColleagues(im::OrganiseViewController& org, size_t people) {
    for (int guard = 0; guard < 20; ++guard) {
      std::vector<int> rows;
      for (size_t i = 0; i < org.arForTable.size(); ++i) {
        const auto& row = org.arForTable[i];
        if (!row.isOrganisation && !row.text("loginid").empty() && row.text("loginid") != "demo")
          rows.push_back(static_cast<int>(i));
      }
      if (rows.size() >= people) return rows;
      bool opened = false;
      for (size_t i = 0; i < org.arForTable.size() && !opened; ++i) {
        if (org.arForTable[i].isOrganisation && !org.arForTable.isExpanded(i)) {
          org.toNextOrg(platform::IndexPath(static_cast<int>(i), 0), *org.orgTableView);
          opened = true;
        }
      }
      settle();
      if (!opened) return rows;
    }
    return {};
  }
  void tick(im::OrganiseViewController& org, int row) {
    org.orgTableView->scrollToRow(platform::IndexPath(row, 0), platform::TableViewScrollPosition::Middle, false);
    settle();
    auto cell = std::dynamic_pointer_cast<contacts::QuelorOrgForPersonCell>(
        org.orgTableView->cellForRow(platform::IndexPath(row, 0)));
    ASSERT_TRUE(cell) << row;
    EXPECT_EQ(driver.tap(cell->button), cell->button);
    settle();
  }

  std::unique_ptr<ProsodyServer> prosody;
  std::vector<std::shared_ptr<RecordingChatConversation>> conversations;
};

TEST_F(ChatHomeEndToEnd, FromTheMenuToARoomOnTheChatServerAndASingleChat) {
  ASSERT_NO_FATAL_FAILURE(loginAtLocalhost());
  ASSERT_TRUE(drawer);
  menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
  ASSERT_TRUE(menu);
  auto chat = im::MessageData::sharedInstance();
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined; })) << chat->session().lastFailure;
  ASSERT_TRUE(directoryReady("weisi"));

  // The menu's chat entry opens the chat home on its recent chats.
  const platform::Value& modules = data().login().resultServerModules();
  int entry = -1;
  for (size_t i = 0; i < modules.size(); ++i)
    if (entry < 0 && platform::stringOf(modules[i], "module") == "12") entry = static_cast<int>(i);
  ASSERT_GE(entry, 0);
  drawer->leftItemClick();
  settle();
  auto button = menu->entryButton(LeftViewController::kFirstEntryTag + entry);
  ASSERT_TRUE(button);
  EXPECT_EQ(driver.tap(button), button);
  settle();
  auto home = std::dynamic_pointer_cast<im::PersonListViewController>(
      loginChatHome());
  ASSERT_TRUE(home);
  ASSERT_TRUE(home->view()->superview());
  EXPECT_EQ(home->model().theSelect, 0);
  EXPECT_EQ(home->titleLable->text(), platform::localizedString("Chat(Online)"));
  EXPECT_FALSE(home->latelyTable->isHidden());
  render("chathome-e2e-tab0");

  // The organisation tab: two colleagues ticked.
  EXPECT_EQ(driver.tap(home->itemArray[2]), home->itemArray[2]);
  auto org = home->organiseVC();
  ASSERT_TRUE(org);
  ASSERT_TRUE(waitFor([&] { return org->loaded(); }));
  settle();
  ASSERT_GT(org->arForTable.size(), 1u);  // the first unit opened by itself
  const auto rows = showColleagues(*org, 2);
  ASSERT_GE(rows.size(), 2u);
  const std::string first = org->arForTable[static_cast<size_t>(rows[0])].text("loginid");
  const std::string second = org->arForTable[static_cast<size_t>(rows[1])].text("loginid");
  ASSERT_NO_FATAL_FAILURE(tick(*org, rows[0]));
  ASSERT_NO_FATAL_FAILURE(tick(*org, rows[1]));
  EXPECT_TRUE(home->selectViewShow());
  EXPECT_EQ(home->numLabel->text(), "2");
  render("chathome-e2e-ticked");

  // OK: a room with the two and the user is created on the chat server and
  // its conversation opens with its room JID.
  driver.tap(home->okButton);
  ASSERT_TRUE(home->loadinghud);
  EXPECT_TRUE(home->loadinghud->isShowing());
  platform::Animation::finishAll();
  window->layoutIfNeeded();
  EXPECT_TRUE(platform::render(*window, platform::fs::join(std::getenv("NIMBRA_RENDER_DIR") ? std::getenv("NIMBRA_RENDER_DIR") : sandboxRoot(), "chathome-e2e-creating.png"), 2));
  ASSERT_TRUE(waitFor([&] { return !conversations.empty(); })) << chat->session().lastFailure;
  const auto& room = conversations.back();
  EXPECT_EQ(room->chatType, "room");
  const std::string suffix = "@conference.localhost";
  ASSERT_GT(room->toJID.size(), suffix.size());
  EXPECT_EQ(room->toJID.substr(room->toJID.size() - suffix.size()), suffix);
  EXPECT_EQ(room->toJID.substr(0, room->toJID.size() - suffix.size()), chat->rooms().teamId);
  ASSERT_TRUE(room->members);
  EXPECT_EQ(*room->members, (std::vector<std::string>{first, second, "demo"}));
  settle();
  EXPECT_FALSE(home->loadinghud->isShowing());
  EXPECT_FALSE(home->selectViewShow());
  auto nav = home->navigationController();
  ASSERT_TRUE(nav);
  nav->popViewController(false);
  settle();

  // Cancel clears the ticks.
  ASSERT_NO_FATAL_FAILURE(tick(*org, rows[0]));
  EXPECT_TRUE(BrowserData::sharedInstance()->isSelect(org->arForTable.personIdAt(static_cast<size_t>(rows[0]))));
  driver.tap(home->cancelButton);
  settle();
  EXPECT_FALSE(home->selectViewShow());
  EXPECT_FALSE(BrowserData::sharedInstance()->isSelect(org->arForTable.personIdAt(static_cast<size_t>(rows[0]))));

  // A tap on a person: his single chat.
  org->orgTableView->scrollToRow(platform::IndexPath(rows[1], 0), platform::TableViewScrollPosition::Middle, false);
  settle();
  auto cell = org->orgTableView->cellForRow(platform::IndexPath(rows[1], 0));
  ASSERT_TRUE(cell);
  const size_t before = conversations.size();
  driver.tapAt(cell->convertPoint(platform::Point(cell->frame().width() - 40, 20), nullptr));
  settle();
  ASSERT_EQ(conversations.size(), before + 1);
  EXPECT_EQ(conversations.back()->chatType, "single");
  EXPECT_EQ(conversations.back()->toJID, second + "@localhost/mobile");
}

}  // namespace
}  // namespace nimbra::test
