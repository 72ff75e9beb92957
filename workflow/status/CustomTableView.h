#pragma once
// The status table under the status tab's filter bar: one row per
// operator, the operator's name in a fixed column on the left (80 wide) and
// the four value columns (work mode, time consumed, received, handled; 80
// each) in an area 240 wide that scrolls sideways as one block. The two
// parts are two tables that scroll vertically together and select the same
// row; nothing is highlighted.
//
// Main thread only.
#include <memory>
#include <vector>

#include "platform/base/Value.h"
#include "platform/ui/TableView.h"

namespace nimbra::workflow {

class CustomTableView : public platform::View,
                        public platform::TableViewDataSource,
                        public platform::TableViewDelegate {
 public:
  // `rows`: row objects of the status reply; `size`: the table's size.
  static std::shared_ptr<CustomTableView> make(std::vector<platform::Value> rows, platform::Size size);
  CustomTableView();
  std::string className() const override { return "CustomTableView"; }

  std::shared_ptr<platform::ScrollView> leftScrollView;
  std::shared_ptr<platform::TableView> leftTableView;
  std::shared_ptr<platform::ScrollView> rightScrollView;
  std::shared_ptr<platform::TableView> rightTableView;
  const std::vector<platform::Value>& dataArray() const { return rows_; }

  // ---- TableViewDataSource / TableViewDelegate ----
  int numberOfRows(platform::TableView& t, int section) override { return static_cast<int>(rows_.size()); }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  bool canEditRow(platform::TableView& t, const platform::IndexPath& path) override { return false; }
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override { return 60; }
  double heightForHeader(platform::TableView& t, int section) override { return 50; }
  platform::View::Ptr viewForHeader(platform::TableView& t, int section) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void scrollViewDidScroll(platform::ScrollView& s) override;

  // The right row view's label colours, public for the tests.
  static std::shared_ptr<platform::View> rightRowView(const platform::Value& row, double width);
  static std::shared_ptr<platform::View> leftRowView(const platform::Value& row, double width);

 private:
  void build(platform::Size size);
  std::vector<platform::Value> rows_;
};

}  // namespace nimbra::workflow
