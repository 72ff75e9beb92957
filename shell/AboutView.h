#pragma once
// The about screen: the logo over one block of four rows, the client
// version, the server version, the platform support text and the device
// code, read from the session when the screen is built. The settings
// screen pushes it; its bar's back button pops it.
//
// The rows are MyCell cells: a table cell inset 4 points on each side whose
// background is a stretchable image chosen by the row's place in its
// section (top for row 0, bottom for the last row, middle in between).
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class MyCell : public platform::TableViewCell {
 public:
  static constexpr const char* kTopBackground = "aboutView_top_background";
  static constexpr const char* kMiddleBackground = "aboutView_middle_background";
  static constexpr const char* kBottomBackground = "aboutView_bottom_background";
  static constexpr double kInset = 4;

  MyCell(platform::TableViewCellStyle style, std::string reuseIdentifier)
      : TableViewCell(style, std::move(reuseIdentifier)) {}
  std::string className() const override { return "MyCell"; }

  // The cell's place; sets the background for it, asking the table for the
  // number of rows of its section.
  void setIndexPath(const platform::IndexPath& path);
  const std::optional<platform::IndexPath>& indexPath() const { return indexPath_; }
  // The table that shows the cell (not owned).
  std::shared_ptr<platform::TableView> myTableView() const { return myTableView_.lock(); }
  void setMyTableView(const std::shared_ptr<platform::TableView>& table) { myTableView_ = table; }
  // The name of the background shown now ("" before setIndexPath).
  const std::string& backgroundName() const { return backgroundName_; }

  // Inset on both sides, whatever frame the table gives.
  void setFrame(const platform::Rect& frame) override;

 private:
  std::optional<platform::IndexPath> indexPath_;
  std::weak_ptr<platform::TableView> myTableView_;
  std::string backgroundName_;
};

class AboutView : public platform::ViewController,
                  public platform::TableViewDataSource,
                  public platform::TableViewDelegate {
 public:
  using Ptr = std::shared_ptr<AboutView>;
  static constexpr double kRowHeight = 40;
  static constexpr const char* kLogo = "aboutlogo.png";

  std::string className() const override { return "AboutView"; }
  void viewDidLoad() override;
  // Pops the screen, whatever the sender.
  void btnClick(platform::Control& sender);

  int numberOfRows(platform::TableView& t, int section) override { return 4; }
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override { return kRowHeight; }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

  const MyNavBar::Ptr& navBar() const { return navBar_; }
  const std::shared_ptr<platform::ImageView>& logo() const { return logo_; }
  const std::shared_ptr<platform::TableView>& tableView() const { return table_; }

 private:
  MyNavBar::Ptr navBar_;
  std::shared_ptr<platform::ImageView> logo_;
  std::shared_ptr<platform::TableView> table_;
};

}  // namespace nimbra
