// The account switch against the demo server: the related accounts listed
// and merged, the tick, the switch with its two requests, the new home on a
// confirmed switch and everything left as it was when the switch fails.
#include "shell/AccountView.h"
#include "tests/shell_settings/SettingsFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;
using platform::Value;

// ---------------------------------------------------------------------------
// Merging list replies (no server needed)

TEST(AccountMergeTest, RepliesReplaceRowsByKeyAndNeverDropOne) {
  // The replies are fed to one screen in turn, and the names are compared after the last of them,
  // so order and number of the rows are checked as well.
  struct Case {
    const char* name;
    std::vector<Value> replies;
    std::vector<std::string> names;  // "name" of each row afterwards
  };
  // The first two accounts have a userid, while "hr" has just an id. Most cases below turn on that
  // difference.
  const Value a{{"userid", "1"}, {"id", "1"}, {"name", "a"}};
  const Value b{{"userid", "6"}, {"id", "6"}, {"name", "b"}};
  const Value hr{{"id", "7"}, {"name", "hr"}};
  // In the second case the row with userid "1" becomes "a2" and then "a3" within one reply, and
  // keeps its place before "b". In the fourth, two rows without userid must not be taken for the
  // same account: their ids "7" and "8" decide.
  const Case cases[] = {
      {"a first list", {Value{{"users", {a, b, hr}}}}, {"a", "b", "hr"}},
      {"two elements with one userid replace the same row in turn",
       {Value{{"users", {a, b}}},
        Value{{"users", {Value{{"userid", "1"}, {"name", "a2"}}, Value{{"userid", "1"}, {"name", "a3"}}}}}},
       {"a3", "b"}},
      {"a row without userid is found by its id",
       {Value{{"users", {a, hr}}}, Value{{"users", {Value{{"id", "7"}, {"name", "hr2"}}}}}},
       {"a", "hr2"}},
      {"a missing userid matches no other missing one",
       {Value{{"users", {hr}}}, Value{{"users", {Value{{"id", "8"}, {"name", "other"}}}}}},
       {"hr", "other"}},
      {"an account the server drops stays listed",
       {Value{{"users", {a, b, hr}}}, Value{{"users", {a}}}},
       {"a", "b", "hr"}},
      {"a reply with an error changes nothing",
       {Value{{"users", {a}}}, Value{{"error", "busy"}, {"users", {b}}}},
       {"a"}},
      {"a reply without users changes nothing", {Value{{"users", {a}}}, Value::object()}, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new screen for each case, as rows are merged and would carry over. The replies go straight
    // into the merge, so neither a window nor a server is needed.
    AccountView screen;
    for (const Value& reply : c.replies) screen.updateDataToTable(reply);
    std::vector<std::string> names;
    for (const Value& row : screen.data()) names.push_back(platform::stringOf(row, "name"));
    EXPECT_EQ(names, c.names);
  }
}

TEST(AccountMergeTest, EachReplyTicksTheCurrentAccount) {
  AccountView screen;
  screen.updateDataToTable(Value{{"users", {Value{{"userid", "1"}, {"iscur", "1"}}, Value{{"id", "7"}}}}});
  ASSERT_TRUE(screen.lastIndexPath());
  EXPECT_EQ(screen.lastIndexPath()->row, 0);
  EXPECT_EQ(screen.selectAccount(), "1");
  // Both rows are found by their keys and replaced, so the tick moves from row 0 to row 1 with the
  // "iscur" of the newer reply. The second account has no userid, so its id is what selectAccount
  // gives.
  screen.updateDataToTable(Value{{"users", {Value{{"userid", "1"}, {"iscur", "0"}}, Value{{"id", "7"}, {"iscur", "1"}}}}});
  EXPECT_EQ(screen.lastIndexPath()->row, 1);
  EXPECT_EQ(screen.selectAccount(), "7");
}

// ---------------------------------------------------------------------------
// Against the demo server

class AccountViewTest : public SettingsFixture {
 protected:
  // Leaves the login screen and the home on the stack, as after a login. The home is remembered so
  // that tests can tell whether a switch has replaced it.
  void SetUp() override {
    SettingsFixture::SetUp();
    loginAndShowHome();
    oldHome = nav->topViewController();
    data().identity().setClientKeyValua("CHAT-KEY");
  }

  // Shows the screen and waits for its list.
  void open() {
    // Waits for exactly three rows. A test that scripts its own account list has to send three
    // accounts too, or the wait runs out.
    screen = show<AccountView>();
    ASSERT_TRUE(waitFor([this] { return screen->data().size() == 3 && ServerCall::shared().pending() == 0; }));
  }

  void pick(int row) { driver.tap(screen->tableView()->cellForRow(IndexPath(row, 0))); }
  void confirm() { driver.tap(screen->navBar()->rightControl); }
  // Confirms and waits until the switch has ended.
  void switchAccounts() {
    // The wait also ends at once if the confirmation was turned down and no switch began, so
    // callers still check what came of it.
    confirm();
    ASSERT_TRUE(waitFor([this] { return !screen->isSwitching(); }));
  }

  // Whether row `row` shows its tick.
  bool ticked(int row) const {
    // A missing cell or tick view counts as not ticked. A false result alone therefore does not
    // prove that the row exists.
    auto cell = screen->tableView()->cellForRow(IndexPath(row, 0));
    auto tick = cell ? cell->contentView()->viewWithTag(AccountView::kTickTag) : nullptr;
    return tick && !tick->isHidden();
  }

  std::vector<std::string> methodsAsked() const {
    std::vector<std::string> methods;
    for (const auto& r : server.requestsTo("client.do")) methods.push_back(r.paramOr("method"));
    return methods;
  }

  // A strong reference: as long as the fixture holds it, the old home cannot be freed. A test of
  // its release has to reset it first.
  platform::ViewController::Ptr oldHome;
  std::shared_ptr<AccountView> screen;
};

TEST_F(AccountViewTest, ListsTheRelatedAccountsWithTheCurrentOneTicked) {
  open();
  EXPECT_EQ(screen->navBar()->titleLabel->text(), tr("Switch accounts"));
  std::vector<std::string> keys;
  for (const Value& row : screen->data()) keys.push_back(AccountView::accountKey(row));
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "6", "7"}));
  EXPECT_TRUE(ticked(0));
  EXPECT_FALSE(ticked(1));
  EXPECT_FALSE(ticked(2));

  auto cell = screen->tableView()->cellForRow(IndexPath(1, 0));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->frame().height(), 65);
  EXPECT_TRUE(findLabel(cell, "财务主管"));
  EXPECT_TRUE(findLabel(cell, "财务部 / 华东分公司"));
  // The tick begins at 320 - 45 = 275 and is 26 wide, so it ends at 301 and leaves 19 points to
  // the right edge.
  EXPECT_EQ(cell->contentView()->viewWithTag(AccountView::kTickTag)->frame(), platform::Rect(320 - 45, 19, 26, 26));
  // Let the avatars arrive before the picture is taken.
  settle();
  keepPng(*window, "account-list");

  // Picking moves the tick; picking the ticked row again changes nothing.
  pick(2);
  EXPECT_TRUE(ticked(2));
  EXPECT_FALSE(ticked(0));
  EXPECT_TRUE(data().flow().isChangeAccount());
  pick(2);
  EXPECT_TRUE(ticked(2));
}

TEST_F(AccountViewTest, AConfirmedSwitchBuildsANewHomeInPlaceOfTheOld) {
  open();
  // Watches the old home without keeping it alive.
  std::weak_ptr<platform::ViewController> weakOld = oldHome;
  pick(1);
  // Drops the requests of login and list, so that the log holds just those of the switch.
  server.clearLog();
  // Slow replies, so the tap's own turn of the loop cannot finish the
  // switch before the waiting alert is looked at.
  server.setDelay(0.5);
  confirm();
  // The waiting alert is up until both requests have ended.
  auto waiting = platform::AlertView::topAlert();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->message, tr("Do switch accounts"));
  EXPECT_TRUE(waiting->accessoryView);
  ASSERT_TRUE(waitFor([this] { return !screen->isSwitching(); }));
  // Lifted again before the request for the user further down, which need not be slow.
  server.setDelay(0);
  // The alert is still held here, so it can be asked after it has gone from the screen.
  EXPECT_FALSE(waiting->isVisible());

  EXPECT_EQ(methodsAsked(), (std::vector<std::string>{"chgaccount", "getmodules"}));
  EXPECT_EQ(server.requestsTo("client.do", "chgaccount")[0].paramOr("reluserid"), "6");
  // The switch stays within the running session: both requests carry the session key that the
  // client still has afterwards.
  for (const auto& r : server.requestsTo("client.do"))
    EXPECT_EQ(r.paramOr("sessionkey"), data().login().resultServerSessionKey());

  // [login screen, new container], as after a login.
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  // The account screen itself is gone from the stack along with the old home.
  EXPECT_EQ(nav->viewControllers()[0], login);
  EXPECT_NE(nav->viewControllers()[1], oldHome);
  EXPECT_EQ(nav->viewControllers()[1], std::dynamic_pointer_cast<platform::ViewController>(drawer()));
  // The fixture's own reference has to go first. If the home is still alive after that, something
  // in the program holds on to it.
  oldHome.reset();
  EXPECT_TRUE(weakOld.expired());

  // The log above shows no new request for the list, so the marks were moved on the client, from
  // row 0 to row 1.
  EXPECT_EQ(platform::stringOf(screen->data()[1], "iscur"), "1");
  EXPECT_EQ(platform::stringOf(screen->data()[0], "iscur"), "0");
  EXPECT_EQ(topAlert(), std::make_pair(tr("OK"), tr("Succeed in switching account")));
  // The account has a userid: the login stays the one the user typed.
  EXPECT_EQ(data().login().loginID(), "demo");
  EXPECT_EQ(data().login().loginPassword(), "demo");
  // The session's modules are the new account's.
  EXPECT_EQ(data().login().resultServerModules().size(), 3u);
  // And the server runs the session under it.
  const Value user = platform::parseJson(get(data().textOf(data().getServerGetUserURL())));
  EXPECT_EQ(platform::stringOf(user, "id"), "6");
}

TEST_F(AccountViewTest, AnAccountWithoutUseridTakesItsNameAndTheChatKeyOnceConfirmed) {
  open();
  pick(2);
  switchAccounts();
  // With no userid, the login is replaced by the account's own name, and the password by the key
  // set in SetUp.
  EXPECT_EQ(data().login().loginID(), "zhangsan.hr");
  EXPECT_EQ(data().login().loginPassword(), "CHAT-KEY");
  // Without a userid, the id is sent in its place.
  EXPECT_EQ(server.requestsTo("client.do", "chgaccount")[0].paramOr("reluserid"), "7");
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(data().login().resultServerModules().size(), 2u);
}

TEST_F(AccountViewTest, ARefusedOrUnreadableSwitchLeavesHomeAndLoginAlone) {
  struct Case {
    const char* name;
    Reply reply;
    std::string message;
  };
  // The body would mean success if it were read. As the connection is closed, it must be treated
  // as no answer and leave the login alone.
  Reply dropped = Reply::json(Value{{"result", "1"}});
  dropped.failure = Reply::Failure::CloseConnection;
  // Only the refusal has words from the server to add. The other endings show the client's own
  // message by itself.
  const Case cases[] = {
      {"refused", Reply::json(Value{{"error", "不能切换"}}), tr("Switch account error") + " 不能切换"},
      {"an HTML page", Reply::text("<html><body>Service unavailable</body></html>", "text/html"),
       tr("Switch account error")},
      {"an empty reply", Reply::text(""), tr("Switch account error")},
      {"a JSON list", Reply::json(Value::array()), tr("Switch account error")},
      {"an error status", Reply::json(Value::object(), 500), tr("Switch account error")},
      {"no answer", dropped, tr("Switch account error")},
  };
  // Opened once for all cases: a failed switch must leave the screen in a state from which the
  // next one can be started.
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.onMethod("chgaccount", [reply = c.reply](const RecordedRequest&) { return reply; });
    server.clearLog();
    // The first turn moves the tick here. On later turns the row is still ticked, so the tap
    // changes nothing and the same account is tried again.
    pick(2);  // the account without userid
    switchAccounts();
    EXPECT_EQ(topAlert(), std::make_pair(tr("Error"), c.message));
    EXPECT_EQ(nav->topViewController(), screen);
    // Login screen, old home and account screen: nothing was popped or replaced.
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(nav->viewControllers()[1], oldHome);
    EXPECT_EQ(data().login().loginID(), "demo");
    EXPECT_EQ(data().login().loginPassword(), "demo");
    EXPECT_NE(platform::stringOf(screen->data()[2], "iscur"), "1");
    // The modules are read again all the same.
    EXPECT_EQ(methodsAsked(), (std::vector<std::string>{"chgaccount", "getmodules"}));
    // Otherwise the next case could find this alert on top and pass on the wrong one.
    closeAlerts();
  }
}

TEST_F(AccountViewTest, ConfirmingWithoutATickedRowAsksForOne) {
  // The server marks no account current.
  server.onMethod("getrelaccount", [](const RecordedRequest&) {
    // Three accounts, since open() waits for that many, and none of them with "iscur".
    return Reply::json(Value{{"users", {Value{{"userid", "1"}, {"name", "a"}}, Value{{"userid", "6"}, {"name", "b"}},
                                        Value{{"id", "7"}, {"name", "c"}}}}});
  });
  open();
  EXPECT_FALSE(screen->lastIndexPath());
  server.clearLog();
  confirm();
  // Turned down before anything starts, so no waiting for an ending is needed here.
  EXPECT_FALSE(screen->isSwitching());
  EXPECT_EQ(topAlert(), std::make_pair(tr("Error"), tr("Choose accounts")));
  // Lets a request that was sent by mistake reach the server, otherwise the empty log would prove
  // nothing.
  settle();
  EXPECT_TRUE(server.requestsTo("client.do", "chgaccount").empty());
}

TEST_F(AccountViewTest, ConfirmingTheTickedCurrentAccountSwitchesToIt) {
  open();
  server.clearLog();
  // Nothing is picked first: the tick set by the list is enough, and that the account is already
  // the current one does not stop the request.
  switchAccounts();
  ASSERT_EQ(server.requestsTo("client.do", "chgaccount").size(), 1u);
  EXPECT_EQ(server.requestsTo("client.do", "chgaccount")[0].paramOr("reluserid"), "1");
  EXPECT_EQ(topAlert(), std::make_pair(tr("OK"), tr("Succeed in switching account")));
}

TEST_F(AccountViewTest, AFailedOrUnreadableListSaysSoAndKeepsTheRows) {
  open();
  // Copies, not references, so the comparisons below are against the state before the bad replies.
  const auto rowsBefore = screen->data();
  const auto tickBefore = screen->lastIndexPath();
  ASSERT_TRUE(tickBefore);
  Reply dropped = Reply::json(Value{{"users", Value::array()}});
  dropped.failure = Reply::Failure::CloseConnection;
  struct Case {
    const char* name;
    Reply reply;
    std::string words;  // "" : nothing shown
  };
  // Two groups: replies that cannot be read as an object are reported, and readable ones without a
  // usable list of users pass in silence. The "huge" reply is valid JSON, but with 9 * 1024 * 1024
  // characters of padding it is expected to be turned away like a broken one.
  const Case cases[] = {
      // A reply cut short after its headers could not be read.
      {"connection closed", dropped, tr("FailureBadReply")},
      {"cut body", Reply::text(R"({"users": [{"userid": "9", "na)", "application/json"), tr("FailureBadReply")},
      {"HTML with 200", Reply::text("<html><body>Portal login</body></html>", "text/html"), tr("FailureBadReply")},
      {"empty body", Reply::text(""), tr("FailureBadReply")},
      {"null", Reply::text("null", "application/json"), tr("FailureBadReply")},
      {"a list", Reply::json(Value::array({Value{{"userid", "9"}}})), tr("FailureBadReply")},
      {"huge", Reply::text(R"({"users": [], "pad": ")" + std::string(9u << 20, 'x') + "\"}", "application/json"),
       tr("FailureBadReply")},
      // Answers that name no account change nothing, and say nothing.
      {"users an object", Reply::json(Value{{"users", Value{{"userid", "9"}}}}), ""},
      {"users a text", Reply::json(Value{{"users", "9"}}), ""},
      {"users null", Reply::json(Value{{"users", nullptr}}), ""},
      {"the server's error", Reply::error("无权限", "201"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.onMethod("getrelaccount", [reply = c.reply](const RecordedRequest&) { return reply; });
    // Loads again on the same screen, so each reply meets the rows and the tick of the first good
    // list.
    screen->loadData();
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
    // The call has ended by now, but an alert may still have to come up. The silent cases need
    // this wait most, as they check that none does.
    settle();
    if (c.words.empty()) {
      EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
    } else {
      EXPECT_EQ(topAlert(), std::make_pair(tr("Failedserver"), c.words));
    }
    // Several replies name a user "9". The rows staying equal shows that none of them was merged,
    // not even in part.
    EXPECT_EQ(screen->data(), rowsBefore);
    EXPECT_EQ(screen->lastIndexPath(), tickBefore);
    closeAlerts();
  }
}

}  // namespace
}  // namespace nimbra::test
