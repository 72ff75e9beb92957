// The person cards against the demo server: the card page in the main
// screen's content area, the personnel information card with its chat
// start, the person actions and the export to the device contacts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "contacts/CardClasses.h"
#include "contacts/cards/UserView.h"
#include "contacts/cards/UserViewController.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/ServerCall.h"
#include "home/services/Home.h"
#include "home/services/Schedule.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/Contacts.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "server/DemoServer.h"
#include "tests/contacts/ContactsFixture.h"
#include "tests/support/ConversationFake.h"
#include "tests/support/Fakes.h"

namespace nimbra::test {
namespace {

using contacts::UserView;
using contacts::UserViewController;
using platform::Value;
using server::Reply;

// The main screen's content area, where the router puts the card page.
const platform::Rect kCardFrame(0, 44, 320, 454);

// Keeps one card page in the window and shows one person after another on it. Most tests set an
// address and a dictionary, show the card, wait for the network to be quiet and then read labels,
// alerts, requests and opened links.
class PersonCardsTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    if (HasFatalFailure()) return;
    // Fills the local directory, from which the person actions look up a person by id.
    syncDirectory();
  }

  // The page is made at the first call and used again at later ones, so whatever an earlier person
  // left behind becomes visible. With a null Value as person the card fetches the user named by
  // `detail`.
  std::shared_ptr<UserView> showCard(const Value& person, const std::string& detail = "2") {
    if (!card) {
      card = std::make_shared<UserView>();
      card->view()->setFrame(kCardFrame);
      window->addSubview(card->view());
    }
    // Address and data have to be in place before showView, which decides from them whether to
    // show or to fetch. The "6" and "8" come back as module and scope in the photo's address.
    card->setAddress(ModuleAddress{{}, "6", "8", {}, detail, {}});
    card->setUserData(person);
    card->showView();
    return card;
  }
  std::string shown(const char* key) const {
    auto it = card->valueLabels.find(key);
    return it == card->valueLabels.end() ? "<none>" : it->second->text();
  }
  std::vector<std::string> opened() const { return platform::Application::shared().openedURLs(); }
  size_t getuserRequests() const { return server.requestsTo("client.do", "getuser").size(); }
  // Lists the alerts on screen at this moment; one that has been closed no longer counts.
  static std::vector<std::string> alertMessages() {
    std::vector<std::string> out;
    for (const auto& a : platform::AlertView::visibleAlerts()) out.push_back(a->message);
    return out;
  }

  std::shared_ptr<UserView> card;
};

// ---- the card page ---------------------------------------------------------------------

TEST_F(PersonCardsTest, ACardShowsItsDictionaryAndASecondPersonReplacesEveryValue) {
  // An empty object is a person without values, so nothing is fetched. A null Value means that
  // there is no person yet and starts a request.
  showCard(Value::object());
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_EQ(getuserRequests(), 0u);
  // The four boxes are there even when there is nothing to write into them.
  for (const auto& box : {card->view11, card->view12, card->view21, card->view31}) ASSERT_TRUE(box);
  for (const char* key : {"lastname", "jobtitle", "subcom", "dept", "manager", "status", "location", "telephone",
                          "mobile", "email"})
    EXPECT_EQ(shown(key), "") << key;
  EXPECT_TRUE(card->loadingView->isHidden());

  const Value first{{"lastname", ""},  {"name", "李四"},         {"jobtitle", "经理"},    {"dept", "市场部"},
                    {"manager", "王五"}, {"telephone", "010-1"}, {"mobile", "138"},      {"email", "l@x"}};
  showCard(first);
  // The empty "lastname" gives way to "name".
  EXPECT_EQ(shown("lastname"), "李四");
  EXPECT_EQ(shown("manager"), "王五");
  // Taken with the first person shown, as the measure for the second: if the card added new labels
  // without removing the old ones, the number would grow.
  const size_t labels = card->view11->subviews().size() + card->view31->subviews().size();
  showCard(Value{{"lastname", "张三"}});
  EXPECT_EQ(shown("lastname"), "张三");
  for (const char* key : {"jobtitle", "dept", "manager", "telephone", "mobile", "email"})
    EXPECT_EQ(shown(key), "") << key;
  // Nothing of the first person is left in the boxes.
  EXPECT_EQ(card->view11->subviews().size() + card->view31->subviews().size(), labels);
  // Looks at the labels in the boxes and not at valueLabels, because a forgotten old label would
  // no longer be in that map but still be seen by the user.
  for (const auto& box : {card->view11, card->view21, card->view31})
    for (const auto& v : box->subviews())
      if (auto l = std::dynamic_pointer_cast<platform::Label>(v)) { EXPECT_NE(l->text(), "王五"); }
}

TEST_F(PersonCardsTest, ThePhotoComesFromTheWebTheServerOrTheBundle) {
  // The rows follow the order in which sources are tried. A web address in "image" wins over
  // "headerpic", an empty "image" falls through to the server path, and the sex decides only when
  // there is no picture.
  struct Case {
    const char* what;
    Value person;
    contacts::CardPhoto::Kind kind;
    std::string expect;  // web address, server URL part or bundle name
  } cases[] = {
      {"web", Value{{"image", "https://pics.example/a.png"}, {"headerpic", "x.png"}},
       contacts::CardPhoto::Kind::Web, "https://pics.example/a.png"},
      {"bare name", Value{{"image", ""}, {"msgerurl", "/avatars/2.png"}}, contacts::CardPhoto::Kind::Server,
       "downloadpic.do?sessionkey="},
      {"woman", Value{{"sex", "1"}}, contacts::CardPhoto::Kind::Bundle, "icon_w.jpeg"},
      {"man", Value{{"sex", 0}}, contacts::CardPhoto::Kind::Bundle, "main_user_avatar.png"},
      {"nothing", Value::object(), contacts::CardPhoto::Kind::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    showCard(c.person);
    EXPECT_EQ(card->photo.kind, c.kind);
    // The kind says which field of the photo is filled, so only that field is read in each branch.
    switch (c.kind) {
      case contacts::CardPhoto::Kind::Web:
        EXPECT_EQ(card->photo.web, c.expect);
        break;
      case contacts::CardPhoto::Kind::Server: {
        const std::string url = data().textOf(*card->photo.server);
        // The session key differs from login to login, so the expected part is put together here.
        EXPECT_NE(url.find(c.expect + data().login().resultServerSessionKey()), std::string::npos) << url;
        EXPECT_NE(url.find("&url=/avatars/2.png&module=6&scope=8"), std::string::npos) << url;
        break;
      }
      case contacts::CardPhoto::Kind::Bundle:
        EXPECT_EQ(card->photo.bundle, c.expect);
        ASSERT_TRUE(card->photoView->image());
        break;
      case contacts::CardPhoto::Kind::None:
        // The card showed the man's picture just before, so this also proves that an old picture
        // is taken away.
        EXPECT_FALSE(card->photoView->image());
        break;
    }
  }
}

TEST_F(PersonCardsTest, TitlesAreNarrowerForChinese) {
  struct Case {
    const char* language;
    // The expected title width, the text size and the left edge of the value. Chinese titles take
    // 50 points and the value starts at 60; English ones take 75 and push it to 90.
    double titleWidth, textSize, valueX;
  } cases[] = {{"zh-Hant", 50, 14, 60}, {"zh-Hans", 50, 14, 60}, {"en", 75, 12, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Set before the card is shown, because the boxes are laid out for the language of that
    // moment.
    data().identity().setClientLanguage(c.language);
    showCard(Value{{"lastname", "张三"}});
    // The name box's first title and value.
    auto title = std::dynamic_pointer_cast<platform::Label>(card->view11->subviews()[0]);
    // The first subview is expected to be the title label; anything else gives null and must stop
    // the test before it is used.
    ASSERT_TRUE(title);
    EXPECT_EQ(title->frame().width(), c.titleWidth);
    EXPECT_EQ(title->font().pointSize(), c.textSize);
    EXPECT_EQ(card->valueLabels["lastname"]->frame().x(), c.valueX);
  }
}

TEST_F(PersonCardsTest, OneLeftwardSwipeAsksTheMainScreenOnceHoweverOftenTheCardWasShown) {
  std::vector<const void*> asks;
  auto watch = platform::NotificationCenter::defaultCenter().observe(
      services::notification::kLeftBtnCall, [&](const platform::Notification& n) { asks.push_back(n.sender); });
  // If each showing added a swipe recognizer of its own, one swipe would post three times.
  for (int i = 0; i < 3; ++i) showCard(Value{{"lastname", "张三"}});
  window->layoutIfNeeded();
  // The finger moves 190 points to the left at y 300, well inside the card, which spans y 44 to
  // 498.
  driver.drag(platform::Point(250, 300), platform::Point(60, 300), 0.2);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0], card.get());
  // The same way back, to the right, must post nothing, so the count stays at 1.
  driver.drag(platform::Point(60, 300), platform::Point(250, 300), 0.2);
  EXPECT_EQ(asks.size(), 1u);
}

TEST_F(PersonCardsTest, WithoutADictionaryTheCardFetchesThePersonUnderItsOverlay) {
  data().identity().setClientLanguage("zh-Hans");
  showCard(Value(), "2");
  // Read before any waiting, while the request is still under way.
  EXPECT_FALSE(card->loadingView->isHidden());
  // The overlay lies above the boxes of an earlier person too.
  ASSERT_TRUE(waitFor([&] { return card->userData().has_value(); }));
  EXPECT_TRUE(card->loadingView->isHidden());
  auto asked = server.requestsTo("client.do", "getuser");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].paramOr("userid"), "2");
  // The request has to carry the language of the app, since the server's texts depend on it.
  EXPECT_EQ(asked[0].header("Accept-Language").value_or(""), data().acceptLanguage());
  EXPECT_EQ(shown("lastname"), "李四");
  EXPECT_EQ(shown("mobile"), "13800000002");
  EXPECT_EQ(shown("manager"), "王五");
  EXPECT_EQ(shown("email"), "captcha@nimbra.example");
}

TEST_F(PersonCardsTest, AnErrorEnvelopeIsNoPerson) {
  // Puts a first person on the card, so that the renewed fetch has something to replace.
  showCard(Value{{"lastname", "张三"}}, "1");
  // An expired session is renewed once and the replay fills the card.
  std::atomic<int> expired{0};
  // Only the first request is answered as expired; the counter then sends each later one to the
  // person. It is atomic because the handler may run on a server thread.
  server.onMethod("getuser", [&expired](const RecordedRequest& r) -> Reply {
    if (expired++ == 0) return server::DemoServer::sessionExpired();
    return Reply::json(Value{{"id", r.paramOr("userid")}, {"lastname", "李四"}});
  });
  card->setAddress(ModuleAddress{{}, "6", "8", {}, "2", {}});
  // The null Value clears the person set before; otherwise the card would show that one and not
  // fetch.
  card->setUserData(Value());
  card->showView();
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_EQ(shown("lastname"), "李四");
  // The renewal goes unnoticed by the user: no alert, although the first reply was an error.
  EXPECT_TRUE(alertMessages().empty());

  // Any other error: the server's words, the card as it was.
  server.onMethod("getuser", [](const RecordedRequest&) { return Reply::error("没有权限查看此人", "101"); });
  card->setAddress(ModuleAddress{{}, "6", "8", {}, "3", {}});
  card->setUserData(Value());
  card->showView();
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_TRUE(card->loadingView->isHidden());
  // The name still belongs to user "2", as a failed fetch for "3" leaves the boxes alone.
  EXPECT_EQ(shown("lastname"), "李四");
  ASSERT_EQ(alertMessages().size(), 1u);
  // The server's words are searched for inside the message, which may hold more text around them.
  EXPECT_NE(alertMessages()[0].find("没有权限查看此人"), std::string::npos) << alertMessages()[0];
}

TEST_F(PersonCardsTest, AReplyForAPersonNoLongerShownIsDroppedAndItsCancelSaysNothing) {
  // The reply for "2" is held back for half a second, so it would come in after the one for "3"
  // and overwrite it if the card took every reply.
  server.onMethod("getuser", [](const RecordedRequest& r) {
    Reply reply = Reply::json(Value{{"lastname", r.paramOr("userid") == "2" ? "李四" : "王五"}});
    if (r.paramOr("userid") == "2") reply.delay = 0.5;
    return reply;
  });
  showCard(Value(), "2");
  showCard(Value(), "3");
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_EQ(shown("lastname"), "王五");
  // Dropping the request for "2" ends it with a cancel, which must not be reported like a failed
  // request.
  EXPECT_TRUE(alertMessages().empty());
  // Shown with a dictionary meanwhile: a late reply changes nothing.
  showCard(Value(), "2");
  // Here no second request replaces the first; the given dictionary alone has to make the running
  // fetch worthless.
  showCard(Value{{"lastname", "张三"}}, "1");
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_EQ(shown("lastname"), "张三");
  EXPECT_TRUE(alertMessages().empty());
}

TEST_F(PersonCardsTest, ButtonsOpenLinksOfTheValuesShown) {
  showCard(Value{{"telephone", "010-6123 4567, 010-7654"}, {"mobile", "   "}, {"email", "a@b.c?cc=x"}});
  card->telButtonPressed();
  card->mobileButtonPressed();
  card->smsButtonPressed();
  card->mailButtonPressed();
  // Four presses give two links. The blank mobile number opens nothing, neither for the call nor
  // for the message, and the office phone uses the first of its two numbers.
  EXPECT_EQ(opened(), (std::vector<std::string>{"tel://01061234567", "mailto://a%40b.c%3Fcc%3Dx"}));
}

// ---- export ------------------------------------------------------------------------------

TEST_F(PersonCardsTest, ExportSavesAContactOrSaysWhyNot) {
  const Value person{{"lastname", "李四"}, {"mobile", "138"}, {"telephone", "010"}, {"jobtitle", "经理"},
                     {"subcom", "上海分公司"}, {"dept", "市场部"}};
  struct Case {
    const char* what;
    platform::ContactsAnswer answer;
    // Marks the case where access is granted but the contact cannot be written, which must end
    // with the same message as a refusal.
    bool unwritable;
    const char* message;
    size_t files;
  } cases[] = {
      {"refused", platform::ContactsAnswer::Deny, false, "Could not save to contacts.", 0},
      {"unwritable", platform::ContactsAnswer::Grant, true, "Could not save to contacts.", 0},
      {"granted", platform::ContactsAnswer::Grant, false, "Saved to contacts.", 1},
  };
  // The expected messages are English, so the language is fixed before the first export.
  data().identity().setClientLanguage("en");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ContactsAccess::setAnswer(c.answer);
    (void)platform::fs::remove(platform::AddressBook::folder());
    // A plain file placed where the folder should be keeps the folder from being made, so saving
    // fails even with permission.
    if (c.unwritable) { ASSERT_TRUE(platform::fs::writeFileAtomic(platform::AddressBook::folder(), "x").ok()); }
    showCard(person);
    card->importButtonPressed();
    // The progress alert is there as soon as the button handler returns.
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Saving to contacts…"});
    // Waits for any change of the list; the exact comparison that follows then finds out whether
    // the progress alert is gone and one result remains.
    ASSERT_TRUE(waitFor([&] { return alertMessages() != std::vector<std::string>{"Saving to contacts…"}; }));
    // The progress alert is gone on every path; the result stays.
    EXPECT_EQ(alertMessages(), std::vector<std::string>{c.message});
    // The result is closed by hand, or it would still be in the list when the next case looks at
    // its alerts.
    platform::AlertView::topAlert()->pressButton(0);
    EXPECT_EQ(platform::AddressBook::records().size(), c.files);
    (void)platform::fs::remove(platform::AddressBook::folder());
  }
}

// ---- the personnel information card -----------------------------------------------------------

class PersonnelCardTest : public PersonCardsTest {
 protected:
  void SetUp() override {
    PersonCardsTest::SetUp();
    if (HasFatalFailure()) return;
    // The fake engine and, below, the recording conversation class are registered before any card
    // is opened, so that chats started by the card end up with them.
    services::Registry::set<services::ChatEngine>(engine);
    // Each conversation the app creates is also put into `conversations`, so tests can count the
    // chats and look at what they were given.
    platform::ClassRegistry::shared().registerFactory<contacts::ChatConversation>(
        contacts::ChatConversation::kClassName, madeInto<contacts::ChatConversation>(conversations));
    engine->ownAddress = "demo@" + data().getBaseServerURL() + "/mobile";
    engine->ownAddress = "demo@oa.example/mobile";
    data().config().setOrginOrlithServer("chat.example|true");
    data().config().setOrlithServer("chat.example");
    // An empty page lies under the card, so that going back has somewhere to lead.
    root = std::make_shared<platform::ViewController>();
    navigation = platform::NavigationController::withRoot(root);
    window->setRootViewController(navigation);
  }

  // Opens the card for `userId` as the module list does.
  std::shared_ptr<UserViewController> open(const std::string& userId) {
    // The same controller serves every person, so a test that opens a second one first pops the
    // card off the navigation.
    if (!personnel) personnel = std::make_shared<UserViewController>();
    personnel->setStyle("1");
    // Only the id is given and the data is left empty; the person has to come from the fetch
    // started next.
    personnel->setDictionary(Value{{"detail", userId}, {"subject", ""}, {"data", Value::object()}});
    personnel->getUserInfomation();
    navigation->pushViewController(personnel, false);
    // Ends the push animation only. The reply may still be on its way, which is why tests call
    // waitUntilQuiet after this.
    platform::Clock::advance(0.5);
    return personnel;
  }
  // Asks the card for the cell directly, so rows that are scrolled out of view can be read too.
  // Tag 13 is the value label.
  std::string rowValue(int row) {
    auto cell = personnel->cellForRow(*personnel->myTableVew, platform::IndexPath(row, 0));
    auto label = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(13));
    return label ? label->text() : "<none>";
  }

  std::shared_ptr<RecordingChatEngine> engine = std::make_shared<RecordingChatEngine>();
  std::vector<std::shared_ptr<RecordingChatConversation>> conversations;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<platform::NavigationController> navigation;
  std::shared_ptr<UserViewController> personnel;
};

TEST_F(PersonnelCardTest, TheChatButtonShowsForOthersOnAServerWithChat) {
  struct Case {
    const char* what;
    const char* userId;
    const char* setting;
    const char* inUse;
    bool chat;
  } cases[] = {
      {"someone else", "2", "chat.example|true", "chat.example", true},
      {"oneself", "1", "chat.example|true", "chat.example", false},
      {"no |true", "2", "chat.example", "chat.example", false},
      {"no chat server in use yet", "2", "chat.example|true", "", false},
  };
  // In each case without chat one condition fails while the others hold: the person is oneself,
  // the offer lacks "|true", or no chat server is in use.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data().config().setOrginOrlithServer(c.setting);
    data().config().setOrlithServer(c.inUse);
    navigation->popToRootViewController(false);
    open(c.userId);
    ASSERT_TRUE(waitUntilQuiet());
    const double v = personnel->view()->bounds().width();
    EXPECT_EQ(personnel->chatBtn->isHidden(), !c.chat);
    // Two buttons share the width with three gaps of 15, so a view 320 wide gives (320 - 45) / 2 =
    // 137.5. Alone, the export keeps a gap on both sides: 320 - 30 = 290.
    EXPECT_EQ(personnel->exportBtn->frame().width(), c.chat ? (v - 45) / 2 : v - 30);
  }
}

TEST_F(PersonnelCardTest, RowsShowTheFetchedPersonAndOpenTheirLinks) {
  open("2");
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_EQ(personnel->nameLabel->text(), "李四");
  // Row 0 is the mobile number, row 1 the office phone and row 5 the job title. These positions
  // also decide what a tap on the row does.
  EXPECT_EQ(rowValue(0), "13800000002");
  EXPECT_EQ(rowValue(1), "010-65000002");
  EXPECT_EQ(rowValue(5), "经理");
  // Spacer rows show none of the parts, whichever cell they reuse.
  auto spacer = personnel->cellForRow(*personnel->myTableVew, platform::IndexPath(3, 0));
  EXPECT_TRUE(spacer->contentView()->viewWithTag(13)->isHidden());

  // Row 0: the sheet, then a call.
  personnel->didSelectRow(*personnel->myTableVew, platform::IndexPath(0, 0));
  auto sheet = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet);
  sheet->pressButton(0);
  // Row 2, the mail address, opens its link at once, without a sheet.
  personnel->didSelectRow(*personnel->myTableVew, platform::IndexPath(2, 0));
  // Rows without a link must add nothing; the full list compared next would show it.
  for (int row : {3, 4, 10}) personnel->didSelectRow(*personnel->myTableVew, platform::IndexPath(row, 0));
  EXPECT_EQ(opened(), (std::vector<std::string>{"tel://13800000002", "mailto://captcha%40nimbra.example"}));

  // A blank office phone dials nothing.
  server.onMethod("getuser", [](const RecordedRequest&) { return Reply::json(Value{{"name", "x"}, {"telephone", " "}}); });
  // Loads the changed person into the card that is already open, without pushing it again.
  personnel->getUserInfomation();
  ASSERT_TRUE(waitUntilQuiet());
  personnel->didSelectRow(*personnel->myTableVew, platform::IndexPath(1, 0));
  // Still the two links from before: the blank number opened none.
  EXPECT_EQ(opened().size(), 2u);
}

TEST_F(PersonnelCardTest, AChatOpensAtOnceWhenOnlineOrWhenTheSessionComesFromAnotherThread) {
  open("2");
  ASSERT_TRUE(waitUntilQuiet());
  // With a running session prepareChat opens the page before it returns, and the engine is not
  // asked to connect.
  engine->online = true;
  personnel->prepareChat();
  ASSERT_EQ(conversations.size(), 1u);
  EXPECT_EQ(conversations[0]->toJID, "captcha@oa.example/mobile");
  EXPECT_EQ(conversations[0]->currentlyUser, "demo");
  EXPECT_EQ(conversations[0]->chatType, "single");
  EXPECT_EQ(conversations[0]->isRegister, false);
  EXPECT_EQ(navigation->topViewController(), conversations[0]);
  EXPECT_TRUE(engine->calls.empty());

  // Goes back to the card, so that the second chat is again a change of the top page.
  navigation->popViewController(false);
  platform::Clock::advance(0.5);
  engine->online = false;
  personnel->prepareChat();
  // The order counts: the login check is switched on and the stream set up before connect is
  // called.
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"setCheckIsLogin:YES", "setupStream", "connect"}));
  ASSERT_TRUE(personnel->loadinghud);
  EXPECT_TRUE(personnel->loadinghud->isShowing());
  // The count has not moved: without a session there is an indicator but no page yet.
  EXPECT_EQ(conversations.size(), 1u);
  // The message is posted from a second thread, and join returns as soon as it is out. The page
  // then appears while waitFor lets the main thread work.
  std::thread([] { platform::NotificationCenter::defaultCenter().post("startWeixinChat", nullptr); }).join();
  ASSERT_TRUE(waitFor([&] { return conversations.size() == 2; }));
  EXPECT_EQ(navigation->topViewController(), conversations[1]);
  EXPECT_FALSE(personnel->loadinghud);
}

TEST_F(PersonnelCardTest, AChatThatDoesNotComeInTimeEndsItsIndicatorAndOpensNothingLater) {
  open("2");
  ASSERT_TRUE(waitUntilQuiet());
  data().identity().setClientLanguage("en");
  personnel->prepareChat();
  // A copy of the pointer, because the card lets go of its indicator when the wait ends and the
  // test still wants to look at it.
  auto hud = personnel->loadinghud;
  ASSERT_TRUE(hud);
  // One second past the request timeout, by the test clock.
  platform::Clock::advance(data().requestTimeOut() + 1);
  EXPECT_FALSE(hud->isShowing());
  EXPECT_FALSE(hud->superview());
  EXPECT_EQ(platform::AlertView::shownMessages().back(), "Chat did not connect in time. Please try again later.");
  // Giving up also switches the login check off again, which prepareChat had switched on.
  EXPECT_EQ(engine->calls.back(), "setCheckIsLogin:NO");
  // The session arrives after all, but too late. The main queue is emptied so that a page opened
  // by a queued task would be seen.
  platform::NotificationCenter::defaultCenter().post("startWeixinChat", nullptr);
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(conversations.empty());
  // Back works again.
  personnel->clickBackt();
  platform::Clock::advance(0.5);
  EXPECT_EQ(navigation->topViewController(), root);
}

// ---- person actions -----------------------------------------------------------------------------

class RecordingSchedulePage : public platform::ViewController, public services::ScheduleScreen {
 public:
  // The object is both the schedule service and the page to show, so it returns itself.
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setModuleInfo(const Value&) override {}
  // Copies the handed-over person at the moment of the call. The recorded values are right only if
  // the preset is stored before the page is asked to add.
  void addSchedule() override {
    ++adds;
    name = Session::current().scheduleHandOver().ToUserName();
    id = Session::current().scheduleHandOver().ToUserId();
  }
  int adds = 0;
  std::string name, id;
};

TEST_F(PersonnelCardTest, PersonActionsConfirmCallsOpenChatsAndPresetSchedules) {
  data().identity().setClientLanguage("en");
  // Made through the registry by its class name; null would mean that the class was never
  // registered.
  auto actions = platform::ClassRegistry::shared().create<services::CallORMessage>(services::CallORMessage::kClassName);
  ASSERT_TRUE(actions);
  // Needs the directory that SetUp has synced; without it the list would be empty.
  auto person = QuelorDBUtils::queryInformationByID("2");
  ASSERT_FALSE(person.empty());
  actions->setPersonMode(person[0]);

  // A call asks first; Cancel dials nothing, OK dials the trimmed number.
  for (int button : {0, 1}) {
    actions->doSomethingWithString(" 138 0013 8000 ", services::CallORMessage::kCall);
    EXPECT_FALSE(platform::AlertView::topAlert());  // queued on the main queue
    // The question is queued rather than shown at once, so the queue has to run before the alert
    // can be found.
    platform::MainLoop::shared().drainMain();
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, "Call this number?");
    alert->pressButton(button);
  }
  // One link after two rounds: button 0 cancelled the first call, button 1 confirmed the second.
  // The blanks inside the number are gone too.
  EXPECT_EQ(opened(), std::vector<std::string>{"tel://13800138000"});

  // A chat goes on the given screen's navigation.
  actions->setCurrentViewController(root);
  actions->doSomethingWithString("captcha", services::CallORMessage::kChat);
  ASSERT_EQ(conversations.size(), 1u);
  EXPECT_EQ(conversations[0]->toJID, "captcha@oa.example/mobile");
  // The engine is asked about the unread messages of this login as part of opening the chat; no
  // connection is set up.
  EXPECT_EQ(engine->calls, std::vector<std::string>{"checkUnreadCount:captcha"});
  EXPECT_EQ(navigation->topViewController(), conversations[0]);

  // Without a schedule page only the preset is stored; with one it opens.
  actions->doSomethingWithString(" 李四 ", services::CallORMessage::kSchedule);
  // The blanks around the name are trimmed, and the id comes from the person set on the actions
  // object.
  EXPECT_EQ(data().scheduleHandOver().ToUserName(), "李四");
  EXPECT_EQ(data().scheduleHandOver().ToUserId(), "2");
  auto page = std::make_shared<RecordingSchedulePage>();
  auto pages = std::make_shared<FixedSchedulePage>();
  pages->page = page;
  // Registered only now, so the schedule call before it ran without a page.
  services::Registry::set<services::SchedulePage>(pages);
  // Clears what the first call stored, so the name and id checked below can come only from the
  // second one.
  data().scheduleHandOver().setToUserName("");
  data().scheduleHandOver().setToUserId("");
  actions->doSomethingWithString("李四", services::CallORMessage::kSchedule);
  EXPECT_EQ(page->adds, 1);
  EXPECT_EQ(page->name, "李四");
  EXPECT_EQ(page->id, "2");
}

}  // namespace
}  // namespace nimbra::test
