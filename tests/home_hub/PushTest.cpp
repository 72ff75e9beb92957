// Remote notifications while the application runs: the alert each push
// brings, and what its "GO" opens.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/ServerCall.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "home/services/Workflow.h"
#include "home/LeftViewController.h"
#include "home/PushMessages.h"
#include "home/SliderViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestEnvironment.h"
#include "home/ProcessScreens.h"

namespace pushtest {

using nimbra::PushMessages;
using nimbra::test::RecordingItemPage;
using nimbra::test::RecordingProcessScreen;
using platform::Value;
namespace services = nimbra::services;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key); }

// The main screen's side of the road: its push dictionary and alert handler.
class Hub : public platform::AlertViewDelegate {
 public:
  // answerPushAlert gets pushDict by reference and fills it in on a successful GO. Its result is
  // false for an alert that is not a push alert, so answered counts only the presses it took as
  // its own.
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override {
    answered += PushMessages::answerPushAlert(session, alert, index, pushDict, presenter);
  }
  // The session of the test's login.
  nimbra::Session& session = nimbra::Session::current();
  // Takes the info of the last push, or stays null when a push brings none. GO adds the item's
  // keys to it.
  Value pushDict;
  // Root controller of the test window and the controller a collaboration page is presented on.
  std::shared_ptr<platform::ViewController> presenter;
  int answered = 0;
};

class PushTest : public nimbra::test::DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    nimbra::app::wireServices();
    // Each factory keeps what it made in the fixture, so a null process or page proves that
    // nothing of that kind was opened in the test.
    platform::ClassRegistry::shared().registerFactory<services::ProcessScreen>(
        services::classname::kParentViewController, [this] {
          process = std::make_shared<RecordingProcessScreen>();
          return process;
        });
    platform::ClassRegistry::shared().registerFactory<services::ItemPage>(services::classname::kDetailView, [this] {
      page = std::make_shared<RecordingItemPage>();
      return page;
    });
    loginToDemo();
    // The session's drawer, whose menu shows the module counts.
    drawer = std::make_shared<nimbra::SliderViewController>();
    drawer->setLeftVC(std::make_shared<nimbra::LeftViewController>());
    services::Registry::set<services::SideDrawer>(drawer);
    // The presenter has to be the root of a visible window: process screens are looked for among
    // the window's subviews, and collaboration pages on the presenter.
    window = platform::Window::make();
    window->setRootViewController(hub->presenter);
    window->makeKeyAndVisible();
  }
  // Both factories capture this, and the registry is shared beyond the test. They must go before
  // the fixture does, or a later create would write into a destroyed object.
  void TearDown() override {
    platform::ClassRegistry::shared().unregister(services::classname::kParentViewController);
    platform::ClassRegistry::shared().unregister(services::classname::kDetailView);
    DemoServerFixture::TearDown();
  }
  // A push as the application delegate leaves it in the session.
  void receive(const std::string& text, const std::string& module, const std::string& scope,
               const std::string& detail, Value info = Value{{"fromid", "9"}}) {
    // The text and its address travel through the session, not as arguments, so all four fields
    // have to be set before showPushMessage runs.
    auto& push = data().push();
    push.setResultPushMessage(text);
    push.setResultPushMessageModule(module);
    push.setResultPushMessageScope(scope);
    push.setResultPushMessageDetail(detail);
    kind = PushMessages::showPushMessage(data(), info, hub->pushDict, hub);
  }
  // Push alerts are queued on the main loop, so a test has to drain between receive and its look
  // at topAlert.
  static void drain() { platform::MainLoop::shared().drainMain(); }

  // Built in the initializer so that the presenter already exists when SetUp makes it the window's
  // root.
  std::shared_ptr<Hub> hub = [] {
    auto h = std::make_shared<Hub>();
    h->presenter = std::make_shared<platform::ViewController>();
    return h;
  }();
  std::shared_ptr<nimbra::SliderViewController> drawer;
  std::shared_ptr<RecordingProcessScreen> process;
  std::shared_ptr<RecordingItemPage> page;
  platform::Window::Ptr window;
  PushMessages::Kind kind = PushMessages::Kind::None;
};

// Module, scope and detail are all given here, so the empty text alone decides for Kind::None. The
// info still reaches the push dictionary.
TEST_F(PushTest, APushWithoutTextOnlyRefreshesTheCounts) {
  server.clearLog();
  receive("", "1", "1", "5035");
  EXPECT_EQ(kind, PushMessages::Kind::None);
  EXPECT_EQ(hub->pushDict, (Value{{"fromid", "9"}}));
  drain();
  EXPECT_FALSE(platform::AlertView::topAlert());
  // Drains on each pass, so that work queued for the main thread can run while the pending calls
  // go down to zero.
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    drain();
    return nimbra::ServerCall::shared().pending() == 0;
  }));
  // The session menu asks one count per module of the login.
  EXPECT_EQ(server.requestsTo("client.do", "getcount").size(), data().login().resultServerModules().size());
}

TEST_F(PushTest, TheAlertFollowsWhatThePushNames) {
  struct Case {
    const char* text;
    const char* module;
    const char* scope;
    const char* detail;
    PushMessages::Kind kind;
    int tag;
    std::vector<std::string> buttons;
    // True for the alerts without GO: their text stays in the session, while an alert that offers
    // GO takes it out.
    bool textKept;
  };
  const std::vector<std::string> goButtons{tr("Ignore"), tr("GO")};
  const std::vector<std::string> ignoreOnly{tr("Ignore")};
  // An item needs module, scope and detail; "cowork" with a detail but no scope is a
  // collaboration. The remaining rows each lack a part and get an alert with Ignore only, tag 0
  // and no delegate.
  const Case cases[] = {
      {"新的待办：差旅申请", "1", "1", "5035", PushMessages::Kind::Item, 3, goButtons, false},
      {"协作有新回复", "cowork", "", "88", PushMessages::Kind::Collaboration, 5, goButtons, false},
      // A collaboration push with a scope is an item push like any other.
      {"协作有新回复", "cowork", "3", "88", PushMessages::Kind::Item, 3, goButtons, false},
      {"系统通知", "1", "1", "", PushMessages::Kind::InfoOnly, 0, ignoreOnly, true},
      {"系统通知", "", "1", "5035", PushMessages::Kind::InfoOnly, 0, ignoreOnly, true},
      {"系统通知", "cowork", "", "", PushMessages::Kind::InfoOnly, 0, ignoreOnly, true},
      {"系统通知", "", "", "", PushMessages::Kind::InfoOnly, 0, ignoreOnly, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + "/" + c.scope + "/" + c.detail);
    receive(c.text, c.module, c.scope, c.detail);
    EXPECT_EQ(kind, c.kind);
    EXPECT_FALSE(platform::AlertView::topAlert()) << "shown after the current event only";
    drain();
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, tr("Push Message"));
    EXPECT_EQ(alert->message, c.text);
    EXPECT_EQ(alert->tag(), c.tag);
    std::vector<std::string> buttons;
    for (int i = 0; i < alert->numberOfButtons(); ++i) buttons.push_back(alert->buttonTitleAtIndex(i));
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(alert->delegate() != nullptr, c.tag != 0);
    EXPECT_EQ(data().push().resultPushMessage(), c.textKept ? c.text : "");
    // Also takes the alert off the screen, without which the next case would fail its check that
    // no alert is up before the drain.
    alert->pressButton(0);  // Ignore
    EXPECT_FALSE(process);
    EXPECT_FALSE(page);
  }
}

// The entry put in front has module 7 and scope 2, as the push does; the one at the end has module
// 7 but scope 8. The group must therefore be "first".
TEST_F(PushTest, GoOpensTheItemInAProcessScreenWithTheFirstMatchingModulesGroup) {
  Value modules = data().login().resultServerModules();
  modules.push_back(Value{{"module", "7"}, {"scope", "8"}, {"group", "second"}, {"component", "7"}});
  modules.insert(modules.begin(), Value{{"module", "7"}, {"scope", "2"}, {"group", "first"}, {"component", "7"}});
  data().login().setResultServerModules(modules);
  receive("已办事宜更新", "7", "2", "6001");
  drain();
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  // Rendered before the press, while the alert is still up. The second picture is written only
  // when NIMBRA_RENDER_DIR is set, and its result is not checked.
  EXPECT_TRUE(platform::render(*window, nimbra::test::sandboxRoot() + "/push.png", 2));
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) platform::render(*window, std::string(dir) + "/centre-push-alert.png", 2);
  alert->pressButton(1);
  EXPECT_EQ(hub->answered, 1);
  ASSERT_TRUE(process);
  EXPECT_EQ(process->dictionary, (Value{{"fromid", "9"},
                                        {"group", "first"},
                                        {"type", "2"},
                                        {"scope", "2"},
                                        {"module", "7"},
                                        {"detail", "6001"}}));
  // The answer extends the hub's own dictionary: "fromid" from the push stays beside the five keys
  // of the item.
  EXPECT_EQ(hub->pushDict, process->dictionary);
  // On the window, over everything, kept while it shows.
  EXPECT_EQ(window->subviews().back(), process->view());
  ASSERT_FALSE(nimbra::ProcessScreens::shared().shown().empty());
  EXPECT_EQ(nimbra::ProcessScreens::shared().shown().back(), process->viewController());
  EXPECT_FALSE(platform::LayerAnimations::keys(window.get()).empty());
}

// Scope is "4" here, which shows that type "2" is a fixed value and not a copy of the scope.
TEST_F(PushTest, GoOpensAProcessScreenWhateverKindOfModuleItNames) {
  // The news module is no workflow: it still opens as a process screen.
  receive("新闻", "3", "4", "77", Value());
  drain();
  platform::AlertView::topAlert()->pressButton(1);
  ASSERT_TRUE(process);
  EXPECT_EQ(process->dictionary["module"], "3");
  EXPECT_EQ(process->dictionary["type"], "2");
  // The index is a position, not a module number: the fourth entry of the demo login has to be the
  // news module.
  EXPECT_EQ(process->dictionary["group"], platform::stringOf(data().login().resultServerModules()[3], "group"));
}

// The alert still offers GO, as the push names a complete item. The login's modules are consulted
// on the press, and without a match the dictionary gains no keys.
TEST_F(PushTest, GoForAModuleTheLoginDoesNotHaveOpensNothing) {
  receive("外部消息", "99", "1", "5");
  drain();
  platform::AlertView::topAlert()->pressButton(1);
  EXPECT_FALSE(process);
  EXPECT_EQ(hub->pushDict, (Value{{"fromid", "9"}}));
  EXPECT_TRUE(nimbra::ProcessScreens::shared().shown().empty());
}

// The detail is escaped into one query value: in "88&x=1" the & becomes %26 and the = becomes %3D,
// so no extra parameter x arises. Address and name are set before the page loads.
TEST_F(PushTest, GoOnACollaborationPushPresentsItsPage) {
  receive("协作有新回复", "cowork", "", "88&x=1");
  drain();
  platform::AlertView::topAlert()->pressButton(1);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->calls, (std::vector<std::string>{"url " + server.baseUrl() +
                                                       "mobile/plugin/cowork/view.jsp?detailid=88%26x%3D1",
                                                   "name " + tr("Collaboration"), "show and load", "title view"}));
  EXPECT_EQ(hub->presenter->presentedViewController(), page->viewController());
  EXPECT_FALSE(process);
}

TEST_F(PushTest, NoPushDictionaryYetGetsANewOne) {
  receive("新的待办", "1", "1", "5035", Value());
  EXPECT_TRUE(hub->pushDict.is_null());
  drain();
  platform::AlertView::topAlert()->pressButton(1);
  ASSERT_TRUE(process);
  // Group, type, scope, module and detail; there is no "fromid", as the push brought no info.
  EXPECT_EQ(process->dictionary.size(), 5u);
  EXPECT_EQ(process->dictionary["detail"], "5035");
}

// Button index 1 is also that of GO, so the press alone must not count: with tag 2 the answer is
// false and nothing opens.
TEST_F(PushTest, OtherAlertsAreNotThePushRoads) {
  auto alert = platform::AlertView::make("x", "y", {}, "OK", {"Update"});
  alert->setTag(2);
  Value dict;
  EXPECT_FALSE(PushMessages::answerPushAlert(data(), *alert, 1, dict, hub->presenter));
  EXPECT_FALSE(process);
}

}  // namespace
}  // namespace pushtest
