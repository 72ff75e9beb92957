// A search result is chosen with one click: in the chat's contacts tab and
// in the forward picker, a click on a row found while the search field is
// still being edited ends the editing and takes the row at once (there is
// no keyboard over the list to put away first; a click that only ended the
// editing looked lost).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat/conversation/MessageView.h"
#include "contacts/picker/BrowserView.h"
#include "contacts/chatcontacts/LinkmanViewController.h"
#include "contacts/picker/QuelorContactsCtrl.h"
#include "contacts/picker/QuelorContactsGroupsCtrl.h"
#include "tests/host/BubbleMenuFixture.h"

namespace nimbra::test {
namespace {

class SearchTapOnDesktopTest : public BubbleMenuFixture {
 protected:
  // Clicks `tab`'s search field, types `text` and waits until the row of
  // `name` shows among the results; hands back its cell.
  platform::TableViewCell::Ptr searchFor(contacts::PersonListTab& tab, const std::string& text,
                                         const std::string& name) {
    waitForStillScreen("the list coming in");
    clickWhenReachable(tab.quelorSearchBar->textField(), "the search field");
    if (HasFatalFailure()) return nullptr;
    EXPECT_TRUE(waitUntil([&] { return tab.quelorSearchBar->isEditing(); })) << "the search field took no keys";
    typeText(text);
    platform::TableViewCell::Ptr row;
    EXPECT_TRUE(waitUntil([&] {
      row.reset();
      for (size_t s = 0; s < tab.dividedArray.size(); ++s)
        for (size_t r = 0; r < tab.dividedArray[s].size(); ++r)
          if (tab.dividedArray[s][r]->name() == name)
            row = tab.personTableView->cellForRow(platform::IndexPath(static_cast<int>(r), static_cast<int>(s)));
      return row != nullptr;
    })) << name << " was never found";
    waitForStillScreen("the results coming in");
    EXPECT_TRUE(tab.quelorSearchBar->isEditing()) << "the search ended before the click";
    return row;
  }
};

TEST_F(SearchTapOnDesktopTest, OneClickOnAContactFoundOpensTheChat) {
  openChatHome();
  if (HasFatalFailure()) return;
  clickWhenReachable(home->itemArray[1], "the contacts tab");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::LinkmanViewController> contacts;
  ASSERT_TRUE(waitUntil([&] {
    contacts = std::dynamic_pointer_cast<contacts::LinkmanViewController>(home->linkmanVC());
    return contacts && contacts->isViewLoaded() && contacts->view()->rootView() == delegate->window() &&
           !contacts->dividedArray.empty();
  })) << "the contacts tab never listed anyone";
  auto row = searchFor(*contacts, "wei", "卫四");
  if (HasFatalFailure() || !row) return;
  clickWhenReachable(row, "卫四's row");
  if (HasFatalFailure()) return;
  std::shared_ptr<chat::MessageView> screen;
  ASSERT_TRUE(waitUntil([&] { return (screen = shown()) != nullptr; })) << "one click opened no chat";
  EXPECT_FALSE(contacts->quelorSearchBar->isEditing());
}

TEST_F(SearchTapOnDesktopTest, OneClickOnAPersonFoundTicksHimInTheForwardPicker) {
  std::shared_ptr<chat::MessageView> screen;
  holdHisBubble("转给别人看看", screen);
  if (HasFatalFailure()) return;
  clickWhenReachable(screen->forwardButton(), "Forward");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::BrowserView> picker;
  std::shared_ptr<contacts::PersonListTab> tab;
  ASSERT_TRUE(waitUntil([&] {
    picker = std::dynamic_pointer_cast<contacts::BrowserView>(screen->pickerLayer().hosted());
    return picker && (tab = shownPersonTab(*picker)) != nullptr;
  })) << "the picker never listed anyone";
  auto row = searchFor(*tab, "wei", "卫四");
  if (HasFatalFailure() || !row) return;
  clickWhenReachable(row, "卫四's row");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& id : *picker->choice().loginIds())
      if (id == "weisi") return true;
    return false;
  })) << "one click ticked nobody";
}

}  // namespace
}  // namespace nimbra::test
