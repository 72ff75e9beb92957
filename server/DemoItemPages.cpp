#include "server/DemoItemPages.h"

#include <string>

#include "server/Html.h"

namespace nimbra::server {

using platform::Value;

namespace {

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A JavaScript string expression of `text` that cannot end the script element.
std::string jsString(const std::string& text) {
  return replaceAll(Value(text).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace), "</", "<\\/");
}

bool isWorkflowModule(const std::string& module) {
  return module == "1" || module == "7" || module == "8" || module == "9" || module == "10";
}

// The demo row of an item: its list, id field and subject field.
struct ItemRow {
  const Value* row = nullptr;
  std::string subject;
  std::string meta;
};

ItemRow findItem(DemoServer& server, const std::string& module, const std::string& detail) {
  const char* dataset = "news";
  const char* idKey = "docid";
  const char* subjectKey = "docsubject";
  if (isWorkflowModule(module)) {
    dataset = "workflow", idKey = "wfid", subjectKey = "wftitle";
  } else if (module == "2") {
    dataset = "documents";
  } else if (module == "6") {
    dataset = "addressbook", idKey = "id", subjectKey = "lastname";
  }
  const Value& lists = server.data("lists");
  if (!lists.is_object() || !lists.contains(dataset) || !lists[dataset].is_array()) return {};
  for (const Value& row : lists[dataset]) {
    if (str(row, idKey) != detail) continue;
    ItemRow item{&row, str(row, subjectKey), ""};
    if (isWorkflowModule(module)) item.meta = str(row, "wftype") + " · " + str(row, "creator") + " · " + str(row, "createtime");
    else if (module == "6") item.meta = str(row, "jobtitle") + " · " + str(row, "dept");
    else item.meta = str(row, "owner") + " · " + str(row, "createtime");
    return item;
  }
  return {};
}

Reply html(std::string body) { return Reply::text(std::move(body), "text/html; charset=utf-8"); }

Reply itemPage(DemoServer& server, const Request& request) {
  if (!server.sessionOf(request)) return DemoServer::sessionExpired();
  const std::string module = request.paramOr("module");
  const std::string detail = request.paramOr("detailid");
  const ItemRow item = findItem(server, module, detail);
  if (!item.row) {
    // The server's error object inside an HTML page: the client shows the
    // page as it is and asks it for no buttons.
    return html("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                "{\"error\":\"条目不存在或已被删除\",\"errorno\":\"404\"}</body></html>");
  }
  auto page = server.dataFile("pages/item.html");
  if (!page) return Reply::withStatus(500, "demo page missing");
  std::string text = std::move(*page);
  text = replaceAll(text, "{{TITLE_JS}}", jsString(item.subject));
  text = replaceAll(text, "{{TITLE}}", htmlEscape(item.subject));
  text = replaceAll(text, "{{META}}", htmlEscape(item.meta));
  text = replaceAll(text, "{{DETAIL}}", htmlEscape(detail));
  text = replaceAll(text, "{{LEFT_BUTTON}}", "1,返回");
  text = replaceAll(text, "{{RIGHT_BUTTON}}", "0,");
  text = replaceAll(text, "{{VOICE_KEY}}", "");
  return html(std::move(text));
}

bool isItemRequest(const Request& request) {
  if (request.param("quicknew")) return false;
  const std::string detail = request.paramOr("detailid");
  return !detail.empty() && detail != "0" && detail != "-1";
}

}  // namespace

void installItemPages(DemoServer& server) {
  DemoServer::MethodHandler others = server.methodHandler("getpage");
  server.addMethod("getpage", [others](DemoServer& s, const Request& r) {
    if (isItemRequest(r) || !others) return itemPage(s, r);
    return others(s, r);
  });

  server.addPage("jquery-1.6.2.min.js", [](DemoServer& s, const Request&) {
    auto script = s.dataFile("js/jquery-1.6.2.min.js");
    if (!script) return Reply::withStatus(404, "no script");
    return Reply::text(std::move(*script), "application/javascript; charset=utf-8");
  });

  server.addPage("comments.jsp", [](DemoServer&, const Request& r) {
    return html("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>评论</title></head><body>"
                "<h1>评论</h1><p>条目 " + htmlEscape(r.paramOr("detailid")) + " 暂无评论。</p>"
                "<a href=\"/home.do\">返回首页</a></body></html>");
  });
}

}  // namespace nimbra::server
