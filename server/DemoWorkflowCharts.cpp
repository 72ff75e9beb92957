/*
 * Answers chart and status requests from the "workflow" data, with generated replies for requests
 * that are only in the workflow list. generatedChart() lays out a chart of a given number of
 * steps, and serves both that fallback and the "generated-" ids. A stored record can also stand
 * for a failure: an HTML page or an error envelope.
 */
#include "server/DemoWorkflowCharts.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/Value.h"

namespace nimbra::server {

using platform::Value;

Value generatedChart(size_t steps) {
  constexpr size_t kPerLane = 100;
  constexpr double kLaneWidth = 200, kRow = 90;
  // Rounded up: 100 steps take one lane, 101 take two, and 0 take none.
  const size_t lanes = (steps + kPerLane - 1) / kPerLane;
  Value chart = Value::object();
  chart["maxWidth"] = static_cast<double>(lanes) * kLaneWidth;
  // Four steps make a height of 400; from 100 steps on it stays 9040, the height given to each
  // lane.
  chart["maxHeight"] = static_cast<double>(std::min(steps, kPerLane)) * kRow + 40;
  Value groups = Value::array(), nodes = Value::array(), lines = Value::array();
  for (size_t l = 0; l < lanes; ++l)
    groups.push_back(Value{{"text", "部门" + std::to_string(l + 1)},
                           {"direction", 2},
                           {"x", static_cast<double>(l) * kLaneWidth},
                           {"y", 0},
                           {"width", kLaneWidth},
                           {"height", static_cast<double>(kPerLane) * kRow + 40}});
  // Whole numbers, written short: the reply of 60,000 steps stays well
  // inside what a JSON reply may be.
  auto place = [&](size_t i) {
    // Step 0 lies at (55, 45), step 99 at (55, 8955), and step 100 opens the second lane at (255,
    // 45).
    return std::pair<long, long>(static_cast<long>(i / kPerLane) * static_cast<long>(kLaneWidth) + 55,
                                 static_cast<long>(i % kPerLane) * static_cast<long>(kRow) + 45);
  };
  // The first step has nodeType 0 and the last 3; those between alternate 2 and 1. In a chart of
  // one step the first-step test wins, so it gets 0.
  for (size_t i = 0; i < steps; ++i) {
    const auto [x, y] = place(i);
    // Only what a step needs to be drawn; the fiftieth steps also carry an
    // id and their people, for the popup.
    Value node{{"nodeName", std::to_string(i + 1)},
               {"nodeType", i == 0 ? 0 : i + 1 == steps ? 3 : static_cast<int>(1 + i % 2)},
               {"x", x},
               {"y", y},
               {"width", 90},
               {"height", 40}};
    // Of four steps, the first two get 2, the third gets 1 and the fourth has no such member.
    if (const int state = i < steps / 2 ? 2 : i == steps / 2 ? 1 : 0; state != 0) node["operatortType"] = state;
    if (i % 50 == 0) {
      node["id"] = "n" + std::to_string(i + 1);
      node["operatorNames"] = "李四 王五";
      node["notOperatorNames"] = "张三";
    }
    nodes.push_back(std::move(node));
    // The last step has no line leaving it, so there is one line fewer than steps.
    if (i + 1 == steps) break;
    const auto [nx, ny] = place(i + 1);
    // From the bottom middle of this 90 by 40 box to the top middle of the next: the first line is
    // "100,85,100,135".
    std::string points = std::to_string(static_cast<int>(x + 45)) + "," + std::to_string(static_cast<int>(y + 40));
    // Step 99 to step 100 gives "100,8995,100,9000,300,9000,300,45": the way across runs 5 below
    // the box.
    if (nx != x)  // into the next lane: down, across, up to the top
      points += "," + std::to_string(static_cast<int>(x + 45)) + "," + std::to_string(static_cast<int>(y + 45)) + "," +
                std::to_string(static_cast<int>(nx + 45)) + "," + std::to_string(static_cast<int>(y + 45));
    points += "," + std::to_string(static_cast<int>(nx + 45)) + "," + std::to_string(static_cast<int>(ny));
    Value line{{"points", points}};
    // The same bound as for state 2 above: lines leaving those steps count as passed.
    if (i < steps / 2) line["ispass"] = 1;
    lines.push_back(std::move(line));
  }
  chart["groups"] = std::move(groups);
  chart["nodes"] = std::move(nodes);
  chart["lines"] = std::move(lines);
  return chart;
}

namespace {

// Missing or misshapen list data counts as "not listed", so the callers answer their "404" error.
bool isListedRequest(DemoServer& server, const std::string& id) {
  const Value& lists = server.data("lists");
  if (id.empty() || !lists.is_object() || !lists.contains("workflow") || !lists["workflow"].is_array()) return false;
  for (const Value& row : lists["workflow"])
    if (platform::stringOf(row, "wfid") == id) return true;
  return false;
}

// The status of a request without one of its own: submitted, waiting for
// its approval.
Value generatedStatus() {
  // Each node's value is an array of operator rows, here a single one; the step still waiting has
  // an empty operateTime.
  auto step = [](const char* who, const char* status, const char* colour, const char* operated) {
    return Value::array({Value{{"username", who},
                               {"status", status},
                               {"color", colour},
                               {"intervel", "1天"},
                               {"receivingTime", "2026-12-04 10:00:00"},
                               {"operateTime", operated}}});
  };
  return Value{{"提交申请", step("张三", "提交", "#52993B", "2026-12-04 10:01:00")},
               {"部门审批", step("李四", "未操作", "#EEA808", "")}};
}

}  // namespace

void installWorkflowCharts(DemoServer& server) {
  server.addMethod("getwfchart", [](DemoServer& s, const Request& r) {
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    const Value& data = s.data("workflow");
    const std::string id = r.paramOr("requestid");
    constexpr std::string_view kGenerated = "generated-";
    if (id.starts_with(kGenerated)) {
      // strtoul() gives 0 when no digits lead, so "generated-abc" is refused along with
      // "generated-0". The upper bound is tested before anything is built.
      const size_t steps = std::strtoul(id.c_str() + kGenerated.size(), nullptr, 10);
      if (steps == 0 || steps > kMostGeneratedSteps) return Reply::error("没有找到该流程的流程图", "404");
      return Reply::json(generatedChart(steps));
    }
    // Each level is tested before it is indexed, because operator[] on a const Value must not be
    // given a missing key.
    if (!data.is_object() || !data.contains("charts") || !data["charts"].is_object() || !data["charts"].contains(id)) {
      // A listed request without a chart of its own: a short one.
      if (isListedRequest(s, id)) return Reply::json(generatedChart(4));
      return Reply::error("没有找到该流程的流程图", "404");
    }
    const Value& chart = data["charts"][id];
    if (platform::stringOf(chart, "reply") == "html")
      return Reply::text("<html><head><title>500</title></head><body><h1>流程图服务暂不可用</h1></body></html>",
                         "text/html; charset=utf-8");
    // A record with an "errorno" is answered as that error; without one, the record itself is the
    // chart.
    if (const std::string errorno = platform::stringOf(chart, "errorno"); !errorno.empty())
      return Reply::error(platform::stringOf(chart, "error"), errorno);
    return Reply::json(chart);
  });
}

void installWorkflowStatus(DemoServer& server) {
  server.addMethod("getwfstatus", [](DemoServer& s, const Request& r) {
    const Value& data = s.data("workflow");
    const std::string id = r.paramOr("requestid");
    // Same fallback as for the charts: the stored record first, then a generated status for a
    // listed request, then the error.
    if (!data.is_object() || !data.contains("statuses") || !data["statuses"].is_object() ||
        !data["statuses"].contains(id)) {
      if (isListedRequest(s, id)) return Reply::json(generatedStatus());
      return Reply::error("没有找到该流程的状态", "404");
    }
    const Value& status = data["statuses"][id];
    if (platform::stringOf(status, "reply") == "html")
      return Reply::text("<html><head><title>500</title></head><body><h1>流程状态服务暂不可用</h1></body></html>",
                         "text/html; charset=utf-8");
    if (status.contains("errorno")) return Reply::error(platform::stringOf(status, "error"), platform::stringOf(status, "errorno"));
    return Reply::json(status);
  });
}

}  // namespace nimbra::server
