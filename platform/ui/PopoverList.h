#pragma once
// A pop-over list: a bordered box of one-line entries with a small pointer,
// shown over a window from a point; picking an entry (or tapping outside)
// closes it. Keys: Tab and the arrows move the highlight from entry to
// entry, Return or Space pick the highlighted one, Escape closes it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/KeyLayer.h"
#include "platform/ui/View.h"

namespace platform {

class TableView;
class PopoverListSource;

class PopoverList : public View, public KeyLayer {
 public:
  using Ptr = std::shared_ptr<PopoverList>;
  using Picked = std::function<void(int index, const std::string& entry)>;
  static constexpr double kRowHeight = 35;
  static constexpr int kMaxVisibleRows = 5;

  // A list `width` wide whose pointer tip is at `point` (window
  // coordinates); it opens below the point, or above when there is no room.
  static Ptr showAt(Point point, std::vector<std::string> entries, Picked picked, double width = 190,
                    View::Ptr window = nullptr);
  PopoverList(std::vector<std::string> entries, Picked picked, double width);
  ~PopoverList() override;
  std::string className() const override { return "PopoverList"; }

  const std::vector<std::string>& entries() const { return entries_; }
  // The entry drawn highlighted (the last pick; -1 none).
  int selectedIndex = -1;
  std::shared_ptr<TableView> tableView() const { return table_; }
  // As a tap on entry `index`.
  void pick(int index);
  void dismiss();
  bool isShowing() const { return showing_; }
  static Ptr visibleList();
  bool keyCommand(KeyCommand command) override;

 private:
  friend class PopoverListSource;
  std::vector<std::string> entries_;
  Picked picked_;
  std::shared_ptr<TableView> table_;
  std::shared_ptr<PopoverListSource> source_;
  View::Ptr dim_;
  bool showing_ = false;
};

}  // namespace platform
