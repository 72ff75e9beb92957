// What the person picker's OK and back do for each opener: a page gets the
// chosen people (type 0 or 2), a chat screen gets the chosen login ids and
// closes the picker, a forward sends to each chosen person in order. The
// chosen people are recorded as recently picked on every OK (the real
// request helper's archive).
#include <gmock/gmock.h>

#include "contacts/picker/models/PersonPickerAnswers.h"
#include "contacts/picker/models/SelectedPeopleList.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "directory/PersonLists.h"
#include "platform/base/Localization.h"
#include "tests/contacts/ContactsFixture.h"
#include "tests/support/Fakes.h"

namespace nimbra::test {
namespace {

using contacts::PersonPickerAnswers;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

QuelorPersonModePtr person(const std::string& id, const std::string& name, const std::string& login) {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setUId(id);
  p->setName(name);
  p->setLoginid(login);
  p->setIsClicked(std::string("1"));
  return p;
}

// The picker's screen as the answers see it.
struct RecordingAnswerHost : contacts::PickerAnswerHost {
  // Returns whether a keyboard was up, and lowers it. The answers depend on this result: when it
  // is true, that press of OK or back ends there and no page is answered.
  bool closeGroupsKeyboard() override {
    const bool was = keyboardUp;
    keyboardUp = false;
    if (was) ++keyboardsClosed;
    return was;
  }
  // Text and offset go into one string, such as "text @200", so a single comparison covers both.
  void showHud(const std::string& text, double yOffset) override { huds.push_back(text + " @" + std::to_string(int(yOffset))); }
  void openNamingScreen() override { ++namingScreens; }
  void askToForward() override { ++confirmations; }

  bool keyboardUp = false;
  int keyboardsClosed = 0, namingScreens = 0, confirmations = 0;
  std::vector<std::string> huds;
};

// Writes each answer as one line, such as "12:Ann 15:Bo type 0", or just "type 0" when nobody was
// chosen. The selection must be set before the first answer, because it is read during the call.
struct RecordingPage : services::SelectedPersonDelegate {
  void selectedPerson(const std::vector<services::PickedPerson>& persons, int type) override {
    std::string text;
    for (const auto& p : persons) text += p.uId + ":" + p.name + " ";
    answers.push_back(text + "type " + std::to_string(type));
    // Copied during the call, since the order matters: on OK the selection is already empty when
    // the page hears of it, on back it still holds the people and is cleared afterwards.
    selectionAtAnswer = selection->getSelect();
  }
  std::shared_ptr<SharedSelection> selection;
  std::vector<std::string> answers;
  std::vector<std::string> selectionAtAnswer;
};

class PersonPickerAnswersTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // lines below would run on a half-prepared fixture.
    if (HasFatalFailure()) return;
    services::Registry::set<services::ChatEngine>(chat);
    page->selection = browser->sharedSelection();
  }
  // Chooses people as the tabs would: chosen, selected, login ids.
  void choose(std::initializer_list<QuelorPersonModePtr> people) {
    // Someone with an empty login id is chosen and selected but adds no login id, so the lists can
    // differ in length. Nothing is cleared first; a second call adds to the earlier choice.
    for (const auto& p : people) {
      choice.chosen()->push_back(p);
      browser->addSelect(*p->uId());
      if (!p->loginid()->empty()) choice.loginIds()->push_back(*p->loginid());
    }
  }
  // Sorted, so the tests depend on who was recorded and not on the archive's order.
  std::vector<std::string> recordedIds() {
    std::vector<std::string> out;
    for (const auto& p : nimbra::PersonLists::sharedInstance()->readPersonFromType(2)) out.push_back(p->uId().value_or(""));
    std::sort(out.begin(), out.end());
    return out;
  }

  std::shared_ptr<RecordingChatEngine> chat = std::make_shared<RecordingChatEngine>();
  std::shared_ptr<RecordingChatScreen> screen = std::make_shared<RecordingChatScreen>();
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  RecordingAnswerHost host;
  // Declared before answers, as host is, because members are initialised in declaration order and
  // answers is constructed from both.
  contacts::PickerChoice choice{BrowserData::sharedInstance()->sharedSelection()};
  PersonPickerAnswers answers{choice, host};
  // Cy has no login id: a chat purpose can't reach him, though he counts as chosen.
  QuelorPersonModePtr a = person("12", "Ann", "ann"), b = person("15", "Bo", "bo"), c = person("16", "Cy", "");
};

TEST_F(PersonPickerAnswersTest, APageGetsTheChoiceOnOkAndOnBack) {
  // selectionAtAnswer is what the page saw during the call, selectionAfter what remains once ok()
  // or back() has returned. clickedAfter is Ann's mark: OK leaves it at "1", an answered back
  // removes it.
  struct Case {
    const char* what;
    bool ok;
    bool chooseTwo;
    bool keyboardUp;
    std::vector<std::string> answers;
    std::vector<std::string> selectionAtAnswer;
    std::optional<std::string> clickedAfter;
    std::vector<std::string> selectionAfter;
  } cases[] = {
      {"OK", true, true, false, {"12:Ann 15:Bo type 0"}, {}, "1", {}},
      {"back: the selection is cleared after the answer", false, true, false, {"12:Ann 15:Bo type 2"}, {"12", "15"},
       std::nullopt, {}},
      {"OK with nobody", true, false, false, {"type 0"}, {}, std::nullopt, {}},
      {"back with nobody", false, false, false, {"type 2"}, {}, std::nullopt, {}},
      {"OK with the keyboard up only closes it", true, true, true, {}, {}, "1", {"12", "15"}},
      {"back with the keyboard up only closes it", false, true, true, {}, {}, "1", {"12", "15"}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    choice.chosen()->clear();
    choice.loginIds()->clear();
    browser->clearSelect();
    page->answers.clear();
    page->selectionAtAnswer.clear();
    // The back row removes these marks, so they are set again for the rows after it.
    a->setIsClicked(std::string("1"));
    b->setIsClicked(std::string("1"));
    if (t.chooseTwo) choose({a, b});
    host.keyboardUp = t.keyboardUp;
    host.huds.clear();
    // New for each row, so that no state of the answers object carries over; only the choice and
    // the host are shared.
    PersonPickerAnswers answer(choice, host);
    answer.delegate = page;
    t.ok ? answer.ok() : answer.back();
    EXPECT_EQ(page->answers, t.answers);
    EXPECT_EQ(page->selectionAtAnswer, t.selectionAtAnswer);
    // In the rows with nobody chosen, Ann's mark says nothing about the answer, so it isn't
    // checked.
    if (t.chooseTwo) {
      EXPECT_EQ(a->isClicked(), t.clickedAfter);
    }
    EXPECT_EQ(browser->getSelect(), t.selectionAfter);
    EXPECT_THAT(host.huds, IsEmpty());
  }
  // Every OK recorded the chosen as recently picked, the keyboard's too;
  // back recorded nobody of its own.
  EXPECT_THAT(recordedIds(), ElementsAre("12", "15"));
}

TEST_F(PersonPickerAnswersTest, AChatPurposeHandsTheLoginIdsToItsScreen) {
  // Built in the format that showHud records, and through the same localisation call, so the test
  // doesn't depend on the language.
  const std::string hud = platform::localizedString("Please select a staff") + " @200";
  struct Case {
    std::string style;
    bool ok;
    bool anyLogin;
    std::vector<std::string> calls;
    std::vector<std::string> huds;
    int namingScreens;
  } cases[] = {
      {"broadcast", true, true, {"removePopoveController YES 'broadcast'"}, {}, 0},
      {"broadcast", false, true, {"removePopoveController YES ''"}, {}, 0},
      {"message", true, true, {}, {}, 1},
      {"message", false, true, {"removePopove"}, {}, 0},
      {"addPerson", true, true, {"addGroupLeaguers ann,bo", "removePopoveController"}, {}, 0},
      {"addPerson", false, true, {"removePopoveController"}, {}, 0},
      {"singleChatAddPerson", true, true, {"creatChatRoom ann,bo room"}, {}, 0},
      {"singleChatAddPerson", false, true, {"removePopoveController YES"}, {}, 0},
      {"forward", false, true, {"removePopoveController YES"}, {}, 0},
      // Nobody with a login id: the HUD, and the picker stays.
      {"broadcast", true, false, {}, {hud}, 0},
      {"addPerson", true, false, {}, {hud}, 0},
      {"singleChatAddPerson", true, false, {}, {hud}, 0},
      {"message", true, false, {}, {hud}, 0},
      {"forward", true, false, {}, {hud}, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.style + (t.ok ? " OK" : " back") + (t.anyLogin ? "" : " without login ids"));
    choice.chosen()->clear();
    choice.loginIds()->clear();
    browser->clearSelect();
    // Choosing Cy alone gives one chosen person and no login ids, which is what leads to the HUD:
    // a chosen person is not enough for a chat purpose.
    t.anyLogin ? choose({a, b, c}) : choose({c});
    screen->calls.clear();
    // Set again for each row because a broadcast OK appends to it; after the first row it would
    // also hold "ann".
    screen->recipients = {"bo"};
    host.huds.clear();
    host.namingScreens = 0;
    PersonPickerAnswers answer(choice, host);
    answer.selectStyle = t.style;
    answer.delegate = page;
    // Filled by position, so the order must follow the opener's members. One screen stands in
    // several places, so the style alone has to pick the call, and a call to any of them shows up
    // in the same list.
    answer.opener = {screen, screen, screen, {}, screen, screen, {}};
    t.ok ? answer.ok() : answer.back();
    EXPECT_EQ(screen->calls, t.calls);
    EXPECT_EQ(host.huds, t.huds);
    EXPECT_EQ(host.namingScreens, t.namingScreens);
    EXPECT_THAT(page->answers, IsEmpty()) << "a chat purpose answers no page";
    // A chat OK leaves the selection to the chat screen.
    EXPECT_FALSE(browser->getSelect().empty());
  }
  // People are recorded by uId, not by login id, which is how Cy gets in. Those confirmed in
  // several rows still appear once.
  EXPECT_THAT(recordedIds(), ElementsAre("12", "15", "16")) << "the HUD's people were recorded too";
}

TEST_F(PersonPickerAnswersTest, ABroadcastAppendsOnlyNewRecipientsInOrder) {
  choose({a, b, c});
  screen->recipients = {"bo", "zed"};
  answers.selectStyle = "broadcast";
  answers.opener.broadcastVC = screen;
  answers.ok();
  // Ann is new and goes to the end, Bo is already there and is not repeated, and Cy has no login
  // id to add. The existing order stays.
  EXPECT_THAT(screen->recipients, ElementsAre("bo", "zed", "ann"));
}

TEST_F(PersonPickerAnswersTest, AForwardSendsToEachChosenInOrderAfterYes) {
  chat->ownAddress = "me@chat.example/mobile";
  screen->word = "hi";
  // Di stands between Ann and Bo so that the order chosen differs from the order by id and by
  // login id; sorting by either would fail the check below.
  choose({a, person("20", "Di", "di"), b});
  answers.selectStyle = "forward";
  answers.opener.messageVC = screen;

  // OK only asks for confirmation; the sending waits for alertDismissed().
  answers.ok();
  EXPECT_EQ(host.confirmations, 1);
  EXPECT_THAT(chat->forwards, IsEmpty()) << "nothing before the answer";

  // Both the alert's tag and the button index must match: the right alert with button 0 and a
  // different alert with button 1 both send nothing. Neither uses up the choice, so the later
  // "YES" still reaches all three.
  answers.alertDismissed(PersonPickerAnswers::kForwardAlertTag, 0);  // "NO"
  answers.alertDismissed(999, 1);                                   // another alert
  EXPECT_THAT(chat->forwards, IsEmpty());
  EXPECT_THAT(screen->calls, IsEmpty()) << "the picker stays open";

  answers.alertDismissed(PersonPickerAnswers::kForwardAlertTag, 1);  // "YES"
  // Each to the colleague's own address, as shown and as sent.
  EXPECT_THAT(chat->forwards, ElementsAre("ann@chat.example hi <hi>", "di@chat.example hi <hi>",
                                          "bo@chat.example hi <hi>"));
  EXPECT_THAT(screen->calls, ElementsAre("removePopoveController YES"));
}

TEST_F(PersonPickerAnswersTest, AForwardWithoutAnOwnChatAddressSendsNothingAndSaysSo) {
  screen->word = "hi";
  choose({a});
  answers.selectStyle = "forward";
  answers.opener.messageVC = screen;
  // An absent address and one without "@" both yield no domain, and without a domain no
  // recipient's address can be formed. The confirmation is still answered with "YES", so the HUD
  // comes from the sending step, and the picker stays open.
  for (std::optional<std::string> own : {std::optional<std::string>(), std::optional<std::string>("no-domain")}) {
    chat->ownAddress = own;
    host.huds.clear();
    answers.ok();
    answers.alertDismissed(PersonPickerAnswers::kForwardAlertTag, 1);
    EXPECT_THAT(chat->forwards, IsEmpty());
    EXPECT_THAT(host.huds, ElementsAre(platform::localizedString("No chat connection to forward") + " @200"));
    EXPECT_THAT(screen->calls, IsEmpty());
  }
}

TEST_F(PersonPickerAnswersTest, SomeoneDeletedFromTheChosenListIsNotReachedByAChatOk) {
  choose({a, b, c});
  // Works on the same chosen people, login ids and selection as the answers, so a removal here is
  // seen by the next OK without any further step.
  contacts::SelectedPeopleList list(choice.chosen(), choice.loginIds(), browser->sharedSelection());
  list.remove(0);  // Ann
  answers.selectStyle = "addPerson";
  answers.opener.groupMembersVC = screen;
  answers.ok();
  // Removing row 0 also took "ann" out of the login ids. Cy is still chosen but has none, which
  // leaves "bo".
  EXPECT_THAT(screen->calls, ElementsAre("addGroupLeaguers bo", "removePopoveController"));

  // Emptied: nobody left to add, only the HUD.
  list.empty();
  // Drops the two calls of the first OK, so whatever is recorded next would come from the second.
  screen->calls.clear();
  answers.ok();
  EXPECT_THAT(screen->calls, IsEmpty());
  // The HUDs were not cleared in between, so exactly one entry also shows that the first OK raised
  // none.
  EXPECT_THAT(host.huds, ElementsAre(platform::localizedString("Please select a staff") + " @200"));
}

TEST(ChatDomainTest, TheDomainLiesBetweenTheAtAndTheResource) {
  EXPECT_EQ(contacts::chatDomain("me@chat.example/mobile"), "chat.example");
  EXPECT_EQ(contacts::chatDomain("me@chat.example"), "chat.example");
  EXPECT_EQ(contacts::chatDomain("me"), std::nullopt);
  // Nothing between "@" and "/" counts as no domain, not as an empty one, so a caller has a single
  // case to test for.
  EXPECT_EQ(contacts::chatDomain("me@/mobile"), std::nullopt);
}

}  // namespace
}  // namespace nimbra::test
