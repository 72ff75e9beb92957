#include "server/DemoWorkflowForms.h"

#include <cstdio>
#include <functional>
#include <string>

#include "platform/base/Strings.h"
#include "server/Html.h"

namespace nimbra::server {

using platform::Value;

namespace {

using platform::replaceAll;
using platform::stringOf;

bool isWorkflowModule(const std::string& module) {
  return module == "1" || module == "7" || module == "8" || module == "9" || module == "10";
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
                     const std::string& subject) {
  Value answers = record;
  answers.erase("fields");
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

void installWorkflowForms(DemoServer& server) {
  DemoServer::MethodHandler others = server.methodHandler("getpage");
  server.addMethod("getpage", [others](DemoServer& s, const Request& r) {
    const std::string detail = r.paramOr("detailid");
    const Value* record = isWorkflowModule(r.paramOr("module")) ? formRecord(s, detail) : nullptr;
    if (!record) return others ? others(s, r) : Reply::error("no such page", "404");
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    auto page = s.dataFile("pages/form.html");
    if (!page) return Reply::withStatus(500, "demo form missing");
    const std::string body = formPage(*page, *record, detail, subjectOf(s, detail));
    const std::string etag = etagOf(body);
    if (r.header("If-None-Match").value_or("") == etag) {
      Reply unchanged = Reply::withStatus(304, "");
      unchanged.headers.emplace_back("ETag", etag);
      return unchanged;
    }
    Reply reply = Reply::text(body, "text/html; charset=utf-8");
    reply.headers.emplace_back("ETag", etag);
    return reply;
  });
}

}  // namespace nimbra::server
