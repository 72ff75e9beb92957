/*
 * Turns the server's answer into the node list and selected index behind the filter bar. read()
 * builds a fresh model; allRows() and rowsFor() then copy rows out of it, by tags that run one
 * ahead of node indices. statusColor() uses only the row it is given.
 */
#include "workflow/status/StatusModel.h"

#include <algorithm>
#include <cstdint>


namespace nimbra::workflow {

using platform::Value;

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<platform::Color> StatusModel::statusColor(const Value& row) {
  if (!row.is_object() || !row.contains("color") || !row["color"].is_string()) return std::nullopt;
  std::string hex = row["color"].get<std::string>();
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  if (hex.size() != 6) return std::nullopt;
  int v[3];
  for (int k = 0; k < 3; ++k) {
    const int hi = hexDigit(hex[2 * k]), lo = hexDigit(hex[2 * k + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Two digits make one channel: "1F" gives 1 * 16 + 15 = 31, later scaled to 31 / 255.
    v[k] = hi * 16 + lo;
  }
  return platform::Color::rgba(v[0] / 255.0, v[1] / 255.0, v[2] / 255.0, 1);
}

StatusModel StatusModel::read(ProcessStatus status, int previousIndex) {
  StatusModel model;
  model.nodes_ = std::move(status.nodes);
  model.index_ = previousIndex;
  bool found = false;
  for (size_t i = 0; i < model.nodes_.size(); ++i)
    if (model.nodes_[i].marked) {
      // The loop runs on, so marks at 1 and 3 select 3.
      model.index_ = static_cast<int>(i);
      found = true;
    }
  // An index left from an earlier, longer list would point past this one.
  if (!found && (model.index_ < 0 || static_cast<size_t>(model.index_) >= model.nodes_.size())) model.index_ = 0;
  // An empty list also ends at index 0, so check nodes() before indexing with it.
  return model;
}

std::vector<Value> StatusModel::allRows() const {
  std::vector<Value> out;
  for (const auto& node : nodes_) out.insert(out.end(), node.rows.begin(), node.rows.end());
  return out;
}

std::vector<Value> StatusModel::rowsFor(int tag) const {
  if (tag == 0) return allRows();
  // With three nodes, tag 3 reads nodes_[2]; 4 or -1 yields no rows.
  if (tag < 1 || static_cast<size_t>(tag) > nodes_.size()) return {};
  return nodes_[static_cast<size_t>(tag - 1)].rows;
}

}  // namespace nimbra::workflow
