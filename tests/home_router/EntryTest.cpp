// Modules chosen in the menu: the page type by module, and the schedule
// slid in over the main screen when the server asks for it.
#include "platform/ui/Label.h"
#include "tests/home_router/RouterFixture.h"

namespace nimbra::test {
namespace {

using platform::Rect;
using platform::Value;

// The schedule month view of a later subsystem: a titled page that records
// how it was set up.
class RecordingSchedule : public platform::ViewController,
                          public services::ScheduleScreen,
                          public services::EmbeddedSchedule {
 public:
  // shared_from_this() needs an owning shared_ptr, which the factory in SetUp provides through
  // make_shared.
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setModuleInfo(const Value& info) override { moduleInfo = info; }
  // Held weakly, because the hub keeps the page as its child and a strong pointer back would make
  // a cycle.
  void setMainDelegate(std::weak_ptr<services::MainViewDelegate> hub) override { mainDelegate = std::move(hub); }
  void showView() override {}
  // Appended rather than overwritten, so a test can tell a second hand-over to the same page from
  // the first.
  void initData(const Value& parameters) override { initDatas.push_back(parameters); }
  void reselectCurrentDay() override { ++reselects; }
  void viewDidLoad() override {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(platform::Color::white());
    // The bar and its title are there for the kept PNG; the tests check only the frame of the
    // page's own view.
    auto bar = std::make_shared<platform::View>(Rect(0, 0, 320, 64));
    bar->setBackgroundColor(platform::Color::rgb255(1, 122, 253));
    auto title = std::make_shared<platform::Label>(Rect(60, 20, 200, 44));
    title->setText("Schedule");
    title->setTextColor(platform::Color::white());
    title->setTextAlignment(platform::TextAlignment::Center);
    bar->addSubview(title);
    view()->addSubview(bar);
  }
  Value moduleInfo;
  std::weak_ptr<services::MainViewDelegate> mainDelegate;
  std::vector<Value> initDatas;
  int reselects = 0;
};

// Puts a recording schedule page in the class registry for each test, so the hub can make one by
// class name. The size of schedules, and likewise of forms, tells a test whether the hub made a
// new object or used the one it had. The form class is not registered here; tests that want it
// call registerForms().
class EntryTest : public RouterFixture {
 protected:
  void SetUp() override {
    RouterFixture::SetUp();
    // The factory captures this fixture and writes to its schedules, so it must not stay
    // registered after the fixture is gone.
    platform::ClassRegistry::shared().registerFactory<services::ScheduleScreen>(
        services::classname::kScheduleView, [this] {
          auto page = std::make_shared<RecordingSchedule>();
          schedules.push_back(page);
          return page;
        });
  }
  void TearDown() override {
    // The registry is shared by the whole process: a factory left behind would write into the
    // vectors of a destroyed fixture when a later test used it.
    platform::ClassRegistry::shared().unregister(services::classname::kScheduleNewView);
    platform::ClassRegistry::shared().unregister(services::classname::kScheduleView);
    RouterFixture::TearDown();
  }
  static Value entry(const std::string& module) {
    return Value{{"group", "9"}, {"module", module}, {"scope", "3"}, {"label", "M" + module}};
  }
  // Kept apart from SetUp because one test first needs the hub to find no form class.
  void registerForms() {
    platform::ClassRegistry::shared().registerFactory<services::ScheduleEntryForm>(
        services::classname::kScheduleNewView, madeInto<services::ScheduleEntryForm>(forms));
  }
  // These strong pointers keep a page alive after the hub lets it go, so a test can still check
  // that its superview and parent are gone.
  std::vector<std::shared_ptr<RecordingSchedule>> schedules;
  std::vector<std::shared_ptr<RecordingEntryForm>> forms;
};

TEST_F(EntryTest, TheModuleCodeChoosesAListOrAPage) {
  // The value comes first and the key second. With "1" here, module 4 would slide in the schedule
  // and record no route, as the next test shows.
  ASSERT_TRUE(defaults().setString("0", "newschedule"));
  // Each pair is a module code and the page type expected for it, "1" for a list and "2" for a
  // page: module 6 routes as a list, module 11 as a page.
  const std::pair<const char*, const char*> cases[] = {
      {"6", "1"}, {"11", "2"}, {"4", "2"}, {"5", "2"}, {"-2", "2"},
      {"-3", "2"}, {"12", "1"}, {"13", "1"}, {"1", "1"}, {"3", "1"},
  };
  for (const auto& [module, type] : cases) {
    SCOPED_TRACE(module);
    hub->routes.clear();
    hub->navigationItemPressed(entry(module));
    ASSERT_EQ(hub->routes.size(), 1u);
    const auto& r = hub->routes[0];
    EXPECT_EQ(r.type, type);
    EXPECT_EQ(r.group, "9");
    EXPECT_EQ(r.module, module);
    EXPECT_EQ(r.scope, "3");
    // The menu entry has no detail, subject or data; the hub fills in "0", an empty string and
    // null.
    EXPECT_EQ(r.detail, "0");
    EXPECT_EQ(r.subject, "");
    EXPECT_TRUE(r.data.is_null());
    settle();
  }
  // Module 4 was among the cases, yet no schedule page was made: with the setting at "0" it took
  // the ordinary route.
  EXPECT_TRUE(schedules.empty());
}

TEST_F(EntryTest, TheScheduleSlidesInWhenTheServerAsksAndOutThroughItsBack) {
  ASSERT_TRUE(defaults().setString("1", "newschedule"));
  hub->navigationItemPressed(entry("4"));
  EXPECT_TRUE(hub->routes.empty());
  ASSERT_EQ(schedules.size(), 1u);
  auto schedule = schedules[0];
  // Only the scope and the module are handed on; the entry's group and label are left out.
  EXPECT_EQ(schedule->moduleInfo, (Value{{"scope", "3"}, {"module", "4"}}));
  EXPECT_EQ(schedule->mainDelegate.lock(), std::static_pointer_cast<services::MainViewDelegate>(hub));
  EXPECT_EQ(schedule->parentViewController(), hub);
  EXPECT_EQ(hub->view()->subviews().back(), hub->containerView());
  // The page starts one screen width to the left, at x = -320, and reaches x = 0 once the clock
  // has moved 0.3 seconds.
  EXPECT_EQ(schedule->view()->frame(), Rect(-320, 0, 320, 568));
  platform::Clock::advance(0.3);
  EXPECT_EQ(schedule->view()->frame(), Rect(0, 0, 320, 568));
  EXPECT_EQ(hub->containerView()->frame(), Rect(0, 0, 320, 2 * 568));
  keepPng("router_schedule");

  // Its back button.
  schedule->mainDelegate.lock()->removeScheduleView();
  platform::Clock::advance(0.3);
  // Advancing the clock ends the slide; draining runs what is still queued on the main loop before
  // the page is checked as gone.
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(hub->scheduleView());
  EXPECT_FALSE(schedule->view()->superview());
  EXPECT_FALSE(schedule->parentViewController());
  // The holder stays out of sight to the right; routes leave it there.
  EXPECT_EQ(hub->containerView()->frame(), Rect(320, 0, 320, 2 * 568));
  route("1", "1", "1", "0", "1");
  EXPECT_EQ(hub->containerView()->frame(), Rect(320, 0, 320, 2 * 568));

  // Any other value of the setting: the schedule module's page.
  ASSERT_TRUE(defaults().setString("0", "newschedule"));
  hub->routes.clear();
  hub->navigationItemPressed(entry("4"));
  ASSERT_EQ(hub->routes.size(), 1u);
  EXPECT_EQ(hub->routes[0].type, "2");
  // Still the one page from the first part of the test, so the ordinary route made no second one.
  EXPECT_EQ(schedules.size(), 1u);
}

TEST_F(EntryTest, WithoutTheScheduleSubsystemNothingOpens) {
  // SetUp registered the class, so it is taken out again. Both ways in are then tried:
  // showContentView(9) and the menu entry with the setting at "1".
  platform::ClassRegistry::shared().unregister(services::classname::kScheduleView);
  hub->showContentView(9, Value{{"module", "4"}});
  EXPECT_FALSE(hub->scheduleView());
  ASSERT_TRUE(defaults().setString("1", "newschedule"));
  const auto frame = hub->containerView()->frame();
  hub->navigationItemPressed(entry("4"));
  // The hub does not fall back to the module's ordinary page when the schedule class cannot be
  // found.
  EXPECT_TRUE(hub->routes.empty());
  EXPECT_FALSE(hub->scheduleView());
  EXPECT_EQ(hub->containerView()->frame(), frame);
  hub->removeScheduleView();  // a stray back: nothing to leave
}

TEST_F(EntryTest, TheHubsOwnFormSlidesUpIsKeptAndGivesTheLastTappedDayBack) {
  registerForms();
  ASSERT_TRUE(defaults().setString("1", "newschedule"));
  hub->navigationItemPressed(entry("4"));
  ASSERT_EQ(schedules.size(), 1u);
  // Lets the schedule finish sliding in before the form opens over it.
  settle();
  const Value first{{"title", "Weekly"}, {"canedit", "1"}};
  const Value info{{"module", "4"}, {"scope", "3"}};
  hub->gotoNewScheduleView(first, info);
  ASSERT_EQ(forms.size(), 1u);
  auto form = forms[0];
  EXPECT_EQ(form->entry, first);
  EXPECT_EQ(form->moduleInfo, info);
  EXPECT_EQ(form->hub.lock(), std::static_pointer_cast<services::MainViewDelegate>(hub));
  // The form is given the schedule page as well as the hub; the close below makes that page select
  // its day again.
  EXPECT_EQ(form->page.lock(), schedules[0]->viewController());
  EXPECT_EQ(form->parentViewController(), hub);
  EXPECT_EQ(form->shows, 0);  // a new form builds itself when its view loads
  // The form starts just below the screen, at y = 568, and moves up to y = 0 in 0.3 seconds.
  EXPECT_EQ(form->view()->frame(), Rect(0, 568, 320, 568));
  platform::Clock::advance(0.3);
  EXPECT_EQ(form->view()->frame(), Rect(0, 0, 320, 568));
  EXPECT_EQ(hub->view()->subviews().back(), form->view());

  // Closed: down again, and the page presses its last day once more.
  hub->removeNewScheduleView();
  platform::Clock::advance(0.3);
  EXPECT_EQ(form->view()->frame(), Rect(0, 568, 320, 568));
  EXPECT_EQ(schedules[0]->reselects, 1);

  // A second opening refreshes the kept form with the new entry.
  const Value second{{"title", "Review"}, {"canedit", "0"}};
  hub->gotoNewScheduleView(second, info);
  EXPECT_EQ(forms.size(), 1u);
  EXPECT_EQ(form->entry, second);
  // The kept form's view is already loaded and will not build itself again, so the hub has to ask
  // it to show the new entry; the count goes from 0 to 1.
  EXPECT_EQ(form->shows, 1);
  platform::Clock::advance(0.3);
  EXPECT_EQ(form->view()->frame(), Rect(0, 0, 320, 568));
}

TEST_F(EntryTest, WithoutTheFormClassTheHubsOpenerOpensNothing) {
  platform::ClassRegistry::shared().unregister(services::classname::kScheduleNewView);
  hub->gotoNewScheduleView(Value{{"title", "x"}}, Value{{"module", "4"}, {"scope", "3"}});
  EXPECT_FALSE(hub->newScheduleView());
  hub->removeNewScheduleView();  // nothing to close
  // With the class, but no schedule page: the form reloads no page.
  registerForms();
  hub->gotoNewScheduleView(Value{{"title", "x"}}, Value{{"module", "4"}, {"scope", "3"}});
  ASSERT_EQ(forms.size(), 1u);
  // No schedule was opened in this test, so the form's weak page is empty and the close that
  // follows has to work without one.
  EXPECT_FALSE(forms[0]->page.lock());
  hub->removeNewScheduleView();
  platform::Clock::advance(0.3);
}

TEST_F(EntryTest, ShowContentNineShowsTheSchedulePageAndHandsItTheParameters) {
  const Value params{{"module", "4"}, {"scope", "3"}, {"detail", "0"}};
  hub->showContentView(8, params);  // the router's own: nothing here
  EXPECT_TRUE(schedules.empty());

  hub->showContentView(9, params);
  ASSERT_EQ(schedules.size(), 1u);
  auto page = schedules[0];
  EXPECT_EQ(page->mainDelegate.lock(), std::static_pointer_cast<services::MainViewDelegate>(hub));
  EXPECT_EQ(page->parentViewController(), hub);
  // Already in place with no clock advance: this way in does not slide, unlike the menu entry.
  EXPECT_EQ(page->view()->frame(), Rect(0, 0, 320, 568));
  EXPECT_EQ(page->view()->superview(), hub->containerView());
  ASSERT_EQ(page->initDatas.size(), 1u);
  EXPECT_EQ(page->initDatas[0], params);

  // Again: the same page, handed the new parameters.
  hub->showContentView(9, Value{{"module", "4"}});
  EXPECT_EQ(schedules.size(), 1u);
  // The new parameters replace the old ones and are not merged: the second set holds the module
  // alone, without the earlier scope and detail.
  ASSERT_EQ(page->initDatas.size(), 2u);
  EXPECT_EQ(page->initDatas[1], (Value{{"module", "4"}}));
}

TEST_F(EntryTest, AnItemPagesBackRoutesToItsList) {
  // The type comes from the value itself, not from the module code, and the empty detail is passed
  // on as it is, where a menu entry would route with "0".
  hub->refreshViewByDetail(
      Value{{"group", "3"}, {"module", "3"}, {"scope", "4"}, {"type", "1"}, {"detail", ""}, {"subject", ""}});
  ASSERT_EQ(hub->routes.size(), 1u);
  EXPECT_EQ(hub->routes[0].type, "1");
  EXPECT_EQ(hub->routes[0].module, "3");
  EXPECT_EQ(hub->routes[0].detail, "");
  EXPECT_TRUE(hub->routes[0].data.is_null());
}

}  // namespace
}  // namespace nimbra::test
