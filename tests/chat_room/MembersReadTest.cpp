// An all-staff room's page: its members' directory records are read off
// the main thread, in the members' order, and the grid shows them as they
// come; the grid has views for the pages near the one shown only. The
// directory is counted: every read made on the main thread (it asks for
// the database at every read, on the thread that reads).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "chat/room/GroupInfoViewController.h"
#include "chat/room/models/RoomInfoModel.h"
#include "platform/ui/Label.h"
#include "tests/chat_room/RoomFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using chat::GroupInfoViewController;
using chat::MemberGrid;
using chat::RoomInfoModel;
using V = std::vector<std::string>;

// Colleagues beside the fixture's people: with "li" and the user, a room
// of 3,000.
constexpr int kStaff = 2998;

std::string staff(int i) { return "staff" + std::to_string(i); }

class MembersRead : public OnlineRoomFixture {
 protected:
  void SetUp() override {
    OnlineRoomFixture::SetUp();
    const std::string path = QuelorDBUtils::contactsSqlitePath();
    QuelorDBUtils::setDatabaseProvider([queue = directory, path, count = mainThreadReads_] {
      if (platform::isMainThread()) ++*count;
      return DirectoryDatabase{queue, path, "oa.example.cn_"};
    });
  }
  // The directory holds the fixture's people and the colleagues `knows`
  // says yes to, named "同事<i>".
  void directoryKnows(const std::function<bool(int)>& knows) {
    platform::Value people = platform::Value::array();
    int id = 0;
    for (const char* login : {"wang", "li", "zhao", "sun"})
      people.push_back(platform::Value{{"ID", ++id}, {"Name", login}, {"loginid", login}});
    for (int i = 0; i < kStaff; ++i)
      if (knows(i)) people.push_back(platform::Value{{"ID", ++id}, {"Name", "同事" + std::to_string(i)}, {"loginid", staff(i)}});
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(platform::Value{{"timestamp", "3"}, {"data", people}}));
  }
  // "r1" with "li", the user and every colleague, as the chat server lists it.
  V listAllStaff() {
    V members{"li", "wang"};
    std::string users = "<user loginid='li'/><user loginid='wang'/>";
    for (int i = 0; i < kStaff; ++i) {
      members.push_back(staff(i));
      users += "<user loginid='" + staff(i) + "'/>";
    }
    listRooms("<room id='r1' name='全员|||li' type='room' jointime='1765591200'><users>" + users + "</users></room>");
    return members;
  }
  // The logins the directory knows of `members`, the user first.
  static V expectedTiles(const std::function<bool(int)>& knows) {
    V tiles{"wang", "li"};
    for (int i = 0; i < kStaff; ++i)
      if (knows(i)) tiles.push_back(staff(i));
    return tiles;
  }
  static V loginsOf(const std::vector<platform::Value>& records) {
    V ids;
    for (const auto& r : records) ids.push_back(platform::stringOf(r, "loginid"));
    return ids;
  }
  int mainThreadReads() const { return *mainThreadReads_; }
  void countAgain() { *mainThreadReads_ = 0; }

  struct Knowing {
    const char* what;
    std::function<bool(int)> knows;
  };
  static std::vector<Knowing> knowings() {
    return {{"the directory knows every member", [](int) { return true; }},
            {"it knows none of them but the last", [](int i) { return i == kStaff - 1; }},
            {"it knows every other one", [](int i) { return i % 2 == 0; }}};
  }

 private:
  std::shared_ptr<std::atomic<int>> mainThreadReads_ = std::make_shared<std::atomic<int>>(0);
};

// Setting the room, as the page does when it opens, read every member on
// the main thread: 2.4 s for 100,000.
TEST_F(MembersRead, ALargeRoomsRecordsAreReadOffTheMainThreadInTheMembersOrder) {
  const V members = listAllStaff();
  for (const Knowing& k : knowings()) {
    SCOPED_TRACE(k.what);
    directoryKnows(k.knows);
    const V tiles = expectedTiles(k.knows);
    RoomInfoModel model(chat);
    countAgain();
    model.setRoom({"r1", "全员", "room", "li", members});
    EXPECT_EQ(mainThreadReads(), 0) << "directory reads on the main thread";
    ASSERT_TRUE(waitFor([&] { return model.records().size() >= tiles.size(); }));
    settle();
    EXPECT_EQ(loginsOf(model.records()), tiles);
    EXPECT_EQ(model.grid().records(), tiles.size());
    EXPECT_EQ(model.directoryReads(), members.size());
    EXPECT_EQ(mainThreadReads(), 0);
  }
}

// What the page hears while a read runs, and a read that is no longer
// wanted: another room set before it ended, or the model gone.
class ReadListener : public RoomInfoModel::Host {
 public:
  explicit ReadListener(RoomInfoModel& model) : model_(model) {}
  void roomChangeEnded() override {}
  void roomDeparted() override {}
  void membersRead() override {
    heard.push_back(model_.records().size());
    readingAtLast = model_.reading();
  }
  std::vector<size_t> heard;
  bool readingAtLast = true;

 private:
  RoomInfoModel& model_;
};

TEST_F(MembersRead, TheGridGrowsAsTheReadsLandAndAReadNoLongerWantedLandsNowhere) {
  const V members = listAllStaff();
  directoryKnows([](int) { return true; });
  RoomInfoModel model(chat);
  auto listener = std::make_shared<ReadListener>(model);
  model.setHost(listener);

  // The page's first look, then a second room before the first read has
  // landed: only the second room's members ever show.
  model.setRoom({"r1", "全员", "room", "li", members});
  EXPECT_TRUE(model.reading());
  EXPECT_TRUE(model.records().empty()) << "nothing is shown before it is read";
  V small(members.begin(), members.begin() + 2 * static_cast<long>(RoomInfoModel::kReadAtOnce));
  std::reverse(small.begin() + 2, small.end());
  model.setRoom({"r1", "全员", "room", "li", small});
  ASSERT_TRUE(waitFor([&] { return !model.reading(); }));
  ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10)));
  settle();
  V tiles{"wang", "li"};
  for (auto it = small.begin() + 2; it != small.end(); ++it) tiles.push_back(*it);
  EXPECT_EQ(loginsOf(model.records()), tiles);
  ASSERT_FALSE(listener->heard.empty());
  EXPECT_FALSE(listener->readingAtLast);
  EXPECT_EQ(listener->heard.back(), tiles.size());
  EXPECT_TRUE(std::is_sorted(listener->heard.begin(), listener->heard.end())) << "the grid only grows";

  // A model let go while its read runs: nothing lands on it.
  {
    RoomInfoModel gone(chat);
    gone.setRoom({"r1", "全员", "room", "li", members});
    EXPECT_TRUE(gone.reading());
  }
  ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10)));
  settle();

  // A member added while the read runs: the grid ends with him, once.
  model.setRoom({"r1", "全员", "room", "li", members});
  model.addMembers({"sun"});
  ASSERT_TRUE(waitFor([&] { return !model.reading(); }));
  settle();
  const V shown = loginsOf(model.records());
  ASSERT_EQ(shown.size(), members.size() + 1);
  EXPECT_EQ(shown.back(), "sun");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "sun"), 1);
}

class MembersPage : public MembersRead {
 protected:
  void TearDown() override {
    page.reset();
    MembersRead::TearDown();
  }
  // The room's page pushed, as the drawer button pushes it.
  void open(const V& members) {
    conversation = screen();
    conversation->setToJID(ChatScreenFixture::room("r1"));
    conversation->setChatType("room");
    conversation->setGroupName("全员");
    push(conversation);
    page = std::make_shared<GroupInfoViewController>(chat);
    page->setConversation(conversation->conversation());
    page->setGroupName("全员");
    page->setCreator("li");
    page->setMembersArr(members);
    page->setMessageVC(std::weak_ptr<chat::ConversationPageHost>(conversation));
    stack->pushViewController(page, false);
    window->layoutIfNeeded();
  }
  // The pages of the grid that have views.
  size_t pagesWithViews() { return page->grid()->scroller()->subviews().size(); }
  // The names the grid's tiles show, on the pages that have views.
  V namesShown() {
    V names;
    for (const auto& p : page->grid()->scroller()->subviews())
      for (const auto& v : p->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::Label>(v); label && !label->text().empty())
          names.push_back(label->text());
    return names;
  }

  MessageView::Ptr conversation;
  std::shared_ptr<GroupInfoViewController> page;
};

// The page's opening read every member on the main thread and laid every
// grid page out (273 pages of 11 tiles for 3,000 members, 9,091 for
// 100,000), each tile asking for its avatar.
TEST_F(MembersPage, OpensWithoutReadingOnTheMainThreadAndShowsThePagesNearTheOneShown) {
  const V members = listAllStaff();
  directoryKnows([](int) { return true; });
  countAgain();
  open(members);
  EXPECT_EQ(mainThreadReads(), 0) << "directory reads on the main thread";
  EXPECT_LE(pagesWithViews(), 2u);
  ASSERT_TRUE(waitFor([&] { return page->model().records().size() == members.size(); }));
  settle();
  EXPECT_EQ(mainThreadReads(), 0);
  // 3,000 records, 11 a page.
  ASSERT_TRUE(page->grid()->indicator());
  EXPECT_EQ(page->grid()->indicator()->numberOfPages(), 273);
  EXPECT_LE(pagesWithViews(), 2u);
  V firstPage{"wang", "li"};
  for (int i = 0; i < 9; ++i) firstPage.push_back("同事" + std::to_string(i));
  V shown = namesShown();
  ASSERT_GE(shown.size(), firstPage.size());
  EXPECT_EQ(V(shown.begin(), shown.begin() + static_cast<long>(firstPage.size())), firstPage);

  // Swiped far: the pages there get views, those left behind go.
  auto scroller = page->grid()->scroller();
  const double width = scroller->bounds().width();
  scroller->setContentOffset({200 * width, 0});
  page->grid()->scrollViewDidScroll(*scroller);
  EXPECT_EQ(page->grid()->indicator()->currentPage(), 200);
  EXPECT_LE(pagesWithViews(), 3u);
  shown = namesShown();
  // Page 200 holds records 2200 to 2210: colleagues 2198 to 2208.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "同事2198"), shown.end());
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "同事0"), shown.end());
  EXPECT_TRUE(page->grid()->button(2200));
  EXPECT_FALSE(page->grid()->button(0));
}

}  // namespace
}  // namespace nimbra::test
