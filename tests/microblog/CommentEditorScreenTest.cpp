// The comment editor on a 320 x 568 window against the demo server: one
// comment per send, whatever the user taps while "Save success" shows, and
// a comment the server refuses said in words with the text kept.
#include <gtest/gtest.h>

#include <functional>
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
#include "tests/support/NetTestUtil.h"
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

// The micro-blog comment's row of the architecture's table of places and
// failures: a comment the server refuses, answers with an error status,
// cuts short, does not answer in the settings' time, or that no network
// reaches, is told in words (the server's when it sent some) and the text
// stays in the editor, which stays open; sending again sends it once.
TEST_F(CommentEditorScreenTest, ACommentTheServerRefusesIsSaidInWordsAndTheTextStays) {
  struct Case {
    const char* name;
    std::function<void()> script;
    std::string words;  // what the alert says, whole
  };
  // The comment's post answered so; the page's other operations (the
  // look at the entry that follows a lost answer) as the demo answers.
  auto answer = [this](server::Reply reply) {
    return [this, reply] {
      server.on("BlogOperation.jsp", [this, reply](const server::Request& r) {
        return r.paramOr("operation") == "saveBlogReply" ? reply : server.demo().handle(r);
      });
    };
  };
  const std::string mayHaveKept = " " + platform::localizedString("MayHaveKept");
  server::Reply cut = server::Reply::json(Value{{"status", "1"}});
  cut.failure = server::Reply::Failure::CloseConnection;
  const std::string port = data().settings().serverPort();
  const std::vector<Case> cases = {
      {"status 0", answer(server::Reply::json(Value{{"status", "0"}})), platform::localizedString("Comment refused")},
      {"status 0 as a number", answer(server::Reply::json(Value{{"status", 0}})),
       platform::localizedString("Comment refused")},
      {"status 0 with the server's words", answer(server::Reply::json(Value{{"status", "0"}, {"msg", "评论已关闭"}})),
       platform::localizedString("Comment refused") + " 评论已关闭"},
      {"an HTTP error", answer(server::Reply::text("<html>busy</html>", "text/html", 500)),
       platform::localizedString("FailureServerStatus")},
      {"no network", [this] { data().settings().setServerPort(std::to_string(nettest::closedPort())); },
       platform::localizedString("CheckConnection")},
      // No answer that says whether the server kept it: the server may
      // have (it did not, here), and the next send looks first.
      {"the reply cut", answer(cut), platform::localizedString("FailureBadReply") + mayHaveKept},
      {"no answer in the settings' time",
       [this, late = answer([] {
          server::Reply late = server::Reply::json(Value{{"status", "1"}});
          late.delay = 5;  // long after that second: it lands nowhere
          return late;
        }())] {
         data().settings().setServerTimeOut("1");
         late();
       },
       platform::localizedString("FailureTimedOut") + mayHaveKept},
  };
  type("晚上发你");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearScripts();
    c.script();
    server.clearLog();
    tapSend();
    answered();
    platform::MainLoop::shared().drainMain();
    const auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "the failure is told";
    EXPECT_EQ(alerts[0]->message, c.words);
    alerts[0]->dismissWithClickedButtonIndex(0, false);
    advance(WriteCommentViewController::kCloseDelay);
    EXPECT_EQ(nav->topViewController(), editor) << "the editor stays open";
    EXPECT_EQ(editor->textView->text(), "晚上发你") << "what was typed is kept";
    EXPECT_EQ(opener->saved, 0);
    EXPECT_LE(replies().size(), 1u) << "sent once";
    data().settings().setServerTimeOut("60");
    data().settings().setServerPort(port);
    settle();
  }
  // Sendable again, and a comment the server takes closes the editor: one
  // comment.
  server.clearScripts();
  server.clearLog();
  tapSend();
  answered();
  advance(WriteCommentViewController::kCloseDelay);
  EXPECT_EQ(replies().size(), 1u);
  EXPECT_EQ(opener->saved, 1);
  EXPECT_EQ(nav->topViewController(), root);
}

}  // namespace comment_editor_screen_test
}  // namespace nimbra::test
