#pragma once
// The status of one workflow request, without views: the server sends, node
// by node of the request's flow, the rows of its operators (who, in which
// work mode, received and handled when, how long it took). This model reads
// the status as the workflow server read it (the nodes in flow order): the
// node the request stands at (its name begins with "@"), the rows a filter
// shows, and the colour of a row's work mode. StateViewController lays out the filter bar
// and the table over it; tests drive it with tables.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/graphics/Color.h"
#include "workflow/WorkflowAnswers.h"

namespace nimbra::workflow {

class StatusModel {
 public:
  // The status the server answered (workflow/WorkflowAnswers.h), with a
  // node selected: the last marked one; with none it stays
  // `previousIndex`, or becomes 0 when that lies outside the new list.
  static StatusModel read(ProcessStatus status, int previousIndex);

  const std::vector<StatusNode>& nodes() const { return nodes_; }
  int index() const { return index_; }
  // Every row of every node, node after node.
  std::vector<platform::Value> allRows() const;
  // The rows a filter label shows: 0 "All", i the node i − 1.
  std::vector<platform::Value> rowsFor(int tag) const;

  // A row's "color": six hexadecimal digits, with or without "#". None
  // when absent or not of that form (the text keeps its default colour).
  static std::optional<platform::Color> statusColor(const platform::Value& row);
  // The width of a filter label for `textWidth` points of text on one line.
  static double labelWidth(double textWidth) { return textWidth > 85 ? textWidth + 15 : 85; }

 private:
  std::vector<StatusNode> nodes_;
  int index_ = 0;
};

}  // namespace nimbra::workflow
