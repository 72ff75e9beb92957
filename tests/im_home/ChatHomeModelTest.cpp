// The chat home's decisions without views: badge, tab titles and their
// frames, the group list, the selection and what OK does with it, who
// opens a created room, and the short time texts of the recent chats.
#include <gtest/gtest.h>

#include "im/home/ChatHomeModel.h"
#include "im/home/RecentChats.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"

namespace nimbra::im {
namespace {

using platform::localizedString;
using platform::Rect;

QuelorPersonModePtr person(const std::string& id, const std::string& login) {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setUId(id);
  p->setName("N" + id);
  p->setLoginid(login);
  return p;
}

RoomRecord team(const std::string& id, std::vector<std::string> users, std::string name = "", std::string creator = "") {
  RoomRecord r;
  r.id = id;
  r.type = "room";
  r.users = std::move(users);
  r.name = name + "|||" + creator;
  r.creator = creator;
  return r;
}

TEST(ChatHomeBadge, ShowsUpToNinetyNineAndKeepsTheExactTotal) {
  struct Case {
    std::vector<std::string> counts;
    int64_t total;
    std::string badge;
  };
  const Case cases[] = {
      {{}, 0, ""},
      {{"0", "0"}, 0, ""},
      {{"1"}, 1, "1"},
      {{"90", "9"}, 99, "99"},
      {{"99", "1"}, 100, "99+"},
      {{"200", "50", ""}, 250, "99+"},
      // A count that is no number counts nothing; a negative sum shows none.
      {{"x", "3"}, 3, "3"},
      {{"-5", "2"}, -3, ""},
  };
  for (const auto& c : cases) {
    RecentRows rows;
    // Each count as the store reads its text.
    for (const auto& n : c.counts) rows.push_back(LatelyRow{.loginid = "p", .unreadCount = unreadCountOf(n)});
    const int64_t total = ChatHomeModel::unreadTotal(rows);
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(ChatHomeModel::badgeText(total), c.badge) << total;
  }
}

TEST(ChatHomeBadge, TheOpenConversationHearsTheTotalOnlyForAnotherChat) {
  const std::string open = "li@oa.example.cn/mobile";
  EXPECT_TRUE(ChatHomeModel::conversationHearsTotal(false, "zhao", open));
  EXPECT_FALSE(ChatHomeModel::conversationHearsTotal(false, "li", open));
  // The chat home on screen: no conversation is open over it.
  EXPECT_FALSE(ChatHomeModel::conversationHearsTotal(true, "zhao", open));
}

TEST(ChatHomeTabs, TitlesFollowTheTabAndTheChosenGroup) {
  ChatHomeModel model;
  struct Case {
    int tab;
    std::string titleName, groupTitle;
    bool online;
    std::string title;
  };
  const Case cases[] = {
      {1, "", "", true, localizedString("Peoples")},
      {1, "Finance", "", true, "Finance"},
      {3, "", "", false, localizedString("All")},
      {3, "", "Discussion (3)", false, "Discussion (3)"},
      {0, "Finance", "Discussion (3)", true, localizedString("Chat(Online)")},
      {0, "", "", false, localizedString("Chat(Offline)")},
      {2, "Finance", "", false, localizedString("Chat(Offline)")},
  };
  for (const auto& c : cases) {
    model.titleName = c.titleName;
    model.groupTitle = c.groupTitle;
    ASSERT_TRUE(model.switchTab(c.tab));
    EXPECT_EQ(model.titleText(c.online), c.title) << c.tab;
  }
  EXPECT_EQ(ChatHomeModel::sessionTitleFrame(320), Rect(56, 0, 208, 44));
}

TEST(ChatHomeTabs, ASwitchWhileTheGroupListIsOpenIsIgnored) {
  ChatHomeModel model;
  ASSERT_TRUE(model.switchTab(3));
  model.hidepopover = true;
  EXPECT_FALSE(model.switchTab(0));
  EXPECT_EQ(model.theSelect, 3);
  model.hidepopover = false;
  EXPECT_TRUE(model.switchTab(0));
  EXPECT_EQ(model.theSelect, 0);
}

TEST(ChatHomeTabs, TheTitleIsCentredOrCutPastTheReserve) {
  // W = 320: a switch leaves 178 points, a chosen row 196.
  struct Case {
    double width, reserve;
    Rect frame;
  };
  const Case cases[] = {
      {100, 142, Rect(110, 12, 100, 20)},
      {177.9, 142, Rect(71.05, 12, 177.9, 20)},
      {178, 142, Rect(54, 12, 178, 20)},
      {260, 142, Rect(54, 12, 178, 20)},
      {190, 124, Rect(65, 12, 190, 20)},
      {196, 124, Rect(54, 12, 196, 20)},
  };
  for (const auto& c : cases) EXPECT_EQ(ChatHomeModel::titleFrame(320, c.width, 20, c.reserve), c.frame) << c.width;
}

TEST(ChatHomeGroupList, HeightsAndRows) {
  EXPECT_EQ(ChatHomeModel::groupListHeight(3), 105);
  EXPECT_EQ(ChatHomeModel::groupListHeight(5), 175);
  EXPECT_EQ(ChatHomeModel::groupListHeight(6), 175);
  EXPECT_EQ(ChatHomeModel::groupListHeight(40), 175);
  const auto rows = ChatHomeModel::groupRows(5, 2, 3);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], localizedString("All") + " (5)");
  EXPECT_EQ(rows[2], localizedString("Discussion") + " (3)");
}

TEST(ChatHomeGroupList, TheChosenRowWithItsCountStaysTheTitle) {
  ChatHomeModel model;
  ASSERT_TRUE(model.switchTab(3));
  const auto rows = ChatHomeModel::groupRows(5, 2, 3);
  ASSERT_TRUE(model.chooseRow(1, rows[1]));
  EXPECT_EQ(model.groupTheSelect, 1);
  ASSERT_TRUE(model.switchTab(0));
  // The count changed meanwhile; the title keeps the text chosen.
  (void)ChatHomeModel::groupRows(5, 4, 1);
  ASSERT_TRUE(model.switchTab(3));
  EXPECT_EQ(model.titleText(true), rows[1]);
  // The organisation tab has no list: nothing is chosen there.
  ASSERT_TRUE(model.switchTab(2));
  EXPECT_FALSE(model.chooseRow(0, "x"));
}

TEST(ChatHomeGroupList, OnlyTheContactsGroupsBecomeItsRows) {
  ChatHomeModel model;
  EXPECT_FALSE(model.takeContactGroups({"All (1)", "Groups Discussion (0)"}));
  EXPECT_TRUE(model.linkmanArr.empty());
  const std::vector<std::string> groups = {localizedString("Peoples"), "Finance"};
  EXPECT_TRUE(model.takeContactGroups(groups));
  EXPECT_EQ(model.linkmanArr, groups);
}

TEST(ChatHomeSelection, TicksCountsAndWhatOkDoes) {
  using D = ChatHomeModel::Decision;
  const std::vector<RoomRecord> teams = {
      team("empty", {}),
      team("abd", {"me", "a", "b", "d"}),
      team("ab", {"me", "a", "b"}, "Old AB", "a"),
      team("abc", {"c", "me", "b", "a"}, "Planning", "b"),
  };
  auto names = [](const std::string& login) -> std::string {
    if (login == "a") return "A";
    if (login == "b") return "B";
    if (login == "c") return "C";
    return "";  // not in the directory
  };
  struct Tick {
    std::string id, login;
  };
  struct Case {
    std::string name;
    std::vector<Tick> ticks;
    std::vector<RoomRecord> teams;
    int count;
    D::Kind kind;
    std::string opened;  // the single chat's login id, or the reused room's id
    std::string groupName;
  };
  const Case cases[] = {
      {"nobody: OK only closes", {}, teams, 0, D::Close, "", ""},
      {"ticked twice is out again", {{"1", "a"}, {"1", "a"}}, teams, 0, D::Close, "", ""},
      {"an empty login id is not counted", {{"1", "a"}, {"9", ""}}, teams, 1, D::Single, "a", ""},
      {"one: his single chat", {{"2", "b"}}, teams, 1, D::Single, "b", ""},
      {"a group of the user, A and B is not the group of A, B and C",
       {{"1", "a"}, {"2", "b"}, {"3", "c"}}, {teams[0], teams[1], teams[2]}, 3, D::Create, "", "A、B、C"},
      {"the group of exactly the user, A, B and C is reused",
       {{"1", "a"}, {"2", "b"}, {"3", "c"}}, teams, 3, D::Reuse, "abc", "A、B、C"},
      {"two: the group of the user and both", {{"1", "a"}, {"2", "b"}}, teams, 2, D::Reuse, "ab", "A、B"},
      {"an empty group is never reused", {{"1", "a"}, {"2", "b"}}, {teams[0]}, 2, D::Create, "", "A、B"},
      {"an unknown name shows the login id", {{"1", "a"}, {"7", "x"}}, {}, 2, D::Create, "", "A、x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatHomeModel model;
    for (const auto& t : c.ticks) model.addSelectedPerson(person(t.id, t.login));
    EXPECT_EQ(model.count(), c.count);
    const auto d = model.decide("me", c.teams, names);
    EXPECT_EQ(d.kind, c.kind);
    if (c.kind == D::Single) { EXPECT_EQ(d.loginId, c.opened); }
    if (c.kind == D::Reuse) { EXPECT_EQ(d.room.id, c.opened); }
    if (c.kind == D::Reuse || c.kind == D::Create) {
      EXPECT_EQ(d.name, c.groupName);
      EXPECT_EQ(d.members.back(), "me");
      EXPECT_EQ(d.members.size(), static_cast<size_t>(c.count) + 1);
    }
  }
}

TEST(ChatHomeSelection, UntickingTakesEveryEntryOfThatPersonAndKeepsTheOthers) {
  ChatHomeModel model;
  EXPECT_TRUE(model.addSelectedPerson(person("7", "a")));
  EXPECT_TRUE(model.addSelectedPerson(person("8", "b")));
  // The same person as another tab writes his id.
  EXPECT_FALSE(model.addSelectedPerson(person("7", "a")));
  EXPECT_EQ(model.getSelectedPersonId(), std::vector<std::string>{"8"});
  EXPECT_EQ(model.selectLoginIdArr, std::vector<std::string>{"b"});
  model.removeSelectedPersonsWithId(8);
  EXPECT_TRUE(model.selectedPersonsArray.empty());

  auto ticked = person("3", "c");
  model.addSelectedPerson(ticked);
  ticked->setIsClicked(std::string("1"));
  model.clearSelection();
  EXPECT_EQ(model.count(), 0);
  EXPECT_FALSE(ticked->isClicked().has_value());
}

TEST(ChatHomeRooms, WhoOpensACreatedRoom) {
  using O = ChatHomeModel::RoomOpener;
  EXPECT_EQ(ChatHomeModel::roomCreatedOpener("group", true), O::Delegate);
  EXPECT_EQ(ChatHomeModel::roomCreatedOpener("group", false), O::Delegate);
  EXPECT_EQ(ChatHomeModel::roomCreatedOpener("room", true), O::Home);
  EXPECT_EQ(ChatHomeModel::roomCreatedOpener("room", false), O::Delegate);
  EXPECT_EQ(ChatHomeModel::roomCreatedOpener("broadcast", true), O::Nobody);
}

// What each way of opening a conversation sets on its screen.
TEST(ChatHomeRooms, HowEachConversationIsOpened) {
  using O = ChatHomeModel::Opening;
  const std::string own = "wang@oa.example.cn/mobile";
  EXPECT_EQ(ChatHomeModel::singleChat("li", own, 7, false),
            (O{.toJID = "li@oa.example.cn/mobile", .chatType = "single", .currentlyUser = "wang", .allUnreadCount = 7}));
  // The bar's OK does not name the user on the screen.
  EXPECT_EQ(ChatHomeModel::singleChat("li", own, 7, true),
            (O{.toJID = "li@oa.example.cn/mobile", .chatType = "single", .allUnreadCount = 7}));
  // Without a session the address has neither domain nor resource.
  EXPECT_EQ(ChatHomeModel::singleChat("li", "", 0, false).toJID, "li@/");

  // A group reopened shows its own name, creator and members…
  const RoomRecord kept = team("g1", {"li", "zhao"}, "项目组", "li");
  EXPECT_EQ(ChatHomeModel::roomChat("g1@conference.oa", own, &kept, "新组", {"x"}),
            (O{.toJID = "g1@conference.oa", .chatType = "room", .currentlyUser = "wang", .groupName = "项目组",
               .creator = "li", .members = std::vector<std::string>{"li", "zhao"}}));
  // …the user as creator when it names none; a room just created shows
  // the name being created and the members of the creation.
  const RoomRecord ownerless = team("g2", {"li"}, "无主");
  EXPECT_EQ(ChatHomeModel::roomChat("g2@conference.oa", own, &ownerless, "", {}).creator, "wang");
  EXPECT_EQ(ChatHomeModel::roomChat("n@conference.oa", own, nullptr, "李二、赵三", {"li", "zhao", "wang"}),
            (O{.toJID = "n@conference.oa", .chatType = "room", .currentlyUser = "wang", .groupName = "李二、赵三",
               .creator = "wang", .members = std::vector<std::string>{"li", "zhao", "wang"}}));
}

class ChatHomeTimes : public ::testing::Test {
 protected:
  void SetUp() override { platform::dates::setTimeZone("Asia/Shanghai"); }
  void TearDown() override { platform::dates::setTimeZone(""); }
};

TEST_F(ChatHomeTimes, ShortTextsAtAFixedNow) {
  // Sunday 2026-03-08 09:30 local time.
  const double now = platform::dates::makeDate(2026, 3, 8, 9, 30, 0);
  struct Case {
    std::string time, text;
  };
  const Case cases[] = {
      {"2026-03-08 09:20:00", " 09:20"},
      {"2026-03-08 00:00:01", " 00:00"},
      // Saturday to Sunday: the weekday step is −6.
      {"2026-03-07 23:59:00", localizedString("Yesterday")},
      {"2026-03-05 10:00:00", localizedString("Thursday")},
      {"2026-03-03 09:31:00", localizedString("Tuesday")},
      {"2026-03-02 09:30:00", "26-03-02"},
      {"2026-03-08 09:30:00", "26-03-08"},
      {"2026-03-09 08:00:00", "26-03-09"},
      {"yesterday", "sterday"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChatHomeModel::intervalSinceNow(c.time, now), c.text) << c.time;
  // Monday after Sunday.
  const double monday = platform::dates::makeDate(2026, 3, 9, 8, 0, 0);
  EXPECT_EQ(ChatHomeModel::intervalSinceNow("2026-03-08 22:00:00", monday), localizedString("Yesterday"));
}

// The recent list's cells and the chat home give one text for one time, in
// the user's language. (The cells had a copy of the rule that showed the
// string table's keys: "Yesterday", "Thursday" in Chinese too.)
TEST_F(ChatHomeTimes, TheRecentListAndTheChatHomeAgreeInEveryLanguage) {
  const double now = platform::dates::makeDate(2026, 3, 8, 9, 30, 0);
  struct Case {
    const char *language, *time, *text;
  } cases[] = {
      {"en", "2026-03-07 23:59:00", "Yesterday"}, {"en", "2026-03-05 10:00:00", "Thu"},
      {"zh-Hans", "2026-03-07 23:59:00", "昨天"}, {"zh-Hans", "2026-03-05 10:00:00", "四"},
      {"zh-Hans", "2026-03-08 09:20:00", " 09:20"}, {"zh-Hans", "2026-03-02 09:30:00", "26-03-02"},
      {"zh-Hans", "yesterday", "sterday"},
  };
  const std::string before = platform::preferredLanguage();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.time);
    platform::setPreferredLanguage(c.language);
    EXPECT_EQ(ChatHomeModel::intervalSinceNow(c.time, now), c.text);
    EXPECT_EQ(RecentChats::intervalSinceNow(c.time, now), c.text);
  }
  platform::setPreferredLanguage(before);
}

}  // namespace
}  // namespace nimbra::im
