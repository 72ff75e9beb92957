// A remote notification about a request, heard while the person works in
// the home: its alert's "GO" opens the request on its form; a notification
// about a module the person's login does not list says so instead of
// doing nothing.
#include <gtest/gtest.h>

#include "core/Services.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "tests/support/ProcessFixture.h"
#include "home/ProcessScreens.h"

namespace workflowtest {
namespace {

class PushToRequestTest : public ProcessFixture {
 protected:
  // As the application hears a payload: its fields are the pending push,
  // and the main screen is told.
  void deliver(const std::string& text, const std::string& module, const std::string& scope,
               const std::string& detail) {
    auto& push = data().push();
    push.setResultPushMessage(text);
    push.setResultPushMessageModule(module);
    push.setResultPushMessageScope(scope);
    push.setResultPushMessageDetail(detail);
    platform::NotificationCenter::defaultCenter().post(
        nimbra::services::notification::kShowPushMessage, nullptr,
        platform::Value{{"module", module}, {"scope", scope}, {"detail", detail}});
    advance(0.1);
  }
};

TEST_F(PushToRequestTest, GoOnThePushOpensTheRequestOnItsForm) {
  ASSERT_TRUE(idle());
  deliver("张三: 客户拜访差旅 waits for your approval", "1", "1", "5034");
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message, "张三: 客户拜访差旅 waits for your approval");
  server.clearLog();
  alert->pressButton(1);
  advance(0.1);
  ASSERT_FALSE(nimbra::ProcessScreens::shared().shown().empty()) << "GO opened nothing";
  auto screen = std::dynamic_pointer_cast<Screen>(nimbra::ProcessScreens::shared().shown().back());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->model.address().detail, "5034");
  EXPECT_EQ(screen->model.address().module, "1");
  answerFormScripts(screen);
  ASSERT_TRUE(waitLoaded(screen));
  advance();
  EXPECT_TRUE(platform::isInVisibleWindow(screen->view().get()));
  const auto pages = server.requestsTo("client.do", "getpage");
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.back().paramOr("detailid"), "5034");
}

TEST_F(PushToRequestTest, GoOnAPushOfAModuleTheLoginLacksSaysSo) {
  ASSERT_TRUE(idle());
  deliver("A message from elsewhere", "99", "1", "7");
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  alert->pressButton(1);
  advance(0.1);
  EXPECT_TRUE(nimbra::ProcessScreens::shared().shown().empty());
  auto note = platform::AlertView::topAlert();
  ASSERT_TRUE(note) << "GO did nothing and said nothing";
  EXPECT_NE(note, alert);
  EXPECT_EQ(note->message, platform::localizedString("PushItemCannotOpen"));
}

}  // namespace
}  // namespace workflowtest
