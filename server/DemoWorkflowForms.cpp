#include "server/DemoWorkflowForms.h"

#include <cstdio>
#include <functional>
#include <string>

#include "platform/base/RunLoop.h"
#include "platform/base/Dates.h"
#include "platform/base/Strings.h"
#include "server/Html.h"

namespace nimbra::server {

using platform::Value;

namespace {

using platform::replaceAll;
using platform::stringOf;

bool isWorkflowModule(const std::string& module) {
  // No module: a follow-up request the client names by its id alone.
  return module.empty() || module == "1" || module == "7" || module == "8" || module == "9" || module == "10";
}

std::mutex gSubmissionsMutex;
std::map<const DemoServer*, std::shared_ptr<WorkflowSubmissions>>& submissionsByServer() {
  static std::map<const DemoServer*, std::shared_ptr<WorkflowSubmissions>> all;
  return all;
}

const Value* formRecord(DemoServer& server, const std::string& detail) {
  const Value& data = server.data("workflow");
  if (!data.is_object() || !data.contains("forms") || !data["forms"].is_object()) return nullptr;
  const Value& forms = data["forms"];
  return forms.contains(detail) && forms[detail].is_object() ? &forms[detail] : nullptr;
}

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
    if (!field.is_array() || field.size() < 2) continue;
    rows += "<tr><td class=\"label\">" + htmlEscape(field[0].get<std::string>()) + "</td><td>" +
            htmlEscape(field[1].get<std::string>()) + "</td></tr>\n";
  }
  return rows;
}

std::string formPage(const std::string& page, const Value& record, const std::string& detail,
                     const std::string& subject, const std::string& submitResult = "") {
  Value answers = record;
  answers.erase("fields");
  answers.erase("results");
  // Where the operations post the form (relative to the page's address;
  // the page adds its own session key).
  answers["submitAddress"] = "client.do?method=submitwf&requestid=" + detail;
  if (!submitResult.empty()) answers["submitResult"] = submitResult;
  // Inside a script element: "</" would end it.
  const std::string json =
      replaceAll(answers.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace), "</", "<\\/");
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

std::string etagOf(const std::string& body) {
  char tag[32];
  std::snprintf(tag, sizeof tag, "\"%zx\"", std::hash<std::string>{}(body));
  return tag;
}

}  // namespace

void WorkflowSubmissions::add(const std::string& sessionKey, const std::string& requestId, Value opinion) {
  std::lock_guard lock(mutex_);
  handled_[sessionKey].insert(requestId);
  auto& list = opinions_[{sessionKey, requestId}];
  list.insert(list.begin(), std::move(opinion));
}

bool WorkflowSubmissions::handled(const std::string& sessionKey, const std::string& requestId) const {
  std::lock_guard lock(mutex_);
  auto it = handled_.find(sessionKey);
  return it != handled_.end() && it->second.count(requestId) > 0;
}

std::vector<Value> WorkflowSubmissions::opinions(const std::string& sessionKey, const std::string& requestId) const {
  std::lock_guard lock(mutex_);
  auto it = opinions_.find({sessionKey, requestId});
  return it == opinions_.end() ? std::vector<Value>{} : it->second;
}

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
  const std::string body = formPage(*page, record, detail, subjectOf(s, detail), submitResult);
  const std::string etag = etagOf(body);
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
  if (!body.is_object()) return reply;
  bool changed = false;
  for (const char* key : {"list", "wfs"}) {
    if (!body.contains(key) || !body[key].is_array()) continue;
    Value kept = Value::array();
    for (const Value& row : body[key]) {
      const std::string id = row.contains("wfid") ? stringOf(row, "wfid") : stringOf(row, "id");
      if (submissions.handled(session, id)) changed = true;
      else kept.push_back(row);
    }
    body[key] = std::move(kept);
  }
  if (!changed) return reply;
  Reply filtered = Reply::json(body);
  filtered.headers = reply.headers;
  return filtered;
}

}  // namespace

void installWorkflowForms(DemoServer& server) {
  auto submissions = std::make_shared<WorkflowSubmissions>();
  {
    std::lock_guard lock(gSubmissionsMutex);
    submissionsByServer()[&server] = submissions;
  }

  DemoServer::MethodHandler others = server.methodHandler("getpage");
  server.addMethod("getpage", [others](DemoServer& s, const Request& r) {
    const std::string detail = r.paramOr("detailid");
    const Value* record = isWorkflowModule(r.paramOr("module")) ? formRecord(s, detail) : nullptr;
    if (!record) return others ? others(s, r) : Reply::error("no such page", "404");
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    return answerForm(s, r, *record, detail, "");
  });

  for (const char* method : {"getwf", "getwfpages"}) {
    DemoServer::MethodHandler list = server.methodHandler(method);
    if (!list) continue;
    server.addMethod(method, [list, submissions](DemoServer& s, const Request& r) {
      Reply reply = list(s, r);
      auto session = s.sessionOf(r);
      return session ? withoutHandled(std::move(reply), *submissions, session->key) : reply;
    });
  }

  server.addMethod("submitwf", [submissions](DemoServer& s, const Request& r) {
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    const std::string detail = r.paramOr("requestid");
    const Value* record = formRecord(s, detail);
    if (!record) return Reply::error("no such request", "001");
    const std::string operation = r.paramOr("operation");
    std::string result = "true:" + detail + ":" + operation;
    if (record->contains("results") && (*record)["results"].is_object())
      result = stringOf((*record)["results"], operation, result);
    if (platform::startsWith(result, "true")) {
      submissions->add(session->key, detail,
                       Value{{"remark", r.paramOr("remark")},
                             {"operation", operation},
                             {"handwriting", r.paramOr("hand")},
                             {"voice", r.paramOr("voice")},
                             {"uploads", r.paramOr("uploads")},
                             {"userid", stringOf(session->user, "userid")},
                             {"name", stringOf(session->user, "name")},
                             {"time", platform::dates::format(platform::Clock::now(), "yyyy-MM-dd HH:mm:ss")}});
    }
    return answerForm(s, r, *record, detail, result);
  });
}

}  // namespace nimbra::server
