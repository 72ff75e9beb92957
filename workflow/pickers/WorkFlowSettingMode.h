#pragma once
// One node of the workflow-type tree: a type (isParent "1") holding its
// workflows in sonModeArray, or a workflow. The directory queries build the
// tree from the WorkFlow table; the workflow alert settings screen ticks and
// opens the shared nodes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Archive.h"
#include "platform/base/Value.h"

namespace nimbra {

class WorkFlowSettingMode;
using WorkFlowSettingModePtr = std::shared_ptr<WorkFlowSettingMode>;

class WorkFlowSettingMode {
 public:
  using Text = std::optional<std::string>;

  // A new node: no children, an empty index path, ticked ("1"), closed ("0").
  WorkFlowSettingMode() = default;

  // Display order; types are sorted by it.
  const std::optional<long long>& dsporder() const { return dsporder_; }
  void setDsporder(std::optional<long long> v) { dsporder_ = v; }
  const Text& workflowid() const { return workflowid_; }
  void setWorkflowid(Text v) { workflowid_ = std::move(v); }
  const Text& isParent() const { return isParent_; }
  void setIsParent(Text v) { isParent_ = std::move(v); }
  const Text& name() const { return name_; }
  void setName(Text v) { name_ = std::move(v); }
  const Text& parent() const { return parent_; }
  void setParent(Text v) { parent_ = std::move(v); }
  const std::vector<WorkFlowSettingModePtr>& sonModeArray() const { return sonModeArray_; }
  std::vector<WorkFlowSettingModePtr>& sonModeArray() { return sonModeArray_; }
  void setSonModeArray(std::vector<WorkFlowSettingModePtr> v) { sonModeArray_ = std::move(v); }
  const Text& isOpen() const { return isOpen_; }
  void setIsOpen(Text v) { isOpen_ = std::move(v); }
  const Text& isChoosen() const { return isChoosen_; }
  void setIsChoosen(Text v) { isChoosen_ = std::move(v); }
  // The table index path (section, row) of the type's row, recorded on a
  // workflow when its type was last opened; empty when none.
  const std::vector<long long>& indexpath() const { return indexpath_; }
  void setIndexpath(std::vector<long long> v) { indexpath_ = std::move(v); }

  // Assigning by key; unknown keys are ignored.
  void setValueForKey(std::string_view key, const platform::Value& value);

  // Keyed archiving with the nine keys named like the fields
  // ("dsporder", "workflowid", "isParent", "name", "parent", "sonModeArray",
  // "isOpen", "isChoosen", "indexpath"); children are archived inside.
  // Decoding into a new node sets each key present.
  void encode(platform::Archive& archive) const;
  void decode(const platform::Archive& archive);

 private:
  std::optional<long long> dsporder_;
  Text workflowid_, isParent_, name_, parent_;
  std::vector<WorkFlowSettingModePtr> sonModeArray_;
  Text isOpen_ = std::string("0");
  Text isChoosen_ = std::string("1");
  std::vector<long long> indexpath_;
};

}  // namespace nimbra
