/*
 * Keeps a flat list of table rows over a shared tree of types and workflows, and turns its ticks
 * into the exclusion list the server stores. fetch fills the rows through load; tapRow and tapBox
 * then change rows and nodes together and return the row numbers the table has to update. save
 * sends what the ticks say at that moment. Row numbers are valid only until the next open or
 * close.
 */
#include "workflow/pickers/AlertSettings.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "platform/base/Strings.h"

namespace nimbra::workflow {


namespace {
const std::string kTicked = "1";
const std::string kUnticked = "0";
}  // namespace

// Any non-zero number counts as ticked, not just "1".
bool AlertSettings::ticked(const WorkFlowSettingMode& node) {
  return platform::intValue(node.isChoosen().value_or("")) != 0;
}

void AlertSettings::fetch(std::function<Nodes()> types, Done done) {
  // The serial is raised before the cancel, so an answer of the older fetch, even one given during
  // the cancel, is ignored and its `done` is not called.
  const uint64_t serial = ++fetchSerial_;
  server_.cancel(std::exchange(fetchCall_, 0));
  auto weak = weakFactory_.weak();
  // Tells whether the answer came before the call returned its number. Without it, a finished call
  // would be stored as still out.
  auto ended = std::make_shared<bool>(false);
  const uint64_t call = server_.alertExclusions(
      [weak, serial, ended, types = std::move(types), done = std::move(done)](platform::Result<AlertExclusions> answer) {
        *ended = true;
        AlertSettings* settings = weak.get();
        if (!settings || serial != settings->fetchSerial_) return;
        settings->fetchCall_ = 0;
        // A cancelled fetch ends silently, without `done`.
        if (!answer && answer.error().is(platform::Error::Code::Cancelled)) return;
        if (answer) settings->load(types ? types() : Nodes{}, *answer);
        if (done) done(answer ? platform::Result<void>() : platform::Result<void>(answer.error()));
      });
  if (!*ended) fetchCall_ = call;
}

bool AlertSettings::save(Done done) {
  if (saveCall_) return false;
  auto weak = weakFactory_.weak();
  // As in fetch; here a finished call stored by mistake would make each later save return false.
  auto ended = std::make_shared<bool>(false);
  const uint64_t call =
      server_.saveAlertExclusions(exclusionText(), [weak, ended, done = std::move(done)](platform::Result<void> stored) {
        *ended = true;
        AlertSettings* settings = weak.get();
        if (!settings) return;
        // Cleared before `done` runs, so `done` may start another save.
        settings->saveCall_ = 0;
        if (!stored && stored.error().is(platform::Error::Code::Cancelled)) return;
        if (done) done(stored);
      });
  if (!*ended) saveCall_ = call;
  return true;
}

// Only ever unticks, so it relies on the tree having been reset to ticked. With type A holding 1
// and 2, type B holding 3 and a list of 2, workflow 2 and A lose their ticks while B keeps its
// own.
void AlertSettings::load(const Nodes& types, const AlertExclusions& saved) {
  rows_.clear();
  for (const auto& type : types)
    if (type) rows_.push_back(type);
  allTicked_ = true;
  if (!saved.listed) return;
  allTicked_ = false;
  const std::set<std::string>& ids = saved.workflowIds;
  for (const auto& type : rows_)
    for (const auto& workflow : type->sonModeArray())
      if (workflow && workflow->workflowid() && ids.count(*workflow->workflowid())) {
        workflow->setIsChoosen(kUnticked);
        type->setIsChoosen(kUnticked);
      }
}

int AlertSettings::rowOf(const WorkFlowSettingMode* node) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].get() == node) return static_cast<int>(i);
  return -1;
}

AlertSettings::RowChange AlertSettings::tapRow(int row) {
  RowChange change;
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return change;
  // A copy of the pointer, as the inserts below can move the storage of rows_.
  const WorkFlowSettingModePtr node = rows_[static_cast<size_t>(row)];
  if (node->isParent().value_or("") != "1") return change;
  if (platform::intValue(node->isOpen().value_or("")) != 1) {
    const auto& workflows = node->sonModeArray();
    for (size_t i = 0; i < workflows.size(); ++i) {
      const int at = row + 1 + static_cast<int>(i);
      rows_.insert(rows_.begin() + at, workflows[i]);
      workflows[i]->setIndexpath({0, row});
      change.inserted.push_back(at);
    }
    node->setIsOpen("1");
  } else {
    for (const auto& workflow : node->sonModeArray()) {
      // Looked up anew after each erase. Closing a type at row 1 with two workflows reports 2 and
      // 2, since the second has moved up by then; opening it reports 2 and 3.
      const int at = rowOf(workflow.get());
      if (at < 0) continue;
      rows_.erase(rows_.begin() + at);
      change.deleted.push_back(at);
    }
    node->setIsOpen("0");
  }
  return change;
}

std::vector<int> AlertSettings::tapBox(int row) {
  std::vector<int> reload;
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return reload;
  const WorkFlowSettingModePtr node = rows_[static_cast<size_t>(row)];
  node->setIsChoosen(ticked(*node) ? kUnticked : kTicked);
  reload.push_back(row);
  if (node->isParent().value_or("") == "1") {
    const bool open = platform::intValue(node->isOpen().value_or("")) == 1;
    for (const auto& workflow : node->sonModeArray()) {
      workflow->setIsChoosen(node->isChoosen());
      // The workflows of a closed type change too, but have no row to redraw.
      if (!open) continue;
      const int at = rowOf(workflow.get());
      if (at >= 0) reload.push_back(at);
    }
  } else {
    for (size_t i = 0; i < rows_.size(); ++i) {
      const auto& type = rows_[i];
      const auto& sons = type->sonModeArray();
      if (std::find(sons.begin(), sons.end(), node) == sons.end()) continue;
      const bool all = std::all_of(sons.begin(), sons.end(), [](const auto& s) { return ticked(*s); });
      // One unticked workflow unticks its type; the type is ticked again once the last of its
      // workflows is.
      type->setIsChoosen(ticked(*node) && all ? kTicked : kUnticked);
      reload.push_back(static_cast<int>(i));
      break;
    }
  }
  updateBox();
  return reload;
}

void AlertSettings::updateBox() {
  // Workflows of closed types are not in rows_, so their type's tick speaks for them. With no rows
  // the result is ticked.
  allTicked_ = std::all_of(rows_.begin(), rows_.end(), [](const auto& n) { return ticked(*n); });
}

void AlertSettings::setAll(bool tick) {
  // The lambda receives itself to recurse, which reaches the workflows of closed types as well.
  auto mark = [&](const Nodes& nodes, auto& self) -> void {
    for (const auto& node : nodes) {
      node->setIsChoosen(tick ? kTicked : kUnticked);
      if (!node->sonModeArray().empty()) self(node->sonModeArray(), self);
    }
  };
  mark(rows_, mark);
  allTicked_ = tick;
}

std::string AlertSettings::exclusionText() const {
  std::string text;
  // Only the children of a row are written, so an open workflow's own row does not add its id a
  // second time. Workflows 7 and 9 unticked give "7,9".
  for (const auto& row : rows_)
    for (const auto& workflow : row->sonModeArray()) {
      if (ticked(*workflow)) continue;
      if (!text.empty()) text += ',';
      text += workflow->workflowid().value_or("");
    }
  return text;
}

// Changes the nodes only; the rows of an existing AlertSettings stay as they are until its next
// load.
void AlertSettings::reset(const Nodes& types) {
  for (const auto& type : types) {
    if (!type) continue;
    type->setIsOpen("0");
    type->setIsChoosen(kTicked);
    for (const auto& workflow : type->sonModeArray()) workflow->setIsChoosen(kTicked);
  }
}

}  // namespace nimbra::workflow
