#pragma once
// What the workflow server's calls end with, read once from the reply's
// JSON by the readers below (which WorkflowServer runs before the call
// ends), so that no model of the workflow reads the server's JSON itself:
//
//   opinions        OpinionsPage: the page's records, "ishavenext", "pageindex"
//   status          ProcessStatus: the flow's nodes and their operators' rows
//   new processes   NewProcessRows: the types and their workflows
//   alert list      AlertExclusions: the workflows the user gets no alerts for
//   chart           the chart's model (workflow/chart/ChartModel.h), read on the pool
//
// The readers take any JSON value: what is not of the expected shape is
// read as empty, as the screens always showed it. Whether a reply is a
// failure (not an object where one is needed, past workflow/ReplyBounds.h)
// is WorkflowServer's judgement, made before a reader runs.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "workflow/opinions/SignOpinionRecord.h"

namespace nimbra::workflow {

// A page of the earlier opinions. The records carry who wrote each
// ("operatorId"); the avatar is the list's to add, from the directory of
// the moment.
struct OpinionsPage {
  std::string ishavenext;
  std::string pageindex;
  std::vector<opinions::SignOpinionRecord> records;
};
// Each "logs" entry in reply order (an entry that is no object gives an
// empty record, as before).
OpinionsPage readOpinionsPage(const platform::Value& reply);

// A node of the request's flow and its operators' rows.
struct StatusNode {
  std::string name;   // as the reply names it, a mark included
  std::string shown;  // the name a label shows (a marked name without its marks)
  bool marked = false;
  std::vector<platform::Value> rows;  // row objects, in reply order
};
// The request's status: the nodes in flow order ("rowNum", numbers by
// value; reply order when not every node carries one). Members that are
// not lists of rows are skipped, and so are rows that are no objects.
// Nodes with equal "rowNum" are all kept, in reply order.
struct ProcessStatus {
  std::vector<StatusNode> nodes;
};
ProcessStatus readProcessStatus(const platform::Value& reply);
// The name of a marked node without the marking characters at its ends
// (StatusNode::shown).
std::string stripMarks(const std::string& name);

// A row of the new-process picker.
struct NewProcessRow {
  // A type row holds its workflows in `objects`; a workflow row holds the
  // server's entry ("name", "url", "id", "typename") in `entry`.
  bool isType = false;
  std::string name;
  std::vector<std::shared_ptr<NewProcessRow>> objects;
  bool open = false;
  platform::Value entry;

  std::string url() const { return platform::stringOf(entry, "url"); }
};
using NewProcessRowPtr = std::shared_ptr<NewProcessRow>;
using NewProcessRows = std::shared_ptr<std::vector<NewProcessRowPtr>>;
// The answer's lists as type rows, in the order the object holds its
// members. A member that is not a list, or a list without entries (no
// type name to show), is left out; so is an entry that is not an object.
// Only the first kMaxNewProcesses workflows are read.
NewProcessRows readNewProcesses(const platform::Value& reply);

// The saved list of workflows without alerts ("data"). `listed` is false
// when the answer lists nothing (no "data", not a list, or an empty one):
// every workflow then has its alerts. Entries that are not strings name
// nothing but still make the list a listed one, as before.
struct AlertExclusions {
  bool listed = false;
  std::set<std::string> workflowIds;
};
AlertExclusions readAlertExclusions(const platform::Value& reply);

}  // namespace nimbra::workflow
