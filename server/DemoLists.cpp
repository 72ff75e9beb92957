#include "server/DemoLists.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/base/Strings.h"
#include "server/Html.h"

namespace nimbra::server {

using platform::Value;

namespace {

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

int toInt(const std::string& text, int fallback) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    return used == text.size() ? value : fallback;
  } catch (...) {
    return fallback;
  }
}

// Which demo list a module shows, and the 3.x key and row kind that go with it.
struct ListSource {
  const char* dataset;  // member of lists.json
  const char* key3x;    // list key of a 3.x reply
  enum Kind { Workflow, Document, Person } kind;
};

ListSource sourceFor(const std::string& method, const std::string& module) {
  if (method == "getadrpages") return {"addressbook", "userKvList", ListSource::Person};
  if (method == "getwf" || method == "getwfpages") return {"workflow", "wfs", ListSource::Workflow};
  if (method == "getdoc" || method == "getdocpages") {
    if (module == "3") return {"news", "docs", ListSource::Document};
    return {"documents", "docs", ListSource::Document};
  }
  // getlist: every other module reads the news.
  return {"news", "list", ListSource::Document};
}

// "http://host:port/" of the request (pictures are served by the same server).
std::string baseOf(const Request& request) {
  const std::string host = request.header("Host").value_or("127.0.0.1");
  return "http://" + host + "/";
}

std::string pictureUrl(const Request& request, const char* name, const std::string& value) {
  std::string escaped;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      escaped += static_cast<char>(c);
    } else {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      escaped += buffer;
    }
  }
  return baseOf(request) + "downloadpic.do?" + name + "=" + escaped + "&thumbnail=0";
}

// A demo row in the unified shape of version 4 servers.
Value unifiedRow(const Request& request, const ListSource& source, const Value& row) {
  Value out = Value::object();
  switch (source.kind) {
    case ListSource::Workflow:
      out["image"] = str(row, "creatorpic").empty() ? "" : pictureUrl(request, "url", str(row, "creatorpic"));
      out["id"] = str(row, "wfid");
      out["subject"] = str(row, "wftitle");
      out["isnew"] = str(row, "isnew");
      out["description"] = "[" + str(row, "wftype") + "] " + str(row, "status") + " · " + str(row, "creator");
      out["time"] = str(row, "recivetime");
      break;
    case ListSource::Document:
      out["image"] = toInt(str(row, "docimg"), 0) > 0 ? pictureUrl(request, "fileid", str(row, "docimg")) : "";
      out["id"] = str(row, "docid");
      out["subject"] = str(row, "docsubject");
      out["isnew"] = str(row, "isnew");
      out["description"] = str(row, "owner") + " · " + str(row, "createtime");
      out["time"] = str(row, "createtime");
      break;
    case ListSource::Person:
      out["image"] = str(row, "msgerurl").empty() ? "" : pictureUrl(request, "url", str(row, "msgerurl"));
      out["id"] = str(row, "id");
      out["subject"] = str(row, "lastname");
      out["isnew"] = "";
      out["description"] = "[ " + str(row, "jobtitle") + " ] " + str(row, "dept") + "/" + str(row, "subcom");
      out["time"] = "";
      break;
  }
  // Version 4 servers hand the row as they keep it along with the unified
  // fields; the client passes it on to the item it opens.
  out["old"] = row;
  return out;
}

std::string idOf(const ListSource& source, const Value& row) {
  switch (source.kind) {
    case ListSource::Workflow: return str(row, "wfid");
    case ListSource::Document: return str(row, "docid");
    case ListSource::Person: return str(row, "id");
  }
  return "";
}

// A workflow link row: id "-1" and the address of the form page it opens,
// on this server.
Value linkRow(const Request& request, const Value& link) {
  Value out = Value::object();
  out["image"] = "";
  out["id"] = "-1";
  out["subject"] = str(link, "subject");
  out["isnew"] = "0";
  out["description"] = str(link, "description");
  out["time"] = "";
  out["url"] = baseOf(request) + str(link, "url");
  return out;
}

std::string subjectOf(const ListSource& source, const Value& row) {
  switch (source.kind) {
    case ListSource::Workflow: return str(row, "wftitle");
    case ListSource::Document: return str(row, "docsubject");
    case ListSource::Person: return str(row, "lastname");
  }
  return "";
}

// Whether a row matches what the user typed: its subject holds it, and a
// person is also found by the pinyin of the name, full ("lisi", "li") or
// by initials ("ls"), letter case aside, as people search their address
// book on a phone keyboard.
bool matches(const ListSource& source, const Value& row, const std::string& keyword) {
  const std::string subject = subjectOf(source, row);
  if (keyword.empty() || subject.find(keyword) != std::string::npos) return true;
  if (source.kind != ListSource::Person) return false;
  std::string typed;
  for (char c : keyword)
    if (c != ' ') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (typed.empty()) return false;
  std::string full, initials;
  bool wordStart = true;
  for (char c : platform::transliterateToLatin(subject)) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u)) {
      wordStart = true;
      continue;
    }
    const char lower = static_cast<char>(std::tolower(u));
    full += lower;
    if (wordStart) initials += lower;
    wordStart = false;
  }
  return full.rfind(typed, 0) == 0 || initials.rfind(typed, 0) == 0;
}

// One page of a module list: rows newest first, `pageindex` from 1,
// `pagesize` rows (10 when not given, at most 200), narrowed by `keyword`.
Reply listPage(DemoServer& server, const Request& request, ListShape shape) {
  if (!server.sessionOf(request)) return DemoServer::sessionExpired();
  const std::string method = request.paramOr("method");
  const ListSource source = sourceFor(method, request.paramOr("module"));
  const Value& lists = server.data("lists");
  const Value* rows = nullptr;
  if (lists.is_object() && lists.contains(source.dataset) && lists[source.dataset].is_array())
    rows = &lists[source.dataset];
  if (!rows) return Reply::error("no demo list", "001");

  const std::string keyword = request.paramOr("keyword");
  // One row of its own: "detailid" names it; a row the server no longer
  // lists gives an empty page.
  const std::string detail = request.paramOr("detailid");
  const bool oneRow = !detail.empty() && detail != "0" && detail != "-1";
  std::vector<const Value*> matching;
  if (source.kind == ListSource::Workflow && !oneRow) {
    // Link rows of the scope come first: they open a form page by address.
    auto links = lists.is_object() ? lists.find("workflowlinks") : lists.end();
    if (links != lists.end() && links->is_array())
      for (const Value& link : *links)
        if (str(link, "scope") == request.paramOr("scope")) matching.push_back(&link);
  }
  for (const Value& row : *rows) {
    if (oneRow && idOf(source, row) != detail) continue;
    if (matches(source, row, keyword)) matching.push_back(&row);
  }

  const int size = std::clamp(toInt(request.paramOr("pagesize"), 10), 1, 200);
  const int page = std::max(1, toInt(request.paramOr("pageindex"), 1));
  const int count = static_cast<int>(matching.size());
  const int pageCount = (count + size - 1) / size;

  // The page number comes from the request: the row range is worked out in
  // 64 bits so that a huge page number gives an empty page, not a negative index.
  const long long first = (static_cast<long long>(page) - 1) * size;
  const long long last = std::min<long long>(count, static_cast<long long>(page) * size);
  Value list = Value::array();
  for (long long i = first; i < last; ++i) {
    const Value& row = *matching[i];
    if (row.contains("url") && shape == ListShape::Unified) list.push_back(linkRow(request, row));
    else list.push_back(shape == ListShape::Unified ? unifiedRow(request, source, row) : row);
  }

  Value reply = Value::object();
  reply[shape == ListShape::Unified ? "list" : source.key3x] = std::move(list);
  reply["count"] = std::to_string(count);
  reply["pagecount"] = std::to_string(pageCount);
  reply["pageindex"] = std::to_string(page);
  reply["ishavenext"] = page < pageCount ? "1" : "0";
  return Reply::json(reply);
}

// A module page: the module's start page, an item page (detailid) or a
// new-item form (quicknew), with "nimbra:" links back into the client.
Reply modulePage(DemoServer& server, const Request& request) {
  if (!server.sessionOf(request)) return DemoServer::sessionExpired();
  const std::string module = request.paramOr("module");
  const std::string scope = request.paramOr("scope");
  const std::string detail = request.paramOr("detailid");
  const std::string quicknew = request.paramOr("quicknew");

  std::string label = "模块 " + module;
  const Value& login = server.data("login");
  if (login.is_object() && login.contains("modules") && login["modules"].is_array())
    for (const Value& item : login["modules"])
      if (str(item, "module") == module && str(item, "scope") == scope) label = str(item, "label");

  std::string body;
  if (request.param("quicknew")) {
    body = "<form><p>新建 (" + htmlEscape(quicknew) + ")</p><input name=\"title\"/></form>";
  } else if (!detail.empty() && detail != "0") {
    body = "<p>条目 " + htmlEscape(detail) + "</p><a href=\"nimbra:back\">返回</a>";
  } else {
    body = "<ul><li><a href=\"nimbra:open?module=" + htmlEscape(module) + "&amp;scope=" +
           htmlEscape(scope) + "\">" + htmlEscape(label) + "</a></li></ul>";
  }
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
                     htmlEscape(label) + "</title></head><body><h1>" + htmlEscape(label) +
                     "</h1>" + body + "</body></html>";
  return Reply::text(std::move(html), "text/html; charset=utf-8");
}

}  // namespace

void installListMethods(DemoServer& server, ListShape shape) {
  for (const char* method : {"getlist", "getwf", "getwfpages", "getdoc", "getdocpages", "getadrpages"})
    server.addMethod(method, [shape](DemoServer& s, const Request& r) { return listPage(s, r, shape); });

  server.addMethod("getpage", &modulePage);

  // The form page of a workflow link row. Its doLeftButton() answers
  // "BACK": the client's back button then closes the page.
  server.addPage("processform.jsp", [](DemoServer&, const Request& r) {
    const std::string form = htmlEscape(r.paramOr("form"));
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + form +
        "</title><script>function doLeftButton(){return \"BACK\";}</script></head><body><h1>" + form +
        "</h1><form><input name=\"title\"/></form></body></html>";
    return Reply::text(std::move(html), "text/html; charset=utf-8");
  });

  server.addMethod("getuser", [](DemoServer& s, const Request& r) {
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    return Reply::json(Value{{"id", str(session->user, "userid")},
                             {"name", str(session->user, "name")},
                             {"headerpic", str(session->user, "headpic")}});
  });

  // The connection probe asks about its key with "verifyid".
  server.addMethod("verifysession", [](DemoServer& s, const Request& r) {
    if (!s.session(r.paramOr("verifyid"))) return DemoServer::sessionExpired();
    return Reply::json(Value{{"result", "1"}});
  });
}

}  // namespace nimbra::server
