#pragma once
// The ticks of the workflow alert settings, without views. The rows are the
// nodes of the shared workflow-type tree
// (services::PersonLists::workFlowArray): each type, followed by its
// workflows while it is open. A tick means "alert
// me"; the server keeps the opposite, the ids of the unticked workflows.
//
// Changing a tick changes the shared node; leaving the screen resets the
// tree (all closed, all ticked), so the next opening starts afresh.
//
// The settings ask the server for the saved list and save it themselves
// (WorkflowServer): one of each at a time; what is out ends with them.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "workflow/WorkflowServer.h"
#include "workflow/pickers/WorkFlowSettingMode.h"

namespace nimbra::workflow {

class AlertSettings {
 public:
  using Nodes = std::vector<WorkFlowSettingModePtr>;

  using Done = std::function<void(const platform::Result<void>&)>;

  AlertSettings() = default;
  ~AlertSettings() = default;
  AlertSettings(const AlertSettings&) = delete;
  AlertSettings& operator=(const AlertSettings&) = delete;

  static bool ticked(const WorkFlowSettingMode& node);

  // Asks the server for the saved list; its answer loads the tree `types`
  // gives at that moment (the directory may have built it meanwhile) and
  // `done` hears success, or why the list did not come (the rows stay).
  // A fetch still out is ended first.
  void fetch(std::function<Nodes()> types, Done done);
  // Saves exclusionText(); false, with nothing sent, while a save is out.
  // `done` hears whether the server stored it, and why not.
  bool save(Done done);
  bool saving() const { return saveCall_ != 0; }

  // The tree's types become the rows; the saved list (the ids without
  // alerts) unticks its workflows and their types. A list naming anything
  // unticks the "select all" box, even when it names no workflow of the
  // tree.
  void load(const Nodes& types, const AlertExclusions& saved);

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
  WorkflowServer server_;
  uint64_t fetchCall_ = 0, fetchSerial_ = 0, saveCall_ = 0;
  platform::WeakPtrFactory<AlertSettings> weakFactory_{this};
};

}  // namespace nimbra::workflow
