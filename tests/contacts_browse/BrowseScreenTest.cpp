// The browse list and its review list on the demo server: logged in, the
// list presented over a white 320 x 568 window, its pages fetched for real
// on loopback, touched with a finger, time on the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "contacts/parts/PersonCells.h"
#include "contacts/browse/QuelorCommonCtrl.h"
#include "contacts/browse/QuelorCommonSelectedCtrl.h"
#include "core/ServerCall.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Render.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using contacts::QuelorCommonCtrl;
using contacts::QuelorCommonSelectedCtrl;
using platform::IndexPath;
using platform::Value;

const std::string kSep = "@@TYLLKFGF@@";

// Builds a link of eight fields, with the mode in field 3 and the presets in field 4. A title is
// added as the ninth field only if there is one, and it must come in escaped twice, because the
// list decodes it twice.
std::string browseLink(const std::string& type, const std::string& mode, const std::string& presets,
                       const std::string& title = "") {
  std::string link = "http://127.0.0.1/nimbra" + kSep + "Browser" + kSep + "/mobile/plugin/1/browser.jsp?type=" + type +
                     kSep + mode + kSep + presets + kSep + "setBrowse" + kSep + "c" + kSep + "d";
  if (!title.empty()) link += kSep + title;
  return link;
}

// Stands in for the receiver of the choice and keeps every answer in order, so a test can see that
// exactly one came. In these tests the OK button of the review answers with type 0, and going back
// from the list with type 2.
class RecordingAnswers : public services::SelectedPersonDelegate {
 public:
  void selectedCommon(const Value& rows, int type) override { answers.push_back({rows, type}); }
  struct Answer {
    Value rows;
    int type;
  };
  std::vector<Answer> answers;
};

// The answer is a JSON array, not BrowseRows, but its ids are read through the same browseRowId.
std::vector<std::string> idsOf(const Value& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(contacts::browseRowId(row));
  return ids;
}

class BrowseScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // A failed ASSERT in the base class only returns from its own SetUp. Without this check the
    // next lines would use a window that may not have been made.
    if (HasFatalFailure()) return;
    root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
  }
  void TearDown() override {
    // Animations end while the window and the controllers still exist; the base class takes down
    // its part last.
    platform::Animation::finishAll();
    ScreenFixture::TearDown();
  }

  // The delegate and the link are set before the list is presented, because showing it leads to
  // the first request. With `wait` false the function returns while that page may still be on its
  // way.
  std::shared_ptr<QuelorCommonCtrl> open(const std::string& link, bool wait = true) {
    auto list = std::make_shared<QuelorCommonCtrl>();
    list->setDelegate(answers);
    list->setUrlString(link);
    EXPECT_TRUE(root->presentViewController(list, false));
    platform::Animation::finishAll();
    if (wait) quiet();
    return list;
  }
  // The order matters: the replies have to be in before the run loop can come to rest, and only
  // then does the layout see the rows they brought.
  void quiet() {
    EXPECT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
    EXPECT_TRUE(waitUntilQuiet());
    window->layoutIfNeeded();
  }
  std::vector<RecordedRequest> pageRequests() const { return server.requestsTo("browser.jsp"); }
  // Touches row `row` of the list's table.
  void touch(QuelorCommonCtrl& list, int row) {
    // The table exists only after a first page has been read, so a test may touch rows only after
    // that. The row is scrolled in and laid out first, since a cell can be tapped only when it is
    // on the screen.
    auto& table = *list.personTableView;
    table.scrollToRow(IndexPath(row, 0), platform::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    auto cell = table.cellForRow(IndexPath(row, 0));
    // This ASSERT leaves only the helper. The test goes on without the touch, and later checks may
    // fail as a result.
    ASSERT_TRUE(cell) << row;
    driver.tap(cell->contentView());
    platform::Animation::finishAll();
  }
  // Scrolls the more row into view and lets its page come.
  void showMoreRow(QuelorCommonCtrl& list) {
    auto& table = *list.personTableView;
    // The more row is the last one: with 21 rows it is at place 20. Bringing it into view is what
    // makes the list ask for its next page, if there is one.
    table.scrollToRow(IndexPath(table.numberOfRows(0) - 1, 0), platform::TableViewScrollPosition::Bottom, false);
    window->layoutIfNeeded();
    quiet();
  }
  void renderTo(const std::string& name) {
    platform::Animation::finishAll();
    window->layoutIfNeeded();
    // The picture goes to the directory named in the environment, or else into the sandbox of the
    // test. Animations are finished beforehand, so it shows the screen at rest.
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
    EXPECT_TRUE(platform::render(*window, path, 2)) << path;
  }
  // Returns plain text and cannot say that a parameter is missing. Tests for absence call `param`
  // itself.
  static std::string query(const RecordedRequest& request, const std::string& name) { return request.paramOr(name); }

  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<RecordingAnswers> answers = std::make_shared<RecordingAnswers>();
};

TEST_F(BrowseScreenTest, FirstPageAsksThePageOfTheLinkWithoutSessionOrLanguage) {
  auto list = open(browseLink("161", "1", ""));
  const auto sent = pageRequests();
  // The following lines read sent[0], so the test must stop here if nothing was sent.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/mobile/plugin/1/browser.jsp");
  EXPECT_EQ(query(sent[0], "type"), "161");
  EXPECT_EQ(query(sent[0], "pageno"), "1");
  EXPECT_EQ(query(sent[0], "pageSize"), "20");
  EXPECT_FALSE(sent[0].param("sessionkey"));
  EXPECT_FALSE(sent[0].header("Accept-Language"));

  EXPECT_TRUE(list->overlay->isHidden());
  ASSERT_TRUE(list->personTableView);
  ASSERT_TRUE(list->searchBar);
  // The 20 rows of a page and the more row.
  EXPECT_EQ(list->personTableView->numberOfRows(0), 21);
  // The link has no ninth field, so the list falls back to its general title.
  EXPECT_EQ(list->titleLabel->text(), platform::localizedString("General"));
  // Rows with a second line show it; the others have none.
  auto third = list->personTableView->cellForRow(IndexPath(2, 0));
  ASSERT_TRUE(third);
  auto second = std::dynamic_pointer_cast<platform::Label>(third->contentView()->viewWithTag(1111));
  ASSERT_TRUE(second);
  EXPECT_NE(second->text().find("库存"), std::string::npos);
  auto first = list->personTableView->cellForRow(IndexPath(0, 0));
  // Tag 1111 marks the label of the second line. It must be missing here, not just empty, or a
  // cell would keep room for a line the row does not have.
  EXPECT_FALSE(first->contentView()->viewWithTag(1111));

  // The more row brings pages 2 and 3, then says the total.
  showMoreRow(*list);
  showMoreRow(*list);
  ASSERT_EQ(pageRequests().size(), 3u);
  EXPECT_EQ(query(pageRequests()[1], "pageno"), "2");
  EXPECT_EQ(query(pageRequests()[2], "pageno"), "3");
  // The last page brings only five rows: 20, 20 and 5 make 45, and the more row is the 46th.
  EXPECT_EQ(list->personTableView->numberOfRows(0), 46);
  showMoreRow(*list);
  EXPECT_EQ(pageRequests().size(), 3u) << "no page after the last";
  EXPECT_EQ(list->moreLabel->text(), list->model()->moreRowText());
  EXPECT_NE(list->moreLabel->text().find("45"), std::string::npos);
  // Both rows come from the last page. Place 44 is the last real row, directly above the more row
  // at 45.
  touch(*list, 41);
  touch(*list, 44);
  renderTo("browse-list");
  // The faults are compared with an empty list, so a failure prints what is wrong with the layout.
  EXPECT_EQ(layoutFaults(*window), std::vector<std::string>{});
}

TEST_F(BrowseScreenTest, PullDownEndsAfterThreeSecondsOnTheClock) {
  auto list = open(browseLink("161", "1", ""));
  ASSERT_TRUE(list->refreshHeader);
  // Starts the pull-down through the header itself. The request uses the raised counter, which is
  // why page 2 is asked and not page 1 again.
  list->refreshHeader->beginLoading();
  EXPECT_TRUE(list->model()->isReloading());
  quiet();
  ASSERT_EQ(pageRequests().size(), 2u);
  EXPECT_EQ(query(pageRequests()[1], "pageno"), "2");
  // The reply has arrived by now, yet the header must stay until its three seconds are over: 2.9
  // is just before the end, and 0.2 more goes past it.
  platform::Clock::advance(2.9);
  EXPECT_TRUE(list->model()->isReloading());
  EXPECT_EQ(list->refreshHeader->state(), platform::RefreshState::Loading);
  platform::Clock::advance(0.2);
  EXPECT_FALSE(list->model()->isReloading());
  EXPECT_EQ(list->refreshHeader->state(), platform::RefreshState::Normal);
  // The rows of page 2 were added to the first 20, with the more row after them.
  EXPECT_EQ(list->personTableView->numberOfRows(0), 41);
}

TEST_F(BrowseScreenTest, FailuresShowTheReadErrorAndNeverLogInAgain) {
  struct Case {
    std::string name;
    std::string link;
  };
  // The last link has four fields, one fewer than a usable link needs. It must end in the same
  // error as a page that cannot be read, and not leave the overlay standing.
  const std::vector<Case> cases = {
      {"an expired session", browseLink("163", "1", "")},
      {"an HTML page", browseLink("162", "1", "")},
      {"a link without its options", "nimbra:Browser:/mobile/plugin/1/browser.jsp?type=161:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log and the answers are shared by all cases. Each case counts its logins and answers
    // from zero, so both are emptied first.
    server.clearLog();
    answers->answers.clear();
    auto list = open(c.link);
    EXPECT_TRUE(list->overlay->isHidden());
    // No page was read, so no table was made, and the error message has to find its place on the
    // list's own view.
    EXPECT_FALSE(list->personTableView);
    ASSERT_TRUE(list->errorHUD);
    EXPECT_EQ(list->errorHUD->superview(), list->view()) << "over the list before its first page";
    EXPECT_EQ(list->errorHUD->labelText, platform::localizedString("Read data error,Please try again!"));
    // An expired session is reported as a read error only. The list must not start a login of its
    // own.
    EXPECT_TRUE(server.requestsTo("client.do", "login").empty());
    if (c.name == "an expired session") renderTo("browse-error");
    platform::Clock::advance(2.1);
    platform::Animation::finishAll();
    EXPECT_FALSE(list->errorHUD->superview()) << "gone after 2 s";
    EXPECT_EQ(layoutFaults(*window), std::vector<std::string>{});
    list->backAction();
    platform::Animation::finishAll();
    ASSERT_EQ(answers->answers.size(), 1u);
    EXPECT_EQ(answers->answers[0].type, 2);
    // Going back always gives the receiver an answer, even when no row could be chosen.
    EXPECT_TRUE(answers->answers[0].rows.empty());
    EXPECT_FALSE(root->presentedViewController());
    platform::Clock::advance(1.0);
    EXPECT_FALSE(list->view()->superview()) << "the list left the window";
  }
}

TEST_F(BrowseScreenTest, AnHtmlPageAfterTheFirstEndsLoadingAndPagingGoesOn) {
  auto list = open(browseLink("161", "1", ""));
  // Set only after the list has opened, so the first page is a real one and the failure hits page
  // 2.
  server.on("browser.jsp", [](const server::Request&) {
    return server::Reply::text("<html><body>busy</body></html>", "text/html; charset=utf-8");
  });
  showMoreRow(*list);
  ASSERT_EQ(pageRequests().size(), 2u);
  ASSERT_TRUE(list->errorHUD);
  // Once there is a table the message lies over it, not over the list's view as before the first
  // page.
  EXPECT_EQ(list->errorHUD->superview().get(), list->personTableView.get());
  EXPECT_FALSE(list->model()->isLoading());
  server.clearScripts();
  // The more row, shown again, asks for page 2 again.
  list->personTableView->scrollToRow(IndexPath(0, 0), platform::TableViewScrollPosition::Top, false);
  // The more row must leave the screen and be laid out anew, because coming into view is what asks
  // for a page. Without the way to the top and back, nothing would be asked again.
  window->layoutIfNeeded();
  showMoreRow(*list);
  ASSERT_EQ(pageRequests().size(), 3u);
  EXPECT_EQ(query(pageRequests()[2], "pageno"), "2");
  EXPECT_EQ(list->personTableView->numberOfRows(0), 41);
}

TEST_F(BrowseScreenTest, AListClosedWhileItsPageIsOnTheWayHearsNothing) {
  // The delay leaves time to close the list between the request and its reply.
  server.setDelay(0.5);
  auto list = open(browseLink("161", "1", ""), false);
  // Makes sure the request has reached the server. Otherwise the list might close before anything
  // was sent, and the test would show nothing about late replies.
  ASSERT_TRUE(server.waitForRequests(1));
  list->backAction();
  platform::Animation::finishAll();
  ASSERT_EQ(answers->answers.size(), 1u);
  EXPECT_EQ(answers->answers[0].type, 2);
  settle();
  EXPECT_EQ(ServerCall::shared().pending(), 0u);
  // The reply never reached the list: its page is still under way there.
  EXPECT_TRUE(list->model()->isLoading());
  EXPECT_TRUE(list->model()->rows().empty());
  EXPECT_FALSE(list->personTableView);
  EXPECT_EQ(answers->answers.size(), 1u);
}

TEST_F(BrowseScreenTest, SearchAsksTheKeywordInGb18030AndClearingBringsTheRowsBack) {
  auto list = open(browseLink("161", "1", ""));
  driver.tap(list->searchBar);
  ASSERT_TRUE(driver.typeText("办公"));
  EXPECT_EQ(pageRequests().size(), 1u) << "typing asks nothing";
  list->searchBar->pressSearch();
  quiet();
  ASSERT_EQ(pageRequests().size(), 2u);
  const auto search = pageRequests()[1];  // a copy: the list is a temporary
  // The raw target is checked, since a decoded parameter would hide the encoding. 办公 is B0 EC B9
  // AB in GB18030.
  EXPECT_NE(search.target.find("&keyword=%B0%EC%B9%AB"), std::string::npos) << search.target;
  EXPECT_EQ(query(search, "pageno"), "1");
  EXPECT_EQ(list->personTableView->numberOfRows(0), 3) << "办公桌, 办公椅 and the more row";
  list->searchBar->setText("");
  // The test reports the emptied text to the list itself. The 20 rows and the more row must then
  // return from what the list has kept, without another request.
  list->searchBarTextDidChange(*list->searchBar, "");
  EXPECT_EQ(list->personTableView->numberOfRows(0), 21);
  EXPECT_EQ(pageRequests().size(), 2u);
}

TEST_F(BrowseScreenTest, ReviewListRemovesMovesAndAnswersInItsOrder) {
  // The title is escaped twice: "%25E5" becomes "%E5" and then the first byte of 办.
  auto list = open(browseLink("161", "1", "", "%25E5%258A%259E%25E5%2585%25AC"));
  EXPECT_EQ(list->titleLabel->text(), "办公");
  for (int row : {0, 1, 2}) touch(*list, row);
  EXPECT_EQ(list->numLabel->text(), "3");
  driver.tap(list->reviewButton);
  ASSERT_TRUE(list->review);
  // Holds on to the review, so that it can still be examined after the list has closed it.
  auto review = list->review;
  EXPECT_EQ(review->titleLabel->text(), "办公");
  ASSERT_EQ(review->tableView->numberOfRows(0), 3);
  EXPECT_TRUE(review->tableView->isEditing());
  window->layoutIfNeeded();
  // The delete control of the second row asks first; its button deletes.
  auto row = [&](int at) {
    // Looks the cell up again at every use, because a deletion or a move can put another cell in
    // that place. The result is null if the row has no review cell.
    return std::dynamic_pointer_cast<contacts::BrowseReviewCell>(review->tableView->cellForRow(IndexPath(at, 0)));
  };
  ASSERT_TRUE(row(1));
  // The first tap only opens the confirmation, and the row count stays at 3. The row goes with the
  // tap on `confirm`.
  driver.tap(row(1)->minus);
  ASSERT_TRUE(row(1)->isConfirming());
  EXPECT_EQ(review->tableView->numberOfRows(0), 3);
  driver.tap(row(1)->confirm);
  platform::Animation::finishAll();
  ASSERT_EQ(review->tableView->numberOfRows(0), 2);
  // Row 1 of the review is id "2". Removing it changes the list's choice at once, before the
  // review is closed.
  EXPECT_EQ(list->getSelectedID(), (std::vector<std::string>{"1", "3"}));
  // The grip of the second row dragged one row up.
  window->layoutIfNeeded();
  // The centre of the grip is measured after a new layout, since the deletion has moved the rows
  // up.
  const auto grip = platform::TouchDriver::centerOf(row(1)->grip);
  driver.drag(grip, platform::Point(grip.x, grip.y - 45));
  platform::Animation::finishAll();
  EXPECT_EQ(list->getSelectedID(), (std::vector<std::string>{"3", "1"}));
  renderTo("browse-review");
  EXPECT_EQ(layoutFaults(*window), std::vector<std::string>{});

  driver.tap(review->okButton);
  platform::Animation::finishAll();
  ASSERT_EQ(answers->answers.size(), 1u);
  EXPECT_EQ(answers->answers[0].type, 0);
  // The answer follows the order arranged in the review, not the order in which the rows were
  // touched.
  EXPECT_EQ(idsOf(answers->answers[0].rows), (std::vector<std::string>{"3", "1"}));
  // OK in the review finishes everything: the list is dismissed and the review is detached from
  // it.
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_FALSE(review->parentViewController());
}

TEST_F(BrowseScreenTest, ClearAllThenBackLeavesNoTicks) {
  auto list = open(browseLink("161", "1", "2,5"));
  // Both presets are on the first page, so they are counted without a touch.
  EXPECT_EQ(list->numLabel->text(), "2");
  driver.tap(list->reviewButton);
  auto review = list->review;
  ASSERT_TRUE(review);
  driver.tap(review->capsule);
  EXPECT_EQ(review->tableView->numberOfRows(0), 0);
  EXPECT_EQ(review->capsuleLabel->text(), platform::localizedString("Selected(") + "0)");
  EXPECT_EQ(review->capsule->frame().width(), 129);
  driver.tap(review->backButton);
  platform::Animation::finishAll();
  EXPECT_EQ(review->view()->frame().y(), 568) << "slid below the screen";
  // Coming back from the review, the list has to refresh its count and its ticks, because the
  // shared choice was changed behind them.
  EXPECT_EQ(list->numLabel->text(), "0");
  // The more row is among the visible cells too. It is no QuelorContactsCell, so the cast gives
  // null and it is skipped.
  for (const auto& cell : list->personTableView->visibleCells())
    if (auto person = std::dynamic_pointer_cast<contacts::QuelorContactsCell>(cell)) {
      EXPECT_FALSE(person->isChecked);
    }
  // A second opening replaces the first review list.
  driver.tap(list->reviewButton);
  // `review` still holds the first review, so its address cannot be used again and the comparison
  // is reliable.
  EXPECT_NE(list->review, review);
  EXPECT_FALSE(review->parentViewController());
  driver.tap(list->review->backButton);
  platform::Animation::finishAll();
  driver.tap(list->okButton);
  // OK with nothing chosen still sends one answer, an empty one.
  ASSERT_EQ(answers->answers.size(), 1u);
  EXPECT_TRUE(answers->answers[0].rows.empty());
}

TEST_F(BrowseScreenTest, BackWithoutChangesKeepsTheChoice) {
  auto list = open(browseLink("161", "1", ""));
  // Touched from the lower row up, so that the order of touching differs from the order in the
  // list. Places 4 and 3 hold the ids "5" and "4".
  touch(*list, 4);
  touch(*list, 3);
  driver.tap(list->reviewButton);
  ASSERT_TRUE(list->review);
  driver.tap(list->review->backButton);
  platform::Animation::finishAll();
  EXPECT_EQ(list->getSelectedID(), (std::vector<std::string>{"5", "4"}));
  EXPECT_EQ(list->numLabel->text(), "2");
  driver.tap(list->backButton);
  ASSERT_EQ(answers->answers.size(), 1u);
  // Type 2 does not mean an empty choice: the rows chosen so far are sent along. A receiver has to
  // look at the type to tell going back from OK.
  EXPECT_EQ(answers->answers[0].type, 2);
  EXPECT_EQ(idsOf(answers->answers[0].rows), (std::vector<std::string>{"5", "4"}));
}

}  // namespace
}  // namespace nimbra::test
