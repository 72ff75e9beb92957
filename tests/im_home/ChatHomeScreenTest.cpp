// The chat home on a phone-sized window after a demo login: tabs, title,
// badge, the reconnect from the title, the selection bar and the rooms it
// opens, and the organisation tab. A chat manager of the test's own (no
// stream) stands behind it; the conversation screens are recording ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "core/NetAccess.h"
#include "core/Registry.h"
#include "directory/BrowserData.h"
#include "directory/PersonLists.h"
#include "im/home/ChatHomeTables.h"
#include "im/home/OrganiseViewController.h"
#include "im/home/PersonListViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "tests/support/ConversationFake.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/EngineParts.h"

namespace nimbra::im {
namespace {

using platform::localizedString;
using platform::Rect;
using test::RecordingChatConversation;

class ChatHomeScreen : public test::ScreenFixture {
 protected:
  void beforeLogin() override {
    engine = std::make_shared<test::RecordingChatEngine>();
    services::Registry::set<services::ChatEngine>(engine);
    platform::ClassRegistry::shared().registerFactory<contacts::ChatConversation>(
        contacts::ChatConversation::kClassName, test::madeInto<contacts::ChatConversation>(conversations));
  }
  void TearDown() override {
    platform::ClassRegistry::shared().unregister(contacts::ChatConversation::kClassName);
    test::ScreenFixture::TearDown();
  }

  void open() {
    chat = std::make_shared<MessageData>();
    im::EngineParts::session(*chat).myJID = "demo@127.0.0.1/mobile";
    home = std::make_shared<PersonListViewController>();
    home->setChatManager(chat);
    nav = platform::NavigationController::withRoot(home);
    window->setRootViewController(nav);
    // Where the module container places it: below the status bar.
    nav->view()->setFrame(Rect(0, 20, 320, 548));
    home->view()->setFrame(nav->view()->bounds());
    settleUi();
  }
  void settleUi() {
    platform::Clock::advance(0.5);
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  void render(const std::string& name) {
    settleUi();
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : test::sandboxRoot(), name + ".png");
    EXPECT_TRUE(platform::render(*window, path, 2)) << path;
  }
  void unread(std::vector<std::string> counts) {
    im::EngineParts::recents(*chat).latelyArr.clear();
    for (auto& n : counts) im::EngineParts::recents(*chat).latelyArr.push_back(LatelyRow{.loginid = "p" + n, .unreadCount = unreadCountOf(n)});
  }
  std::shared_ptr<QuelorPersonMode> person(const std::string& id, const std::string& login) {
    auto p = std::make_shared<QuelorPersonMode>();
    p->setUId(id);
    p->setName("N" + id);
    p->setLoginid(login);
    return p;
  }
  void tap(const platform::View::Ptr& view) {
    driver.tap(view);
    settleUi();
  }

  std::shared_ptr<test::RecordingChatEngine> engine;
  std::vector<std::shared_ptr<RecordingChatConversation>> conversations;
  std::shared_ptr<MessageData> chat;
  std::shared_ptr<PersonListViewController> home;
  platform::NavigationController::Ptr nav;
};

TEST_F(ChatHomeScreen, BadgeOnTheFirstTabAndTheTotalForAnOpenConversation) {
  open();
  struct Case {
    std::vector<std::string> counts;
    std::string badge;
    int total;
  };
  const Case cases[] = {{{"0"}, "", 0}, {{"1"}, "1", 1}, {{"99"}, "99", 99}, {{"60", "40"}, "99+", 100},
                        {{"250"}, "99+", 250}};
  for (const auto& c : cases) {
    unread(c.counts);
    home->loadLatelyBageCount();
    EXPECT_EQ(home->allUnreadCount(), c.total);
    if (c.badge.empty()) {
      EXPECT_FALSE(home->latelyBage);
    } else {
      ASSERT_TRUE(home->latelyBage);
      EXPECT_EQ(home->latelyBage->text(), c.badge);
      EXPECT_EQ(home->latelyBage->superview(), home->itemArray[0]);
      EXPECT_EQ(home->latelyBage->frame().maxX(), home->itemArray[0]->frame().width());
    }
  }
  // The recent chats' rows are the attached tables'.
  ASSERT_TRUE(home->tables());
  home->reloadLatelyListData();
  EXPECT_EQ(home->latelyTable->numberOfRows(0), 1);
  render("chathome-badge");

  // A conversation open over the chat home hears the total only when the
  // message came from another chat.
  engine->online = true;
  home->chatWithPerosn("li");
  ASSERT_EQ(conversations.size(), 1u);
  chat->chatHomeShown(false);
  chat->conversationShown({"li@127.0.0.1/mobile", kChatSingle});
  unread({"3"});
  im::EngineParts::receiver(*chat).lastReceived().from = "li";
  home->loadLatelyBageCount();
  EXPECT_TRUE(conversations[0]->badgeTotals.empty());
  im::EngineParts::receiver(*chat).lastReceived().from = "zhao";
  home->loadLatelyBageCount();
  EXPECT_EQ(conversations[0]->badgeTotals, std::vector<int>{3});
}

TEST_F(ChatHomeScreen, TabsTitlesAndTheGroupList) {
  engine->online = false;
  open();
  const double W = 320;
  EXPECT_FALSE(home->latelyTable->isHidden());
  EXPECT_TRUE(home->groupTable->isHidden());

  tap(home->itemArray[3]);
  EXPECT_EQ(home->titleLable->text(), localizedString("All"));
  EXPECT_FALSE(home->groupBtn->isHidden());
  EXPECT_FALSE(home->groupTable->isHidden());
  EXPECT_TRUE(home->latelyTable->isHidden());
  EXPECT_EQ(home->activeView->frame(), Rect(3 * W / 4, 45, W / 4, 5));

  // The group list: three rows with their counts; a tab switch while it is
  // open is ignored.
  im::EngineParts::rooms(*chat).teamArr = {RoomRecord{.id = "r1"}, RoomRecord{.id = "r2"}, RoomRecord{.id = "r3"}};
  im::EngineParts::rooms(*chat).allArr = chat->rooms().teamArr;
  tap(home->groupBtn);
  ASSERT_TRUE(home->popoverView);
  EXPECT_FALSE(home->popoverView->isHidden());
  EXPECT_EQ(home->popoverView->frame(), Rect((W - 190) / 2, 44, 190, 105));
  EXPECT_EQ(home->popoverView->groupArr[2], localizedString("Discussion") + " (3)");
  render("chathome-grouplist");
  home->itemBarlable(0, 0);
  EXPECT_EQ(home->model().theSelect, 3);

  // Choosing a row: its text with the count becomes the title, and stays
  // when the tab comes back.
  home->didSelectRow(2, home->popoverView->groupArr[2]);
  settleUi();
  EXPECT_TRUE(home->popoverView->isHidden());
  EXPECT_EQ(home->groupTheSelect(), 2);
  const std::string chosen = localizedString("Discussion") + " (3)";
  EXPECT_EQ(home->titleLable->text(), chosen);
  home->itemBarlable(0, 0);
  settleUi();
  EXPECT_EQ(home->titleLable->text(), localizedString("Chat(Offline)"));
  EXPECT_EQ(home->titleLable->frame(), Rect(56, 0, W - 112, 44));
  EXPECT_TRUE(home->hintView->isHidden());
  im::EngineParts::rooms(*chat).teamArr.push_back(RoomRecord{.id = "r4"});
  home->itemBarlable(3, 3);
  EXPECT_EQ(home->titleLable->text(), chosen);

  // Contacts: the tab shows the contacts list alone (when one is
  // registered); its title falls back to "Peoples".
  tap(home->itemArray[1]);
  EXPECT_EQ(home->titleLable->text(), localizedString("Peoples"));
  const auto list = home->linkmanVC();
  const platform::View* listView = list ? list->viewController()->view().get() : nullptr;
  for (const auto& child : home->contentView->subviews())
    EXPECT_EQ(child->isHidden(), child.get() != listView) << child->className();
  render("chathome-tab1");

  engine->online = true;
  tap(home->itemArray[0]);
  EXPECT_EQ(home->titleLable->text(), localizedString("Chat(Online)"));
  render("chathome-tab0");
  tap(home->itemArray[3]);
  render("chathome-tab3");
}

TEST_F(ChatHomeScreen, TheSessionCallsSetTheTitleOnAnyTab) {
  open();
  home->itemBarlable(3, 3);
  home->changeLooginedName("on");
  EXPECT_EQ(home->titleLable->text(), localizedString("Chat(Online)"));
  home->changeLooginedName("maybe");
  EXPECT_EQ(home->titleLable->text(), localizedString("Chat(Online)"));
  home->changeLooginedName("off");
  EXPECT_EQ(home->titleLable->text(), localizedString("Chat(Offline)"));
}

// Why chat is offline, in the session's words, under the title bar while
// it stands: on every tab, the content moved down under it, gone when the
// session is online again or a reconnect from the title begins.
TEST_F(ChatHomeScreen, TheSessionsReasonForBeingOfflineStandsUnderTheTitle) {
  engine->online = false;
  open();
  const Rect content = home->contentView->frame();
  EXPECT_TRUE(home->noticeView->isHidden());
  const std::string words =
      "The chat account demo@127.0.0.1 signed in elsewhere, so the chat here went offline. Sign in again to "
      "chat here.";
  im::EngineParts::session(*chat).lastFailure = words;
  home->changeLooginedName("off");
  settleUi();
  ASSERT_FALSE(home->noticeView->isHidden());
  EXPECT_EQ(home->noticeLabel->text(), words);
  // Under the bar, every line of it shown, the content right under it.
  const Rect notice = home->noticeView->frame();
  EXPECT_EQ(notice.y(), home->navBar->frame().maxY());
  EXPECT_EQ(notice.width(), 320);
  const auto needed = platform::boundingSize(words, home->noticeLabel->font(), home->noticeLabel->frame().width());
  EXPECT_GE(home->noticeLabel->frame().height(), needed.height);
  EXPECT_LE(home->noticeLabel->frame().maxY(), notice.height());
  EXPECT_LT(notice.height(), 80);
  EXPECT_EQ(home->contentView->frame().y(), notice.maxY());
  EXPECT_EQ(home->contentView->frame().maxY(), content.maxY());
  EXPECT_EQ(home->latelyTable->frame().height(), home->contentView->frame().height());
  render("chathome-offline-reason");
  // Another tab: the words stay (they are about chat, not the tab).
  tap(home->itemArray[3]);
  EXPECT_FALSE(home->noticeView->isHidden());
  EXPECT_EQ(home->groupTable->frame().height(), home->contentView->frame().height());
  tap(home->itemArray[0]);

  // Online again: gone, the content back where it was.
  home->changeLooginedName("on");
  EXPECT_TRUE(home->noticeView->isHidden());
  EXPECT_EQ(home->contentView->frame(), content);
  EXPECT_EQ(home->latelyTable->frame().height(), content.height());
  // Offline without a reason (a lost stream coming back by itself): none.
  im::EngineParts::session(*chat).lastFailure = "";
  home->changeLooginedName("off");
  EXPECT_TRUE(home->noticeView->isHidden());

  // A reconnect from the title takes the last attempt's words away; the
  // attempt's own failure brings its words back.
  im::EngineParts::session(*chat).lastFailure = words;
  home->changeLooginedName("off");
  ASSERT_FALSE(home->noticeView->isHidden());
  tap(home->titleLable);
  EXPECT_EQ(engine->logins, 1);
  EXPECT_TRUE(home->noticeView->isHidden());
  ASSERT_TRUE(test::waitUntilQuiet());
  im::EngineParts::session(*chat).lastFailure = "The chat server at 127.0.0.1:5222 cannot be reached.";
  home->changeLooginedName("off");
  EXPECT_EQ(home->noticeLabel->text(), chat->session().lastFailure);
  EXPECT_FALSE(home->noticeView->isHidden());
}

TEST_F(ChatHomeScreen, TheOfflineTitleReconnectsAndAFailedProbeEndsTheSpinner) {
  engine->online = false;
  open();
  ASSERT_EQ(home->titleLable->text(), localizedString("Chat(Offline)"));
  server.on("client.do", [](const server::Request& r) {
    return r.query.empty() ? server::Reply::withStatus(503) : server::Reply::withStatus(404);
  });
  driver.tap(home->titleLable);
  EXPECT_EQ(engine->logins, 1);
  auto spinner = home->titleLable->viewWithTag(PersonListViewController::kActivityTag);
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->frame(), Rect(home->titleLable->frame().width() - 40, 10, 20, 20));
  EXPECT_FALSE(home->titleLable->isUserInteractionEnabled());
  ASSERT_TRUE(test::waitUntilQuiet());
  // The probe failed: the spinner stays 3.0 s, then the title takes taps again.
  platform::Clock::advance(2.9);
  EXPECT_TRUE(home->titleLable->viewWithTag(PersonListViewController::kActivityTag));
  platform::Clock::advance(0.2);
  EXPECT_FALSE(home->titleLable->viewWithTag(PersonListViewController::kActivityTag));
  EXPECT_TRUE(home->titleLable->isUserInteractionEnabled());

  // Online: a tap starts nothing.
  home->changeLooginedName("on");
  tap(home->titleLable);
  EXPECT_EQ(engine->logins, 1);
  EXPECT_FALSE(home->titleLable->viewWithTag(PersonListViewController::kActivityTag));
}

TEST_F(ChatHomeScreen, TheSelectionBarOpensChatsAndGroups) {
  open();
  const double VH = home->view()->frame().height();
  // One tick brings up the bar with the count.
  home->showSelectView();
  home->addSelectedPerson(person("1", "li"), nullptr);
  settleUi();
  EXPECT_TRUE(home->selectViewShow());
  EXPECT_EQ(home->selectView->frame(), Rect(0, VH - 50, 320, 50));
  // Over the tab bar.
  EXPECT_EQ(home->selectView->frame(), home->toolBarView->frame());
  EXPECT_EQ(home->numLabel->text(), "1");
  // While the bar is up a tap on a person opens nothing.
  home->chatWithPerosn("zhao");
  EXPECT_TRUE(conversations.empty());
  render("chathome-selectbar");

  // OK with one: his single chat, without the sender mark; the bar goes
  // 0.25 s later.
  home->goCreatDiscussTeam();
  ASSERT_EQ(conversations.size(), 1u);
  EXPECT_EQ(conversations[0]->toJID, "li@127.0.0.1/mobile");
  EXPECT_EQ(conversations[0]->chatType, "single");
  EXPECT_EQ(conversations[0]->currentlyUser, "");
  EXPECT_EQ(conversations[0]->isRegister, false);
  EXPECT_EQ(nav->topViewController(), conversations[0]);
  platform::Clock::advance(0.3);
  EXPECT_FALSE(home->selectViewShow());
  EXPECT_EQ(home->model().count(), 0);
  nav->popViewController(false);

  // A group of exactly the user and the two ticked opens with its own record.
  im::EngineParts::rooms(*chat).teamArr = {RoomRecord{.id = "big", .users = {"demo", "li", "zhao", "wu"}},
                   RoomRecord{.id = "lz", .name = "Budget|||zhao", .creator = "zhao", .users = {"zhao", "demo", "li"}}};
  home->showSelectView();
  home->addSelectedPerson(person("1", "li"), nullptr);
  home->addSelectedPerson(person("2", "zhao"), nullptr);
  home->goCreatDiscussTeam();
  ASSERT_EQ(conversations.size(), 2u);
  EXPECT_EQ(conversations[1]->toJID, "lz@conference.127.0.0.1");
  EXPECT_EQ(conversations[1]->chatType, "room");
  EXPECT_EQ(conversations[1]->groupName, "Budget");
  EXPECT_EQ(conversations[1]->creator, "zhao");
  EXPECT_EQ(conversations[1]->members, (std::vector<std::string>{"zhao", "demo", "li"}));
  EXPECT_EQ(conversations[1]->currentlyUser, "demo");
  platform::Clock::advance(0.3);
  nav->popViewController(false);

  // Otherwise a new room: the wait shows, and with no chat connection it
  // ends with the reason instead of staying up.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    home->showSelectView();
    home->addSelectedPerson(person("1", "li"), nullptr);
    home->addSelectedPerson(person("3", "wu"), nullptr);
    home->goCreatDiscussTeam();
    EXPECT_EQ(conversations.size(), 2u);
    ASSERT_TRUE(home->loadinghud);
    EXPECT_EQ(home->loadinghud->superview(), home->view());
    EXPECT_EQ(home->loadinghud->mode, platform::ProgressHUDMode::Text);
    EXPECT_EQ(home->loadinghud->labelText, "The chat is not connected.");
    EXPECT_EQ(chat->rooms().groupMembersArr, (std::vector<std::string>{"li", "wu", "demo"}));
    platform::Clock::advance(2.5);
    EXPECT_FALSE(home->loadinghud->superview());
  }
}

TEST_F(ChatHomeScreen, TheCreationWaitShowsAndTheRoomOpensWhenCreated) {
  open();
  home->showSelectView();
  home->addSelectedPerson(person("1", "li"), nullptr);
  home->addSelectedPerson(person("3", "wu"), nullptr);
  // This manager has no stream: the creation fails at once and the wait
  // says why (the end-to-end test waits for a real room).
  im::EngineParts::rooms(*chat).teamArr.clear();
  home->goCreatDiscussTeam();
  ASSERT_TRUE(home->loadinghud);
  platform::Animation::finishAll();
  window->layoutIfNeeded();
  EXPECT_TRUE(platform::render(*window, platform::fs::join(test::sandboxRoot(), "chathome-creation-failed.png"), 2));
  EXPECT_EQ(home->teamName(), "li、wu");

  // The manager reports the room: "room" with the chat home on screen
  // opens it here with the name being created.
  im::EngineParts::rooms(*chat).groupMembersArr = {"li", "wu", "demo"};
  home->creatGroupChat("r9@conference.127.0.0.1", "room", true);
  ASSERT_FALSE(conversations.empty());
  EXPECT_EQ(conversations.back()->toJID, "r9@conference.127.0.0.1");
  EXPECT_EQ(conversations.back()->groupName, "li、wu");
  EXPECT_EQ(conversations.back()->creator, "demo");
  EXPECT_EQ(conversations.back()->allUnreadCount, 0);
  platform::Clock::advance(1);
  EXPECT_FALSE(home->loadinghud->superview());

  // Elsewhere the screen that asked for the room waits for it itself (the
  // request's waiter): the chat home opens nothing, for any style.
  const size_t opened = conversations.size();
  home->creatGroupChat("r10@conference.127.0.0.1", "room", false);
  home->creatGroupChat("g1@conference.127.0.0.1", "group", true);
  home->creatGroupChat("x@conference.127.0.0.1", "other", true);
  EXPECT_EQ(conversations.size(), opened);
}

TEST_F(ChatHomeScreen, ATapOnAPersonOpensHisSingleChat) {
  open();
  unread({"4"});
  home->loadLatelyBageCount();
  home->chatWithPerosn("li");
  ASSERT_EQ(conversations.size(), 1u);
  EXPECT_EQ(conversations[0]->toJID, "li@127.0.0.1/mobile");
  EXPECT_EQ(conversations[0]->currentlyUser, "demo");
  EXPECT_EQ(conversations[0]->allUnreadCount, 4);
  EXPECT_EQ(home->messageVC(), conversations[0]);
  // No login id: nothing opens.
  home->chatWithPerosn("");
  EXPECT_EQ(conversations.size(), 1u);
}

// A client built without the conversation screens: every tap that would
// open one says so instead of doing nothing.
TEST_F(ChatHomeScreen, WithoutConversationScreensATapSaysTheyAreMissing) {
  open();
  platform::ClassRegistry::shared().unregister(contacts::ChatConversation::kClassName);
  unread({"4"});
  home->reloadLatelyListData();
  ASSERT_EQ(home->latelyTable->numberOfRows(0), 1);
  const auto missing = localizedString("ChatScreenMissing");
  struct Case {
    const char* road;
    std::function<void()> tap;
  } cases[] = {
      {"a person", [&] { home->chatWithPerosn("li"); }},
      {"a recent chat", [&] { home->tables()->didSelectRow(*home->latelyTable, platform::IndexPath(0, 0)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    const size_t before = platform::AlertView::shownMessages().size();
    c.tap();
    const auto shown = platform::AlertView::shownMessages();
    EXPECT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.empty() ? "" : shown.back(), missing);
    EXPECT_EQ(nav->topViewController(), home);
    settleUi();
  }
  EXPECT_TRUE(conversations.empty());
}

// ---- the organisation tab ----------------------------------------------------------

class OrganisationTab : public ChatHomeScreen {
 protected:
  void setTree() {
    nimbra::PersonLists::sharedInstance()->setOrgArray(platform::Value::parse(R"([
      {"name": "Nimbra Co", "level": 0, "Objects": [
        {"ID": 11, "Name": "Demo User", "HeaderURL": "", "loginid": "demo", "level": 1},
        {"name": "Sales", "level": 1, "Objects": [
          {"ID": 21, "Name": "Li Lei", "HeaderURL": "", "loginid": "li", "level": 2},
          {"ID": 22, "Name": "Zhao Min", "HeaderURL": "/h/zhao.png", "loginid": "zhao", "level": 2},
          {"ID": 23, "Name": "No Account", "HeaderURL": "", "loginid": "", "level": 2},
          {"name": "Field", "level": 2, "Objects": [
            {"ID": 31, "Name": "Wu Fan", "HeaderURL": "", "loginid": "wu", "level": 3}]}]}]}])"));
  }
  std::shared_ptr<OrganiseViewController> showTab() {
    tap(home->itemArray[2]);
    auto org = home->organiseVC();
    EXPECT_TRUE(org);
    EXPECT_TRUE(test::waitFor([&] { return org && org->loaded(); }));
    settleUi();
    return org;
  }
  std::vector<std::string> names(const OrganiseViewController& org) {
    std::vector<std::string> out;
    for (const auto& row : org.arForTable.rows()) out.push_back(row.isOrganisation ? row.text("name") : row.text("Name"));
    return out;
  }
  int rowOf(const OrganiseViewController& org, const std::string& name) {
    for (size_t i = 0; i < org.arForTable.size(); ++i)
      if (org.arForTable[i].text(org.arForTable[i].isOrganisation ? "name" : "Name") == name) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(OrganisationTab, TheFirstUnitOpensAfterTheLoadAndUnitsFoldWithTheirDescendants) {
  setTree();
  open();
  auto org = showTab();
  ASSERT_TRUE(org);
  EXPECT_FALSE(org->hud()->isShowing());
  EXPECT_EQ(names(*org), (std::vector<std::string>{"Nimbra Co", "Demo User", "Sales"}));
  auto& table = *org->orgTableView;
  org->toNextOrg(platform::IndexPath(rowOf(*org, "Sales"), 0), table);
  org->toNextOrg(platform::IndexPath(rowOf(*org, "Field"), 0), table);
  EXPECT_EQ(names(*org), (std::vector<std::string>{"Nimbra Co", "Demo User", "Sales", "Li Lei", "Zhao Min",
                                                   "No Account", "Field", "Wu Fan"}));
  render("chathome-tree");
  org->toNextOrg(platform::IndexPath(rowOf(*org, "Sales"), 0), table);
  EXPECT_EQ(names(*org), (std::vector<std::string>{"Nimbra Co", "Demo User", "Sales"}));
  // The shared tree kept no "open" flag: the unit opens with closed children.
  org->toNextOrg(platform::IndexPath(rowOf(*org, "Sales"), 0), table);
  EXPECT_EQ(rowOf(*org, "Wu Fan"), -1);
}

TEST_F(OrganisationTab, TicksSurviveFoldingAndTapsOpenChatsOrSayWhyNot) {
  setTree();
  open();
  auto org = showTab();
  ASSERT_TRUE(org);
  auto& table = *org->orgTableView;
  org->toNextOrg(platform::IndexPath(rowOf(*org, "Sales"), 0), table);
  settleUi();

  // The user's own row: a notice for 2 s, no chat.
  org->toNextOrg(platform::IndexPath(rowOf(*org, "Demo User"), 0), table);
  ASSERT_TRUE(org->notice());
  EXPECT_EQ(org->notice()->labelText, localizedString("Can't chat with yourself"));
  EXPECT_TRUE(conversations.empty());
  platform::Clock::advance(1.9);
  EXPECT_TRUE(org->notice()->isShowing());
  platform::Clock::advance(0.5);
  EXPECT_FALSE(org->notice()->superview());
  // No login id: nothing opens, and the user reads why.
  org->toNextOrg(platform::IndexPath(rowOf(*org, "No Account"), 0), table);
  EXPECT_EQ(org->notice()->labelText, localizedString("This colleague has no chat account"));
  EXPECT_TRUE(conversations.empty());
  platform::Clock::advance(2.5);
  // A colleague: his single chat.
  org->toNextOrg(platform::IndexPath(rowOf(*org, "Li Lei"), 0), table);
  ASSERT_EQ(conversations.size(), 1u);
  EXPECT_EQ(conversations[0]->toJID, "li@127.0.0.1/mobile");
  settleUi();
  nav->popViewController(false);
  settleUi();

  // The tick box of Zhao: the bar comes up with 1, the tick survives folding.
  auto cell = std::dynamic_pointer_cast<contacts::QuelorOrgForPersonCell>(
      table.cellForRow(platform::IndexPath(rowOf(*org, "Zhao Min"), 0)));
  ASSERT_TRUE(cell);
  tap(cell->button);
  EXPECT_TRUE(home->selectViewShow());
  EXPECT_EQ(home->numLabel->text(), "1");
  EXPECT_TRUE(BrowserData::sharedInstance()->isSelect("22"));
  render("chathome-tree-tick");
  org->toNextOrg(platform::IndexPath(rowOf(*org, "Sales"), 0), table);
  org->toNextOrg(platform::IndexPath(rowOf(*org, "Sales"), 0), table);
  settleUi();
  cell = std::dynamic_pointer_cast<contacts::QuelorOrgForPersonCell>(
      table.cellForRow(platform::IndexPath(rowOf(*org, "Zhao Min"), 0)));
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->isChecked);
  // A tick on the person without an account is listed but not counted.
  auto none = std::dynamic_pointer_cast<contacts::QuelorOrgForPersonCell>(
      table.cellForRow(platform::IndexPath(rowOf(*org, "No Account"), 0)));
  ASSERT_TRUE(none);
  tap(none->button);
  EXPECT_EQ(home->numLabel->text(), "1");
  EXPECT_EQ(home->model().selectedPersonsArray.size(), 2u);
  // Cancel unticks everyone.
  tap(home->cancelButton);
  EXPECT_FALSE(home->selectViewShow());
  EXPECT_FALSE(BrowserData::sharedInstance()->isSelect("22"));
  cell = std::dynamic_pointer_cast<contacts::QuelorOrgForPersonCell>(
      table.cellForRow(platform::IndexPath(rowOf(*org, "Zhao Min"), 0)));
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->isChecked);
}

TEST_F(OrganisationTab, AvatarsComeFromTheServerOnlyWithAPath) {
  // The loads as the rows ask for them.
  auto loader = std::make_shared<test::RecordingServerImageLoading>();
  services::Registry::set<services::ServerImageLoading>(loader);
  setTree();
  open();
  auto org = showTab();
  ASSERT_TRUE(org);
  org->toNextOrg(platform::IndexPath(rowOf(*org, "Sales"), 0), *org->orgTableView);
  settleUi();
  // Zhao's picture through the server's picture download with the session
  // key; nobody else's.
  std::vector<std::string> urls;
  for (const auto& load : loader->loads) urls.push_back(load.url);
  ASSERT_FALSE(urls.empty());
  for (const auto& url : urls) {
    EXPECT_NE(url.find("downloadpic.do?"), std::string::npos) << url;
    EXPECT_NE(url.find("sessionkey=" + data().login().resultServerSessionKey()), std::string::npos) << url;
    EXPECT_NE(url.find("&url=/h/zhao.png"), std::string::npos) << url;
  }
  auto li = std::dynamic_pointer_cast<contacts::QuelorOrgForPersonCell>(
      org->orgTableView->cellForRow(platform::IndexPath(rowOf(*org, "Li Lei"), 0)));
  ASSERT_TRUE(li);
  EXPECT_EQ(li->header->image(), platform::Image::named("main_user_avatar.png"));
}

TEST_F(ChatHomeScreen, TheContainerShowsOneScreenAtATime) {
  open();
  EXPECT_FALSE(home->popoverContainer->superview());
  auto first = std::make_shared<platform::ViewController>();
  auto second = std::make_shared<platform::ViewController>();
  home->addPopover(first, "chatRegister");
  settleUi();
  EXPECT_EQ(home->popoverContainer->frame(), Rect(0, 0, 320, 568));
  EXPECT_EQ(home->popoverContainer->superview(), window);
  EXPECT_EQ(first->view()->frame(), Rect(0, 20, 320, 548)) << "below the status bar, ending with the container";
  // A second screen replaces the first at once.
  home->addPopover(second, "");
  EXPECT_FALSE(first->view()->superview());
  EXPECT_EQ(home->popoverController(), second);
  EXPECT_EQ(second->view()->frame(), Rect(0, 0, 320, 568));
  BrowserData::sharedInstance()->addSelect("5");
  home->removePopoveController();
  settleUi();
  EXPECT_EQ(home->popoverContainer->frame(), Rect(320, 0, 320, 568));
  EXPECT_FALSE(home->popoverController());
  EXPECT_FALSE(second->view()->superview());
  EXPECT_FALSE(home->popoverContainer->superview());
  EXPECT_FALSE(BrowserData::sharedInstance()->isSelect("5"));
}

TEST_F(OrganisationTab, AnEmptyTreeGivesAnEmptyListAndTheWaitEnds) {
  open();
  auto org = showTab();
  ASSERT_TRUE(org);
  EXPECT_EQ(org->arForTable.size(), 0u);
  EXPECT_FALSE(org->hud()->isShowing());
}

}  // namespace
}  // namespace nimbra::im
