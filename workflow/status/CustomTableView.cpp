/*
 * Draws one list of rows as two tables side by side that behave as one. make() stores the rows,
 * then build() creates both tables with this object as their shared data source and delegate, and
 * the callbacks tell them apart by address. Selection and vertical offset are copied from the
 * table that was touched to the other. The halves line up only while both have the same row count,
 * row height and header height.
 */
#include "workflow/status/CustomTableView.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "workflow/status/StatusModel.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Value;

namespace {
// Both the frames of the tables and the labels inside the rows are built from this width, so a
// change moves them together.
constexpr double kColumn = 80;
// heightForRow() in the header returns the same 60; if they differ, the row views no longer fill
// their cells.
constexpr double kRowHeight = 60;
const Color kRuleColor = Color::rgba(0.7644444, 0.7644444, 0.7644444, 1);

std::shared_ptr<platform::Label> cellLabel(const Rect& frame, const std::string& text, double size) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setFont(platform::Font::named("MicrosoftYaHei", size));
  label->setText(text);
  return label;
}

// The built-in separators are off because each row view draws its own line.
void styleTable(platform::TableView& t) {
  t.rowHeight = kRowHeight;
  t.sectionHeaderHeight = 50;
  t.separatorStyle = platform::TableViewCellSeparatorStyle::None;
  t.showsHorizontalScrollIndicator = false;
  t.showsVerticalScrollIndicator = false;
}
}  // namespace

CustomTableView::CustomTableView() = default;

// Building is kept out of the constructor because build() calls shared_from_this(), which works
// only once a shared_ptr owns the object. The rows go in first, since build() ends by reloading
// both tables.
std::shared_ptr<CustomTableView> CustomTableView::make(std::vector<Value> rows, platform::Size size) {
  auto table = std::make_shared<CustomTableView>();
  table->rows_ = std::move(rows);
  table->build(size);
  return table;
}

void CustomTableView::build(platform::Size size) {
  const double h = size.height;
  setFrame(Rect(0, 0, size.width, h));
  auto self = std::static_pointer_cast<CustomTableView>(shared_from_this());

  leftScrollView = std::make_shared<platform::ScrollView>(Rect(0, 0, kColumn, h));
  leftScrollView->showsHorizontalScrollIndicator = leftScrollView->showsVerticalScrollIndicator = false;
  leftTableView = std::make_shared<platform::TableView>(Rect(0, 0, kColumn, h));
  // The content is as large as the scroll view itself, so the name column has nowhere to scroll
  // sideways.
  leftScrollView->setContentSize(leftTableView->bounds().size);
  leftScrollView->addSubview(leftTableView);
  addSubview(leftScrollView);

  // The value columns: 240 of their 320 points show, whatever the screen.
  rightScrollView = std::make_shared<platform::ScrollView>(Rect(kColumn, 0, 3 * kColumn, h));
  rightScrollView->showsHorizontalScrollIndicator = rightScrollView->showsVerticalScrollIndicator = false;
  rightScrollView->bounces = false;
  // Four columns make 320 points behind a window of 240, which leaves 80 points of sideways
  // travel.
  rightTableView = std::make_shared<platform::TableView>(Rect(0, 0, 4 * kColumn, h));
  rightScrollView->setContentSize(rightTableView->bounds().size);
  rightScrollView->addSubview(rightTableView);
  addSubview(rightScrollView);

  // Runs after both tables exist, because the callbacks compare their argument with leftTableView
  // and reach for the other one.
  for (auto& table : {leftTableView, rightTableView}) {
    styleTable(*table);
    table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
    table->reloadData();
  }
}

platform::View::Ptr CustomTableView::viewForHeader(platform::TableView& t, int) {
  const double w = t.bounds().width();
  auto header = std::make_shared<platform::View>(Rect(0, 0, w, 50));
  header->setBackgroundColor(Color::clear());
  auto strip = std::make_shared<platform::ImageView>(Rect(0, 0, platform::Screen::width(), 50));
  strip->setImage(platform::Image::named("p4"));
  header->addSubview(strip);
  if (&t == leftTableView.get()) {
    header->addSubview(cellLabel(Rect(0, 0, w, 50), platform::localizedString("Operator"), 15));
  } else {
    const char* keys[] = {"Work mode", "Time consuming", "Receivetime", "Operation time"};
    // The right table is 320 wide, so w / 4 is 80 and the titles stand at 0, 80, 160 and 240,
    // right above the columns that rightRowView() places by kColumn.
    for (int i = 0; i < 4; ++i)
      header->addSubview(cellLabel(Rect(i * w / 4, 0, w / 4, 50), platform::localizedString(keys[i]), 15));
  }
  return header;
}

std::shared_ptr<platform::View> CustomTableView::leftRowView(const Value& row, double width) {
  auto view = std::make_shared<platform::View>(Rect(0, 0, width, kRowHeight));
  view->addSubview(cellLabel(Rect(0, 0, kColumn, kRowHeight), platform::stringOf(row, "username"), 12));
  // The line covers 58 to 59 of the 60 points. rightRowView() uses the same position, so it runs
  // on across both tables.
  auto rule = std::make_shared<platform::View>(Rect(0, 58, width, 1));
  rule->setBackgroundColor(kRuleColor);
  view->addSubview(rule);
  return view;
}

std::shared_ptr<platform::View> CustomTableView::rightRowView(const Value& row, double width) {
  auto view = std::make_shared<platform::View>(Rect(0, 0, width, kRowHeight));
  auto status = cellLabel(Rect(0, 0, kColumn, kRowHeight), platform::stringOf(row, "status"), 12);
  // A row without a colour of its own keeps the label's default.
  if (auto color = StatusModel::statusColor(row)) status->setTextColor(*color);
  view->addSubview(status);
  view->addSubview(cellLabel(Rect(kColumn, 0, kColumn, kRowHeight), platform::stringOf(row, "intervel"), 12));
  // The two times fill the third and fourth columns, at x = 160 and 240. They may take several
  // lines and break at any character, since a full time can be wider than 80 points.
  for (int i = 0; i < 2; ++i) {
    auto time = cellLabel(Rect((2 + i) * kColumn, 0, kColumn, kRowHeight),
                          platform::stringOf(row, i == 0 ? "receivingTime" : "operateTime"), 12);
    time->setNumberOfLines(0);
    time->setLineBreakMode(platform::LineBreakMode::CharWrap);
    view->addSubview(time);
  }
  auto rule = std::make_shared<platform::View>(Rect(0, 58, width, 1));
  rule->setBackgroundColor(kRuleColor);
  view->addSubview(rule);
  return view;
}

platform::TableViewCell::Ptr CustomTableView::cellForRow(platform::TableView& t, const platform::IndexPath& path) {
  auto cell = t.dequeueReusableCell("SimpleTableIdentifier");
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "SimpleTableIdentifier");
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  }
  // A row outside the list is drawn from an empty object instead of reading past the end.
  const Value row = path.row >= 0 && static_cast<size_t>(path.row) < rows_.size() ? rows_[path.row] : Value::object();
  const bool left = &t == leftTableView.get();
  auto view = left ? leftRowView(row, t.bounds().width()) : rightRowView(row, t.bounds().width());
  // A reused cell still holds the view of its former row; without this the new one would be laid
  // over it.
  cell->contentView()->removeAllSubviews();
  cell->contentView()->addSubview(view);
  return cell;
}

// Repeats the selection in the other table without animation or scrolling; the offsets are left to
// scrollViewDidScroll().
void CustomTableView::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  auto other = &t == leftTableView.get() ? rightTableView : leftTableView;
  if (other) other->selectRow(path, false, platform::TableViewScrollPosition::None);
}

// Only the two tables are mirrored. Sideways movement belongs to rightScrollView, which matches
// neither test, so the name column stays put.
void CustomTableView::scrollViewDidScroll(platform::ScrollView& s) {
  // Both parts stay level (setting an equal offset tells no one).
  if (leftTableView && &s == leftTableView.get() && rightTableView)
    rightTableView->setContentOffset(s.contentOffset());
  else if (rightTableView && &s == rightTableView.get() && leftTableView)
    leftTableView->setContentOffset(s.contentOffset());
}

}  // namespace nimbra::workflow
