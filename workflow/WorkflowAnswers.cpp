#include "workflow/WorkflowAnswers.h"

#include <algorithm>

#include "platform/base/StandardCompare.h"
#include "workflow/ReplyBounds.h"
#include "workflow/status/StatusModel.h"

namespace nimbra::workflow {

using platform::Value;

OpinionsPage readOpinionsPage(const Value& reply) {
  OpinionsPage page;
  page.ishavenext = platform::stringOf(reply, "ishavenext");
  page.pageindex = platform::stringOf(reply, "pageindex");
  if (reply.is_object() && reply.contains("logs") && reply["logs"].is_array())
    for (const Value& entry : reply["logs"]) page.records.push_back(opinions::SignOpinionRecord::fromLog(entry, nullptr));
  return page;
}

ProcessStatus readProcessStatus(const Value& reply) {
  ProcessStatus status;
  std::vector<std::string> rowNums;
  bool everyNodeNumbered = true;
  if (reply.is_object()) {
    for (auto it = reply.begin(); it != reply.end(); ++it) {
      if (!it.value().is_array()) continue;
      StatusNode node;
      node.name = it.key();
      node.marked = !node.name.empty() && node.name[0] == '@';
      node.shown = node.marked ? StatusModel::stripMarks(node.name) : node.name;
      for (const Value& row : it.value())
        if (row.is_object()) node.rows.push_back(row);
      const bool numbered = !node.rows.empty() && node.rows[0].contains("rowNum") && node.rows[0]["rowNum"].is_string();
      everyNodeNumbered = everyNodeNumbered && numbered;
      rowNums.push_back(numbered ? node.rows[0]["rowNum"].get<std::string>() : "");
      status.nodes.push_back(std::move(node));
    }
  }
  if (everyNodeNumbered && !status.nodes.empty()) {
    // By "rowNum", numbers by their value; equal ones keep reply order.
    std::vector<size_t> order(status.nodes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return platform::localizedStandardCompare(rowNums[a], rowNums[b]) < 0;
    });
    std::vector<StatusNode> sorted;
    for (size_t i : order) sorted.push_back(std::move(status.nodes[i]));
    status.nodes = std::move(sorted);
  }
  return status;
}

NewProcessRows readNewProcesses(const Value& reply) {
  auto rows = std::make_shared<std::vector<NewProcessRowPtr>>();
  if (!reply.is_object()) return rows;
  // The first kMaxNewProcesses workflows, in the reply's order, whatever
  // their types; the rest is not read (workflow/ReplyBounds.h).
  size_t workflows = 0;
  for (const Value& list : reply) {
    if (workflows == kMaxNewProcesses) break;
    if (!list.is_array()) continue;
    auto type = std::make_shared<NewProcessRow>();
    type->isType = true;
    for (const Value& entry : list) {
      if (!entry.is_object()) continue;
      if (workflows == kMaxNewProcesses) break;
      ++workflows;
      auto workflow = std::make_shared<NewProcessRow>();
      workflow->name = platform::stringOf(entry, "name");
      workflow->entry = entry;
      type->objects.push_back(std::move(workflow));
    }
    if (type->objects.empty()) continue;
    type->name = platform::stringOf(type->objects.front()->entry, "typename");
    rows->push_back(std::move(type));
  }
  return rows;
}

AlertExclusions readAlertExclusions(const Value& reply) {
  AlertExclusions exclusions;
  const Value* data = reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
  if (!data || !data->is_array() || data->empty()) return exclusions;
  exclusions.listed = true;
  for (const Value& id : *data)
    if (id.is_string()) exclusions.workflowIds.insert(id.get<std::string>());
  return exclusions;
}

}  // namespace nimbra::workflow
