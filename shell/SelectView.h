#pragma once
// The list of saved servers and accounts that the login screen slides in
// over itself.
//
// Each row is one server entry of the settings file "Nimbra.plist": the
// server address, the login id and the day of the last login with it.
// Picking a row posts "updateLoginAccount" with the entry (the login screen
// fills its form from it), then "hideLoginAccount"; the close button posts
// "hideLoginAccount" alone. Rows can be deleted: the entry leaves the
// settings file at once.
//
// The login screen makes one picker, hosts its view inside its own and
// calls showView() each time it shows the list; the entries are read from
// the file anew each time. Main thread only.
#include <memory>
#include <string>

#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

namespace nimbra {

class SelectView : public platform::ViewController,
                   public platform::TableViewDataSource,
                   public platform::TableViewDelegate {
 public:
  using Ptr = std::shared_ptr<SelectView>;

  // Notifications the picker posts (sender: the picker).
  static constexpr const char* kUpdateLoginAccount = "updateLoginAccount";
  static constexpr const char* kHideLoginAccount = "hideLoginAccount";
  // Keys of the hand-over dictionary of "updateLoginAccount".
  static constexpr const char* kServerID = "serverID";
  static constexpr const char* kServerName = "serverName";
  static constexpr const char* kServerProtocol = "serverProtocol";
  static constexpr const char* kServerIP = "serverIP";
  static constexpr const char* kServerPort = "serverPort";
  static constexpr const char* kServerContext = "serverContext";
  static constexpr const char* kLoginID = "loginID";
  static constexpr const char* kLoginPassword = "loginPassword";
  static constexpr const char* kLoginRememberMe = "loginRememberMe";
  static constexpr const char* kLoginAutoLogin = "loginAutoLogin";

  static constexpr double kRowHeight = 70;
  // Label tags of a row.
  static constexpr int kServerLabelTag = 1;
  static constexpr int kIdLabelTag = 2;
  static constexpr int kLastLoginLabelTag = 3;

  SelectView() = default;
  std::string className() const override { return "SelectView"; }
  // A clear view of the whole screen; the login screen places it.
  void loadView() override;

  // Builds the picker once, then reads the entries from the settings file
  // and reloads the list.
  void showView();
  // Switches the list in and out of delete mode.
  void editBtnPressed();
  // Posts "hideLoginAccount".
  void closeButtonPressed();

  // The entry's address as a row shows it: "protocol://host[:port][/context]".
  static std::string addressOf(const platform::Value& entry);
  // The hand-over dictionary of an entry: a key whose entry value is absent
  // is left out, except the port and the context, which are "" then.
  static platform::Value handOverOf(const platform::Value& entry);

  // ---- What the screen shows (for the login screen and tests) ----
  const platform::Value& data() const { return data_; }
  const std::shared_ptr<platform::TableView>& theTable() const { return theTable_; }
  const platform::View::Ptr& maskView() const { return maskView_; }
  const platform::View::Ptr& selBgView() const { return selBgView_; }
  const std::shared_ptr<platform::Label>& selTitle() const { return selTitle_; }
  const std::shared_ptr<platform::Button>& editBtn() const { return editBtn_; }
  const std::shared_ptr<platform::Button>& closeBtn() const { return closeBtn_; }

  // ---- Table ----
  int numberOfRows(platform::TableView& table, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table,
                                          const platform::IndexPath& path) override;
  bool canEditRow(platform::TableView& table, const platform::IndexPath& path) override {
    return true;
  }
  void commitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& table, const platform::IndexPath& path) override {
    return kRowHeight;
  }
  std::string titleForDeleteConfirmationButton(platform::TableView& table,
                                               const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  void build();

  platform::Value data_ = platform::Value::array();
  std::shared_ptr<platform::TableView> theTable_;
  platform::View::Ptr maskView_;
  platform::View::Ptr selBgView_;
  std::shared_ptr<platform::Label> selTitle_;
  std::shared_ptr<platform::Button> editBtn_;
  std::shared_ptr<platform::Button> closeBtn_;
  platform::SubscriptionSet targets_;
};

}  // namespace nimbra
