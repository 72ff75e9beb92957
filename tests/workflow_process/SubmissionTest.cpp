// The form's operations on the process screen, against the demo server:
// the bar built once from the first load, the "More" list, what a press
// hands the form, and how the screen takes the form's answer to a
// submission (success closes it and may open a follow-up request; a
// failure keeps it with the opinion).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/ServerCall.h"
#include "home/services/Handwriting.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "server/DemoWorkflowForms.h"
#include "server/ServerTypes.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestEnvironment.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/opinions/OpinionAttachments.h"
#include "workflow/parts/BinaryValue.h"

namespace workflowtest {
namespace {

using platform::Value;

// Drives the process screen from a button press to the server's stored opinion and back. Each test
// opens a form by its number, waits for the load, then taps operations and looks at four traces:
// the scripts the screen ran in the form's page, the alerts shown, the requests the demo server
// received and the fixture's event log. A press first hands the opinion to the page with
// setSign2Form and then runs the operation's callback; the page itself submits, and its answer
// decides whether the screen closes. These traces accumulate, so tests clear or count them just
// before the step they measure.
class SubmissionTest : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    platform::LocationSimulator::setServicesEnabled(false);
  }
  // Searching backwards from position 0 can only match at the start, so this counts calls by
  // function name whatever their arguments are.
  static size_t countOf(const std::vector<std::string>& scripts, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(scripts.begin(), scripts.end(),
                                             [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }
  // Needs the whole message to be equal, and looks through the alerts shown so far, so a true
  // result does not mean the alert is still up.
  static bool shown(const std::string& message) {
    const auto all = platform::AlertView::shownMessages();
    return std::find(all.begin(), all.end(), message) != all.end();
  }
  // Until the page that a press submitted has come back and been read.
  bool waitSubmitted(const std::shared_ptr<Screen>& screen) {
    return nimbra::test::waitFor([&] {
      advance(0.1);
      // The request must have been seen first: pending() is also 0 before the submission has left,
      // and the wait would end too early. A screen without its menuVC has no page left to load, so
      // that counts as finished.
      return !server.requestsTo("client.do", "submitwf").empty() && nimbra::ServerCall::shared().pending() == 0 &&
             (!screen->menuVC || !screen->menuVC->menuWebView->isLoading());
    });
  }
};

// The bar is built on the first load alone, with itemIsLoaded as the marker that it was done.
TEST_F(SubmissionTest, FourOperationsMakeABarThatLaterLoadsKeep) {
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  EXPECT_EQ(screen->model.markers.itemIsLoaded, "itemIsLoaded");
  ASSERT_EQ(screen->operationButtons.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Buttons stand 80 apart, at 0, 80, 160 and 240.
    EXPECT_EQ(screen->operationButtons[i]->frame().origin.x, 80.0 * static_cast<double>(i));
    EXPECT_EQ(screen->operationButtons[i]->superview(), screen->toolBarView);
  }
  EXPECT_FALSE(screen->menuVC->editBtn->isHidden()) << "the pen shows";
  const size_t inStrip = screen->toolBarView->subviews().size();

  // A later load reads the operations again but builds nothing.
  screen->menuVC->menuWebView->setScriptAnswer("getOperationList();",
                                               R"j({"operations":[{"type":"0","name":"x","callback":"y()"}]})j");
  screen->menuVC->menuWebView->reload();
  ASSERT_TRUE(waitLoaded(screen));
  advance();
  // Two copies part ways here: the answers hold the new list of 1, while operationArr stays at the
  // 4 the buttons were made from. Were operationArr replaced too, the last three buttons would
  // have no operation behind them.
  EXPECT_EQ(screen->model.answers.operationDict["operations"].size(), 1u);
  EXPECT_EQ(screen->toolBarView->subviews().size(), inStrip);
  EXPECT_EQ(screen->model.operationArr.size(), 4u) << "presses keep the bar's operations";
}

TEST_F(SubmissionTest, AnUnparsableFirstListLeavesTheBarEmptyForGood) {
  auto screen = open(addressOf("5034"));
  // Set before waiting, so that the very first load reads the broken list.
  screen->menuVC->menuWebView->setScriptAnswer("getOperationList();", "{broken");
  ASSERT_TRUE(waitLoaded(screen));
  advance();
  // The marker is set although nothing could be parsed, which is why the valid list of the second
  // load below builds no buttons either.
  EXPECT_EQ(screen->model.markers.itemIsLoaded, "itemIsLoaded");
  EXPECT_TRUE(screen->operationButtons.empty());
  screen->menuVC->menuWebView->setScriptAnswer("getOperationList();",
                                               R"j({"operations":[{"type":"0","name":"x","callback":"y()"}]})j");
  screen->menuVC->menuWebView->reload();
  ASSERT_TRUE(waitLoaded(screen));
  advance();
  EXPECT_TRUE(screen->operationButtons.empty());
  EXPECT_TRUE(screen->toolBarView->subviews().empty());
}

// "More" is the fourth button. Both opening and closing its list hand the opinion to the form, but
// choosing a row runs just that row's callback.
TEST_F(SubmissionTest, MoreOpensAndClosesItsListHandingTheOpinionOverEachTime) {
  auto screen = open(addressOf("5030"));
  ASSERT_TRUE(waitLoaded(screen));
  advance();
  ASSERT_EQ(screen->operationButtons.size(), 4u);
  auto more = screen->operationButtons[3];
  EXPECT_EQ(more->tag(), 3);
  // Drops the scripts of the load, so the counts below start at the first tap.
  screen->menuVC->menuWebView->clearScriptLog();

  driver.tap(more);
  ASSERT_TRUE(screen->more->flag);
  ASSERT_TRUE(screen->more->isCovered);
  ASSERT_TRUE(screen->more->coverView && screen->more->coverView->superview() == screen->view());
  ASSERT_TRUE(screen->more->table);
  EXPECT_EQ(screen->more->table->numberOfRows(0), 2);
  // On the cover, right above the "More" button, every row within reach.
  EXPECT_EQ(screen->more->table->frame(),
            platform::Rect(320 - 129, screen->more->coverView->bounds().height() - 80, 109, 80));
  auto cell = screen->more->table->cellForRow(platform::IndexPath(0, 0));
  ASSERT_TRUE(cell);
  auto label = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(100));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "传阅");
  auto scripts = this->scripts(screen);
  EXPECT_EQ(countOf(scripts, "setSign2Form("), 1u);
  EXPECT_EQ(countOf(scripts, "submitResult();"), 1u);
  EXPECT_EQ(countOf(scripts, "doSubmit("), 0u) << "no operation ran";

  driver.tap(more);
  EXPECT_FALSE(screen->more->flag);
  EXPECT_EQ(screen->more->coverView->superview(), nullptr);
  scripts = this->scripts(screen);
  // The count goes from 1 to 2 because the log was not cleared between the taps: the closing tap
  // handed over as well.
  EXPECT_EQ(countOf(scripts, "setSign2Form("), 2u);

  // Open once more and choose "会签" with a finger: its callback, no
  // second hand-over.
  driver.tap(more);
  // Cleared after the third tap, whose own hand-over would otherwise come first and hide that the
  // row's callback runs alone.
  screen->menuVC->menuWebView->clearScriptLog();
  driver.tap(screen->more->table->cellForRow(platform::IndexPath(1, 0)));
  scripts = this->scripts(screen);
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(scripts[0], "doSubmit('countersign');");
  EXPECT_EQ(countOf(scripts, "setSign2Form("), 0u);
  EXPECT_FALSE(screen->more->flag);
  EXPECT_FALSE(screen->loadingView->isHidden()) << "the page submits";
  EXPECT_EQ(screen->loadingLabel->text(), platform::localizedString("Processing date"));
  ASSERT_TRUE(waitSubmitted(screen));
  const auto posted = server.requestsTo("client.do", "submitwf");
  ASSERT_EQ(posted.size(), 1u);
  // The operation's name travels from the callback's argument through the page into the posted
  // form.
  EXPECT_EQ(posted[0].paramOr("operation"), "countersign");
  EXPECT_EQ(posted[0].paramOr("remark"), "") << "the panel never opened";
}

// The check is the page's own: the callback does run, and the page answers with the message
// instead of posting.
TEST_F(SubmissionTest, ARequiredOpinionMissingIsToldAndNothingIsSubmitted) {
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  screen->menuVC->menuWebView->clearScriptLog();
  driver.tap(screen->operationButtons[0]);
  advance();
  EXPECT_TRUE(shown("请填写签字意见"));
  const auto scripts = this->scripts(screen);
  // Exactly two scripts in this order. The form must hold the opinion before doSubmit reads it;
  // the other way round it would judge and send what it held before.
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], "setSign2Form('','','',null,'');");
  EXPECT_EQ(scripts[1], "doSubmit('approve');");
  EXPECT_TRUE(server.requestsTo("client.do", "submitwf").empty());
  EXPECT_TRUE(platform::isInVisibleWindow(screen->view().get()));
  // Its OK leads to where the opinion is written, the caret in it.
  auto said = platform::AlertView::topAlert();
  ASSERT_TRUE(said);
  // The OK button does more than close the alert, it also presents the opinion panel, so the test
  // lets a second pass before looking for the panel and its focus.
  said->pressButton(0);
  advance(1);
  ASSERT_TRUE(screen->handleVC);
  EXPECT_EQ(screen->presentedViewController(), screen->handleVC);
  EXPECT_TRUE(screen->handleVC->detailView->isFirstResponder());
}

// The answer's fields are split at colons: success, the form, the operation and, if there is a
// fourth, the next request's number.
TEST_F(SubmissionTest, AFollowUpTakesModuleAndScopeWholeFromTheFormAddress) {
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  // Loading already caused a list refresh; clearing makes the count of 1 below belong to the
  // closing screen.
  log.clear();
  // The two-digit scope shows that a value is read up to the next ampersand: 12 must not become 1.
  // The address also carries detailid 5034, which the follow-up must not take over.
  screen->menuVC->webURL = server.url("client.do?method=getpage&module=7&scope=12&detailid=5034");
  screen->showSubmissionResult("true:5034:approve:42");
  EXPECT_EQ(screen->view()->superview(), nullptr) << "the screen went back";
  EXPECT_EQ(log.count("refreshListByWeb"), 1u);
  // The screen refers to its follow-up weakly, so the lock succeeds only while something else
  // keeps the new screen alive.
  auto next = screen->followUp.lock();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->model.address().module, "7");
  EXPECT_EQ(next->model.address().scope, "12");
  // The number is the answer's fourth field, 42. Module and scope come from the form's address,
  // and since that names no group, none is set.
  EXPECT_EQ(next->model.address().detail, "42");
  EXPECT_FALSE(next->model.address().group.has_value());
  auto appWindow = platform::Application::shared().delegate() ? platform::Application::shared().delegate()->window()
                                                              : nullptr;
  // The follow-up is placed on the application's window; the fixture's window stands in when there
  // is no delegate or it has none.
  EXPECT_EQ(next->view()->superview(), appWindow ? appWindow : window);
  EXPECT_TRUE(shown(platform::localizedString("Process success")));
  EXPECT_FALSE(platform::UserDefaults::standardUserDefaults().stringForKey("style").has_value())
      << "a follow-up sets no style";
  EXPECT_EQ(next->model.webURL(), "");
  next->goMainView();

  // Three fields: no follow-up.
  auto other = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(other));
  // A fourth field is what asks for a follow-up. Without it the screen still closes, but nothing
  // new opens.
  other->showSubmissionResult("true:5034:approve");
  EXPECT_EQ(other->followUp.lock(), nullptr);
  EXPECT_EQ(other->view()->superview(), nullptr);
}

// Here the server answers and the page reports the refusal, so this is the page's failure path and
// not that of a lost request.
TEST_F(SubmissionTest, AFailedSubmissionKeepsTheScreenWithItsOpinion) {
  auto screen = open(addressOf("5029"));
  ASSERT_TRUE(waitLoaded(screen));
  ASSERT_EQ(screen->operationButtons.size(), 2u);
  screen->handleProcessVC();
  advance();
  auto panel = screen->handleVC;
  ASSERT_TRUE(panel);
  panel->detailView->setText("再议");
  // Put straight into the model, without the upload steps, to show that attachments are posted and
  // survive the refusal just as the text does.
  screen->model.imageStr = "nimbra:upload:k1;a.png";
  log.clear();
  driver.tap(panel->submitView->buttons[1]);  // 退回: the server refuses, saying why
  ASSERT_TRUE(waitSubmitted(screen));
  advance();
  // The alert joins the general failure text and the server's reason with a line break.
  EXPECT_TRUE(shown(platform::localizedString("Process failure") + "\n本流程正由他人办理，暂不能退回"))
      << ::testing::PrintToString(platform::AlertView::shownMessages());
  EXPECT_TRUE(platform::isInVisibleWindow(screen->view().get())) << "the screen stays";
  EXPECT_EQ(screen->handleVC, panel);
  EXPECT_EQ(panel->opinionText(), "再议");
  EXPECT_EQ(screen->model.imageStr, "nimbra:upload:k1;a.png");
  EXPECT_TRUE(screen->loadingView->isHidden()) << "the overlay went";
  EXPECT_GE(log.count("hideLoadingView"), 1u);
  // The log was cleared before the press, so this one refresh comes with the page loaded as the
  // answer; a closing screen would have added another.
  EXPECT_EQ(log.count("refreshListByWeb"), 1u) << "only the load's own";
  const auto posted = server.requestsTo("client.do", "submitwf");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].paramOr("remark"), "再议");
  EXPECT_EQ(posted[0].paramOr("uploads"), "nimbra:upload:k1;a.png");
  auto submissions = nimbra::server::workflowSubmissions(server.demo());
  ASSERT_TRUE(submissions);
  // A refused submission must leave nothing stored under this session and form.
  EXPECT_TRUE(submissions->opinions(data().login().resultServerSessionKey(), "5029").empty());
}

// The opinion and signature's row of the architecture's table of places
// and failures: a submission the server refuses in its error envelope, or
// that gets no answer (the reply cut after the server took it, no answer
// in the time the settings allow, the server down, an error page) keeps
// the screen with the form, the opinion and the handwritten signature, and
// says why; "Try again" sends it once more, and the server has it once.
// (The form's own refusal, "submitResult" "false:…", is the next test's.)
TEST_F(SubmissionTest, ASubmissionWithoutAnAnswerKeepsEverythingAndTryAgainSendsItOnce) {
  // The faults differ in what the server has when the app gives up. With CutAfterTaken it has
  // already stored the opinion, so the second try must not store it again; with ServerDown it has
  // not even seen the request.
  enum class Fault { Refused, CutAfterTaken, TimedOut, ServerDown, ServerError };
  struct Case {
    const char* what;
    Fault fault;
  };
  const Case cases[] = {
      {"the server refuses it", Fault::Refused},
      {"the reply cut after the server took it", Fault::CutAfterTaken},
      {"no answer in the settings' time", Fault::TimedOut},
      {"the server down", Fault::ServerDown},
      {"an HTTP 500 error page", Fault::ServerError},
  };
  // Every request goes through a relay, so that the server can be made
  // unreachable while it keeps running.
  nimbra::test::TcpProxy relay(server.port());
  // Must come before a screen is opened, so that the form and its submission both use the relay's
  // port.
  data().settings().setServerPort(std::to_string(relay.port()));
  auto submissions = nimbra::server::workflowSubmissions(server.demo());
  ASSERT_TRUE(submissions);
  const std::string session = data().login().resultServerSessionKey();
  const std::string opinion = "再议：预算超出";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one server and one form, and each leaves one opinion behind, so what counts
    // is the growth by one and not the total.
    const size_t storedBefore = submissions->opinions(session, "5034").size();
    auto screen = open(addressOf("5034"));
    ASSERT_TRUE(waitLoaded(screen));
    advance();
    const std::string formAddress = screen->menuVC->menuWebView->currentURL();
    screen->handleProcessVC();
    advance();
    auto panel = screen->handleVC;
    ASSERT_TRUE(panel);
    panel->detailView->setText(opinion);
    // The handwritten signature, as the palette answers the panel.
    platform::NotificationCenter::defaultCenter().post(
        nimbra::services::notification::kProcessPaletteView, nullptr,
        Value{{"uploadkey", "H1"},
              {"handImage", nimbra::workflow::binaryValue(platform::Image::withColor(platform::Color::black(),
                                                                                     platform::Size(60, 20))
                                                              ->pngData())}});
    ASSERT_TRUE(panel->attachments->handWrittenView);
    // Cleared after the load, so the requests counted at the end are this case's two tries.
    server.clearLog();
    switch (c.fault) {
      case Fault::Refused:
        server.onMethod("submitwf", [](const nimbra::server::Request&) {
          return nimbra::server::Reply::error("流程正在归档，请稍后提交", "201");
        });
        break;
      case Fault::CutAfterTaken:
        server.onMethod("submitwf", [this](const nimbra::server::Request& r) {
          // The request is really handled, and so stored, before the connection closes; the app
          // sees a failure although the server succeeded.
          nimbra::server::Reply reply = server.demo().handle(r);
          reply.failure = nimbra::server::Reply::Failure::CloseConnection;
          return reply;
        });
        break;
      case Fault::TimedOut:
        // The short limit makes the app give up while the server holds the request; both are
        // undone before the retry.
        data().settings().setServerTimeOut("1");
        server.holdMethod("submitwf");
        break;
      case Fault::ServerDown:
        relay.cut();
        relay.refuse();
        break;
      case Fault::ServerError:
        server.onMethod("submitwf", [](const nimbra::server::Request&) {
          return nimbra::server::Reply::text("<html><body><h1>500 Internal Server Error</h1></body></html>",
                                             "text/html; charset=utf-8", 500);
        });
        break;
    }
    // Shown alerts stay in the list across cases, so successes are compared with the count before
    // the press.
    const auto successes = [] {
      const auto all = platform::AlertView::shownMessages();
      return std::count(all.begin(), all.end(), platform::localizedString("Process success"));
    };
    const auto successesBefore = successes();
    driver.tap(panel->submitView->buttons[0]);  // 批准
    auto told = [] {
      auto top = platform::AlertView::topAlert();
      // Having two buttons tells the retry offer from a plain one-button message.
      return top && top->numberOfButtons() == 2 ? top : nullptr;
    };
    ASSERT_TRUE(nimbra::test::waitFor([&] {
      advance(0.1);
      return told() != nullptr;
    })) << "nothing said; alerts: " << ::testing::PrintToString(platform::AlertView::shownMessages());
    auto alert = told();
    EXPECT_FALSE(alert->message.empty()) << "it says why";
    if (c.fault == Fault::Refused) {
      EXPECT_NE(alert->message.find("流程正在归档，请稍后提交"), std::string::npos) << "in the server's words";
    }
    EXPECT_EQ(alert->buttonTitleAtIndex(1), platform::localizedString("Try again"));
    EXPECT_TRUE(platform::isInVisibleWindow(screen->view().get())) << "the screen stays";
    EXPECT_TRUE(screen->loadingView->isHidden()) << "the overlay went";
    // The page must not have been replaced by the error page or an empty one, since the retry
    // needs the form and its answers still in place.
    EXPECT_EQ(screen->menuVC->menuWebView->currentURL(), formAddress) << "the form is still shown";
    EXPECT_NE(screen->menuVC->menuWebView->html().find("form-answers"), std::string::npos);
    EXPECT_EQ(screen->handleVC, panel);
    EXPECT_EQ(panel->opinionText(), opinion);
    EXPECT_TRUE(panel->attachments->handWrittenView) << "the signature is still there";
    EXPECT_EQ(screen->model.paletteUploadkey, "H1");

    // The server comes back; the first request's late answer goes nowhere.
    server.clearScripts();
    server.releaseHeld();
    relay.accept();
    data().settings().setServerTimeOut("60");
    // Lets the released request's late answer arrive while the alert is still open, so that it
    // would show if it closed the screen or reported success.
    settle();
    alert->pressButton(1);  // Try again
    ASSERT_TRUE(nimbra::test::waitFor([&] {
      advance(0.1);
      // Success is seen from the screen leaving its parent view, with no call still under way that
      // could add requests later.
      return !screen->view()->superview() && nimbra::ServerCall::shared().pending() == 0;
    })) << "the second try did not go through; alerts: "
        << ::testing::PrintToString(platform::AlertView::shownMessages());
    EXPECT_EQ(successes(), successesBefore + 1);
    const auto posted = server.requestsTo("client.do", "submitwf");
    // The downed relay kept the first try from the server, so just the retry is logged there; in
    // the other cases the server received both.
    EXPECT_EQ(posted.size(), c.fault == Fault::ServerDown ? 1u : 2u) << "the first try and one more";
    for (const auto& request : posted) {
      EXPECT_EQ(request.paramOr("remark"), opinion);
      EXPECT_EQ(request.paramOr("hand"), "nimbra:upload:H1");
    }
    const auto stored = submissions->opinions(session, "5034");
    // This holds for CutAfterTaken too, where the server handled the same submission twice: the
    // repeat is recognized and not added.
    ASSERT_EQ(stored.size(), storedBefore + 1) << "the server has it once";
    EXPECT_EQ(platform::stringOf(stored.front(), "remark"), opinion);
    EXPECT_EQ(platform::stringOf(stored.front(), "handwriting"), "nimbra:upload:H1");
  }
}

TEST_F(SubmissionTest, ThePanelsSignatureRequestAsksTheForm) {
  auto screen = open(addressOf("5030"));
  ASSERT_TRUE(waitLoaded(screen));
  screen->handleProcessVC();
  advance();
  screen->menuVC->menuWebView->clearScriptLog();
  // Choosing function 5 in the panel makes the screen ask the page for its signature. The log is
  // cleared after the panel opens, so this request must be the first script in it.
  screen->handleVC->functionSelect(5);
  advance();
  const auto scripts = this->scripts(screen);
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(scripts[0], "getFormSignatureCallback();");
}

}  // namespace
}  // namespace workflowtest
