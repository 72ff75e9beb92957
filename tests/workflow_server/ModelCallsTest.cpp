// The workflow models that own the server's calls, against the demo server
// and without a window: what the process screen's model, the opinion
// list's paging and the chart and status tabs' loads make of each way a
// request ends, which is what their screens then show.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "platform/base/Localization.h"
#include "platform/net/DownloadCache.h"
#include "server/DemoUploads.h"
#include "tests/support/WaitScale.h"
#include "tests/workflow_server/WorkflowServerFixture.h"
#include "workflow/chart/ChartLoad.h"
#include "workflow/models/ProcessModel.h"
#include "workflow/opinions/SignOpinionPaging.h"
#include "workflow/status/StatusLoad.h"

namespace workflowservertest {
namespace {

using nimbra::workflow::ChartLoad;
using nimbra::workflow::FormPage;
using nimbra::workflow::ProcessModel;
using nimbra::workflow::StatusLoad;
using nimbra::workflow::UploadedFile;
using nimbra::workflow::UploadFile;
using nimbra::workflow::WorkflowServer;
using nimbra::workflow::opinions::SignOpinionPaging;
using platform::Error;
using platform::Result;
using platform::Value;

// The request that the models in these tests open. Its detail, 5034, comes back as detailid=5034
// in the form page's address, and the opinion, chart and status paths below mostly ask for the
// same id.
const Value kRequest{{"group", "g1"}, {"module", "1"}, {"scope", "1"}, {"type", "1"}, {"detail", "5034"}};

// The body is a valid empty JSON object, so what fails is the connection closing under the reply
// and not the text in it.
Reply dropped() {
  Reply reply = Reply::json(Value::object());
  reply.failure = Reply::Failure::CloseConnection;
  return reply;
}

// How a request can end, scripted for one page of the server.
struct Ending {
  const char* name;
  std::function<void()> arrange;  // null: the demo's answer
  // True also for an expired session: the renewal happens beneath the model, which sees only the
  // page that came in the end.
  bool ok;
  std::string words;  // part of the words a failure says ("" for any)
};

// Adds to the logged-in fixture an expiry for the current key, and a teardown that drops the
// scripted answers first. The handlers made by expire() hold a pointer to the fixture, so they go
// while it is still whole.
class ModelCallsTest : public WorkflowServerFixture {
 protected:
  // What makes this happen once is the key, not a counter: the key held now is answered "005", and
  // a request with the renewed key goes on to the demo. The key is read at the call, so arrange
  // this just before the request it is meant for.
  void expireOnce(const std::string& page, const std::string& method) { expire(page, method, key()); }
  void TearDown() override {
    server.clearScripts();
    WorkflowServerFixture::TearDown();
  }
};

// ---------------------------------------------------------------------------
// The process screen's model: the form page

TEST_F(ModelCallsTest, TheFormPageOnEachEnding) {
  // The rows share one server and one set of settings, so whatever a row arranges has to be undone
  // at the top of the next round.
  const std::vector<Ending> endings = {
      {"the server's page", nullptr, true, ""},
      {"the server's refusal", [this] { script("client.do", "getpage", Reply::error("该流程已被删除", "201")); },
       false, "该流程已被删除"},
      {"a reply cut short", [this] { script("client.do", "getpage", dropped()); }, false, ""},
      {"an expired session, renewed", [this] { expireOnce("client.do", "getpage"); }, true, ""},
      {"no answer", [] { data().settings().setServerPort("1"); }, false, platform::localizedString("CheckConnection")},
  };
  // Kept because the "no answer" row points the settings at port 1, where nothing listens.
  const std::string port = data().settings().serverPort();
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    // The form page is stored lastingly, and a stored copy may also stand in when a request fails.
    // Without this, the page fetched by the first row could answer the rows that are meant to
    // fail.
    platform::DownloadCache::shared().clearAll();
    data().settings().setServerPort(port);
    server.clearScripts();
    // Runs after the resets above, or the port and the script it sets would be lost again.
    if (ending.arrange) ending.arrange();
    ProcessModel model;
    model.setDictionary(kRequest);
    Ended e;
    std::string text, url;
    model.loadForm([&](Result<FormPage> page) {
      note<FormPage>(e, page, [](const FormPage&) { return true; });
      if (page.ok()) text = page.value().text, url = page.value().url;
    });
    // With the cache empty the answer can't come within loadForm itself, so the model must say it
    // is loading as soon as the call returns.
    EXPECT_TRUE(model.formLoading());
    // ended() also waits for the server and the client to go quiet, so a second ending that came
    // late would be in the count checked next.
    ASSERT_TRUE(ended(e));
    EXPECT_EQ(e.calls, 1);
    EXPECT_FALSE(model.formLoading());
    EXPECT_EQ(e.ok, ending.ok) << e.words;
    if (ending.ok) {
      // The form as the web view shows it, read against its own address.
      EXPECT_NE(text.find("<html"), std::string::npos);
      EXPECT_NE(url.find("detailid=5034"), std::string::npos) << url;
    } else {
      // Cancelled is the code a fresh Ended starts with, so another code here shows that the
      // failure brought its own.
      EXPECT_NE(e.code, Error::Code::Cancelled);
      EXPECT_FALSE(e.words.empty());
      // A search and not an equality, so the failure may say more than these words. An empty
      // string means that the row names none.
      if (!ending.words.empty()) { EXPECT_NE(e.words.find(ending.words), std::string::npos) << e.words; }
    }
  }
}

TEST_F(ModelCallsTest, APrefetchedFormIsShownAtOnceAndOnlyTheNewestLoadIsShown) {
  ProcessModel model;
  model.setDictionary(kRequest);
  // The copy the module list fetched ahead: answered at once, nothing asked.
  ASSERT_TRUE(nimbra::NetAccess::globalCache()
                  ->setString("<html><body><p>ahead</p></body></html>", model.pageCacheKey())
                  .ok());
  // Empties the log so that the check for getpage below sees only what this load sends.
  server.clearLog();
  Ended ahead;
  std::string text;
  model.loadForm([&](Result<FormPage> page) {
    note<FormPage>(ahead, page, [](const FormPage&) { return true; });
    if (page.ok()) text = page.value().text;
  });
  // Nothing pumps the main loop between the call and this line, so a count of 1 means that the
  // callback ran inside loadForm.
  EXPECT_EQ(ahead.calls, 1) << "at once";
  EXPECT_NE(text.find("ahead"), std::string::npos);
  EXPECT_FALSE(model.formLoading());
  // A request sent in the background would reach the log only later, so wait for quiet before
  // checking that there was none.
  settle();
  EXPECT_TRUE(asked("client.do", "getpage").empty());
  (void)nimbra::NetAccess::globalCache()->removeObjectForKey(model.pageCacheKey());

  // A load replaced by a newer one says nothing; the newer one ends once.
  server.setDelay(0.3);
  // The stored copy is removed above, so these loads go to the server, and the delay keeps the
  // first one out while the second is made.
  Ended first, second;
  model.loadForm([&](Result<FormPage> page) { note<FormPage>(first, page, [](const FormPage&) { return true; }); });
  model.loadForm([&](Result<FormPage> page) { note<FormPage>(second, page, [](const FormPage&) { return true; }); });
  ASSERT_TRUE(ended(second));
  // The wait for the second load ran until all was quiet, so a late ending of the first would have
  // been counted by now.
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(second.calls, 1);
  EXPECT_TRUE(second.ok);

  // A screen that closes shows nothing of a load still out.
  Ended closed;
  model.loadForm([&](Result<FormPage> page) { note<FormPage>(closed, page, [](const FormPage&) { return true; }); });
  // Called while the delayed answer is still out. The callback is then not run at all, not even
  // with a Cancelled error, and the model's server has nothing left pending.
  model.end();
  settle();
  EXPECT_EQ(closed.calls, 0);
  EXPECT_EQ(model.server()->pending(), 0u);
}

// ---------------------------------------------------------------------------
// The form's signature picture and the opinion's uploads

TEST_F(ModelCallsTest, TheSignaturePictureOrWhyNot) {
  ProcessModel model;
  model.setDictionary(kRequest);
  Ended picture;
  model.fetchSignature("/downloadpic.do?fileid=1001", [&](Result<std::string> bytes) {
    // rfind with position 0 is a "starts with" test: a PNG file begins with the byte 0x89 and the
    // letters PNG.
    note<std::string>(picture, bytes, [](const std::string& b) { return b.rfind("\x89PNG", 0) == 0; });
  });
  ASSERT_TRUE(ended(picture));
  EXPECT_TRUE(picture.ok && picture.valueRead) << picture.words;

  // A fetch replaced by a newer one ends cancelled (the form shows nothing of
  // it); a picture the server lacks is a failure.
  server.setDelay(0.3);
  // Unlike a form load, a replaced picture fetch does call back, so both endings are waited for
  // and counted.
  Ended replaced, missing;
  model.fetchSignature("/downloadpic.do?fileid=1001", [&](Result<std::string> bytes) {
    note<std::string>(replaced, bytes, [](const std::string&) { return true; });
  });
  model.fetchSignature("/downloadpic.do?fileid=999999", [&](Result<std::string> bytes) {
    note<std::string>(missing, bytes, [](const std::string&) { return true; });
  });
  ASSERT_TRUE(ended(replaced));
  ASSERT_TRUE(ended(missing));
  EXPECT_EQ(replaced.calls, 1);
  EXPECT_EQ(replaced.code, Error::Code::Cancelled);
  EXPECT_EQ(missing.calls, 1);
  EXPECT_FALSE(missing.ok);
  // This keeps the two cases apart for the form: a cancelled fetch is passed over, a missing
  // picture is a real failure.
  EXPECT_NE(missing.code, Error::Code::Cancelled);
}

TEST_F(ModelCallsTest, OverlappingUploadsEachEndAsTheirOwnAndAreListedInAnswerOrder) {
  // The first upload is held by the server until the second was answered.
  auto release = std::make_shared<std::atomic<bool>>(false);
  std::string firstKey;
  // The handler runs while the test goes on, so the flag is atomic, and it is captured by value so
  // that the handler shares its ownership. Only a.jpg waits; b.jpg passes straight to the demo.
  server.onMethod("upload", [&, release](const RecordedRequest& r) {
    // (Let go after a while if the test never does, so that a failing test
    // does not hold the server: a while that a loaded machine stretches.)
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(nimbra::test::scaledWait(10));
    if (r.paramOr("uploadFileName") == "a.jpg")
      while (!*release && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return server.demo().handle(r);
  });
  ProcessModel model;
  model.setDictionary(kRequest);
  std::vector<std::string> answered;
  // Both uploads end here, so the order in `answered` is the order of the answers and not of the
  // calls. The ASSERT leaves only this lambda: after a failure `answered` stays short and the
  // waits below give up.
  auto keep = [&](Result<UploadedFile> kept) {
    ASSERT_TRUE(kept.ok()) << kept.error().describe();
    answered.push_back(kept.value().fileName);
    model.keepUpload(kept.value());
  };
  // The first field, the upload's key, is left empty, so the model makes one and returns it. The
  // server stores the file under that same key, as the storedUpload check below shows.
  const std::string a = model.upload(UploadFile{"", "a.jpg", "image/jpeg", "A-bytes"}, keep);
  // Waits until a.jpg has reached the server, so that it is being held there when b.jpg is sent
  // and the two truly overlap.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return asked("client.do", "upload").size() == 1; }));
  const std::string b = model.upload(UploadFile{"", "b.jpg", "image/jpeg", "B-bytes"}, keep);
  EXPECT_NE(a, b) << "each under a key of its own";
  EXPECT_EQ(model.uploadsInFlight, 2);
  // ended() would not do here: it waits for a quiet server, and a.jpg is still being held.
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return answered.size() == 1;
  }));
  EXPECT_EQ(answered[0], "b.jpg");
  EXPECT_EQ(model.uploadsInFlight, 1) << "the other is still on its way";
  *release = true;
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return answered.size() == 2;
  }));
  EXPECT_EQ(model.uploadsInFlight, 0);
  // One "nimbra:upload:<key>;<name>" entry for each kept file, joined by commas. b.jpg was
  // answered first and so stands first, though a.jpg was sent first.
  EXPECT_EQ(model.imageStr, "nimbra:upload:" + b + ";b.jpg,nimbra:upload:" + a + ";a.jpg");
  EXPECT_TRUE(nimbra::server::storedUpload(server.demo(), a));
  // A refused upload is counted answered too, and names nothing.
  server.onMethod("upload", [](const RecordedRequest&) { return Reply::error("上传文件不完整", "201"); });
  Ended refused;
  (void)model.upload(UploadFile{"", "c.jpg", "image/jpeg", "C"}, [&](Result<UploadedFile> kept) {
    note<UploadedFile>(refused, kept, [](const UploadedFile&) { return true; });
  });
  ASSERT_TRUE(ended(refused));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.words, "上传文件不完整");
  // The count goes down on a failure as well; otherwise the model would go on reporting an upload
  // under way.
  EXPECT_EQ(model.uploadsInFlight, 0);
  // Still the two files kept above: this callback makes no call to keepUpload, and the refusal
  // adds no entry of its own.
  EXPECT_EQ(model.uploadList.size(), 2u);
}

// ---------------------------------------------------------------------------
// The opinion list's pages

TEST_F(ModelCallsTest, TheOpinionPagesOnEachEnding) {
  // The path ends with the bare name of the key's parameter; "=" and the session's key are added
  // when the request is built.
  const std::string path = "/client.do?method=getwfremark&requestid=5034&pageindex=1&sessionkey";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool failed;
    // Records in the list after the ending. Each row starts with a new paging object, so this is
    // what that one page brought.
    size_t records;
    bool footer;
    // Whether the ending tells the screen to ask for the next page at once. In these rows it goes
    // with the footer: both are set when more pages follow, and neither on the last page or after
    // a failure.
    bool askNext;
  };
  // The demo's first page for this request holds 5 records and says that more follow. The scripted
  // last page holds one, and its "ishavenext" of "0" is what turns off the footer and the next
  // request.
  const std::vector<Case> cases = {
      {"a first page with more to come", nullptr, false, 5, true, true},
      {"the last page",
       [this] {
         script("client.do", "getwfremark",
                  Reply::json(Value{{"logs", Value::array({Value{{"remark", "同意"}}})}, {"ishavenext", "0"},
                                    {"pageindex", "3"}}));
       },
       false, 1, false, false},
      {"an expired session, renewed", [this] { expireOnce("client.do", "getwfremark"); }, false, 5, true, true},
      {"the server's refusal", [this] { script("client.do", "getwfremark", Reply::error("忙", "001")); }, true, 0,
       false, false},
      {"a reply cut short", [this] { script("client.do", "getwfremark", dropped()); }, true, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows ask for the same path, and opinions are cached without the session's key in their
    // address, so a page kept from one row would answer the next without reaching its script.
    platform::DownloadCache::shared().clearAll();
    server.clearScripts();
    if (c.arrange) c.arrange();
    SignOpinionPaging paging;
    paging.setServer(std::make_shared<WorkflowServer>());
    int ends = 0;
    SignOpinionPaging::Ended how;
    paging.loadPage(path, [&](const SignOpinionPaging::Ended& e) {
      ++ends;
      how = e;
    });
    EXPECT_TRUE(paging.pageOut());
    ASSERT_TRUE(nimbra::test::waitFor([&] { return ends > 0; }));
    // The wait above stops at the first ending; settling gives a second one time to show before
    // the count is checked.
    settle();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(paging.pageOut());
    EXPECT_EQ(how.failed, c.failed);
    EXPECT_EQ(how.askNextNow, c.askNext);
    EXPECT_EQ(paging.dataArray.size(), c.records);
    EXPECT_EQ(paging.hasFooter, c.footer);
    // Whatever ended, nothing is left turning and the next scroll may ask.
    EXPECT_FALSE(paging.isLoading);
    EXPECT_FALSE(paging.indicatorAnimating);
  }
}

TEST_F(ModelCallsTest, AnOpinionPageAskedAgainReplacesTheOneOutAndNoPathAsksNothing) {
  SignOpinionPaging paging;
  server.clearLog();
  int ends = 0;
  // An empty path is dropped without an ending, so a caller must not wait for its callback here.
  paging.loadPage("", [&](const SignOpinionPaging::Ended&) { ++ends; });
  EXPECT_FALSE(paging.pageOut());
  settle();
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(asked("client.do", "getwfremark").empty());

  // Holds the first answer back long enough for the second call to replace it.
  server.setDelay(0.3);
  int firstEnds = 0, secondEnds = 0;
  const std::string path = "/client.do?method=getwfremark&requestid=5034&pageindex=1&sessionkey";
  paging.loadPage(path, [&](const SignOpinionPaging::Ended&) { ++firstEnds; });
  paging.loadPage(path, [&](const SignOpinionPaging::Ended&) { ++secondEnds; });
  ASSERT_TRUE(nimbra::test::waitFor([&] { return secondEnds > 0; }));
  settle();
  EXPECT_EQ(firstEnds, 0) << "replaced: says nothing";
  EXPECT_EQ(secondEnds, 1);
  // 5 and not 10: had the replaced page's records been added as well, the list would hold them
  // twice.
  EXPECT_EQ(paging.dataArray.size(), 5u) << "the page's records once";
}

// ---------------------------------------------------------------------------
// The chart and status tabs' loads

TEST_F(ModelCallsTest, TheChartIsAskedOncePerScreenUnlessItFailed) {
  const std::string process = "/client.do?method=getwfchart&requestid=5034&sessionkey";
  ChartLoad load(std::make_shared<WorkflowServer>());
  // The return value says whether a request went out. False means that this callback won't be run,
  // which is why a null one will do here.
  EXPECT_FALSE(load.request("", nullptr)) << "no path yet";
  Ended e;
  auto noteChart = [&e](const Result<ChartLoad::Chart>& chart) {
    note<ChartLoad::Chart>(e, chart, [](const ChartLoad::Chart& c) { return c && c->nodes().size() == 5; });
  };
  ASSERT_TRUE(load.request(process, noteChart));
  // The flag is true while the chart is out and stays true once it has come; a failed or cancelled
  // load sets it back. That is how one flag stops both a second request and a later reload.
  EXPECT_TRUE(load.isLoadFlowChartData());
  EXPECT_FALSE(load.request(process, noteChart)) << "one is out";
  ASSERT_TRUE(ended(e));
  EXPECT_TRUE(e.ok && e.valueRead);
  EXPECT_TRUE(load.isLoadFlowChartData());
  EXPECT_FALSE(load.request(process, noteChart)) << "the chart came: never asked again";
  // Three calls were made with this path, but the second and the third were turned away, so the
  // server saw one.
  EXPECT_EQ(asked("client.do", "getwfchart").size(), 1u);

  struct Case {
    const char* name;
    Reply reply;
    std::string words;
  };
  for (const Case& c : {Case{"the server's refusal", Reply::error("没有找到该流程的流程图", "404"), "没有找到该流程的流程图"},
                        Case{"an HTML page", Reply::text("<html>busy</html>", "text/html"), ""},
                        Case{"a reply cut short", dropped(), ""}}) {
    SCOPED_TRACE(c.name);
    // The chart that came above is cached under this same address and would otherwise be served in
    // place of the scripted failure.
    platform::DownloadCache::shared().clearAll();
    script("client.do", "getwfchart", c.reply);
    ChartLoad failing(std::make_shared<WorkflowServer>());
    Ended f;
    ASSERT_TRUE(failing.request(process, [&f](const Result<ChartLoad::Chart>& chart) {
      note<ChartLoad::Chart>(f, chart, [](const ChartLoad::Chart&) { return true; });
    }));
    ASSERT_TRUE(ended(f));
    EXPECT_FALSE(f.ok);
    if (!c.words.empty()) { EXPECT_EQ(f.words, c.words); }
    EXPECT_FALSE(failing.isLoadFlowChartData()) << "the next choice of the tab asks again";
    // From here the demo answers again. The cache needs no clearing, because a failed reply isn't
    // kept.
    server.clearScripts();
    Ended again;
    // The same loader is used on purpose: it takes a second request only because the failure set
    // its flag back.
    ASSERT_TRUE(failing.request(process, [&again](const Result<ChartLoad::Chart>& chart) {
      note<ChartLoad::Chart>(again, chart, [](const ChartLoad::Chart&) { return true; });
    }));
    ASSERT_TRUE(ended(again));
    EXPECT_TRUE(again.ok);
  }

  // A screen that closes while the chart is out: ended, nothing built, and
  // the tab would ask again.
  server.setDelay(0.3);
  // From here on this name hides the fixture's demo server, which is why the delay is set before
  // it. The loader shares this object, so cancelling its calls ends the chart's request too.
  auto server = std::make_shared<WorkflowServer>();
  ChartLoad closing(server);
  Ended cancelled;
  ASSERT_TRUE(closing.request(process, [&cancelled](const Result<ChartLoad::Chart>& chart) {
    note<ChartLoad::Chart>(cancelled, chart, [](const ChartLoad::Chart&) { return true; });
  }));
  server->cancelAll();
  ASSERT_TRUE(ended(cancelled));
  EXPECT_EQ(cancelled.code, Error::Code::Cancelled);
  EXPECT_FALSE(closing.isLoadFlowChartData());
}

// A long request's chart, 20,000 steps in a reply of some 2.5 MB (the
// bench reads 60,000): it comes whole, read into the chart off the main
// thread.
TEST_F(ModelCallsTest, AChartOfTwentyThousandStepsComesWhole) {
  ChartLoad load(std::make_shared<WorkflowServer>());
  Ended e;
  // Kept outside the callback so that the counts can be checked after the wait; the callback
  // itself only checks that there is a chart.
  ChartLoad::Chart chart;
  ASSERT_TRUE(load.request("/client.do?method=getwfchart&requestid=generated-20000&sessionkey",
                           [&](const Result<ChartLoad::Chart>& c) {
                             note<ChartLoad::Chart>(e, c, [](const ChartLoad::Chart& m) { return bool(m); });
                             if (c.ok()) chart = c.value();
                           }));
  ASSERT_TRUE(ended(e));
  // These are ASSERTs because the lines below dereference the chart, which stays null if the load
  // failed.
  ASSERT_TRUE(e.ok) << e.words;
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->nodes().size(), 20000u);
  EXPECT_EQ(chart->lines().size(), 19999u);
  EXPECT_EQ(chart->lanes().size(), 200u);
  // 200 lanes at a width of 200 each make 40,000.
  EXPECT_EQ(chart->contentSize().width, 200 * 200);
}

TEST_F(ModelCallsTest, TheStatusIsReadWithItsNodeSelectedOneRequestAtATime) {
  StatusLoad load(std::make_shared<WorkflowServer>());
  EXPECT_FALSE(load.request("", nullptr)) << "no path yet";
  Ended e;
  // Written by hand because note() passes on the result's value, and a Result<void> has none. It
  // doesn't clear the code or the words of an earlier failure, so `e` is made new before each
  // later request.
  auto noteStatus = [&e](const Result<void>& read) {
    ++e.calls;
    e.ok = read.ok();
    if (!read.ok()) e.code = read.error().code(), e.words = read.error().message();
  };
  ASSERT_TRUE(load.request("/client.do?method=getwfstatus&requestid=5034", noteStatus));
  EXPECT_TRUE(load.loading());
  // Turned away while the first is out, so the count of 1 below belongs to the first request
  // alone.
  EXPECT_FALSE(load.request("/client.do?method=getwfstatus&requestid=5034", noteStatus)) << "one at a time";
  ASSERT_TRUE(ended(e));
  EXPECT_EQ(e.calls, 1);
  EXPECT_TRUE(e.ok) << e.words;
  EXPECT_FALSE(load.loading());
  ASSERT_EQ(load.model().nodes().size(), 3u);
  EXPECT_EQ(load.index(), 1) << "the node the request stands at";

  // A status without a marked node keeps the node selected before.
  script("client.do", "getwfstatus",
         Reply::json(Value{{"A", Value::array({Value{{"rowNum", "1"}, {"username", "甲"}}})},
                           {"B", Value::array({Value{{"rowNum", "2"}, {"username", "乙"}}})}}));
  e = Ended{};
  // A different requestid from the one before, so the status cached for that address can't answer
  // in place of the script.
  ASSERT_TRUE(load.request("/client.do?method=getwfstatus&requestid=1", noteStatus));
  ASSERT_TRUE(ended(e));
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(load.model().nodes().size(), 2u);
  // The scripted reply marks no node, so the selection stays at 1 from the status before, which
  // still fits a list of two.
  EXPECT_EQ(load.index(), 1);

  // A failure keeps the last status and says why.
  script("client.do", "getwfstatus", Reply::error("没有找到该流程的状态", "404"));
  e = Ended{};
  ASSERT_TRUE(load.request("/client.do?method=getwfstatus&requestid=2", noteStatus));
  ASSERT_TRUE(ended(e));
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.words, "没有找到该流程的状态");
  // The two nodes of the last good reply: a refused one leaves the model as it was.
  EXPECT_EQ(load.model().nodes().size(), 2u);
}

}  // namespace
}  // namespace workflowservertest
