// The offer of a newer client after the configuration came: which replies
// make an offer, the change notes (GB 18030) fetched with the request
// time-out, and the three answers.
#include "home/hub/UpdateAlert.h"
#include "platform/base/Strings.h"
#include "platform/ui/Application.h"
#include "tests/support/HubFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

// Each test scripts the server's replies, runs a login and then looks at three things: the alerts
// tagged as update offers, the requests the server logged and the stored result of the check. The
// replies must be scripted before startLogin, because the login itself sends the update request
// and fetches the notes. Tests that run several logins end each one before starting the next, and
// those that count requests per login also clear the server's log between them.
class UpdateTest : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    // The version replies are measured against: a reply naming 5.0 makes no offer, while 4.0 and
    // 6.0 both do.
    data().identity().setClientVersion("5.0");
    // With "0" the login asks the update service. The Never button turns it into "1", after which
    // a login sends no such request.
    data().settings().setClientCheckVersionPolicy("0");
  }

  // The update service answers with `version` (and the demo's other fields).
  void scriptUpdate(const std::string& version) {
    // The port is copied into the handler, and the notes' address leads back to this same server,
    // so a test can replace the notes by scripting changes.txt.
    const int port = server.port();
    server.on("clientupgrade.do", [version, port](const RecordedRequest&) {
      Value reply = {{"name", "Nimbra"},
                     {"description", "spring release"},
                     {"log", "http://127.0.0.1:" + std::to_string(port) + "/update/changes.txt"},
                     {"url", "http://update.nimbra.example/get"}};
      // An empty version leaves the key out, so the "" case is a reply without a version, not one
      // with an empty text.
      if (!version.empty()) reply["version"] = version;
      return Reply::json(reply);
    });
  }
};

TEST_F(UpdateTest, AnyOtherVersionIsOfferedWithItsNotes) {
  struct Case {
    const char* version;
    bool offered;
  };
  // An older version is offered too: the maker may have withdrawn one.
  const Case cases[] = {{"6.0", true}, {"4.0", true}, {"5.0", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    scriptUpdate(c.version);
    startLogin();
    // Checked in the rows without an offer too: the service was asked, so it is the reply that
    // decided against the alert.
    ASSERT_EQ(upgradeRequests().size(), 1u);
    EXPECT_EQ(upgradeRequests()[0].paramOr("serverVersion"), "4.60");
    EXPECT_EQ(upgradeRequests()[0].paramOr("clientid"), "iphone");
    auto offers = alertsTagged(hub::UpdateAlert::kUpdateAlertTag);
    ASSERT_EQ(offers.size(), c.offered ? 1u : 0u);
    if (c.offered) {
      auto& alert = *offers[0];
      EXPECT_EQ(alert.title, tr("UpdateVersion"));
      // The message is name, version, the description in brackets, the translated heading and then
      // the notes. The last character of the notes lies outside the basic plane and takes four
      // bytes in GB 18030, so a decoder that knows only two-byte characters would fail here.
      EXPECT_EQ(alert.message, "Nimbra " + std::string(c.version) + " (spring release)\n" + tr("Content") + ":\n" +
                                   "1. 账号切换后菜单立即刷新\n2. 修复日程同步偶尔重复的问题\n3. 新增指纹解锁设置\n"
                                   "4. 通讯录支持生僻字姓名,如“𠮷”");
      ASSERT_EQ(alert.numberOfButtons(), 3);
      EXPECT_EQ(alert.buttonTitleAtIndex(0), tr("Cancel"));
      EXPECT_EQ(alert.buttonTitleAtIndex(1), tr("Update"));
      EXPECT_EQ(alert.buttonTitleAtIndex(2), tr("Never"));
      // The alert keeps its texts; the stored offer is emptied but for the address.
      auto& check = data().updateCheck();
      EXPECT_EQ(check.resultCheckedClientName(), "");
      EXPECT_EQ(check.resultCheckedClientVersion(), "");
      EXPECT_EQ(check.resultCheckedClientDescription(), "");
      EXPECT_EQ(check.resultCheckedClientLog(), "");
      // The address stays because pressing Update opens it after the alert is up.
      EXPECT_EQ(check.resultCheckedClientURL(), "http://update.nimbra.example/get");
      alert.pressButton(0);
      EXPECT_TRUE(platform::Application::shared().openedURLs().empty()) << "Cancel does nothing";
      EXPECT_EQ(data().settings().clientCheckVersionPolicy(), "0");
    }
    endLogin();
    // Without this the next round would count this round's request as well and find two.
    server.clearLog();
  }
}

TEST_F(UpdateTest, UpdateOpensTheDownloadAddress) {
  scriptUpdate("6.0");
  startLogin();
  auto offers = alertsTagged(hub::UpdateAlert::kUpdateAlertTag);
  ASSERT_EQ(offers.size(), 1u);
  // Button 1 is Update, in the order Cancel, Update, Never. The address is opened exactly once and
  // the alert closes.
  offers[0]->pressButton(1);
  ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
  EXPECT_EQ(platform::Application::shared().openedURLs()[0], "http://update.nimbra.example/get");
  EXPECT_FALSE(offers[0]->isVisible());
}

TEST_F(UpdateTest, NeverIsSavedAndNoLaterHubAsksAgain) {
  scriptUpdate("6.0");
  startLogin();
  auto offers = alertsTagged(hub::UpdateAlert::kUpdateAlertTag);
  ASSERT_EQ(offers.size(), 1u);
  offers[0]->pressButton(2);
  EXPECT_EQ(data().settings().clientCheckVersionPolicy(), "1");
  // Read back from the stored client data as well, since the settings in memory alone would not
  // show that the answer was saved.
  EXPECT_EQ(platform::stringOf(Session::readClientData(), Session::kKeyCheckVersionPolicy), "1");

  endLogin();
  server.clearLog();
  startLogin();
  // The second login did fetch its configuration, so the missing update request comes from the
  // saved policy and not from a login that stopped early.
  EXPECT_EQ(server.requestsTo("client.do", "getconfig").size(), 1u);
  EXPECT_TRUE(upgradeRequests().empty());
  EXPECT_TRUE(alertsTagged(hub::UpdateAlert::kUpdateAlertTag).empty());
}

TEST_F(UpdateTest, AnUnreachableServiceOffersNothing) {
  // This host replaces the test server for the check, so nothing can reach the server's log and no
  // reply comes back.
  ASSERT_TRUE(defaults().setString("127.0.0.1:1", Session::kDefaultsCheckVersionHost));  // refuses
  startLogin();
  EXPECT_TRUE(upgradeRequests().empty());
  EXPECT_TRUE(alertsTagged(hub::UpdateAlert::kUpdateAlertTag).empty());
  EXPECT_EQ(data().updateCheck().resultCheckedClientURL(), "");
}

TEST_F(UpdateTest, NoCheckWithoutAVersionToSend) {
  // The configuration arrives but its version is empty. Counting the getconfig request shows the
  // login got that far before the check was left out.
  scriptConfig({{"version", ""}});
  startLogin();
  EXPECT_EQ(server.requestsTo("client.do", "getconfig").size(), 1u);
  EXPECT_TRUE(upgradeRequests().empty());
}

TEST_F(UpdateTest, TheOfferIsMadeWithoutNotesThatCannotBeHad) {
  // A version of its own each: a version is offered once.
  struct Case {
    const char* name;
    Reply notes;
    const char* version;
  };
  // The connection closes after the start of a text. Such a piece must not appear as the notes;
  // the alert shows the same replacement line as for a 404.
  Reply cut = Reply::bytes("1. ", "text/plain");
  cut.failure = Reply::Failure::CloseConnection;
  // Longer than the request time-out below: the notes never come.
  Reply late = Reply::bytes("late notes", "text/plain");
  late.delay = 4.0;
  const Case cases[] = {
      {"missing", Reply::withStatus(404, "gone"), "6.0"},
      {"connection dropped", cut, "6.1"},
      {"too slow", late, "6.2"},
  };
  // One second against the late reply's four, so that row runs into the time-out. It has to be set
  // before the first login of the loop.
  data().settings().setServerTimeOut("1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptUpdate(c.version);
    Reply notes = c.notes;
    server.on("changes.txt", [notes](const RecordedRequest&) { return notes; });
    startLogin();
    auto offers = alertsTagged(hub::UpdateAlert::kUpdateAlertTag);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0]->message, "Nimbra " + std::string(c.version) + " (spring release)\n" + tr("Content") + ":\n" +
                                      tr("Change log unavailable"));
    // Cancel closes the alert, so the next round finds only its own offer.
    offers[0]->pressButton(0);
    endLogin();
  }
}

TEST_F(UpdateTest, AnOfferArrivingAfterTheLoginEndedIsNotMade) {
  scriptUpdate("6.0");
  Reply slow = Reply::bytes("notes", "text/plain");
  slow.delay = 0.5;
  server.on("changes.txt", [slow](const RecordedRequest&) { return slow; });
  // Without settling, startLogin returns while the login's requests are still running, which the
  // test needs to end the login in the middle of them.
  startLogin(/*settle=*/false);
  // Once the server has logged the request for the notes, the offer is half made: the version is
  // known and the notes are still 0.5 s away. Ending the login earlier would test a different
  // moment.
  ASSERT_TRUE(waitFor([this] { return !server.requestsTo("changes.txt").empty(); }));
  endLogin();
  EXPECT_TRUE(idle());
  EXPECT_TRUE(alertsTagged(hub::UpdateAlert::kUpdateAlertTag).empty());
}

TEST_F(UpdateTest, TheOfferAsTheUserSeesIt) {
  scriptUpdate("6.0");
  // Over the screen of the module pages, as the user sees it.
  makeHub();
  // Makes sure the alert is there before the picture is kept.
  ASSERT_EQ(alertsTagged(hub::UpdateAlert::kUpdateAlertTag).size(), 1u);
  keepPng("hub_update_alert");
}

}  // namespace
}  // namespace nimbra::test
