// The workflow's server object against the demo server, without a window:
// each method's request as it goes out (address, key, cache), and each way
// a call can end (the server's answer, its refusal in its words, a reply
// cut short, an expired session, no answer, a cancel) as the Result the
// screens' models get, exactly once.
#include <gtest/gtest.h>

#include "core/FailureWords.h"
#include "core/SessionState.h"
#include "core/ServerCall.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/net/DownloadCache.h"
#include "server/DemoUploads.h"
#include "tests/workflow_server/WorkflowServerFixture.h"
#include "workflow/ReplyBounds.h"
#include "workflow/chart/ChartModel.h"

namespace workflowservertest {
namespace {

using nimbra::ModuleAddress;
using nimbra::ServerRequest;
using nimbra::workflow::FormPage;
using nimbra::workflow::UploadedFile;
using nimbra::workflow::UploadFile;
using nimbra::workflow::WorkflowServer;
using platform::Error;
using platform::Value;

constexpr const char* kOpinions = "/client.do?method=getwfremark&requestid=5034&pageindex=1&sessionkey";
constexpr const char* kSignature = "/downloadpic.do?fileid=1001";
constexpr const char* kChart = "/client.do?method=getwfchart&requestid=5034&sessionkey";
constexpr const char* kStatus = "/client.do?method=getwfstatus&requestid=5034";

ModuleAddress request5034() {
  ModuleAddress a;
  a.group = "g1";
  a.module = "1";
  a.scope = "1";
  a.type = "1";
  a.detail = "5034";
  return a;
}

// A submission of the form as its page sends it (the key as the page wrote
// it, read back as the marked key).
nimbra::ServerUrl submission() {
  auto& data = nimbra::Session::current();
  const std::string key = data.login().resultServerSessionKey();
  return nimbra::ServerUrl::fromText(data.getBaseServerURL() + "client.do?method=submitwf&requestid=5034&sessionkey=" +
                                         nimbra::ServerUrl::escapeValue(key) + "&remark=ok&token=t1&operation=approve",
                                     key);
}

UploadFile photo() { return UploadFile{"K-UP-1", "photo.jpg", "image/jpeg", std::string("\xFF\xD8\xFF\xE0 a photo", 12)}; }

// One server method: what the server sees, where the key goes, how the
// replies are kept, and the call with what its value must be.
struct Method {
  const char* name;
  const char* page;
  const char* method;  // the "method" parameter the server reads ("" for none)
  const char* path;    // after the server base, without the key
  bool keyInAddress;   // the key a marked parameter of the address
  bool keyInBody;      // the key a marked field of the body
  std::optional<platform::CacheStorage> kept;
  // A "005" is renewed and the request sent again: only for a request that
  // carries the key.
  bool renews;
  std::function<ServerRequest()> request;
  std::function<uint64_t(WorkflowServer&, Ended&)> call;
};

std::vector<Method> methods() {
  using platform::CacheStorage;
  return {
      {"form page", "client.do", "getpage", "/client.do?method=getpage&sessionkey=", true, false,
       CacheStorage::Lasting, true,
       [] { return WorkflowServer::formPageRequest(WorkflowServer::formPageAddress(request5034(), "")); },
       [](WorkflowServer& s, Ended& e) {
         return s.formPage(WorkflowServer::formPageAddress(request5034(), ""), [&e](platform::Result<FormPage> r) {
           note<FormPage>(e, r, [](const FormPage& p) {
             return p.text.find("<html") != std::string::npos && p.url.find("detailid=5034") != std::string::npos;
           });
         });
       }},
      {"opinions", "client.do", "getwfremark", kOpinions, true, false, CacheStorage::PerRun, true,
       [] { return WorkflowServer::opinionsRequest(kOpinions); },
       [](WorkflowServer& s, Ended& e) {
         return s.opinions(kOpinions, [&e](platform::Result<nimbra::workflow::OpinionsPage> r) {
           note<nimbra::workflow::OpinionsPage>(e, r, [](const nimbra::workflow::OpinionsPage& p) {
             return !p.records.empty() && !p.records[0].name.empty() && !p.pageindex.empty();
           });
         });
       }},
      {"signature", "downloadpic.do", "", kSignature, false, false, CacheStorage::Lasting, false,
       [] { return WorkflowServer::signatureRequest(kSignature); },
       [](WorkflowServer& s, Ended& e) {
         return s.signature(kSignature, [&e](platform::Result<std::string> r) {
           note<std::string>(e, r, [](const std::string& bytes) { return bytes.rfind("\x89PNG", 0) == 0; });
         });
       }},
      {"chart", "client.do", "getwfchart", kChart, true, false, CacheStorage::PerRun, true,
       [] { return WorkflowServer::chartRequest(kChart); },
       [](WorkflowServer& s, Ended& e) {
         return s.chart(kChart, [&e](platform::Result<std::shared_ptr<nimbra::workflow::ChartModel>> r) {
           note<std::shared_ptr<nimbra::workflow::ChartModel>>(
               e, r, [](const std::shared_ptr<nimbra::workflow::ChartModel>& c) { return c && !c->nodes().empty(); });
         });
       }},
      {"status", "client.do", "getwfstatus", kStatus, false, false, CacheStorage::PerRun, false,
       [] { return WorkflowServer::statusRequest(kStatus); },
       [](WorkflowServer& s, Ended& e) {
         return s.status(kStatus, [&e](platform::Result<nimbra::workflow::ProcessStatus> r) {
           note<nimbra::workflow::ProcessStatus>(e, r, [](const nimbra::workflow::ProcessStatus& st) {
             return !st.nodes.empty() && !st.nodes[0].rows.empty();
           });
         });
       }},
      {"upload", "client.do", "upload", "/client.do", false, true, std::nullopt, true,
       [] { return WorkflowServer::uploadRequest(photo()); },
       [](WorkflowServer& s, Ended& e) {
         return s.upload(photo(), [&e](platform::Result<UploadedFile> r) {
           note<UploadedFile>(e, r,
                              [](const UploadedFile& f) { return f.key == "K-UP-1" && f.fileName == "photo.jpg"; });
         });
       }},
      {"followed page", "client.do", "submitwf", "/client.do?method=submitwf", true, false, std::nullopt, true,
       [] { return WorkflowServer::followedPageRequest(submission()); },
       [](WorkflowServer& s, Ended& e) {
         return s.followedPage(submission(), [&e](platform::Result<FormPage> r) {
           note<FormPage>(e, r, [](const FormPage& p) {
             return p.text.find("form-answers") != std::string::npos && p.url.find("method=submitwf") != std::string::npos;
           });
         });
       }},
  };
}

class WorkflowServerTest : public WorkflowServerFixture {
 protected:
  Ended run(const Method& m) {
    Ended e;
    (void)m.call(workflow_, e);
    EXPECT_TRUE(ended(e)) << m.name;
    EXPECT_EQ(e.calls, 1) << m.name << ": one ending";
    EXPECT_EQ(workflow_.pending(), 0u) << m.name;
    return e;
  }
  std::string rendered(const Method& m) const { return m.request().url.render(key()); }

  WorkflowServer workflow_;
};

TEST_F(WorkflowServerTest, EachRequestAsItGoesOut) {
  data().settings().setServerTimeOut("7");
  data().login().setResultServerSessionKey("k&y+1#2");
  const std::string base = data().getBaseServerURL();
  for (const Method& m : methods()) {
    SCOPED_TRACE(m.name);
    const ServerRequest request = m.request();
    const std::string url = request.url.render("KEY");
    EXPECT_EQ(url.rfind(base.substr(0, base.size() - 1) + m.path, 0), 0u) << url;
    // The key is never text of the address: a renewed one replaces it whole.
    EXPECT_EQ(request.url.hasSessionKey(), m.keyInAddress) << url;
    if (m.keyInAddress) {
      EXPECT_NE(url.find("sessionkey=KEY"), std::string::npos) << url;
      EXPECT_EQ(request.url.cacheKey().find("KEY"), std::string::npos) << "cached without the key";
    }
    EXPECT_EQ(request.url.render("KEY").find("k&y+1#2"), std::string::npos);
    EXPECT_EQ(request.carriesSessionKey(), m.keyInAddress || m.keyInBody);
    if (m.kept) {
      EXPECT_EQ(request.http.cacheStorage, *m.kept);
      EXPECT_EQ(request.http.cachePolicy, platform::kCacheUseFresh | platform::kCacheFallbackOnFailure);
    }
    EXPECT_EQ(request.http.timeout, 7) << "the settings' time-out";
  }
  // The upload's parts, in the order the server reads them, the key marked.
  const auto http = WorkflowServer::uploadRequest(photo()).render("KEY");
  ASSERT_TRUE(http.multipart);
  const std::vector<std::pair<std::string, std::string>> parts = {{"method", "upload"},
                                                                  {"sessionkey", "KEY"},
                                                                  {"uploadKey", "K-UP-1"},
                                                                  {"uploadFileName", "photo.jpg"},
                                                                  {"uploadContentType", "image/jpeg"},
                                                                  {"uploadFile", photo().data}};
  ASSERT_EQ(http.multipart->parts.size(), parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(http.multipart->parts[i].name, parts[i].first);
    EXPECT_EQ(http.multipart->parts[i].data, parts[i].second);
  }
  EXPECT_EQ(http.multipart->parts.back().contentType, "image/jpeg");
}

// The chart's and the opinions' addresses: the form's path (it ends with the
// name of the key's parameter), "=" and the key.
TEST(KeyedPathAddressTest, ServerPathEqualsAndKeyWithAndWithoutPortAndContext) {
  struct Case {
    const char* protocol;
    const char* host;
    const char* port;
    const char* context;
    const char* process;
    const char* expected;
  };
  const char* path = "/client.do?method=getwfchart&requestid=5034&sessionkey";
  const Case cases[] = {
      {"http", "127.0.0.1", "8080", "", path,
       "http://127.0.0.1:8080/client.do?method=getwfchart&requestid=5034&sessionkey=K-1"},
      {"http", "oa.example", "", "", path, "http://oa.example/client.do?method=getwfchart&requestid=5034&sessionkey=K-1"},
      {"https", "oa.example", "8443", "oa", path,
       "https://oa.example:8443/oa/client.do?method=getwfchart&requestid=5034&sessionkey=K-1"},
      {"http", "oa.example", "", "oa", path,
       "http://oa.example/oa/client.do?method=getwfchart&requestid=5034&sessionkey=K-1"},
      // Escaped once: text the path holds raw is escaped, escapes stay.
      {"http", "oa.example", "", "", "/wf chart.jsp?name=流程&x=%41&sessionkey",
       "http://oa.example/wf%20chart.jsp?name=%E6%B5%81%E7%A8%8B&x=%41&sessionkey=K-1"},
  };
  for (const Case& c : cases) {
    nimbra::ClientSettings settings;
    settings.setServerProtocol(c.protocol);
    settings.setServerIP(c.host);
    settings.setServerPort(c.port);
    settings.setServerContext(c.context);
    const auto address = WorkflowServer::keyedPathAddress(settings.serverAddress(), c.process, "K-1");
    EXPECT_EQ(address.render("K-1"), c.expected) << c.host << " " << c.port << " " << c.context;
    // A renewed session replays with its own key.
    EXPECT_TRUE(address.hasSessionKey()) << c.expected;
  }
  EXPECT_TRUE(WorkflowServer::keyedPathAddress("http://oa.example", "", "K-1").empty()) << "the form named no chart";
  // A key holding delimiters stays one value, marked.
  const auto odd = WorkflowServer::keyedPathAddress("http://oa.example", path, "k&y+1#2");
  EXPECT_EQ(odd.render("k&y+1#2"),
            "http://oa.example/client.do?method=getwfchart&requestid=5034&sessionkey=k%26y%2B1%232");
  EXPECT_TRUE(odd.hasSessionKey());
}

TEST_F(WorkflowServerTest, TheServersAnswerIsTheTypedValue) {
  for (const Method& m : methods()) {
    SCOPED_TRACE(m.name);
    const Ended e = run(m);
    EXPECT_TRUE(e.ok) << e.words;
    EXPECT_TRUE(e.valueRead);
    EXPECT_EQ(asked(m.page, m.method).size(), 1u);
    if (m.kept) { EXPECT_TRUE(platform::DownloadCache::shared().hasCachedResponse(rendered(m))) << "kept"; }
    server.clearLog();
  }
  // The upload is on the server under its key.
  EXPECT_TRUE(nimbra::server::storedUpload(server.demo(), "K-UP-1"));
}

TEST_F(WorkflowServerTest, WhatFailsSaysWhyAndIsNeverTheStoredCopy) {
  Reply cut = Reply::json(Value{{"logs", Value::array()}});
  cut.failure = Reply::Failure::CloseConnection;
  struct Ending {
    const char* name;
    Reply reply;
    Error::Code code;
    std::string words;  // "" for any words of the failure
  };
  const std::vector<Ending> endings = {
      {"the server's refusal", Reply::error("没有权限查看该流程", "201"), Error::Code::ServerError, "没有权限查看该流程"},
      {"a reply cut short", cut, Error::Code::BadReply, ""},
      {"an error status", Reply::withStatus(500, "<html>busy</html>"), Error::Code::ServerError,
       nimbra::failureWords(nimbra::ServerFailure::ServerStatus, "", "")},
  };
  for (const Method& m : methods()) {
    for (const Ending& ending : endings) {
      SCOPED_TRACE(std::string(m.name) + ": " + ending.name);
      // The page answers as every request to it fails (a page's error status
      // is its page: left to the page).
      if (std::string(m.name) == "form page" && std::string(ending.name) == "an error status") continue;
      platform::DownloadCache::shared().clearAll();
      script(m.page, m.method, ending.reply);
      const Ended e = run(m);
      EXPECT_FALSE(e.ok);
      EXPECT_NE(e.code, Error::Code::Cancelled);
      if (ending.code != Error::Code::BadReply) { EXPECT_EQ(e.code, ending.code) << e.words; }
      if (!ending.words.empty()) { EXPECT_EQ(e.words, ending.words); }
      EXPECT_FALSE(e.words.empty()) << "a failure the user can read";
      EXPECT_FALSE(platform::DownloadCache::shared().hasCachedResponse(rendered(m))) << "not kept for a retry";
      server.clearScripts();
    }
  }
}

TEST_F(WorkflowServerTest, ABodyOfTheWrongShapeIsAFailure) {
  struct Case {
    const char* name;
    size_t method;
    Reply reply;
  };
  const auto all = methods();
  const std::vector<Case> cases = {
      {"a chart that is an HTML page", 3, Reply::text("<html>chart</html>", "text/html")},
      {"a chart that is a list", 3, Reply::json(Value::array({1, 2}))},
      {"a status that is a text", 4, Reply::json(Value("none"))},
      {"an empty picture", 2, Reply::bytes("", "image/png")},
      {"an upload kept under another key", 5,
       Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", "other"}, {"fileName", "x.jpg"}}})}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Method& m = all[c.method];
    platform::DownloadCache::shared().clearAll();
    script(m.page, m.method, c.reply);
    const Ended e = run(m);
    EXPECT_FALSE(e.ok);
    EXPECT_FALSE(e.words.empty());
    EXPECT_FALSE(platform::DownloadCache::shared().hasCachedResponse(rendered(m)));
    server.clearScripts();
  }
  // The form must not get a key that names nothing: the words the person reads.
  script("client.do", "upload",
         Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", "other"}, {"fileName", "x.jpg"}}})}}));
  EXPECT_EQ(run(all[5]).words, platform::localizedString("Failed in upload data"));
}

// A chart, status or opinions reply that lists more than its bound is
// refused with words the tab shows, and is not kept: a retry asks again.
// One under and at the bound, the same reply is read.
TEST_F(WorkflowServerTest, AReplyPastItsCountBoundIsRefusedWithItsReason) {
  using namespace nimbra::workflow;
  const auto items = [](size_t n) {
    Value list = Value::array();
    for (size_t i = 0; i < n; ++i) list.push_back(Value{{"id", std::to_string(i)}});
    return list;
  };
  // Empty shapes: only their count matters here, and the reply stays small.
  const auto shapes = [](size_t n) { return Value(std::vector<Value>(n, Value::object())); };
  const auto chart = [&](size_t nodes, size_t groups, size_t lines) {
    return Value{{"nodes", shapes(nodes)}, {"groups", shapes(groups)}, {"lines", shapes(lines)}};
  };
  // `steps` steps, the first with `rows` rows, the others with none.
  const auto status = [&](size_t steps, size_t rows) {
    Value reply = Value::object();
    for (size_t i = 0; i < steps; ++i) reply["s" + std::to_string(i)] = items(i == 0 ? rows : 0);
    return reply;
  };
  struct Case {
    const char* name;
    size_t method;
    Value reply;
    const char* words;  // "" when it is read
    size_t bound;
  };
  const size_t most = kMaxChartShapes, rows = kMaxStatusRows, logs = kMaxOpinionsPage;
  const std::vector<Case> cases = {
      {"a chart at the bound", 3, chart(most, most, most), "", 0},
      {"a chart one step over", 3, chart(most + 1, 1, 1), "WorkflowChartTooLarge", most},
      {"a chart one lane over", 3, chart(1, most + 1, 1), "WorkflowChartTooLarge", most},
      {"a chart one line over", 3, chart(1, 1, most + 1), "WorkflowChartTooLarge", most},
      {"a status table at the bound", 4, status(1, rows - 1), "", 0},
      {"a status table one row over", 4, status(1, rows), "WorkflowStatusTooLarge", rows},
      {"a status table of empty steps, one over", 4, status(rows + 1, 0), "WorkflowStatusTooLarge", rows},
      {"a page of opinions at the bound", 1, Value{{"logs", items(logs)}}, "", 0},
      {"a page of opinions one over", 1, Value{{"logs", items(logs + 1)}}, "WorkflowOpinionsTooLarge", logs},
  };
  const auto all = methods();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Method& m = all[c.method];
    platform::DownloadCache::shared().clearAll();
    script(m.page, m.method, Reply::json(c.reply));
    const Ended e = run(m);
    if (std::string(c.words).empty()) {
      EXPECT_TRUE(e.ok) << e.words;
    } else {
      ASSERT_FALSE(e.ok);
      EXPECT_EQ(e.code, Error::Code::RefusedInput);
      EXPECT_EQ(e.words, platform::replaceAll(platform::localizedString(c.words), "{COUNT}", std::to_string(c.bound)));
      EXPECT_NE(e.words.find(std::to_string(c.bound)), std::string::npos) << e.words;
      EXPECT_FALSE(platform::DownloadCache::shared().hasCachedResponse(rendered(m))) << "not kept for a retry";
    }
    server.clearScripts();
  }
}

TEST_F(WorkflowServerTest, AnExpiredSessionIsRenewedOnceWhereTheRequestCarriesTheKey) {
  for (const Method& m : methods()) {
    SCOPED_TRACE(m.name);
    platform::DownloadCache::shared().clearAll();
    server.clearLog();
    const std::string old = key();
    expire(m.page, m.method, old);
    if (!m.renews) script(m.page, m.method, Reply::error("会话已过期,请重新登录", "005"));
    const Ended e = run(m);
    const auto sent = asked(m.page, m.method);
    if (m.renews) {
      EXPECT_TRUE(e.ok) << e.words;
      EXPECT_TRUE(e.valueRead);
      ASSERT_EQ(sent.size(), 2u) << "the request and its replay";
      EXPECT_EQ(sent[0].paramOr("sessionkey"), old);
      EXPECT_EQ(sent[1].paramOr("sessionkey"), key());
      EXPECT_NE(key(), old);
      EXPECT_EQ(asked("client.do", "login").size(), 1u) << "one silent login";
    } else {
      // Nothing to renew in a request without the key: it fails, once.
      EXPECT_FALSE(e.ok);
      EXPECT_NE(e.code, Error::Code::Cancelled);
      EXPECT_EQ(sent.size(), 1u);
      EXPECT_TRUE(asked("client.do", "login").empty());
    }
    server.clearScripts();
  }
}

TEST_F(WorkflowServerTest, NoAnswerAtTheAddressIsToldAsSuch) {
  data().settings().setServerPort("1");  // nothing listens there
  for (const Method& m : methods()) {
    SCOPED_TRACE(m.name);
    Ended e;
    (void)m.call(workflow_, e);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return e.calls > 0; }));
    platform::MainLoop::shared().drainMain();
    EXPECT_EQ(e.calls, 1);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.code, Error::Code::Network);
    EXPECT_EQ(e.words, platform::localizedString("CheckConnection"));
  }
}

TEST_F(WorkflowServerTest, ACancelledCallEndsOnceAndSaysNothing) {
  server.setDelay(0.3);
  for (const Method& m : methods()) {
    SCOPED_TRACE(m.name);
    Ended one, two;
    const uint64_t first = m.call(workflow_, one);
    (void)m.call(workflow_, two);
    EXPECT_EQ(workflow_.pending(), 2u);
    workflow_.cancel(first);
    EXPECT_TRUE(ended(one));
    EXPECT_TRUE(ended(two));
    EXPECT_EQ(one.calls, 1);
    EXPECT_FALSE(one.ok);
    EXPECT_EQ(one.code, Error::Code::Cancelled);
    EXPECT_EQ(two.calls, 1) << "the other call goes on";
    EXPECT_TRUE(two.ok) << two.words;
  }
  // Ending them all (a screen that closes): each ends once, cancelled.
  std::vector<Ended> all(methods().size());
  for (size_t i = 0; i < all.size(); ++i) (void)methods()[i].call(workflow_, all[i]);
  workflow_.cancelAll();
  for (Ended& e : all) {
    EXPECT_TRUE(ended(e));
    EXPECT_EQ(e.calls, 1);
    EXPECT_EQ(e.code, Error::Code::Cancelled);
  }
  EXPECT_EQ(workflow_.pending(), 0u);
  // So does a server that goes away.
  Ended orphan;
  {
    WorkflowServer gone;
    (void)methods()[3].call(gone, orphan);
  }
  EXPECT_TRUE(ended(orphan));
  EXPECT_EQ(orphan.code, Error::Code::Cancelled);
}

// The chart is read on the pool after its reply came: a process screen
// that closes then (its server object going with it) does not end the
// call twice, nor leave it unended; the read chart is handed over once
// and its owner's guard decides whether anyone still wants it.
TEST_F(WorkflowServerTest, AChartBeingReadWhenItsServerGoesEndsOnceWithTheChart) {
  const auto all = methods();
  const Method& chart = all[3];
  ASSERT_EQ(std::string(chart.name), "chart");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Ended e;
    auto server = std::make_unique<WorkflowServer>();
    (void)chart.call(*server, e);
    // The reply is in once nothing is out: the read is on its way.
    ASSERT_TRUE(nimbra::test::waitFor([&] { return server->pending() == 0; }));
    server.reset();
    EXPECT_TRUE(ended(e));
    EXPECT_EQ(e.calls, 1);
    EXPECT_TRUE(e.ok) << e.words;
    EXPECT_TRUE(e.valueRead) << "the chart's model, its steps read";
  }
}

}  // namespace
}  // namespace workflowservertest
