// The browse list's server object and the model that owns it, against the
// in-process demo server, without a window: the page request as it goes
// out, every way it can end as the Result the model sees, and the model
// sending its pages, hearing each once and nothing once it has closed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "contacts/browse/models/BrowseModel.h"
#include "contacts/browse/models/BrowseServer.h"
#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/Url.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using contacts::BrowseLink;
using contacts::BrowseListModel;
using contacts::BrowsePage;
using contacts::BrowseServer;
using platform::Error;
using platform::Result;
using platform::Value;

// Two fixtures share a demo server that setup has logged in to. The first calls BrowseServer
// directly through page(), which turns the callback into a returned Result; the second drives a
// BrowseListModel and gathers what its listener hears. Tests script the answer to browser.jsp,
// make the call, then read the request log, so counts are only meaningful from the last clearLog.
// They also wait for quiet before judging, because a second callback or an extra request could
// arrive after the first answer.
constexpr const char* kOffice = "/mobile/plugin/1/browser.jsp?type=161";

std::string tr(const char* key) { return platform::localizedString(key); }

// Eight fields joined by the separator, with the presets fifth. Empty presets leave two separators
// side by side, so the fields after them keep their places.
std::string browseLink(const std::string& type, const std::string& presets = "") {
  const std::string sep = "@@TYLLKFGF@@";
  return "http://127.0.0.1/nimbra" + sep + "Browser" + sep + "/mobile/plugin/1/browser.jsp?type=" + type + sep + "1" +
         sep + presets + sep + "setBrowse" + sep + "c" + sep + "d";
}

// Keeps the order of the rows and any repeats, so comparing with a list of ids checks the order
// too.
std::vector<std::string> rowIds(const contacts::BrowseRows& rows) {
  std::vector<std::string> out;
  for (const Value& row : rows) out.push_back(contacts::browseRowId(row));
  return out;
}

class BrowseServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    ASSERT_TRUE(defaults().setString("4.60", Session::kDefaultsServerVersion));
    // Last, so that the login made above is not in the log the tests count from.
    server.clearLog();
  }
  // Makes one call and returns its ending. The result starts as a Cancelled error, so a call that
  // never ends cannot pass for a page. The BrowseServer is a temporary, gone once the statement is
  // over, so a call still under way has to end without it.
  Result<BrowsePage> page(const std::string& path, const std::string& pageNo, const std::string& keyword = "") {
    int calls = 0;
    Result<BrowsePage> got = Error(Error::Code::Cancelled, "not ended");
    BrowseServer().page(path, pageNo, keyword, [&](Result<BrowsePage> p) {
      ++calls;
      got = std::move(p);
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    // Stopping at the first callback would miss a second one; calls is compared only after things
    // have settled.
    EXPECT_TRUE(waitUntilQuiet());
    EXPECT_EQ(calls, 1);
    return got;
  }
  std::vector<RecordedRequest> asked() const { return server.requestsTo("browser.jsp"); }
  // Counts only logins marked relogin=1; each comparison adds 0 or 1.
  size_t relogins() const {
    size_t n = 0;
    for (const auto& r : server.requestsTo("client.do", "login")) n += r.paramOr("relogin") == "1";
    return n;
  }
};

TEST_F(BrowseServerTest, ThePageRequestIsTheLinksPageWithPagingAndNoSession) {
  ASSERT_TRUE(page(kOffice, "2", "办公"));
  ASSERT_EQ(asked().size(), 1u);
  const RecordedRequest sent = asked()[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.path, "/mobile/plugin/1/browser.jsp");
  EXPECT_EQ(sent.paramOr("type"), "161");
  EXPECT_EQ(sent.paramOr("pageno"), "2");
  EXPECT_EQ(sent.paramOr("pageSize"), "20");
  // The keyword's bytes are GB 18030.
  EXPECT_EQ(sent.paramOr("keyword"), "\xB0\xEC\xB9\xAB");
  EXPECT_FALSE(sent.param("sessionkey"));
  EXPECT_FALSE(sent.header("Accept-Language"));
  // Asks the same of the request object itself, built here without being sent.
  EXPECT_FALSE(BrowseServer::pageRequest(data(), kOffice, "1", "").carriesSessionKey());
}

TEST_F(BrowseServerTest, EachEndingIsAPageOrAFailureInWords) {
  // Filled by position, so a new field belongs at the end with a default. When ok is true, code
  // and words are not looked at; when it is false, the page fields are not.
  struct Case {
    const char* name;
    std::string path;
    std::function<void()> script;
    // A page: its ids and paging; else the failure.
    bool ok;
    std::vector<std::string> rows = {};
    std::string hasNext = "", nextPage = "";
    bool blank = false;
    Error::Code code = Error::Code::BadReply;
    std::string words = "";
    // How many requests the demo server should log. It is 0 for "no answer", where the port is
    // changed to 1 and the call never gets there.
    size_t requests = 1;
  };
  // The body is well-formed JSON with an empty result list; the closed connection has to make this
  // BadReply rather than a page without rows.
  Reply cut = Reply::json(Value{{"result", Value::array()}});
  cut.failure = Reply::Failure::CloseConnection;
  // Returns a closure holding its own copy of the reply. Nothing is installed while the table is
  // built, only when the loop runs the case, after it has cleared the previous script.
  auto scripted = [this](Reply reply) {
    return [this, reply] { server.on("browser.jsp", [reply](const RecordedRequest&) { return reply; }); };
  };
  // One full page at pageSize 20, with hasNext "1" and nextPage "2". The sign list's two rows also
  // come with nextPage "2" but hasNext "0", so nextPage alone does not mean there is more.
  const std::vector<std::string> firstTwenty = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                                "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};
  const Case cases[] = {
      {"a page", kOffice, [] {}, true, firstTwenty, "1", "2"},
      {"the last page", "/mobile/plugin/1/browser.jsp?type=sign", [] {}, true, {"3", "4"}, "0", "2"},
      {"an empty object is no page at all", kOffice, scripted(Reply::json(Value::object())), true, {}, "", "", true},
      {"the server's refusal in its words", kOffice, scripted(Reply::error("无权浏览此列表", "001")), false, {}, "",
       "", false, Error::Code::ServerError, "无权浏览此列表"},
      // These pages ask for no session: an expired one is no re-login.
      {"an expired session", "/mobile/plugin/1/browser.jsp?type=163", [] {}, false, {}, "", "", false,
       Error::Code::ServerError, "会话已过期，请重新登录"},
      {"an HTML page", "/mobile/plugin/1/browser.jsp?type=162", [] {}, false, {}, "", "", false,
       Error::Code::BadReply, tr("FailureBadReply")},
      {"a list is no page", kOffice, scripted(Reply::json(Value::array())), false, {}, "", "", false,
       Error::Code::BadReply, tr("FailureBadReply")},
      {"a cut reply", kOffice, scripted(cut), false, {}, "", "", false, Error::Code::BadReply, tr("FailureBadReply")},
      {"no answer", kOffice, [this] { data().settings().setServerPort("1"); }, false, {}, "", "", false,
       Error::Code::Network, tr("CheckConnection"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearScripts();
    // Undoes a port changed by an earlier case. This must come before c.script(), which may change
    // it again.
    pointAt(data(), server);
    server.clearLog();
    c.script();
    const Result<BrowsePage> got = page(c.path, "1");
    if (c.ok) {
      ASSERT_TRUE(got) << got.error().describe();
      EXPECT_EQ(rowIds(got->rows), c.rows);
      EXPECT_EQ(got->hasNext, c.hasNext);
      EXPECT_EQ(got->nextPage, c.nextPage);
      EXPECT_EQ(got->blank, c.blank);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().code(), c.code) << got.error().describe();
      EXPECT_EQ(got.error().message(), c.words);
    }
    EXPECT_EQ(asked().size(), c.requests);
    EXPECT_EQ(relogins(), 0u);
  }
}

// ---- the model sends ------------------------------------------------------------------

class BrowseModelServerTest : public BrowseServerTest {
 protected:
  // The listener writes into the fixture, so the model must not outlive it. The unique_ptr lets a
  // test destroy the model while a page is on its way.
  std::unique_ptr<BrowseListModel> open(const std::string& type, const std::string& presets = "") {
    auto model = std::make_unique<BrowseListModel>(BrowseLink::read(browseLink(type, presets)));
    model->setListener([this](const BrowseListModel::Ask& ask, const BrowseListModel::Outcome& outcome) {
      heard.push_back({ask.page, outcome.kind, outcome.words});
    });
    return model;
  }
  struct Heard {
    std::string page;
    BrowseListModel::Outcome::Kind kind;
    std::string words;
  };
  std::vector<Heard> heard;
};

TEST_F(BrowseModelServerTest, TheModelSendsItsPagesAndHearsEachOnce) {
  auto model = open("161", "3,22");
  model->send(model->firstPage());
  // The count rises within send, before any waiting, and is back at 0 once the answer has been
  // heard.
  EXPECT_EQ(model->callsOut(), 1u);
  ASSERT_TRUE(waitUntilQuiet());
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, BrowseListModel::Outcome::Rows);
  EXPECT_EQ(model->callsOut(), 0u);
  EXPECT_EQ(model->rows().size(), 20u);
  // A preset is chosen only once its row is loaded: of "3,22", page 1 holds just 3.
  EXPECT_EQ(model->getSelectedID(), (std::vector<std::string>{"3"}));

  // The more row comes into sight: page 2, whose preset joins the choice.
  ASSERT_TRUE(model->moreRowInSight());
  ASSERT_TRUE(waitUntilQuiet());
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].page, "2");
  EXPECT_EQ(model->rows().size(), 40u);
  EXPECT_EQ(model->getSelectedID(), (std::vector<std::string>{"3", "22"}));
}

TEST_F(BrowseModelServerTest, AFailedMorePageSaysWhyAndWaitsForTheListToMove) {
  auto model = open("161");
  model->send(model->firstPage());
  ASSERT_TRUE(waitUntilQuiet());
  server.on("browser.jsp", [](const RecordedRequest&) { return Reply::error("列表维护中", "001"); });
  ASSERT_TRUE(model->moreRowInSight());
  ASSERT_TRUE(waitUntilQuiet());
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].kind, BrowseListModel::Outcome::ReadError);
  EXPECT_EQ(heard[1].words, "列表维护中");
  EXPECT_EQ(model->rows().size(), 20u);
  // Not asked again in a loop: only once the list has moved.
  EXPECT_TRUE(model->moreHeld());
  // Refused while the hold lasts; scrolled() lifts it, and the next sighting asks again.
  EXPECT_FALSE(model->moreRowInSight());
  model->scrolled();
  server.clearScripts();
  ASSERT_TRUE(model->moreRowInSight());
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_EQ(model->rows().size(), 40u);
  // The first page, the refused one and the retry. The 40 rows show that the failure neither lost
  // nor skipped a page.
  EXPECT_EQ(asked().size(), 3u);
}

TEST_F(BrowseModelServerTest, AClosedListHearsNothingAndAsksNothing) {
  // Keeps the reply on its way long enough for close() and reset() to come first.
  server.setDelay(0.3);
  auto model = open("161");
  model->send(model->firstPage());
  model->close();
  EXPECT_EQ(model->callsOut(), 0u);
  // Gives the late reply time to arrive; without this wait an empty heard would prove nothing.
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(model->rows().empty());
  model->send(model->reload());
  EXPECT_EQ(model->callsOut(), 0u);
  // A model that goes with a page on the way is heard by nobody either.
  auto gone = open("161");
  gone->send(gone->firstPage());
  gone.reset();
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_TRUE(heard.empty());
}

// The table every server object has: a page on each ending. The page names
// no session, so an expired one is a refusal and is not renewed for it.
TEST_F(BrowseServerTest, TheCallEndsOnceOnEachEndingOfTheTable) {
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  // The callback takes a copy of record, since the call may end after this function has returned.
  auto office = [](std::function<void(std::string)> record) {
    (void)BrowseServer().page(kOffice, "1", "", [record](Result<BrowsePage> r) {
      record(seen<BrowsePage>(r, [](const BrowsePage& p) {
        return std::to_string(p.rows.size()) + " rows, next '" + p.hasNext + "'";
      }));
    });
  };
  auto expired = [] { return server::DemoServer::sessionExpired(); };
  // The demo's own answer is fetched before any ending is scripted, and the expected text is built
  // from it, for example "ok 20 rows, next '1'".
  std::optional<Result<BrowsePage>> shown;
  (void)BrowseServer().page(kOffice, "1", "", [&](Result<BrowsePage> p) { shown = std::move(p); });
  ASSERT_TRUE(waitFor([&] { return shown.has_value(); }));
  ASSERT_TRUE(*shown) << shown->error().describe();
  const std::string demoPage =
      "ok " + std::to_string((*shown)->rows.size()) + " rows, next '" + (*shown)->hasNext + "'";
  // The expired session is listed under Ending::Success with its own reply as the last field, yet
  // must be seen as a server error. Its wording has an ASCII comma, unlike the type=163 page in
  // the table above.
  const std::vector<EndingCase> cases = {
      {"page", "browser.jsp", "", Ending::Success, office, demoPage},
      {"page", "browser.jsp", "", Ending::Refusal, office, "server error: 没有权限"},
      {"page", "browser.jsp", "", Ending::CutReply, office, cut},
      {"page, the session expired", "browser.jsp", "", Ending::Success, office,
       "server error: 会话已过期,请重新登录", expired},
      {"page", "browser.jsp", "", Ending::NoAnswer, office, "network: " + wordsOf("CheckConnection")},
  };
  runEndings(server, cases);
  // Setup removed the fixture's own login from the log, so one found here would be a renewal.
  EXPECT_TRUE(server.requestsTo("client.do", "login").empty()) << "no page renewed a session";
}

}  // namespace
}  // namespace nimbra::test
