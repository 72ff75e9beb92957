#include "workflow/status/StatusModel.h"

#include <algorithm>
#include <cstdint>


namespace nimbra::workflow {

using platform::Value;

namespace {

// The marking characters: ASCII punctuation and their full-width and
// currency cousins.
bool isMark(char32_t c) {
  static const std::u32string marks =
      U"@#$%^&*()-_+=[]{}\\|~'\"\uFF0F\uFF1A\uFF1B\uFF08\uFF09\u00A5\u300C\u300D\uFF02\u3001\uFF1C\uFF1E\u20AC\u2022";
  return marks.find(c) != std::u32string::npos;
}

// The code point at `i` and its length in bytes (a stray byte counts as one
// character that is no mark).
std::pair<char32_t, size_t> codePointAt(const std::string& s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return {0xFFFD, 1};
  char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, n};
}

// Where each character starts.
std::vector<size_t> starts(const std::string& s) {
  std::vector<size_t> out;
  for (size_t i = 0; i < s.size(); i += codePointAt(s, i).second) out.push_back(i);
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string StatusModel::stripMarks(const std::string& name) {
  const auto at = starts(name);
  size_t first = 0, last = at.size();
  while (first < last && isMark(codePointAt(name, at[first]).first)) ++first;
  while (last > first && isMark(codePointAt(name, at[last - 1]).first)) --last;
  if (first == last) return "";
  const size_t begin = at[first];
  const size_t end = last < at.size() ? at[last] : name.size();
  return name.substr(begin, end - begin);
}

std::optional<platform::Color> StatusModel::statusColor(const Value& row) {
  if (!row.is_object() || !row.contains("color") || !row["color"].is_string()) return std::nullopt;
  std::string hex = row["color"].get<std::string>();
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  if (hex.size() != 6) return std::nullopt;
  int v[3];
  for (int k = 0; k < 3; ++k) {
    const int hi = hexDigit(hex[2 * k]), lo = hexDigit(hex[2 * k + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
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
      model.index_ = static_cast<int>(i);
      found = true;
    }
  // An index left from an earlier, longer list would point past this one.
  if (!found && (model.index_ < 0 || static_cast<size_t>(model.index_) >= model.nodes_.size())) model.index_ = 0;
  return model;
}

std::vector<Value> StatusModel::allRows() const {
  std::vector<Value> out;
  for (const auto& node : nodes_) out.insert(out.end(), node.rows.begin(), node.rows.end());
  return out;
}

std::vector<Value> StatusModel::rowsFor(int tag) const {
  if (tag == 0) return allRows();
  if (tag < 1 || static_cast<size_t>(tag) > nodes_.size()) return {};
  return nodes_[static_cast<size_t>(tag - 1)].rows;
}

}  // namespace nimbra::workflow
