#pragma once
// A stand-in for the micro-blog screens that show entries: a table whose
// rows are entries, each laid out once by a StatusCellFrame (or the
// comment screen's CommentCellFrame), drawn by a new StatusCell for every
// row, as the screens do; every touch of a cell or its picture grid is
// recorded as the screen would receive it.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "microblog/entries/StatusCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace nimbra::test {

class EntryTable : public platform::TableViewDataSource,
                   public platform::TableViewDelegate,
                   public microblog::StatusCellDelegate,
                   public microblog::ImageListViewDelegate,
                   public std::enable_shared_from_this<EntryTable> {
 public:
  // One touch as the screen hears it.
  struct Touch {
    std::string sender;   // "button", "avatar", "comment row", "stars"
    int64_t tag = -1;     // the button's or the comment row's tag
    int64_t detail = -1;  // the comment row's pressed button's tag, or -1
    std::string label;    // a position row's text (its label of tag 11)
    bool operator==(const Touch&) const = default;
  };

  template <class Layout = microblog::StatusCellFrame>
  static std::shared_ptr<EntryTable> make(const std::vector<microblog::Status>& entries, const platform::Rect& frame) {
    auto holder = std::make_shared<EntryTable>();
    for (const auto& status : entries) {
      auto layout = std::make_shared<Layout>();
      layout->setStatus(status);
      holder->layouts.push_back(layout);
    }
    holder->table = std::make_shared<platform::TableView>(frame, platform::TableViewStyle::Plain);
    holder->table->separatorStyle = platform::TableViewCellSeparatorStyle::None;
    holder->table->setBackgroundColor(platform::Color::rgb255(238, 238, 238));
    holder->table->setDataSource(holder);
    holder->table->setDelegate(holder);
    holder->table->reloadData();
    return holder;
  }

  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(layouts.size()); }
  double heightForRow(platform::TableView&, const platform::IndexPath& path) override {
    return layouts[path.row]->cellHeight();
  }
  platform::TableViewCell::Ptr cellForRow(platform::TableView&, const platform::IndexPath& path) override {
    auto cell = microblog::StatusCell::create();
    cell->setDelegate(weak_from_this());
    cell->imageListView->setDelegate(weak_from_this());
    cell->setStatusCellFrame(layouts[path.row]);
    cells.push_back(cell);
    ++cellsMade;
    return cell;
  }

  void StatusCellBtnClick(microblog::StatusCell&, const microblog::StatusCellSender& sender,
                          platform::Button* detail) override {
    Touch t;
    if (auto* b = std::get_if<platform::Button*>(&sender)) {
      t.sender = "button";
      t.tag = (*b)->tag();
      if (auto text = (*b)->viewWithTag(microblog::StatusCell::kPositionLabelTag))
        if (auto l = std::dynamic_pointer_cast<platform::Label>(text)) t.label = l->text();
    } else if (std::holds_alternative<platform::TapGestureRecognizer*>(sender)) {
      t.sender = "avatar";
    } else if (auto* row = std::get_if<microblog::commenView*>(&sender)) {
      t.sender = "comment row";
      t.tag = (*row)->tag();
    } else if (std::holds_alternative<microblog::starView*>(sender)) {
      t.sender = "stars";
    }
    if (detail) t.detail = detail->tag();
    touches.push_back(t);
  }
  void imageListViewDeleate(microblog::ImageListView&, platform::ImageView& tapped) override {
    touches.push_back(Touch{"picture", tapped.tag(), -1, ""});
  }

  // The cell showing `row` (null while the row is off the table).
  std::shared_ptr<microblog::StatusCell> cellAt(int row) const {
    return std::dynamic_pointer_cast<microblog::StatusCell>(table->cellForRow(platform::IndexPath(row, 0)));
  }

  std::vector<std::shared_ptr<microblog::StatusCellFrame>> layouts;
  std::shared_ptr<platform::TableView> table;
  std::vector<std::shared_ptr<microblog::StatusCell>> cells;
  int cellsMade = 0;
  std::vector<Touch> touches;
};

}  // namespace nimbra::test
