// Every list of the micro-blog on a 320 x 568 window against the demo
// server: a pull-down while a next page is on its way leaves the load-more
// footer ready, the late page changes nothing, and a further pull-up asks
// the next page again. The next page is held at the server until the test
// lets it go, so the pull-down always comes while it is on its way.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/models/Background.h"
#include "microblog/comments/CommentViewController.h"
#include "microblog/myblog/MeViewController.h"
#include "microblog/people/AttentionMeViewController.h"
#include "microblog/people/MyAttentionViewController.h"
#include "microblog/models/AttentionModel.h"
#include "microblog/tabs/BlogTabs.h"
#include "microblog/timeline/HomeViewController.h"
#include "microblog/userblog/UserBlogViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControls.h"
#include "platform/ui/TableView.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace paging_screen_test {

using platform::RefreshState;
using platform::Value;

// One list as a test reaches it.
struct Pulls {
  // These are the screen's own views, not copies, so a test sees their state change as the screen
  // works. The screen itself is kept alive by `shown` in the fixture.
  std::shared_ptr<platform::TableView> table;
  std::shared_ptr<platform::RefreshHeaderView> header;
  std::shared_ptr<platform::RefreshFooterView> footer;
};

// One row of the test's table. The two functions hold all that differs between the lists, so one
// test body serves them all.
struct ListCase {
  const char* name;
  // Shows the list's screen (and keeps it) and answers its pull views.
  std::function<Pulls(class PagingScreenTest&)> open;
  // Whether a request is one of this list's next pages.
  std::function<bool(const server::Request&)> isNext;
};

class PagingScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");
  }
  void TearDown() override {
    // Comes first, so that a request still held at the gate is let go before the base fixture is
    // taken down. The screen is then dropped while the fixture it was shown in still exists.
    release();
    for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    shown.reset();
    ScreenFixture::TearDown();
  }

 public:
  void show(const platform::ViewController::Ptr& screen) {
    // Kept here because callers such as inNavigation() and tabs() may let go of their own pointers
    // while the test goes on using the views.
    shown = screen;
    window->setRootViewController(screen);
    window->layoutIfNeeded();
    settled();
  }
  platform::NavigationController::Ptr inNavigation(const platform::ViewController::Ptr& screen) {
    auto nav = platform::NavigationController::withRoot(screen);
    show(nav);
    return nav;
  }
  void settled() {
    // Both counters have to be zero: a screen may have no request under way and still have
    // background work to finish.
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    step();
  }
  // Brings the screen to rest in one go. Work queued by replies runs first, then half a second
  // passes on the virtual clock for timers. Draining and finishing animations is repeated because
  // those timers may queue more of both; layout comes last so that it sees the final state.
  void step() {
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    platform::Clock::advance(0.5);
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  // Next pages of `isNext` are held at the server until release().
  void holdNextPages(std::function<bool(const server::Request&)> isNext) {
    auto gate = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the handler and waited on by several requests. Once the
    // gate is open it stays ready, so next pages asked after release() pass without delay.
    auto open = gate->get_future().share();
    gate_ = gate;
    server.on("BlogOperation.jsp", [this, isNext, open](const server::Request& r) {
      // Bounded, so a failed test never leaves the server waiting.
      if (isNext(r)) (void)open.wait_for(std::chrono::duration<double>(nimbra::test::scaledWait(20)));
      // The demo still answers a held request, so the test gets a real page that is merely late.
      return server.demo().handle(r);
    });
  }
  void release() {
    // A promise may be fulfilled only once. Resetting the pointer makes a second release() do
    // nothing, which TearDown() relies on after a test that has already released.
    if (gate_) gate_->set_value();
    gate_.reset();
  }
  // Counts since the last clearLog(). A held request is counted too, which is how a test knows
  // that it has reached the server.
  size_t nextPagesAsked(const std::function<bool(const server::Request&)>& isNext) const {
    size_t n = 0;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (isNext(r)) ++n;
    return n;
  }

  platform::ViewController::Ptr shown;

 private:
  std::shared_ptr<std::promise<void>> gate_;
};

bool operation(const server::Request& r, const char* name) { return r.paramOr("operation") == name; }
// A request without "pageindex" counts as page 1, so it is a first page; "2" and above are later
// ones.
bool laterPage(const server::Request& r) { return std::atoi(r.paramOr("pageindex", "1").c_str()) >= 2; }

std::shared_ptr<microblog::WeiboViewController> tabs(PagingScreenTest& t, size_t tab) {
  auto container = std::make_shared<microblog::WeiboViewController>();
  t.show(container);
  // Tab 0 needs no tap. Any other tab is tapped in the dock, and the second wait covers what that
  // tab loads.
  if (tab > 0) {
    container->dock()->itemClick(*container->dock()->items().at(tab));
    t.settled();
  }
  return container;
}

// Gives the first controller on the tab's navigation stack. The cast yields null for another type,
// and callers use the result at once, so `tab` and `Screen` must belong together.
template <class Screen>
std::shared_ptr<Screen> root(const std::shared_ptr<microblog::WeiboViewController>& container, size_t tab) {
  return std::dynamic_pointer_cast<Screen>(container->tab(tab)->viewControllers().front());
}

std::shared_ptr<microblog::UserBlogViewController> colleague(PagingScreenTest& t) {
  auto page = std::make_shared<microblog::UserBlogViewController>();
  // Set before inNavigation(), which lays out the page and waits for its requests, so that the
  // page knows whose blog it shows by then.
  page->setAttentionModel(microblog::AttentionModel::initWithDict(Value{{"userid", "2"}, {"username", "李四"}}));
  t.inNavigation(page);
  return page;
}

// Built once, on first use. Tests are numbered by position here, so a new list also needs a wider
// range in the INSTANTIATE_TEST_SUITE_P below. Lists whose next page has its own operation are
// told by its name; the others use one operation for all pages and need laterPage() as well.
const std::vector<ListCase>& lists() {
  static const std::vector<ListCase> all = {
      {"home timeline",
       [](PagingScreenTest& t) {
         auto home = root<microblog::HomeViewController>(tabs(t, 0), 0);
         return Pulls{home->tableView, home->header, home->footer};
       },
       [](const server::Request& r) { return operation(r, "getBlogDynamic"); }},
      {"comments tab",
       [](PagingScreenTest& t) {
         auto comments = root<microblog::CommentViewController>(tabs(t, 2), 2);
         return Pulls{comments->tableView, comments->header, comments->footer};
       },
       [](const server::Request& r) { return operation(r, "getCommentList") && laterPage(r); }},
      {"my days",
       [](PagingScreenTest& t) {
         auto me = root<microblog::MeViewController>(tabs(t, 1), 1);
         return Pulls{me->WeiboTableView, me->header, me->footer};
       },
       [](const server::Request& r) { return operation(r, "getBlogListBydate"); }},
      {"a colleague's days",
       [](PagingScreenTest& t) {
         auto page = colleague(t);
         return Pulls{page->WeiboTableView, page->WeiboHeader, page->WeiboFooter};
       },
       [](const server::Request& r) { return operation(r, "getBlogListBydate"); }},
      {"my concerned",
       [](PagingScreenTest& t) {
         auto list = std::make_shared<microblog::MyAttentionViewController>();
         t.inNavigation(list);
         return Pulls{list->MyAttentionTableView, list->header, list->footer};
       },
       [](const server::Request& r) { return operation(r, "getAttentionList") && laterPage(r); }},
      {"my followers",
       [](PagingScreenTest& t) {
         auto list = std::make_shared<microblog::AttentionMeViewController>();
         t.inNavigation(list);
         return Pulls{list->AttentionMeTabelView, list->header, list->footer};
       },
       [](const server::Request& r) { return operation(r, "getAttentionMeList") && laterPage(r); }},
      {"whom a colleague follows",
       [](PagingScreenTest& t) {
         auto page = colleague(t);
         // Switches the same page to another of its lists; the wait after it lets that list load
         // before its views are handed over.
         page->buttonClick(1);
         t.settled();
         return Pulls{page->MyattentionTableView, page->MyAttentionHeader, page->MyAttentionFooter};
       },
       [](const server::Request& r) { return operation(r, "getAttentionList") && laterPage(r); }},
      {"who follows a colleague",
       [](PagingScreenTest& t) {
         auto page = colleague(t);
         page->buttonClick(2);
         t.settled();
         return Pulls{page->AttentionMeTabelView, page->AttentionHeader, page->AttentionFooter};
       },
       [](const server::Request& r) { return operation(r, "getAttentionMeList") && laterPage(r); }},
  };
  return all;
}

// The parameter is an index into lists(), not a ListCase.
class EveryList : public PagingScreenTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(EveryList, APullDownDuringANextPageLeavesTheFooterReadyAndTheNextPullAsksAgain) {
  const ListCase& list = lists().at(GetParam());
  SCOPED_TRACE(list.name);
  const Pulls pulls = list.open(*this);
  // A failed ASSERT inside show() or settled() leaves only that helper, so the test stops here
  // before it uses half-made views.
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(pulls.table && pulls.header && pulls.footer);
  ASSERT_TRUE(pulls.footer->superview()) << "the list offers a next page";
  // Only the last section is counted, both here and after the late page, so the two numbers can be
  // compared.
  const int rows = pulls.table->numberOfRows(pulls.table->numberOfSections() - 1);

  // The gate goes in after the list has opened, and the log is cleared after that, so the count
  // below starts from zero.
  holdNextPages(list.isNext);
  server.clearLog();
  pulls.footer->beginLoading();  // as a pull-up past the end starts it
  // Waiting for the server, not just for the footer, makes sure that the request is really held
  // before the pull-down begins.
  ASSERT_TRUE(waitFor([&] { return nextPagesAsked(list.isNext) == 1; })) << "the next page never reached the server";
  ASSERT_EQ(pulls.footer->state(), RefreshState::Loading);

  // The pull-down: the first page comes while the next page is held.
  pulls.header->beginLoading();
  // settled() is no use here, since it waits for requests to end while one is being held. The main
  // loop is drained by hand instead until the header is back to normal.
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return pulls.header->state() == RefreshState::Normal;
  })) << "the first page never ended";
  EXPECT_NE(pulls.footer->state(), RefreshState::Loading) << "the footer is ready again, not spinning for good";

  // The held page comes late and changes nothing.
  release();
  // The late answer has to be delivered in full before the rows are compared; otherwise an
  // unchanged count would prove nothing.
  settled();
  EXPECT_NE(pulls.footer->state(), RefreshState::Loading);
  EXPECT_EQ(pulls.table->numberOfRows(pulls.table->numberOfSections() - 1), rows) << "the late page was dropped";

  // A further pull-up asks the next page again.
  ASSERT_TRUE(pulls.footer->superview());
  // Without this the first, held request would still be in the log and the count would be 2.
  server.clearLog();
  pulls.footer->beginLoading();
  settled();
  EXPECT_EQ(nextPagesAsked(list.isNext), 1u) << "a further pull-up asks the next page";
}

// Range leaves out its upper end, so this runs indices 0 to 7. GoogleTest allows only letters,
// digits and underscores in these names: "a colleague's days" becomes "a_colleague_s_days". Names
// must still differ after that change.
INSTANTIATE_TEST_SUITE_P(Lists, EveryList, ::testing::Range<size_t>(0, 8), [](const auto& info) {
  std::string name = lists().at(info.param).name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace paging_screen_test
}  // namespace nimbra::test
