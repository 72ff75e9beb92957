/*
 * Shows a list of strings in a table and reports the one picked. The box is its own table's data
 * source and delegate: each cell is filled from the current list and highlighted index, so changes
 * to either show once the table asks for its cells again. A pick first moves the index and then
 * tells the host. Only the factory that takes a list builds the table.
 */
#include "widgets/PopoverView.h"

#include "platform/ui/Label.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {
Color highlightBlue() { return Color::rgb255(1, 123, 223); }
Color entryGrey() { return Color::rgb255(80, 80, 80); }
}  // namespace

PopoverView::PopoverView(const Rect& frame) : platform::View(frame) {}

// No build here, so tableView stays null.
PopoverView::Ptr PopoverView::initWithFrame(const Rect& frame) { return std::make_shared<PopoverView>(frame); }

PopoverView::Ptr PopoverView::initWithFrame(const Rect& frame, const platform::View::Ptr& superView,
                                            std::vector<std::string> groupArr) {
  auto box = std::make_shared<PopoverView>(frame);
  box->theSuperView = superView;
  box->groupArr = std::move(groupArr);
  // Runs after make_shared because build calls shared_from_this, which needs an owning pointer and
  // so cannot work in the constructor. The list is already in place for the reload at its end.
  box->build();
  return box;
}

void PopoverView::build() {
  setBackgroundColor(Color::rgb255(235, 235, 235));
  layer().borderWidth = 0.5;
  layer().borderColor = Color::rgb255(174, 174, 174);
  layer().cornerRadius = 0.5;
  setClipsToBounds(true);
  index = 0;

  tableView = std::make_shared<platform::TableView>(Rect(0, 0, bounds().width(), bounds().height()),
                                                    platform::TableViewStyle::Plain);
  auto self = std::static_pointer_cast<PopoverView>(shared_from_this());
  // These pointers share ownership with the box itself while pointing at its data source and
  // delegate bases.
  tableView->setDataSource(std::shared_ptr<platform::TableViewDataSource>(self, self.get()));
  tableView->setDelegate(std::shared_ptr<platform::TableViewDelegate>(self, self.get()));
  tableView->setBackgroundColor(Color::clear());
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  tableView->rowHeight = kRowHeight;
  addSubview(tableView);
  tableView->reloadData();
}

int PopoverView::numberOfRows(platform::TableView&, int) { return static_cast<int>(groupArr.size()); }

platform::TableViewCell::Ptr PopoverView::cellForRow(platform::TableView& t, const platform::IndexPath& path) {
  auto cell = t.dequeueReusableCell("Cell");
  if (!cell) {
    // The subviews are made once per cell and tagged, so that a reused cell finds them again below
    // instead of gaining a second pair.
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
    // Their widths follow the box as it is now; a host that resizes the box
    // resizes the table itself.
    double w = bounds().width();
    // Added before the label so that the blue lies behind the text.
    auto highlight = std::make_shared<platform::View>(Rect(0, 0, w, kRowHeight));
    highlight->setTag(kHighlightTag);
    cell->contentView()->addSubview(highlight);
    // Inset 20 at the left only: in a box 120 wide the label runs from 20 to 120.
    auto label = std::make_shared<platform::Label>(Rect(20, 0, w - 20, kRowHeight));
    label->setTag(kLabelTag);
    label->setFont(platform::Font::named("MicrosoftYaHei", 15));
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(platform::TextAlignment::Left);
    cell->contentView()->addSubview(label);
  }
  auto label = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(kLabelTag));
  auto highlight = cell->contentView()->viewWithTag(kHighlightTag);
  if (!label || !highlight) return cell;
  bool inList = path.row >= 0 && static_cast<size_t>(path.row) < groupArr.size();
  // A row beyond the list gets a blank text, which also clears what a reused cell showed before.
  label->setText(inList ? groupArr[static_cast<size_t>(path.row)] : "");
  bool current = path.row == index;
  // Both colours are set in either case, since a reused cell may still carry the highlighted look.
  label->setTextColor(current ? Color::white() : entryGrey());
  highlight->setBackgroundColor(current ? highlightBlue() : Color::clear());
  return cell;
}

void PopoverView::willDisplayCell(platform::TableView&, platform::TableViewCell& cell, const platform::IndexPath&) {
  // Lets the grey of the box show through the rows.
  cell.setBackgroundColor(Color::clear());
}

void PopoverView::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  t.deselectRow(path, true);
  // The host may have replaced the list without reloading the table: a row
  // the list no longer has is no pick at all.
  if (path.row < 0 || static_cast<size_t>(path.row) >= groupArr.size()) return;
  // Moved before the host is told, so a host that reloads the table from its callback already gets
  // the new highlight.
  index = path.row;
  // A copy, because the host may replace groupArr during the call, which would leave a reference
  // into it dangling.
  std::string entry = groupArr[static_cast<size_t>(path.row)];
  if (auto d = delegate.lock()) d->didSelectRow(path.row, entry);
}

}  // namespace nimbra
