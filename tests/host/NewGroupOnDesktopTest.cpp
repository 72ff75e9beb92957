// The chat drawer's "Create Groups" road in the desktop window, with the
// chat online on Prosody, walked as a new user walks it: the drawer, the
// person picker, a colleague ticked, ✓, the "Group name" screen, ✓, the new
// group's conversation. What the picker shows is what it holds after every
// road back into it, and every screen on the road takes the keys from its
// first moment, before any click in a field.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/conversation/MessageView.h"
#include "chat/newroom/DiscussTeamViewController.h"
#include "chat/room/GroupInfoViewController.h"
#include "contacts/parts/PersonListTab.h"
#include "contacts/parts/PersonCells.h"
#include "contacts/picker/BrowserView.h"
#include "home/SliderViewController.h"
#include "im/home/PersonListViewController.h"
#include "im/home/RightSideDrawerViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "tests/host/NewGroupRoad.h"
#include "tests/host/ScreenChecks.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class NewGroupOnDesktop : public NewGroupRoad {
 protected:
  // The chat home, then Create Groups: the picker and the tab it shows.
  void openPicker(std::shared_ptr<contacts::BrowserView>& picker, std::shared_ptr<contacts::PersonListTab>& tab) {
    ASSERT_NO_FATAL_FAILURE(openChatHome());
    picker = openCreateGroups();
    ASSERT_TRUE(picker);
    tab = shownPersonTab(*picker);
    ASSERT_TRUE(tab);
  }
};

// Ticked, ✓, Back from "Group name", a search that misses him, cleared:
// his box showed no tick while "Selected (1)" counted him, and a tap on
// the box took him out. Now the box, the count and what ✓ hands on agree
// at every step.
TEST_F(NewGroupOnDesktop, ATickKeptThroughNamingShowsAfterASearchIsCleared) {
  std::shared_ptr<contacts::BrowserView> picker;
  std::shared_ptr<contacts::PersonListTab> tab;
  ASSERT_NO_FATAL_FAILURE(openPicker(picker, tab));
  auto row = rowOf(*tab, kMember);
  if (!row) {
    std::string listed;
    for (int sct = 0; sct < tab->personTableView->numberOfSections(); ++sct)
      for (int r = 0; r < tab->personTableView->numberOfRows(sct); ++r)
        if (auto p = tab->personAt(IndexPath(r, sct))) listed += p->loginid().value_or("?") + " ";
    FAIL() << kMember << " is not listed; " << (tab == picker->contactsCtrl ? "people" : "groups") << " lists " << listed;
  }
  clickWhenReachable(row, "his row");
  ASSERT_TRUE(waitUntil([&] { return picker->choice().count() == 1; })) << "the click ticked nobody";
  EXPECT_TRUE(ticked(rowOf(*tab, kMember)));

  clickWhenReachable(picker->bg_titleView->selectView, "✓");
  auto naming = namingIn(*picker);
  ASSERT_TRUE(naming);
  clickWhenReachable(naming->navView()->backLabel, "Back on Group name");
  ASSERT_TRUE(waitUntil([&] { return !picker->popoverController; })) << "Back left the naming screen up";
  waitForStillScreen("the naming screen going");

  auto field = tab->quelorSearchBar->textField();
  clickField(field);
  if (HasFatalFailure()) return;
  typeText("zzzz");
  ASSERT_TRUE(waitUntil([&] { return tab->personTableView->numberOfSections() == 0 || !rowOf(*tab, kMember); }))
      << "the search still lists him";
  pressKey(XK_a, false, true);
  pressKey(XK_BackSpace);
  ASSERT_TRUE(waitUntil([&] { return field->text().empty() && rowOf(*tab, kMember) != nullptr; }))
      << "clearing the search did not list him again";
  waitForStillScreen("the list after the search");
  shoot("new-group-after-search.png");

  EXPECT_TRUE(ticked(rowOf(*tab, kMember))) << "his box shows no tick";
  EXPECT_EQ(picker->numLabel->text(), "1");
  EXPECT_EQ(*picker->choice().loginIds(), std::vector<std::string>{kMember});

  // A tap on his box now takes him out, and the list says so everywhere.
  clickWhenReachable(rowOf(*tab, kMember), "his row again");
  ASSERT_TRUE(waitUntil([&] { return picker->choice().count() == 0; })) << "the tap did not take him out";
  EXPECT_FALSE(ticked(rowOf(*tab, kMember)));
  EXPECT_EQ(picker->numLabel->text(), "0");
  // And back in: ✓ hands him on to the naming screen.
  clickWhenReachable(rowOf(*tab, kMember), "his row once more");
  ASSERT_TRUE(waitUntil([&] { return picker->choice().count() == 1; }));
  EXPECT_TRUE(ticked(rowOf(*tab, kMember)));
  clickWhenReachable(picker->bg_titleView->selectView, "✓ again");
  naming = namingIn(*picker);
  ASSERT_TRUE(naming);
  ASSERT_TRUE(confirmGroup(*naming));
  EXPECT_EQ(naming->model().requested, std::vector<std::string>{kMember});
}

// Typing with no field being edited goes to the first empty field on
// every screen of the road, from the moment it shows: the picker's search,
// the group's name, the new group's input (Return sends it there).
TEST_F(NewGroupOnDesktop, EveryScreenOfTheRoadTakesKeysBeforeAnyClick) {
  std::shared_ptr<contacts::BrowserView> picker;
  std::shared_ptr<contacts::PersonListTab> tab;
  ASSERT_NO_FATAL_FAILURE(openPicker(picker, tab));
  ASSERT_FALSE(platform::View::currentFirstResponder()) << "a field was being edited before any key";
  typeText("dyn");
  EXPECT_TRUE(waitUntil([&] { return tab->quelorSearchBar->textField()->text() == "dyn"; }))
      << "the picker's search got \"" << tab->quelorSearchBar->textField()->text() << "\"";
  // The search emptied by keys; a click on his row ticks him and ends the
  // search's editing.
  pressKey(XK_a, false, true);
  pressKey(XK_BackSpace);
  platform::TableViewCell::Ptr row;
  ASSERT_TRUE(waitUntil([&] { return (row = rowOf(*tab, kMember)) != nullptr; })) << "he is not listed";
  clickWhenReachable(row, "his row");
  ASSERT_TRUE(waitUntil([&] { return picker->choice().count() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return !platform::View::currentFirstResponder(); }))
      << "the click on a row left the search being edited";
  clickWhenReachable(picker->bg_titleView->selectView, "✓");
  auto naming = namingIn(*picker);
  ASSERT_TRUE(naming);
  typeText("午餐会");
  EXPECT_TRUE(waitUntil([&] { return naming->textField()->text() == "午餐会"; }))
      << "the group's name got \"" << naming->textField()->text() << "\"";
  auto group = confirmGroup(*naming);
  ASSERT_TRUE(group);
  EXPECT_EQ(naming->model().teamName, "午餐会");
  shoot("new-group-conversation.png");

  typeText("大家好");
  pressKey(XK_Return);
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& r : group->rows())
      if (r.msg.value_or("") == "大家好") return true;
    return false;
  })) << "the text typed before any click was not sent; the input holds \""
      << group->barView()->textView()->text() << "\"";
}

// The creator's dissolve button asks first; its question was cut after
// one line ("Once dissolved, nobody receives this group's…"). The sheet as
// the window shows it is the sheet as drawn, and its whole sentence lies
// within its label.
TEST_F(NewGroupOnDesktop, TheDissolveQuestionShowsItsWholeSentence) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto group = newGroup();
  ASSERT_TRUE(group);
  clickWhenReachable(group->navView()->selectView, "the group's person icon");
  auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(group->navigationController());
  ASSERT_TRUE(navigation);
  std::shared_ptr<chat::GroupInfoViewController> page;
  ASSERT_TRUE(waitUntil([&] {
    page = std::dynamic_pointer_cast<chat::GroupInfoViewController>(navigation->topViewController());
    return page && page->grid() && page->departureButton();
  })) << "the person icon opened no group page";
  waitForSettledScreen("the group's page");
  clickWhenReachable(page->departureButton(), "the dissolve button");
  std::shared_ptr<platform::ActionSheet> sheet;
  ASSERT_TRUE(waitUntil([&] { return (sheet = platform::ActionSheet::visibleSheet()) != nullptr; }));
  waitForSettledScreen("the question coming up");

  const std::string question =
      platform::localizedString("Upon dissolution, will no longer receive this discussion group chat message");
  EXPECT_EQ(sheet->title, question);
  std::shared_ptr<platform::Label> label;
  std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
    if (auto l = std::dynamic_pointer_cast<platform::Label>(v); l && l->text() == question) label = l;
    for (const auto& sub : v->subviews()) find(sub);
  };
  find(sheet);
  ASSERT_TRUE(label) << "the sheet shows no question";
  const double width = label->bounds().width();
  const double needed = platform::boundingSize(question, label->font(), width).height;
  EXPECT_LE(needed, label->bounds().height() + 0.5)
      << "the question needs " << platform::lineCount(question, label->font(), width) << " lines, "
      << needed << " points, in a label " << label->bounds().height() << " high";
  EXPECT_NE(label->numberOfLines(), 1) << "the question is held to one line";
  for (const auto& cut : screens::cutLabels(sheet)) ADD_FAILURE() << "cut: " << cut;

  // The window shows the sheet as the renderer draws it.
  auto shown = screenshot();
  auto drawn = platform::renderToImage(*delegate->window(), scale, true);
  ASSERT_TRUE(shown && drawn);
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) {
    shown->writePng(std::string(dir) + "/dissolve-question.png");
    drawn->writePng(std::string(dir) + "/dissolve-question-drawn.png");
  }
  EXPECT_LE(differingShare(*shown, *drawn), 0.002);
  sheet->pressButton(sheet->cancelButtonIndex());
}

}  // namespace
}  // namespace nimbra::test
