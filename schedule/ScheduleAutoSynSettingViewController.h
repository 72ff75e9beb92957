#pragma once
// The automatic calendar sync's switches, pushed by the settings screen:
// row 0 the schedule to the phone's calendar, row 1 the phone's calendar
// to the server. A switch stores "YES" or "NO" in NetAccess's private
// cache at once; nothing runs then: the hub's next tick more than 600 s
// after the last run starts the sync.
// Below them, "Use the calendar": the remembered answer to the calendar's
// access question (platform::CalendarAccess), which the refused-access
// alert sends the user to. It shows the answer each time the page appears
// and changes it at once; nothing runs then either.
#include <memory>

#include "platform/base/Subscription.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class ScheduleAutoSynSettingViewController : public platform::ViewController,
                                             public platform::TableViewDataSource,
                                             public platform::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 45;
  // The switches' tags: to the phone, to the server.
  static constexpr int kToMobileSwitch = 1;
  static constexpr int kToServerSwitch = 2;
  static constexpr int kAccessSwitch = 3;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // The title bar's back button.
  void btnClick();
  // Stores the state of the switch (its tag says which).
  void switchValueChanged(platform::Switch& control);

  const std::shared_ptr<platform::Switch>& synToMobileSwitch() const { return switches_[0]; }
  const std::shared_ptr<platform::Switch>& synToServerSwitch() const { return switches_[1]; }
  const std::shared_ptr<platform::Switch>& accessSwitch() const { return switches_[2]; }
  const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
  const MyNavBar::Ptr& navBar() const { return navBar_; }

  int numberOfSections(platform::TableView&) override { return 2; }
  int numberOfRows(platform::TableView&, int section) override { return section == 0 ? 2 : 1; }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  platform::View::Ptr viewForHeader(platform::TableView& table, int section) override;
  platform::View::Ptr viewForFooter(platform::TableView& table, int section) override;
  double heightForFooter(platform::TableView&, int section) override;

 private:
  MyNavBar::Ptr navBar_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<platform::Switch> switches_[3];
  platform::Subscription actions_[3];
};

}  // namespace nimbra
