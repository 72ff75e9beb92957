// A person after login, with a finger: the pending-requests module from the
// menu, a request tapped in its list opens on its form, a document linked
// from the form opens as a page titled "Document", and back twice returns
// to the list, which loads again.
#include <gtest/gtest.h>

#include "content/DetailView.h"
#include "content/ListView.h"
#include "home/MainView.h"
#include "core/ServerCall.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "tests/support/TestEnvironment.h"
#include "platform/device/Location.h"
#include "tests/support/FormPageScripts.h"
#include "tests/support/ProcessFixture.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "server/DemoWorkflowForms.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "home/ProcessScreens.h"

namespace workflowtest {
namespace {

using nimbra::DetailView;
using nimbra::LeftViewController;
using nimbra::ListView;
using nimbra::MainView;

// Drives the application by taps and typed text against the test server, then checks both what is
// on screen and what the server was asked. ProcessFixture supplies the shared pieces, such as the
// driver, the server and the window. The tests follow one pattern: open a request, take its screen
// from the back of ProcessScreens' shown list, answer the form's scripts, wait for the load, then
// act. Clearing the server's log just before a step ties the requests found later to that step, so
// those calls must keep their place.
class WorkflowEndToEndTest : public ProcessFixture {};

TEST_F(WorkflowEndToEndTest, ARequestFromTheListOpensOnItsFormAndBackReloadsTheList) {
  platform::LocationSimulator::setServicesEnabled(false);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(tapBarButton(1));
  advance();
  driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag));
  settle();
  auto hub = centre<MainView>();
  ASSERT_TRUE(hub);
  auto list = std::dynamic_pointer_cast<ListView>(hub->listView());
  ASSERT_TRUE(list);
  ASSERT_GE(list->data().size(), 2u);
  // Pins the demo data: the tap below goes to row 1 by position, and every later check expects
  // request 5034.
  ASSERT_EQ(platform::stringOf(list->data()[1], "id"), "5034");

  // The second row: its request's form.
  advance();
  // From here the log holds what opening the request causes, so a getpage found below cannot come
  // from loading the list.
  server.clearLog();
  auto cell = list->theTable()->cellForRow(platform::IndexPath(1, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell);
  advance(0.1);
  ASSERT_FALSE(nimbra::ProcessScreens::shared().shown().empty());
  auto screen = std::dynamic_pointer_cast<Screen>(nimbra::ProcessScreens::shared().shown().back());
  ASSERT_TRUE(screen) << "the process screen";
  // As the list opens it: the row's address and data, no form address, "style".
  EXPECT_EQ(screen->model.address().detail, "5034");
  EXPECT_EQ(screen->model.address().module, "1");
  EXPECT_FALSE(screen->model.address().subject.value_or("").empty());
  EXPECT_TRUE(screen->model.data().is_object());
  // With no form address the form is fetched through getpage, which is checked below. A request
  // opened from a link has one and loads client.jsp, as the next test shows.
  EXPECT_EQ(screen->model.webURL(), "");
  EXPECT_EQ(defaults().stringForKey("style").value_or(""), "1");
  // The answers are supplied before the wait, so they are there while the form loads.
  answerFormScripts(screen);
  ASSERT_TRUE(waitLoaded(screen));
  advance();
  EXPECT_TRUE(platform::isInVisibleWindow(screen->view().get()));
  const auto pages = server.requestsTo("client.do", "getpage");
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.back().paramOr("detailid"), "5034");
  EXPECT_NE(screen->menuVC->menuWebView->html().find("客户拜访差旅"), std::string::npos);

  // The form's related document: a page titled "Document" over the screen.
  EXPECT_FALSE(screen->menuVC->menuWebView->clickLink("/mobile/plugin/2/view.jsp?module=2&detailid=2005"));
  advance();
  auto document = std::dynamic_pointer_cast<DetailView>(screen->presentedViewController());
  ASSERT_TRUE(document);
  EXPECT_EQ(document->name, platform::localizedString("Document"));
  settle();

  // Back from the document, then back from the request: the list reloads.
  ASSERT_TRUE(document->backBtn);
  driver.tap(document->backBtn);
  advance();
  EXPECT_EQ(screen->presentedViewController(), nullptr);
  // Cleared again once the document has closed, so the getwf below must come from closing the
  // request.
  server.clearLog();
  driver.tapAt(platform::Point(27, 42));
  settle();
  EXPECT_EQ(screen->view()->superview(), nullptr) << "closed";
  const auto reloads = server.requestsTo("client.do", "getwf");
  ASSERT_FALSE(reloads.empty()) << "the list asked again";
  EXPECT_EQ(reloads.back().paramOr("detailid"), "5034");
}

TEST_F(WorkflowEndToEndTest, AWorkflowLinkOnAnItemPageOpensTheRequestOnItsClientPage) {
  // The page is made by its registered class name and comes back as the ItemPage interface; the
  // cast gives access to the web view and its address.
  auto item = std::dynamic_pointer_cast<DetailView>(
      platform::ClassRegistry::shared().create<nimbra::services::ItemPage>("DetailView"));
  ASSERT_TRUE(item);
  item->setAddress(nimbra::ModuleAddress{"3", "3", "4", "2", "8022", "通知"});
  item->showTitleView();
  window->addSubview(item->view());
  item->showView(true);
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    // Not loading is also true before a load has begun, so a non-empty address is required as
    // well.
    return nimbra::ServerCall::shared().pending() == 0 && item->detailView && !item->detailView->isLoading() &&
           !item->detailView->currentURL().empty();
  }));
  // Screens may already be listed, so the check is for one more, not for a fixed number.
  const size_t before = nimbra::ProcessScreens::shared().shown().size();
  // False means the web view does not follow the link itself; the request opens on its own screen
  // instead.
  EXPECT_FALSE(item->detailView->clickLink("/mobile/plugin/1/view.jsp?detailid=5035&module=1"));
  ASSERT_EQ(nimbra::ProcessScreens::shared().shown().size(), before + 1);
  auto screen = std::dynamic_pointer_cast<Screen>(nimbra::ProcessScreens::shared().shown().back());
  ASSERT_TRUE(screen);
  // The link's view.jsp becomes client.jsp in the same folder, with the query kept as it was:
  // detailid=5035&module=1.
  const std::string client = server.url("mobile/plugin/1/client.jsp?detailid=5035&module=1");
  EXPECT_EQ(screen->model.processURL(), client);
  EXPECT_EQ(screen->model.webURL(), client) << "the form opens the client page";
  // The address keeps the item's 8022 although the form shown is that of 5035; the linked request
  // is named by processURL.
  EXPECT_EQ(screen->model.address().detail, "8022") << "the page's own address is carried";
  EXPECT_EQ(defaults().stringForKey("style").value_or(""), "1");
  EXPECT_TRUE(platform::isInVisibleWindow(screen->view().get()));
  answerFormScripts(screen);
  ASSERT_TRUE(waitLoaded(screen));
  EXPECT_EQ(server.requestsTo("client.jsp").size(), 1u);
}

// The list's request, approved with an opinion written in the panel: the
// opinion reaches the server whole, the result is told, the list comes back
// without the request; a request whose result names a follow-up opens it.
TEST_F(WorkflowEndToEndTest, AnOpinionWrittenInThePanelApprovesTheRequest) {
  platform::LocationSimulator::setServicesEnabled(false);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(tapBarButton(1));
  advance();
  driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag));
  settle();
  auto hub = centre<MainView>();
  ASSERT_TRUE(hub);
  auto list = std::dynamic_pointer_cast<ListView>(hub->listView());
  ASSERT_TRUE(list);
  // Finds a request's row in the list as it is now, or -1 when it is not there. It reads the list
  // on every call, so it can be polled while the list reloads, and rows are looked up again after
  // they shift.
  auto rowOf = [&](const std::string& id) -> int {
    for (size_t i = 0; i < list->data().size(); ++i)
      if (platform::stringOf(list->data()[i], "id") == id) return static_cast<int>(i);
    return -1;
  };
  ASSERT_EQ(rowOf("5034"), 1);
  advance();

  // Open the request and the pen.
  driver.tap(list->theTable()->cellForRow(platform::IndexPath(1, 0)));
  advance(0.1);
  auto screen = std::dynamic_pointer_cast<Screen>(nimbra::ProcessScreens::shared().shown().back());
  ASSERT_TRUE(screen);
  answerFormScripts(screen);
  ASSERT_TRUE(waitLoaded(screen));
  advance();
  ASSERT_FALSE(screen->menuVC->editBtn->isHidden());
  driver.tap(screen->menuVC->editBtn);
  advance(1);
  auto panel = screen->handleVC;
  ASSERT_TRUE(panel);
  ASSERT_EQ(screen->presentedViewController(), panel);

  // The opinion, with a quote, and a phrase after it.
  ASSERT_TRUE(panel->detailView->isFirstResponder());
  // The quotes, the apostrophe and the backslash would each break an opinion put into a script or
  // a query without escaping. The trailing space separates it from the phrase.
  ASSERT_TRUE(driver.typeText("d'accord \\ \"ok\" "));
  driver.tap(panel->phrasesBtn);
  ASSERT_TRUE(panel->phraseTable);
  driver.tap(panel->phraseTable->cellForRow(platform::IndexPath(0, 0)));
  const std::string opinion = "d'accord \\ \"ok\" 同意。";
  ASSERT_EQ(panel->opinionText(), opinion);

  // The panel's approve.
  server.clearLog();
  driver.tap(panel->submitView->buttons[0]);
  // The clock is advanced inside the condition, since the screen closes only as time passes. The
  // post must have gone out, been answered, and the screen have left its parent view.
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return !server.requestsTo("client.do", "submitwf").empty() && nimbra::ServerCall::shared().pending() == 0 &&
           screen->view()->superview() == nullptr;
  }));
  const auto posted = server.requestsTo("client.do", "submitwf");
  // One tap must submit once; a second post would approve the request twice.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].paramOr("requestid"), "5034");
  EXPECT_EQ(posted[0].paramOr("operation"), "approve");
  EXPECT_EQ(posted[0].paramOr("remark"), opinion) << "the whole opinion";
  const auto messages = platform::AlertView::shownMessages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), platform::localizedString("Process success")), messages.end());
  auto submissions = nimbra::server::workflowSubmissions(server.demo());
  ASSERT_TRUE(submissions);
  // Read from the server's own store, to show that the opinion was saved and not just sent.
  const auto opinions = submissions->opinions(data().login().resultServerSessionKey(), "5034");
  ASSERT_EQ(opinions.size(), 1u);
  EXPECT_EQ(platform::stringOf(opinions[0], "remark"), opinion) << "the newest sign-opinion";

  // The list has asked again and lost the row.
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    // All three are needed: the list was asked for, no call is outstanding, and the row is gone.
    return !server.requestsTo("client.do", "getwf").empty() && nimbra::ServerCall::shared().pending() == 0 &&
           rowOf("5034") < 0;
  }));
  // An empty list would also lack 5034; a neighbour still present shows that just the approved
  // request left.
  EXPECT_GE(rowOf("5033"), 0);

  // A request whose approval names a follow-up: the follow-up opens (once
  // the result's alert has gone: it covers the window while shown).
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.2);
    return platform::AlertView::visibleAlerts().empty() && nimbra::ServerCall::shared().pending() == 0;
  }));
  const int leave = rowOf("5030");
  ASSERT_GE(leave, 0);
  // The row may lie outside the visible part, where the table need not have a cell to tap, so it
  // is scrolled in first, without animation.
  list->theTable()->scrollToRow(platform::IndexPath(leave, 0), platform::TableViewScrollPosition::Middle, false);
  advance();
  auto cell = list->theTable()->cellForRow(platform::IndexPath(leave, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell);
  advance(0.1);
  auto second = std::dynamic_pointer_cast<Screen>(nimbra::ProcessScreens::shared().shown().back());
  ASSERT_TRUE(second);
  // The list of shown screens could still end with the first one; this makes sure the tap opened
  // another.
  ASSERT_NE(second, screen);
  answerFormScripts(second);
  ASSERT_TRUE(waitLoaded(second));
  advance();
  // Cleared after the second request has loaded its form, so the getpage checked at the end
  // belongs to the follow-up.
  server.clearLog();
  driver.tap(second->operationButtons[0]);
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    // The screen holds its follow-up weakly, so lock gives null until one is open. The pointer
    // taken next keeps it alive for the checks.
    return second->followUp.lock() != nullptr;
  }));
  auto followUp = second->followUp.lock();
  EXPECT_EQ(followUp->model.address().detail, "5029");
  answerFormScripts(followUp);
  ASSERT_TRUE(waitLoaded(followUp));
  advance();
  EXPECT_TRUE(platform::isInVisibleWindow(followUp->view().get()));
  const auto pages = server.requestsTo("client.do", "getpage");
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.back().paramOr("detailid"), "5029");
  EXPECT_NE(followUp->menuVC->menuWebView->html().find("培训费用"), std::string::npos) << "its form";
  followUp->goMainView();
  advance();
}

}  // namespace
}  // namespace workflowtest
