// The pending push text and server message, shown as pages appear, and the
// answers of the push alerts: the hub's messages, alone and under the
// screen of the module pages.
#include "home/hub/PendingMessages.h"
#include "home/services/Workflow.h"
#include "platform/base/ClassRegistry.h"
#include "tests/support/HubFixture.h"
#include "tests/support/Fakes.h"

namespace nimbra::test {
namespace {

using platform::Value;

class PendingMessagesTest : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    // No update offer in the way.
    data().settings().setClientCheckVersionPolicy("1");
  }
  void TearDown() override {
    platform::ClassRegistry::shared().unregister(services::classname::kDetailView);
    platform::ClassRegistry::shared().unregister(services::classname::kParentViewController);
    pages.clear();
    HubFixture::TearDown();
  }
  std::vector<std::shared_ptr<RecordingItemPage>> pages;

  static void setPush(const std::string& text, const std::string& scope, const std::string& module,
                      const std::string& detail) {
    auto& push = data().push();
    push.setResultPushMessage(text);
    push.setResultPushMessageScope(scope);
    push.setResultPushMessageModule(module);
    push.setResultPushMessageDetail(detail);
  }
};

TEST_F(PendingMessagesTest, APushWithItsItemOrACollaborationItemIsShownOnce) {
  struct Case {
    const char* scope;
    const char* module;
    const char* detail;
    int tag;  // 0: nothing shown, the text waits
  };
  const Case cases[] = {
      {"2", "1", "44", hub::PendingMessages::kPushAlertTag},
      {"2", "cowork", "44", hub::PendingMessages::kPushAlertTag},  // the item rule comes first
      {"", "cowork", "44", hub::PendingMessages::kCoworkAlertTag},
      {"", "1", "44", 0},
      {"2", "", "44", 0},
      {"2", "1", "", 0},
      {"", "cowork", "", 0},
  };
  startLogin();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scope) + "/" + c.module + "/" + c.detail);
    setPush("Approve the travel request", c.scope, c.module, c.detail);
    messages().checkShow();
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty()) << "shown from the main queue, after the page";
    platform::MainLoop::shared().drainMain();
    auto alerts = platform::AlertView::visibleAlerts();
    if (c.tag == 0) {
      EXPECT_TRUE(alerts.empty());
      EXPECT_EQ(data().push().resultPushMessage(), "Approve the travel request") << "kept for the next page";
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->tag(), c.tag);
    EXPECT_EQ(alerts[0]->title, tr("Push Message"));
    EXPECT_EQ(alerts[0]->message, "Approve the travel request");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 2);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), tr("Ignore"));
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), tr("GO"));
    EXPECT_EQ(data().push().resultPushMessage(), "");
    alerts[0]->pressButton(0);
    // Consumed: the next page shows nothing.
    messages().checkShow();
    platform::MainLoop::shared().drainMain();
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  }
}

TEST_F(PendingMessagesTest, AServerMessageIsShownOnce) {
  startLogin();
  data().login().setResultServerMessage("Maintenance tonight at 22:00");
  messages().checkShow();
  messages().checkShow();
  platform::MainLoop::shared().drainMain();
  auto alerts = platform::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title, tr("ServerInfo"));
  EXPECT_EQ(alerts[0]->message, "Maintenance tonight at 22:00");
  ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), tr("Dismiss"));
  EXPECT_FALSE(alerts[0]->delegate());
  EXPECT_EQ(data().login().resultServerMessage(), "");
}

// The login's first page is the work centre, no page of the hub's host:
// what the login screen left pending shows when the hub starts, alone.
TEST_F(PendingMessagesTest, WhatIsPendingAtTheLoginShowsWhenTheHubStartsWithoutPages) {
  data().login().setResultServerMessage("Maintenance tonight at 22:00");
  setPush("Approve", "2", "1", "44");
  startLogin();
  auto push = alertsTagged(hub::PendingMessages::kPushAlertTag);
  ASSERT_EQ(push.size(), 1u);
  push[0]->pressButton(0);
  // The server's word waited its turn behind the push.
  auto top = platform::AlertView::topAlert();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->title, tr("ServerInfo"));
  EXPECT_EQ(top->message, "Maintenance tonight at 22:00");
}

TEST_F(PendingMessagesTest, EveryRouteShowsWhatIsPending) {
  auto hub = makeHub();
  setPush("New document", "3", "2", "9");
  hub->showView(std::string("1"), std::string("2"), std::string("3"), std::string(""), std::string("1"),
                std::string(""), Value());
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(alertsTagged(hub::PendingMessages::kPushAlertTag).size(), 1u);
  EXPECT_EQ(hub->currModule(), "2");
  EXPECT_EQ(hub->currType(), "1");
}

TEST_F(PendingMessagesTest, GoOnThePushAlertOpensTheItem) {
  // The hub's messages with the opening of the item counted.
  struct RecordingMessages : hub::PendingMessages {
    using PendingMessages::PendingMessages;
    void gotoMessage() override { ++opened; }
    int opened = 0;
  };
  auto messages = std::make_shared<RecordingMessages>(data(), nullptr);
  setPush("Approve", "2", "1", "44");
  messages->checkShow();
  platform::MainLoop::shared().drainMain();
  auto alerts = alertsTagged(hub::PendingMessages::kPushAlertTag);
  ASSERT_EQ(alerts.size(), 1u);
  alerts[0]->pressButton(1);
  EXPECT_EQ(messages->opened, 1);
}

// An alert still on screen when its login ended (the session expired under
// it) opens nothing of that login: its item belongs to a session that is
// gone.
TEST_F(PendingMessagesTest, APushAlertLeftOverTheLoginsEndOpensNothing) {
  std::vector<std::shared_ptr<RecordingProcessScreen>> opened;
  platform::ClassRegistry::shared().registerFactory<services::ProcessScreen>(
      services::classname::kParentViewController, madeInto<services::ProcessScreen>(opened));
  data().login().setResultServerModules(Value::array({Value{{"group", "1"}, {"module", "1"}, {"scope", "2"}}}));
  startLogin();
  setPush("Approve", "2", "1", "44");
  platform::NotificationCenter::defaultCenter().post("showPushMessage", nullptr, Value{{"fromid", "9"}});
  platform::MainLoop::shared().drainMain();
  auto alerts = alertsTagged(hub::PendingMessages::kPushAlertTag);
  ASSERT_EQ(alerts.size(), 1u);
  endLogin();
  alerts[0]->pressButton(1);
  EXPECT_TRUE(opened.empty());
}

TEST_F(PendingMessagesTest, GoOnACollaborationPushOpensItsPageOverTheHub) {
  platform::ClassRegistry::shared().registerFactory<services::ItemPage>(services::classname::kDetailView,
                                                                        madeInto<services::ItemPage>(pages));
  auto hub = makeHub();
  // An id that is no plain number stays one query value.
  setPush("Review the plan", "", "cowork", "7&x=1");
  messages().checkShow();
  platform::MainLoop::shared().drainMain();
  auto alerts = alertsTagged(hub::PendingMessages::kCoworkAlertTag);
  ASSERT_EQ(alerts.size(), 1u);
  alerts[0]->pressButton(1);

  ASSERT_EQ(pages.size(), 1u);
  auto page = pages.back();
  EXPECT_EQ(page->webURL, server.baseUrl() + "mobile/plugin/cowork/view.jsp?detailid=7%26x%3D1");
  EXPECT_EQ(page->name, tr("Collaboration"));
  EXPECT_EQ(page->calls, (std::vector<std::string>{"url " + page->webURL, "name " + page->name, "show and load",
                                                   "title view"}));
  EXPECT_EQ(hub->presentedViewController(), page);
}

TEST_F(PendingMessagesTest, ACollaborationWithoutItemPagesOpensNothing) {
  platform::ClassRegistry::shared().unregister(services::classname::kDetailView);
  auto hub = makeHub();
  setPush("Review the plan", "", "cowork", "7");
  messages().checkShow();
  platform::MainLoop::shared().drainMain();
  auto alerts = alertsTagged(hub::PendingMessages::kCoworkAlertTag);
  ASSERT_EQ(alerts.size(), 1u);
  alerts[0]->pressButton(1);  // nothing registered as "DetailView"
  EXPECT_FALSE(hub->presentedViewController());
}

TEST_F(PendingMessagesTest, ThePushAlertAsTheUserSeesIt) {
  // Over the screen of the module pages, as the user sees it.
  makeHub();
  setPush("张三 submitted a travel request for your approval", "2", "1", "44");
  messages().checkShow();
  platform::MainLoop::shared().drainMain();
  ASSERT_EQ(alertsTagged(hub::PendingMessages::kPushAlertTag).size(), 1u);
  keepPng("hub_push_alert");
}

}  // namespace
}  // namespace nimbra::test
