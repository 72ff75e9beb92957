// The person cards as a user reaches them: from the main screen's routes
// and from an address-book row of the module list, against the demo
// server, touched with the UI driver; and how they look (PNG renders).
#include <gtest/gtest.h>

#include <cstdlib>

#include "contacts/cards/UserView.h"
#include "contacts/cards/UserViewController.h"
#include "content/ListView.h"
#include "platform/base/Localization.h"
#include "platform/device/Contacts.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchDriver.h"
#include "tests/support/HubFixture.h"
#include "tests/support/PersonPrinter.h"

namespace nimbra::test {
namespace {

using platform::Value;

// Logs in to the demo server on top of the hub fixture and drives the cards by touch. Opened
// links, device contacts and the server's request log are the places where the tests look for
// results.
class PersonCardsEndToEnd : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    if (HasFatalFailure()) return;
    // No update offer over the cards.
    data().settings().setClientCheckVersionPolicy("1");
    loginToDemo();
  }
  // Brings the window to rest and writes it as a PNG. The picture is not compared with anything;
  // only a failure to write it fails the test.
  void render(const std::string& name) {
    platform::Animation::finishAll();
    window->layoutIfNeeded();
    // Without this variable the pictures go to the test's sandbox folder.
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
    EXPECT_TRUE(platform::render(*window, path, 2)) << path;
  }
  // Gives null when the main screen shows no page of this class, so callers assert the result
  // before they use it.
  std::shared_ptr<contacts::UserView> cardOf(const std::shared_ptr<MainView>& hub) {
    return std::dynamic_pointer_cast<contacts::UserView>(hub->userView());
  }
  platform::TouchDriver driver;  // touches the key window
};

TEST_F(PersonCardsEndToEnd, AConversationItemRoutesToTheCardPageWhichFetchesByUserId) {
  data().identity().setClientLanguage("zh-Hans");
  // The language is set twice: for the app's own identity and for the platform's localized
  // strings. Both must agree, or a card could mix languages.
  platform::setPreferredLanguage("zh-Hans");
  auto hub = makeHub<MainView>();
  // The dictionary at the end holds "from" and no field of a person, so the card has to ask the
  // server. The next test passes a full person and expects no request.
  hub->showView(std::string("5"), std::string("6"), std::string("8"), std::string("2"), std::string("2"),
                std::string("李四"), Value{{"from", "weixin"}});
  auto card = cardOf(hub);
  ASSERT_TRUE(card);
  // The overlay has to be checked and rendered before idle(), since the reply takes it away.
  EXPECT_FALSE(card->loadingView->isHidden());
  render("contacts_user_view_loading");
  ASSERT_TRUE(idle());
  auto asked = server.requestsTo("client.do", "getuser");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].paramOr("userid"), "2");
  EXPECT_EQ(card->valueLabels["lastname"]->text(), "李四");
  EXPECT_EQ(card->valueLabels["mobile"]->text(), "13800000002");
  render("contacts_user_view_zh");

  // The dial button of the mobile, as a finger presses it.
  EXPECT_EQ(driver.tap(card->doMobileButton), card->doMobileButton);
  // The whole list is compared, so a link opened twice would fail as well.
  EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{"tel://13800000002"});

  // Saving the person: a vCard file with the person's values.
  platform::ContactsAccess::setAnswer(platform::ContactsAnswer::Grant);
  driver.tap(card->doImpButton);
  // The contact is not there as soon as the button is pressed, so the test waits for a first
  // record.
  ASSERT_TRUE(waitFor([] { return !platform::AddressBook::records().empty(); }));
  const auto records = platform::AddressBook::records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].firstName, "李四");
  EXPECT_EQ(records[0].department, "市场部");
  ASSERT_TRUE(waitFor([] { return platform::AlertView::visibleAlerts().size() == 1; }));
}

TEST_F(PersonCardsEndToEnd, AnEnglishCardWithItsPersonFromTheList) {
  data().identity().setClientLanguage("en");
  platform::setPreferredLanguage("en");
  auto hub = makeHub<MainView>();
  const Value person{{"id", "25"},          {"lastname", "Anna Lee"},     {"jobtitle", "Engineer"},
                     {"subcom", "Beijing"}, {"dept", "R&D"},              {"manager", "Zhao Liu"},
                     {"status", "Active"},  {"location", "Beijing"},      {"telephone", "010-65000025"},
                     {"mobile", "13800000025"}, {"email", "anna@nimbra.example"}, {"sex", "1"}};
  hub->showView(std::string("5"), std::string("6"), std::string("8"), std::string("25"), std::string("2"),
                std::string("Anna Lee"), person);
  // The card is given time to settle before the requests are counted; a request sent late would
  // otherwise go unseen.
  ASSERT_TRUE(idle());
  auto card = cardOf(hub);
  ASSERT_TRUE(card);
  EXPECT_TRUE(server.requestsTo("client.do", "getuser").empty());
  EXPECT_EQ(card->valueLabels["email"]->text(), "anna@nimbra.example");
  render("contacts_user_view_en");
}

TEST_F(PersonCardsEndToEnd, AnAddressBookRowOpensThePersonnelCardWhichFetchesThePerson) {
  data().identity().setClientLanguage("zh-Hans");
  platform::setPreferredLanguage("zh-Hans");
  data().config().setVersion("4.6");
  data().config().setOrginOrlithServer("chat.example|true");
  // The chat button needs both settings: the server's offer ending in "|true" and a chat server in
  // use.
  data().config().setOrlithServer("chat.example");
  auto main = std::make_shared<platform::ViewController>();
  nav = platform::NavigationController::withRoot(main);
  // As under the main screen: the cards bring their own title bars.
  nav->setNavigationBarHidden(true, false);
  window->setRootViewController(nav);
  auto list = std::make_shared<ListView>();
  // The list fills the window below the 64 point top bar: 64 + 504 = 568.
  list->view()->setFrame(platform::Rect(0, 64, 320, 504));
  main->view()->addSubview(list->view());
  list->setMainVC(main);
  list->setAddress(ModuleAddress{"1", "6", "8", "1", "0", {}});
  list->setKeyword("");
  // Comes after the controller, address and keyword, because it starts loading with them.
  list->showView(true);
  ASSERT_TRUE(waitFor([&] { return !list->isLoading(); }));
  platform::Clock::advance(0.5);
  // The test opens row 1, so at least two rows must have arrived.
  ASSERT_GT(list->data().size(), 1u);
  // The id is read from the row itself, so the test does not depend on who is listed second.
  const std::string id = platform::stringOf(list->data()[1], "id");

  list->theTable()->userSelectRow(platform::IndexPath(1, 0));
  // Lets the push animation end before the top controller is read.
  platform::Clock::advance(0.5);
  auto card = std::dynamic_pointer_cast<contacts::UserViewController>(nav->topViewController());
  ASSERT_TRUE(card);
  ASSERT_TRUE(idle());
  auto asked = server.requestsTo("client.do", "getuser");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].paramOr("userid"), id);
  EXPECT_EQ(card->nameLabel->text(), card->dataDictionary().name);
  // The check above would also hold for two empty names; this one proves that the reply has filled
  // the card.
  EXPECT_NE(card->dataDictionary(), contacts::Person{});
  EXPECT_FALSE(card->chatBtn->isHidden());
  render("contacts_personnel_card_chat_top");
  card->myTableVew->setContentOffset(card->myTableVew->maximumContentOffset());
  render("contacts_personnel_card_chat");
  // Row 0 must be on screen again, or there may be no cell for the finger to touch.
  card->myTableVew->setContentOffset(platform::Point(0, 0));

  // Row 0, as a finger: the sheet, then "Make a phone call".
  auto cell = card->myTableVew->cellForRow(platform::IndexPath(0, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell);
  platform::Clock::advance(0.5);
  auto sheet = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), platform::localizedString("Make a phone call"));
  sheet->pressButton(0);
  ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
  EXPECT_EQ(platform::Application::shared().openedURLs()[0].rfind("tel://", 0), 0u);

  // Without chat on the server the export spans the footer.
  data().config().setOrginOrlithServer("chat.example");
  nav->popViewController(false);
  platform::Clock::advance(0.5);
  list->theTable()->userSelectRow(platform::IndexPath(1, 0));
  platform::Clock::advance(0.5);
  ASSERT_TRUE(idle());
  // `card` still points to the controller of the first opening, so this holds only as long as the
  // list shows that same object again with its footer laid out anew.
  EXPECT_TRUE(card->chatBtn->isHidden());
  card->myTableVew->setContentOffset(card->myTableVew->maximumContentOffset());
  render("contacts_personnel_card_no_chat");
}

}  // namespace
}  // namespace nimbra::test
