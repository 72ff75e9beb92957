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
#include "tests/workflow_process/ProcessFixture.h"

namespace workflowtest {
namespace {

using nimbra::DetailView;
using nimbra::LeftViewController;
using nimbra::ListView;
using nimbra::MainView;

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
  ASSERT_EQ(platform::stringOf(list->data()[1], "id"), "5034");

  // The second row: its request's form.
  advance();
  server.clearLog();
  auto cell = list->theTable()->cellForRow(platform::IndexPath(1, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell);
  advance(0.1);
  ASSERT_FALSE(data().parentVCArr.empty());
  auto screen = std::dynamic_pointer_cast<Screen>(data().parentVCArr.back());
  ASSERT_TRUE(screen) << "the process screen";
  // As the list opens it: the row's address and data, no form address, "style".
  EXPECT_EQ(screen->model.address().detail, "5034");
  EXPECT_EQ(screen->model.address().module, "1");
  EXPECT_FALSE(screen->model.address().subject.value_or("").empty());
  EXPECT_TRUE(screen->model.data().is_object());
  EXPECT_EQ(screen->model.webURL(), "");
  EXPECT_EQ(defaults().stringForKey("style").value_or(""), "1");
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
  server.clearLog();
  driver.tapAt(platform::Point(27, 42));
  settle();
  EXPECT_EQ(screen->view()->superview(), nullptr) << "closed";
  const auto reloads = server.requestsTo("client.do", "getwf");
  ASSERT_FALSE(reloads.empty()) << "the list asked again";
  EXPECT_EQ(reloads.back().paramOr("detailid"), "5034");
}

TEST_F(WorkflowEndToEndTest, AWorkflowLinkOnAnItemPageOpensTheRequestOnItsClientPage) {
  auto item = std::dynamic_pointer_cast<DetailView>(
      platform::ClassRegistry::shared().create<nimbra::services::ItemPage>("DetailView"));
  ASSERT_TRUE(item);
  item->setAddress(nimbra::ModuleAddress{"3", "3", "4", "2", "8022", "通知"});
  item->showTitleView();
  window->addSubview(item->view());
  item->showView(true);
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    return nimbra::ServerCall::shared().pending() == 0 && item->detailView && !item->detailView->isLoading() &&
           !item->detailView->currentURL().empty();
  }));
  const size_t before = data().parentVCArr.size();
  EXPECT_FALSE(item->detailView->clickLink("/mobile/plugin/1/view.jsp?detailid=5035&module=1"));
  ASSERT_EQ(data().parentVCArr.size(), before + 1);
  auto screen = std::dynamic_pointer_cast<Screen>(data().parentVCArr.back());
  ASSERT_TRUE(screen);
  const std::string client = server.url("mobile/plugin/1/client.jsp?detailid=5035&module=1");
  EXPECT_EQ(screen->model.processURL(), client);
  EXPECT_EQ(screen->model.webURL(), client) << "the form opens the client page";
  EXPECT_EQ(screen->model.address().detail, "8022") << "the page's own address is carried";
  EXPECT_EQ(defaults().stringForKey("style").value_or(""), "1");
  EXPECT_TRUE(platform::isInVisibleWindow(screen->view().get()));
  answerFormScripts(screen);
  ASSERT_TRUE(waitLoaded(screen));
  EXPECT_EQ(server.requestsTo("client.jsp").size(), 1u);
}

}  // namespace
}  // namespace workflowtest
