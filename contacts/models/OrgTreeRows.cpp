/*
 * Shows a packed tree as a flat list of visible rows, each holding its index path into the tree.
 * The constructor makes the top-level rows; toggle() follows a row's path back to its node and
 * inserts rows for the children, or erases the run of descendants. Both directions rely on the
 * rows standing in depth-first order, a parent directly before its descendants. The person lookups
 * read the shown copies and bring ids into their canonical form.
 */
#include "contacts/models/OrgTreeRows.h"

#include <algorithm>
#include <charconv>

#include "platform/base/Strings.h"

namespace nimbra::contacts {

namespace {
constexpr const char* kObjects = "Objects";

bool isDecimal(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

// Works on the text instead of converting to an integer, so a long id cannot overflow. " -007" is
// trimmed, loses its sign and zeros and comes back as "-7", while "-0" becomes "0". Text that is
// not decimal is returned as given, its outer white space included.
std::string canonicalPersonId(std::string_view id) {
  const std::string trimmed = platform::trim(id);
  if (!isDecimal(trimmed)) return std::string(id);
  std::string_view digits = trimmed;
  const bool negative = digits[0] == '-';
  if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  if (digits == "0") return "0";
  return (negative ? "-" : "") + std::string(digits);
}

std::string canonicalPersonIdOf(const platform::Value& id) {
  if (id.is_string()) return canonicalPersonId(std::string_view(id.get_ref<const std::string&>()));
  if (id.is_number_integer()) return std::to_string(id.get<int64_t>());
  // A fraction is written out as text such as "1.5", which is not decimal and so stays as it is.
  if (id.is_number()) return canonicalPersonId(std::string_view(id.dump()));
  return "";
}

int OrgTreeRow::level() const { return platform::intValue(text("level")); }

bool OrgTreeRow::isOpen() const { return platform::intValue(text("open")) == 1; }

std::string OrgTreeRow::text(const char* key) const {
  if (!row.is_object()) return "";
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

OrgTreeRows::OrgTreeRows(Tree tree) : tree_(tree ? std::move(tree) : platform::PackedValue::emptyArray()) {
  const auto root = tree_->root();
  if (!root.isArray()) return;
  for (uint32_t i = 0; i < root.size(); ++i) rows_.push_back(makeRow(root[i], {i}));
}

OrgTreeRow OrgTreeRows::makeRow(const platform::PackedValue::Node& node, std::vector<uint32_t> path) {
  OrgTreeRow out;
  out.path = std::move(path);
  out.row = platform::Value::object();
  // A node that is no object still gives a row with its path, so row positions keep matching the
  // tree's indices.
  if (!node.isObject()) return out;
  for (size_t i = 0; i < node.size(); ++i) {
    const std::string_view key = node.key(i);
    if (key == kObjects) {
      out.isOrganisation = true;
      out.childCount = node[i].isArray() ? node[i].size() : 0;
      continue;
    }
    out.row[std::string(key)] = node[i].toValue();
  }
  return out;
}

// The root is itself a list, so the first index applies to it directly and each later one goes
// through "Objects" first: {2, 0} is the first child of the third top-level row. An index that
// does not fit the tree gives nothing.
std::optional<platform::PackedValue::Node> OrgTreeRows::nodeAt(const std::vector<uint32_t>& path) const {
  if (path.empty()) return std::nullopt;
  auto node = tree_->root();
  for (size_t level = 0; level < path.size(); ++level) {
    if (level > 0) {
      auto children = node.find(kObjects);
      if (!children) return std::nullopt;
      node = *children;
    }
    if (!node.isArray() || path[level] >= node.size()) return std::nullopt;
    node = node[path[level]];
  }
  return node;
}

// Judged by the rows, not by the "open" member: the next path must be this one plus one index, as
// {2} followed by {2, 0}. An organisation without children is therefore never expanded.
bool OrgTreeRows::isExpanded(size_t index) const {
  if (index + 1 >= rows_.size()) return false;
  const auto& parent = rows_[index].path;
  const auto& next = rows_[index + 1].path;
  return next.size() == parent.size() + 1 && std::equal(parent.begin(), parent.end(), next.begin());
}

OrgTreeRows::Toggle OrgTreeRows::toggle(size_t index) {
  Toggle change;
  if (index >= rows_.size() || !rows_[index].isOrganisation) return change;
  OrgTreeRow& row = rows_[index];
  if (isExpanded(index)) {
    row.row["open"] = "0";
    const auto& parent = row.path;
    size_t end = index + 1;
    // Descendants carry the parent's whole path as a prefix and follow it without a gap. With rows
    // {0}, {0, 1}, {0, 1, 0}, {1}, closing the first removes indices 1 and 2 and stops at {1}.
    while (end < rows_.size() && rows_[end].path.size() > parent.size() &&
           std::equal(parent.begin(), parent.end(), rows_[end].path.begin()))
      ++end;
    for (size_t i = index + 1; i < end; ++i) change.removed.push_back(static_cast<int>(i));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index + 1), rows_.begin() + static_cast<std::ptrdiff_t>(end));
    return change;
  }
  row.row["open"] = "1";
  change.opened = true;
  const auto node = nodeAt(row.path);
  const auto children = node ? node->find(kObjects) : std::nullopt;
  // The row is already marked open here, so one without children still reports opened, with no
  // inserted indices.
  if (!children || !children->isArray()) return change;
  // The new rows are built apart from rows_, because inserting may move its storage and leave
  // `row` dangling; `row` must not be used after the insert below.
  std::vector<OrgTreeRow> shown;
  shown.reserve(children->size());
  for (uint32_t i = 0; i < children->size(); ++i) {
    auto path = row.path;
    path.push_back(i);
    shown.push_back(makeRow((*children)[i], std::move(path)));
  }
  for (size_t i = 0; i < shown.size(); ++i) change.inserted.push_back(static_cast<int>(index + 1 + i));
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index + 1), std::make_move_iterator(shown.begin()),
               std::make_move_iterator(shown.end()));
  return change;
}

std::string OrgTreeRows::personIdAt(size_t index) const {
  if (index >= rows_.size() || rows_[index].isOrganisation) return "";
  const auto& row = rows_[index].row;
  auto it = row.find("ID");
  return it == row.end() ? "" : canonicalPersonIdOf(*it);
}

QuelorPersonModePtr OrgTreeRows::personAt(size_t index) const {
  if (index >= rows_.size() || rows_[index].isOrganisation) return nullptr;
  const OrgTreeRow& r = rows_[index];
  auto person = std::make_shared<QuelorPersonMode>();
  person->setUId(personIdAt(index));
  person->setName(r.text("Name"));
  person->setHeadUrl(r.text("HeaderURL"));
  person->setLoginid(r.text("loginid"));
  return person;
}

}  // namespace nimbra::contacts
