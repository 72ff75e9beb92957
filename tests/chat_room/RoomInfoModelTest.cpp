// A room's information page without a window: the rights per kind, the
// members and their grid, delete mode, member changes with the engine's
// completions and reasons, clearing the record, the notification switch,
// quitting and dissolving, renaming. The engine is real; its stream is the
// recording sink, its stores real files, its clock virtual.
#include <gtest/gtest.h>

#include <functional>

#include "chat/room/models/RoomInfoModel.h"
#include "im/ChatNamespace.h"
#include "im/ConversationSettings.h"
#include "im/MessageBody.h"
#include "im/MessageDelegate.h"
#include "im/home/ApplicationNotifier.h"
#include "core/Registry.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "tests/chat_room/RoomFixture.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using chat::Departure;
using chat::GridShape;
using chat::RoomInfoModel;
using chat::RoomRights;
using platform::Stanza;
using V = std::vector<std::string>;

// The room's page as its model and the engine see it: what the engine
// says of the room goes to the model, and the ends of the model's requests
// are recorded ("ended", with the failure taken, or "departed").
class ModelListener : public im::RoomWatcher, public RoomInfoModel::Host {
 public:
  explicit ModelListener(RoomInfoModel& model) : model_(model) {}
  void roomChanged() override { model_.roomChanged(); }
  void roomFilesArrived(const std::vector<im::RoomFile>& files) override { model_.filesArrived(files); }
  void roomChangeEnded() override {
    auto failure = model_.takeFailure();
    calls.push_back(failure ? "failed" : "ended");
    if (failure) failures.push_back(*failure);
  }
  void roomDeparted() override { calls.push_back("departed"); }
  V calls, failures;

 private:
  RoomInfoModel& model_;
};

class RoomModelTest : public OnlineRoomFixture {
 protected:
  V memberLogins() {
    V ids;
    for (const auto& r : model.records()) ids.push_back(platform::stringOf(r, "loginid"));
    return ids;
  }
  // The room's own departure, or another occupant's.
  Stanza unavailable(const std::string& roomId, const std::string& nickname, bool own) {
    Stanza p("presence");
    p.setAttribute("type", "unavailable");
    p.setAttribute("from", roomId + "@conference." + kHost + "/" + nickname);
    xmlNodePtr x = p.addChild("x", "http://jabber.org/protocol/muc#user");
    Stanza::setAttributeOf(p.addChild("item", {}, x), "role", "none");
    if (own) Stanza::setAttributeOf(p.addChild("status", {}, x), "code", "110");
    return p;
  }

  // The model's room, its page's listener watching it as the page does.
  void setRoom(RoomInfoModel::Room room) {
    model.setRoom(std::move(room));
    if (listener) {
      model.setHost(listener);
      watching = chat->watchRoom(model.room().roomId, listener);
    }
  }

  RoomInfoModel model{nullptr};
  std::shared_ptr<ModelListener> listener;
  platform::Subscription watching;
};

// Built after the fixture made the engine.
class RoomModel : public RoomModelTest {
 protected:
  void SetUp() override {
    RoomModelTest::SetUp();
    model = RoomInfoModel(chat);
    listener = std::make_shared<ModelListener>(model);
  }
};

TEST(RoomRightsTable, ByKindAndCreator) {
  struct Case {
    const char* type;
    bool creator;
    const char* title;
    GridShape grid;
    bool rename;
    const char* button;
    const char* confirm;
    Departure departure;
  };
  const Case cases[] = {
      {"group", true, "Groups Discussion Info", {10, true, true}, true, "The dissolution of the discussion group",
       "Upon dissolution, will no longer receive this discussion group chat message", Departure::Dissolve},
      {"group", false, "Groups Discussion Info", {12, false, false}, false, "Exit the discussion group",
       "After exit, will no longer receive this discussion group chat message", Departure::Quit},
      {"room", true, "Discussion Info", {11, true, false}, true, "Exit the discussion",
       "After exit, will no longer receive this discussion group chat message", Departure::Quit},
      {"room", false, "Discussion Info", {11, true, false}, true, "Exit the discussion",
       "After exit, will no longer receive this discussion group chat message", Departure::Quit},
      {"single", true, "", {0, false, false}, false, "", "", Departure::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.creator ? " creator" : " member"));
    const RoomRights r = chat::rightsOf(c.type, c.creator);
    EXPECT_EQ(r.titleKey, c.title);
    EXPECT_EQ(r.grid, c.grid);
    EXPECT_EQ(r.canRename, c.rename);
    EXPECT_EQ(r.buttonKey, c.button);
    EXPECT_EQ(r.confirmKey, c.confirm);
    EXPECT_EQ(r.departure, c.departure);
  }
}

TEST_F(RoomModel, TheUserIsListedFirstAndOnceAndOnlyKnownPeopleGetTiles) {
  struct Case {
    V members;
    V tiles;
    V kept;
  };
  const Case cases[] = {
      {{"li", "wang", "zhao", "wang"}, {"wang", "li", "zhao"}, {"wang", "li", "zhao"}},
      {{"li", "zhao"}, {"wang", "li", "zhao"}, {"wang", "li", "zhao"}},
      // A member the directory does not know has no tile but stays a member.
      {{"li", "ghost"}, {"wang", "li"}, {"wang", "li", "ghost"}},
  };
  for (const Case& c : cases) {
    auto room = roomR1();
    room.members = c.members;
    setRoom(room);
    EXPECT_EQ(memberLogins(), c.tiles);
    EXPECT_EQ(model.room().members, c.kept);
    EXPECT_EQ(model.grid().records(), c.tiles.size());
  }
}

// An all-staff room: every room list (each login brings one) used to look
// every member up in the directory again on the main thread, 100,000
// queries for a room of 100,000. A list reads only the members new to the
// page; one that changes none reads nothing.
TEST_F(RoomModel, ARoomListLooksUpOnlyTheMembersNewToThePage) {
  constexpr int kMembers = 3000;
  V members{"wang", "li", "zhao"};
  for (int i = 0; i < kMembers - 3; ++i) members.push_back("staff" + std::to_string(i));
  auto listed = [&](const V& ids) {
    std::string users;
    for (const auto& id : ids) users += "<user loginid='" + id + "'/>";
    listRooms("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'><users>" + users + "</users></room>");
  };
  listed(members);
  auto room = roomR1();
  room.members = members;
  setRoom(room);
  // A room this large is read off the main thread.
  ASSERT_TRUE(waitFor([&] { return !model.reading(); }));
  EXPECT_EQ(model.directoryReads(), static_cast<size_t>(kMembers)) << "the page's first look";
  ASSERT_EQ(memberLogins(), (V{"wang", "li", "zhao"}));

  struct Case {
    const char* what;
    V added, removed;
    size_t reads;
    V tiles;
  };
  const Case cases[] = {
      {"the same list again", {}, {}, 0, {"wang", "li", "zhao"}},
      {"a colleague the directory knows joins", {"sun"}, {}, 1, {"wang", "li", "zhao", "sun"}},
      {"a colleague it does not know joins", {"ghost"}, {}, 1, {"wang", "li", "zhao", "sun"}},
      {"a member leaves", {}, {"zhao"}, 0, {"wang", "li", "sun"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& id : c.added) members.push_back(id);
    for (const auto& id : c.removed) std::erase(members, id);
    listed(members);
    ASSERT_TRUE(waitFor([&] { return !model.reading(); }));
    EXPECT_EQ(model.directoryReads(), c.reads);
    EXPECT_EQ(memberLogins(), c.tiles);
    EXPECT_EQ(model.room().members.size(), members.size());
  }
}

// Every login brings a room list, and an all-staff room's members are
// 100,000: a list that changes none of them costs the open page nothing
// that grows with them (copying the record's members and comparing them
// with the grid's, once, cost 50-100 ms of one main-loop item). A list
// that changes them is taken whole, once.
TEST_F(RoomModel, AnUnchangedRoomListCostsThePageNothingThatGrowsWithTheMembers) {
  constexpr int kMembers = 3000;
  V members{"li", "wang", "zhao"};
  for (int i = 0; i < kMembers - 3; ++i) members.push_back("staff" + std::to_string(i));
  auto listed = [&](const V& ids, const std::string& name = "项目组") {
    std::string users;
    for (const auto& id : ids) users += "<user loginid='" + id + "'/>";
    listRooms("<room id='r1' name='" + name + "|||li' type='room' jointime='1765591200'><users>" + users +
              "</users></room>");
  };
  listed(members);
  auto room = roomR1();
  room.members = members;
  setRoom(room);
  struct Case {
    const char* what;
    V added, removed;
    std::string name;
    size_t taken;
    bool afterLogout = false;  // the engine forgot the account's rooms first
  };
  const Case cases[] = {
      {"the same list again", {}, {}, "项目组", 0},
      {"the same list, another login", {}, {}, "项目组", 0},
      {"the room renamed, its members as they were", {}, {}, "新名字", 0},
      {"a colleague joins", {"sun"}, {}, "新名字", kMembers + 1},
      {"the same list once more", {}, {}, "新名字", 0},
      {"a member leaves", {}, {"zhao"}, "新名字", kMembers},
      // A new version of the same members, read where the text is.
      {"the same members after a logout and a new login", {}, {}, "新名字", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& id : c.added) members.push_back(id);
    for (const auto& id : c.removed) std::erase(members, id);
    if (c.afterLogout) im::EngineParts::rooms(*chat).forgetAccount();
    listed(members, c.name);
    EXPECT_EQ(model.membersTaken(), c.taken);
    EXPECT_EQ(model.room().groupName, c.name);
    EXPECT_EQ(model.room().members.size(), members.size());
  }
  ASSERT_TRUE(waitFor([&] { return !model.reading(); }));
  EXPECT_EQ(memberLogins(), (V{"wang", "li", "sun"}));
}

TEST_F(RoomModel, TheGridFollowsTheKindAndTheHeaderItsRows) {
  struct Case {
    RoomInfoModel::Room room;
    int extra;  // colleagues beside the room's own members
    int pages;
    double header;
  };
  const Case cases[] = {
      {groupG1(), 0, 1, 140},   // wang, li + add + delete: one row
      {groupG1(), 8, 1, 310},   // 10 records: one full page
      {groupG1(), 9, 2, 310},   // 11: a second page
      {groupG2(), 10, 1, 310},  // member: 12 fit
      {groupG2(), 11, 2, 310},
      {roomR1(), 8, 1, 310},    // 11 records
      {roomR1(), 9, 2, 310},
      {roomR1(), 0, 1, 140},    // 3 records + add
  };
  for (const Case& c : cases) {
    auto room = c.room;
    for (const auto& id : colleagues(c.extra)) room.members.push_back(id);
    setRoom(room);
    SCOPED_TRACE(room.roomId + " +" + std::to_string(c.extra));
    EXPECT_EQ(model.grid().pages(), c.pages);
    EXPECT_EQ(model.headerHeight(), c.header);
    EXPECT_EQ(model.grid().indicatorShown(), c.pages > 1);
  }
}

TEST_F(RoomModel, DeleteModeTogglesAndAMemberTapClearsOnlyTheFlag) {
  setRoom(groupG1());
  EXPECT_FALSE(model.badgeShown(1));
  EXPECT_EQ(model.tapTile(chat::MemberGrid::kDeleteTag).action, RoomInfoModel::TileAction::DeleteModeToggled);
  EXPECT_TRUE(model.deleteMode());
  EXPECT_TRUE(model.badgeShown(1));
  EXPECT_FALSE(model.badgeShown(0));  // the user himself, never
  EXPECT_FALSE(model.badgeShown(chat::MemberGrid::kAddBadgeTag));

  // A member's tap opens his card; the flag goes, the badges stay.
  auto tap = model.tapTile(1);
  EXPECT_EQ(tap.action, RoomInfoModel::TileAction::OpenCard);
  EXPECT_EQ(tap.resourceId, "2");
  EXPECT_FALSE(model.deleteMode());
  EXPECT_TRUE(model.badgeShown(1));
  // The next toggle turns the mode on with no visible change, the one
  // after it hides the badges.
  model.tapTile(chat::MemberGrid::kDeleteTag);
  EXPECT_TRUE(model.deleteMode());
  EXPECT_TRUE(model.badgeShown(1));
  model.tapTile(chat::MemberGrid::kDeleteTag);
  EXPECT_FALSE(model.deleteMode());
  EXPECT_FALSE(model.badgeShown(1));
  // The add tile leaves the mode.
  model.tapTile(chat::MemberGrid::kDeleteTag);
  EXPECT_EQ(model.tapTile(chat::MemberGrid::kAddTag).action, RoomInfoModel::TileAction::AddPeople);
  EXPECT_FALSE(model.badgeShown(1));
}

TEST_F(RoomModel, ARemovalWaitsForTheServerAndTheNextRoomListCompletesIt) {
  setRoom(groupG1());
  EXPECT_FALSE(model.removeMember(0));  // the user himself
  ASSERT_TRUE(model.removeMember(1));
  EXPECT_EQ(model.waiting(), std::optional<std::string>("Participants are removed..."));
  EXPECT_EQ(model.room().members, (V{"wang"}));
  auto removals = iqsIn(std::string(kRoomAdmin) + "#removeuser");
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_FALSE(model.removeMember(1));  // one wait at a time
  // Done on the server; the room list that follows completes it.
  sink->iqs.back().reply(Stanza("iq"));
  listRooms("<room id='g1' name='周会|||wang' type='group' jointime='1765591200'>"
            "<users><user loginid='wang'/></users></room>");
  EXPECT_EQ(listener->calls, V{"ended"});
  EXPECT_FALSE(model.waiting());
  EXPECT_EQ(memberLogins(), V{"wang"});
}

TEST_F(RoomModel, ARemovalRefusedOrUnansweredEndsWithTheReasonAndTheMemberStays) {
  for (bool timeOut : {false, true}) {
    SCOPED_TRACE(timeOut ? "no answer" : "error");
    setRoom(groupG1());
    listener->calls.clear();
    ASSERT_TRUE(model.removeMember(1));
    if (timeOut) {
      platform::Clock::advance(im::ChatSession::requestTimeOut() + 1);
      platform::MainLoop::shared().drainMain();
    } else {
      sink->iqs.back().reply(platform::Error(platform::Error::Code::ServerError, "not-allowed"));
    }
    EXPECT_EQ(listener->calls, V{"failed"});
    EXPECT_FALSE(model.waiting());
    ASSERT_EQ(listener->failures.size(), 1u);
    EXPECT_FALSE(listener->failures[0].empty());
    listener->failures.clear();
    EXPECT_EQ(model.room().members, (V{"wang", "li"}));
    EXPECT_EQ(memberLogins(), (V{"wang", "li"}));
  }
}

// Two member changes in flight were matched to the engine's last edit:
// the add's answer ended the removal's wait, the removal's refusal then
// reached nobody (li shown removed, kept by the server), and a refused add
// kept the people it added. Each change now ends on its own page alone.
TEST_F(RoomModel, TwoChangesOnOnePageEachEndWithTheirOwnAnswer) {
  setRoom(roomR1());
  model.addMembers({"sun"});
  ASSERT_TRUE(model.removeMember(1));  // li, before the add is answered
  ASSERT_EQ(sink->iqs.size(), 2u);
  auto add = sink->iqs[0], removal = sink->iqs[1];
  EXPECT_EQ(model.room().members, (V{"wang", "zhao", "sun"}));

  // The add is done: its list does not end the removal's wait.
  add.reply(Stanza("iq"));
  listRooms("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'>"
            "<users><user loginid='li'/><user loginid='wang'/><user loginid='zhao'/><user loginid='sun'/></users>"
            "</room>");
  EXPECT_EQ(listener->calls, V{"ended"});
  EXPECT_EQ(model.waiting(), std::optional<std::string>("Participants are removed..."));
  EXPECT_EQ(memberLogins(), (V{"wang", "zhao", "sun"})) << "li is still being removed";

  // The server refuses the removal: the page hears it, li is back.
  removal.reply(platform::Error(platform::Error::Code::ServerError, "li stays"));
  EXPECT_EQ(listener->calls, (V{"ended", "failed"}));
  EXPECT_EQ(listener->failures, V{"li stays"});
  EXPECT_FALSE(model.waiting());
  EXPECT_EQ(memberLogins(), (V{"wang", "li", "zhao", "sun"}));
  EXPECT_EQ(model.inFlight(), 0);
}

TEST_F(RoomModel, ChangesOnTwoRoomsPagesEndOnTheirOwnPagesOnly) {
  // r1's page, and g1's page (wang created g1: he removes members).
  setRoom(roomR1());
  RoomInfoModel g1{chat};
  auto g1Page = std::make_shared<ModelListener>(g1);
  g1.setRoom(groupG1());
  g1.setHost(g1Page);
  auto g1Watch = chat->watchRoom("g1", g1Page);

  model.addMembers({"sun", "p5"});  // r1
  ASSERT_TRUE(g1.removeMember(1));  // li from g1, asked after r1's add
  ASSERT_EQ(sink->iqs.size(), 2u);
  auto add = sink->iqs[0], removal = sink->iqs[1];

  // r1's add is refused after g1's removal was asked: r1's page alone
  // hears it and loses the people it added; g1's page still waits with
  // li removed.
  add.reply(platform::Error(platform::Error::Code::ServerError, "r1 is full"));
  EXPECT_EQ(listener->calls, V{"failed"});
  EXPECT_EQ(listener->failures, V{"r1 is full"});
  EXPECT_EQ(memberLogins(), (V{"wang", "li", "zhao"}));
  EXPECT_TRUE(g1Page->calls.empty());
  EXPECT_TRUE(g1.waiting());
  EXPECT_EQ(g1.room().members, V{"wang"});

  // g1's removal is done: g1's page hears it, r1's hears nothing more.
  removal.reply(Stanza("iq"));
  listRooms("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'>"
            "<users><user loginid='li'/><user loginid='wang'/><user loginid='zhao'/></users></room>"
            "<room id='g1' name='周会|||wang' type='group' jointime='1765591200'>"
            "<users><user loginid='wang'/></users></room>");
  EXPECT_EQ(g1Page->calls, V{"ended"});
  EXPECT_FALSE(g1.waiting());
  EXPECT_EQ(g1.room().members, V{"wang"});
  EXPECT_EQ(listener->calls, V{"failed"});
  EXPECT_EQ(memberLogins(), (V{"wang", "li", "zhao"}));
}

// A page gone before its request ends hears nothing, and no later page
// made in its place does.
TEST_F(RoomModel, AnEndAfterThePageWentReachesNobody) {
  setRoom(roomR1());
  model.addMembers({"sun"});
  ASSERT_EQ(sink->iqs.size(), 1u);
  model = RoomInfoModel(chat);  // the page made anew over the same engine
  setRoom(roomR1());
  sink->iqs[0].reply(platform::Error(platform::Error::Code::ServerError, "no"));
  EXPECT_TRUE(listener->calls.empty());
  EXPECT_EQ(memberLogins(), (V{"wang", "li", "zhao"}));
  EXPECT_EQ(chat->rooms().changesInFlight(), 0u);
}

TEST_F(RoomModel, AddingAppendsOnlyNewPeopleAndSendsTheWholeList) {
  auto room = roomR1();
  room.members.push_back("ghost");
  setRoom(room);
  model.addMembers({"zhao", "sun", "li"});
  EXPECT_EQ(model.room().members, (V{"wang", "li", "zhao", "ghost", "sun"}));
  // The tiles show at once, before the server answers.
  EXPECT_EQ(memberLogins(), (V{"wang", "li", "zhao", "sun"}));
  auto adds = iqsIn(std::string(kRoomAdmin) + "#adduser");
  ASSERT_EQ(adds.size(), 1u);
  V sent;
  xmlNodePtr users = Stanza::childOf(adds[0].child("query", std::string(kRoomAdmin) + "#adduser"), "users");
  for (xmlNodePtr id : Stanza::childrenOf(users, "loginid")) sent.push_back(Stanza::textOf(id));
  EXPECT_EQ(sent, (V{"wang", "li", "zhao", "ghost", "sun"}));
}

TEST_F(RoomModel, ClearingEmptiesTheRoomsTableAndItsRecentRowOnDiskAndInMemory) {
  // A room whose id holds "." and "-": its table is named without them,
  // its recent row keeps the id.
  const std::string id = "team.a-1";
  listRooms("<room id='team.a-1' name='小组|||li' type='room' jointime='1765591200'>"
            "<users><user loginid='li'/><user loginid='wang'/></users></room>");
  chat->receive(im::ReceivedMessage{.from = id, .chatType = "room", .sender = "li", .time = "2026-12-13 09:00:00",
                                    .groupName = "小组", .creator = "li", .members = {"li", "wang"}, .text = "早"});
  // A picture in each: the room's goes with its record, li's stays.
  chat->receive(im::ReceivedMessage{.from = id, .chatType = "room", .sender = "li", .time = "2026-12-13 09:00:30",
                                    .groupName = "小组", .creator = "li", .members = {"li", "wang"},
                                    .kind = im::MessageKind::Picture, .bytes = "room-picture"});
  chat->receive(im::ReceivedMessage{.from = "li", .chatType = "single", .time = "2026-12-13 09:00:40",
                                    .kind = im::MessageKind::Picture, .bytes = "li-picture"});
  chat->receive(im::ReceivedMessage{.from = "li", .chatType = "single", .time = "2026-12-13 09:01:00", .text = "在"});
  // The room's conversation is open, and li's.
  auto open = im::MessageData::openConversation(chat, {room(id), "room"});
  auto li = im::MessageData::openConversation(chat, {single("li"), "single"});
  ASSERT_EQ(open->rows().size(), 2u);
  ASSERT_EQ(open->pictures(), (V{"room-picture"}));

  setRoom({id, "小组", "room", "li", {"li", "wang"}});
  model.clearRecord();
  EXPECT_TRUE(open->rows().empty());
  EXPECT_EQ(li->rows().size(), 2u) << "another conversation keeps its rows";
  auto row = std::find_if(chat->recents().latelyArr.begin(), chat->recents().latelyArr.end(), [&](auto& r) { return r.loginid == id; });
  ASSERT_NE(row, chat->recents().latelyArr.end());
  EXPECT_EQ(row->msg, "");
  EXPECT_EQ(row->resource, "");

  // Read back from the files.
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  auto log = platform::DatabaseQueue::open(chat->messageSqlitePath()).valueOr(nullptr);
  ASSERT_TRUE(log);
  log->inDatabase([&](platform::Db& db) {
    ASSERT_TRUE(db.tableExists("detailteama1"));
    EXPECT_TRUE(db.query("select * from detailteama1").empty());
    EXPECT_EQ(db.query("select * from detailli").size(), 2u);  // another chat keeps its record
  });
  // Its pictures go with it; another chat's stay.
  EXPECT_TRUE(open->pictures().empty());
  EXPECT_EQ(li->pictures(), (V{"li-picture"}));
  auto photos = platform::DatabaseQueue::open(chat->photosSqlitePath()).valueOr(nullptr);
  ASSERT_TRUE(photos);
  photos->inDatabase([&](platform::Db& db) {
    EXPECT_TRUE(db.query("select * from detailteama1").empty());
    EXPECT_EQ(db.query("select * from detailli").size(), 1u);
  });
  auto lately = platform::DatabaseQueue::open(chat->latelySqlitePath()).valueOr(nullptr);
  ASSERT_TRUE(lately);
  lately->inDatabase([&](platform::Db& db) {
    auto rows = db.query("select msg, resource from Lately where loginid = ?", {platform::SqlValue(id)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].string("msg"), "");
    EXPECT_EQ(rows[0].string("resource"), "");
    EXPECT_EQ(db.query("select * from Lately where loginid = 'li' and msg = '在'").size(), 1u);
  });
}

TEST_F(RoomModel, TheSwitchIsKeptUnderItsOwnKeyAndTheEngineHonoursIt) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  setRoom(roomR1());
  const std::string key = im::notificationSwitchKey("r1");
  EXPECT_NE(key, "r1");
  for (const char* stored : {static_cast<const char*>(nullptr), "on", "whatever"}) {
    ASSERT_TRUE(stored ? defaults.setString(stored, key).ok() : defaults.removeObjectForKey(key).ok());
    EXPECT_TRUE(model.notificationsOn()) << (stored ? stored : "(nothing)");
  }
  ASSERT_TRUE(model.setNotificationsOn(false));
  EXPECT_EQ(defaults.stringForKey(key), std::optional<std::string>("off"));
  EXPECT_FALSE(model.notificationsOn());

  // A conversation id that names an application setting leaves it alone.
  ASSERT_TRUE(defaults.setString("1", "style").ok());
  ASSERT_TRUE(im::setNotificationsOn("style", false));
  EXPECT_EQ(defaults.stringForKey("style"), std::optional<std::string>("1"));

  // A room message in the background: none while off, one when on.
  services::Registry::set<im::MessageNotifier>(std::make_shared<im::ApplicationNotifier>());
  auto& app = platform::Application::shared();
  app.reset();
  (void)app.launch();
  app.enterBackground();
  auto roomText = [&](const std::string& stamp) {
    Stanza m("message");
    m.setAttribute("type", "groupchat");
    m.setAttribute("from", std::string("r1@conference.") + kHost + "/li||mobile");
    m.addTextChild("body", im::body::room(im::body::text("hi")));
    Stanza::setAttributeOf(m.addChild("delay", "urn:xmpp:delay"), "stamp", stamp);
    m.addChild("x", im::chatNamespace("roominfo"));
    chat->xmppRoomDidReceiveMessage(m);
  };
  roomText("2026-12-13T02:00:00.000Z");
  EXPECT_TRUE(app.presentedLocalNotifications().empty());
  ASSERT_TRUE(model.setNotificationsOn(true));
  roomText("2026-12-13T02:01:00.000Z");
  EXPECT_EQ(app.presentedLocalNotifications().size(), 1u);
  services::Registry::set<im::MessageNotifier>(nullptr);
  app.reset();
}

TEST_F(RoomModel, QuittingEndsWithTheUsersOwnDepartureUnderThePreparedId) {
  // The room's id as an old conversation spelt it, and a group's member:
  // the request, the wait and the departure all use the one prepared id.
  auto upper = roomR1();
  upper.roomId = "R1";
  for (const auto& room : {upper, groupG2()}) {
    SCOPED_TRACE(room.roomId);
    listener->calls.clear();
    sink->sent.clear();
    setRoom(room);
    const std::string id = model.room().roomId;
    ASSERT_TRUE(model.depart());
    EXPECT_EQ(model.waiting(), model.rights().loadingKey);
    EXPECT_FALSE(model.depart());  // one wait at a time
    auto leaves = iqsIn(std::string(kRoomAdmin) + "#removeuser");
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(Stanza::textOf(Stanza::childOf(leaves[0].child("query", std::string(kRoomAdmin) + "#removeuser"),
                                             "roomid")),
              id);
    // Another occupant leaving changes nothing.
    chat->xmppStreamDidReceivePresence(unavailable(id, "li||mobile", false));
    EXPECT_TRUE(model.waiting());
    chat->xmppStreamDidReceivePresence(unavailable(id, "wang||mobile", true));
    EXPECT_EQ(listener->calls, V{"departed"});
    EXPECT_FALSE(model.waiting());
  }
  EXPECT_EQ(model.room().roomId, "g2");
  setRoom(upper);
  EXPECT_EQ(model.room().roomId, "r1");

  // No departure in time: the reason, and the page takes touches again.
  listener->calls.clear();
  setRoom(groupG2());
  ASSERT_TRUE(model.depart());
  platform::Clock::advance(im::ChatSession::requestTimeOut() + 1);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(listener->calls, V{"failed"});
  EXPECT_FALSE(model.waiting());
  EXPECT_EQ(listener->failures.size(), 1u);

  // Dissolving a room the client has not joined ends at once with the reason.
  listener->calls.clear();
  setRoom(groupG1());
  EXPECT_EQ(model.rights().departure, Departure::Dissolve);
  model.depart();
  EXPECT_EQ(listener->calls, V{"failed"});
  EXPECT_FALSE(model.waiting());

  EXPECT_EQ(chat::departureReturn("creat"), chat::DepartureReturn::StackRoot);
  EXPECT_EQ(chat::departureReturn(""), chat::DepartureReturn::SecondScreen);
}

TEST_F(RoomModel, RenamingSendsOnlyAChangedCheckedName) {
  setRoom(roomR1());
  auto subjects = [&] {
    V out;
    for (const auto& s : sink->sent)
      if (auto subject = s.child("subject")) out.push_back(Stanza::textOf(subject));
    return out;
  };
  auto same = model.rename("项目组");
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
  EXPECT_TRUE(subjects().empty());
  for (const char* blank : {"", "   ", "|||", " ||| "}) {
    auto refused = model.rename(blank);
    ASSERT_FALSE(refused) << blank;
    EXPECT_FALSE(refused.error().message().empty());
  }
  EXPECT_TRUE(subjects().empty());
  auto renamed = model.rename("a|||b");
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(*renamed);
  EXPECT_EQ(subjects(), V{"ab"});
  EXPECT_EQ(model.room().groupName, "ab");
}

// A rename was done once sent: a room that refused it kept the page
// showing the new name, and no page heard how it ended. Each rename now
// ends with its own room's echo of the name, that room's error for its
// message, or the time-out, on the page that asked, whatever order the
// rooms answer in.
TEST_F(RoomModel, RenamesOnTwoRoomsPagesEndWithTheirOwnRoomsAnswer) {
  setRoom(roomR1());
  RoomInfoModel g1{chat};
  auto g1Page = std::make_shared<ModelListener>(g1);
  g1.setRoom(groupG1());
  g1.setHost(g1Page);
  auto g1Watch = chat->watchRoom("g1", g1Page);
  auto subjectTo = [&](const std::string& room) -> Stanza {
    for (const auto& s : sink->sent)
      if (s.child("subject") && s.to().rfind(room + "@", 0) == 0) return s;
    ADD_FAILURE() << "no subject sent to " << room;
    return Stanza("message");
  };
  auto echo = [&](const std::string& room, const std::string& name) {
    auto m = Stanza::parse("<message type='groupchat' from='" + room + "@conference." + kHost +
                           "/wang||mobile'><subject>" + name + "</subject></message>");
    chat->xmppStreamDidReceive(*m);
  };

  ASSERT_TRUE(model.rename("新项目"));  // r1
  ASSERT_TRUE(g1.rename("新周会"));     // g1, asked after r1's
  EXPECT_EQ(model.room().groupName, "新项目");
  const Stanza r1Rename = subjectTo("r1");
  ASSERT_FALSE(r1Rename.id().empty());

  // g1's room echoes its name first: g1's page alone hears it, and the
  // room's record has the name at once (a page opened now shows it).
  echo("g1", "新周会");
  EXPECT_EQ(g1Page->calls, V{"ended"});
  EXPECT_EQ(g1.room().groupName, "新周会");
  EXPECT_EQ(chat->rooms().facts("g1")->groupName, "新周会");
  EXPECT_TRUE(listener->calls.empty());
  EXPECT_EQ(model.room().groupName, "新项目");

  // Another name echoed by r1 (someone else's rename) ends nothing; then
  // r1's room refuses the message: r1's page shows its old name again and
  // says why; g1's page hears nothing more.
  echo("r1", "别人的名字");
  EXPECT_TRUE(listener->calls.empty());
  auto refusal = Stanza::parse("<message type='error' id='" + r1Rename.id() + "' from='r1@conference." + kHost +
                               "'><subject>新项目</subject><error type='auth'><forbidden "
                               "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
                               "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Not allowed</text></error></message>");
  chat->xmppStreamDidReceive(*refusal);
  EXPECT_EQ(listener->calls, V{"failed"});
  ASSERT_EQ(listener->failures.size(), 1u);
  EXPECT_NE(listener->failures[0].find("forbidden"), std::string::npos) << listener->failures[0];
  EXPECT_EQ(model.room().groupName, "项目组");
  EXPECT_EQ(g1Page->calls, V{"ended"});
  EXPECT_EQ(g1.room().groupName, "新周会");

  // A rename no room answers ends at the time-out, the name put back.
  ASSERT_TRUE(model.rename("第三个名字"));
  platform::Clock::advance(60);
  EXPECT_EQ(listener->calls, (V{"failed", "failed"}));
  EXPECT_EQ(model.room().groupName, "项目组");
  EXPECT_EQ(chat->rooms().changesInFlight(), 0u);
  EXPECT_EQ(model.inFlight(), 0);
  EXPECT_EQ(g1.inFlight(), 0);
}

// Two renames on one page, the first refused after the second was asked:
// the refusal puts back only what it changed, so the page keeps the later
// name while that one waits, and its echo ends it.
TEST_F(RoomModel, TheFirstOfTwoRenamesRefusedAfterTheSecondWasAskedLeavesTheLaterName) {
  setRoom(roomR1());
  ASSERT_TRUE(model.rename("第一个名字"));
  ASSERT_TRUE(model.rename("第二个名字"));
  std::vector<Stanza> renames;
  for (const auto& s : sink->sent)
    if (s.child("subject")) renames.push_back(s);
  ASSERT_EQ(renames.size(), 2u);
  EXPECT_EQ(model.inFlight(), 2);

  auto refusal = Stanza::parse("<message type='error' id='" + renames[0].id() + "' from='r1@conference." + kHost +
                               "'><subject>第一个名字</subject><error type='auth'><forbidden "
                               "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
  chat->xmppStreamDidReceive(*refusal);
  EXPECT_EQ(listener->calls, V{"failed"});
  EXPECT_EQ(model.room().groupName, "第二个名字") << "the refusal of the first undid the second";
  EXPECT_EQ(model.inFlight(), 1);

  auto echo = Stanza::parse("<message type='groupchat' from='r1@conference." + std::string(kHost) +
                            "/li||mobile'><subject>第二个名字</subject></message>");
  chat->xmppStreamDidReceive(*echo);
  EXPECT_EQ(listener->calls, (V{"failed", "ended"}));
  EXPECT_EQ(model.room().groupName, "第二个名字");
  EXPECT_EQ(model.inFlight(), 0);
}

// Offline a room action sent nothing and said nothing: a rename returned
// to the chat home as if done, a removal or departure waited for an end
// that never came. Each is refused at once with its reason in words, and
// nothing changes.
TEST_F(RoomModel, OfflineEveryRoomActionSaysWhyAndChangesNothing) {
  im::EngineParts::session(*chat).isLogined = false;
  struct Case {
    const char* what;
    std::function<platform::Result<bool>(RoomInfoModel&)> act;  // the refusal, or whether the page waits
    const char* key;
  };
  auto failureOf = [](RoomInfoModel& m, bool waits) -> platform::Result<bool> {
    if (auto failure = m.takeFailure()) return platform::Error(platform::Error::Code::Network, *failure);
    return waits;
  };
  const Case cases[] = {
      {"rename", [](RoomInfoModel& m) { return m.rename("新名字"); }, "ChatOfflineRename"},
      {"add members", [&](RoomInfoModel& m) { m.addMembers({"sun"}); return failureOf(m, false); },
       "ChatOfflineAddMembers"},
      {"remove a member", [&](RoomInfoModel& m) { return failureOf(m, m.removeMember(1)); }, "ChatOfflineRemoveMember"},
      {"quit", [&](RoomInfoModel& m) { return failureOf(m, m.depart()); }, "ChatOfflineLeave"},
      {"delete a file",
       [](RoomInfoModel& m) -> platform::Result<bool> {
         if (auto deleted = m.deleteFile("F1"); !deleted) return deleted.error();
         return false;
       },
       "ChatOfflineDeleteFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setRoom(roomR1());
    sink->sent.clear();
    auto outcome = c.act(model);
    ASSERT_FALSE(outcome) << "refused";
    EXPECT_EQ(outcome.error().message(), platform::localizedString(c.key));
    EXPECT_NE(outcome.error().message(), c.key) << "the reason has words in the table";
    EXPECT_FALSE(model.waiting());
    EXPECT_TRUE(sink->sent.empty()) << "nothing sent";
    EXPECT_EQ(model.room().groupName, "项目组");
    EXPECT_EQ(model.room().members, (V{"wang", "li", "zhao"}));
    EXPECT_EQ(chat->rooms().changesInFlight(), 0u) << "no request left pending";
    EXPECT_EQ(model.inFlight(), 0);
  }
}

TEST_F(RoomModel, ARoomTheEngineDoesNotListIsUnknown) {
  setRoom(roomR1());
  EXPECT_TRUE(model.known());
  setRoom({"nowhere", "x", "room", "li", {"li"}});
  EXPECT_FALSE(model.known());
  setRoom({"r1", "x", "single", "li", {"li"}});
  EXPECT_FALSE(model.known());
}

}  // namespace
}  // namespace nimbra::test
