// The micro-blog module in the desktop window, by mouse and keys: logged
// in, the menu's micro-blog entry opens the timeline with the dock's
// badges; a comment typed on an entry and sent is saved ("saveBlogReply"
// in the server's log) and listed; the dock's third item shows the
// comments addressed to the user, where an answer through a comment's
// menu is saved and listed. The client talks to a demo server of the
// test's own.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MobileData.h"
#include "core/ServerCall.h"
#include "microblog/CommentViewController.h"
#include "microblog/Dock.h"
#include "microblog/HomeViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/TestServer.h"

namespace nimbra::test {
namespace {

using microblog::StatusCell;
using microblog::WriteCommentViewController;

template <class T>
std::shared_ptr<T> screenIn(const platform::View::Ptr& view) {
  if (!view) return nullptr;
  if (auto table = std::dynamic_pointer_cast<platform::TableView>(view))
    if (auto found = std::dynamic_pointer_cast<T>(table->dataSource())) return found;
  for (const auto& sub : view->subviews())
    if (auto found = screenIn<T>(sub)) return found;
  return nullptr;
}

class MicroBlogModuleOnDesktop : public ClientOnDesktop {
 protected:
  void beforeClientStarts() override {
    auto& settings = MobileData::sharedInstance().settings();
    settings.setServerName("micro-blog test");
    settings.setServerProtocol("http");
    settings.setServerIP("127.0.0.1");
    settings.setServerPort(std::to_string(server.port()));
    settings.setServerContext("");
    ASSERT_TRUE(MobileData::sharedInstance().saveClientData());
    // The lists without avatar paths: after avatar downloads a following
    // POST to the operation page now and then gets HTTP 400 or another
    // request's body (a fault of the road below, being looked into).
    server.on("BlogOperation.jsp", [this](const server::Request& r) {
      server::Reply reply = server.demo().handle(r);
      const std::string op = r.paramOr("operation");
      if (op != "viewBlogDynamic" && op != "getBlogDynamic" && op != "getCommentList") return reply;
      platform::Value body = platform::parseJson(reply.body);
      if (body.contains("discussList") && body["discussList"].is_array())
        for (auto& entry : body["discussList"]) {
          entry["imageurl"] = "";
          for (auto& comment : entry["replyVoArray"]) comment["imageurl"] = "";
        }
      return server::Reply::json(body);
    });
  }
  void TearDown() override {
    ClientOnDesktop::TearDown();
    auto& data = MobileData::sharedInstance();
    data.settings().setServerIP("");
    (void)data.saveClientData();
  }
  std::vector<RecordedRequest> asked(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  static std::shared_ptr<StatusCell> cellIn(platform::TableView& table, const std::string& id) {
    for (const auto& c : table.visibleCells())
      if (auto cell = std::dynamic_pointer_cast<StatusCell>(c))
        if (cell->statusCellFrame() && cell->statusCellFrame()->status().Id == id) return cell;
    return nullptr;
  }
  void quiet() { ASSERT_TRUE(waitUntil([] { return ServerCall::shared().pending() == 0; })); }
  // Types `text` into the editor on top of `nav` and sends it; ends when
  // the editor has gone.
  void writeAndSend(const platform::NavigationController::Ptr& nav, const std::string& text) {
    ASSERT_TRUE(waitUntil([&] { return std::dynamic_pointer_cast<WriteCommentViewController>(nav->topViewController()) &&
                                       !nav->isTransitioning(); }))
        << "no editor came";
    auto editor = std::dynamic_pointer_cast<WriteCommentViewController>(nav->topViewController());
    click(centreOf(*editor->textView));
    ASSERT_TRUE(waitUntil([&] { return editor->textView->isFirstResponder(); })) << "the text took no keys";
    typeText(text);
    clickWhenReachable(editor->navBar->viewWithTag(WriteCommentViewController::kSendTag), "send");
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != editor && !nav->isTransitioning(); }))
        << "the editor stayed";
    quiet();
  }

  TestServer server;
};

TEST_F(MicroBlogModuleOnDesktop, TheMenuEntryOpensTheTimelineAndCommentsAreWrittenByKeys) {
  logInByMouse();
  if (HasFatalFailure()) return;
  const platform::Value modules = MobileData::sharedInstance().login().resultServerModules();
  int entry = -1;
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "label") == "工作微博") entry = static_cast<int>(i);
  ASSERT_GE(entry, 0);
  pump(0.5);
  clickMenuEntry(entry, "the micro-blog entry");
  if (HasFatalFailure()) return;
  std::shared_ptr<microblog::HomeViewController> home;
  ASSERT_TRUE(waitUntil([&] {
    home = screenIn<microblog::HomeViewController>(delegate->window());
    return home && home->model() && home->model()->sections().size() == 2 && home->homepageBadge;
  })) << "the timeline never showed its entries";
  EXPECT_EQ(home->homepageBadge->text(), "2");
  quiet();
  pump(0.5);

  auto cell = cellIn(*home->tableView, "3001");
  ASSERT_TRUE(cell);
  clickWhenReachable(cell->comment, "the entry's comment button");
  if (HasFatalFailure()) return;
  writeAndSend(home->navigationController(), "ok");
  if (HasFatalFailure()) return;
  ASSERT_EQ(asked("saveBlogReply").size(), 1u);
  EXPECT_EQ(asked("saveBlogReply")[0].paramOr("content"), "ok");
  ASSERT_TRUE(waitUntil([&] {
    auto c = cellIn(*home->tableView, "3001");
    return c && !c->commentArray.empty() && c->commentArray.back()->reply.content == "ok";
  })) << "the list never showed the comment";
  quiet();
  pump(0.5);

  // Deleted again by its delete button, once the list stands still and
  // the row shows above the dock.
  ASSERT_TRUE(waitUntil([&] { return home->header->state() == platform::RefreshState::Normal; }));
  auto mine = cellIn(*home->tableView, "3001")->commentArray.back();
  if (const auto at = mine->deleteButton->convertRect(mine->deleteButton->bounds(), nullptr); at.maxY() > 480) {
    home->tableView->setContentOffset(platform::Point(0, home->tableView->contentOffset().y + at.maxY() - 400));
    pump(0.5);
    mine = cellIn(*home->tableView, "3001")->commentArray.back();
  }
  clickWhenReachable(mine->deleteButton, "the comment's delete button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    auto hud = platform::ProgressHUD::HUDForView(home->view());
    return hud && hud->labelText == platform::localizedString("Delete Comment Success");
  })) << "no success message";
  ASSERT_EQ(asked("delComment").size(), 1u);
  quiet();
  pump(2.5);

  auto dock = microblog::TimelineDock::shared().dock();
  ASSERT_TRUE(dock);
  clickWhenReachable(dock->items().at(2), "the dock's comments item");
  if (HasFatalFailure()) return;
  std::shared_ptr<microblog::CommentViewController> comments;
  ASSERT_TRUE(waitUntil([&] {
    comments = screenIn<microblog::CommentViewController>(delegate->window());
    return comments && comments->model() && !comments->model()->frames().empty();
  })) << "the comments never showed";
  quiet();
  pump(0.5);
  cell = cellIn(*comments->tableView, "3001");
  ASSERT_TRUE(cell);
  auto colleague = cell->commentArray.at(0);
  clickWhenReachable(colleague->comentButton, "the comment's answer button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return colleague->buttonView != nullptr; }));
  clickWhenReachable(colleague->buttonView->viewWithTag(microblog::commenView::kPublicReplyTag), "Comments");
  if (HasFatalFailure()) return;
  writeAndSend(comments->navigationController(), " thanks");
  if (HasFatalFailure()) return;
  ASSERT_EQ(asked("saveBlogReply").size(), 2u);
  EXPECT_EQ(asked("saveBlogReply")[1].paramOr("content"), "@王五 thanks");
  ASSERT_TRUE(waitUntil([&] {
    auto c = cellIn(*comments->tableView, "3001");
    return c && !c->commentArray.empty() && c->commentArray.back()->reply.content == "@王五 thanks";
  })) << "the comments never showed the answer";
}

}  // namespace
}  // namespace nimbra::test
