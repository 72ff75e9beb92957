#pragma once
// The new-process picker: the workflows the server offers for a new
// request, grouped by type (types open and close), with a keyword search
// the server answers (its opener may start it on a keyword). A tap on a workflow opens the process screen on its
// new-request form over the window; the picker stays beneath. The speech
// assistant presents it by class name; it leaves through its back button.
//
// The rows, the answers kept for the screen's life and the questions to the
// server are NewProcessList's; this controller lays them out, forwards the
// search and the taps, and says why a question got no answer.
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "home/services/Workflow.h"
#include "widgets/MyNavBar.h"
#include "workflow/pickers/NewProcessList.h"

namespace nimbra::workflow {


class CreateWorkFlowViewController : public platform::ViewController,
                                     public services::NewProcessPicker,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate,
                                     public platform::SearchBarDelegate {
 public:
  static constexpr double kRowHeight = 44;
  static constexpr int kSearchBarTag = 13;
  static constexpr int kRowViewTag = 111;

  std::string className() const override { return "CreateWorkFlowViewController"; }
  void viewDidLoad() override;
  // services::NewProcessPicker: the first list asked for is `keyword`'s.
  void searchFor(const std::string& keyword) override { firstKeyword_ = keyword; }

  // ---- SearchBarDelegate ----
  void searchBarSearchButtonClicked(platform::SearchBar& bar) override;
  void searchBarTextDidChange(platform::SearchBar& bar, const std::string& text) override;

  // ---- TableViewDataSource / TableViewDelegate ----
  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(list.rows().size()); }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void scrollViewWillBeginDragging(platform::ScrollView&) override;

  // The row's view as a cell shows it (tag 111).
  platform::View::Ptr createViewWithRow(const NewProcessRow& row) const;
  // A tap on row `row` (outside the list: nothing).
  void toNextOrg(int row);
  // The back button: the screen's requests are cancelled, then it goes.
  void backClick();

  NewProcessList list;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::SearchBar> searchBar;
  MyNavBar::Ptr navBar;
  platform::ProgressHUD::Ptr HUD;
  // The process screen the last tap opened.
  std::weak_ptr<services::ProcessScreen> opened;

 private:
  // Asks the server for `keyword`; the first load lets touches through the
  // indicator, a search holds them until its answer.
  void ask(const std::string& keyword, bool blocking);
  // The answer came (the list shows it) or did not (the reason is told).
  void answered(const platform::Result<void>& answer);
  void hideHUD();
  void openWorkflow(const std::string& url);
  bool closed_ = false;
  std::string firstKeyword_;
};

}  // namespace nimbra::workflow
