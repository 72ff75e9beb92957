// The "My concerned" screen on a 320 x 568 window against the demo server:
// its layout, the group sheet from the title, the name search and its
// keyboard, the swipe rows that follow and unfollow, and a row that opens
// a colleague's blog. Set NIMBRA_RENDER_DIR to keep the PNGs for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/people/MyAttentionViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollView.h"
#include "server/DemoMicroBlog.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/ScreenFixture.h"
#include "microblog/userblog/UserBlogViewController.h"
#include "tests/support/UserBlogStandIn.h"

namespace nimbra::test {
namespace {

using microblog::MyAttentionViewController;
using platform::Point;
using platform::Rect;
using platform::Value;

// Opens the screen against the demo server, acts on it with taps, typing and drags, and compares
// the views, the model's rows and the requests the server logged. open() fills navigation and
// screen, so a case calls it before it reads either, and settled() follows an action whose answer
// the case wants to see. The route for BlogOperation.jsp is shared by the helpers and the cases:
// one that needs another answer replaces it and hands other operations back to demoAnswer(). A
// route for the group list has to be in place before open(), which already asks for the groups.
class AttentionScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
    // A route of its own lets a case swap the answers and later put the demo's back with this same
    // call, as the unfollow case does.
    server.on("BlogOperation.jsp", [this](const server::Request& r) { return demoAnswer(r); });
  }
  server::Reply demoAnswer(const server::Request& r) { return server.demo().handle(r); }
  void TearDown() override {
    UserBlogStandIn::unregister();
    screen.reset();
    navigation.reset();
    ScreenFixture::TearDown();
  }

  // The screen as the personal centre pushes it, made by its class name,
  // once its first page and groups came.
  void open() {
    // A plain page at the bottom makes the screen a pushed one, with something below it in the
    // stack.
    auto root = std::make_shared<platform::ViewController>();
    navigation = platform::NavigationController::withRoot(root);
    window->setRootViewController(navigation);
    // The cast gives null both for a name nobody registered and for a class of another type; the
    // ASSERT catches either.
    screen = std::dynamic_pointer_cast<MyAttentionViewController>(
        platform::ClassRegistry::shared().create<platform::ViewController>(
            services::classname::kMyAttentionViewController));
    ASSERT_TRUE(screen) << "\"My concerned\" is registered under its class name";
    navigation->pushViewController(screen, false);
    window->layoutIfNeeded();
    // Nothing in the test makes the model: the screen must have it after the push and the layout,
    // before settled() is called.
    ASSERT_TRUE(screen->model());
    settled();
  }
  // The order counts: first the calls end, then the loop goes quiet, and only then does the clock
  // move on by a second, for work that waits on time.
  void settled() {
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
    ASSERT_TRUE(waitUntilQuiet());
    advance(1);
  }
  // The first drain runs what is already queued at the old time; the second runs what the moved
  // clock or the first drain left to do.
  void advance(double seconds) {
    platform::MainLoop::shared().drainMain();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
  }
  // Read from the model and not from the cells, so the answer does not depend on which rows are on
  // the screen.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& p : screen->model()->rows()) out.push_back(p->username());
    return out;
  }
  // The micro-blog's operations share one page, so the log is sifted by the "operation" field. The
  // order of the log is kept, which lets a case read [0] and [1] as first and second.
  std::vector<RecordedRequest> asked(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // Null for a missing cell as well as for one of another class.
  std::shared_ptr<MyTableViewCell> cellAt(int row) const {
    return std::dynamic_pointer_cast<MyTableViewCell>(
        screen->MyAttentionTableView->cellForRow(platform::IndexPath(row, 0)));
  }
  // Looks the image up again by name and relies on two lookups of one name comparing equal.
  bool arrowIs(const char* name) const { return screen->titleArrow->image() == platform::Image::named(name); }
  void look(const std::string& name) {
    // Without the variable the PNG goes to the sandbox root.
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
    // Each fault is a failure that does not stop the case, so one look names them all.
    for (const auto& fault : layoutFaults(*window)) ADD_FAILURE() << name << ": " << fault;
  }
  // Answers the group list with `count` groups.
  void groups(int count) {
    // `count` is captured by value because the route is called long after this helper has
    // returned.
    server.on("BlogOperation.jsp", [this, count](const server::Request& r) {
      // Only the group list is scripted; the people still come from the demo, so open() finds its
      // first page.
      if (r.paramOr("operation") != "getGroupList") return demoAnswer(r);
      Value list = Value::array();
      for (int i = 1; i <= count; ++i)
        list.push_back(Value{{"id", std::to_string(i)}, {"groupname", "分组" + std::to_string(i)}, {"count", i}});
      return server::Reply::json(Value{{"groupList", list}});
    });
  }

  platform::NavigationController::Ptr navigation;
  std::shared_ptr<MyAttentionViewController> screen;
};

TEST_F(AttentionScreenTest, OpensOnTheFollowedPeopleUnderTheBarAndTheSearch) {
  open();
  // A failed ASSERT inside open() ends only open(). Without this check the case would go on and
  // read through a null screen.
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(screen->myNavBar->frame(), Rect(0, 20, 320, 44));
  EXPECT_EQ(screen->mySearchBar->frame(), Rect(0, 64, 320, 40));
  EXPECT_EQ(screen->mySearchBar->tag(), MyAttentionViewController::kSearchBarTag);
  EXPECT_EQ(screen->mySearchBar->placeholder(), platform::localizedString("SearchKeyword"));
  // The parts stack without a gap: the bar ends at 20 + 44 = 64, the search at 64 + 40 = 104, and
  // the table fills the rest, 104 + 464 = 568.
  EXPECT_EQ(screen->MyAttentionTableView->frame(), Rect(0, 104, 320, 464));
  EXPECT_EQ(screen->titleLable->text(), platform::localizedString("My concerned"));
  EXPECT_TRUE(arrowIs("down-w"));
  EXPECT_EQ(names(), (std::vector<std::string>{"李四", "王五", "赵六"}));
  ASSERT_TRUE(cellAt(0));
  EXPECT_EQ(cellAt(0)->nameLael->text(), "李四");
  EXPECT_EQ(cellAt(0)->titleLael->text(), "经理");
  EXPECT_EQ(screen->header->state(), platform::RefreshState::Normal) << "the pull header stopped";
  ASSERT_TRUE(screen->sheetView);
  // The sheet is built as soon as the groups came, but stays hidden until the title is tapped.
  EXPECT_TRUE(screen->sheetView->isHidden());
  look("attention-list");
}

TEST_F(AttentionScreenTest, TheTitleOpensTheSheetAndAGroupTitlesAndReloadsTheList) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  driver.tap(screen->titleLable);
  EXPECT_FALSE(screen->sheetView->isHidden());
  EXPECT_TRUE(arrowIs("down-up.png"));
  // Centred under the bar: 65 + 190 + 65 = 320. Two rows of 35 below a margin of 10 give the
  // height, 10 + 2 x 35 = 80.
  EXPECT_EQ(screen->sheetView->frame(), Rect(65, 64, 190, 80));
  auto buttons = screen->sheetButtons();
  ASSERT_EQ(buttons.size(), 2u);
  auto label = [&](size_t i, int tag) {
    return std::dynamic_pointer_cast<platform::Label>(buttons[i]->viewWithTag(tag));
  };
  EXPECT_EQ(label(0, MyAttentionViewController::kGroupNameTag)->text(), "项目组");
  EXPECT_EQ(label(0, MyAttentionViewController::kGroupCountTag)->text(), "(2)");
  look("attention-sheet-few");

  // Cleared before the tap, so the count below holds the group's own request and not the one from
  // opening.
  server.clearLog();
  driver.tap(buttons[1]);
  EXPECT_TRUE(screen->sheetView->isHidden());
  EXPECT_TRUE(arrowIs("down-w"));
  EXPECT_EQ(screen->titleLable->text(), "研发同事");
  EXPECT_EQ(buttons[1]->backgroundColor(), platform::Color::rgb255(1, 122, 253));
  EXPECT_EQ(label(1, MyAttentionViewController::kGroupNameTag)->textColor(), platform::Color::white());
  // `buttons` was read before the tap: the same button objects are recoloured, and the group not
  // chosen shows the plain colours.
  EXPECT_EQ(buttons[0]->backgroundColor(), platform::Color::clear());
  EXPECT_EQ(label(0, MyAttentionViewController::kGroupNameTag)->textColor(), platform::Color::white(0.33));
  settled();
  ASSERT_EQ(asked("getAttentionList").size(), 1u);
  EXPECT_EQ(asked("getAttentionList")[0].paramOr("groupid"), "2");
  // Choosing a group starts again at page 1, and its people replace the rows instead of joining
  // them.
  EXPECT_EQ(asked("getAttentionList")[0].paramOr("pageindex"), "1");
  EXPECT_EQ(names(), (std::vector<std::string>{"赵六"}));

  // The title opens it again, the choice still marked; and closes it.
  driver.tap(screen->titleLable);
  EXPECT_FALSE(screen->sheetView->isHidden());
  // The buttons are asked for anew, so the mark is read from the sheet as it now stands.
  EXPECT_EQ(screen->sheetButtons()[1]->backgroundColor(), platform::Color::rgb255(1, 122, 253));
  driver.tap(screen->titleLable);
  EXPECT_TRUE(screen->sheetView->isHidden());
  EXPECT_TRUE(arrowIs("down-w"));
}

TEST_F(AttentionScreenTest, ManyGroupsScrollInASheetOfFixedHeight) {
  groups(9);
  open();
  ASSERT_FALSE(HasFatalFailure());
  driver.tap(screen->titleLable);
  EXPECT_EQ(screen->sheetView->frame(), Rect(65, 64, 190, 185));
  auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(
      screen->sheetView->viewWithTag(MyAttentionViewController::kSheetScrollTag));
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->frame(), Rect(0, 10, 190, 175));
  // Nine rows of 35 make 315 of content. The scroll view shows 175, five rows, and with the 10
  // above it the sheet stops at 185.
  EXPECT_EQ(scroll->contentSize(), platform::Size(190, 315));
  look("attention-sheet-many");
}

TEST_F(AttentionScreenTest, AFailedGroupListLeavesNoSheetToOpen) {
  // Only the groups fail. The list of people has to load all the same, which the three names at
  // the end confirm.
  server.on("BlogOperation.jsp", [this](const server::Request& r) {
    if (r.paramOr("operation") == "getGroupList") return server::Reply::withStatus(500, "busy");
    return demoAnswer(r);
  });
  open();
  ASSERT_FALSE(HasFatalFailure());
  // No sheet at all, unlike the hidden one after a good answer.
  EXPECT_FALSE(screen->sheetView);
  driver.tap(screen->titleLable);
  EXPECT_TRUE(arrowIs("down-w")) << "the arrow turns only over a sheet";
  EXPECT_EQ(names().size(), 3u);
}

TEST_F(AttentionScreenTest, TypingSearchesAndTheKeyboardClosesByItsButtonsOrTheFirstTap) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  server.clearLog();
  driver.tap(screen->mySearchBar->textField());
  ASSERT_TRUE(screen->mySearchBar->isEditing());
  // Editing arms a tap recognizer over the screen; it must be there as long as the keyboard is.
  ASSERT_TRUE(screen->keyboardTap);
  ASSERT_TRUE(driver.typeText("李"));
  settled();
  EXPECT_EQ(names(), (std::vector<std::string>{"李四"}));
  // One typed character makes one request, with the opening's request cleared from the log above.
  ASSERT_EQ(asked("getAttentionList").size(), 1u);
  EXPECT_EQ(asked("getAttentionList")[0].paramOr("userName"), "李");
  look("attention-search");

  // The keyboard's search key and Cancel only close the keyboard.
  screen->mySearchBar->pressSearch();
  EXPECT_FALSE(screen->mySearchBar->isEditing());
  driver.tap(screen->mySearchBar->textField());
  ASSERT_TRUE(screen->mySearchBar->isEditing());
  screen->mySearchBar->pressCancel();
  EXPECT_FALSE(screen->mySearchBar->isEditing());
  settled();
  EXPECT_EQ(asked("getAttentionList").size(), 1u) << "neither button asks again";

  // Cleared: an empty name, the whole list again.
  driver.tap(screen->mySearchBar->textField());
  // The field holds the single character typed earlier, so one step back empties it.
  ASSERT_TRUE(driver.deleteBackward(1));
  settled();
  ASSERT_EQ(asked("getAttentionList").size(), 2u);
  // The fallback "none" tells an empty userName that was sent from a field that was left out.
  EXPECT_EQ(asked("getAttentionList")[1].paramOr("userName", "none"), "");
  EXPECT_EQ(names().size(), 3u);

  // The first tap anywhere closes the keyboard, once.
  ASSERT_TRUE(screen->mySearchBar->isEditing());
  ASSERT_TRUE(screen->keyboardTap);
  // A point in the table, well below the search bar that ends at 104, so the tap is not one on the
  // field.
  driver.tapAt(Point(160, 400));
  advance(0.5);
  EXPECT_FALSE(screen->mySearchBar->isEditing());
  EXPECT_FALSE(screen->keyboardTap) << "the tap disarmed itself";
}

TEST_F(AttentionScreenTest, ARowOpensTheColleaguesBlogWhenThereIsOne) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  // None registered (a build without the page): nothing opens.
  UserBlogStandIn::unregister();
  driver.tap(cellAt(1));
  advance(0.5);
  // An unknown class name must leave the stack as it was.
  EXPECT_EQ(navigation->topViewController(), screen);

  // The wired page, for the tapped person.
  microblog::UserBlogViewController::registerClass();
  driver.tap(cellAt(1));
  advance(0.5);
  auto blog = std::dynamic_pointer_cast<microblog::UserBlogViewController>(navigation->topViewController());
  ASSERT_TRUE(blog) << "the colleague's blog did not open";
  ASSERT_TRUE(blog->attentionModel);
  // Row 1 is 王五, whose id is "3": the page must get the tapped person and not the first one.
  EXPECT_EQ(blog->attentionModel->userid(), "3");
  ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
  advance(0.5);
  (void)navigation->popViewController(false);  // back to the list
  advance(0.5);

  // The same screen now opens another class, so it must look the name up at the tap and not keep
  // an earlier result.
  UserBlogStandIn::registerAs();
  driver.tap(cellAt(1));
  advance(0.5);
  // `last` is a weak reference: it finds the page only while something else, here the navigation
  // stack, keeps it alive.
  auto page = UserBlogStandIn::last.lock();
  ASSERT_TRUE(page);
  EXPECT_EQ(navigation->topViewController(), page);
  ASSERT_TRUE(page->attentionModel);
  EXPECT_EQ(page->attentionModel->userid(), "3");
}

TEST_F(AttentionScreenTest, ASwipedRowUnfollowsAndFollowsAgainOnlyWhenTheServerDidIt) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  auto cell = cellAt(0);
  ASSERT_TRUE(cell);
  // The driver's points are not in the cell's own coordinates, so the row's rectangle is converted
  // before its middle height is used.
  const Rect r = cell->convertRect(cell->bounds(), nullptr);
  driver.drag(Point(250, r.midY()), Point(120, r.midY()));
  advance(0.5);
  // Zero is the value of an opened row here, not of one at rest.
  ASSERT_EQ(cell->cellStatus, 0) << "the row slid open";
  auto text = std::dynamic_pointer_cast<platform::Label>(cell->bottomRightView->viewWithTag(MyTableViewCell::kAttentionLabelTag));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), platform::localizedString("Cancel attention"));
  look("attention-swipe-open");

  // A refusal ("status" "0") changes nothing.
  server.on("BlogOperation.jsp", [this](const server::Request& r) {
    // The refusal is a well-formed answer whose "status" is "0", so the screen has to read the
    // answer before it changes the label.
    if (r.paramOr("operation") == "cancelAttention") return server::Reply::json(Value{{"status", "0"}});
    return demoAnswer(r);
  });
  auto action = std::dynamic_pointer_cast<platform::Button>(text->superview());
  ASSERT_TRUE(action);
  driver.tap(action);
  settled();
  EXPECT_EQ(text->text(), platform::localizedString("Cancel attention"));
  // Empty as it came with the list: the value is written only when a change succeeded.
  EXPECT_EQ(screen->model()->rows()[0]->isFoucus(), "");

  // Done: the row offers to follow again, and the server lists him no more.
  server.on("BlogOperation.jsp", [this](const server::Request& r) { return demoAnswer(r); });
  server.clearLog();
  driver.tap(action);
  settled();
  ASSERT_EQ(asked("cancelAttention").size(), 1u);
  EXPECT_EQ(asked("cancelAttention")[0].paramOr("blogid"), "2");
  EXPECT_EQ(text->text(), platform::localizedString("Add attention"));
  // The value runs against what one may expect: "1" after unfollowing and "0" after following
  // again. The row itself stays in the list, so he can be followed again from it.
  EXPECT_EQ(screen->model()->rows()[0]->isFoucus(), "1");
  // Asked of the demo server's own data, so a change made only on the screen would fail here.
  EXPECT_EQ(server::microBlogFollows(server.demo(), "1"), (std::vector<std::string>{"3", "4"}));
  driver.tap(action);
  settled();
  ASSERT_EQ(asked("addAttention").size(), 1u);
  EXPECT_EQ(text->text(), platform::localizedString("Cancel attention"));
  EXPECT_EQ(screen->model()->rows()[0]->isFoucus(), "0");
}

TEST_F(AttentionScreenTest, TheEndOfTheListIsToldByAShortAlert) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  // Starts the footer directly instead of scrolling to it. The three people came with a next mark
  // of "0", so there is no further page to add.
  screen->footer->beginLoading();
  settled();
  EXPECT_EQ(screen->footer->state(), platform::RefreshState::Normal);
  const auto shown = platform::AlertView::shownMessages();
  ASSERT_FALSE(shown.empty());
  // Only the newest message counts; earlier alerts would not disturb the check.
  EXPECT_EQ(shown.back(), platform::localizedString("All the data has been loaded"));
  EXPECT_EQ(names().size(), 3u);
}

}  // namespace
}  // namespace nimbra::test
