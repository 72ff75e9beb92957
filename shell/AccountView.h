#pragma once
// Moves the running session to a related account without a new login.
//
// The screen lists the accounts the server relates to the login with the
// current one ticked, lets the user tick another and, on confirmation,
// covers itself with a waiting alert while its model (AccountModel: the
// list, the tick, the switch and its calls) runs the switch. A confirmed
// switch builds a new home (buildHomeContainer()): the navigation stack
// becomes [login screen, new container], as after a login, so the old home
// and everything observing in it go. A refused or failed switch leaves the
// home as it was and says why.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/AccountModel.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class AccountView : public platform::ViewController,
                    public platform::TableViewDataSource,
                    public platform::TableViewDelegate,
                    private AccountModel::Observer {
 public:
  using Ptr = std::shared_ptr<AccountView>;

  static constexpr int kTagBack = 1;
  static constexpr int kTagConfirm = 2;
  static constexpr int kTickTag = 11;
  static constexpr double kRowHeight = 65;

  AccountView();
  ~AccountView() override;
  std::string className() const override { return "AccountView"; }

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Asks for the related accounts; the reply is merged into the list.
  void loadData() { model_.load(); }
  // Merges a list reply's "users" (nothing for a reply with an "error").
  void updateDataToTable(const platform::Value& reply) { model_.updateDataToTable(reply); }
  // Tag 1 pops the screen, tag 2 switches to the ticked account.
  void btnClick(platform::Control& sender);
  // Runs the switch while `waiting` is shown, and closes it.
  void changeUserAccount(const platform::AlertView::Ptr& waiting);

  // An account's key: its "userid" when not empty, else its "id".
  static std::string accountKey(const platform::Value& account) { return AccountModel::accountKey(account); }

  // ---- Table ----
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override { return kRowHeight; }
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

  // ---- What the screen holds (tests look) ----
  const AccountModel& model() const { return model_; }
  const platform::Value& data() const { return model_.rows(); }
  std::optional<platform::IndexPath> lastIndexPath() const;
  const std::string& selectAccount() const { return model_.selectAccount(); }
  const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
  const MyNavBar::Ptr& navBar() const { return navBar_; }
  bool isSwitching() const { return model_.isSwitching(); }

 private:
  // AccountModel::Observer
  void accountsChanged() override;
  void accountListFailed(const std::string& words) override;
  // The switch was confirmed: a new home takes the old one's place.
  void switchSucceeded();

  AccountModel model_;
  MyNavBar::Ptr navBar_;
  std::shared_ptr<platform::TableView> table_;
};

}  // namespace nimbra
