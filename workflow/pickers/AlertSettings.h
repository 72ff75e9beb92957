#pragma once
// The ticks of the workflow alert settings, without views. The rows are the
// nodes of the shared workflow-type tree (NetAccess::workFlowArray): each
// type, followed by its workflows while it is open. A tick means "alert
// me"; the server keeps the opposite, the ids of the unticked workflows.
//
// Changing a tick changes the shared node; leaving the screen resets the
// tree (all closed, all ticked), so the next opening starts afresh.
//
// Main thread only.
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "workflow/pickers/WorkFlowSettingMode.h"

namespace nimbra::workflow {

class AlertSettings {
 public:
  using Nodes = std::vector<WorkFlowSettingModePtr>;

  static bool ticked(const WorkFlowSettingMode& node);

  // The tree's types become the rows; the saved list ("data" of the load's
  // answer: the ids without alerts) unticks its workflows and their types.
  // A list naming anything unticks the "select all" box, even when it names
  // no workflow of the tree.
  void load(const Nodes& types, const platform::Value& answer);

  const Nodes& rows() const { return rows_; }
  // The "select all" box shows ticked.
  bool allTicked() const { return allTicked_; }

  // A tap on row `row`: a type opens or closes (the rows inserted, in
  // order; the rows deleted one after the other, each at the place it has
  // when it goes); a workflow changes nothing.
  struct RowChange {
    std::vector<int> inserted, deleted;
  };
  RowChange tapRow(int row);
  // A tap on the check box of row `row`: the node flips and its type or its
  // workflows follow. The rows to redraw, the tapped one first.
  std::vector<int> tapBox(int row);
  // "select all" confirmed: every type and workflow ticked or unticked, and
  // the box with them.
  void setAll(bool tick);

  // The ids of the unticked workflows, type by type in row order, joined by
  // ","; "" when every workflow is ticked. A type's own id is never sent.
  std::string exclusionText() const;

  // The tree as a new screen finds it: every node closed and ticked.
  static void reset(const Nodes& types);

 private:
  int rowOf(const WorkFlowSettingMode* node) const;
  void updateBox();

  Nodes rows_;
  bool allTicked_ = true;
};

}  // namespace nimbra::workflow
