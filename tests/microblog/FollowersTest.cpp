// The followers list: its model against the demo server on loopback (the
// pages asked, the rows, the end of the list, where a row leads) and its
// screen on a 320 x 568 window (rows, marks, a tap). Set NIMBRA_RENDER_DIR
// to keep the PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/people/AttentionMeViewController.h"
#include "microblog/people/models/FollowersList.h"
#include "microblog/parts/MyattentionCell.h"
#include "microblog/userblog/NoStatusViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace followers_test {

using microblog::FollowersList;
using Load = FollowersList::Load;
using platform::Value;

// The one id fills both fields, so a scripted row made from 503 has userid "503" and a name ending
// in 503, and can be told from the demo server's own people.
Value follower(int id) {
  return Value{{"userid", std::to_string(id)}, {"username", "人" + std::to_string(id)}, {"jobtitle", "职"}};
}

// Builds one answer to getAttentionMeList with people numbered from 500 up. A null mark leaves
// ishavenext out of the body, which is a different case from a mark of "0" or 0: page(0, Value())
// sends just an empty attentionMeList.
server::Reply page(int people, Value mark) {
  Value list = Value::array();
  for (int i = 0; i < people; ++i) list.push_back(follower(500 + i));
  Value body{{"attentionMeList", list}};
  if (!mark.is_null()) body["ishavenext"] = mark;
  return server::Reply::json(body);
}

// Two ways in share this fixture. The model tests drive `list` and read what its callback added to
// `endings`; the screen test calls openScreen() and works on the model the screen made for itself,
// whose loads never show up in `endings`.
class FollowersTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // The requests carry this id: as blogid when the list is asked, as userid when a row's blog is
    // asked. The tests expect "1" in both places.
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
    list = std::make_unique<FollowersList>([this](const FollowersList::Ending& e) { endings.push_back(e); });
  }
  // The list's callback writes to `endings` through the fixture, so the list goes first, while the
  // fixture is still whole, and the base class tears down last.
  void TearDown() override {
    list.reset();
    screen.reset();
    nav.reset();
    ScreenFixture::TearDown();
  }
  // Runs one step that starts a load and hands back the ending it caused. The reference points
  // into `endings`, so it holds only until the next ending is added; copy what is needed before
  // calling this again.
  const FollowersList::Ending& after(const std::function<void()>& step) {
    const size_t before = endings.size();
    step();
    // Both conditions count: a new ending must have been added, and the model must be done
    // loading, so that the next step can start a load of its own. On a time-out the static `none`
    // is returned, which keeps the reference valid.
    EXPECT_TRUE(waitFor([&] { return endings.size() > before && !list->loading(); })) << "the load never ended";
    static const FollowersList::Ending none{Load::Open, false, "never ended"};
    return endings.size() > before ? endings.back() : none;
  }
  // Other operations go to the same BlogOperation.jsp, so the log is filtered by operation. The
  // pages come back as the text that was sent, in the order asked.
  std::vector<std::string> pagesAsked() const {
    std::vector<std::string> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == "getAttentionMeList") out.push_back(r.paramOr("pageindex"));
    return out;
  }
  // The list answered with `replies` in turn (the demo's once they are used up).
  void script(std::vector<server::Reply> replies, const char* operation = "getAttentionMeList") {
    // The replies sit behind a shared pointer because the handler outlives this call and may be
    // copied; every copy then takes from the same queue.
    auto left = std::make_shared<std::vector<server::Reply>>(std::move(replies));
    const std::string op = operation;
    server.on("BlogOperation.jsp", [this, left, op](const server::Request& r) {
      // A request for another operation does not use up a reply. With one reply scripted, the
      // first matching request gets it and the second is answered by the demo server.
      if (r.paramOr("operation") != op || left->empty()) return server.demo().handle(r);
      server::Reply reply = left->front();
      left->erase(left->begin());
      return reply;
    });
  }
  // Drains and finishes animations on both sides of the clock's step: first what is already
  // waiting, then whatever came due through the new time. Layout comes last, so the cells are read
  // in their final state.
  void advance(double seconds) {
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  // Waits for the network first and only then moves the clock, since work that starts on an answer
  // has to be queued before advance() can run it. A failed ASSERT leaves this function only, not
  // the test that called it.
  void settled() {
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
    advance(0.5);
  }
  // Without NIMBRA_RENDER_DIR the picture goes to the sandbox, so the screen is rendered on each
  // run and a failing render fails the test either way.
  void look(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  // The ASSERT here returns to the caller and does not stop the test, so a caller must check
  // HasFatalFailure() before it uses the screen's model.
  void openScreen() {
    screen = std::make_shared<microblog::AttentionMeViewController>();
    nav = platform::NavigationController::withRoot(screen);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    settled();
    ASSERT_TRUE(screen->model());
  }

  std::unique_ptr<FollowersList> list;
  // Only ever grows, even when a test replaces `list`; after() finds a new ending by comparing the
  // size before and after.
  std::vector<FollowersList::Ending> endings;
  std::shared_ptr<microblog::AttentionMeViewController> screen;
  platform::NavigationController::Ptr nav;
};

TEST_F(FollowersTest, TheDemoUsersFollowersComeTenAPageAndAPullDownStartsAgain) {
  auto e = after([&] { list->loadFirstPage(); });
  EXPECT_TRUE(e.changed);
  ASSERT_EQ(list->rows().size(), 10u);
  const auto first = server.requestsTo("BlogOperation.jsp").back();
  EXPECT_EQ(first.paramOr("blogid"), "1");
  EXPECT_EQ(first.paramOr("pagesize"), "10");
  EXPECT_EQ(first.paramOr("pageindex"), "1");
  after([&] { ASSERT_TRUE(list->loadNextPage()); });
  after([&] { ASSERT_TRUE(list->loadNextPage()); });
  // The demo user has 23 followers, so the pages bring 10, 10 and 3 rows, and the short third page
  // still counts as loaded.
  EXPECT_EQ(list->rows().size(), 23u);
  EXPECT_EQ(list->pageindex(), 3);
  // The third page's shortness does not end the list by itself. Page 4 is asked, brings no rows,
  // and only then does the ending carry the message.
  e = after([&] { ASSERT_TRUE(list->loadNextPage()); });
  EXPECT_EQ(e.message, platform::localizedString("Have to load all the data"));
  EXPECT_EQ(list->rows().size(), 23u);
  after([&] { list->loadFirstPage(); });
  EXPECT_EQ(list->rows().size(), 10u) << "page 1 replaces every row";
  EXPECT_EQ(list->pageindex(), 1);
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3", "4", "1"}));
}

// The page number moves on only when a page brought rows. After an empty or failed page 2 the next
// pull asks for 2 again; after a full one it asks for 3. The mark matters only on an empty page:
// ten rows marked "0" give no message, no rows marked "0" or 0 give the end.
TEST_F(FollowersTest, NextPagesTable) {
  struct Case {
    const char* name;
    server::Reply reply;
    size_t rows;          // after the first page's 10
    const char* message;  // "" none; "end" the end of the list; "why" a reason
    const char* nextAsk;  // the page the pull after asks for
  };
  const std::vector<Case> cases = {
      {"a full page", page(10, "1"), 20, "", "3"},
      {"a full page marked last", page(10, "0"), 20, "", "3"},
      {"empty, marked last by text", page(0, "0"), 10, "end", "2"},
      {"empty, marked last by number", page(0, 0), 10, "end", "2"},
      {"empty, not marked last", page(0, "1"), 10, "", "2"},
      {"empty, no mark", page(0, Value()), 10, "", "2"},
      {"a failure", server::Reply::withStatus(500, "down"), 10, "why", "2"},
      {"a list that is no list", server::Reply::json(Value{{"attentionMeList", "x"}}), 10, "why", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the script of the case before, so that this case's first page comes from the demo
    // server with its 10 rows.
    server.clearScripts();
    list = std::make_unique<FollowersList>([this](const FollowersList::Ending& e) { endings.push_back(e); });
    after([&] { list->loadFirstPage(); });
    // Cleared after page 1, so pagesAsked() holds just the two pulls that follow. The script is
    // set after page 1 too, or that page would use up the reply.
    server.clearLog();
    script({c.reply});
    const auto& e = after([&] { ASSERT_TRUE(list->loadNextPage()); });
    EXPECT_EQ(list->rows().size(), c.rows);
    // Copied because the next after() adds to `endings`, which may move its elements and leave `e`
    // dangling.
    const std::string message = e.message;
    if (std::string(c.message) == "end") EXPECT_EQ(message, platform::localizedString("Have to load all the data"));
    else if (std::string(c.message) == "why") EXPECT_FALSE(message.empty());
    else EXPECT_EQ(message, "");
    // The script is used up by now, so the demo server answers this pull; what is checked is the
    // page it asks for.
    after([&] { ASSERT_TRUE(list->loadNextPage()); });
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"2", c.nextAsk})) << "a page is asked again, never skipped";
  }
}

// A status above zero opens the blog, whether sent as text or as a number. Zero, a negative, a
// missing status and text that is no number lead to the closed page, the last two read as 0. A
// failed request opens nothing and leaves only a message.
TEST_F(FollowersTest, ARowOpensTheBlogOrTheClosedBlogPageByTheServersStatus) {
  after([&] { list->loadFirstPage(); });
  ASSERT_FALSE(list->rows().empty());
  struct Case {
    const char* name;
    std::optional<server::Reply> reply;
    const char* opens;  // "blog", "closed", "" nothing
    int status;         // the closed page's, as NoStatusPage reads it
  };
  const std::vector<Case> cases = {
      {"status 1", server::Reply::json(Value{{"status", "1"}}), "blog", 0},
      {"status 5", server::Reply::json(Value{{"status", 5}}), "blog", 0},
      {"status 0", server::Reply::json(Value{{"status", "0"}}), "closed", 0},
      {"status -1", server::Reply::json(Value{{"status", -1}}), "closed", -1},
      {"no status", server::Reply::json(Value{{"discessList", Value::array()}}), "closed", 0},
      {"not a number", server::Reply::json(Value{{"status", "x"}}), "closed", 0},
      {"a failure", server::Reply::withStatus(500, "down"), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted for viewBlog alone; a getAttentionMeList request would still be answered by the
    // demo server.
    script({*c.reply}, "viewBlog");
    // With the log empty, the count of one below shows that opening a row sends a single request
    // and does not ask for the list again.
    server.clearLog();
    const auto& e = after([&] { ASSERT_TRUE(list->open(0)); });
    const auto& person = list->rows()[0];
    const auto asked = server.requestsTo("BlogOperation.jsp");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].paramOr("operation"), "viewBlog");
    EXPECT_EQ(asked[0].paramOr("blogid"), person->userid());
    EXPECT_EQ(asked[0].paramOr("userid"), "1");
    const std::string opens = std::string(c.opens);
    if (opens == "blog") {
      auto* blog = std::get_if<FollowersList::Blog>(&e.destination);
      ASSERT_TRUE(blog);
      EXPECT_EQ(blog->person, person);
    } else if (opens == "closed") {
      auto* closed = std::get_if<FollowersList::ClosedBlog>(&e.destination);
      ASSERT_TRUE(closed);
      EXPECT_EQ(closed->status, c.status);
      EXPECT_EQ(closed->userid, person->userid());
      EXPECT_EQ(closed->username, person->username());
    } else {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(e.destination));
      // rfind with position 0 tests for a prefix: the message starts with the localized text, and
      // the size check then shows that a reason follows it.
      EXPECT_EQ(e.message.rfind(platform::localizedString("CheckConnection"), 0), 0u) << e.message;
      EXPECT_GT(e.message.size(), platform::localizedString("CheckConnection").size()) << "and why";
    }
  }
  // The index one past the last row. It is called without after(), since a refused open is judged
  // by its return value.
  EXPECT_FALSE(list->open(list->rows().size())) << "no such row";
}

TEST_F(FollowersTest, TheScreenShowsRowsWithTheirOwnMarksAndATapOpensTheClosedBlog) {
  openScreen();
  ASSERT_FALSE(HasFatalFailure());
  auto* model = screen->model();
  ASSERT_EQ(model->rows().size(), 10u);
  EXPECT_EQ(screen->AttentionMeTabelView->numberOfRows(0), 10);
  // The avatars of the people with one come from the server.
  const auto placeholder = platform::Image::named(microblog::MyattentionCell::kPlaceholder);
  // Goes on until no visible cell whose record has an image address still shows the placeholder.
  // Cells without an address are left out, as they have no avatar to wait for.
  EXPECT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    for (const auto& c : screen->AttentionMeTabelView->visibleCells()) {
      auto cell = std::dynamic_pointer_cast<microblog::MyattentionCell>(c);
      const auto path = screen->AttentionMeTabelView->indexPathForCell(c.get());
      if (!cell || !path) continue;
      if (!model->rows()[static_cast<size_t>(path->row)]->imageUrl().empty() &&
          cell->imageUrlView->image() == placeholder)
        return false;
    }
    return true;
  })) << "an avatar never came";
  advance(0.1);
  look("followers-list");
  // Paged to the end, then every row scrolled past: reused cells show the
  // mark their own record calls for.
  for (int i = 0; i < 3; ++i) {
    // Each round stands for one pull at the footer: 10 rows become 20, then 23, and the third pull
    // finds the end and brings up the alert.
    screen->footer->beginLoading();
    settled();
  }
  ASSERT_EQ(model->rows().size(), 23u);
  look("followers-end-alert");
  EXPECT_EQ(platform::AlertView::shownMessages().back(), platform::localizedString("Have to load all the data"));
  for (int row = 0; row < 23; ++row) {
    screen->AttentionMeTabelView->scrollToRow(platform::IndexPath::forRow(row, 0),
                                              platform::TableViewScrollPosition::Bottom, false);
    advance(0.05);
    for (const auto& c : screen->AttentionMeTabelView->visibleCells()) {
      auto cell = std::dynamic_pointer_cast<microblog::MyattentionCell>(c);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->frame().height(), 56);
      // Several cells are visible at once, so each is matched to its record through its own index
      // path and not through the loop's row.
      const auto path = screen->AttentionMeTabelView->indexPathForCell(cell.get());
      ASSERT_TRUE(path);
      const auto& person = *model->rows()[static_cast<size_t>(path->row)];
      EXPECT_EQ(cell->usernameLabel->text(), person.username());
      // Checked in both directions: a cell reused from a new follower has to hide the mark again,
      // not just show it when needed.
      EXPECT_EQ(cell->isnewImageView->isHidden(), !person.isNew()) << person.username();
    }
  }
  // 褚三 (the third of the further followers) may not be read: status 0.
  size_t closedOne = 0;
  // Found by userid, so the order of the list does not matter. If nobody had that id the index
  // would stay 0, and the check of the opened page's userid would fail.
  for (size_t i = 0; i < model->rows().size(); ++i)
    if (model->rows()[i]->userid() == "103") closedOne = i;
  screen->AttentionMeTabelView->scrollToRow(platform::IndexPath::forRow(static_cast<int>(closedOne), 0),
                                            platform::TableViewScrollPosition::Middle, false);
  advance(0.1);
  // Calls the table's selection handler directly; settled() then waits for the status request and
  // lets the push finish before the top controller is read.
  screen->didSelectRow(*screen->AttentionMeTabelView, platform::IndexPath::forRow(static_cast<int>(closedOne), 0));
  settled();
  auto closed = std::dynamic_pointer_cast<microblog::NoStatusViewController>(nav->topViewController());
  ASSERT_TRUE(closed) << "no closed-blog page";
  EXPECT_EQ(closed->userid, "103");
  EXPECT_EQ(closed->username, "褚三");
  EXPECT_EQ(closed->status, Value(0));
  EXPECT_FALSE(platform::ProgressHUD::HUDForView(screen->AttentionMeTabelView)) << "the HUD always goes";
}

}  // namespace followers_test
}  // namespace nimbra::test
