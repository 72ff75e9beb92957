#pragma once
// The list of people chosen in the person picker, slid up over it by its
// "Selected(" capsule: delete one, drag one to another place, "Empty" all,
// search among them by name, and leave with back or OK. It edits the
// picker's own choice (SelectedPeopleList over the picker's lists) and
// tells the picker through SelectedListHost, which the picker implements:
// back "selectPersonback"; OK "selectPersonbackAndSubmit" then
// "reloadData"; "Empty" "reloadData". It knows nothing else of the picker.
#include <memory>
#include <optional>

#include "contacts/picker/SelectedListHost.h"
#include "contacts/picker/models/SelectedPeopleList.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace nimbra::contacts {

class QuelorContactsSelectedCtrl final : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate,
                                         public platform::SearchBarDelegate {
 public:
  static constexpr double kRowHeight = 45;

  // Over the picker's chosen people, their login ids and the selection.
  explicit QuelorContactsSelectedCtrl(SelectedPeopleList list) : list_(std::move(list)) {}
  std::string className() const override { return "QuelorContactsSelectedCtrl"; }

  const SelectedPeopleList& list() const { return list_; }
  void setHost(std::weak_ptr<SelectedListHost> host) { host_ = std::move(host); }

  std::shared_ptr<platform::TableView> personTableView;
  std::shared_ptr<platform::SearchBar> searchBar;
  platform::View::Ptr bg_titleView, bg_bottomView, bottomButton;
  std::shared_ptr<platform::ImageView> bottomIcon;
  std::shared_ptr<platform::Label> Label1;
  std::shared_ptr<platform::Button> backButton, okButton;

  void viewDidLoad() override;

  void backAction();
  void okAction();
  void clearAllPerson();

  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(list_.rows().size()); }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  bool canMoveRow(platform::TableView&, const platform::IndexPath&) override { return true; }
  void commitEditingStyle(platform::TableView& t, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& path) override;
  void moveRow(platform::TableView& t, const platform::IndexPath& from, const platform::IndexPath& to) override;
  std::optional<platform::IndexPath> willSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void scrollViewWillBeginDragging(platform::ScrollView&) override;

  void searchBarTextDidChange(platform::SearchBar&, const std::string& text) override;

 private:
  void closeKeyboard();

  SelectedPeopleList list_;
  std::weak_ptr<SelectedListHost> host_;
  std::vector<platform::Subscription> actions_;
};

}  // namespace nimbra::contacts
