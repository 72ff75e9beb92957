#pragma once
// A small drop-down list of strings: a bordered box with a table, rows 35
// high, the highlighted entry blue with white text. The host creates it,
// adds it to its view, shows, hides and refills it, and draws any pointer
// or dimming itself. A pick is reported through PopoverViewDelegate; the
// table is not reloaded by the pick, so the highlight moves when the host
// reloads it.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"

namespace nimbra {

class PopoverViewDelegate {
 public:
  virtual ~PopoverViewDelegate() = default;
  virtual void didSelectRow(int row, const std::string& groupName) = 0;
};

class PopoverView : public platform::View,
                    public platform::TableViewDataSource,
                    public platform::TableViewDelegate {
 public:
  using Ptr = std::shared_ptr<PopoverView>;
  static constexpr double kRowHeight = 35;
  static constexpr int64_t kLabelTag = 100;
  static constexpr int64_t kHighlightTag = 200;

  // A plain view.
  static Ptr initWithFrame(const platform::Rect& frame);
  // The box with its table; not added to `superView`.
  static Ptr initWithFrame(const platform::Rect& frame, const platform::View::Ptr& superView,
                           std::vector<std::string> groupArr);

  explicit PopoverView(const platform::Rect& frame);
  std::string className() const override { return "PopoverView"; }

  std::weak_ptr<PopoverViewDelegate> delegate;
  // The entries in display order; the host reloads the table after
  // replacing them.
  std::vector<std::string> groupArr;
  std::shared_ptr<platform::TableView> tableView;
  // Kept as given, not used.
  std::weak_ptr<platform::View> theSuperView;
  // The highlighted entry: 0 at creation, then the last pick.
  int index = 0;

  // ---- Table ----
  int numberOfSections(platform::TableView& t) override { return 1; }
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override { return kRowHeight; }
  void willDisplayCell(platform::TableView& t, platform::TableViewCell& cell, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void didHighlightRow(platform::TableView& t, const platform::IndexPath& path) override {}
  void didUnhighlightRow(platform::TableView& t, const platform::IndexPath& path) override {}

 private:
  void build();
};

}  // namespace nimbra
