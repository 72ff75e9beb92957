// The micro-blog's counts in the desktop window, as a person with a mouse
// and keys meets them: logged in, the menu's micro-blog entry gives the
// personal centre its micro-blog area, whose counts come from the server's
// operation page; and a colleague found in the address book shows on the
// card whom the colleague follows. The client talks to a demo server of
// the test's own, whose request log shows what went out.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "contacts/addressbook/AddressbookViewController.h"
#include "contacts/cards/UserDetailViewController.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "home/RightViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "tests/host/MicroBlogWindowFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

class MicroBlogOnDesktop : public MicroBlogWindowFixture {
 protected:
  // Reads the texts of the labels directly under the centre's micro-blog area, in subview order;
  // deeper labels are not searched. While the panel or its area is missing the list is empty, so a
  // caller can poll it.
  std::vector<std::string> areaCounts() {
    std::vector<std::string> out;
    auto right = panel();
    auto area = right ? right->functionView() : nullptr;
    if (area)
      for (const auto& v : area->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::Label>(v)) out.push_back(label->text());
    return out;
  }
  // Narrows the server's log to one user's count requests, so that the logged-in user's own counts
  // ("1") don't mix with a colleague's ("2").
  std::vector<RecordedRequest> counts(const std::string& userid) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == "getBlogCount" && r.paramOr("userid") == userid) out.push_back(r);
    return out;
  }
};

TEST_F(MicroBlogOnDesktop, TheMicroBlogEntryGivesThePersonalCentreItsCountsFromTheServer) {
  platform::View::Ptr followers;
  openCentreArea(RightViewController::kBeConcernedTag, followers);
  if (HasFatalFailure()) return;
  // Compares the whole list, so a missing, additional or swapped label keeps the wait going until
  // it times out.
  ASSERT_TRUE(waitUntil([&] { return areaCounts() == std::vector<std::string>{"3", "5"}; }))
      << "the area shows " << ::testing::PrintToString(areaCounts());
  const auto countsAsked = counts("1");
  ASSERT_FALSE(countsAsked.empty());
  // Several requests for user 1 are tolerated here; only the last one logged is examined.
  const auto& last = countsAsked.back();
  EXPECT_EQ(last.method, "POST");
  EXPECT_EQ(last.path, "/mobile/plugin/11/BlogOperation.jsp");
  EXPECT_EQ(last.paramOr("module"), "11");
  EXPECT_EQ(last.paramOr("scope"), "7");
  EXPECT_EQ(last.paramOr("sessionkey"), Session::current().login().resultServerSessionKey());
  waitForSettledScreen("the personal centre");
  expectNativePartAsRendered(platform::Rect(0, 0, 0, 0));
  keep("desktop_microblog_centre");
}

TEST_F(MicroBlogOnDesktop, AColleagueFoundByNumberShowsWhomTheColleagueFollows) {
  logInByMouse();
  if (HasFatalFailure()) return;
  auto browser = BrowserData::sharedInstance();
  // The search below needs the synced directory, so both flags must hold before the address book
  // is created.
  ASSERT_TRUE(waitUntil([&] { return browser->syncState().isCached && browser->isDirectoryReady(); }, 60))
      << "the directory was never synced";
  auto book = std::dynamic_pointer_cast<contacts::AddressbookViewController>(
      platform::ClassRegistry::shared().create<platform::ViewController>(services::classname::kAddressbookViewController));
  ASSERT_TRUE(book);
  stack()->pushViewController(book, false);
  waitForStillScreen("the address book coming in");
  ASSERT_TRUE(book->waitForBackground(nimbra::test::scaledWait(120)));
  clickWhenReachable(book->searchBar->textField(), "the search field");
  if (HasFatalFailure()) return;
  // Typed keys go to the field being edited, so typing waits for the focus.
  ASSERT_TRUE(waitUntil([&] { return book->searchBar->textField()->isFirstResponder(); }));
  typeText("00000002");
  // The short background wait makes each poll brief; one remaining row means the number matched a
  // single person.
  ASSERT_TRUE(waitUntil([&] { return book->waitForBackground(0.05) && book->tableView->numberOfRows(0) == 1; }))
      << "the search never found 李四";
  pressKey(XK_Return);
  waitForStillScreen("the keyboard going");
  auto row = book->tableView->cellForRow(platform::IndexPath(0, 0));
  clickWhenReachable(row ? row->contentView() : nullptr, "李四's row");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::UserDetailViewController> card;
  // Looks up the top screen afresh on each poll, since the card and its label may not exist yet.
  ASSERT_TRUE(waitUntil([&] {
    card = top<contacts::UserDetailViewController>();
    auto label = card ? card->countLabel(contacts::colleague::kConcernedTile) : nullptr;
    return label && label->text() == "4";
  })) << "the card never showed the 4 people 李四 follows";
  const auto countsAsked = counts("2");
  // Exactly one request is allowed, so a card that asked twice for the colleague's counts fails
  // here.
  ASSERT_EQ(countsAsked.size(), 1u);
  EXPECT_EQ(countsAsked[0].path, "/mobile/plugin/11/BlogOperation.jsp");
  waitForSettledScreen("the card");
  keep("desktop_microblog_card");
}

}  // namespace
}  // namespace nimbra::test
