#pragma once
// Moves the running session to a related account without a new login.
//
// The server relates some logins to further accounts of the same person
// ("getrelaccount"). The screen lists them with the current one ticked,
// lets the user tick another, and on confirmation:
//
//   1. "chgaccount" with `reluserid` = the ticked account's key (its
//      "userid", else its "id") asks the server to move the session;
//   2. "getmodules" then fetches the session's modules, whatever the switch
//      gave, and the data object reads them as it reads a login reply;
//   3. a confirmed switch (a 2xx JSON object with an empty "error") marks
//      the account current and builds a new home (buildHomeContainer()):
//      the navigation stack becomes [login screen, new container], as
//      after a login, so the old home and everything observing in it go.
//
// An account without a "userid" is one the silent re-login must reach with
// its own name and the chat server's client key: those become the login's
// id and password, but only once the server has confirmed the switch. A
// refused or failed switch leaves the home and the login as they were.
//
// The two requests run one after the other on the data object's queue
// with the serverTimeOut time-out; a waiting alert covers the screen from
// the confirmation until both have ended, on every road.
//
// The list only grows: each reply's accounts replace the rows with the
// same key, new ones are appended, and an account the server no longer
// lists stays while the screen lives. Each reply moves the tick back to
// the account the server marks current ("iscur" "1").
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "core/ServerCall.h"
#include "platform/base/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class AccountView : public platform::ViewController,
                    public platform::TableViewDataSource,
                    public platform::TableViewDelegate {
 public:
  using Ptr = std::shared_ptr<AccountView>;

  static constexpr int kTagBack = 1;
  static constexpr int kTagConfirm = 2;
  static constexpr int kTickTag = 11;
  static constexpr double kRowHeight = 65;

  AccountView();
  std::string className() const override { return "AccountView"; }

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Asks for the related accounts; the reply is merged into the list.
  void loadData();
  // Merges a list reply's "users" (nothing for a reply with an "error").
  void updateDataToTable(const platform::Value& reply);
  // Tag 1 pops the screen, tag 2 switches to the ticked account.
  void btnClick(platform::Control& sender);
  // Runs the switch while `waiting` is shown, and closes it.
  void changeUserAccount(const platform::AlertView::Ptr& waiting);

  // An account's key: its "userid" when not empty, else its "id".
  static std::string accountKey(const platform::Value& account);

  // ---- Table ----
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override { return kRowHeight; }
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

  // ---- What the screen holds (tests look) ----
  const platform::Value& data() const { return data_; }
  const std::optional<platform::IndexPath>& lastIndexPath() const { return lastIndexPath_; }
  const std::string& selectAccount() const { return selectAccount_; }
  const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
  const MyNavBar::Ptr& navBar() const { return navBar_; }
  bool isSwitching() const { return switching_; }

 private:
  void requestLoadDataFinished(const ServerReply& reply);
  void requestLoadDataFailed(const ServerReply& reply);
  // The switch was confirmed for the row `row`.
  void switchSucceeded(size_t row);

  platform::Value data_ = platform::Value::array();
  std::optional<platform::IndexPath> lastIndexPath_;
  std::string selectAccount_;
  bool switching_ = false;
  MyNavBar::Ptr navBar_;
  std::shared_ptr<platform::TableView> table_;
};

}  // namespace nimbra
