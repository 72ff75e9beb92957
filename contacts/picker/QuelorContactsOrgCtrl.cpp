/*
 * Shows the organisation tree as a flat table in which organisations open and close and people are
 * ticked. arForTable holds the visible rows, and a table row number is an index into it, so the
 * rows must change before the table is told. Taps and the opening of the first row both go through
 * toNextOrg(). Ticks live in the selection of BrowserData, which cellForRow() reads each time it
 * draws a person.
 */
#include "contacts/picker/QuelorContactsOrgCtrl.h"

#include "directory/BrowserData.h"
#include "platform/ui/Screen.h"

namespace nimbra::contacts {

using platform::Font;
using platform::Image;
using platform::IndexPath;
using platform::Rect;

// The order matters: the rows are loaded before the table that asks for them exists, and
// orgTableView is used unchecked right after initMiddleView() creates it. openFirst() comes last,
// as it changes both.
void QuelorContactsOrgCtrl::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::white());
  loadData();
  initMiddleView();
  orgTableView->reloadData();
  openFirst();
}

// Draws the ticks again, since the shared selection may have changed while another tab was in
// front. The rows are not loaded anew, so open organisations stay open.
void QuelorContactsOrgCtrl::viewDidAppear(bool) {
  if (orgTableView) orgTableView->reloadData();
}

void QuelorContactsOrgCtrl::loadData() { arForTable = OrgTreeRows(BrowserData::sharedInstance()->getOrgTreeData()); }

void QuelorContactsOrgCtrl::initMiddleView() {
  if (orgTableView) return;
  orgTableView = std::make_shared<platform::TableView>(
      Rect(0, 0, view()->frame().width(), platform::Screen::height() - 20 - 44 - 55.5));
  orgTableView->setBackgroundColor(platform::Color::clear());
  auto self = std::static_pointer_cast<QuelorContactsOrgCtrl>(shared_from_this());
  orgTableView->setDataSource(self);
  orgTableView->setDelegate(self);
  orgTableView->showsVerticalScrollIndicator = true;
  orgTableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  view()->addSubview(orgTableView);
}

void QuelorContactsOrgCtrl::openFirst() {
  if (arForTable.size() == 0 || !orgTableView) return;
  toNextOrg(IndexPath(0, 0), *orgTableView);
}

platform::TableViewCell::Ptr QuelorContactsOrgCtrl::cellForRow(platform::TableView& t, const IndexPath& path) {
  // A row outside the list gets an empty cell instead of an access past the end.
  if (path.row < 0 || static_cast<size_t>(path.row) >= arForTable.size())
    return std::make_shared<QuelorOrgCell>(kFolderIdentifier);
  const OrgTreeRow& row = arForTable[static_cast<size_t>(path.row)];
  const int level = row.level();
  if (row.isOrganisation) {
    auto cell = std::dynamic_pointer_cast<QuelorOrgCell>(t.dequeueReusableCell(kFolderIdentifier));
    if (!cell) cell = std::make_shared<QuelorOrgCell>(kFolderIdentifier);
    // The keys differ in case: an organisation's name is under "name", a person's under "Name".
    cell->name->setText(row.text("name"));
    // A reused cell still carries its former row's look, so both branches set the icon as well as
    // the font.
    if (level == 0) {
      cell->icon->setImage(Image::named(kOrgHouse));
      cell->name->setFont(Font::boldSystemFont(18));
    } else {
      cell->icon->setImage(Image::named(row.isOpen() ? kOrgPlus : kOrgFolder));
      cell->name->setFont(Font::systemFont(16));
    }
    cell->indentationFrame(level);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<QuelorOrgForPersonCell>(t.dequeueReusableCell(kPersonNodeIdentifier));
  if (!cell) cell = std::make_shared<QuelorOrgForPersonCell>(kPersonNodeIdentifier);
  // The tick is read in the one form ticking adds ("007" is "7").
  cell->isChecked = BrowserData::sharedInstance()->isSelect(arForTable.personIdAt(static_cast<size_t>(path.row)));
  cell->name->setText(row.text("Name"));
  loadAvatar(cell->header, row.text("HeaderURL"), false);
  cell->indentationFrame(level);
  cell->setNeedsLayout();
  return cell;
}

void QuelorContactsOrgCtrl::didSelectRow(platform::TableView& t, const IndexPath& path) {
  t.deselectRow(path, true);
  toNextOrg(path, t);
}

// An organisation row is opened or closed, and a person row has its tick turned over. Rows out of
// range are ignored.
void QuelorContactsOrgCtrl::toNextOrg(const IndexPath& path, platform::TableView& t) {
  if (path.row < 0 || static_cast<size_t>(path.row) >= arForTable.size()) return;
  const size_t index = static_cast<size_t>(path.row);
  if (arForTable[index].isOrganisation) {
    const auto change = arForTable.toggle(index);
    std::vector<IndexPath> paths;
    if (change.opened) {
      for (int i : change.inserted) paths.emplace_back(i, 0);
      // An organisation that brings no rows gives no paths, and the table is then not asked for an
      // empty insertion.
      if (!paths.empty()) t.insertRows(paths, platform::TableViewRowAnimation::Left);
    } else {
      for (int i : change.removed) paths.emplace_back(i, 0);
      if (!paths.empty()) t.deleteRows(paths, platform::TableViewRowAnimation::Right);
    }
    // The toggled row is not itself inserted or deleted, so this reload is what updates its icon.
    t.reloadData();
    return;
  }
  auto cell = std::dynamic_pointer_cast<QuelorOrgForPersonCell>(t.cellForRow(path));
  auto person = arForTable.personAt(index);
  // This check comes before any change, so a row without a person leaves the cell and the
  // selection untouched.
  if (!person) return;
  bool checked;
  // A row that has no cell at the moment takes its new state from the selection instead: a person
  // who is selected there becomes unticked.
  if (cell) {
    cell->changeSelectedState();
    checked = cell->isChecked;
  } else {
    checked = !BrowserData::sharedInstance()->isSelect(person->uId().value_or(""));
  }
  person->setIsClicked(std::string(checked ? "1" : "0"));
  auto browser = BrowserData::sharedInstance();
  if (checked)
    browser->addSelect(person->uId().value_or(""));
  else
    browser->removeSelect(person->uId().value_or(""));
  // The selection is updated before the notice goes out, so a listener that reads it finds the new
  // state. The reload after it draws the tick from that same selection.
  lastTick_ = PersonTick{person, cell};
  postSelectedPerson(*this, lastTick_, path);
  t.reloadData();
}

}  // namespace nimbra::contacts
