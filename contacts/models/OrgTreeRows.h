#pragma once
// The rows the organisation tab shows, without views.
//
// The organisation tree is the request helper's packed tree, shared and
// read-only: a row is made into a Value only when it is shown, and then
// only its own members (a company's or department's children stay in the
// tree until it is opened). A shown row is known by where it stands in the
// tree (its index at each level), so two sibling departments with the same
// content are two rows that open and close apart. The "open" flag lives in
// the shown copy, never in the tree.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/QuelorPersonMode.h"
#include "platform/base/PackedValue.h"
#include "platform/base/Value.h"

namespace nimbra::contacts {

// A person id in the one form the shared selection holds: a decimal id
// ("007", " 7", "+7") as the decimal text of its value ("7"); any other
// text unchanged. Ticking and the tick check both go through it, so a
// person ticked in the tree reads back ticked.
std::string canonicalPersonId(std::string_view id);
std::string canonicalPersonIdOf(const platform::Value& id);

struct OrgTreeRow {
  std::vector<uint32_t> path;  // the row's index at each level of the tree, from the top
  platform::Value row;         // its members, without "Objects"; "open" once toggled
  bool isOrganisation = false;  // a company, sub-company or department: it has "Objects"
  size_t childCount = 0;

  // The integer value of "level" (0 for a company).
  int level() const;
  // "open" read as an integer is 1.
  bool isOpen() const;
  // A member as text ("" when absent; numbers written out).
  std::string text(const char* key) const;
};

class OrgTreeRows {
 public:
  using Tree = std::shared_ptr<const platform::PackedValue>;

  OrgTreeRows() = default;
  // The top-level rows of `tree` (a list of companies), all closed.
  explicit OrgTreeRows(Tree tree);

  const std::vector<OrgTreeRow>& rows() const { return rows_; }
  size_t size() const { return rows_.size(); }
  const OrgTreeRow& operator[](size_t index) const { return rows_[index]; }
  const Tree& tree() const { return tree_; }

  // What toggling an organisation row did to the shown list.
  struct Toggle {
    bool opened = false;
    std::vector<int> inserted;  // the new rows' indices, in order
    std::vector<int> removed;   // the indices the removed rows stood at before, in order
  };
  // Opens a closed organisation row (its children come directly below it,
  // in their order; an empty department only turns open) or closes an open
  // one (every shown row below it that descends from it goes, open
  // sub-departments' rows included, so it opens again with closed
  // children). Nothing for a person row or an index past the end.
  Toggle toggle(size_t index);
  // Whether some child of the row is shown directly below it.
  bool isExpanded(size_t index) const;

  // The person of a person row, as the pickers pass people on: `uId` the
  // canonical id, `name`, `headUrl`, `loginid`.
  QuelorPersonModePtr personAt(size_t index) const;
  std::string personIdAt(size_t index) const;

 private:
  std::optional<platform::PackedValue::Node> nodeAt(const std::vector<uint32_t>& path) const;
  static OrgTreeRow makeRow(const platform::PackedValue::Node& node, std::vector<uint32_t> path);

  Tree tree_ = platform::PackedValue::emptyArray();
  std::vector<OrgTreeRow> rows_;
};

}  // namespace nimbra::contacts
