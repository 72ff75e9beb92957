#pragma once
// The review list of the browse list's choice: the rows chosen so far, in
// a table that is always editing (delete and reorder), a filter over them
// and a capsule that unchooses everything. It edits the browse list's own
// chosen rows (BrowseReviewModel). It tells the browse list through
// BrowseReviewHost, which the browse list implements: back "reloadData"
// (and the list slides away below the screen), OK "saveData" (the browse
// list slides it away and answers its page), clearing all "reloadData".
// It knows nothing else of the browse list.
#include <functional>
#include <memory>
#include <string>

#include "contacts/browse/models/BrowseModel.h"
#include "contacts/browse/BrowseReviewHost.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace nimbra::contacts {

// A row of the review list: its text and second line, the round delete
// control at its left (a touch shows the red button that deletes), the
// divider, and the grip at its right that a finger drags to another place.
class BrowseReviewCell : public platform::TableViewCell {
 public:
  BrowseReviewCell();
  std::string className() const override { return "BrowseReviewCell"; }
  void setConfirming(bool on);
  bool isConfirming() const { return confirming_; }

  std::function<void()> onDelete;
  // Dragged by this many rows (up is negative).
  std::function<void(double rows)> onDrag;
  std::shared_ptr<platform::ImageView> divider;
  std::shared_ptr<platform::Button> minus, confirm;
  platform::View::Ptr grip;

 private:
  std::vector<platform::Subscription> actions_;
  bool confirming_ = false;
};

class QuelorCommonSelectedCtrl : public platform::ViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public platform::SearchBarDelegate {
 public:
  static constexpr double kRowHeight = 45;
  static constexpr const char* kCellIdentifier = "svTableViewCell";

  std::string className() const override { return "QuelorCommonSelectedCtrl"; }

  // Set by the browse list before the view loads.
  void setDelegate(std::weak_ptr<BrowseReviewHost> delegate) { delegate_ = std::move(delegate); }
  void setSelectedArray(std::shared_ptr<BrowseRows> rows) { selectedArray_ = std::move(rows); }
  void setTitle(std::string title) override { title_ = std::move(title); }

  const BrowseReviewModel* model() const { return model_.get(); }

  void viewDidLoad() override;

  void backAction();
  void okAction();
  void clearAll();

  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::SearchBar> searchBar;
  std::shared_ptr<platform::Label> titleLabel, capsuleLabel;
  std::shared_ptr<platform::ImageView> capsule, capsuleIcon;
  std::shared_ptr<platform::Button> backButton, okButton;

  // Table.
  int numberOfRows(platform::TableView&, int) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  bool canMoveRow(platform::TableView&, const platform::IndexPath&) override { return true; }
  void commitEditingStyle(platform::TableView& t, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& path) override;
  void moveRow(platform::TableView& t, const platform::IndexPath& from, const platform::IndexPath& to) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  void didSelectRow(platform::TableView&, const platform::IndexPath&) override { closeKeyboard(); }
  void scrollViewWillBeginDragging(platform::ScrollView&) override { closeKeyboard(); }

  // Search bar.
  void searchBarTextDidChange(platform::SearchBar&, const std::string& text) override;
  void searchBarSearchButtonClicked(platform::SearchBar&) override { closeKeyboard(); }

 private:
  void closeKeyboard();

  std::weak_ptr<BrowseReviewHost> delegate_;
  std::shared_ptr<BrowseRows> selectedArray_;
  std::unique_ptr<BrowseReviewModel> model_;
  std::string title_;
  std::vector<platform::Subscription> actions_;
};

}  // namespace nimbra::contacts
