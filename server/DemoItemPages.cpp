/*
 * Answers getpage requests for a single item or for the meeting list with HTML, and serves the
 * pages and the script reached by their own names. The getpage wrapper sorts a request into
 * meeting list, item page or the handler installed earlier. Item pages look the row up in the
 * "lists" data and fill a template file, while the other pages are assembled in code, with
 * meetings read from the "meetings" data. The demo data is only read here, and the installer has
 * to run after the getpage handler it wraps.
 */
#include "server/DemoItemPages.h"

#include <string>

#include "server/Html.h"

namespace nimbra::server {

using platform::Value;

namespace {

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty string matches at every position and the loop would
// not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A JavaScript string expression of `text` that cannot end the script element.
std::string jsString(const std::string& text) {
  // dump supplies the quotes and escapes, and the replace handler substitutes invalid UTF-8
  // instead of throwing. "</script>" becomes "<\/script>", which JavaScript reads as the same
  // text.
  return replaceAll(Value(text).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace), "</", "<\\/");
}

bool isWorkflowModule(const std::string& module) {
  return module == "1" || module == "7" || module == "8" || module == "9" || module == "10";
}

// The demo row of an item: its list, id field and subject field.
struct ItemRow {
  // Points into the server's own data, so it is not owned here; null means the item was not found.
  const Value* row = nullptr;
  std::string subject;
  std::string meta;
};

// Picks the list and its field names by module, then returns the first row whose id equals
// `detail` as text. Module "7" with detail "12" looks for wfid "12" in "workflow"; a module
// without a branch of its own, such as "3", reads the news.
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
  // A missing or wrongly shaped list gives the same empty result as an unknown id, so callers need
  // only test `row`.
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
  // The template is read anew for each request, and the placeholders are filled in this request's
  // own copy.
  auto page = server.dataFile("pages/item.html");
  if (!page) return Reply::withStatus(500, "demo page missing");
  std::string text = std::move(*page);
  // The subject goes in twice, because script and markup need different escaping; the script form
  // already brings its quotes.
  text = replaceAll(text, "{{TITLE_JS}}", jsString(item.subject));
  text = replaceAll(text, "{{TITLE}}", htmlEscape(item.subject));
  text = replaceAll(text, "{{META}}", htmlEscape(item.meta));
  text = replaceAll(text, "{{DETAIL}}", htmlEscape(detail));
  text = replaceAll(text, "{{LEFT_BUTTON}}", "1,返回");
  text = replaceAll(text, "{{RIGHT_BUTTON}}", "0,");
  text = replaceAll(text, "{{VOICE_KEY}}", "");
  return html(std::move(text));
}

// The item's text page ("content.jsp"), opened from inside an item page:
// a document, a news item or a meeting by its id. An id the demo does not
// know gets a page that says so in words, not the bare "not found" of an
// address the server does not serve.
Reply contentPage(DemoServer& server, const Request& request) {
  // Only the id decides what is shown; the `module` that the meeting links also send is not read.
  const std::string detail = request.paramOr("detailid");
  std::string title, meta, body;
  // Documents are tried first, then news. The loop does not stop at a hit, so a news item replaces
  // a document with the same id.
  for (const char* module : {"2", "3"}) {
    const ItemRow item = findItem(server, module, detail);
    if (!item.row) continue;
    title = item.subject;
    meta = item.meta;
    // `body` is inserted as markup at the end, so its values are escaped here; `title` and `meta`
    // stay plain text until then.
    body = "<p>" + htmlEscape(item.subject) + "的正文。本文由" + htmlEscape(str(*item.row, "owner")) +
           "发布，请各部门认真阅读并遵照执行。</p><p>如有疑问，请与发布部门联系。</p>";
  }
  const Value& meetings = server.data("meetings");
  // An empty title stands for "nothing found yet", so meetings are searched only if neither list
  // gave one.
  if (title.empty() && meetings.is_object() && meetings.contains("meetings") && meetings["meetings"].is_array())
    for (const Value& m : meetings["meetings"]) {
      if (str(m, "id") != detail) continue;
      title = str(m, "title");
      meta = str(m, "time") + " · " + str(m, "room") + " · 主持人 " + str(m, "host");
      body = "<p>议程：</p><ol>";
      // The agenda is optional, and a point that is not a string becomes an empty list entry.
      if (m.contains("agenda") && m["agenda"].is_array())
        for (const Value& point : m["agenda"]) body += "<li>" + htmlEscape(point.is_string() ? point.get<std::string>() : "") + "</li>";
      body += "</ol>";
    }
  if (title.empty()) {
    title = "正文";
    body = "<p>该条目不存在或已被删除。</p>";
  }
  return html("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
              "content=\"width=device-width\"><title>" + htmlEscape(title) +
              "</title><script>function reloadData() { return ''; }"
              "function getLeftButton() { return ''; } function getRightButton() { return ''; }"
              "function getRequestTitle() { return " + jsString(title) + "; }</script><style>body{font-family:sans-serif;margin:0;padding:10px 12px;background:#fff}"
              "h1{font-size:18px}.meta{color:#777;font-size:12px}</style></head><body><h1>" + htmlEscape(title) +
              "</h1><div class=\"meta\">" + htmlEscape(meta) + "</div>" + body + "</body></html>");
}

// The meeting module's start page: the week's meetings, each a link to its
// text page (the page screen opens it inside itself and Back returns).
Reply meetingsPage(DemoServer& server, const Request& request) {
  if (!server.sessionOf(request)) return DemoServer::sessionExpired();
  std::string rows;
  const Value& meetings = server.data("meetings");
  // Without meeting data the page still appears, with an empty list. The "&amp;" in each link is
  // read as "&", so content.jsp receives `detailid` as a parameter.
  if (meetings.is_object() && meetings.contains("meetings") && meetings["meetings"].is_array())
    for (const Value& m : meetings["meetings"])
      rows += "<li><a id=\"meeting-" + htmlEscape(str(m, "id")) + "\" href=\"/mobile/plugin/2/content.jsp?module=5&amp;detailid=" +
              htmlEscape(str(m, "id")) + "\">" + htmlEscape(str(m, "title")) + "</a><div class=\"meta\">" +
              htmlEscape(str(m, "time") + " · " + str(m, "room")) + "</div></li>";
  return html("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
              "content=\"width=device-width\"><title>会议安排</title><script>function reloadData() { return ''; }"
              "function getLeftButton() { return ''; } function getRightButton() { return ''; }"
              "function getRequestTitle() { return '会议安排'; }</script><style>body{font-family:sans-serif;margin:0;"
              "padding:10px 12px;background:#f4f6f9}ul{list-style:none;padding:0}li{background:#fff;margin:0 0 8px;"
              "padding:8px 10px;border-radius:4px}a{color:#0a62c9;font-size:16px;text-decoration:none}"
              ".meta{color:#777;font-size:12px}</style></head><body><h1 style=\"font-size:18px\">本周会议</h1><ul>" +
              rows + "</ul></body></html>");
}

// The mere presence of `quicknew` rules the start page out, whatever its value. A `detailid` of
// "-1" is neither a start page nor an item, so it goes to the earlier handler.
bool isMeetingsStart(const Request& request) {
  const std::string detail = request.paramOr("detailid");
  return request.paramOr("module") == "5" && !request.param("quicknew") && (detail.empty() || detail == "0");
}

// `quicknew` wins over an id: a request with both `quicknew` and detailid "5" asks for a new-item
// form, not for item 5.
bool isItemRequest(const Request& request) {
  if (request.param("quicknew")) return false;
  const std::string detail = request.paramOr("detailid");
  return !detail.empty() && detail != "0" && detail != "-1";
}

}  // namespace

void installItemPages(DemoServer& server) {
  // Fetched before addMethod replaces it, and kept by value in the lambda. Running
  // installListMethods afterwards would install its own getpage over this wrapper.
  DemoServer::MethodHandler others = server.methodHandler("getpage");
  server.addMethod("getpage", [others](DemoServer& s, const Request& r) {
    if (isMeetingsStart(r)) return meetingsPage(s, r);
    // With no earlier handler, requests that name no item also end in itemPage, which answers an
    // id it cannot find with its error page.
    if (isItemRequest(r) || !others) return itemPage(s, r);
    return others(s, r);
  });

  server.addPage("jquery-1.6.2.min.js", [](DemoServer& s, const Request&) {
    auto script = s.dataFile("js/jquery-1.6.2.min.js");
    if (!script) return Reply::withStatus(404, "no script");
    return Reply::text(std::move(*script), "application/javascript; charset=utf-8");
  });

  // Registered by file name alone, although the meeting list links to it under
  // "/mobile/plugin/2/".
  server.addPage("content.jsp", &contentPage);

  // Looks nothing up: the id is only repeated, escaped, in a fixed text.
  server.addPage("comments.jsp", [](DemoServer&, const Request& r) {
    return html("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>评论</title></head><body>"
                "<h1>评论</h1><p>条目 " + htmlEscape(r.paramOr("detailid")) + " 暂无评论。</p>"
                "<a href=\"/home.do\">返回首页</a></body></html>");
  });
}

}  // namespace nimbra::server
