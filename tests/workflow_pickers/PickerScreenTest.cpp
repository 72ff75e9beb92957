// The new-process picker against the demo server on loopback: the first
// load, types opened and closed with their arrows, searches and the cache,
// a workflow opened on its new-request form, back, and failures.
#include <gtest/gtest.h>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "server/ServerTypes.h"
#include "tests/workflow_pickers/PickerFixture.h"
#include "workflow/process/ParentViewController.h"
#include "tests/support/ProcessScreensClosed.h"

namespace pickertest {
namespace {

using platform::Value;
using nimbra::test::RecordedRequest;
using nimbra::server::Reply;

class PickerScreenTest : public PickerFixture {};

// The arrow image drawn on row `row` of the picker's table.
std::string arrowOf(const std::shared_ptr<nimbra::workflow::CreateWorkFlowViewController>& picker, int row) {
  auto cell = picker->tableView->cellForRow(platform::IndexPath::forRow(row, 0));
  if (!cell) return "(no cell)";
  auto rowView = cell->contentView()->viewWithTag(nimbra::workflow::CreateWorkFlowViewController::kRowViewTag);
  if (!rowView) return "(no row view)";
  for (const auto& v : rowView->subviews())
    if (auto image = std::dynamic_pointer_cast<platform::ImageView>(v)) {
      // Named pictures are loaded once: the same name gives the same picture.
      for (const char* name : {"work_center_push_up", "work_center_push_right"})
        if (image->image() && image->image() == platform::Image::named(name)) return name;
      return "(other)";
    }
  return "";
}

TEST_F(PickerScreenTest, FirstLoadShowsThreeClosedTypesAndTypesOpenAndCloseWithTheirArrows) {
  server.setDelay(0.3);
  auto picker = presentPicker(false);
  ASSERT_TRUE(picker);
  // The first load's indicator lets touches through to the bar and search.
  ASSERT_TRUE(picker->HUD);
  EXPECT_FALSE(picker->HUD->isUserInteractionEnabled());
  server.setDelay(0);
  ASSERT_TRUE(idle());
  advance();
  EXPECT_FALSE(picker->HUD);
  EXPECT_EQ(keywordsAsked(), std::vector<std::string>{""});
  EXPECT_EQ(shown(*picker), (std::vector<std::string>{"+人事流程", "+财务流程", "+行政流程"}));
  EXPECT_EQ(picker->tableView->numberOfRows(0), 3);
  EXPECT_EQ(arrowOf(picker, 1), "work_center_push_right");

  tapRow(picker->tableView, 1);
  EXPECT_EQ(shown(*picker), (std::vector<std::string>{"+人事流程", "+财务流程", "费用报销", "借款申请", "+行政流程"}));
  EXPECT_EQ(picker->tableView->numberOfRows(0), 5);
  EXPECT_EQ(arrowOf(picker, 1), "work_center_push_up");
  tapRow(picker->tableView, 1);
  EXPECT_EQ(shown(*picker), (std::vector<std::string>{"+人事流程", "+财务流程", "+行政流程"}));
  EXPECT_EQ(picker->tableView->numberOfRows(0), 3);
  EXPECT_EQ(arrowOf(picker, 1), "work_center_push_right");
  EXPECT_EQ(server.requestsTo("createwfdata.jsp").size(), 1u);
}

// Opened on a keyword (the assistant's request by its everyday name): the
// workflows of that keyword, the keyword in the field; cleared, all.
TEST_F(PickerScreenTest, OpenedOnAKeywordListsItsWorkflowsWithTheKeywordInTheField) {
  auto picker = presentPicker(true, "请假");
  ASSERT_TRUE(picker);
  EXPECT_EQ(keywordsAsked(), std::vector<std::string>{"请假"});
  EXPECT_EQ(picker->searchBar->text(), "请假");
  tapRow(picker->tableView, 0);
  EXPECT_EQ(shown(*picker), (std::vector<std::string>{"+人事流程", "请假申请"}));
  clearField(picker);
  ASSERT_TRUE(idle());
  advance();
  EXPECT_EQ(keywordsAsked(), (std::vector<std::string>{"请假", ""}));
  EXPECT_EQ(shown(*picker), (std::vector<std::string>{"+人事流程", "+财务流程", "+行政流程"}));
}

TEST_F(PickerScreenTest, SearchesAreAskedOnceAndTheClearedFieldBringsTheFullListBackAsLeft) {
  auto picker = presentPicker();
  ASSERT_TRUE(picker);
  tapRow(picker->tableView, 0);  // 人事流程 open
  // Typing alone asks nothing.
  type(picker, "出差", false);
  EXPECT_EQ(keywordsAsked().size(), 1u);
  // The search key asks, under an indicator that holds touches.
  server.setDelay(0.3);
  driver.pressReturn();
  ASSERT_TRUE(picker->HUD);
  EXPECT_TRUE(picker->HUD->isUserInteractionEnabled());
  server.setDelay(0);
  ASSERT_TRUE(idle());
  advance();
  EXPECT_EQ(keywordsAsked(), (std::vector<std::string>{"", "出差"}));
  EXPECT_EQ(shown(*picker), std::vector<std::string>{"+人事流程"});
  ASSERT_EQ(picker->list.rows()[0]->objects.size(), 1u);
  EXPECT_EQ(picker->list.rows()[0]->objects[0]->name, "出差申请");
  // Cleared: the kept full list, its first type still open; no request.
  clearField(picker);
  ASSERT_TRUE(idle());
  EXPECT_EQ(shown(*picker), (std::vector<std::string>{"+人事流程", "请假申请", "出差申请", "+财务流程", "+行政流程"}));
  // The same keyword again is served from the cache; so is "orgin".
  type(picker, "出差", true);
  ASSERT_TRUE(idle());
  EXPECT_EQ(shown(*picker), std::vector<std::string>{"+人事流程"});
  clearField(picker);
  type(picker, "orgin", true);
  ASSERT_TRUE(idle());
  EXPECT_EQ(shown(*picker).size(), 5u);
  EXPECT_EQ(keywordsAsked(), (std::vector<std::string>{"", "出差"}));
}

// The keyword travels as one GB 18030 component: "&", "#" and "+" cannot
// cut it.
TEST_F(PickerScreenTest, AKeywordWithDelimitersReachesTheServerWhole) {
  auto picker = presentPicker();
  ASSERT_TRUE(picker);
  type(picker, "a&b#c+出差", true);
  ASSERT_TRUE(idle());
  EXPECT_EQ(keywordsAsked(), (std::vector<std::string>{"", "a&b#c+出差"}));
  const auto asked = server.requestsTo("createwfdata.jsp");
  EXPECT_EQ(asked.back().target, "/mobile/plugin/1/createwfdata.jsp?keyword=a%26b%23c%2B%B3%F6%B2%EE");
  // Nothing matched: an empty list, not kept; asking again goes out again.
  EXPECT_TRUE(shown(*picker).empty());
  driver.tap(picker->searchBar->textField());
  driver.pressReturn();
  ASSERT_TRUE(idle());
  EXPECT_EQ(keywordsAsked().size(), 3u);
}

TEST_F(PickerScreenTest, AnEmptyFirstAnswerIsAskedAgainWhenTheFieldIsCleared) {
  server.on("createwfdata.jsp", [](const RecordedRequest&) { return Reply::json(Value::object()); });
  auto picker = presentPicker();
  ASSERT_TRUE(picker);
  EXPECT_TRUE(shown(*picker).empty());
  server.clearScripts();
  type(picker, "x", false);
  clearField(picker);
  ASSERT_TRUE(idle());
  advance();
  EXPECT_EQ(keywordsAsked(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(shown(*picker).size(), 3u);
}

TEST_F(PickerScreenTest, AWorkflowOpensItsNewRequestFormInAProcessScreenOverThePicker) {
  auto picker = presentPicker();
  ASSERT_TRUE(picker);
  (void)platform::UserDefaults::standardUserDefaults().removeObjectForKey("style");
  tapRow(picker->tableView, 0);
  tapRow(picker->tableView, 2);  // 出差申请
  auto screen = std::dynamic_pointer_cast<nimbra::workflow::ParentViewController>(picker->opened.lock());
  ASSERT_TRUE(screen);
  auto& data = nimbra::Session::current();
  ASSERT_FALSE(nimbra::ProcessScreens::shared().shown().empty());
  EXPECT_EQ(nimbra::ProcessScreens::shared().shown().back(), screen);
  // The base followed straight by the entry's own path: no "/" added; and
  // the session key, which the form submits with.
  EXPECT_EQ(screen->model.webURL(), data.settings().serverAddress() +
                                        "/mobile/plugin/1/createwf.jsp?workflowid=102&sessionkey=" +
                                        data.login().resultServerSessionKey());
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey("style"), std::optional<std::string>("1"));
  // Above the picker in the window, which stays presented beneath.
  EXPECT_EQ(screen->view()->superview().get(), window.get());
  EXPECT_TRUE(picker->presentingViewController());
  // The form arrives without a session of its own.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !server.requestsTo("createwf.jsp").empty(); }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(server.requestsTo("createwf.jsp").back().paramOr("workflowid"), "102");
  screen->view()->removeFromSuperview();
  nimbra::test::closeProcessScreens();
}

// A path with a Chinese value is escaped once, in the plug-in's encoding;
// an escape already in it stays.
TEST_F(PickerScreenTest, AWorkflowAddressIsEscapedOnceInGb18030) {
  server.on("createwfdata.jsp", [](const RecordedRequest&) {
    return Reply::json(Value{{"t", Value::array({Value{{"typename", "T"}, {"name", "W"}, {"id", "1"},
                                                      {"url", "/mobile/plugin/1/createwf.jsp?title=出差&x=%41"}}})}});
  });
  auto picker = presentPicker();
  ASSERT_TRUE(picker);
  tapRow(picker->tableView, 0);
  tapRow(picker->tableView, 1);
  auto screen = std::dynamic_pointer_cast<nimbra::workflow::ParentViewController>(picker->opened.lock());
  ASSERT_TRUE(screen);
  auto& data = nimbra::Session::current();
  EXPECT_EQ(screen->model.webURL(), data.settings().serverAddress() +
                                        "/mobile/plugin/1/createwf.jsp?title=%B3%F6%B2%EE&x=%41&sessionkey=" +
                                        data.login().resultServerSessionKey());
  screen->view()->removeFromSuperview();
  nimbra::test::closeProcessScreens();
}

TEST_F(PickerScreenTest, BackWhileARequestIsOutCancelsItAndNothingArrives) {
  server.setDelay(0.5);
  auto picker = presentPicker(false);
  ASSERT_TRUE(picker);
  ASSERT_TRUE(server.waitForRequests(1));
  driver.tap(picker->navBar->viewWithTag(nimbra::MyNavBar::kLeftTag));
  advance();
  EXPECT_FALSE(picker->presentingViewController());
  server.setDelay(0);
  settle();
  advance();
  EXPECT_TRUE(shown(*picker).empty());
  EXPECT_FALSE(picker->list.isCached("orgin"));
}

// No answer, an error reply or one that cannot be read: the indicator goes,
// the list shown stays, nothing is kept (seen failing before: the blocking
// indicator stayed up for good), and the user reads why.
TEST_F(PickerScreenTest, AFailedSearchHidesTheIndicatorKeepsTheListAndSaysWhy) {
  const std::pair<Reply, std::string> failures[] = {
      {Reply::error("busy", "999"), "busy"},
      {Reply::text("<html>", "text/html", 500), platform::localizedString("FailureServerStatus")},
      {Reply::text("not json"), platform::localizedString("FailureBadReply")}};
  for (const auto& [failure, why] : failures) {
    SCOPED_TRACE(failure.body);
    auto picker = presentPicker();
    ASSERT_TRUE(picker);
    server.on("createwfdata.jsp", [failure](const RecordedRequest&) { return failure; });
    type(picker, "出差", true);
    ASSERT_TRUE(idle());
    advance(1);
    EXPECT_FALSE(picker->HUD);
    EXPECT_FALSE(platform::ProgressHUD::HUDForView(picker->view()));
    EXPECT_EQ(shown(*picker).size(), 3u);
    EXPECT_FALSE(picker->list.isCached("出差"));
    const auto told = platform::AlertView::shownMessages();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), why);
    server.clearScripts();
    picker->backClick();
    advance();
  }
}

}  // namespace
}  // namespace pickertest
