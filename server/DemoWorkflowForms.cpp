/*
 * Answers the form pages of workflow requests, their sign-opinions and their submissions.
 * formRecord() supplies the record for all three, stored or generated from the request's list row.
 * A successful submission is kept for its session in WorkflowSubmissions and shapes later replies:
 * the lists leave the request out, the opinions begin with the new one, and a repeated send gets
 * the first result again. installWorkflowForms() wraps the handlers of "getpage", "getwf" and
 * "getwfpages", so it has to run after those are installed.
 */
#include "server/DemoWorkflowForms.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/base/Crypto.h"
#include "server/DemoWriteKeys.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Dates.h"
#include "platform/base/Strings.h"
#include "server/Html.h"
#include "server/Png.h"

namespace nimbra::server {

using platform::Value;

namespace {

using platform::replaceAll;
using platform::stringOf;

// A "getpage" request for another module goes to the handler that was installed before.
bool isWorkflowModule(const std::string& module) {
  // No module: a follow-up request the client names by its id alone.
  return module.empty() || module == "1" || module == "7" || module == "8" || module == "9" || module == "10";
}

std::mutex gSubmissionsMutex;
// The map is built on the first call. Callers hold gSubmissionsMutex for as long as they use the
// reference.
std::map<const DemoServer*, std::shared_ptr<WorkflowSubmissions>>& submissionsByServer() {
  static std::map<const DemoServer*, std::shared_ptr<WorkflowSubmissions>> all;
  return all;
}

// A listed request without a record of its own gets a plain approval form
// made from its list row: every row a user can tap opens a form with its
// operations, a chart and a status this server answers, and a next step
// (the row below) that opens too.
std::optional<Value> generatedForm(DemoServer& server, const std::string& detail) {
  const Value& lists = server.data("lists");
  if (detail.empty() || !lists.is_object() || !lists.contains("workflow") || !lists["workflow"].is_array())
    return std::nullopt;
  const Value& rows = lists["workflow"];
  for (size_t i = 0; i < rows.size(); ++i) {
    const Value& row = rows[i];
    if (stringOf(row, "wfid") != detail) continue;
    Value fields = Value::array();
    for (const auto& [label, key] : {std::pair{"申请人", "creator"}, {"流程类型", "wftype"}, {"状态", "status"},
                                     {"创建时间", "createtime"}})
      fields.push_back(Value::array({label, stringOf(row, key)}));
    // The chart path ends in the bare name of the session parameter, because "getwfchart" tests
    // the session; the status path has none, because "getwfstatus" does not.
    Value form{{"fields", std::move(fields)},
               {"hasOperation", "true"},
               {"operations", Value::array({Value{{"type", "0"}, {"name", "批准"}, {"callback", "doSubmit('approve')"}},
                                            Value{{"type", "1"}, {"name", "退回"}, {"callback", "doSubmit('reject')"}}})},
               {"isMustInputRemark", "false"},
               {"remark", ""},
               {"isFormSignature", "false"},
               {"annexUpload", ""},
               {"signatureAppendfix", ""},
               {"phrases", Value::array({Value{{"name", "同意"}, {"value", "同意。"}}})},
               {"wfPicUrl", "/client.do?method=getwfchart&requestid=" + detail + "&sessionkey"},
               {"wfStatusUrl", "/client.do?method=getwfstatus&requestid=" + detail},
               {"browseAnswer", "false"}};
    // The last row of the list gets no "next" member.
    if (i + 1 < rows.size()) form["next"] = stringOf(rows[i + 1], "wfid");
    return form;
  }
  return std::nullopt;
}

// A stored form wins over a generated one. An entry that is not an object is passed over as if it
// were absent, and the result is empty only when the request is not listed either.
std::optional<Value> formRecord(DemoServer& server, const std::string& detail) {
  const Value& data = server.data("workflow");
  if (data.is_object() && data.contains("forms") && data["forms"].is_object()) {
    const Value& forms = data["forms"];
    if (forms.contains(detail) && forms[detail].is_object()) return forms[detail];
  }
  return generatedForm(server, detail);
}

// The title comes from the list row and not from the form's record, so a form whose request is not
// listed has an empty one.
std::string subjectOf(DemoServer& server, const std::string& detail) {
  const Value& lists = server.data("lists");
  if (lists.is_object() && lists.contains("workflow") && lists["workflow"].is_array())
    for (const Value& row : lists["workflow"])
      if (stringOf(row, "wfid") == detail) return stringOf(row, "wftitle");
  return "";
}

std::string fieldRows(const Value& record) {
  std::string rows;
  if (!record.contains("fields") || !record["fields"].is_array()) return rows;
  for (const Value& field : record["fields"]) {
    // Entries that are not a pair are skipped. Both members of a pair have to be strings, since
    // get<std::string>() throws on another type.
    if (!field.is_array() || field.size() < 2) continue;
    rows += "<tr><td class=\"label\">" + htmlEscape(field[0].get<std::string>()) + "</td><td>" +
            htmlEscape(field[1].get<std::string>()) + "</td></tr>\n";
  }
  return rows;
}

std::string formPage(const std::string& page, const Value& record, const std::string& detail,
                     const std::string& subject, const std::string& submitResult = "") {
  // A copy, so that the parts the page's script does not get can be taken out: the fields become
  // table rows, the results are chosen in "submitwf", and the remarks are read through
  // "getwfremark".
  Value answers = record;
  answers.erase("fields");
  answers.erase("results");
  answers.erase("remarks");
  // Where the operations post the form (relative to the page's address;
  // the page adds its own session key).
  answers["submitAddress"] = "client.do?method=submitwf&requestid=" + detail;
  // The sign-opinions' path; the page adds the page index and the name of
  // the session parameter, to which the client adds "=" and the key.
  answers["remarkUrl"] = "/client.do?method=getwfremark&requestid=" + detail;
  // Present only in the answer to a submission; a page opened for reading lacks the member.
  if (!submitResult.empty()) answers["submitResult"] = submitResult;
  // Inside a script element: "</" would end it.
  const std::string json =
      replaceAll(answers.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace), "</", "<\\/");
  // A record with this flag puts the "005" error into the page even though the request's own
  // session is valid. Otherwise the marker is replaced by nothing.
  const bool expired = record.value("sessionExpired", false);
  std::string text = page;
  text = replaceAll(text, "{{ANSWERS_JSON}}", json);
  text = replaceAll(text, "{{ERROR}}", expired ? "{\"error\":\"会话已过期，请重新登录\",\"errorno\":\"005\"}" : "");
  text = replaceAll(text, "{{TITLE}}", htmlEscape(subject));
  text = replaceAll(text, "{{META}}", htmlEscape("流程编号 " + detail));
  text = replaceAll(text, "{{FIELDS}}", fieldRows(record));
  text = replaceAll(text, "{{DETAIL}}", htmlEscape(detail));
  text = replaceAll(text, "{{NEXT}}", htmlEscape(stringOf(record, "next")));
  return text;
}

// The same body gives the same tag within one run of the program, which is all std::hash promises.
// A tag from an earlier run that differs only costs a full reply. The buffer has room for 16 hex
// digits, two quotes and the ending zero.
std::string etagOf(const std::string& body) {
  char tag[32];
  std::snprintf(tag, sizeof tag, "\"%zx\"", std::hash<std::string>{}(body));
  return tag;
}

}  // namespace

void WorkflowSubmissions::add(const std::string& sessionKey, const std::string& requestId, Value opinion) {
  std::lock_guard lock(mutex_);
  // Handled requests are kept by session: another login still finds the request in its lists. The
  // mark and the opinion are set under one lock, so neither is seen without the other.
  handled_[sessionKey].insert(requestId);
  auto& list = opinions_[{sessionKey, requestId}];
  // Put at the front, which keeps the newest opinion first for "getwfremark".
  list.insert(list.begin(), std::move(opinion));
}

// `token` is one of the marks "submitwf" makes, a page's token or a client's key with its prefix.
// Session and request belong to the lookup too, so the same mark elsewhere is no repeat.
std::optional<std::string> WorkflowSubmissions::taken(const std::string& sessionKey, const std::string& requestId,
                                                      const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto it = taken_.find({sessionKey, requestId, token});
  if (it == taken_.end()) return std::nullopt;
  return it->second;
}

void WorkflowSubmissions::take(const std::string& sessionKey, const std::string& requestId, const std::string& token,
                               const std::string& result) {
  std::lock_guard lock(mutex_);
  taken_[{sessionKey, requestId, token}] = result;
}

bool WorkflowSubmissions::handled(const std::string& sessionKey, const std::string& requestId) const {
  std::lock_guard lock(mutex_);
  auto it = handled_.find(sessionKey);
  return it != handled_.end() && it->second.count(requestId) > 0;
}

// Returns a copy, which the caller can go through after the lock is released.
std::vector<Value> WorkflowSubmissions::opinions(const std::string& sessionKey, const std::string& requestId) const {
  std::lock_guard lock(mutex_);
  auto it = opinions_.find({sessionKey, requestId});
  return it == opinions_.end() ? std::vector<Value>{} : it->second;
}

// Null until installWorkflowForms() has run for this server.
std::shared_ptr<WorkflowSubmissions> workflowSubmissions(const DemoServer& server) {
  std::lock_guard lock(gSubmissionsMutex);
  auto& all = submissionsByServer();
  auto it = all.find(&server);
  return it == all.end() ? nullptr : it->second;
}

namespace {

Reply answerForm(DemoServer& s, const Request& r, const Value& record, const std::string& detail,
                 const std::string& submitResult) {
  auto page = s.dataFile("pages/form.html");
  if (!page) return Reply::withStatus(500, "demo form missing");
  // The page is built in full before the tags are compared: a 304 saves the transfer, not the
  // work. The tag covers the finished text, so a changed template, record or title changes it.
  const std::string body = formPage(*page, record, detail, subjectOf(s, detail), submitResult);
  const std::string etag = etagOf(body);
  // An empty submitResult means a page opened for reading, which may be answered 304. The answer
  // to a submission is always sent whole and marked "no-store", so that its result is not taken
  // from a cache later.
  if (submitResult.empty() && r.header("If-None-Match").value_or("") == etag) {
    Reply unchanged = Reply::withStatus(304, "");
    unchanged.headers.emplace_back("ETag", etag);
    return unchanged;
  }
  Reply reply = Reply::text(body, "text/html; charset=utf-8");
  if (submitResult.empty()) reply.headers.emplace_back("ETag", etag);
  else reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

// A list reply without the requests this session has handled.
Reply withoutHandled(Reply reply, const WorkflowSubmissions& submissions, const std::string& session) {
  Value body = platform::parseJson(reply.body);
  // A reply that is not a JSON object, such as an error page, passes through as it came.
  if (!body.is_object()) return reply;
  bool changed = false;
  for (const char* key : {"list", "wfs"}) {
    if (!body.contains(key) || !body[key].is_array()) continue;
    Value kept = Value::array();
    for (const Value& row : body[key]) {
      // A row is known by its "wfid" or, lacking that, by its "id".
      const std::string id = row.contains("wfid") ? stringOf(row, "wfid") : stringOf(row, "id");
      if (submissions.handled(session, id)) changed = true;
      else kept.push_back(row);
    }
    body[key] = std::move(kept);
  }
  // With nothing removed the first reply goes out untouched, not written anew from the parsed
  // body.
  if (!changed) return reply;
  Reply filtered = Reply::json(body);
  // The wrapped handler's headers take the place of those of the new reply, so what it set is
  // kept.
  filtered.headers = reply.headers;
  return filtered;
}

// A handwriting of our own: a blue stroke on white, as Base64 PNG.
std::string handwritingBase64() {
  const int w = 120, h = 48;
  // Three bytes a pixel, all 255, make the white ground.
  std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3), 255);
  for (int x = 8; x < w - 8; ++x) {
    // y runs from 12 to 36 and the stroke is three rows thick, so rows 11 to 37 are written,
    // inside the height of 48. A larger swing or a smaller h has to keep this within the buffer.
    const int y = h / 2 + static_cast<int>(12 * std::sin(x / 9.0));
    for (int dy = -1; dy <= 1; ++dy) {
      const size_t at = static_cast<size_t>(((y + dy) * w + x) * 3);
      rgb[at] = 20;
      rgb[at + 1] = 60;
      rgb[at + 2] = 180;
    }
  }
  return platform::base64Encode(encodePng(w, h, rgb));
}

// The record's opinions with every block the list shows: links of three
// kinds, a handwriting (and one without its picture), signatures as paths
// of pictures this server serves, a null opinion signature.
Value remarkLogs(DemoServer& server, const Value& record) {
  Value logs = Value::array();
  if (!record.contains("remarks") || !record["remarks"].is_array()) return logs;
  // Drawn and encoded on the first call, then reused for later replies.
  static const std::string handwriting = handwritingBase64();
  for (const Value& remark : record["remarks"]) {
    // Changed in a copy: "picture" and "clip" are placeholders in the data, and the record keeps
    // them. Other values are sent as they stand.
    Value log = remark;
    if (stringOf(log, "handWrittenSign") == "picture") log["handWrittenSign"] = "sign," + handwriting;
    // The voice clip travels inline: a 2 s tone of our own, made with the
    // client's MP3 encoder.
    if (stringOf(log, "speechAttachment") == "clip")
      log["speechAttachment"] = platform::base64Encode(server.dataFile("files/opinion-clip.mp3").value_or(""));
    logs.push_back(std::move(log));
  }
  return logs;
}

constexpr int kRemarksPerPage = 5;

}  // namespace

// Does not look at the session; a caller whose page needs one has to test it first.
Reply answerWorkflowForm(DemoServer& server, const Request& request, const std::string& detail) {
  const std::optional<Value> record = formRecord(server, detail);
  if (!record) return Reply::withStatus(404, "no such form");
  return answerForm(server, request, *record, detail, "");
}

void installWorkflowForms(DemoServer& server) {
  // Shared by the handlers below and the map, so workflowSubmissions() sees what they record.
  auto submissions = std::make_shared<WorkflowSubmissions>();
  {
    std::lock_guard lock(gSubmissionsMutex);
    submissionsByServer()[&server] = submissions;
  }

  // Fetched before addMethod() replaces it, or the new handler would have nothing to fall back on.
  DemoServer::MethodHandler others = server.methodHandler("getpage");
  server.addMethod("getpage", [others](DemoServer& s, const Request& r) {
    const std::string detail = r.paramOr("detailid");
    const std::optional<Value> record =
        isWorkflowModule(r.paramOr("module")) ? formRecord(s, detail) : std::nullopt;
    // Comes before the session test: a page that is not a workflow form is left wholly to the
    // earlier handler.
    if (!record) return others ? others(s, r) : Reply::error("no such page", "404");
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    return answerForm(s, r, *record, detail, "");
  });

  for (const char* method : {"getwf", "getwfpages"}) {
    DemoServer::MethodHandler list = server.methodHandler(method);
    // A method without a handler stays without one, since calling an empty std::function throws.
    if (!list) continue;
    server.addMethod(method, [list, submissions](DemoServer& s, const Request& r) {
      // The earlier handler answers first, whatever the session. Only a valid session has handled
      // requests to take out of its reply.
      Reply reply = list(s, r);
      auto session = s.sessionOf(r);
      return session ? withoutHandled(std::move(reply), *submissions, session->key) : reply;
    });
  }

  // The sign-opinions of a request, five a page, the session's own newest
  // first. "pageindex" is the page read (0 when there is none).
  server.addMethod("getwfremark", [submissions](DemoServer& s, const Request& r) {
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    const std::string detail = r.paramOr("requestid");
    const std::optional<Value> record = formRecord(s, detail);
    if (!record) return Reply::error("no such request", "001");
    Value all = Value::array();
    for (const Value& own : submissions->opinions(session->key, detail)) {
      // The time is cut by position: "2026-12-04 10:01:00" gives the first 10 characters as the
      // date and the rest from index 11 as the time. This relies on the format "submitwf" stores;
      // a shorter text gives an empty time.
      all.push_back(Value{{"operatorId", stringOf(own, "userid")}, {"operatorName", stringOf(own, "name")},
                          {"operatorDept", ""}, {"remark", stringOf(own, "remark")},
                          {"operateDate", stringOf(own, "time").substr(0, 10)},
                          {"operateTime", stringOf(own, "time").size() > 11 ? stringOf(own, "time").substr(11) : ""},
                          {"operateType", stringOf(own, "operation")}, {"nodeName", ""}, {"receivedPersons", ""}});
    }
    for (const Value& log : remarkLogs(s, *record)) all.push_back(log);
    const int count = static_cast<int>(all.size());
    // A missing page index reads the first page, and so does one below 1.
    int page = platform::intValue(r.paramOr("pageindex", "1"));
    if (page < 1) page = 1;
    Value logs = Value::array();
    // Computed as long long, because a large page index times five would overflow an int.
    const long long first = static_cast<long long>(page - 1) * kRemarksPerPage;
    // Of 12 opinions, page 2 shows indexes 5 to 9 and has a next page, and page 3 shows 10 and 11
    // and has none. A page past the end gives an empty list.
    for (long long i = first; i < std::min<long long>(count, first + kRemarksPerPage); ++i) logs.push_back(all[i]);
    const bool more = first + kRemarksPerPage < count;
    return Reply::json(Value{{"logs", logs},
                             {"ishavenext", more ? "1" : "0"},
                             {"pageindex", count == 0 ? "0" : std::to_string(page)}});
  });

  server.addMethod("submitwf", [submissions](DemoServer& s, const Request& r) {
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    const std::string detail = r.paramOr("requestid");
    const std::optional<Value> record = formRecord(s, detail);
    if (!record) return Reply::error("no such request", "001");
    // Sent again after its answer was lost: answered as it was, kept once.
    // The form's token names one submission of the page; the client's key
    // names the opinion it sent, whatever token the page gave its send.
    const std::string token = r.paramOr("token");
    const std::string key = r.paramOr(WriteKeys::kField);
    // The prefix keeps a client's key from matching a page token of the same text. Empty marks are
    // skipped below; otherwise two sends without a token would count as the same one.
    const std::vector<std::string> marks{token, key.empty() ? "" : "key:" + key};
    for (const std::string& mark : marks)
      if (!mark.empty())
        if (auto earlier = submissions->taken(session->key, detail, mark))
          return answerForm(s, r, *record, detail, *earlier);
    const std::string operation = r.paramOr("operation");
    // For request 12 and operation "approve" this is "true:12:approve", unless the record's
    // "results" names another answer for the operation.
    std::string result = "true:" + detail + ":" + operation;
    if (record->contains("results") && (*record)["results"].is_object())
      result = stringOf((*record)["results"], operation, result);
    // A result that does not start with "true" leaves no trace: the request stays in the lists,
    // and the same token or key can be sent again and is judged anew.
    if (platform::startsWith(result, "true")) {
      submissions->add(session->key, detail,
                       Value{{"remark", r.paramOr("remark")},
                             {"operation", operation},
                             {"handwriting", r.paramOr("hand")},
                             {"voice", r.paramOr("voice")},
                             {"uploads", r.paramOr("uploads")},
                             // Whom a forward went to, the seal and the form's
                             // signature the user chose before sending.
                             {"to", r.paramOr("to")},
                             {"seal", r.paramOr("seal")},
                             {"signature", r.paramOr("signature")},
                             {"userid", stringOf(session->user, "userid")},
                             {"name", stringOf(session->user, "name")},
                             {"time", platform::dates::format(platform::Clock::now(), "yyyy-MM-dd HH:mm:ss")}});
      // Both marks get the result, so a repeat that shares only one of them, such as the same key
      // under a new token, still finds it.
      for (const std::string& mark : marks)
        if (!mark.empty()) submissions->take(session->key, detail, mark, result);
    }
    return answerForm(s, r, *record, detail, result);
  });
}

}  // namespace nimbra::server
