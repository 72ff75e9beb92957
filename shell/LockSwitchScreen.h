#pragma once
// What the two lock settings screens (ResetGesView, FingerprintVC) share: a
// title bar whose back button pops the screen, and a grouped table of one
// row per section whose first row carries the lock's switch. The user
// defaults are the state: the switch shows what they hold each time its
// row is drawn, and a change takes effect at the app's next activation.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class LockSwitchScreen : public platform::ViewController,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr const char* kSwitchOnImage = "workfClick.png";
  static constexpr const char* kSwitchOffImage = "workfNoClick.png";

  void viewDidLoad() override;
  // The title bar's back button.
  void btnClick();
  // The switch of the first row.
  virtual void chooseBtnClicked() = 0;

  int numberOfSections(platform::TableView& t) override { return static_cast<int>(arrayData_.size()); }
  int numberOfRows(platform::TableView& t, int section) override { return 1; }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;

  // The row titles, one per section, already localised.
  const std::vector<std::string>& arrayData() const { return arrayData_; }
  const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::Button>& chooseBtn() const { return chooseBtn_; }
  const MyNavBar::Ptr& navBar() const { return navBar_; }

 protected:
  // `switchKey`: the user default the switch shows; `icon`: the first row's.
  LockSwitchScreen(const char* switchKey, const char* icon);
  // The icon of rows after the first.
  virtual std::string iconForSection(int section) const { return ""; }

  std::vector<std::string> arrayData_;

 private:
  const char* switchKey_;
  const char* icon_;
  MyNavBar::Ptr navBar_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::Button> chooseBtn_;
  platform::Subscription chooseAction_;
};

}  // namespace nimbra
