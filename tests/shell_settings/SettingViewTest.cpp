// The settings screen driven by taps: the rows as laid out with and without
// a fingerprint sensor, what each row opens, the actions no row carries, the
// menu layout switch and the update check against the demo server's update
// page.
#include <map>
#include <optional>

#include "core/ClientUpdate.h"
#include "core/ServerCall.h"
#include "platform/net/Charset.h"
#include "platform/ui/ScrollView.h"
#include "shell/SettingView.h"
#include "tests/shell_settings/SettingsFixture.h"

namespace nimbra::test {
namespace {

using platform::BiometricAnswer;
using platform::LocalAuthenticationContext;
using platform::Value;

// A screen of a later subsystem, registered by class name.
class NamedScreen : public platform::ViewController {
 public:
  // `explicit` keeps a bare string from turning into a screen by itself; the name is moved in,
  // since the argument is already this object's own copy.
  explicit NamedScreen(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

// Each test starts logged in, with the home on top of the stack. Tests then push a settings screen
// with show<SettingView>() and reach its rows by tag, so what they rely on is the tag constants
// and not the order of rows.
class SettingViewTest : public SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    loginAndShowHome();
    home = nav->topViewController();
  }

  // The cache is shared by the settings screen and the tests, so a test can set the layout before
  // the screen is built and read back what a tap stored. menuMode() returns an optional so that a
  // missing entry and an empty string stay distinct.
  static std::shared_ptr<NetAccessCache> cache() { return NetAccess::sharedNetAccess().egoPrivateCache(); }
  static std::optional<std::string> menuMode() { return cache()->stringForKey(NetAccess::kCacheLeftNavMenuType); }

  // The mode icon of the menu-mode row.
  static std::shared_ptr<platform::ImageView> modeIcon(const SettingView::Ptr& screen) {
    // Gives null when the row is absent, when it has no view with the icon tag, or when that view
    // is no image view. The icon is looked up afresh on each call, so a caller sees the one the
    // row holds now.
    auto row = screen->rowWithTag(SettingView::kTagMenuMode);
    return row ? std::dynamic_pointer_cast<platform::ImageView>(row->viewWithTag(SettingView::kModeIconTag)) : nullptr;
  }

  // The 0.5-high separator line of a row.
  static platform::View::Ptr separatorOf(const std::shared_ptr<platform::Button>& row) {
    // The line has no tag, so its height identifies it. 0.5 has an exact binary value, which is
    // why comparing doubles with == works here.
    for (const auto& sub : row->subviews())
      if (sub->frame().height() == 0.5) return sub;
    return nullptr;
  }

  // Kept from SetUp so that tests can tell when the back button has led home, and can pop to it
  // whatever was pushed above.
  platform::ViewController::Ptr home;
};

// ---------------------------------------------------------------------------
// Rows

TEST_F(SettingViewTest, RowsStackInThreeGroupsWithOrWithoutTheFingerprintRow) {
  // Expected rows are parallel lists: tags, ys and separatorX share an index. Rows are 45 high and
  // a gap of 20 parts the groups: without a sensor the third row ends at 90 + 45 = 135 and the
  // next starts at 155. The last row ends at 310 + 45 = 355, and 20 more below it gives the
  // content height of 375. The fingerprint row adds 45 to that, hence 420.
  struct Case {
    const char* name;
    BiometricAnswer sensor;
    std::vector<int> tags;
    std::vector<double> ys;
    // A separator is inset by 15 between rows of one group and runs from the left edge, at 0,
    // under the last row of a group.
    std::vector<double> separatorX;
    double contentHeight;
  };
  const Case cases[] = {
      {"settings-seven-rows", BiometricAnswer::None, {12, 14, 15, 16, 17, 18, 19}, {0, 45, 90, 155, 200, 245, 310},
       {15, 15, 0, 15, 15, 0, 0}, 375},
      {"settings-eight-rows", BiometricAnswer::Accept, {12, 20, 14, 15, 16, 17, 18, 19},
       {0, 45, 90, 135, 200, 245, 290, 355}, {15, 15, 15, 0, 15, 15, 0, 0}, 420},
  };
  const std::map<int, std::string> titles = {
      {12, "Gesture password protection"}, {20, "Fingerprint password protection"}, {14, "Menu mode"},
      {15, "Schedule autosynchronization"}, {16, "CheckVersion"}, {17, "GiveComment"}, {18, "About"},
      {19, "Logout"}};
  // The menu row's icon depends on the stored layout, so it is fixed here; the check for
  // module_list further down relies on it.
  ASSERT_TRUE(cache()->setString(SettingView::kListMenu, NetAccess::kCacheLeftNavMenuType));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer has to be set before the screen is shown, because the rows are chosen while the
    // screen builds itself.
    LocalAuthenticationContext::setAnswer(c.sensor);
    auto screen = show<SettingView>();
    ASSERT_TRUE(screen->list());
    EXPECT_EQ(screen->list()->tag(), SettingView::kListTag);
    // The list fills a 320 by 568 screen below the bar, which takes the top 64.
    EXPECT_EQ(screen->list()->frame(), platform::Rect(0, 64, 320, 568 - 64));
    EXPECT_EQ(screen->list()->contentSize().height, c.contentHeight);
    EXPECT_EQ(screen->navBar()->titleLabel->text(), tr("System"));

    // An ASSERT, because the loop indexes rows() by the expected count and would run past the end
    // if a row were missing.
    ASSERT_EQ(screen->rows().size(), c.tags.size());
    for (size_t i = 0; i < c.tags.size(); ++i) {
      const auto& row = screen->rows()[i];
      SCOPED_TRACE(titles.at(c.tags[i]));
      EXPECT_EQ(row->tag(), c.tags[i]);
      EXPECT_EQ(row->frame(), platform::Rect(0, c.ys[i], 320, 45));
      auto title = findLabel(row, tr(titles.at(c.tags[i])));
      // The label is measured with far more width than it has, which gives the natural width of
      // the text. If that exceeds the label's own width, the title would be truncated on screen.
      ASSERT_TRUE(title);
      // Whole on its line, not cut short.
      EXPECT_LE(title->sizeThatFits(platform::Size(1000, 26)).width, title->frame().width()) << title->text();
      auto line = separatorOf(row);
      ASSERT_TRUE(line);
      EXPECT_EQ(line->frame(), platform::Rect(c.separatorX[i], 44, 320 - c.separatorX[i], 0.5));
    }
    // The menu row shows its layout, every other row the arrow.
    auto icon = modeIcon(screen);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->image(), platform::Image::named("module_list"));
    // 10.5 centres the 24-high icon in the 45-high row: (45 - 24) / 2. The width, 360 / 7, is
    // about 51.4, so the icon ends some 13.6 short of the right edge.
    EXPECT_EQ(icon->frame(), platform::Rect(320 - 65, 10.5, 360.0 / 7, 24));

    keepPng(*window, c.name);
    (void)nav->popViewController(false);
    // Work queued by the pop runs before the next case changes the sensor answer and shows a new
    // screen.
    platform::MainLoop::shared().drainMain();
  }
}

TEST_F(SettingViewTest, ComingBackFromAScreenBuildsTheRowsAgain) {
  LocalAuthenticationContext::setAnswer(BiometricAnswer::None);
  auto screen = show<SettingView>();
  EXPECT_EQ(screen->rows().size(), 7u);

  driver.tap(screen->rowWithTag(SettingView::kTagAbout));
  settleTransitions();
  // A sensor enrolled meanwhile shows when the settings come back.
  LocalAuthenticationContext::setAnswer(BiometricAnswer::Accept);
  (void)nav->popViewController(false);
  platform::MainLoop::shared().drainMain();
  // One row more than before: the screen asked for the sensor again on its return and did not keep
  // the rows it had built first.
  EXPECT_EQ(screen->rows().size(), 8u);
  int lists = 0;
  for (const auto& sub : screen->view()->subviews()) lists += sub->tag() == SettingView::kListTag;
  // A rebuild has to replace the old list. If it only added a new one, two lists would lie on top
  // of each other and this count would be 2.
  EXPECT_EQ(lists, 1);
}

// ---------------------------------------------------------------------------
// Actions

TEST_F(SettingViewTest, RowTapsOpenTheirScreens) {
  LocalAuthenticationContext::setAnswer(BiometricAnswer::Accept);
  // The calendar's question and its refusal send the user to the calendar
  // sync page: a row of the settings reaches it.
  const char* sync = services::classname::kScheduleAutoSynSettingViewController;
  platform::ClassRegistry::shared().registerFactory<platform::ViewController>(
      sync, [sync] { return std::make_shared<NamedScreen>(sync); });
  auto screen = show<SettingView>();
  const std::pair<int, const char*> cases[] = {
      {SettingView::kTagGesture, "ResetGesView"},
      {SettingView::kTagFingerprint, "FingerprintVC"},
      {SettingView::kTagScheduleSync, sync},
      {SettingView::kTagAbout, "AboutView"},
  };
  // Each row is looked up by tag on every turn, because coming back to the settings builds the
  // rows again and a pointer kept from before would refer to an old button.
  for (const auto& [tag, screenName] : cases) {
    SCOPED_TRACE(screenName);
    driver.tap(screen->rowWithTag(tag));
    settleTransitions();
    EXPECT_EQ(nav->topViewController()->className(), screenName);
    (void)nav->popViewController(false);
    platform::MainLoop::shared().drainMain();
    // An ASSERT, since the next turn taps a row of this screen and would mean nothing with another
    // screen on top.
    ASSERT_EQ(nav->topViewController(), screen);
  }

  // The back button of the bar.
  driver.tap(screen->navBar()->leftControl);
  settleTransitions();
  EXPECT_EQ(nav->topViewController(), home);
  platform::ClassRegistry::shared().unregister(sync);
}

// The observer collects senders in a list, so one comparison proves two things: the notice is
// posted exactly once, and its sender is the settings screen itself. `watch` has to stay in scope
// while the tap is handled.
TEST_F(SettingViewTest, LogoutTellsTheHomeWithTheScreenAsSender) {
  std::vector<const void*> senders;
  auto watch = platform::NotificationCenter::defaultCenter().observe(
      services::notification::kLogout, [&](const platform::Notification& n) { senders.push_back(n.sender); });
  auto screen = show<SettingView>();
  driver.tap(screen->rowWithTag(SettingView::kTagLogout));
  EXPECT_EQ(senders, std::vector<const void*>{screen.get()});
  // The home logs out; the settings leave the stack as it is.
  EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(SettingViewTest, GiveCommentOpensTheReviewPage) {
  auto screen = show<SettingView>();
  // The order matters: the tap without the store's scheme comes first, and the scheme is added
  // only afterwards. The first alert is closed in between, or the final check for no alert would
  // find it.
  auto& app = platform::Application::shared();
  // A device without the store opens nothing, and says so.
  driver.tap(screen->rowWithTag(SettingView::kTagGiveComment));
  EXPECT_TRUE(app.openedURLs().empty());
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(topAlert(), std::make_pair(tr("GiveComment"), tr("Rating is not available on this device")));
  closeAlerts();

  app.addOpenableScheme("itms-apps");
  driver.tap(screen->rowWithTag(SettingView::kTagGiveComment));
  ASSERT_EQ(app.openedURLs().size(), 1u);
  EXPECT_EQ(platform::Application::shared().openedURLs().back(),
            "itms-apps://apps.nimbra.example/WebObjects/MZStore.woa/wa/viewContentsUserReviews"
            "?type=Purple+Software&id=1000000001");
  EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
}

// Calls btnClick directly with a loose button that carries nothing but a tag, so actions can be
// tried for tags that have no row in the list. The handler thus has to decide by the sender's tag
// alone. Tags it does not know, and tags whose screen class is not registered, must leave the
// settings on top.
TEST_F(SettingViewTest, TagsNoRowCarriesStillAct) {
  auto& classes = platform::ClassRegistry::shared();
  auto registerLater = [&] {
    for (const char* name : {services::classname::kWorkFlowSettingViewController,
                             services::classname::kScheduleAutoSynSettingViewController})
      classes.registerFactory<platform::ViewController>(name, [name] { return std::make_shared<NamedScreen>(name); });
  };
  // Counted by the observer below through a reference and set back to 0 for each case, so that one
  // case's post is not charged to the next.
  int qrPosts = 0;
  auto qrWatch = platform::NotificationCenter::defaultCenter().observe(
      services::notification::kShowGetQRCode, [&](const platform::Notification& n) {
        EXPECT_EQ(n.sender, nullptr);
        EXPECT_TRUE(n.userInfo.is_null());
        ++qrPosts;
      });

  struct Case {
    const char* name;
    int tag;
    bool registered;     // the later subsystems' screens are there
    const char* pushed;  // the screen on top afterwards; null: nothing pushed
    int qrPosts;
  };
  const Case cases[] = {
      {"account switch", 10, true, "AccountView", 0},
      {"workflow alert settings", 11, true, "WorkFlowSettingViewController", 0},
      {"schedule auto-sync settings", 15, true, "ScheduleAutoSynSettingViewController", 0},
      {"QR scanner", 13, true, nullptr, 1},
      {"workflow absent", 11, false, nullptr, 0},
      {"schedule absent", 15, false, nullptr, 0},
      {"unknown tag", 99, true, nullptr, 0},
      {"the bar's confirm tag", 2, true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.registered) {
      // Registration is repeated per case because the "absent" cases take both classes out, and
      // the cases after them expect them back.
      registerLater();
    } else {
      classes.unregister(services::classname::kWorkFlowSettingViewController);
      classes.unregister(services::classname::kScheduleAutoSynSettingViewController);
    }
    auto screen = show<SettingView>();
    qrPosts = 0;
    auto sender = platform::Button::create();
    sender->setTag(c.tag);
    screen->btnClick(*sender);
    // Also run when no push is expected, so that a wrongly started one would have finished before
    // the top screen is looked at.
    settleTransitions();
    if (c.pushed) {
      EXPECT_EQ(nav->topViewController()->className(), c.pushed);
    } else {
      EXPECT_EQ(nav->topViewController(), screen);
    }
    EXPECT_EQ(qrPosts, c.qrPosts);
    // The account list asks the server when it appears: let it answer.
    EXPECT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
    (void)nav->popToViewController(home, false);
    platform::MainLoop::shared().drainMain();
  }
  classes.unregister(services::classname::kWorkFlowSettingViewController);
  classes.unregister(services::classname::kScheduleAutoSynSettingViewController);
}

// ---------------------------------------------------------------------------
// Menu layout

TEST_F(SettingViewTest, MenuModePressedTwiceComesBackToWhereItWas) {
  // Starts from the list layout. The first tap stores the grid, tells the left menu type 2 and
  // moves the drawer to 300; the second stores the list, with type 1 and 206. The recorded lists
  // keep growing, so comparing them whole also shows that each tap sends one message to each.
  ASSERT_TRUE(cache()->setString(SettingView::kListMenu, NetAccess::kCacheLeftNavMenuType));
  auto screen = show<SettingView>();
  auto row = screen->rowWithTag(SettingView::kTagMenuMode);

  driver.tap(row);
  EXPECT_EQ(menuMode(), SettingView::kGridMenu);
  EXPECT_EQ(modeIcon(screen)->image(), platform::Image::named("module_grid"));
  EXPECT_EQ(leftMenu()->types, std::vector<int>{2});
  EXPECT_EQ(drawer()->offsets, std::vector<float>{300});

  driver.tap(row);
  EXPECT_EQ(menuMode(), SettingView::kListMenu);
  EXPECT_EQ(modeIcon(screen)->image(), platform::Image::named("module_list"));
  EXPECT_EQ(leftMenu()->types, (std::vector<int>{2, 1}));
  EXPECT_EQ(drawer()->offsets, (std::vector<float>{300, 206}));

  // The choice outlives the screen: a new one shows it.
  driver.tap(row);
  (void)nav->popViewController(false);
  // The third tap left the grid stored, so a fresh screen must read its icon from the cache and
  // show module_grid.
  auto next = show<SettingView>();
  EXPECT_EQ(modeIcon(next)->image(), platform::Image::named("module_grid"));
}

// Three unusable states: a text that is not one of the two layouts, an empty text and no entry at
// all. The icon stays without an image, and a tap neither repairs the entry nor tells the menu or
// the drawer. Storing a default on tap would break the comparison with the original value.
TEST_F(SettingViewTest, AnUnknownMenuLayoutDoesNothing) {
  const std::optional<std::string> values[] = {std::string("grid"), std::string(""), std::nullopt};
  for (const auto& value : values) {
    SCOPED_TRACE(value.value_or("(none)"));
    // A missing entry cannot be written as a string, so it is made by removing the key.
    if (value)
      ASSERT_TRUE(cache()->setString(*value, NetAccess::kCacheLeftNavMenuType));
    else
      cache()->removeObjectForKey(NetAccess::kCacheLeftNavMenuType);
    auto screen = show<SettingView>();
    EXPECT_EQ(modeIcon(screen)->image(), nullptr);
    driver.tap(screen->rowWithTag(SettingView::kTagMenuMode));
    EXPECT_EQ(menuMode(), value);
    EXPECT_EQ(modeIcon(screen)->image(), nullptr);
    EXPECT_TRUE(leftMenu()->types.empty());
    EXPECT_TRUE(drawer()->offsets.empty());
    (void)nav->popViewController(false);
  }
}

TEST_F(SettingViewTest, MenuModeWithoutAHomeStillKeepsTheChoice) {
  ASSERT_TRUE(cache()->setString(SettingView::kListMenu, NetAccess::kCacheLeftNavMenuType));
  // With no drawer registered the tap has nothing to move, yet the new layout must still be stored
  // and the icon changed.
  services::Registry::set<services::SideDrawer>(nullptr);
  auto screen = show<SettingView>();
  driver.tap(screen->rowWithTag(SettingView::kTagMenuMode));
  EXPECT_EQ(menuMode(), SettingView::kGridMenu);
  EXPECT_EQ(modeIcon(screen)->image(), platform::Image::named("module_grid"));
}

// ---------------------------------------------------------------------------
// Update check

class UpdateCheckTest : public SettingViewTest {
 protected:
  // Points the check at the local test server, then pins the two versions the cases are built on:
  // the server's 4.60, which is sent with the request, and the client's 1.0, which the replies are
  // compared with. The settings are shown last, once the host is in place.
  void SetUp() override {
    SettingViewTest::SetUp();
    ASSERT_TRUE(defaults().setString("127.0.0.1:" + std::to_string(server.port()),
                                     Session::kDefaultsCheckVersionHost));
    ASSERT_EQ(data().config().version(), "4.60");
    ASSERT_EQ(data().identity().clientVersion(), "1.0");
    screen = show<SettingView>();
  }

  // Looks the row up anew on each call, so the tests hold no button that a rebuild could replace.
  std::shared_ptr<platform::Button> row() const { return screen->rowWithTag(SettingView::kTagCheckVersion); }

  // Taps "CheckVersion" and waits until the check has ended.
  void check() {
    driver.tap(row());
    // A failed ASSERT leaves only this helper, not the test that called it, which is why callers
    // go on to assert that an alert exists before they use it.
    ASSERT_TRUE(waitFor([this] { return !screen->isCheckingVersion(); }));
  }

  // The update page answers `reply` instead of the demo data.
  void answer(const Value& reply) {
    // The reply is captured by value because the server calls the handler later, when the argument
    // of this function is gone.
    server.on("clientupgrade.do", [reply](const RecordedRequest&) { return Reply::json(reply); });
  }
  void answer(Reply reply) {
    server.on("clientupgrade.do", [reply](const RecordedRequest&) { return reply; });
  }

  // The demo's change notes as text.
  std::string demoNotes() {
    // The notes are stored as GB18030 and compared as UTF-8. If the file is missing or cannot be
    // decoded the result is empty, and the test that uses it stops at its search for a known
    // character.
    auto bytes = server.demo().dataFile("update/changes.txt");
    EXPECT_TRUE(bytes);
    return platform::charset::toUtf8(bytes.value_or(""), "GB18030").value_or("");
  }

  SettingView::Ptr screen;
};

// Any version that differs from the client's 1.0 is offered, whether higher (1.1) or lower (0.9):
// the check compares for difference, not for order. The message joins the title, the "Content"
// heading and the full notes.
TEST_F(UpdateCheckTest, AnotherVersionShowsTheUpdateWithItsChangeNotes) {
  struct Case {
    const char* name;
    std::optional<Value> reply;  // nullopt: the demo's own page (version 1.1)
    std::string title;           // "<name> <version> (<description>)"
  };
  const std::string notesUrl = server.url("update/changes.txt");
  const Case cases[] = {
      {"newer", std::nullopt, "Nimbra 1.1 (移动办公客户端)"},
      {"lower",
       Value{{"name", "Nimbra"}, {"version", "0.9"}, {"description", "旧版"}, {"log", notesUrl},
             {"url", "http://127.0.0.1/old.html"}},
       "Nimbra 0.9 (旧版)"},
  };
  const std::string notes = demoNotes();
  // This character lies outside the basic plane and takes four bytes in GB18030. Decoding the
  // notes as plain GBK would lose it, so its presence makes the message comparison below
  // meaningful.
  ASSERT_NE(notes.find("𠮷"), std::string::npos);  // a character GBK does not have
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripts are dropped so that the case without a reply gets the demo page, and the log is
    // emptied so that the request count after the loop covers the last case only.
    server.clearScripts();
    server.clearLog();
    if (c.reply) answer(*c.reply);
    check();
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), SettingView::kUpdateAlertTag);
    EXPECT_EQ(alert->title, tr("UpdateVersion"));
    EXPECT_EQ(alert->message, c.title + "\n" + tr("Content") + ":\n" + notes);
    ASSERT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), tr("Cancel"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), tr("Update"));
    EXPECT_EQ(alert->buttonTitleAtIndex(2), tr("Never"));
    // Shown once: the kept offer is emptied but for the download address.
    const UpdateCheck& state = data().updateCheck();
    EXPECT_EQ(state.resultCheckedClientVersion(), "");
    EXPECT_EQ(state.resultCheckedClientName(), "");
    EXPECT_EQ(state.resultCheckedClientDescription(), "");
    EXPECT_EQ(state.resultCheckedClientLog(), "");
    // The address has to outlast the alert's appearance, because the Update button opens it only
    // when pressed.
    EXPECT_FALSE(state.resultCheckedClientURL().empty());
    EXPECT_TRUE(row()->isEnabled());
    if (!c.reply) keepPng(*window, "settings-update-alert");
    closeAlerts();
  }

  // What the page was asked.
  auto asked = server.requestsTo("clientupgrade.do");
  // Exactly one request per check. The log was emptied at the start of each case, so this is the
  // one made by the last.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].paramOr("clientid"), "iphone");
  EXPECT_EQ(asked[0].paramOr("serverVersion"), "4.60");
  EXPECT_EQ(asked[0].paramOr("clientOSVersion"), data().identity().clientOSVersion());
  EXPECT_EQ(asked[0].header("Accept-Language"), data().identity().clientLanguage() + "-" + data().identity().clientCountry());
}

// Version "1.0" equals the client's own. A missing, empty or numeric version counts as no other
// version rather than as a failure, provided the reply is a JSON object.
TEST_F(UpdateCheckTest, NoOtherVersionSaysTheClientIsCurrent) {
  struct Case {
    const char* name;
    Reply reply;
  };
  const Case cases[] = {
      {"the same version", Reply::json(Value{{"name", "Nimbra"}, {"version", "1.0"}, {"log", "x"}})},
      {"no version", Reply::json(Value{{"name", "Nimbra"}, {"url", "http://127.0.0.1/dl"}})},
      {"an empty version", Reply::json(Value{{"version", ""}})},
      {"a version that is no text", Reply::json(Value{{"version", 2}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearLog();
    answer(c.reply);
    check();
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), SettingView::kCurrentAlertTag);
    EXPECT_EQ(alert->title, tr("CheckVersion"));
    EXPECT_EQ(alert->message, tr("CurrentNew"));
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), tr("Dismiss"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), tr("Never"));
    // The first reply carries a log entry, but with no update to describe the notes must not be
    // fetched.
    EXPECT_TRUE(server.requestsTo("changes.txt").empty());
    EXPECT_TRUE(row()->isEnabled());
    closeAlerts();
  }
}

// Most replies here name version 2.0 or a part of it, so a check that read the body in spite of
// the failure would offer an update. A bad HTTP status is reported with its number; a reply that
// cannot be used gives one common message. The "huge" case is well-formed JSON, and only its 9 <<
// 20 = 9,437,184 filler characters set it apart.
TEST_F(UpdateCheckTest, AFailedCheckSaysWhyAndFreesTheRow) {
  Reply dropped = Reply::json(Value{{"version", "2.0"}});
  dropped.failure = Reply::Failure::CloseConnection;
  struct Case {
    const char* name;
    Reply reply;
    std::string reason;  // the alert's message
  };
  const Case cases[] = {
      {"error status", Reply::json(Value{{"version", "2.0"}, {"log", "x"}}, 500), tr("FailureServerStatus") + " (HTTP 500)"},
      // A missing page is the update server's, not the network's.
      {"not found", Reply::withStatus(404, "no such page"), tr("FailureServerStatus") + " (HTTP 404)"},
      {"connection dropped", dropped, tr("FailureBadReply")},
      // A reply that is no JSON object says nothing of versions: "current"
      // would be a failure told as an answer.
      {"HTML with 200", Reply::text("<html><body>update</body></html>", "text/html"), tr("FailureBadReply")},
      {"cut body", Reply::text(R"({"name": "Nimbra", "version": "2.)", "application/json"),
       tr("FailureBadReply")},
      {"a list", Reply::json(Value::array({Value{{"version", "2.0"}}})), tr("FailureBadReply")},
      {"null", Reply::text("null", "application/json"), tr("FailureBadReply")},
      {"an empty body", Reply::text(""), tr("FailureBadReply")},
      {"huge",
       Reply::text("{\"version\": \"2.0\", \"log\": \"" + std::string(9u << 20, 'x') + "\"}",
                   "application/json"),
       tr("FailureBadReply")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server takes a moment, so that a failure as quick as a dropped
    // connection cannot end the check before it is seen running.
    Reply slow = c.reply;
    slow.delay = 0.3;
    answer(slow);
    driver.tap(row());
    // While it runs the person sees it running.
    ASSERT_TRUE(screen->checkHUD());
    EXPECT_TRUE(screen->checkHUD()->isShowing());
    EXPECT_EQ(screen->checkHUD()->labelText, tr("Checking for updates"));
    ASSERT_TRUE(waitFor([this] { return !screen->isCheckingVersion(); }));
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), SettingView::kCheckFailedAlertTag);
    EXPECT_EQ(alert->title, tr("CheckVersion"));
    EXPECT_EQ(alert->message, c.reason);
    EXPECT_FALSE(screen->checkHUD()->isShowing());
    EXPECT_TRUE(row()->isEnabled());
    // Nothing from a failed reply may be kept as an offer, even where its body held a version.
    EXPECT_EQ(data().updateCheck().resultCheckedClientVersion(), "");
    closeAlerts();
  }
}

// The check must end by its own time limit, not by the server's reply. It is watched on both sides
// of the limit, and then the reply is let in to show that an ended check ignores it.
TEST_F(UpdateCheckTest, AnUpdateServerThatNeverAnswersEndsTheCheckInBoundedTime) {
  // The page holds its answer far longer than the check waits.
  Reply late = Reply::json(Value{{"version", "2.0"}, {"log", "x"}});
  late.delay = 2.0;
  answer(late);
  driver.tap(row());
  ASSERT_TRUE(waitFor([this] { return !server.requestsTo("clientupgrade.do").empty(); }));
  // Stops 1 short of the limit, where the check must still run. The further 1.5 ends 0.5 beyond
  // it, which leaves a little room for the timer to fire.
  driver.wait(SettingView::kCheckVersionBound - 1);
  EXPECT_TRUE(screen->isCheckingVersion());
  EXPECT_TRUE(screen->checkHUD()->isShowing());
  driver.wait(1.5);
  EXPECT_FALSE(screen->isCheckingVersion());
  EXPECT_FALSE(screen->checkHUD()->isShowing());
  EXPECT_TRUE(row()->isEnabled());
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message, tr("The update server did not answer in time."));
  closeAlerts();
  // The late answer changes nothing.
  ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
  // Gives anything the late reply set off a chance to run, so that the two checks below would
  // catch a second alert or a stored version.
  settle();
  EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
  EXPECT_EQ(data().updateCheck().resultCheckedClientVersion(), "");
}

// The request carries the server version, so without one the tap ends at once: no request, no
// alert, and the row stays enabled. The version is emptied after SetUp, which itself asserts 4.60.
TEST_F(UpdateCheckTest, WithoutAServerVersionNothingIsAsked) {
  data().config().setVersion("");
  driver.tap(row());
  EXPECT_FALSE(screen->isCheckingVersion());
  EXPECT_TRUE(row()->isEnabled());
  // Without this pause an empty log would prove little, as a request just started might not have
  // reached the server yet.
  settle();
  EXPECT_TRUE(server.requestsTo("clientupgrade.do").empty());
  EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
}

// A check has two steps, first the update page and then the change notes, whose address the page
// supplies. The row stays disabled across both, so a second tap cannot start another check. Only
// the notes are slowed, by 0.5, to leave time to look at the state between the steps.
TEST_F(UpdateCheckTest, TheRowStaysDisabledUntilTheNotesHaveComeAndTheAlertIsUp) {
  server.on("changes.txt", [this](const RecordedRequest&) {
    Reply slow = Reply::bytes(server.demo().dataFile("update/changes.txt").value_or(""), "text/plain");
    slow.delay = 0.5;
    return slow;
  });
  driver.tap(row());
  EXPECT_FALSE(row()->isEnabled());
  // A request for the notes proves that the page's reply has already been handled, since the
  // address came from it.
  ASSERT_TRUE(waitFor([this] { return !server.requestsTo("changes.txt").empty(); }));
  // The page has answered; the notes are on their way.
  EXPECT_FALSE(row()->isEnabled());
  EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
  ASSERT_TRUE(waitFor([this] { return !screen->isCheckingVersion(); }));
  EXPECT_TRUE(row()->isEnabled());
  ASSERT_TRUE(platform::AlertView::topAlert());
  EXPECT_EQ(platform::AlertView::topAlert()->tag(), SettingView::kUpdateAlertTag);
}

// Covers a page the server does not have, an address that is not HTTP, and no address. The file
// address names a path that exists on many Linux systems, so the placeholder shows that local
// files are not read into the alert. The update is offered all the same; only the notes are
// replaced.
TEST_F(UpdateCheckTest, NotesThatCannotBeHadLeaveAPlaceholder) {
  const std::string cases[] = {server.url("update/missing.txt"), "file:///etc/hostname", ""};
  for (const std::string& log : cases) {
    SCOPED_TRACE(log);
    answer(Value{{"name", "Nimbra"}, {"version", "2.0"}, {"description", "d"}, {"log", log}, {"url", "u"}});
    check();
    ASSERT_TRUE(platform::AlertView::topAlert());
    EXPECT_EQ(platform::AlertView::topAlert()->message,
              "Nimbra 2.0 (d)\n" + tr("Content") + ":\n" + tr("Change log unavailable"));
    closeAlerts();
  }
}

// The policy starts at "1", so the "0" expected after Cancel, Update and Dismiss must have been
// written by the button. Never has to end at "1". Button numbers mean different things in the two
// alerts: 1 is Update in the offer but Never in the "current" alert.
TEST_F(UpdateCheckTest, OnlyNeverKeepsTheHomeFromCheckingAgain) {
  struct Case {
    const char* name;
    bool offer;  // the update alert, else the "current" one
    int button;
    const char* policy;
    bool opensDownload;
  };
  const Case cases[] = {
      {"Cancel", true, 0, "0", false},   {"Update", true, 1, "0", true}, {"Never (update)", true, 2, "1", false},
      {"Dismiss", false, 0, "0", false}, {"Never (current)", false, 1, "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data().settings().setClientCheckVersionPolicy("1");
    ASSERT_TRUE(data().saveClientData());
    server.clearScripts();
    // The client's own version brings up the "current" alert; otherwise the demo page, with 1.1,
    // brings up the offer.
    if (!c.offer) answer(Value{{"version", "1.0"}});
    // The list of opened addresses grows from case to case, so each case compares with the count
    // taken before its check.
    const size_t opened = platform::Application::shared().openedURLs().size();
    check();
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->tag(), c.offer ? SettingView::kUpdateAlertTag : SettingView::kCurrentAlertTag);
    alert->pressButton(c.button);
    EXPECT_EQ(data().settings().clientCheckVersionPolicy(), c.policy);
    // Read back from the stored client data as well as from memory: the choice has to be saved by
    // the press itself, as nothing here saves it afterwards.
    EXPECT_EQ(platform::stringOf(Session::readClientData(), Session::kKeyCheckVersionPolicy), c.policy);
    const auto& urls = platform::Application::shared().openedURLs();
    if (c.opensDownload) {
      ASSERT_EQ(urls.size(), opened + 1);
      EXPECT_EQ(urls.back(), server.url("update/download.html"));
    } else {
      EXPECT_EQ(urls.size(), opened);
    }
    closeAlerts();
  }
}

}  // namespace
}  // namespace nimbra::test
