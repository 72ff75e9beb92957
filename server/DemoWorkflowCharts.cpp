#include "server/DemoWorkflowCharts.h"

#include <string>

#include "platform/base/Value.h"

namespace nimbra::server {

using platform::Value;

void installWorkflowCharts(DemoServer& server) {
  server.addMethod("getwfchart", [](DemoServer& s, const Request& r) {
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    const Value& data = s.data("workflow");
    const std::string id = r.paramOr("requestid");
    if (!data.is_object() || !data.contains("charts") || !data["charts"].is_object() || !data["charts"].contains(id))
      return Reply::error("没有找到该流程的流程图", "404");
    const Value& chart = data["charts"][id];
    if (platform::stringOf(chart, "reply") == "html")
      return Reply::text("<html><head><title>500</title></head><body><h1>流程图服务暂不可用</h1></body></html>",
                         "text/html; charset=utf-8");
    if (const std::string errorno = platform::stringOf(chart, "errorno"); !errorno.empty())
      return Reply::error(platform::stringOf(chart, "error"), errorno);
    return Reply::json(chart);
  });
}

void installWorkflowStatus(DemoServer& server) {
  server.addMethod("getwfstatus", [](DemoServer& s, const Request& r) {
    const Value& data = s.data("workflow");
    const std::string id = r.paramOr("requestid");
    if (!data.is_object() || !data.contains("statuses") || !data["statuses"].is_object() ||
        !data["statuses"].contains(id))
      return Reply::error("没有找到该流程的状态", "404");
    const Value& status = data["statuses"][id];
    if (platform::stringOf(status, "reply") == "html")
      return Reply::text("<html><head><title>500</title></head><body><h1>流程状态服务暂不可用</h1></body></html>",
                         "text/html; charset=utf-8");
    if (status.contains("errorno")) return Reply::error(platform::stringOf(status, "error"), platform::stringOf(status, "errorno"));
    return Reply::json(status);
  });
}

}  // namespace nimbra::server
