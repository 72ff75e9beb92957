// Every screen that takes text, opened in the desktop window by the road a
// person takes to it (clicks on buttons and rows, never in a field), takes
// what is typed at once: with no field being edited the keys go to the
// first empty field in front (else the first), whichever road opened the
// screen and whatever lies behind it. A table of roads, each from a fresh
// start with the chat online on Prosody.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "chat/broadcast/BroadcastViewController.h"
#include "chat/conversation/FaceToolBar.h"
#include "chat/room/EditGroupNameViewController.h"
#include "chat/room/GroupInfoViewController.h"
#include "contacts/picker/QuelorContactsSelectedCtrl.h"
#include "home/MainView.h"
#include "microblog/comments/WriteCommentViewController.h"
#include "microblog/timeline/HomeViewController.h"
#include "microblog/entries/StatusCell.h"
#include "platform/ui/ExpandingTextView.h"
#include "platform/ui/SearchBar.h"
#include "shell/LoginView.h"
#include "tests/host/NewGroupRoad.h"
#include "tests/host/ScreenChecks.h"
#include "workflow/opinions/HandleProcessViewController.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

// The field a road ends at, and what it holds.
struct Field {
  // Null marks a road that failed; the test checks it before touching the text. Otherwise it is
  // the view that may already hold the caret when the road ends.
  platform::View::Ptr view;
  // Reads the field at the moment it is called, so one Field serves for the text before the keys
  // and for each look after them. Empty when the view is null: calling it then would throw.
  std::function<std::string()> text;
};

// Declared ahead because the two types need each other: Road holds a pointer to a member of the
// fixture, and the fixture takes Road as its parameter.
class TypingFirstOnDesktop;

struct Road {
  // Used as the last part of the test's name, in failure messages and in the screenshot's file
  // name, so it must be unique and hold only letters, digits and underscores.
  const char* name;
  // From the client's start, as a person goes: ends on the screen, still,
  // with the field typing must reach (null, the failure recorded, when the
  // screen never came).
  Field (TypingFirstOnDesktop::*open)();
};

// The parameter interface is mixed in separately because the base fixture is not itself a
// parameterized one. The roads are public so that the table outside the class can take their
// addresses.
class TypingFirstOnDesktop : public NewGroupRoad, public ::testing::WithParamInterface<Road> {
 public:
  // One overload for each kind of field, as each is asked for its text through its own type. The
  // closure holds a shared pointer, so the field outlives the road's local variables.
  static Field of(const std::shared_ptr<platform::TextField>& field) {
    return {field, [field] { return field->text(); }};
  }
  static Field of(const std::shared_ptr<platform::TextView>& field) {
    return {field, [field] { return field->text(); }};
  }
  static Field of(const std::shared_ptr<platform::ExpandingTextView>& field) {
    return {field, [field] { return field->text(); }};
  }

  // ---- the roads ----
  Field login() {
    std::shared_ptr<LoginView> screen;
    // Roads return a value, so they cannot use ASSERT, which needs a void function. They record
    // the failure with EXPECT and then return an empty Field by hand.
    EXPECT_TRUE(waitUntil([&] { return (screen = top<LoginView>()) && screen->isViewLoaded(); })) << "no login screen";
    if (!screen) return {};
    waitForStillScreen("the login screen coming in");
    waitForIdleLogin(*screen);
    return of(screen->loginId());
  }
  Field recentSearch() {
    openChatHome();
    // An ASSERT that fails inside a helper leaves only that helper. Without this check after each
    // such step the road would go on from a screen that never came.
    if (HasFatalFailure()) return {};
    return of(home->searchBar->textField());
  }
  Field contactsSearch() {
    openChatHome();
    if (HasFatalFailure()) return {};
    clickWhenReachable(home->itemArray[1], "the contacts tab");
    if (HasFatalFailure()) return {};
    std::shared_ptr<contacts::PersonListTab> tab;
    // The tab is looked up afresh on each turn, and the wait ends only when the selected index is
    // the clicked one, 1, and the table has a section.
    EXPECT_TRUE(waitUntil([&] {
      auto list = home->linkmanVC();
      tab = list ? std::dynamic_pointer_cast<contacts::PersonListTab>(list->viewController()) : nullptr;
      // The tab is made before its view loads: its table comes with the view.
      return home->model().theSelect == 1 && tab && tab->personTableView &&
             tab->personTableView->numberOfSections() > 0;
    })) << "the contacts tab never listed anyone";
    if (!tab) return {};
    waitForSettledScreen("the contacts tab");
    return of(tab->quelorSearchBar->textField());
  }
  Field conversation() {
    openChatHome();
    if (HasFatalFailure()) return {};
    colleagueSays("在吗");
    std::shared_ptr<chat::MessageView> screen;
    openConversationByRow(kColleague, screen);
    // Checked both ways: the helper may fail fatally, or come back with its out parameter still
    // null.
    if (HasFatalFailure() || !screen) return {};
    return of(screen->barView()->textView());
  }
  Field pickerSearch() {
    openChatHome();
    if (HasFatalFailure()) return {};
    auto picker = openCreateGroups();
    // A null picker gives a null tab, so the one check below covers both failures.
    auto tab = picker ? shownPersonTab(*picker) : nullptr;
    if (!tab) return {};
    return of(tab->quelorSearchBar->textField());
  }
  Field pickersChosenList() {
    openChatHome();
    if (HasFatalFailure()) return {};
    auto picker = openCreateGroups();
    if (!picker) return {};
    // One member has to be ticked first: the button clicked next is expected to count 1, and the
    // list it opens is that of the chosen.
    tickMember(*picker);
    if (HasFatalFailure()) return {};
    clickWhenReachable(picker->selectButton, "Selected (1)");
    if (HasFatalFailure()) return {};
    EXPECT_TRUE(waitUntil([&] { return picker->selectedCtrl && picker->selectedCtrl->searchBar; }))
        << "no list of the chosen";
    if (!picker->selectedCtrl) return {};
    waitForSettledScreen("the list of the chosen");
    return of(picker->selectedCtrl->searchBar->textField());
  }
  Field groupName() {
    openChatHome();
    if (HasFatalFailure()) return {};
    auto naming = openNaming();
    if (!naming) return {};
    return of(naming->textField());
  }
  Field groupConversation() {
    openChatHome();
    if (HasFatalFailure()) return {};
    auto group = newGroup();
    if (!group) return {};
    return of(group->barView()->textView());
  }
  Field groupRename() {
    openChatHome();
    if (HasFatalFailure()) return {};
    auto group = newGroup();
    if (!group) return {};
    clickWhenReachable(group->navView()->selectView, "the group's person icon");
    if (HasFatalFailure()) return {};
    auto stack = group->navigationController();
    std::shared_ptr<chat::GroupInfoViewController> page;
    EXPECT_TRUE(waitUntil([&] {
      // Looked for on the conversation's own navigation stack. With no stack the page stays null
      // and the road ends below, so the later use of the stack needs no check of its own.
      page = stack ? std::dynamic_pointer_cast<chat::GroupInfoViewController>(stack->topViewController()) : nullptr;
      return page && page->grid();
    })) << "no group page";
    if (!page) return {};
    waitForSettledScreen("the group's page");
    clickWhenReachable(page->myTableView()->cellForRow(IndexPath(0, 0)), "the name row");
    if (HasFatalFailure()) return {};
    std::shared_ptr<chat::EditGroupNameViewController> rename;
    EXPECT_TRUE(waitUntil([&] {
      rename = std::dynamic_pointer_cast<chat::EditGroupNameViewController>(stack->topViewController());
      return rename != nullptr;
    })) << "no renaming screen";
    if (!rename) return {};
    waitForSettledScreen("the renaming screen");
    return of(rename->textField);
  }
  Field broadcast() {
    openChatHome();
    if (HasFatalFailure()) return {};
    auto drawer = openChatDrawer();
    if (!drawer) return {};
    chooseInDrawer(*drawer, "Broadcast");
    if (HasFatalFailure()) return {};
    std::shared_ptr<chat::BroadcastViewController> composer;
    EXPECT_TRUE(waitUntil([&] {
      // The composer is found as the home's popover, not on top of a navigation stack as the
      // group's screens are.
      composer = std::dynamic_pointer_cast<chat::BroadcastViewController>(home->popoverController());
      return composer && composer->isViewLoaded() && composer->myTextView();
    })) << "no broadcast composer";
    if (!composer) return {};
    waitForSettledScreen("the composer");
    return of(composer->myTextView());
  }
  // This road and the three after it start from the home after a plain login, not from the chat's
  // home.
  Field itemConversation() {
    logInByMouse();
    if (HasFatalFailure()) return {};
    waitForStillScreen("the home coming in");
    auto page = openItemConversation(2);
    if (!page) return {};
    return of(page->textField());
  }
  Field newsSearch() {
    logInByMouse();
    if (HasFatalFailure()) return {};
    waitForStillScreen("the home coming in");
    // The position of the news in the login's module list doubles as its menu entry. The loop
    // stops at the first match: with "3" in the third module, entry becomes 2; with none it stays
    // -1 and the road fails.
    int entry = -1;
    const platform::Value modules = Session::current().login().resultServerModules();
    for (size_t i = 0; i < modules.size() && entry < 0; ++i)
      if (platform::stringOf(modules[i], "module") == "3") entry = static_cast<int>(i);
    EXPECT_GE(entry, 0) << "the demo login has no news";
    // The order matters: the list is opened only for an entry that was found, and the hub's search
    // bar is read only once the list has opened.
    if (entry < 0 || !listOfMenuEntry(entry, "the news")) return {};
    return of(hub()->mySearchBar()->textField());
  }
  Field opinion() {
    logInByMouse();
    if (HasFatalFailure()) return {};
    waitForStillScreen("the home coming in");
    auto screen = openWorkflowRequest(1);
    if (!screen) return {};
    clickWhenReachable(screen->menuVC->editBtn, "the opinion button");
    if (HasFatalFailure()) return {};
    EXPECT_TRUE(waitUntil([&] { return screen->handleVC && screen->handleVC->submitView; })) << "no opinion panel";
    if (!screen->handleVC) return {};
    waitForSettledScreen("the panel coming up");
    auto panel = screen->handleVC;
    // Built by hand because the text comes from the panel, not from the view that takes the keys.
    // The closure keeps the panel alive.
    return {panel->detailView, [panel] { return panel->opinionText(); }};
  }
  Field blogComment() {
    logInByMouse();
    if (HasFatalFailure()) return {};
    waitForStillScreen("the home coming in");
    const int entry = menuEntryLabelled("工作微博");
    EXPECT_GE(entry, 0) << "the demo login has no micro-blog";
    if (entry < 0) return {};
    clickMenuEntry(entry, "the micro-blog entry");
    if (HasFatalFailure()) return {};
    std::shared_ptr<microblog::HomeViewController> timeline;
    std::shared_ptr<microblog::StatusCell> cell;
    EXPECT_TRUE(waitUntil([&] {
      timeline = screens::screenIn<microblog::HomeViewController>(delegate->window());
      // Until the model has a section there are no entries to look through, so the wait goes on.
      if (!timeline || !timeline->model() || timeline->model()->sections().empty()) return false;
      for (const auto& c : timeline->tableView->visibleCells())
        if (auto status = std::dynamic_pointer_cast<microblog::StatusCell>(c); status && status->comment && !cell)
          cell = status;
      return cell != nullptr;
    })) << "the timeline never showed an entry";
    if (!cell) return {};
    waitForSettledScreen("the timeline");
    clickWhenReachable(cell->comment, "the entry's comment button");
    if (HasFatalFailure()) return {};
    auto stack = timeline->navigationController();
    std::shared_ptr<microblog::WriteCommentViewController> editor;
    EXPECT_TRUE(waitUntil([&] {
      editor = std::dynamic_pointer_cast<microblog::WriteCommentViewController>(stack->topViewController());
      // The editor can be on top of the stack while the push is still running, so the end of the
      // transition is waited for too.
      return editor && !stack->isTransitioning();
    })) << "no comment editor";
    if (!editor) return {};
    waitForSettledScreen("the comment editor");
    return of(editor->textView);
  }
};

// A new road needs its method in the fixture and a row here; each row becomes a test of its own.
const Road kRoads[] = {
    {"TheLogin", &TypingFirstOnDesktop::login},
    {"TheRecentChatsSearch", &TypingFirstOnDesktop::recentSearch},
    {"TheContactsSearch", &TypingFirstOnDesktop::contactsSearch},
    {"AColleaguesConversation", &TypingFirstOnDesktop::conversation},
    {"CreateGroupsPickersSearch", &TypingFirstOnDesktop::pickerSearch},
    {"CreateGroupsChosenList", &TypingFirstOnDesktop::pickersChosenList},
    {"CreateGroupsGroupName", &TypingFirstOnDesktop::groupName},
    {"CreateGroupsNewGroupsConversation", &TypingFirstOnDesktop::groupConversation},
    {"AGroupsNewName", &TypingFirstOnDesktop::groupRename},
    {"TheChatDrawersBroadcast", &TypingFirstOnDesktop::broadcast},
    {"AnItemsConversation", &TypingFirstOnDesktop::itemConversation},
    {"TheNewsSearch", &TypingFirstOnDesktop::newsSearch},
    {"ARequestsOpinion", &TypingFirstOnDesktop::opinion},
    {"AMicroBlogComment", &TypingFirstOnDesktop::blogComment},
};

TEST_P(TypingFirstOnDesktop, KeysTypedBeforeAnyClickReachTheField) {
  const Road& road = GetParam();
  // The parentheses are needed: a call binds tighter than the member pointer operator.
  const Field field = (this->*road.open)();
  if (HasFatalFailure()) return;
  // Catches the roads that failed without a fatal failure and returned an empty Field, before its
  // text is asked for.
  ASSERT_TRUE(field.view) << road.name << ": the road never reached its screen";
  // Nothing clicked in a field: nothing is being edited, or the screen
  // put the caret in the road's own field.
  auto editing = platform::View::currentFirstResponder();
  // The message may use the first responder freely: it is built only when the check fails, and the
  // check passes when there is none.
  ASSERT_TRUE(!editing || editing == field.view || within(editing, field.view))
      << road.name << ": " << editing->className() << " was being edited before any key";
  // A field may open with text in it, so the keys are expected after what it held: "ab" has to
  // become "abkeys".
  const std::string before = field.text();
  typeText("keys");
  // The keys arrive through the event loop, so the text is polled. EXPECT lets the test go on to
  // the screenshot when they went elsewhere.
  EXPECT_TRUE(waitUntil([&] { return field.text() == before + "keys"; }))
      << road.name << ": the field holds \"" << field.text() << "\" after the keys";
  shoot(std::string("typing-first-") + road.name + ".png");
}

// Names each case by its road instead of its index, so one road can be run alone with a filter
// ending in, say, /TheLogin.
INSTANTIATE_TEST_SUITE_P(Roads, TypingFirstOnDesktop, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nimbra::test
