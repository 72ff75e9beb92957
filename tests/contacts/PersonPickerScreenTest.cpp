// The person picker on screen over the demo directory: opened as a page
// opens it (slid in over its opener), waiting for the directory on the
// clock, the link's presets, the first tab, the groups drop-down, the
// "Selected(" list editing the choice, and the answer to the page.
#include <gmock/gmock.h>

#include "contacts/picker/BrowserView.h"
#include "contacts/picker/models/PersonPickerModel.h"
#include "contacts/picker/QuelorContactsSelectedCtrl.h"
#include "content/page/PersonPickerSheet.h"
#include "core/Session.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/contacts/ContactsFixture.h"
#include "tests/support/Fakes.h"

namespace nimbra::test {
namespace {

using contacts::BrowserView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kPresetLink = "nimbra:Browser:HRMRESOURCE:1:12,15:setPerson:a:b";

struct RecordingPage : services::SelectedPersonDelegate {
  void selectedPerson(const std::vector<services::PickedPerson>& persons, int type) override {
    std::string text;
    for (const auto& p : persons) text += p.uId + ":" + p.name + " ";
    answers.push_back(text + "type " + std::to_string(type));
  }
  std::vector<std::string> answers;
};

// Stands between the "Selected(" list and the picker: hears what the list
// tells its host, in order, and passes it on.
struct HostSpy : contacts::SelectedListHost {
  void selectPersonback() override { tell("selectPersonback", &SelectedListHost::selectPersonback); }
  void selectPersonbackAndSubmit() override {
    tell("selectPersonbackAndSubmit", &SelectedListHost::selectPersonbackAndSubmit);
  }
  void reloadData() override { tell("reloadData", &SelectedListHost::reloadData); }
  void tell(const char* name, void (SelectedListHost::*call)()) {
    told.push_back(name);
    if (auto host = picker.lock()) (host.get()->*call)();
  }
  std::weak_ptr<contacts::SelectedListHost> picker;
  std::vector<std::string> told;
};

class PersonPickerScreenTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    if (HasFatalFailure()) return;
    opener = std::make_shared<platform::ViewController>();
    window->setRootViewController(opener);
  }
  void TearDown() override {
    if (picker) page::dismissPersonPicker(picker);
    ContactsFixture::TearDown();
  }
  // Opens the picker as a page does and lets the slide end.
  std::shared_ptr<BrowserView> open(const std::optional<std::string>& link = kPresetLink) {
    picker = page::showPersonPicker(*opener, delegate, link.value_or(""));
    if (!link) std::static_pointer_cast<BrowserView>(picker)->urlString.reset();
    auto view = std::dynamic_pointer_cast<BrowserView>(picker);
    platform::Animation::finishAll();
    window->layoutIfNeeded();
    return view;
  }
  static void advance(double seconds) {
    for (double t = 0; t < seconds; t += 0.5) {
      platform::Clock::advance(0.5);
      platform::MainLoop::shared().drainMain();
    }
    platform::Animation::finishAll();
  }
  static std::vector<std::string> idsOf(const contacts::PersonList& people) {
    std::vector<std::string> out;
    for (const auto& p : people) out.push_back(p->uId().value_or(""));
    return out;
  }

  std::shared_ptr<platform::ViewController> opener;
  std::shared_ptr<RecordingPage> delegate = std::make_shared<RecordingPage>();
  std::shared_ptr<services::PersonPicker> picker;
};

TEST_F(PersonPickerScreenTest, WaitsOverTheLoadingOverlayThenPresetsTheLinksPeople) {
  auto view = open();
  ASSERT_TRUE(view) << "the picker is made by its class name";
  EXPECT_EQ(view->view()->frame(), platform::Rect(0, 0, 320, 568));
  EXPECT_FALSE(view->loadingView->isHidden());
  EXPECT_TRUE(view->isWaitingForDirectory());
  EXPECT_FALSE(view->tabsBuilt());
  EXPECT_THAT(browser->getSelect(), IsEmpty()) << "the presets wait for the directory";
  renderTo("contacts_picker_loading");
  // The spinner stands beside the words, not over their first letters.
  EXPECT_FALSE(view->loadingSpinner->frame().intersects(view->loadingLabel->frame()))
      << "spinner " << view->loadingSpinner->frame().minX() << "–" << view->loadingSpinner->frame().maxX() << ", text from "
      << view->loadingLabel->frame().minX();

  // Back works while it waits.
  view->backAction();
  EXPECT_THAT(delegate->answers, ElementsAre("type 2"));

  // Half a minute without a directory: the overlay says so and it keeps looking.
  const std::string before = view->loadingLabel->text();
  advance(BrowserView::kLateAfter);
  EXPECT_NE(view->loadingLabel->text(), before);
  EXPECT_EQ(view->loadingLabel->text(), platform::localizedString("Directory not here yet"));
  EXPECT_TRUE(view->isWaitingForDirectory());

  syncDirectory();
  advance(0.5);
  EXPECT_FALSE(view->isWaitingForDirectory());
  ASSERT_TRUE(view->tabsBuilt());
  EXPECT_TRUE(view->loadingView->isHidden());
  EXPECT_THAT(idsOf(*view->choice().chosen()), ElementsAre("12", "15"));
  EXPECT_THAT(browser->getSelect(), ElementsAre("12", "15"));
  EXPECT_EQ(view->numLabel->text(), "2");
  EXPECT_THAT(*view->choice().loginIds(), IsEmpty());
  // The demo server's "hrmbtnshow" is "1": the groups tab, titled by its first choice.
  EXPECT_EQ(view->currentType, 2);
  EXPECT_EQ(view->currentCtrl, "contactsGroupsCtrl");
  EXPECT_FALSE(view->titleName.empty());
  EXPECT_EQ(view->titleLabel->text(), view->titleName);
  EXPECT_FALSE(view->hintView->isHidden());
}

TEST_F(PersonPickerScreenTest, APickerRemovedBeforeTheDirectoryStopsLooking) {
  auto view = open();
  ASSERT_TRUE(view);
  page::dismissPersonPicker(picker);
  EXPECT_FALSE(view->isWaitingForDirectory());
  syncDirectory();
  advance(1.0);
  EXPECT_FALSE(view->tabsBuilt()) << "no tabs built unseen";
  EXPECT_THAT(browser->getSelect(), IsEmpty()) << "and no presets applied";
}

TEST_F(PersonPickerScreenTest, HrmbtnshowChoosesTheFirstTabAndItsTitle) {
  syncDirectory();
  struct Case {
    std::string value;
    int type;
    std::string title;
    bool hint;
  } cases[] = {{"0", 1, platform::localizedString("Peoples"), false},
               {"2", 3, platform::localizedString("Organization"), false},
               {"1", 2, "", true},
               {"", 2, "", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("hrmbtnshow " + c.value);
    data().config().setHrmbtnshow(c.value);
    if (picker) page::dismissPersonPicker(picker);
    auto view = open();
    advance(0.5);
    ASSERT_TRUE(view->tabsBuilt());
    EXPECT_EQ(view->currentType, c.type);
    EXPECT_EQ(view->titleLabel->text(), c.title.empty() ? view->titleName : c.title);
    EXPECT_EQ(!view->hintView->isHidden(), c.hint);
    EXPECT_EQ(view->menu->addButton() != nullptr, true);
    browser->clearSelect();
  }
}

TEST_F(PersonPickerScreenTest, TheGroupsDropDownOpensByTheTitleAndClosesByTouchOrPick) {
  syncDirectory();
  auto view = open();
  advance(0.5);
  ASSERT_EQ(view->currentType, 2);
  ASSERT_TRUE(view->popoverView);
  const auto names = view->popoverView->groupArr;
  EXPECT_EQ(view->popoverView->frame().height(), contacts::groupListHeight(names.size()));
  EXPECT_TRUE(view->popoverView->isHidden());

  driver.tap(view->titleButton);
  EXPECT_TRUE(view->hidepopover);
  EXPECT_FALSE(view->popoverView->isHidden());
  renderTo("contacts_picker_groups_dropdown");

  // A touch elsewhere closes it.
  driver.tapAt(platform::Point(160, 500));
  EXPECT_FALSE(view->hidepopover);
  EXPECT_TRUE(view->popoverView->isHidden());

  // A pick closes it and titles the tab.
  driver.tap(view->titleButton);
  ASSERT_GE(names.size(), 2u);
  view->didSelectRow(1, names[1]);
  EXPECT_FALSE(view->hidepopover);
  EXPECT_EQ(view->titleLabel->text(), names[1]);

  // With the search keyboard up the title only closes it.
  view->contactsGroupsCtrl->showKeyboard = true;
  driver.tap(view->titleButton);
  EXPECT_FALSE(view->contactsGroupsCtrl->showKeyboard);
  EXPECT_FALSE(view->hidepopover);
  EXPECT_TRUE(view->popoverView->isHidden());

  // Six names or more: 175 high; a name too wide starts at x 54.
  const std::string wide = "一个非常非常非常非常非常非常长的群组名字";
  view->layoutPopoerView({wide, "b", "c", "d", "e", "f", "g"});
  EXPECT_EQ(view->popoverView->frame().height(), 175);
  EXPECT_EQ(view->titleLabel->frame().x(), 54);
  EXPECT_EQ(view->titleLabel->frame().width(), 320 - 124);
  view->layoutPopoerView({"a", "b", "c"});
  EXPECT_EQ(view->popoverView->frame().height(), 105);
}

TEST_F(PersonPickerScreenTest, SingleChoiceTicksOnlyTheLastPerson) {
  syncDirectory();
  data().config().setHrmbtnshow("0");
  auto view = open("nimbra:Browser:HRMRESOURCE:0:12:setPerson:a:b");
  advance(0.5);
  ASSERT_TRUE(view->tabsBuilt());
  ASSERT_TRUE(view->choice().isSingleSelection());
  EXPECT_THAT(idsOf(*view->choice().chosen()), ElementsAre("12"));
  auto twelve = view->choice().chosen()->front();

  // Tick 黄小明 (16) on the people tab.
  auto& tab = *view->contactsCtrl;
  tab.searchBarTextDidChange(*tab.quelorSearchBar, "hxm");
  ASSERT_TRUE(waitFor([&] { return !tab.isSearching(); })) << "the search is answered off the main thread";
  ASSERT_EQ(tab.numberOfSections(*tab.personTableView), 1);
  auto cell = tab.personTableView->cellForRow(platform::IndexPath(0, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell->contentView());
  platform::Animation::finishAll();
  EXPECT_THAT(idsOf(*view->choice().chosen()), ElementsAre("16"));
  EXPECT_THAT(browser->getSelect(), ElementsAre("16"));
  EXPECT_EQ(twelve->isClicked(), std::nullopt);
  EXPECT_EQ(view->numLabel->text(), "1");
}

TEST_F(PersonPickerScreenTest, TheSelectedListEditsTheChoiceAndTellsThePicker) {
  syncDirectory();
  data().config().setHrmbtnshow("0");
  auto view = open("nimbra:Browser:HRMRESOURCE:1:3,12,15:setPerson:a:b");
  advance(0.5);
  ASSERT_EQ(view->choice().count(), 3u);
  EXPECT_EQ(view->numLabel->text(), "3");

  // What the list tells the picker, heard on its way.
  auto spy = std::make_shared<HostSpy>();
  spy->picker = std::static_pointer_cast<contacts::SelectedListHost>(view);
  auto& posted = spy->told;

  driver.tap(view->selectButton);
  platform::Animation::finishAll();
  auto list = view->selectedCtrl;
  ASSERT_TRUE(list);
  list->setHost(spy);
  EXPECT_EQ(list->view()->frame(), platform::Rect(0, 20, 320, 568));
  ASSERT_EQ(list->personTableView->numberOfRows(0), 3);
  renderTo("contacts_picker_selected_list");

  // Delete the second: unticked, out of the choice and the selection.
  auto second = (*view->choice().chosen())[1];
  list->personTableView->userCommitDelete(platform::IndexPath(1, 0));
  EXPECT_EQ(second->isClicked(), "0");
  EXPECT_THAT(idsOf(*view->choice().chosen()), ElementsAre("3", "15"));
  EXPECT_THAT(browser->getSelect(), ElementsAre("3", "15"));

  // The last to the top: the answer's order follows.
  list->personTableView->userMoveRow(platform::IndexPath(1, 0), platform::IndexPath(0, 0));
  EXPECT_THAT(idsOf(*view->choice().chosen()), ElementsAre("15", "3"));

  // Back: the list slides away, the count shows 2.
  driver.tap(list->backButton);
  platform::Animation::finishAll();
  EXPECT_THAT(posted, ElementsAre("selectPersonback"));
  EXPECT_FALSE(view->selectedCtrl);
  EXPECT_EQ(list->view()->superview(), nullptr);
  EXPECT_EQ(view->numLabel->text(), "2");
  renderTo("contacts_picker_people_count2");

  // "Empty": nobody left, the capsule counts 0, the picker reloads.
  posted.clear();
  driver.tap(view->selectButton);
  platform::Animation::finishAll();
  list = view->selectedCtrl;
  ASSERT_TRUE(list);
  list->setHost(spy);
  driver.tap(list->bottomButton);
  EXPECT_EQ(list->Label1->text(), platform::localizedString("Selected(") + "0)");
  EXPECT_THAT(posted, ElementsAre("reloadData"));
  EXPECT_EQ(view->choice().count(), 0u);
  EXPECT_THAT(browser->getSelect(), IsEmpty());
  EXPECT_EQ(view->numLabel->text(), "0");

  // OK: the list closes, the picker refreshes and answers nobody.
  posted.clear();
  driver.tap(list->okButton);
  platform::Animation::finishAll();
  EXPECT_THAT(posted, ElementsAre("selectPersonbackAndSubmit", "reloadData"));
  EXPECT_FALSE(view->selectedCtrl);
  EXPECT_THAT(delegate->answers, IsEmpty());

  // With nobody chosen "Selected(" only shows the HUD.
  driver.tap(view->selectButton);
  EXPECT_FALSE(view->selectedCtrl);
  auto hud = platform::ProgressHUD::HUDForView(view->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->labelText, platform::localizedString("Please select a staff"));
  EXPECT_EQ(hud->yOffset, 150);
}

TEST_F(PersonPickerScreenTest, OkAnswersThePageInTheOrderChosen) {
  syncDirectory();
  auto view = open();
  advance(0.5);
  ASSERT_EQ(view->choice().count(), 2u);
  view->okAction();
  ASSERT_EQ(delegate->answers.size(), 1u);
  EXPECT_THAT(delegate->answers[0], ::testing::StartsWith("12:"));
  EXPECT_THAT(delegate->answers[0], ::testing::EndsWith(" type 0"));
  EXPECT_THAT(browser->getSelect(), IsEmpty());
}

TEST_F(PersonPickerScreenTest, CreateGroupsSlidesTheNamingScreenInAndOut) {
  std::vector<std::shared_ptr<RecordingDiscussionNaming>> named;
  platform::ClassRegistry::shared().registerFactory<contacts::DiscussionNaming>(
      contacts::classname::kDiscussTeamViewController, madeInto<contacts::DiscussionNaming>(named));
  auto drawer = std::make_shared<RecordingChatScreen>();
  auto home = std::make_shared<platform::ViewController>();
  syncDirectory();
  auto view = open(std::nullopt);
  view->setSelectStyle("message");
  view->setRoomStyle("group");
  view->opener().rightSideVC = drawer;
  view->opener().personListVC = home;
  advance(0.5);
  ASSERT_TRUE(view->tabsBuilt());

  // Nobody with a login id yet: the HUD, and no naming screen.
  view->okAction();
  EXPECT_TRUE(named.empty());
  auto hud = platform::ProgressHUD::HUDForView(view->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->labelText, platform::localizedString("Please select a staff"));
  EXPECT_EQ(hud->yOffset, 200);
  advance(2.5);

  view->choice().loginIds()->assign({"ann", "bo"});
  browser->addSelect("12");
  view->okAction();
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0]->roomStyle, "group");
  EXPECT_EQ(named[0]->loginIds, view->choice().loginIds()) << "the picker's own list";
  EXPECT_EQ(named[0]->browser.lock().get(), static_cast<contacts::DiscussionHost*>(view.get()));
  EXPECT_EQ(named[0]->personList.lock(), home);
  EXPECT_EQ(view->popoverContainer->frame().x(), 320) << "slides in from the right";
  platform::Animation::finishAll();
  EXPECT_EQ(view->popoverContainer->frame(), platform::Rect(0, 20, 320, 548)) << "below the status bar, to the foot";
  ASSERT_TRUE(view->popoverController);
  EXPECT_EQ(view->popoverController->view()->frame(), platform::Rect(0, 0, 320, 548));

  // The naming screen closes itself (its Back): out again, and the picker
  // under it still holds and shows its choice.
  named[0]->browser.lock()->removePopoveController();
  platform::Animation::finishAll();
  EXPECT_EQ(view->popoverContainer->frame().x(), 320);
  EXPECT_FALSE(view->popoverController);
  EXPECT_THAT(browser->getSelect(), ElementsAre("12"));
  EXPECT_THAT(*view->choice().loginIds(), ElementsAre("ann", "bo"));

  // Back closes the whole picker through the drawer.
  view->backAction();
  EXPECT_THAT(drawer->calls, ElementsAre("removePopove"));
}

}  // namespace
}  // namespace nimbra::test
