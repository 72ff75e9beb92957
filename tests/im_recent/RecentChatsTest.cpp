// The chat home's recent-chat and room tables over real "Lately" stores:
// what a row shows, what a tap opens, and the search by name or pinyin.
#include <gtest/gtest.h>

#include <atomic>

#include "im/home/ChatHomeTables.h"
#include "directory/BrowserData.h"
#include "im/home/GroupImageView.h"
#include "im/home/RecentChats.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "tests/im_recent/RecentFixture.h"
#include "widgets/ServerImage.h"
#include "tests/support/EngineParts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using im::ChatHomeTables;
using im::RecentChats;
using platform::IndexPath;
using platform::Rect;

class RecentTablesTest : public RecentFixture {
 protected:
  void SetUp() override {
    RecentFixture::SetUp();
    if (HasFatalFailure()) return;
    host->home = platform::NavigationController::withRoot(std::make_shared<platform::ViewController>());
    tables = ChatHomeTables::attach(latelyTable, groupTable, searchBar, host, chat);
  }
  void TearDown() override {
    ServerImageManager::shared().clearMemory();
    RecentFixture::TearDown();
  }

  platform::TableViewCell::Ptr recentCell(int row) { return tables->cellForRow(*latelyTable, IndexPath(row, 0)); }
  static std::string text(const platform::TableViewCell::Ptr& cell, int tag) {
    auto label = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(tag));
    return label ? label->text() : "<none>";
  }
  static std::shared_ptr<platform::ImageView> avatar(const platform::TableViewCell::Ptr& cell) {
    return std::dynamic_pointer_cast<platform::ImageView>(cell->contentView()->viewWithTag(ChatHomeTables::kAvatarTag));
  }
  static std::vector<std::string> names(const im::RecentRows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.name);
    return out;
  }

  platform::TableView::Ptr latelyTable = std::make_shared<platform::TableView>(Rect(0, 0, 320, 400));
  platform::TableView::Ptr groupTable = std::make_shared<platform::TableView>(Rect(0, 0, 320, 400));
  std::shared_ptr<platform::SearchBar> searchBar = std::make_shared<platform::SearchBar>();
  std::shared_ptr<RecordingChatHomeHost> host = std::make_shared<RecordingChatHomeHost>();
  ChatHomeTables::Ptr tables;
};

TEST(RecentChatsTexts, UnreadBadgeByCount) {
  struct Case {
    const char* stored;
    std::optional<im::UnreadBadge> badge;
  } cases[] = {
      {"", std::nullopt},
      {"0", std::nullopt},
      {"x", std::nullopt},
      {"1", im::UnreadBadge{"1", 400}},
      {"99", im::UnreadBadge{"99", 400}},
      {"100", im::UnreadBadge{"99+", 500}},
      {"2500", im::UnreadBadge{"99+", 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // The count as the store reads its text.
    EXPECT_EQ(RecentChats::badge(im::unreadCountOf(c.stored)), c.badge);
  }
}

TEST(RecentChatsTexts, TimeTextSeenFromASunday) {
  // 2026-12-13 is a Sunday; the text is read in the device's zone.
  platform::dates::setTimeZone("Asia/Shanghai");
  const double now = platform::dates::makeDate(2026, 12, 13, 15, 0, 0);
  // Words through the string table, as the chat home shows them.
  struct Case {
    const char* time;
    std::string shown;
  } cases[] = {
      {"2026-12-13 09:05:00", " 09:05"},
      {"2026-12-12 23:59:00", platform::localizedString("Yesterday")},  // Saturday before Sunday: the week wraps
      {"2026-12-10 10:00:00", platform::localizedString("Thursday")},
      {"2026-12-08 15:00:01", platform::localizedString("Tuesday")},    // just under five days
      {"2026-12-07 10:00:00", "26-12-07"},   // more than five days
      {"2026-12-13 15:00:00", "26-12-13"},   // no time has passed
      {"2026-12-14 08:00:00", "26-12-14"},   // a time to come
      {"later", "ter"},                      // not a time: the chat home's cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(RecentChats::intervalSinceNow(c.time, now), c.shown);
  }
  platform::dates::setTimeZone("");
}

TEST_F(RecentTablesTest, CellsShowNameMessageBadgeAndAvatar) {
  struct Case {
    const char* what;
    im::LatelyRow row;
    const char* message;
    const char* badge;  // "" none
    int badgeTag;
    im::RecentAvatar avatar;
  } cases[] = {
      {"no count", row("li", "李二", "single", "", "2026-01-01 10:00:00", "see you"), "see you", "", 0,
       im::RecentAvatar::Person},
      {"zero", row("li", "李二", "single", "0", "2026-01-01 10:00:00"), "hi", "", 0, im::RecentAvatar::Person},
      {"one", row("li", "李二", "single", "1", "2026-01-01 10:00:00"), "hi", "1", 400, im::RecentAvatar::Person},
      {"99", row("li", "李二", "single", "99", "2026-01-01 10:00:00"), "hi", "99", 400, im::RecentAvatar::Person},
      {"100", row("li", "李二", "single", "100", "2026-01-01 10:00:00"), "hi", "99+", 500,
       im::RecentAvatar::Person},
      {"room", row("r1", "Sales", "room", "3", "2026-01-01 10:00:00", "ok", "Wang", "li,zhao,qian"), "Wang: ok",
       "3", 400, im::RecentAvatar::Composite},
      {"room, no message", row("r1", "Sales", "room", "0", "2026-01-01 10:00:00", "", "Wang", "li,zhao"), "", "",
       0, im::RecentAvatar::Composite},
      {"broadcast", row("广播", "广播", "广播", "0", "2026-01-01 10:00:00", "closed", "李二"), "李二: closed", "", 0,
       im::RecentAvatar::Broadcast},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    im::EngineParts::recents(*chat).latelyArr = {c.row};
    auto cell = recentCell(0);
    EXPECT_EQ(text(cell, ChatHomeTables::kNameTag), c.row.name);
    EXPECT_EQ(text(cell, ChatHomeTables::kMessageTag), c.message);
    EXPECT_EQ(text(cell, ChatHomeTables::kTimeTag), "26-01-01");
    auto numbered = std::dynamic_pointer_cast<platform::BadgeView>(cell->contentView()->viewWithTag(400));
    auto many = std::dynamic_pointer_cast<platform::BadgeView>(cell->contentView()->viewWithTag(500));
    if (c.badgeTag == 0) {
      EXPECT_FALSE(numbered);
      EXPECT_FALSE(many);
    } else {
      auto badge = c.badgeTag == 400 ? numbered : many;
      ASSERT_TRUE(badge);
      EXPECT_EQ(badge->text(), c.badge);
      // Centred on the avatar's top-right corner.
      EXPECT_DOUBLE_EQ(badge->center().x, 52.5);
      EXPECT_DOUBLE_EQ(badge->center().y, 10);
      EXPECT_FALSE(c.badgeTag == 400 ? many : numbered) << "a reused cell kept the other badge";
    }
    auto face = avatar(cell);
    switch (c.avatar) {
      case im::RecentAvatar::Person:
        EXPECT_TRUE(face->subviews().empty());
        EXPECT_DOUBLE_EQ(face->layer().cornerRadius, 21.25);
        break;
      case im::RecentAvatar::Composite:
        ASSERT_EQ(face->subviews().size(), 1u);
        EXPECT_EQ(face->subviews()[0]->className(), "GroupImageView");
        EXPECT_FALSE(face->image());
        EXPECT_DOUBLE_EQ(face->layer().cornerRadius, 0);
        break;
      case im::RecentAvatar::Broadcast:
        EXPECT_TRUE(face->subviews().empty());
        EXPECT_EQ(face->image(), platform::Image::named(ChatHomeTables::kBroadcastImage));
        EXPECT_TRUE(face->image());
        break;
    }
  }
}

TEST_F(RecentTablesTest, APersonOutsideTheDirectoryShowsTheBundlePictureWithoutARequest) {
  im::EngineParts::recents(*chat).latelyArr = {row("nobody", "Nobody", "single", "0", "2026-01-01 10:00:00")};
  auto face = avatar(recentCell(0));
  EXPECT_EQ(face->image(), platform::Image::named(kDefaultAvatarImage));
  EXPECT_EQ(ServerImageManager::shared().loadingCount(), 0u);
  // The same for a colleague the directory knows without a picture.
  im::EngineParts::recents(*chat).latelyArr = {row("zhao", "赵三", "single", "0", "2026-01-01 10:00:00")};
  EXPECT_EQ(avatar(recentCell(0))->image(), platform::Image::named(kDefaultAvatarImage));
  EXPECT_EQ(ServerImageManager::shared().loadingCount(), 0u);
  // A colleague with a picture asks for it.
  im::EngineParts::recents(*chat).latelyArr = {row("li", "李二", "single", "0", "2026-01-01 10:00:00")};
  auto shown = recentCell(0);  // the load lives as long as its view
  EXPECT_EQ(ServerImageManager::shared().loadingCount(), 1u);
}

TEST_F(RecentTablesTest, AReusedCellCallsOffThePictureOfItsLastPerson) {
  // The table hands the person's cell out again for a room and then for
  // the broadcast row while the person's picture is still on its way: the
  // download nobody waits for any more ends, so it can never land over the
  // faces or the broadcast picture.
  for (const auto& next : {row("r1", "Sales", "room", "0", "2026-01-01 10:00:00", "ok", "Wang", "zhao,nobody"),
                           row("广播", "广播", "广播", "0", "2026-01-01 10:00:00")}) {
    SCOPED_TRACE(next.chatType);
    im::EngineParts::recents(*chat).latelyArr = {row("li", "李二", "single", "0", "2026-01-01 10:00:00")};
    latelyTable->reloadData();
    auto first = latelyTable->cellForRow(IndexPath(0, 0));
    ASSERT_TRUE(first);
    ASSERT_EQ(ServerImageManager::shared().loadingCount(), 1u);
    im::EngineParts::recents(*chat).latelyArr = {next};
    latelyTable->reloadData();
    auto again = latelyTable->cellForRow(IndexPath(0, 0));
    ASSERT_EQ(again, first) << "the table did not reuse the cell";
    EXPECT_EQ(ServerImageManager::shared().loadingCount(), 0u);
  }
}

TEST_F(RecentTablesTest, TheLastRowsSeparatorStartsAtTheEdge) {
  store(row("li", "李二", "single", "0", "2026-01-01 10:00:00"));
  store(row("zhao", "赵三", "single", "0", "2026-01-02 10:00:00"));
  store(row("qian", "钱四", "single", "0", "2026-01-03 10:00:00"));
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    auto line = recentCell(r)->contentView()->viewWithTag(ChatHomeTables::kSeparatorTag);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->frame(), Rect(r == 2 ? 0 : 10, 62, 320, 0.5));
  }
  EXPECT_EQ(tables->heightForRow(*latelyTable, IndexPath(0, 0)), 62.5);
  EXPECT_FALSE(tables->canEditRow(*latelyTable, IndexPath(0, 0)));
}

TEST_F(RecentTablesTest, OpeningARecentChat) {
  struct Case {
    const char* what;
    im::LatelyRow row;
    std::vector<std::string> storedAfter;  // empty: the store is not written
    const char* jid;
    std::optional<std::string> groupName, creator;
    std::optional<std::vector<std::string>> members;
  } cases[] = {
      {"unread single", row("li", "李二", "single", "4", "2026-01-01 10:00:00"), {"li|0"},
       "li@oa.example.cn/mobile", std::nullopt, std::nullopt, std::nullopt},
      {"read single", row("li", "李二", "single", "0", "2026-01-01 10:00:00"), {}, "li@oa.example.cn/mobile",
       std::nullopt, std::nullopt, std::nullopt},
      {"broadcast", row("广播", "广播", "广播", "0", "2026-01-01 10:00:00"), {}, "广播@oa.example.cn/mobile",
       std::nullopt, std::nullopt, std::nullopt},
      {"room", row("r1", "Sales", "room", "2", "2026-01-01 10:00:00", "ok", "Wang", "li,zhao"), {"r1|0"},
       "r1@conference.oa.example.cn", "Sales", "li", std::vector<std::string>{"li", "zhao"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)platform::fs::remove(latelyPath());
    conversations.clear();
    im::EngineParts::recents(*chat).latelyArr = {c.row};
    host->unread = 7;
    tables->didSelectRow(*latelyTable, IndexPath(0, 0));
    EXPECT_EQ(stored(), c.storedAfter);
    ASSERT_EQ(conversations.size(), 1u);
    auto& screen = *conversations[0];
    EXPECT_EQ(screen.toJID, c.jid);
    EXPECT_EQ(screen.chatType, c.row.chatType);
    EXPECT_EQ(screen.groupName, c.groupName);
    EXPECT_EQ(screen.creator, c.creator);
    EXPECT_EQ(screen.members, c.members);
    EXPECT_EQ(screen.currentlyUser, "wang");
    EXPECT_EQ(screen.isRegister, false);
    EXPECT_EQ(screen.allUnreadCount, 7);
    EXPECT_EQ(host->messageVC, conversations[0]);
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(host->home);
    EXPECT_EQ(navigation->topViewController(), conversations[0]);
    navigation->popToRootViewController(false);
  }
}

TEST_F(RecentTablesTest, RowsThatOpenNothing) {
  store(row("li", "李二", "single", "4", "2026-01-01 10:00:00"));
  // The selection bar is up: the row is only deselected.
  host->selecting = true;
  latelyTable->reloadData();
  latelyTable->selectRow(IndexPath(0, 0), false);
  tables->didSelectRow(*latelyTable, IndexPath(0, 0));
  EXPECT_FALSE(latelyTable->indexPathForSelectedRow());
  EXPECT_TRUE(conversations.empty());
  EXPECT_EQ(stored(), std::vector<std::string>{"li|4"});
  // A row beyond the list (it changed between display and tap).
  host->selecting = false;
  tables->didSelectRow(*latelyTable, IndexPath(1, 0));
  EXPECT_TRUE(conversations.empty());
  EXPECT_EQ(stored(), std::vector<std::string>{"li|4"});
  tables->didSelectRow(*groupTable, IndexPath(0, 0));
  EXPECT_TRUE(conversations.empty());
}

TEST_F(RecentTablesTest, RoomTableByTheRoomChoice) {
  im::RoomRecord sales{"sales", "Sales|||li", "", "group", "1", "li", {"li", "zhao"}};
  im::RoomRecord team{"team", "Team", "", "room", "1", "", {"qian"}};
  im::EngineParts::rooms(*chat).allArr = {sales, team};
  im::EngineParts::rooms(*chat).groupArr = {sales};
  im::EngineParts::rooms(*chat).teamArr = {team};
  struct Case {
    int choice;
    std::vector<std::string> names;
  } cases[] = {{0, {"Sales", "Team"}}, {1, {"Sales"}}, {2, {"Team"}}, {3, {}}, {-1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    host->roomChoice = c.choice;
    ASSERT_EQ(tables->numberOfRows(*groupTable, 0), static_cast<int>(c.names.size()));
    for (size_t r = 0; r < c.names.size(); ++r) {
      auto cell = tables->cellForRow(*groupTable, IndexPath(static_cast<int>(r), 0));
      EXPECT_EQ(text(cell, ChatHomeTables::kNameTag), c.names[r]);
      EXPECT_EQ(text(cell, ChatHomeTables::kMessageTag), "");
      EXPECT_EQ(text(cell, ChatHomeTables::kTimeTag), "");
      EXPECT_EQ(avatar(cell)->subviews().size(), 1u);
    }
  }
  // Opening: the name before "|||" and the creator after it; a name without
  // one gives both.
  store(row("sales", "Sales", "group", "5", "2026-01-01 10:00:00"));
  chat->loadLatelyPersonList();
  host->roomChoice = 0;
  tables->didSelectRow(*groupTable, IndexPath(0, 0));
  tables->didSelectRow(*groupTable, IndexPath(1, 0));
  ASSERT_EQ(conversations.size(), 2u);
  EXPECT_EQ(conversations[0]->toJID, "sales@conference.oa.example.cn");
  EXPECT_EQ(conversations[0]->chatType, "group");
  EXPECT_EQ(conversations[0]->groupName, "Sales");
  EXPECT_EQ(conversations[0]->creator, "li");
  EXPECT_EQ(conversations[0]->members, (std::vector<std::string>{"li", "zhao"}));
  EXPECT_EQ(stored(), std::vector<std::string>{"sales|0"}) << "the room's recent row is marked read";
  EXPECT_EQ(conversations[1]->groupName, "Team");
  EXPECT_EQ(conversations[1]->creator, "Team");
  EXPECT_EQ(conversations[1]->chatType, "room");
}

// The recent chats are searched as the contacts search people: the name,
// the full pinyin (with or without its blanks) and the initials, in any
// letter case.
TEST_F(RecentTablesTest, SearchByNameOrPinyin) {
  store(row("m1", "市场部", "room", "2", "2026-01-01 10:00:00"));
  store(row("li", "李二", "single", "0", "2026-01-02 10:00:00"));
  store(row("m2", "市场部", "group", "1", "2026-01-03 10:00:00"));
  store(row("kf", "开发组", "room", "0", "2026-01-04 10:00:00"));
  ASSERT_EQ(names(chat->recents().latelyArr), (std::vector<std::string>{"开发组", "市场部", "李二", "市场部"}));
  struct Case {
    const char* text;
    std::vector<std::string> loginIds;
  } cases[] = {
      {"chang", {"m1", "m2"}},          // both of the name, once each, together
      {"shichang", {"m1", "m2"}},       // the full pinyin run together, as the contacts find it
      {"shi chang", {"m1", "m2"}},      // or with its blanks
      {"Chang", {"m1", "m2"}},          // letter case ignored
      {"scb", {"m1", "m2"}},            // the initials
      {"le", {"li"}},
      {"KFZ", {"kf"}},
      {"市场", {"m1", "m2"}},
      {"i", {"m1", "m2", "li", "kf"}},  // oldest first: 市场部 was stored first
      {"kai", {"kf"}},
      {"nobody", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tables->searchBarTextDidChange(*searchBar, c.text);
    std::vector<std::string> ids;
    for (const auto& r : chat->recents().latelyArr) ids.push_back(r.loginid);
    EXPECT_EQ(ids, c.loginIds);
    EXPECT_EQ(latelyTable->numberOfRows(0), static_cast<int>(c.loginIds.size()));
  }
  // Cleared: the full list again, newest first.
  tables->searchBarTextDidChange(*searchBar, "");
  EXPECT_EQ(names(chat->recents().latelyArr), (std::vector<std::string>{"开发组", "市场部", "李二", "市场部"}));
}

// The chat manager puts the full list back by itself when a message comes
// or a conversation is read; a search text still in the bar goes on
// filtering it, so the rows are never other than what the bar says.
TEST_F(RecentTablesTest, ASearchStaysAppliedWhenTheFullListComesBack) {
  store(row("li", "李二", "single", "0", "2026-01-02 10:00:00"));
  store(row("kf", "开发组", "room", "0", "2026-01-04 10:00:00"));
  struct Case {
    const char* text;
    std::vector<std::string> loginIds;
  } cases[] = {
      {"li", {"li"}},
      {"weisi", {}},  // a name no recent chat bears: still nothing
      {"", {"zhao", "kf", "li"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    chat->loadLatelyPersonList();
    searchBar->setText(c.text);
    tables->searchBarTextDidChange(*searchBar, c.text);
    // A message from zhao: the manager stores it and reads the whole list.
    store(row("zhao", "赵三", "single", "1", "2026-01-05 10:00:00"));
    chat->loadLatelyPersonList();
    tables->recentReloaded();
    // Searched again at the latest when the frame is over.
    platform::Clock::advance(ChatHomeTables::kSearchAgainAfter);
    std::vector<std::string> ids;
    for (const auto& r : chat->recents().latelyArr) ids.push_back(r.loginid);
    EXPECT_EQ(ids, c.loginIds);
    EXPECT_EQ(latelyTable->numberOfRows(0), static_cast<int>(c.loginIds.size()));
    EXPECT_EQ(searchBar->text(), c.text);
  }
}

// The chat home as the chat manager's listener: told of every list it
// publishes, and of every search it shows (its badge alone).
class ListeningHome : public im::MessageDelegate {
 public:
  explicit ListeningHome(std::weak_ptr<ChatHomeTables> tables) : tables_(std::move(tables)) {}
  void loadLatelyBageCount() override { ++badges; }
  void reloadLatelyListData() override {
    ++lists;
    if (auto tables = tables_.lock()) tables->recentReloaded();
  }
  // The searches shown: each tells the badge, as each list does.
  int searches() const { return badges - lists; }
  int badges = 0, lists = 0;

 private:
  std::weak_ptr<ChatHomeTables> tables_;
};

// Texts pour in while a word is typed in the search: each is counted once,
// the search goes on filtering, and it filters what the chat manager holds.
// A burst within one frame is searched again once, when the frame is over
// (it was searched again for every text), and nothing reads the file's
// notes of received messages again (every text read them all back, up to
// 50,000, after waiting for the writer), nor does the home opened again or
// the search emptied.
TEST_F(RecentTablesTest, TextsWithASearchTypedAreSearchedOnceAFrameWithoutReadingTheNotesAgain) {
  store(row("li", "李二", "single", "0", "2026-01-02 10:00:00"));
  store(row("qian", "钱四", "single", "0", "2026-01-03 10:00:00"));
  auto home = std::make_shared<ListeningHome>(tables);
  auto listening = chat->listen(home);
  searchBar->setText("li");
  tables->searchBarTextDidChange(*searchBar, "li");
  const auto& recents = im::EngineParts::recents(*chat);
  const size_t reads = recents.notesReads();
  EXPECT_LE(reads, 1u) << "the notes are read once, for the account";
  auto text = [&](int n, const std::string& from) {
    im::ReceivedMessage message;
    message.from = from;
    message.chatType = im::kChatSingle;
    message.time = "2026-01-05 10:00:" + std::string(n < 10 ? "0" : "") + std::to_string(n % 60);
    message.text = "第" + std::to_string(n) + "条";
    message.wireId = from + "\norigin\n" + std::to_string(n);
    chat->receive(message);
  };
  auto shown = [&] {
    std::vector<std::string> ids;
    for (const auto& r : chat->recents().latelyArr) ids.push_back(r.loginid + "|" + std::to_string(r.unreadCount));
    return ids;
  };
  // The first text of a quiet while is searched again at once.
  text(0, "li");
  EXPECT_EQ(home->searches(), 2);  // the typed word, then this text
  EXPECT_EQ(shown(), std::vector<std::string>{"li|1"});
  // Forty more, from two colleagues, within the frame.
  for (int n = 1; n <= 40; ++n) text(n, n % 2 ? "li" : "zhao");
  EXPECT_EQ(home->searches(), 2) << "searched again within the frame";
  EXPECT_EQ(home->lists, 41);
  platform::Clock::advance(ChatHomeTables::kSearchAgainAfter);
  EXPECT_EQ(home->searches(), 3) << "once when the frame is over";
  EXPECT_EQ(shown(), std::vector<std::string>{"li|21"});
  EXPECT_EQ(latelyTable->numberOfRows(0), 1);
  // The same texts delivered again count nothing.
  for (int n = 0; n <= 40; ++n) text(n, n % 2 || n == 0 ? "li" : "zhao");
  platform::Clock::advance(ChatHomeTables::kSearchAgainAfter);
  EXPECT_EQ(shown(), std::vector<std::string>{"li|21"});
  EXPECT_EQ(im::EngineParts::recents(*chat).idUnreadDict["zhao"], 20);
  // The home opened again, and the search emptied: the full list, newest
  // first (zhao wrote the fortieth).
  chat->loadLatelyPersonList();
  searchBar->setText("");
  tables->searchBarTextDidChange(*searchBar, "");
  EXPECT_EQ(shown(), (std::vector<std::string>{"zhao|20", "li|21", "qian|0"}));
  EXPECT_EQ(recents.notesReads(), std::max<size_t>(reads, 1)) << "the notes were read again";
}

TEST_F(RecentTablesTest, TheSearchRefreshesTheUnreadCountsOfWhatItFinds) {
  store(row("li", "李二", "single", "3", "2026-01-02 10:00:00"));
  store(row("zhao", "赵三", "single", "1", "2026-01-03 10:00:00"));
  // Counts in memory gone stale (the store is the truth).
  im::EngineParts::recents(*chat).idUnreadDict["li"] = 9;
  im::EngineParts::recents(*chat).idUnreadDict["zhao"] = 9;
  tables->model().seachLatelyRegister("li");
  EXPECT_EQ(im::EngineParts::recents(*chat).idUnreadDict["li"], 3);
  EXPECT_EQ(im::EngineParts::recents(*chat).idUnreadDict["zhao"], 9) << "a conversation not found keeps its entry";
  // No store at all: nothing found.
  (void)platform::fs::remove(latelyPath());
  tables->model().seachLatelyRegister("li");
  EXPECT_TRUE(chat->recents().latelyArr.empty());
}

TEST_F(RecentTablesTest, TheKeyboardGoesOnSearchEndTapAndDrag) {
  tables->searchBarTextDidBeginEditing(*searchBar);
  EXPECT_TRUE(host->editing);
  tables->scrollViewWillBeginDragging(*groupTable);
  EXPECT_TRUE(host->editing) << "only the recent table's drag closes it";
  tables->scrollViewWillBeginDragging(*latelyTable);
  EXPECT_FALSE(host->editing);
  tables->searchBarTextDidBeginEditing(*searchBar);
  tables->theTableHandTap();
  EXPECT_FALSE(host->editing);
  tables->searchBarTextDidBeginEditing(*searchBar);
  tables->searchBarSearchButtonClicked(*searchBar);
  EXPECT_FALSE(host->editing);
}

// ---------------------------------------------------------------------------
// The composite avatar

TEST(GroupImageLayout, FacesByThePeopleFound) {
  const platform::Size square{42.5, 42.5};
  EXPECT_EQ(im::GroupImageView::faceSize(42.5), 19);
  struct Case {
    size_t found;
    std::vector<Rect> faces;
  } cases[] = {
      {0, {}},
      {1, {}},
      {2, {Rect(2, 11.75, 19, 19), Rect(23, 11.75, 19, 19)}},
      {3, {Rect(11.75, 2, 19, 19), Rect(23, 23, 19, 19), Rect(2, 23, 19, 19)}},
      {4, {Rect(11.75, 2, 19, 19), Rect(23, 23, 19, 19), Rect(2, 23, 19, 19), Rect(23, 23, 19, 19)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    EXPECT_EQ(im::GroupImageView::faceFrames(c.found, square), c.faces);
  }
}

TEST_F(RecentTablesTest, TheCompositeShowsOnlyPeopleTheDirectoryKnows) {
  struct Case {
    std::vector<std::string> members;
    std::vector<Rect> faces;
  } cases[] = {
      {{"li", "nobody"}, {}},
      {{"li", "nobody", "zhao"}, {Rect(2, 11.75, 19, 19), Rect(23, 11.75, 19, 19)}},
      {{"li", "zhao", "qian"}, {Rect(11.75, 2, 19, 19), Rect(23, 23, 19, 19), Rect(2, 23, 19, 19)}},
      // An all-staff room: three cells show, so three faces are made, of
      // the first three people found (not one face and one look-up per
      // member at every reload of the home's tables).
      {[] {
         std::vector<std::string> everyone;
         for (int i = 0; i < 5'000; ++i) everyone.insert(everyone.end(), {"nobody", "li", "zhao", "qian", "wang"});
         return everyone;
       }(),
       {Rect(11.75, 2, 19, 19), Rect(23, 23, 19, 19), Rect(2, 23, 19, 19)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members.size());
    auto view = im::GroupImageView::customViewWithArray(c.members, Rect(10, 10, 42.5, 42.5));
    EXPECT_EQ(view->frame(), Rect(0, 0, 42.5, 42.5));
    std::vector<Rect> faces;
    for (const auto& face : view->subviews()) {
      faces.push_back(face->frame());
      EXPECT_DOUBLE_EQ(face->layer().cornerRadius, 9.5);
    }
    ASSERT_EQ(faces.size(), c.faces.size());
    EXPECT_EQ(faces, c.faces);
  }
}

// The first login, before the directory's sync: an all-staff room whose
// members the directory knows none of but the last three. Its composite
// looked every member up on the main thread, at every reload of the home's
// tables (1.7 to 2.3 s as the list of a room of 100,000 landed).
TEST_F(RecentTablesTest, ACompositeOfMembersTheDirectoryDoesNotKnowIsLookedUpOffTheMainThread) {
  std::vector<std::string> members;
  for (int i = 0; i < 20'000; ++i) members.push_back("unknown" + std::to_string(i));
  members.insert(members.end(), {"li", "zhao", "qian"});
  auto mainThreadReads = std::make_shared<std::atomic<int>>(0);
  QuelorDBUtils::setDatabaseProvider([q = directory, p = directoryPath, mainThreadReads] {
    if (platform::isMainThread()) ++*mainThreadReads;
    return DirectoryDatabase{q, p, "oa.example.cn_"};
  });
  const std::vector<Rect> three{Rect(11.75, 2, 19, 19), Rect(23, 23, 19, 19), Rect(2, 23, 19, 19)};

  auto view = im::GroupImageView::customViewWithArray(members, Rect(10, 10, 42.5, 42.5));
  // A frame's worth of look-ups at the most.
  EXPECT_LE(*mainThreadReads, 50);
  EXPECT_TRUE(view->subviews().empty()) << "no faces before the people are found";
  ASSERT_TRUE(waitFor([&] { return !view->subviews().empty(); }));
  std::vector<Rect> faces;
  for (const auto& face : view->subviews()) faces.push_back(face->frame());
  EXPECT_EQ(faces, three);
  EXPECT_LE(*mainThreadReads, 50);

  // A row's avatar shows another room's composite before the first's
  // look-ups end (the cell reused as the list scrolls): only the second's
  // faces are ever on it.
  auto shown = std::make_shared<platform::ImageView>(Rect(10, 10, 42.5, 42.5));
  im::showComposite(shown, members);
  im::showComposite(shown, {"li", "nobody", "zhao"});
  ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10)));
  platform::MainLoop::shared().drainMain();
  ASSERT_EQ(shown->subviews().size(), 1u);
  faces.clear();
  for (const auto& face : shown->subviews()[0]->subviews()) faces.push_back(face->frame());
  EXPECT_EQ(faces, (std::vector<Rect>{Rect(2, 11.75, 19, 19), Rect(23, 11.75, 19, 19)}));
}

}  // namespace
}  // namespace nimbra::test

namespace nimbra::test {
namespace {

class UnnamedRecents : public RecentFixture {};

// A first login's chats came before its first directory sync: their rows
// kept an empty title and ": 大家好" with no writer, also after the
// directory had filled. They take their names when the directory has them.
TEST_F(UnnamedRecents, RowsStoredBeforeTheDirectoryKnewThemTakeTheirNamesOnceItDoes) {
  // Nobody known yet.
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(platform::Value{{"timestamp", "0"}, {"data", platform::Value::array()}}));
  ASSERT_TRUE(QuelorDBUtils::queryNameHrmResourceByloginid("li").empty());
  chat->receive(im::ReceivedMessage{.from = "li", .chatType = im::kChatSingle, .time = "2026-03-02 08:00:00",
                                    .text = "你好"});
  chat->receive(im::ReceivedMessage{.from = "r1", .chatType = im::kChatRoom, .sender = "zhao",
                                    .time = "2026-03-02 08:01:00", .groupName = "项目组", .creator = "li",
                                    .members = {"li", "zhao", "wang"}, .text = "大家好"});
  auto rowOf = [&](const std::string& id) {
    for (const auto& r : chat->recents().latelyArr)
      if (r.loginid == id) return r;
    return im::LatelyRow{};
  };
  EXPECT_EQ(rowOf("li").name, "");
  EXPECT_EQ(rowOf("r1").resource, "");
  EXPECT_EQ(im::RecentChats::messageLine(rowOf("r1")), "大家好") << "no writer: the text alone";

  // The directory fills: its sync says so, and the rows take the names.
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(platform::Value::parse(R"({"timestamp": "2", "data": [
      {"ID": 2, "Name": "李二", "PYName": "le", "loginid": "li", "HeaderURL": "/h/li.png"},
      {"ID": 3, "Name": "赵三", "PYName": "zs", "loginid": "zhao"}]})")));
  platform::NotificationCenter::defaultCenter().post(BrowserData::kProgressChanged, nullptr);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(rowOf("li").name, "李二");
  EXPECT_EQ(rowOf("li").messagerurl, "/h/li.png");
  EXPECT_EQ(rowOf("r1").resource, "赵三");
  EXPECT_EQ(im::RecentChats::messageLine(rowOf("r1")), "赵三: 大家好");
  EXPECT_EQ(rowOf("r1").name, "项目组");
  // As a chat manager of the next start reads them.
  auto next = std::make_shared<im::MessageData>();
  next->loadLatelyPersonList();
  EXPECT_EQ(next->recents().latelyArr, chat->recents().latelyArr);
}

}  // namespace
}  // namespace nimbra::test
