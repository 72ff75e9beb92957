#pragma once
// The chat drawer's "Create Groups" road in the desktop window, walked by
// mouse as a new user walks it: the chat home's drawer button, "Create
// Groups", the person picker, a colleague's row ticked, ✓, the "Group name"
// screen, ✓, the new group's conversation.
#include <memory>
#include <string>

#include "chat/conversation/MessageView.h"
#include "chat/newroom/DiscussTeamViewController.h"
#include "contacts/parts/PersonCells.h"
#include "contacts/parts/PersonListTab.h"
#include "contacts/picker/BrowserView.h"
#include "home/SliderViewController.h"
#include "im/home/PersonListViewController.h"
#include "im/home/RightSideDrawerViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/NavigationController.h"
#include "tests/host/ChatWindowFixture.h"

namespace nimbra::test {

class NewGroupRoad : public ChatWindowFixture {
 protected:
  // The colleague ticked for the group.
  static constexpr const char* kMember = "jiangwu";

  // The chat home's drawer button: the chat drawer, open and still.
  std::shared_ptr<im::RightSideDrawerViewController> openChatDrawer() {
    auto slider = top<SliderViewController>();
    EXPECT_TRUE(slider && home->navBar && home->navBar->rightControl) << "the chat home shows no drawer button";
    if (!slider || !home->navBar || !home->navBar->rightControl) return nullptr;
    clickWhenReachable(home->navBar->rightControl, "the chat drawer's button");
    if (HasFatalFailure()) return nullptr;
    std::shared_ptr<im::RightSideDrawerViewController> drawer;
    EXPECT_TRUE(waitUntil([&] {
      // The chat's panel is a child of the right-hand side.
      if (auto right = slider->RightVC())
        for (const auto& child : right->childViewControllers())
          if (auto panel = std::dynamic_pointer_cast<im::RightSideDrawerViewController>(child)) drawer = panel;
      return drawer && slider->isNavClick() && drawer->tableView;
    })) << "the chat drawer never opened";
    if (drawer) waitForStillScreen("the drawer opening");
    return drawer;
  }
  // The chat drawer's row titled `key` (localised), clicked.
  void chooseInDrawer(im::RightSideDrawerViewController& drawer, const char* key) {
    const std::string title = platform::localizedString(key);
    int row = -1;
    for (size_t i = 0; i < drawer.titleArray.size(); ++i)
      if (drawer.titleArray[i] == title) row = static_cast<int>(i);
    ASSERT_GE(row, 0) << "the chat drawer offers no " << title;
    clickWhenReachable(drawer.tableView->cellForRow(platform::IndexPath(row, 0)), key);
  }

  // The drawer's "Create Groups": the picker in the chat home's layer,
  // listing people, nothing moving.
  std::shared_ptr<contacts::BrowserView> openCreateGroups() {
    auto drawer = openChatDrawer();
    if (!drawer) return nullptr;
    chooseInDrawer(*drawer, "Create Groups");
    if (HasFatalFailure()) return nullptr;
    std::shared_ptr<contacts::BrowserView> picker;
    EXPECT_TRUE(waitUntil([&] {
      picker = std::dynamic_pointer_cast<contacts::BrowserView>(home->popoverController());
      return picker && shownPersonTab(*picker) != nullptr;
    })) << "Create Groups brought no picker listing people";
    if (picker) waitForSettledScreen("the picker");
    return picker;
  }

  // The row of the colleague `loginId` in `tab`, scrolled into view.
  platform::TableViewCell::Ptr rowOf(contacts::PersonListTab& tab, const std::string& loginId) {
    auto table = tab.personTableView;
    for (int s = 0; s < table->numberOfSections(); ++s)
      for (int r = 0; r < table->numberOfRows(s); ++r) {
        auto person = tab.personAt(platform::IndexPath(r, s));
        if (!person || person->loginid().value_or("") != loginId) continue;
        table->scrollToRow(platform::IndexPath(r, s), platform::TableViewScrollPosition::Middle, false);
        table->layoutIfNeeded();
        return table->cellForRow(platform::IndexPath(r, s));
      }
    return nullptr;
  }
  static bool ticked(const platform::TableViewCell::Ptr& row) {
    auto cell = std::dynamic_pointer_cast<contacts::QuelorContactsCell>(row);
    return cell && cell->isChecked;
  }

  // The naming screen on top of the picker's layer, once still.
  std::shared_ptr<chat::DiscussTeamViewController> namingIn(contacts::BrowserView& picker) {
    std::shared_ptr<chat::DiscussTeamViewController> naming;
    EXPECT_TRUE(waitUntil([&] {
      auto stack = std::dynamic_pointer_cast<platform::NavigationController>(picker.popoverController);
      naming = stack ? std::dynamic_pointer_cast<chat::DiscussTeamViewController>(stack->topViewController()) : nullptr;
      return naming && naming->isViewLoaded();
    })) << "✓ brought no naming screen";
    if (naming) waitForStillScreen("the naming screen sliding in");
    return naming;
  }

  // `kMember`'s row in the picker shown, clicked: he is ticked.
  void tickMember(contacts::BrowserView& picker) {
    auto tab = shownPersonTab(picker);
    auto row = tab ? rowOf(*tab, kMember) : nullptr;
    ASSERT_TRUE(row) << kMember << " is not listed";
    clickWhenReachable(row, "his row");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return picker.choice().count() == 1; })) << "the click ticked nobody";
  }

  // Create Groups with `kMember` ticked, ✓: the "Group name" screen, still.
  std::shared_ptr<chat::DiscussTeamViewController> openNaming() {
    auto picker = openCreateGroups();
    if (!picker) return nullptr;
    tickMember(*picker);
    if (HasFatalFailure()) return nullptr;
    clickWhenReachable(picker->bg_titleView->selectView, "✓");
    if (HasFatalFailure()) return nullptr;
    return namingIn(*picker);
  }

  // ✓ on the "Group name" screen: the new group's conversation, once
  // settled.
  std::shared_ptr<chat::MessageView> confirmGroup(chat::DiscussTeamViewController& naming) {
    clickWhenReachable(naming.navView()->selectView, "✓ on Group name");
    if (HasFatalFailure()) return nullptr;
    std::shared_ptr<chat::MessageView> group;
    EXPECT_TRUE(waitUntil([&] {
      group = std::dynamic_pointer_cast<chat::MessageView>(naming.openedConversation());
      return group != nullptr;
    })) << "no group was made";
    if (group) waitForSettledScreen("the group's conversation");
    return group;
  }

  // Create Groups with `kMember` ticked, ✓, ✓: the new group's
  // conversation, once settled.
  std::shared_ptr<chat::MessageView> newGroup() {
    auto naming = openNaming();
    return naming ? confirmGroup(*naming) : nullptr;
  }
};

}  // namespace nimbra::test
