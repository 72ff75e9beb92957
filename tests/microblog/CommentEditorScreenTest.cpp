// The comment editor on a 320 x 568 window against the demo server: one
// comment per send, whatever the user taps while "Save success" shows, and
// a comment the server refuses said in words with the text kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/models/Background.h"
#include "microblog/comments/WriteCommentViewController.h"
#include "microblog/entries/models/EntryActions.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "server/DemoMicroBlog.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace comment_editor_screen_test {

using microblog::EntryActions;
using microblog::Status;
using microblog::WriteCommentViewController;
using platform::Value;

class Opener : public microblog::WriteCommentDelegate {
 public:
  void writeCommentSuccess() override { ++saved; }
  int saved = 0;
};

class CommentEditorScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");
    opener = std::make_shared<Opener>();
    root = std::make_shared<platform::ViewController>();
    nav = platform::NavigationController::withRoot(root);
    nav->setNavigationBarHidden(true);  // as the micro-blog's tabs keep it
    window->setRootViewController(nav);
    // 李四's entry of today, as the demo lists it.
    Status entry;
    for (const Value& listed : server::microBlogEntries(server.demo()))
      if (platform::stringOf(listed, "id") == "3001") entry = Status::initWithDict(listed);
    ASSERT_EQ(entry.Id, "3001");
    editor = std::make_shared<WriteCommentViewController>(EntryActions::commentOn(entry, false), opener);
    nav->pushViewController(editor, false);
    advance(0);
  }
  void TearDown() override {
    for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    ScreenFixture::TearDown();
  }
  void advance(double seconds) {
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  void type(const std::string& text) {
    driver.tap(editor->textView);
    ASSERT_TRUE(driver.typeText(text));
  }
  void tapSend() {
    auto send = editor->navBar->viewWithTag(WriteCommentViewController::kSendTag);
    auto hit = driver.tap(send);
    ASSERT_EQ(hit, send) << (hit ? hit->className() : "nothing");
  }
  std::vector<RecordedRequest> replies() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == "saveBlogReply") out.push_back(r);
    return out;
  }
  // Until the post has been answered and its answer handled.
  void answered() { ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; })); }

  std::shared_ptr<Opener> opener;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<WriteCommentViewController> editor;
};

TEST_F(CommentEditorScreenTest, ASecondSendWhileSaveSuccessShowsPostsNothingMore) {
  type("收到");
  tapSend();
  answered();
  platform::MainLoop::shared().drainMain();
  auto hud = platform::ProgressHUD::HUDForView(editor->view());
  ASSERT_TRUE(hud) << "the save is told";
  EXPECT_EQ(hud->labelText, platform::localizedString("Save success"));
  // The editor stays a second before it closes: a second send meanwhile
  // (the HUD takes a finger, so through the send button's action, as a key
  // press on the button reaches it).
  editor->naviButtonClick(WriteCommentViewController::kSendTag);
  settle();
  advance(WriteCommentViewController::kCloseDelay);
  settle();
  EXPECT_EQ(replies().size(), 1u) << "one comment per send";
  EXPECT_EQ(opener->saved, 1);
  EXPECT_EQ(nav->topViewController(), root) << "the editor closed once";
}

TEST_F(CommentEditorScreenTest, ACommentTheServerRefusesIsSaidInWordsAndTheTextStays) {
  struct Case {
    const char* name;
    Value reply;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"status 0", Value{{"status", "0"}}, platform::localizedString("Comment refused")},
      {"status 0 as a number", Value{{"status", 0}}, platform::localizedString("Comment refused")},
      {"status 0 with the server's words", Value{{"status", "0"}, {"msg", "评论已关闭"}},
       platform::localizedString("Comment refused") + " 评论已关闭"},
  };
  type("晚上发你");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("BlogOperation.jsp", [reply = c.reply](const server::Request&) { return server::Reply::json(reply); });
    server.clearLog();
    tapSend();
    answered();
    platform::MainLoop::shared().drainMain();
    const auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "the refusal is told";
    EXPECT_EQ(alerts[0]->message, c.words);
    alerts[0]->dismissWithClickedButtonIndex(0, false);
    advance(WriteCommentViewController::kCloseDelay);
    EXPECT_EQ(nav->topViewController(), editor) << "the editor stays open";
    EXPECT_EQ(editor->textView->text(), "晚上发你") << "what was typed is kept";
    EXPECT_EQ(opener->saved, 0);
    EXPECT_EQ(replies().size(), 1u);
  }
  // Sendable again, and a comment the server takes closes the editor.
  server.clearScripts();
  tapSend();
  answered();
  advance(WriteCommentViewController::kCloseDelay);
  EXPECT_EQ(opener->saved, 1);
  EXPECT_EQ(nav->topViewController(), root);
}

}  // namespace comment_editor_screen_test
}  // namespace nimbra::test
