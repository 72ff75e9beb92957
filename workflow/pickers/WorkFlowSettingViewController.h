#pragma once
// The workflow alert settings ("Process message alert"): the organisation's
// workflow types and their workflows, each with a check box, and a "select
// all" box above. The server keeps the workflows without alerts; the screen
// loads that list, unticks what it names, and on saving sends the ids of
// every unticked workflow. The tree is NetAccess's, read from the directory;
// the ticks live on its shared nodes and are reset when the screen goes.
// The ticks, the load and the save are AlertSettings'; a load or a save
// that failed says why under its message.
//
// Pushed by the settings and the personal centre by class name; its back
// button pops it. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"
#include "workflow/pickers/AlertSettings.h"

namespace nimbra::workflow {

class WorkFlowSettingViewController : public platform::ViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
 public:
  static constexpr int kRowViewTag = 111;
  // The questions' tags: clear all, select all, save.
  static constexpr int kClearAllTag = 1;
  static constexpr int kSelectAllTag = 2;
  static constexpr int kSaveTag = 3;
  static constexpr double kResultSeconds = 0.6;

  std::string className() const override { return "WorkFlowSettingViewController"; }
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  static double rowHeight();

  // ---- TableViewDataSource / TableViewDelegate ----
  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(settings.rows().size()); }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return rowHeight(); }
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

  // The check box of row `row`.
  void cellBtnClick(int row);
  // The "select all" box: asks first; "OK" acts.
  void objectBtnClick();
  // The bar's buttons: back (tag 1) pops, save (tag 2) asks first.
  void btnClick(int64_t tag);
  // The question on screen (null when none).
  std::shared_ptr<platform::AlertView> question;

  AlertSettings settings;
  std::shared_ptr<platform::TableView> tableView;
  MyNavBar::Ptr navBar;
  std::shared_ptr<platform::Button> rightButton;
  std::shared_ptr<platform::Button> objectbtn;
  platform::ProgressHUD::Ptr HUD;
  bool IsClickImage = true;

 private:
  void showAlertWith(const std::string& message, int tag);
  void confirmed(int tag);
  void save();
  void loaded(const platform::Result<void>& answer);
  void saved(const platform::Result<void>& stored);
  void showBox();
  platform::View::Ptr createViewWithFrame(const platform::Rect& frame);
  platform::View::Ptr createViewWithNode(const WorkFlowSettingMode& node, int row);
  // Shows `text` (and `details` under it) alone on the HUD, then hides it
  // after 0.6 s.
  void finishHUD(const std::string& text, const std::string& details = "");
  void reloadRows(const std::vector<int>& rows);
  bool loaded_ = false;
};

}  // namespace nimbra::workflow
