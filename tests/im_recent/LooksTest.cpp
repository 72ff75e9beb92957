// The recent chats, a search, the history's tabs and the drawer drawn on a
// 320 x 568 window. Set NIMBRA_RENDER_DIR to keep the PNGs for a look.
#include <gtest/gtest.h>

#include <cstdlib>

#include "im/home/ChatHomeTables.h"
#include "im/home/ChatRegisterViewController.h"
#include "im/home/RightSideDrawerViewController.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "tests/im_recent/RecentFixture.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using platform::Rect;

// Draws real chat screens over a small stored history and fails on layout faults as well as on
// wrong row counts. SetUp stores five rows and opens the window. Each test then builds its screen
// on the fixture's chat, puts it in that window and calls look, which renders the window and walks
// it for faults. Rows a test adds must be stored before its screen loads.
class LooksTest : public RecentFixture {
 protected:
  void SetUp() override {
    RecentFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // window and rows would be set up on a half-made fixture.
    if (HasFatalFailure()) return;
    window = platform::Window::make();
    window->setBackgroundColor(platform::Color::white());
    window->makeKeyAndVisible();
    store(row("广播", "广播", "广播", "0", "2026-01-01 09:00:00", "Office closed on Friday", "李二"));
    store(row("sales", "市场部", "room", "3", "2026-01-02 10:00:00", "ok", "赵三", "li,zhao,qian"));
    store(row("team", "开发组", "group", "0", "2026-01-03 10:00:00", "", "", "li,qian"));
    store(row("qian", "钱四", "single", "120", "2026-01-04 10:00:00", "Many messages"));
    store(row("li", "李二", "single", "2", "2026-01-05 10:00:00", "See you at three"));
  }
  // Writes the window as a PNG and checks what a person would see cut.
  // `allowed`: a fault that is the screen's design (the history's strip
  // behind the status bar lies above its view).
  void look(const std::string& name, const std::string& allowed = "") {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
    EXPECT_TRUE(platform::render(*window, path, 2));
    // The empty check matters: find("") succeeds at 0 in every string, so without it a call that
    // allows nothing would pass over every fault. Failures are non-fatal, so one run lists them
    // all.
    for (const auto& fault : layoutFaults(*window))
      if (allowed.empty() || fault.find(allowed) == std::string::npos) ADD_FAILURE() << name << ": " << fault;
  }

  platform::Window::Ptr window;
};

TEST_F(LooksTest, RecentChatsAndASearch) {
  // A conversation whose last message the server refused.
  std::string notSent = platform::localizedString("ChatNotSentLine");
  notSent.replace(notSent.find("{reason}"), 8, platform::localizedString("ChatRefusedNoRecipient"));
  // Fills the placeholder still left after the first replacement, so the order counts. The 8 is
  // the length of "{reason}"; with no placeholder left, find gives npos and replace throws.
  notSent.replace(notSent.find("{reason}"), 8, "service-unavailable");
  store(row("zhou", "周五", "single", "0", "2025-12-31 10:00:00", notSent));
  auto screen = std::make_shared<platform::View>(Rect(0, 20, 320, 548));
  auto lately = std::make_shared<platform::TableView>(Rect(0, 0, 320, 548));
  lately->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  auto search = std::make_shared<platform::SearchBar>(Rect(0, 0, 320, 44));
  lately->setTableHeaderView(search);
  auto rooms = std::make_shared<platform::TableView>(Rect(0, 0, 320, 548));
  auto host = std::make_shared<RecordingChatHomeHost>();
  auto tables = im::ChatHomeTables::attach(lately, rooms, search, host, chat);
  screen->addSubview(lately);
  window->addSubview(screen);
  lately->reloadData();
  look("recent-chats");
  // Rows run newest first by time, not by order of storing: li is row 0 and qian row 1. Qian's 120
  // unread exceed 99, hence the "99+" badge with tag 500.
  EXPECT_TRUE(lately->cellForRow(platform::IndexPath(1, 0))->contentView()->viewWithTag(500));

  search->setText("kai");
  tables->searchBarTextDidChange(*search, "kai");
  look("recent-search");
  // Of the six stored chats only 开发组 matches, through its pinyin.
  EXPECT_EQ(lately->numberOfRows(0), 1);
}

TEST_F(LooksTest, EachHistoryTab) {
  auto history = std::make_shared<im::ChatRegisterViewController>(chat);
  auto navigation = platform::NavigationController::withRoot(history);
  window->setRootViewController(navigation);
  const char* names[] = {"history-contacts", "history-groups", "history-discussions", "history-broadcasts"};
  for (int tab = 0; tab < 4; ++tab) {
    history->itemBarlable(history->itemArray[static_cast<size_t>(tab)], tab);
    platform::Clock::advance(0.2);
    // The strip starts at -20 and is 20 high, so it ends where its view begins. The exact frame is
    // matched, so a strip of another size still fails.
    look(names[tab], "frame (0.0, -20.0, 320.0 x 20.0)");
    // Contacts holds the two single chats, qian and li; the other tabs have one row each.
    EXPECT_EQ(history->listArr.size(), tab == 0 ? 2u : 1u);
  }
}

TEST_F(LooksTest, TheDrawerWithNotificationsOff) {
  // Set before the drawer exists, so that no row is built from an earlier value.
  ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setObject("off", "receiveState"));
  auto drawer = std::make_shared<im::RightSideDrawerViewController>(chat);
  auto root = std::make_shared<platform::ViewController>();
  root->view()->setBackgroundColor(platform::Color::rgb255(46, 52, 64));
  window->setRootViewController(root);
  root->addChildViewController(drawer);
  // 64 + 504 reaches the window's bottom at 568.
  drawer->view()->setFrame(Rect(0, 64, 320, 504));
  root->view()->addSubview(drawer->view());
  drawer->tableView->reloadData();
  look("drawer-notifications-off");
}

}  // namespace
}  // namespace nimbra::test
