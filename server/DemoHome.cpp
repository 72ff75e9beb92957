#include "server/DemoHome.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/Png.h"
#include "server/Html.h"

namespace nimbra::server {

using platform::Value;

namespace {

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

const Value* modules(DemoServer& server) {
  const Value& login = server.data("login");
  if (login.is_object() && login.contains("modules") && login["modules"].is_array()) return &login["modules"];
  return nullptr;
}

// The components the client shows as a server page of its own.
bool isServerPageComponent(const std::string& component) {
  int c = 0;
  try {
    c = component.empty() ? 0 : std::stoi(component);
  } catch (...) {
    c = 0;
  }
  return c == 13 || c < 1 || c > 16;
}

// A page of the server with the page function the client asks after every
// load: getMenus() answers the page's own menu as JSON text.
std::string serverPage(const std::string& title, const std::string& body, const Value& menus) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
         htmlEscape(title) +
         "</title><style>body{font-family:sans-serif;margin:0;background:#f2f4f7}"
         "h1{font-size:17px;margin:12px}section{background:#fff;margin:8px 12px;padding:8px 12px;"
         "border-radius:4px}a{color:#0177fd;text-decoration:none}</style>"
         "<script>function getMenus(){return '" +
         menus.dump() +
         "';}function doLeftButton(){return '';}</script>"
         // The same answers as data, for clients that read the page without
         // running its script.
         "<script id=\"form-answers\" type=\"application/json\">" +
         Value{{"menus", menus.dump()}, {"doLeftButton", ""}}.dump() +
         "</script></head><body><h1>" + htmlEscape(title) + "</h1>" + body + "</body></html>";
}

// The handbook as the server links its attachments: the file name goes
// with the id (escaped once), so the client downloads and previews the file
// rather than showing the bare download address as a page.
constexpr const char* kHandbookLink =
    "download.do?fileid=2001&amp;filename=%E5%91%98%E5%B7%A5%E6%89%8B%E5%86%8C.pdf";

// The links of the work centre's pages: further pages (one with menus, one
// without, one that asks for no bar) and the commands the page screen
// answers.
std::string workLinks() {
  auto link = [](const char* href, const char* text) {
    return std::string("<li><a href=\"") + href + "\">" + text + "</a></li>";
  };
  return "<section><ul>" + link("Init.php?m=workPage_Second", "待办详情") +
         link("Init.php?m=workPage_Third", "通知公告") + link("Init.php?m=workPage_Back&backType=1", "返回首页") +
         link("nimbra:Browser:HRMRESOURCE:1:12,15:setPerson:a:b", "选择人员") +
         link("nimbra:Browser:HRMRESOURCE:1:12,15:setPerson", "选择人员（旧）") +
         link("nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=161@@TYLLKFGF@@1@@TYLLKFGF@@0"
              "@@TYLLKFGF@@setBrowse@@TYLLKFGF@@c@@TYLLKFGF@@d",
              "浏览选择") +
         link("nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=161@@TYLLKFGF@@1", "浏览选择（旧）") +
         link("nimbra:upload:setUpload:0:300:clearUpload", "上传图片") +
         link("nimbra:upload:setUpload:0:300", "上传图片（旧）") + link("nimbra:handWrite:2:setHand", "手写签名") +
         link(kHandbookLink, "员工手册") + link("home.do", "返回列表") + link("home.do#top", "页首") +
         link("http://wap.10086.cn/", "移动门户") + "</ul></section>";
}

// The work centre's home page: a summary of the user's modules.
Reply homePage(DemoServer& server, const Request&) {
  std::string body = "<section><p>今日待办与最新消息</p><ul>";
  const Value& counts = server.data("counts");
  if (const Value* list = modules(server)) {
    for (const Value& m : *list) {
      std::string unread;
      if (counts.is_object() && counts.contains("unread")) unread = str(counts["unread"], str(m, "module").c_str());
      body += "<li>" + htmlEscape(str(m, "label"));
      if (!unread.empty() && unread != "0") body += " <b>" + htmlEscape(unread) + "</b>";
      body += "</li>";
    }
  }
  body += "</ul></section><section><a href=\"Init.php?m=init_Home_System\">刷新</a></section>" + workLinks();
  Value menus = Value::array({Value{{"title", "刷新"}, {"icon", ""}, {"url", "Init.php?m=init_Home_System"}}});
  return Reply::text(serverPage("我的工作中心", body, menus), "text/html; charset=utf-8");
}

// A menu icon: a white ring with a mark that differs by the module's code,
// on a transparent ground, 40 x 40 pixels (20 points at scale 2).
std::string iconPng(int code) {
  const int n = 40;
  std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4, 0);
  auto plot = [&](int x, int y, double alpha) {
    if (x < 0 || y < 0 || x >= n || y >= n || alpha <= 0) return;
    size_t i = (static_cast<size_t>(y) * n + x) * 4;
    px[i] = px[i + 1] = px[i + 2] = 255;
    px[i + 3] = static_cast<uint8_t>(std::max<double>(px[i + 3], std::min(1.0, alpha) * 255));
  };
  const double c = (n - 1) / 2.0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double d = std::hypot(x - c, y - c);
      plot(x, y, 1.5 - std::abs(d - 17));  // the ring
      // The mark: as many dots on a small circle as the code's last digit
      // (a filled centre for 0).
      int dots = code % 10;
      if (dots == 0) {
        plot(x, y, 6 - d);
      } else {
        for (int k = 0; k < dots; ++k) {
          double a = 2 * 3.14159265358979 * k / dots - 3.14159265358979 / 2;
          double dx = x - (c + 8 * std::cos(a)), dy = y - (c + 8 * std::sin(a));
          plot(x, y, 3.2 - std::hypot(dx, dy));
        }
      }
    }
  return encodePngRGBA(n, n, px);
}

}  // namespace

void addInitPage(DemoServer& server, const std::string& m, DemoServer::PageHandler handler) {
  // Each page wraps the ones added before it, so features add theirs
  // without knowing of one another.
  DemoServer::PageHandler previous = server.pageHandler("Init.php");
  server.addPage("Init.php", [m, handler = std::move(handler), previous](DemoServer& s, const Request& r) {
    if (r.paramOr("m") == m) return handler(s, r);
    if (previous) return previous(s, r);
    return Reply::withStatus(404, "no such page: " + r.paramOr("m"));
  });
}

void installHomePages(DemoServer& server) {
  // Unread counts per module code; a module without one has none.
  server.addMethod("getcount", [](DemoServer& s, const Request& r) {
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    const Value& counts = s.data("counts");
    std::string unread = "0";
    if (counts.is_object() && counts.contains("unread") && counts["unread"].contains(r.paramOr("module")))
      unread = str(counts["unread"], r.paramOr("module").c_str());
    return Reply::json(Value{{"unread", unread}});
  });

  addInitPage(server, "init_Home_System", &homePage);
  // The pages the work centre's links lead to.
  addInitPage(server, "workPage_Second", [](DemoServer&, const Request&) {
    Value menus = Value::array({Value{{"title", "新建待办"}, {"icon", ""}, {"url", "Init.php?m=workPage_Third"}},
                                Value{{"title", "全部已办"}, {"icon", ""}, {"url", "Init.php?m=workPage_Second#done"}}});
    return Reply::text(serverPage("待办详情", "<section><p>三项待办</p></section>" + workLinks(), menus),
                       "text/html; charset=utf-8");
  });
  addInitPage(server, "workPage_Third", [](DemoServer&, const Request&) {
    return Reply::text(serverPage("通知公告", "<section><p>本周无公告</p></section>", Value::array()),
                       "text/html; charset=utf-8");
  });
  addInitPage(server, "workPage_Back", [](DemoServer&, const Request&) {
    return Reply::text(serverPage("返回首页", "<section><p>无工具栏</p></section>", Value::array()),
                       "text/html; charset=utf-8");
  });

  // The icons the login reply names, by their file name.
  if (const Value* list = modules(server)) {
    for (const Value& m : *list) {
      std::string path = str(m, "iconname");
      auto slash = path.find_last_of('/');
      std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      if (name.empty()) continue;
      int code = 0;
      try {
        code = std::abs(std::stoi(str(m, "module")));
      } catch (...) {
        code = 0;
      }
      std::string png = iconPng(code);
      server.addPage(name, [png](DemoServer&, const Request&) { return Reply::bytes(png, "image/png"); });
    }
  }

  // A server-page module's page: what the server renders for the module
  // itself, with a menu of its own.
  DemoServer::MethodHandler previous = server.methodHandler("getpage");
  server.addMethod("getpage", [previous](DemoServer& s, const Request& r) {
    const std::string module = r.paramOr("module"), scope = r.paramOr("scope");
    const std::string detail = r.paramOr("detailid");
    const Value* entry = nullptr;
    if (const Value* list = modules(s))
      for (const Value& m : *list)
        if (str(m, "module") == module && str(m, "scope") == scope) entry = &m;
    const bool serverPageModule = entry && isServerPageComponent(str(*entry, "component"));
    if (!serverPageModule || !(detail.empty() || detail == "0") || r.param("quicknew")) {
      if (previous) return previous(s, r);
      return Reply::error("unknown page", "999");
    }
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    const std::string label = str(*entry, "label");
    std::string body =
        "<section><p>" + htmlEscape(label) +
        "</p><ul><li>公司新闻</li><li>规章制度</li><li>常用下载 "
        "<a id=\"handbook\" href=\"" + std::string(kHandbookLink) + "\">员工手册</a></li></ul></section>";
    Value menus = Value::array({Value{{"title", "公司新闻"}, {"icon", ""}, {"url", "#news"}},
                                Value{{"title", "规章制度"}, {"icon", ""}, {"url", "#rules"}}});
    return Reply::text(serverPage(label, body, menus), "text/html; charset=utf-8");
  });
}

}  // namespace nimbra::server
