#pragma once
// The organisation tab of the person picker: the offline organisation tree
// (companies, sub-companies, departments and people) as one indented list.
// A tap on a unit opens it in place or closes it again; a tap on a person
// ticks or unticks them in the shared selection and posts
// "selectedPerson".
//
// The chat home's organisation tab derives from this one: it may override
// loadData() (filling arForTable its own way) and toNextOrg(), which the
// first opening goes through too, and uses both cell classes.
#include <memory>

#include "contacts/models/OrgTreeRows.h"
#include "contacts/parts/PersonCells.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace nimbra::contacts {

class QuelorContactsOrgCtrl : public platform::ViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public PersonTickSource {
 public:
  std::string className() const override { return "QuelorContactsOrgCtrl"; }

  std::shared_ptr<platform::TableView> orgTableView;
  // The rows shown, top to bottom; the tab's own.
  OrgTreeRows arForTable;
  void setArForTable(OrgTreeRows rows) { arForTable = std::move(rows); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // The top-level rows of the directory cache's tree.
  virtual void loadData();
  // Makes the table when there is none.
  void initMiddleView();
  // Opens (or ticks) the first row; nothing for an empty tree.
  void openFirst();
  // Opens or closes the unit at `path`, or ticks the person there.
  virtual void toNextOrg(const platform::IndexPath& path, platform::TableView& table);

  const PersonTick& lastTick() const override { return lastTick_; }

  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(arForTable.size()); }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return 40; }
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

 private:
  PersonTick lastTick_;
};

}  // namespace nimbra::contacts
