#include "im/home/OrganiseViewController.h"

#include "directory/BrowserData.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "im/home/ChatHomeModel.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"

namespace nimbra::im {

using platform::IndexPath;

OrganiseViewController::~OrganiseViewController() = default;

void OrganiseViewController::loadData() {
  if (loading_ || loaded_) return;
  loading_ = true;
  hud_ = platform::ProgressHUD::showHUDAddedTo(view(), true);
  // The shared tree is read here, on the main thread; it never changes, so
  // the rows can be made from it elsewhere. The directory's companies stand
  // in when the helper holds no tree.
  PersonLists::SharedTree tree = PersonLists::sharedInstance()->orgArray();
  std::weak_ptr<bool> alive = alive_;
  platform::postTaskAndReply(
      nullptr,
      [tree]() {
        if (tree && !tree->root().empty()) return contacts::OrgTreeRows(tree);
        return contacts::OrgTreeRows(platform::PackedValue::fromValue(QuelorDBUtils::queryDataHrmCompany()));
      },
      [this, alive](contacts::OrgTreeRows rows) {
        if (alive.expired()) return;
        arForTable = std::move(rows);
        loading_ = false;
        loaded_ = true;
        if (hud_) hud_->hide(true);
        if (!orgTableView) return;
        orgTableView->reloadData();
        // The first unit opens once its rows are here, not by chance.
        openFirst();
      });
}

platform::TableViewCell::Ptr OrganiseViewController::cellForRow(platform::TableView& t, const IndexPath& path) {
  auto cell = QuelorContactsOrgCtrl::cellForRow(t, path);
  if (auto person = std::dynamic_pointer_cast<contacts::QuelorOrgForPersonCell>(cell)) {
    person->selectionStyle = platform::TableViewCellSelectionStyle::None;
    person->checkBox->setUserInteractionEnabled(true);
    person->button->setTag(path.row);
    person->button->removeTarget(this);
    std::weak_ptr<bool> alive = alive_;
    person->button->addTarget(this, [this, alive](platform::Control& sender) {
      if (!alive.expired()) buttonPressed(static_cast<int>(sender.tag()));
    }, platform::ControlEvent::TouchUpInside);
  }
  return cell;
}

void OrganiseViewController::buttonPressed(int row) {
  if (row < 0 || static_cast<size_t>(row) >= arForTable.size() || !orgTableView) return;
  if (arForTable[static_cast<size_t>(row)].isOrganisation) return;
  auto person = arForTable.personAt(static_cast<size_t>(row));
  if (!person) return;
  const std::string id = person->uId().value_or("");
  auto cell = std::dynamic_pointer_cast<contacts::QuelorOrgForPersonCell>(orgTableView->cellForRow(IndexPath(row, 0)));
  auto browser = BrowserData::sharedInstance();
  bool checked = !browser->isSelect(id);
  if (cell) {
    cell->changeSelectedState();
    checked = cell->isChecked;
  }
  person->setIsClicked(std::string(checked ? "1" : "0"));
  if (checked)
    browser->addSelect(id);
  else
    browser->removeSelect(id);
  if (auto home = delegate_.lock()) {
    home->showSelectView();
    home->addSelectedPerson(person, cell);
  }
}

void OrganiseViewController::toNextOrg(const IndexPath& path, platform::TableView& t) {
  if (path.row < 0 || static_cast<size_t>(path.row) >= arForTable.size()) return;
  const size_t index = static_cast<size_t>(path.row);
  if (arForTable[index].isOrganisation) {
    // Folding is the base tab's: children below, closed with their open
    // descendants.
    QuelorContactsOrgCtrl::toNextOrg(path, t);
    return;
  }
  auto person = arForTable.personAt(index);
  if (!person) return;
  const std::string login = person->loginid().value_or("");
  const std::string own = ownLogin_ ? ownLogin_() : "";
  if (!own.empty() && login == own) return showNotice(chathome::kNotYourself);
  // No chat account: nothing to open, and the user is told why.
  if (login.empty()) return showNotice(chathome::kNoLoginId);
  if (auto home = delegate_.lock()) home->chatWithPerosn(login);
}

void OrganiseViewController::showNotice(const std::string& key) {
  notice_ = platform::ProgressHUD::showHUDAddedTo(view(), true);
  notice_->mode = platform::ProgressHUDMode::Text;
  notice_->labelText = platform::localizedString(key, "");
  notice_->margin = 10;
  notice_->yOffset = 200;
  notice_->removeFromSuperViewOnHide = true;
  notice_->hide(true, 2.0);
}

}  // namespace nimbra::im
