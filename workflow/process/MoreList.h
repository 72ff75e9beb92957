#pragma once
// The "More" list of a process screen whose form offers five operations or
// more: a cover over the screen with a small table of the operations from
// the fourth on, standing on the cover's lower edge above the "More"
// button. It is opened and closed by the "More" button, closed by any other
// press, a row's choice or a touch on the screen; a row's choice runs that
// operation (chosen() with its row).
//
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "workflow/models/OperationBar.h"

namespace nimbra::workflow {

class MoreList : public platform::TableViewDataSource,
                 public platform::TableViewDelegate,
                 public std::enable_shared_from_this<MoreList> {
 public:
  // `entries` are the bar's operations (read at each use); `chosen` runs a
  // row's operation.
  MoreList(std::function<const std::vector<OperationEntry>&()> entries, std::function<void(int row)> chosen);

  // Open: the cover goes over `screen`; open: it goes.
  void toggle(const std::shared_ptr<platform::View>& screen);
  // The cover goes, whatever opened it.
  void close();

  bool isCovered = false;  // the cover is up
  bool flag = false;       // the list is open
  std::shared_ptr<platform::ImageView> coverView;
  std::shared_ptr<platform::TableView> table;

  int numberOfRows(platform::TableView& table, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& table, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  std::vector<OperationEntry> rows() const;

  std::function<const std::vector<OperationEntry>&()> entries_;
  std::function<void(int row)> chosen_;
};

}  // namespace nimbra::workflow
