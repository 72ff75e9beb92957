// The page for a blog the user may not read, on a 320 x 568 window against
// the demo server: what it says and offers for each status, and the
// application with each way it can end. Also the compact person row of the
// attention lists. Set NIMBRA_RENDER_DIR to keep the PNGs for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/parts/MyattentionCell.h"
#include "microblog/userblog/NoStatusViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using microblog::MyattentionCell;
using microblog::NoStatusPage;
using microblog::NoStatusViewController;
using platform::Rect;
using platform::Value;

std::string tr(const char* key) { return platform::localizedString(key); }

// Each open() builds a new navigation controller and page in the same window, so one test can go
// through several statuses in a row. The tests read the page's public views directly and use the
// server's log to see what was sent.
class ClosedBlogTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
  }
  void TearDown() override {
    // Alerts are found through a static list, not through this window, so one still showing has to
    // be dismissed here or the next test could find it as its top alert. Test bodies leave some
    // up, such as the one from the second application.
    for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    page.reset();
    navigation.reset();
    ScreenFixture::TearDown();
  }
  // The page as an attention list pushes it.
  void open(Value status, const std::string& userid, const std::string& username) {
    navigation = platform::NavigationController::withRoot(std::make_shared<platform::ViewController>());
    window->setRootViewController(navigation);
    page = std::make_shared<NoStatusViewController>();
    // The three fields are filled in before the push, so they are there whenever the page builds
    // its view from them.
    page->status = std::move(status);
    page->userid = userid;
    page->username = username;
    navigation->pushViewController(page, false);
    // Layout is forced here so that a test can compare frames straight after open(), without first
    // turning the run loop.
    window->layoutIfNeeded();
  }
  // Waits in three steps: no server call pending, then the screen quiet, then whatever was queued
  // on the main loop run. A failed ASSERT leaves only this function, so the test body still goes
  // on to its own checks.
  void settled() {
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
    ASSERT_TRUE(waitUntilQuiet());
    platform::MainLoop::shared().drainMain();
  }
  // BlogOperation.jsp is told apart by its operation parameter, so only requestAttention counts as
  // an application. The copies come from the server's log, which means clearLog() sets the count
  // back to none.
  std::vector<RecordedRequest> applications() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == "requestAttention") out.push_back(r);
    return out;
  }
  bool noticeIs(const char* name) const { return page->imageview->image() == platform::Image::named(name); }
  void look(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    // The picture goes to the directory in NIMBRA_RENDER_DIR, or into the test's sandbox when that
    // is unset. A render that fails is reported as a failure but does not stop the layout check
    // after it.
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
    for (const auto& fault : layoutFaults(*window)) ADD_FAILURE() << name << ": " << fault;
  }

  platform::NavigationController::Ptr navigation;
  std::shared_ptr<NoStatusViewController> page;
};

TEST(ClosedBlogStatus, ReadAsANumberFromTheFrontOfItsText) {
  // Leading blanks are skipped and reading stops at the first character that is no digit, so
  // "2abc" gives 2 and text without a number gives 0. A fraction is cut, not rounded: 1.9 gives 1.
  // A number too large for an int stops at 2147483647 instead of wrapping. Null and an object also
  // count as 0.
  struct Case {
    Value status;
    int number;
  } cases[] = {{"0", 0},  {"-1", -1}, {" -1", -1}, {"2", 2},    {"2abc", 2}, {"abc", 0}, {"", 0},
               {0, 0},    {-1, -1},   {1.9, 1},    {-1.0, -1},  {Value(), 0}, {Value::object(), 0},
               {"99999999999", 2147483647}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.dump());
    EXPECT_EQ(NoStatusPage::statusNumber(c.status), c.number);
  }
}

TEST_F(ClosedBlogTest, EachStatusSaysItsReasonAndOnlyZeroOffersToApply) {
  // The notice is put together from a localized front, the person's name and a localized end that
  // depends on the status. An unreadable status such as "abc" reads as 0 and so offers to apply,
  // while 3 has a title but no notice. An empty Rect stands for no button. The button's place is
  // centred: 89 + 142 / 2 = 160, half of the window's 320.
  struct Case {
    Value status;
    std::string name;
    std::string title, notice;
    Rect button;
  } cases[] = {
      {"0", "李四", "李四" + tr("Work in Weibo"), tr("You don't have") + "李四" + tr("please link him"),
       Rect(89, 200, 142, 33)},
      {"-1", "李四", "李四" + tr("Work in Weibo"), tr("You don't have") + "李四" + tr("please let him"), Rect()},
      {"3", "李四", "李四" + tr("Work in Weibo"), "", Rect()},
      {"abc", "李四", "李四" + tr("Work in Weibo"), tr("You don't have") + "李四" + tr("please link him"),
       Rect(89, 200, 142, 33)},
      {-1, "王五", "王五" + tr("Work in Weibo"), tr("You don't have") + "王五" + tr("please let him"), Rect()},
      {"0", "", tr("Work in Weibo"), tr("You don't have") + tr("please link him"), Rect(89, 200, 142, 33)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.dump() + " " + c.name);
    open(c.status, "2", c.name);
    // A page without a title label counts as one with an empty title, so a missing label shows up
    // as a mismatch and not as a crash.
    EXPECT_EQ(page->navBar->titleLabel ? page->navBar->titleLabel->text() : "", c.title);
    EXPECT_EQ(page->noticeLabel->text(), c.notice);
    EXPECT_EQ(page->applyButton->frame(), c.button);
    // The button object exists for every status, so its superview is what tells whether the page
    // really put it on the screen.
    EXPECT_EQ(page->applyButton->superview() != nullptr, !c.button.isEmpty()) << "a button only where it applies";
    EXPECT_TRUE(noticeIs(NoStatusViewController::kNoticeImage));
    // Mark and notice share the window's middle, 136 + 48 / 2 = 160 and 50 + 220 / 2 = 160. The
    // mark ends at 118, 12 above the notice, and the notice ends at 180, 20 above the button at
    // 200.
    EXPECT_EQ(page->imageview->frame(), Rect(136, 70, 48, 48));
    EXPECT_EQ(page->noticeLabel->frame(), Rect(50, 130, 220, 50));
  }
}

TEST_F(ClosedBlogTest, LooksForZeroAndMinusOne) {
  open("0", "2", "李四");
  look("closed-blog-0");
  open("-1", "3", "王五");
  look("closed-blog-minus-1");
}

TEST_F(ClosedBlogTest, AnApplicationThatWentOutTicksTheMarkAndSaysSo) {
  open("0", "5", "孙七");
  // The count of applications starts at the tap, whatever opening the page asked the server.
  server.clearLog();
  driver.tap(page->applyButton);
  settled();
  ASSERT_EQ(applications().size(), 1u);
  // Copied out, because applications() returns a temporary vector and a reference into it would
  // not outlive this line.
  const RecordedRequest sent = applications()[0];
  EXPECT_EQ(sent.path, "/mobile/plugin/11/BlogOperation.jsp");
  // The two ids are easily swapped: userid is the applicant, logged in as 1 in SetUp, and blogid
  // is the person whose page was opened.
  EXPECT_EQ(sent.paramOr("userid"), "1");
  EXPECT_EQ(sent.paramOr("blogid"), "5");
  EXPECT_EQ(sent.paramOr("sessionkey"), data().login().resultServerSessionKey());
  EXPECT_TRUE(noticeIs(NoStatusViewController::kSentImage));
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr("Notification"));
  EXPECT_EQ(alert->message, tr("Send application succes"));
  ASSERT_EQ(alert->numberOfButtons(), 1);
  look("closed-blog-applied");
  // Dismissed before the second tap, so the single alert counted at the end belongs to the second
  // application.
  alert->dismissWithClickedButtonIndex(0, false);

  // The button stays: a second tap sends a second application.
  driver.tap(page->applyButton);
  settled();
  EXPECT_EQ(applications().size(), 2u);
  EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
}

TEST_F(ClosedBlogTest, ARefusedOrUnansweredApplicationIsToldAsNotSent) {
  // Three ways to fail, each with its own message: an answer with status 0 gives the general text,
  // the server's own error text is shown as it came, and a closed port gives the connection
  // message.
  struct Case {
    const char* what;
    std::function<void(TestServer&)> arrange;
    std::string message;
  } cases[] = {
      {"status 0",
       [](TestServer& s) {
         s.on("BlogOperation.jsp", [](const server::Request&) { return server::Reply::json(Value{{"status", "0"}}); });
       },
       tr("Send application failed")},
      {"the server's error",
       [](TestServer& s) {
         s.on("BlogOperation.jsp", [](const server::Request&) { return server::Reply::error("没有权限", "201"); });
       },
       "没有权限"},
      {"no answer",
       [](TestServer&) { Session::current().settings().setServerPort(std::to_string(nettest::closedPort())); },
       tr("CheckConnection")},
  };
  // The last case points the settings at a closed port, so the real one is kept and put back after
  // every case.
  const std::string port = data().settings().serverPort();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The page is opened before the failure is arranged, so only the application itself meets it.
    open("0", "2", "李四");
    c.arrange(server);
    driver.tap(page->applyButton);
    settled();
    // Only after settled(): taken away earlier, the script might be gone before the application
    // reached the server, and the demo's own answer would come instead.
    server.clearScripts();
    data().settings().setServerPort(port);
    EXPECT_TRUE(noticeIs(NoStatusViewController::kNoticeImage)) << "the mark stays";
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, tr("Notification"));
    EXPECT_EQ(alert->message, c.message);
    alert->dismissWithClickedButtonIndex(0, false);
  }
}

TEST_F(ClosedBlogTest, ThePersonRowKeepsItsHeightAndShowsThePerson) {
  auto cell = MyattentionCell::initWithStyle(platform::TableViewCellStyle::Default, "attention");
  // Heights of 59, 80 and 20 all end as 56, while x, y and width are taken as given.
  for (const Rect& given : {Rect(0, 0, 320, 59), Rect(0, 118, 320, 80), Rect(0, 10, 300, 20)}) {
    cell->setFrame(given);
    EXPECT_EQ(cell->frame(), Rect(given.x(), given.y(), given.width(), 56));
  }
  cell->setSelected(true);
  EXPECT_FALSE(cell->isSelected()) << "no selection look";

  // The userid is given as a number and must read back as the text "4". The dictionary has no
  // entry for the focus flag, which must then read as false.
  auto person = microblog::AttentionModel::initWithDict(Value{{"userid", 4},
                                                             {"username", "赵六"},
                                                             {"jobtitle", "主管"},
                                                             {"subName", "北京分公司"},
                                                             {"deptName", "研发部"},
                                                             {"imageUrl", "/downloadpic.do?url=/avatars/4.png"},
                                                             {"isnew", "1"}});
  EXPECT_EQ(person->userid(), "4");
  EXPECT_FALSE(person->isFoucus_) << "unset as read";
  cell->setFrame(Rect(0, 100, 320, 59));
  window->addSubview(cell);
  cell->fill(*person);
  EXPECT_EQ(cell->usernameLabel->text(), "赵六");
  EXPECT_EQ(cell->jobtitleLabel->text(), "主管");
  EXPECT_EQ(cell->subNameLabel->text(), "北京分公司");
  EXPECT_EQ(cell->deptNameLabel->text(), "研发部");
  EXPECT_FALSE(cell->isnewImageView->isHidden());
  EXPECT_EQ(cell->imageUrlView->frame(), Rect(15, 10, 36, 36));
  // fill() sets the labels at once, but the avatar arrives later over the network, so the row
  // shows the placeholder until then. The wait ends when the image is no longer that placeholder.
  ASSERT_TRUE(waitFor([&] { return cell->imageUrlView->image() != platform::Image::named("main_user_avatar.png"); }))
      << "the avatar never came";
  bool asked = false;
  for (const auto& r : server.requestsTo("downloadpic.do")) asked = asked || r.paramOr("url") == "/avatars/4.png";
  EXPECT_TRUE(asked);

  // A row used again for someone without a picture or mark.
  cell->fill(*microblog::AttentionModel::initWithDict(Value{{"userid", "9"}, {"isnew", "0"}}));
  // A missing username must clear the label; otherwise the reused row would still show 赵六. The
  // picture goes back to the placeholder for the same reason.
  EXPECT_EQ(cell->usernameLabel->text(), "");
  EXPECT_TRUE(cell->isnewImageView->isHidden());
  EXPECT_EQ(cell->imageUrlView->image(), platform::Image::named("main_user_avatar.png"));
}

}  // namespace
}  // namespace nimbra::test
