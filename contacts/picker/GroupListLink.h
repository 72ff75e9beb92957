#pragma once
// The groups drop-down under the person picker's title hears from two
// sides: the groups tab says which groups there are (GroupsTabHost), the
// drop-down's list says which one was picked (PopoverViewDelegate). This
// small object is what both hold (weakly, the picker owns it) and passes
// each to the picker that lays the drop-down out, so the picker itself is
// neither's delegate.
#include <memory>
#include <string>
#include <vector>

#include "contacts/picker/QuelorContactsGroupsCtrl.h"
#include "widgets/PopoverView.h"

namespace nimbra::contacts {

class BrowserView;

class GroupListLink final : public GroupsTabHost, public PopoverViewDelegate {
 public:
  explicit GroupListLink(std::weak_ptr<BrowserView> picker) : picker_(std::move(picker)) {}
  void layoutPopoerView(const std::vector<std::string>& names) override;
  void didSelectRow(int row, const std::string& groupName) override;

 private:
  std::weak_ptr<BrowserView> picker_;
};

}  // namespace nimbra::contacts
