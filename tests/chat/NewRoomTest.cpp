// A one-to-one chat grown into a room, and a new discussion group named:
// the models' decisions as tables, then the two screens over an engine of
// their own (no chat server: a request ends at once with the engine's
// reason), the clearing of a record read back from the store files, and
// the notification switch under its own key.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/newroom/DiscussTeamViewController.h"
#include "chat/conversation/MessageView.h"
#include "contacts/picker/BrowserView.h"
#include "chat/newroom/models/NewRoomModels.h"
#include "chat/newroom/SingleChatInfoViewController.h"
#include "im/ConversationSettings.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using chat::DiscussTeamModel;
using chat::RoomPlan;
using chat::SingleChatInfoModel;
using Ids = std::vector<std::string>;

// The directory of these tables: "x" and "y" are unknown.
std::string directoryName(const std::string& id) {
  if (id == "li") return "李二";
  if (id == "zhao") return "赵三";
  if (id == "sun") return "孙四";
  if (id == "wang") return "王一";
  // This name holds the three-bar separator itself, so the tables can show it being taken out:
  // "a|||b" has to appear in a room name as "ab".
  if (id == "odd") return "a|||b";
  // An empty answer stands for a person the directory does not know. The plan leaves such an id
  // out of the room's name but still makes it a member.
  return "";
}

// Builds a room with just the id, type and users set. No name is given, so a title seen later on a
// reused room has to come from the plan.
im::RoomRecord listedRoom(const std::string& id, Ids users) {
  im::RoomRecord r;
  r.id = id;
  r.type = "room";
  r.users = std::move(users);
  return r;
}

// ---- the one-to-one page's plan ----------------------------------------------------------

TEST(SingleChatRoomPlan, NameAndMembersComeFromThePicksThePeerAndTheUser) {
  // Both lists are compared in order. The expected name joins the known names with "、", picks
  // first and then the peer; the expected members are the picks, the peer and last the user.
  struct Case {
    const char* what;
    std::string peer;
    Ids picks;
    std::string name;
    Ids members;
  } cases[] = {
      {"two picks", "li", {"zhao", "sun"}, "赵三、孙四、李二", {"zhao", "sun", "li", "wang"}},
      {"the user picked: once, last, not named", "li", {"wang", "zhao"}, "赵三、李二", {"zhao", "li", "wang"}},
      {"the peer picked again", "li", {"li", "zhao"}, "李二、赵三", {"li", "zhao", "wang"}},
      {"unknown first", "li", {"x", "zhao"}, "赵三、李二", {"x", "zhao", "li", "wang"}},
      {"unknown between", "li", {"zhao", "x", "sun"}, "赵三、孙四、李二", {"zhao", "x", "sun", "li", "wang"}},
      {"unknown last (the peer)", "x", {"zhao", "sun"}, "赵三、孙四", {"zhao", "sun", "x", "wang"}},
      {"nobody known", "x", {"y"}, "", {"y", "x", "wang"}},
      {"a name holding the separator", "li", {"odd"}, "ab、李二", {"odd", "li", "wang"}},
  };
  for (const Case& c : cases) {
    const Ids before = c.picks;
    // Traced for the second row: the peer is "li" and the picks are "wang", "zhao". The user's own
    // id loses its place among the picks and goes to the end, giving zhao, li, wang, and the name
    // is made of 赵三 and 李二 alone.
    const RoomPlan plan = SingleChatInfoModel(c.peer, "wang").plan(c.picks, {}, directoryName);
    EXPECT_EQ(plan.name, c.name) << c.what;
    EXPECT_EQ(plan.members, c.members) << c.what;
    EXPECT_EQ(c.picks, before) << c.what << ": the picker's list is not grown";
  }
}

// The people wanted are the same in each row: the pick "zhao", the peer "li" and the user "wang".
// A listed room matches by who is in it, whatever the order, and one person more or less rules it
// out.
TEST(SingleChatRoomPlan, ReusesOnlyARoomOfExactlyThosePeople) {
  struct Case {
    const char* what;
    std::vector<im::RoomRecord> teams;
    // The id of the room to be reused, or nothing when a new room has to be made. With several
    // matches the earliest in the list wins: r0 is passed over, and r1 is taken before r2.
    std::optional<std::string> reused;
  } cases[] = {
      {"no rooms", {}, std::nullopt},
      {"exactly them, another order", {listedRoom("r1", {"wang", "zhao", "li"})}, "r1"},
      {"the first of two", {listedRoom("r0", {"sun"}), listedRoom("r1", {"li", "zhao", "wang"}), listedRoom("r2", {"zhao", "li", "wang"})},
       "r1"},
      {"one more member", {listedRoom("r1", {"wang", "li", "zhao", "sun"})}, std::nullopt},
      {"lacking the pick", {listedRoom("r1", {"wang", "li"})}, std::nullopt},
      {"without members", {listedRoom("r1", {})}, std::nullopt},
  };
  for (const Case& c : cases) {
    const RoomPlan plan = SingleChatInfoModel("li", "wang").plan({"zhao"}, c.teams, directoryName);
    EXPECT_EQ(plan.reuse ? std::optional<std::string>(plan.reuse->id) : std::nullopt, c.reused) << c.what;
  }
}

TEST(SingleChatRoomPlan, TheRoomOpensPreparedWithThePlansNameAndReturnsPastThePage) {
  SingleChatInfoModel model("li", "wang");
  // The listed room holds the same three people, so this plan is one that reuses a room. The
  // checks below therefore also cover the title and members of a reused room.
  const RoomPlan plan = model.plan({"zhao"}, {listedRoom("R1", {"li", "zhao", "wang"})}, directoryName);
  // The address is given in mixed case on purpose: the conversation has to carry it in lower case,
  // like the other chat addresses.
  const chat::RoomConversation c = model.conversation("R1@Conference.OA.example.cn", plan);
  EXPECT_EQ(c.toJID, "r1@conference.oa.example.cn");
  EXPECT_EQ(c.chatType, "room");
  EXPECT_EQ(c.groupName, "赵三、李二") << "also for a reused room";
  EXPECT_EQ(c.currentlyUser, "wang");
  EXPECT_EQ(c.creator, "wang");
  EXPECT_EQ(c.members, (Ids{"zhao", "li", "wang"}));
  EXPECT_EQ(c.allUnreadCount, 0);
  EXPECT_FALSE(c.isRegister);
  // This style tells a room begun on the one-to-one page from a named discussion, which gets
  // "creat" instead.
  EXPECT_EQ(c.roomStyle, "singleCreat");
}

// ---- the naming of a discussion ------------------------------------------------------------

TEST(DiscussionNaming, TheNameIsAsTypedWithoutTheSeparatorElseTheDefault) {
  const DiscussTeamModel model("wang", "Group discussion");
  // The separator is exactly three bars. Two bars stay as typed, four lose three and leave one,
  // and six are two separators and leave nothing. The default steps in just when nothing is left,
  // so a name of three spaces is kept.
  struct Case {
    std::string typed, name;
  } cases[] = {
      {"", "Group discussion"},   {"   ", "   "},        {" 项目 组 ", " 项目 组 "}, {"a|||b", "ab"},
      {"|||", "Group discussion"}, {"||||||", "Group discussion"}, {"||", "||"}, {"a||||b", "a|b"},
  };
  for (const Case& c : cases) EXPECT_EQ(model.groupName(c.typed), c.name) << "'" << c.typed << "'";
}

TEST(DiscussionNaming, TheGroupOpensWithItsNameTheUserAsCreatorAndThePicks) {
  DiscussTeamModel model("wang", "Group discussion");
  // conversation() is given nothing but the address, so the name and the members have to be put on
  // the model before it is called.
  model.teamName = model.groupName("");
  model.requested = model.members({"zhao", "wang", "li"});
  const chat::RoomConversation c = model.conversation("abc@conference.oa.example.cn");
  EXPECT_EQ(c.toJID, "abc@conference.oa.example.cn");
  EXPECT_EQ(c.chatType, "group");
  EXPECT_EQ(c.groupName, "Group discussion") << "the default is also the conversation's title";
  EXPECT_EQ(c.currentlyUser, "wang");
  EXPECT_EQ(c.creator, "wang");
  // The user is left out of the members here and appears as the creator. This differs from the
  // room made on the one-to-one page, where he is also the last member.
  EXPECT_EQ(c.members, (Ids{"zhao", "li"}));
  EXPECT_EQ(c.roomStyle, "creat");
}

TEST(DiscussionNaming, MembersAreThePicksInOrderWithoutTheUser) {
  const DiscussTeamModel model("wang", "");
  // A person picked twice keeps his first place: zhao, wang, li, zhao becomes zhao, li once the
  // user and the repeat are dropped.
  EXPECT_EQ(model.members({"zhao", "wang", "li", "zhao"}), (Ids{"zhao", "li"}));
  EXPECT_EQ(model.members({}), Ids{});
}

// ---- the screens ---------------------------------------------------------------------------

class NewRoomScreens : public ChatScreenFixture {
 protected:
  // Opens the chat with the peer and then its information page on top. The conversation is set
  // before getChatwitherInfo(), which takes no argument and so depends on what the page already
  // holds. The page is returned after the screen has settled.
  chat::SingleChatInfoViewController::Ptr openPage(const std::string& peer) {
    auto conversation = openSingle(peer);
    auto page = chat::SingleChatInfoViewController::create(chat);
    page->setConversation(conversation->conversation());
    page->setMessageVC(conversation);
    page->getChatwitherInfo();
    stack->pushViewController(page, false);
    settle();
    return page;
  }
  // Opens the naming screen over a recording picker. It gets a navigation stack of its own, pushed
  // onto the main one, so tests have to look for a group opened from it in namingStack and not in
  // stack.
  std::shared_ptr<chat::DiscussTeamViewController> openNaming(Ids picks) {
    auto naming = chat::DiscussTeamViewController::create(chat);
    picked = std::make_shared<contacts::LoginIds>(std::move(picks));
    naming->setRoomStyle("group");
    naming->setLoginIdArr(picked);
    naming->setBrowserVC(picker);
    namingStack = platform::NavigationController::withRoot(naming);
    stack->pushViewController(namingStack, false);
    settle();
    return naming;
  }
  // Looks for a visible hud with exactly this text among the direct subviews. A hud that is hidden
  // or sits deeper in the view tree does not count.
  bool hudShows(const platform::View::Ptr& view, const std::string& text) {
    for (const auto& sub : view->subviews())
      if (auto hud = std::dynamic_pointer_cast<platform::ProgressHUD>(sub); hud && hud->isShowing())
        if (hud->detailsLabelText == text) return true;
    return false;
  }

  // Stands in for the picker behind the naming screen and writes down the calls it receives, so a
  // test can compare them by name.
  std::shared_ptr<RecordingDiscussionHost> picker = std::make_shared<RecordingDiscussionHost>();
  // The same list object the naming screen holds. Because it is shared and not copied, a change
  // the screen made to the picks would show up here.
  std::shared_ptr<contacts::LoginIds> picked;
  platform::NavigationController::Ptr namingStack;
};

TEST_F(NewRoomScreens, ThePageShowsThePeerFromTheDirectoryOrNothing) {
  auto known = openPage("li");
  ASSERT_TRUE(known->dataDictionary());
  EXPECT_EQ(known->nameLab()->text(), "李二");
  render("single-chat-info");

  // The second page is pushed over the first, which is why the top of the stack is compared with
  // this one after the tap.
  auto unknown = openPage("nobody");
  EXPECT_FALSE(unknown->dataDictionary());
  EXPECT_EQ(unknown->nameLab()->text(), "");
  // No card of nobody: the page says why.
  driver.tap(unknown->avatarButton());
  settle(0.1);
  EXPECT_EQ(stack->topViewController(), unknown);
  EXPECT_TRUE(hudShows(unknown->view(), platform::localizedString("This colleague is not in the directory", "")));
  render("single-chat-info-unknown");
}

TEST_F(NewRoomScreens, AFailedRoomRequestShowsTheReasonAndARetrySendsTheSameMembersOnce) {
  auto page = openPage("li");
  const contacts::LoginIds picks{"zhao", "sun"};
  // No chat server: the engine ends the request at once with its reason.
  page->creatChatRoom(picks, "room");
  ASSERT_TRUE(page->loadinghud());
  EXPECT_FALSE(page->loadinghud()->isShowing());
  EXPECT_FALSE(page->model().wait.waiting()) << "touches are back";
  // What the engine was asked for: the two picks, then the peer, then the user. The list stays
  // readable after the request has failed.
  EXPECT_EQ(chat->rooms().groupMembersArr, (Ids{"zhao", "sun", "li", "wang"}));
  EXPECT_EQ(picks, (Ids{"zhao", "sun"}));
  // The wording is the engine's, so any text that is not empty will do. The loading hud is left
  // out of the search because the reason has to appear in a hud of its own.
  bool reasonShown = false;
  for (const auto& sub : page->view()->subviews())
    if (auto hud = std::dynamic_pointer_cast<platform::ProgressHUD>(sub); hud && hud != page->loadinghud())
      reasonShown = reasonShown || (hud->isShowing() && !hud->detailsLabelText.empty());
  EXPECT_TRUE(reasonShown);

  // The retry has to build its list afresh from the picks. Adding to the list of the first request
  // would leave eight entries instead of four.
  page->creatChatRoom(picks, "room");
  EXPECT_EQ(chat->rooms().groupMembersArr, (Ids{"zhao", "sun", "li", "wang"})) << "the same members, once each";
  EXPECT_EQ(stack->topViewController(), page) << "no room opened";
}

TEST_F(NewRoomScreens, AReusedRoomOpensAtOnceWithoutAChatHome) {
  // The room is put straight into the engine's list. Its people are those that picking "zhao" on
  // the page of "li" leads to, in another order, so the plan finds it and no server is needed.
  im::EngineParts::rooms(*chat).teamArr = {listedRoom("team1", {"li", "zhao", "wang"})};
  auto page = openPage("li");
  // The picker is opened first, so that its removal can be checked once the room is open.
  page->addGroupPersons();
  settle();
  ASSERT_TRUE(page->pickerLayer()->hosted());
  page->creatChatRoom({"zhao"}, "room");
  settle();
  auto conversation = std::dynamic_pointer_cast<MessageView>(stack->topViewController());
  ASSERT_TRUE(conversation);
  // The listed room has the bare id "team1"; the conversation needs the full address, with the
  // conference domain added.
  EXPECT_EQ(conversation->model().toJID, "team1@conference.oa.example.cn");
  EXPECT_EQ(conversation->model().chatType, "room");
  EXPECT_EQ(conversation->model().groupName, "赵三、李二");
  EXPECT_EQ(conversation->model().membersArr, (Ids{"zhao", "li", "wang"}));
  EXPECT_FALSE(page->pickerLayer()->hosted()) << "the picker is dropped";
  // A second end of the same request (the chat home passing it on) opens nothing more.
  page->startCreatGroupChat("team1@conference.oa.example.cn");
  settle();
  EXPECT_EQ(stack->topViewController(), conversation);
  // Back goes to the stack's second screen, past the page.
  conversation->goPersonListVC();
  settle();
  EXPECT_EQ(stack->viewControllers().size(), 2u);
}

TEST_F(NewRoomScreens, ClearingAPeerWithADotEmptiesHisTableAndHisRecentMessage) {
  auto conversation = openSingle("ab.cd");
  receive("ab.cd", "one", "2026-12-14 10:00:00");
  receive("ab.cd", "two", "2026-12-14 10:01:00");
  receive("li", "other", "2026-12-14 10:02:00");
  // Records reach the store files through a queue, so the test waits for the writes before it
  // relies on them.
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  settle();
  ASSERT_FALSE(conversation->rows().empty());

  // The page is put together by hand because openPage() would open another conversation. It has to
  // be tied to the one already on screen, whose rows are checked at the end.
  auto page = chat::SingleChatInfoViewController::create(chat);
  page->setConversation(conversation->conversation());
  page->setMessageVC(conversation);
  stack->pushViewController(page, false);
  settle();
  // Choosing the first row just asks for confirmation. The record is cleared by the destructive
  // button of the sheet that comes up.
  page->didSelectRow(*page->tableView(), platform::IndexPath(0, 0));
  auto sheet = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet);
  sheet->pressButton(sheet->destructiveButtonIndex());
  // The deletion has to reach the files as well before they are counted through a separate
  // connection below.
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  settle();

  // Opens the file on its own and runs one counting query. A file that cannot be opened or a query
  // without a result gives -1, so such a failure cannot pass for an empty table.
  auto count = [](const std::string& path, const std::string& sql) {
    long long n = -1;
    auto db = platform::DatabaseQueue::open(path).valueOr(nullptr);
    if (db) db->inDatabase([&](platform::Db& d) { n = d.scalar(sql).value_or(platform::SqlValue(-1)).toInt(); });
    return n;
  };
  const std::string log = chat->messageSqlitePath(), lately = chat->latelySqlitePath();
  // The table is named after the id without its dot: "ab.cd" is kept in detailabcd.
  EXPECT_EQ(count(log, "SELECT COUNT(*) FROM detailabcd"), 0);
  EXPECT_EQ(count(log, "SELECT COUNT(*) FROM detailli"), 1) << "another chat keeps its record";
  // The recent row itself stays in the list and loses just its message text, so the chat can still
  // be found there.
  EXPECT_EQ(count(lately, "SELECT COUNT(*) FROM Lately WHERE loginid = 'ab.cd' AND msg = ''"), 1);
  EXPECT_EQ(count(lately, "SELECT COUNT(*) FROM Lately WHERE loginid = 'li' AND msg = 'other'"), 1);
  // Starts as false, so the check fails both when the row is gone from memory and when it still
  // has its old text.
  bool rowInMemory = false;
  for (const auto& row : chat->recents().latelyArr)
    if (row.loginid == "ab.cd") rowInMemory = row.msg.empty();
  EXPECT_TRUE(rowInMemory);
  EXPECT_TRUE(conversation->rows().empty()) << "the conversation shows nothing";
}

TEST_F(NewRoomScreens, TheSwitchIsStoredUnderItsOwnKeyNeverTheBareId) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // The peer's id is also the name of an existing setting. Storing the switch under the bare id
  // would overwrite that setting.
  ASSERT_TRUE(defaults.setObject(platform::Value("1"), "style"));
  auto page = openPage("style");
  ASSERT_TRUE(page->notificationSwitch());
  EXPECT_TRUE(page->notificationSwitch()->isOn()) << "nothing stored counts as on";
  driver.tap(page->notificationSwitch());
  settle();
  EXPECT_EQ(defaults.stringForKey(im::notificationSwitchKey("style")), std::optional<std::string>("off"));
  EXPECT_EQ(defaults.stringForKey("style"), std::optional<std::string>("1")) << "the setting of that name stays";
  EXPECT_FALSE(im::notificationsOn("style"));
  EXPECT_FALSE(im::notificationsOn("Style")) << "the id is prepared as the chat addresses are";
  // A page opened anew has to read the stored "off" back, which shows that writing and reading use
  // the same key.
  EXPECT_FALSE(openPage("style")->notificationSwitch()->isOn());
}

TEST_F(NewRoomScreens, NamingBackKeepsThePicksAndOkWithoutAServerShowsTheReason) {
  auto naming = openNaming({"zhao", "li"});
  render("discussion-naming");
  // Back asks the host to take the naming screen away and does nothing else to it: one call is
  // recorded, and the shared list is as it was.
  naming->clickBackt();
  EXPECT_EQ(picker->calls, (Ids{"removePopoveController"}));
  EXPECT_EQ(*picked, (Ids{"zhao", "li"})) << "the picker's ticks stay";

  naming->textField()->setText("a|||b");
  // With no server the request begins and ends within this call, so the waiting state and the
  // loading hud can be checked right after it.
  naming->clickSelect();
  EXPECT_EQ(naming->model().teamName, "ab");
  EXPECT_EQ(naming->model().requested, (Ids{"zhao", "li"}));
  EXPECT_EQ(chat->rooms().groupMembersArr, (Ids{"zhao", "li"})) << "the engine adds the creator itself";
  EXPECT_FALSE(naming->model().wait.waiting());
  EXPECT_FALSE(naming->loadinghud()->isShowing());
  EXPECT_EQ(*picked, (Ids{"zhao", "li"}));
}

TEST_F(NewRoomScreens, AnEndHeardAfterTheRequestEndedOpensNothing) {
  auto naming = openNaming({"zhao", "li"});
  naming->clickSelect();
  // The request is already over here. An address that arrives now belongs to no waiting request,
  // and the screen must not open a conversation for it.
  ASSERT_FALSE(naming->model().wait.waiting());
  // The chat home passing on a creation it heard late.
  naming->startCreatGroupChat("abc@conference.oa.example.cn");
  settle();
  EXPECT_EQ(namingStack->topViewController(), naming);
  EXPECT_FALSE(naming->openedConversation());
}

TEST_F(NewRoomScreens, AGroupOpenedInThePickersLayerShowsItsWholeInputBar) {
  // The picker as the chat drawer shows it: the whole screen.
  auto browser = std::make_shared<contacts::BrowserView>();
  stack->pushViewController(browser, false);
  settle();
  // Converting to a null view gives window coordinates. The whole screen, 320 by 568, has to be
  // covered first, or the layer's measures below would prove nothing.
  ASSERT_EQ(browser->view()->convertRect(browser->view()->bounds(), nullptr), platform::Rect(0, 0, 320, 568));
  // The group named there opens in the picker's layer, below the status bar.
  chat::RoomConversation group;
  group.toJID = room("r1");
  group.chatType = im::kChatGroup;
  group.currentlyUser = "wang";
  group.groupName = "赵三、李二";
  group.creator = "wang";
  group.members = {"zhao", "li", "wang"};
  auto conversation = chat::MessageView::forRoom(group, home, chat);
  browser->addPopover(platform::NavigationController::withRoot(conversation));
  settle();
  const platform::Rect layer = browser->popoverContainer->convertRect(browser->popoverContainer->bounds(), nullptr);
  // The layer starts 20 points down and is 548 high, so it ends at 568, the foot of the screen. At
  // the full height of 568 it would reach 588 and push the input bar partly out of sight.
  EXPECT_EQ(layer, platform::Rect(0, 20, 320, 548)) << "the layer ends with the screen";
  const auto bar = conversation->barView();
  const platform::Rect shown = bar->convertRect(bar->bounds(), nullptr);
  EXPECT_EQ(shown.maxY(), 568) << "the input bar is cut by the layer's edge";
  EXPECT_GE(shown.minY(), 20);
  // Touches a point two above the bar's lower edge. The view that is hit may be a child of the
  // bar, so the loop climbs through the parents until it meets the bar or runs out of views.
  auto hit = window->hitTest(platform::Point(shown.midX(), shown.maxY() - 2));
  while (hit && hit != bar) hit = hit->superview();
  EXPECT_EQ(hit, bar) << "the bar's foot takes no touch";
  render("group-conversation-in-picker");
}

}  // namespace
}  // namespace nimbra::test
