// The personal centre's quick-create entries in the desktop window, as a
// new user tries them: 新建日程 opens the schedule's own entry form, and a
// page entry is a form whose button creates the item (both used to open a
// one-box page with no button).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "content/WebViewController.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "home/MainViewController.h"
#include "home/RightViewController.h"
#include "platform/ui/WebView.h"
#include "schedule/ScheduleNewView.h"
#include "schedule/ScheduleView.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/LoginPages.h"

namespace nimbra::test {
namespace {

// Drives the desktop client by mouse from the login to the personal centre, where each test
// presses one quick-create entry. The shared openCentre hands back the centre, or null when an
// early step fails, so both tests check it together with HasFatalFailure before they go on. The
// schedule entry ends in a form held by the schedule page, while the meeting entry ends in a web
// page that the centre presents.
class QuickCreateOnDesktop : public ClientOnDesktop {
 protected:
  // Logs in and opens the personal centre by the centre screen's right
  // button; ends when its quick-create bar is there.
  std::shared_ptr<RightViewController> openCentre() {
    logInByMouse();
    if (HasFatalFailure()) return nullptr;
    auto drawer = top<SliderViewController>();
    EXPECT_TRUE(waitUntil([&] { return drawer->MainVC() && ServerCall::shared().pending() == 0; }));
    waitForStillScreen("the home coming in");
    std::shared_ptr<MyNavBar> bar;
    // Searches depth first. A hidden view ends its whole branch, so a bar inside one is not
    // picked, and once bar is set the remaining calls return at once.
    std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
      if (!v || v->isHidden() || bar) return;
      if ((bar = std::dynamic_pointer_cast<MyNavBar>(v))) return;
      for (const auto& sub : v->subviews()) find(sub);
    };
    find(drawer->MainVC()->view());
    // gtest's ASSERT macros need a void function and this one returns a pointer, hence EXPECT and
    // an early nullptr.
    EXPECT_TRUE(bar && bar->rightControl) << "the centre screen shows no personal-centre button";
    if (!bar || !bar->rightControl) return nullptr;
    clickWhenReachable(bar->rightControl, "the personal centre's button");
    auto centre = std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
    EXPECT_TRUE(centre && waitUntil([&] {
      return centre->createNewView() &&
             centre->createNewView()->viewWithTag(RightViewController::kQuickCreateFirstTag + 1) != nullptr;
    })) << "no quick-create bar";
    waitForStillScreen("the personal centre opening");
    return centre;
  }
};

TEST_F(QuickCreateOnDesktop, NewScheduleOpensTheSchedulesOwnForm) {
  auto centre = openCentre();
  if (HasFatalFailure() || !centre) return;
  clickWhenReachable(centre->createNewView()->viewWithTag(RightViewController::kQuickCreateFirstTag + 1),
                     "the 新建日程 entry");
  if (HasFatalFailure()) return;
  std::shared_ptr<ScheduleNewView> form;
  // Both casts are redone on each poll, since the page or its form may not exist yet; a form
  // outside a visible window does not count.
  ASSERT_TRUE(waitUntil([&] {
    auto page = std::dynamic_pointer_cast<ScheduleView>(loginSchedulePage());
    form = page ? std::dynamic_pointer_cast<ScheduleNewView>(page->newScheduleVC()) : nullptr;
    return form && platform::isInVisibleWindow(form->view().get());
  })) << "新建日程 opened no schedule form";
  waitForStillScreen("the form coming in");
  EXPECT_FALSE(centre->presentedViewController()) << "a page opened as well";
}

TEST_F(QuickCreateOnDesktop, APageEntryIsAFormThatCreatesItsItem) {
  auto centre = openCentre();
  if (HasFatalFailure() || !centre) return;
  clickWhenReachable(centre->createNewView()->viewWithTag(RightViewController::kQuickCreateFirstTag + 2),
                     "the 新建会议 entry");
  if (HasFatalFailure()) return;
  std::shared_ptr<WebViewController> page;
  // Not loading could also be true of a page without content, so the HTML must be non-empty too.
  ASSERT_TRUE(waitUntil([&] {
    page = std::dynamic_pointer_cast<WebViewController>(centre->presentedViewController());
    return page && page->webView() && !page->webView()->isLoading() && !page->webView()->html().empty();
  })) << "the entry opened no page";
  waitForStillScreen("the page coming up");
  auto web = page->webView();
  waitForPaint();
  clickElement(*web, "subject");
  // Keys go to the element with focus, so typing waits until the document names subject as active.
  ASSERT_TRUE(waitUntil([&] {
    return web->stringByEvaluatingJavaScript("document.activeElement ? document.activeElement.id : ''") == "subject";
  })) << "the click did not reach the title field";
  typeText("weekly");
  ASSERT_TRUE(waitUntil([&] {
    return web->stringByEvaluatingJavaScript("document.getElementById('subject').value") == "weekly";
  })) << "the title field took no typing";
  clickElement(*web, "send");
  // The script gives '' while there is no result element, so polling carries on until the answer
  // is there. The text holds the typed title, which ties the created item to this form.
  ASSERT_TRUE(waitUntil([&] {
    return !web->isLoading() &&
           web->stringByEvaluatingJavaScript(
               "(function(){var e=document.getElementById('result');return e?e.textContent:'';})()") ==
               "已创建：weekly";
  })) << "the form's button created nothing";
}

}  // namespace
}  // namespace nimbra::test
