// A write the server kept whose answer was lost on the way back, sent
// again by the user as he would: the schedule form's save pressed again,
// the micro-blog editor's confirm, the comment editor's send, and an
// approval's opinion sent again by pressing the same operation (批准) after
// dismissing the alert, or by the alert's "Try again". The answer is lost
// in the two ways a user meets: the reply cut after the server stored the
// write, or an answer that comes later than the settings' time-out; and
// the server either keeps the client's key of a write (the demo server) or
// keeps none (the OA server). Each time the screen says the server may
// have kept it (never that it failed outright), the second send leaves the
// write on the server once, and the screen says it is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/comments/WriteCommentViewController.h"
#include "microblog/editor/EntryEditor.h"
#include "microblog/editor/NewBlogViewController.h"
#include "microblog/entries/models/EntryActions.h"
#include "microblog/models/Background.h"
#include "microblog/models/Records.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextField.h"
#include "schedule/ScheduleNewForm.h"
#include "schedule/ScheduleNewView.h"
#include "server/DemoMicroBlog.h"
#include "server/DemoMicroBlogTimeline.h"
#include "server/DemoSchedule.h"
#include "server/DemoWorkflowForms.h"
#include "server/ServerTypes.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/MyNavBar.h"
#include "workflow/opinions/HandleProcessViewController.h"

namespace nimbra::test {
namespace {

using platform::Value;

enum class Write { ScheduleEntry, BlogEntry, BlogComment, OpinionByOperation, OpinionByTryAgain };
enum class Lost { CutAfterStore, LaterThanTimeOut };
// The demo server stores a write's key once; the OA server takes no such
// field (it stands in for it here by dropping the key before the demo
// server reads the request), and the write must still be there once.
enum class Keys { Kept, Ignored };

const char* nameOf(Write write) {
  switch (write) {
    case Write::ScheduleEntry: return "ScheduleEntry";
    case Write::BlogEntry: return "BlogEntry";
    case Write::BlogComment: return "BlogComment";
    case Write::OpinionByOperation: return "OpinionByTheOperation";
    case Write::OpinionByTryAgain: return "OpinionByTryAgain";
  }
  return "?";
}
const char* nameOf(Lost lost) { return lost == Lost::CutAfterStore ? "ReplyCutAfterTheStore" : "AnswerLaterThanTheTimeOut"; }
const char* nameOf(Keys keys) { return keys == Keys::Kept ? "ServerKeepsKeys" : "ServerKeepsNoKeys"; }

std::string tr(const std::string& key) { return platform::localizedString(key); }

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class ReloadCounter : public ScheduleFormHost {
 public:
  void loadData() override { ++loads; }
  int loads = 0;
};

class EditorOpener : public microblog::EntryEditorHost, public microblog::WriteCommentDelegate {
 public:
  void entrySaved() override { ++saved; }
  void writeCommentSuccess() override { ++saved; }
  int saved = 0;
};

// One write of the table: how the user opens its screen and writes, what
// request stores it, how he sends it (again), and how many times the
// server holds it.
struct Place {
  std::function<bool(const RecordedRequest&)> stores;
  std::function<void()> open;
  std::function<void()> send;
  // Until the screen has said how the first send ended.
  std::function<bool()> ended;
  std::function<void()> sendAgain;
  std::function<size_t()> held;
  // What the screen says after the lost answer: the server may have it.
  std::string lostWords = tr("MayHaveKept");
  // What the screen says once the second send went through.
  std::vector<std::string> doneWords;
};

class SentAgain : public workflowtest::ProcessFixture,
                  public ::testing::WithParamInterface<std::tuple<Write, Lost, Keys>> {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    if (HasFatalFailure()) return;
    data().login().setResultServerCurrentId("1");  // the demo user, as the centre's load sets it
    platform::Banner::hideAll();
  }
  void TearDown() override {
    for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    platform::Banner::hideAll();
    schedule_.reset();
    blogEditor_.reset();
    commentEditor_.reset();
    nav_.reset();
    ProcessFixture::TearDown();
  }

  // The window as the user sees it, for a look at the words (once per
  // write: its reply cut, on the server that keeps keys).
  void look(const std::string& stage) {
    if (std::get<1>(GetParam()) != Lost::CutAfterStore || std::get<2>(GetParam()) != Keys::Kept) return;
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string name = std::string("sent-again-") + nameOf(std::get<0>(GetParam())) + "-" + stage + ".png";
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name), 2));
  }

  static void pump(double seconds = 0.1) {
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
  }

  // Every word the screens show now: the banners, the alerts up, and the
  // progress windows' labels anywhere on the window.
  std::string shownWords() const {
    std::string out;
    for (const auto& banner : platform::Banner::visibleBanners())
      out += banner->title() + "\n" + banner->subtitle() + "\n";
    for (const auto& alert : platform::AlertView::visibleAlerts()) out += alert->title + "\n" + alert->message + "\n";
    std::function<void(const platform::View::Ptr&)> walk = [&](const platform::View::Ptr& view) {
      if (auto hud = std::dynamic_pointer_cast<platform::ProgressHUD>(view); hud && hud->isShowing())
        out += hud->labelText + "\n" + hud->detailsLabelText + "\n";
      for (const auto& child : view->subviews()) walk(child);
    };
    walk(window);
    return out;
  }

  // The server's pages as the row's server answers them: the demo
  // server's, with the write's key dropped first when the server keeps
  // none, and the answer to the store cut when `cut` picks it.
  void answerAs(const std::function<bool(const RecordedRequest&)>& cut) {
    const bool keys = std::get<2>(GetParam()) == Keys::Kept;
    if (keys && !cut) return server.clearScripts();
    auto answer = [this, keys, cut](const RecordedRequest& r) {
      RecordedRequest read = r;
      if (!keys)
        for (server::Pairs* pairs : {&read.query, &read.form})
          std::erase_if(*pairs, [](const auto& pair) { return pair.first == "writekey"; });
      server::Reply reply = server.demo().handle(read);
      if (cut && cut(r)) reply.failure = server::Reply::Failure::CloseConnection;
      return reply;
    };
    server.on("client.do", answer);
    server.on("BlogOperation.jsp", answer);
  }
  // The second send stored nothing twice only if the first was stored:
  // the ending makes sure the server has it before the answer is lost.
  void loseTheAnswer(const std::function<bool(const RecordedRequest&)>& stores) {
    if (std::get<1>(GetParam()) == Lost::CutAfterStore) {
      answerAs(stores);
    } else {
      // The server stores it, then holds the answer past the time-out.
      answerAs(nullptr);
      data().settings().setServerTimeOut("1");
      server.holdWhere(stores);
    }
  }
  // The network is well again; a late answer went to a call that was over.
  void heal() {
    answerAs(nullptr);
    server.releaseHeld();
    data().settings().setServerTimeOut("60");
    settle();
  }

  Place schedulePlace() {
    Place p;
    const std::string title = "季度预算评审";
    p.stores = [](const RecordedRequest& r) {
      return r.page() == "client.do" && r.paramOr("method") == "postjson" && r.paramOr("operation") == "create";
    };
    p.open = [this] {
      auto form = std::dynamic_pointer_cast<ScheduleNewView>(makeScheduleNewForm());
      ASSERT_TRUE(form);
      ScheduleData entry;
      entry.startdate = "2026-03-02 09:00:00";
      entry.enddate = "2026-03-02 11:00:00";
      entry.touser = "1";
      entry.canedit = "1";
      entry.canfinish = "0";
      form->setScheduleData(entry);
      form->setModuleInfoDictionary(ModuleAddress::fromDictionary(Value{{"module", "4"}, {"scope", "5"}}));
      form->setFunctionDelegate(reloads_);
      form->view()->setFrame(platform::Rect(0, 20, 320, 548));
      window->addSubview(form->view());
      schedule_ = form;
    };
    auto tapSave = [this, title] {
      schedule_->titleField()->setText(title);
      schedule_->formNoteFieldView()->setText("带上三月的数字");
      std::dynamic_pointer_cast<platform::Button>(schedule_->tagged(ScheduleNewView::kSaveTag))->simulateTap();
    };
    p.send = tapSave;
    p.sendAgain = [tapSave] {
      for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
      tapSave();
    };
    p.ended = [] { return !platform::AlertView::visibleAlerts().empty(); };
    p.held = [this, title] {
      const auto all = server::scheduleEntries(server.demo());
      return static_cast<size_t>(
          std::count_if(all.begin(), all.end(), [&](const Value& row) { return platform::stringOf(row, "title") == title; }));
    };
    p.doneWords = {tr("Save success"), tr("AlreadyKept")};
    return p;
  }

  void openNavigation() {
    nav_ = platform::NavigationController::withRoot(std::make_shared<platform::ViewController>());
    nav_->setNavigationBarHidden(true);
    window->setRootViewController(nav_);
    pump(0);
  }

  Place blogEntryPlace() {
    Place p;
    const std::string text = "上午把季度预算表交给了财务";
    p.stores = [](const RecordedRequest& r) {
      return r.page() == "BlogOperation.jsp" && r.paramOr("operation") == "saveBlog";
    };
    p.open = [this] {
      openNavigation();
      blogEditor_ = std::dynamic_pointer_cast<microblog::NewBlogViewController>(
          microblog::openEntryEditor(nav_, microblog::EntryKind::New, {}, opener_));
      ASSERT_TRUE(blogEditor_);
      pump(0.5);
    };
    p.send = [this, text] {
      blogEditor_->textView()->setText(text);
      blogEditor_->barClick(MyNavBar::kRightTag);
    };
    p.sendAgain = [this] {
      for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
      blogEditor_->barClick(MyNavBar::kRightTag);
    };
    p.ended = [this] { return !blogEditor_->draft().isSaving(); };
    p.held = [this, text] {
      size_t count = 0;
      for (const Value& entry : server::microBlogEntriesOf(server.demo(), "1"))
        if (entry.contains("contents") && entry["contents"].is_object())
          count += occurrences(platform::stringOf(entry["contents"], "htmlstr"), text);
      return count;
    };
    p.doneWords = {tr("Save success"), tr("AlreadyKept")};
    return p;
  }

  Place commentPlace() {
    Place p;
    const std::string text = "预算表我也看过了，没有问题";
    p.stores = [](const RecordedRequest& r) {
      return r.page() == "BlogOperation.jsp" && r.paramOr("operation") == "saveBlogReply";
    };
    p.open = [this] {
      openNavigation();
      // 李四's entry of today, as the demo lists it.
      microblog::Status entry;
      for (const Value& listed : server::microBlogEntries(server.demo()))
        if (platform::stringOf(listed, "id") == "3001") entry = microblog::Status::initWithDict(listed);
      ASSERT_EQ(entry.Id, "3001");
      commentEditor_ = std::make_shared<microblog::WriteCommentViewController>(
          microblog::EntryActions::commentOn(entry, false), opener_);
      nav_->pushViewController(commentEditor_, false);
      pump(0);
    };
    p.send = [this, text] {
      commentEditor_->textView->setText(text);
      commentEditor_->textViewDidChange(*commentEditor_->textView);
      commentEditor_->naviButtonClick(microblog::WriteCommentViewController::kSendTag);
    };
    p.sendAgain = [this] {
      for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
      commentEditor_->naviButtonClick(microblog::WriteCommentViewController::kSendTag);
    };
    p.ended = [] { return !platform::AlertView::visibleAlerts().empty(); };
    p.held = [this, text] {
      size_t count = 0;
      for (const Value& entry : server::microBlogEntriesOf(server.demo(), "2"))
        if (platform::stringOf(entry, "id") == "3001")
          for (const Value& reply : entry["replyVoArray"])
            if (platform::stringOf(reply, "userid") == "1" && platform::stringOf(reply, "content") == text) ++count;
      return count;
    };
    p.doneWords = {tr("Save success"), tr("AlreadyKept")};
    return p;
  }

  Place opinionPlace(bool byTryAgain) {
    Place p;
    const std::string opinion = "同意，按季度预算执行";
    p.stores = [](const RecordedRequest& r) { return r.paramOr("method") == "submitwf"; };
    p.open = [this, opinion] {
      process_ = open(addressOf("5034"));
      ASSERT_TRUE(process_);
      ASSERT_TRUE(waitLoaded(process_));
      pump();
      process_->handleProcessVC();
      pump();
      ASSERT_TRUE(process_->handleVC);
      process_->handleVC->detailView->setText(opinion);
      storedBefore_ = opinions().size();
    };
    p.send = [this] { driver.tap(process_->handleVC->submitView->buttons[0]); };  // 批准
    p.ended = [] {
      auto top = platform::AlertView::topAlert();
      return top && top->numberOfButtons() == 2;
    };
    p.sendAgain = [this, byTryAgain] {
      auto alert = platform::AlertView::topAlert();
      ASSERT_TRUE(alert);
      if (byTryAgain) {
        alert->pressButton(1);
        return;
      }
      // The alert dismissed; the same operation pressed again.
      alert->pressButton(alert->cancelButtonIndex());
      pump();
      ASSERT_TRUE(process_->handleVC);
      driver.tap(process_->handleVC->submitView->buttons[0]);
    };
    p.held = [this, opinion] {
      size_t count = 0;
      const auto stored = opinions();
      for (size_t i = 0; i + storedBefore_ < stored.size(); ++i)
        if (platform::stringOf(stored[i], "remark") == opinion) ++count;
      return count;
    };
    p.lostWords = tr("FormMayHaveKept");
    p.doneWords = {tr("Process success")};
    return p;
  }
  std::vector<Value> opinions() {
    auto submissions = server::workflowSubmissions(server.demo());
    return submissions ? submissions->opinions(data().login().resultServerSessionKey(), "5034") : std::vector<Value>{};
  }

  Place placeOf(Write write) {
    switch (write) {
      case Write::ScheduleEntry: return schedulePlace();
      case Write::BlogEntry: return blogEntryPlace();
      case Write::BlogComment: return commentPlace();
      case Write::OpinionByOperation: return opinionPlace(false);
      case Write::OpinionByTryAgain: return opinionPlace(true);
    }
    return {};
  }
  // Until the send has ended on the screen and nothing is out.
  bool waitEnded(const Place& place) {
    return waitFor([&] {
      pump();
      return place.ended() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0;
    });
  }

  std::shared_ptr<ReloadCounter> reloads_ = std::make_shared<ReloadCounter>();
  std::shared_ptr<EditorOpener> opener_ = std::make_shared<EditorOpener>();
  std::shared_ptr<ScheduleNewView> schedule_;
  std::shared_ptr<platform::NavigationController> nav_;
  std::shared_ptr<microblog::NewBlogViewController> blogEditor_;
  std::shared_ptr<microblog::WriteCommentViewController> commentEditor_;
  std::shared_ptr<Screen> process_;
  size_t storedBefore_ = 0;
};

TEST_P(SentAgain, TheServerHoldsTheWriteOnceAndTheScreenSaysSo) {
  Place place = placeOf(std::get<0>(GetParam()));
  ASSERT_NO_FATAL_FAILURE(place.open());
  loseTheAnswer(place.stores);
  place.send();
  ASSERT_TRUE(waitEnded(place)) << shownWords();
  ASSERT_EQ(place.held(), 1u) << "the server did not keep the first send";
  const std::string afterLoss = shownWords();
  EXPECT_NE(afterLoss.find(place.lostWords), std::string::npos)
      << "the screen must say the server may have kept it; it says:\n" << afterLoss;
  for (const char* failed : {"Save failure", "Process failure"})
    EXPECT_EQ(afterLoss.find(tr(failed)), std::string::npos) << "said to have failed outright:\n" << afterLoss;
  look("lost");

  heal();
  place.sendAgain();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(waitFor([&] {
    pump();
    const std::string words = shownWords();
    return std::all_of(place.doneWords.begin(), place.doneWords.end(),
                       [&](const std::string& w) { return words.find(w) != std::string::npos; });
  })) << "the screen never said it is done; it says:\n" << shownWords();
  look("done");
  EXPECT_TRUE(waitFor([] {
    pump();
    return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0;
  }));
  EXPECT_EQ(place.held(), 1u) << "sent again, it is on the server twice";
}

INSTANTIATE_TEST_SUITE_P(
    EveryRepeatableWrite, SentAgain,
    ::testing::Combine(::testing::Values(Write::ScheduleEntry, Write::BlogEntry, Write::BlogComment,
                                         Write::OpinionByOperation, Write::OpinionByTryAgain),
                       ::testing::Values(Lost::CutAfterStore, Lost::LaterThanTimeOut),
                       ::testing::Values(Keys::Kept, Keys::Ignored)),
    [](const ::testing::TestParamInfo<std::tuple<Write, Lost, Keys>>& info) {
      return std::string(nameOf(std::get<0>(info.param))) + "_" + nameOf(std::get<1>(info.param)) + "_" +
             nameOf(std::get<2>(info.param));
    });

}  // namespace
}  // namespace nimbra::test
