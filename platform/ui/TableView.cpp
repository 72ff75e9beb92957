/*
 * Shows sections of rows in a scrolling view and holds cells just for the rows around the shown
 * area. Counts, heights and section views come from the data source and delegate and are kept in
 * sections_; rectangles, hit tests and cell placement are worked out from that store. Layout and
 * scrolling place cells by path in visible_, and cells that leave go to a pool by reuse
 * identifier. Edits are gathered in a batch, checked against the data source's counts and then
 * applied to the store, so the data must have changed before the batch ends.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/Animation.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/Label.h"

namespace platform {

namespace {
constexpr double kAccessoryWidth = 33;
constexpr double kEditingIndent = 38;
constexpr double kIndexWidth = 15;
const Color kSelectedGray = Color::rgb255(217, 217, 217);
}  // namespace

// ---- Cell ----

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, TableView::kDefaultRowHeight)), reuseIdentifier_(std::move(reuseIdentifier)), style_(style) {
  setBackgroundColor(Color::white());
  selectionLook_ = std::make_shared<View>(bounds());
  selectionLook_->setBackgroundColor(kSelectedGray);
  selectionLook_->setHidden(true);
  selectionLook_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  contentView_ = std::make_shared<View>(bounds());
  contentView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  // The order matters: the selection look goes in first, so it lies behind the content view and
  // does not cover the labels.
  addSubview(selectionLook_);
  addSubview(contentView_);
}

// The label is made on first use, so a cell that shows no text carries none. The frame given here
// is provisional; layoutSubviews places the label once the accessory, image and indentation are
// known.
std::shared_ptr<Label> TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = parts::label(Rect(15, 0, bounds().width() - 30, bounds().height()), "", Font::systemFont(17),
                              Color::black(), TextAlignment::Left);
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

// Returns null for the Default style, which has no detail label, so callers must check. Value1
// gives a grey label aligned right, the other styles a black one aligned left, smaller for
// Subtitle.
std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  if (!detailTextLabel_ && style_ != TableViewCellStyle::Default) {
    Color c = style_ == TableViewCellStyle::Value1 ? Color::rgb255(142, 142, 147) : Color::black();
    detailTextLabel_ = parts::label(Rect(15, 0, bounds().width() - 30, bounds().height()), "",
                                    Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 12 : 17), c,
                                    style_ == TableViewCellStyle::Value1 ? TextAlignment::Right : TextAlignment::Left);
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

// Index 0 puts the view behind both the selection look and the content. Passing null just takes
// the old one away.
void TableViewCell::setBackgroundView(View::Ptr v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
      backgroundView_->setFrame(bounds());
    insertSubview(backgroundView_, 0);
  }
}

void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  // Selection and highlight share one look, so a selected row stays lit when a press on it ends.
  // Style None hides the look, but the selected_ flag is still kept.
  bool show = (selected_ || highlighted_) && selectionStyle != TableViewCellSelectionStyle::None;
  if (selectedBackgroundView) {
    // A custom background replaces the grey look and is in the cell just while it shows. The
    // superview check keeps repeated calls from inserting it again.
    if (show && selectedBackgroundView->superview().get() != this) {
      selectedBackgroundView->setFrame(bounds());
      insertSubviewBelow(selectedBackgroundView, contentView_);
    } else if (!show) {
      selectedBackgroundView->removeFromSuperview();
    }
    selectionLook_->setHidden(true);
  } else {
    selectionLook_->setHidden(!show);
  }
  if (textLabel_) textLabel_->setHighlighted(show);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(show);
}

// Stores the flag and runs setSelected with the unchanged selection, which works out the look from
// both flags.
void TableViewCell::setHighlighted(bool highlighted, bool animated) {
  highlighted_ = highlighted;
  setSelected(selected_, animated);
}

void TableViewCell::setEditing(bool editing, bool) {
  editing_ = editing;
  setNeedsLayout();
  layoutIfNeeded();
}

// Places the accessory first, since its width decides what is left for the content view, and then
// the image and labels inside that. A 320 wide cell with an arrow gives the content 320 - 33 =
// 287; with neither image nor indentation the text starts at 15 and is 287 - 15 - 15 = 257 wide.
// In editing mode the content starts at 38 instead and no width is held back on the right.
void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  double left = editing_ ? kEditingIndent : 0;
  double right = 0;
  // The mark is made anew on each pass, so a changed accessoryType or tint shows and no old mark
  // is left behind.
  if (accessoryLook_) accessoryLook_->removeFromSuperview();
  accessoryLook_.reset();
  if (!editing_) {
    if (accessoryView) {
      Rect f = accessoryView->frame();
      accessoryView->setFrame(Rect(b.width() - f.width() - 10, (b.height() - f.height()) / 2, f.width(), f.height()));
      if (accessoryView->superview().get() != this) addSubview(accessoryView);
      // 10 points of margin and 5 of gap: a 20 wide accessory in a 320 wide cell sits at 290 and
      // the content ends at 285.
      right = f.width() + 15;
    } else if (accessoryType != TableViewCellAccessoryType::None) {
      const char* mark = accessoryType == TableViewCellAccessoryType::Checkmark ? "\u2713" : "\u203a";
      accessoryLook_ = parts::label(Rect(b.width() - kAccessoryWidth, 0, 20, b.height()), mark, Font::systemFont(20),
                                    accessoryType == TableViewCellAccessoryType::Checkmark
                                        ? tintColor()
                                        : Color::rgb255(199, 199, 204));
      addSubview(accessoryLook_);
      right = kAccessoryWidth;
    }
  }
  contentView_->setFrame(Rect(left, 0, std::max(0.0, b.width() - left - right), b.height()));
  selectionLook_->setFrame(b);
  if (backgroundView_) backgroundView_->setFrame(b);
  Rect c = contentView_->bounds();
  // At indentation level 1 an image 40 wide starts at 25, and the text after it at 25 + 40 + 15 =
  // 80.
  double x = 15 + indentationLevel * 10;
  if (imageView) {
    Rect f = imageView->frame();
    imageView->setFrame(Rect(x, (c.height() - f.height()) / 2, f.width(), f.height()));
    if (imageView->superview() != contentView_) contentView_->addSubview(imageView);
    x += f.width() + 15;
  }
  double w = std::max(0.0, c.width() - x - 15);
  // Two lines meet near the middle: in a 44 high cell the title takes 2 to 24 and the detail 24 to
  // 42. Without detail text the title gets the full height. In the other styles both labels share
  // one rectangle and are kept apart by their alignment alone.
  if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_ && !detailTextLabel_->text().empty()) {
    if (textLabel_) textLabel_->setFrame(Rect(x, c.height() / 2 - 20, w, 22));
    detailTextLabel_->setFrame(Rect(x, c.height() / 2 + 2, w, 18));
  } else {
    if (textLabel_) textLabel_->setFrame(Rect(x, 0, w, c.height()));
    if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x, 0, w, c.height()));
  }
}

// ---- Section index ----

SectionIndexView::SectionIndexView(TableView* table)
    : View(Rect(0, 0, kIndexWidth, 100)), table_(table) {
  style_.columnWidth = kIndexWidth;
}

// A strip made this way has no table: it reports picks through onPick_ alone and takes its title
// colour from the style or the tint.
SectionIndexView::SectionIndexView(const Rect& frame, SectionIndexStyle style)
    : View(frame), table_(nullptr), style_(std::move(style)) {}

void SectionIndexView::setTitles(std::vector<std::string> titles) {
  titles_ = std::move(titles);
  for (auto& l : labels_) l->removeFromSuperview();
  labels_.clear();
  // The style's colour wins, then the table's, then the tint. It is read here, so a later change
  // shows after the next setTitles.
  const Color color = style_.titleColor ? *style_.titleColor : table_ ? table_->sectionIndexColor : tintColor();
  for (auto& t : titles_) {
    auto l = parts::label(Rect(), t, style_.titleFont, color);
    l->setTextAlignment(TextAlignment::Center);
    labels_.push_back(l);
    addSubview(l);
  }
  setNeedsLayout();
}

// The part of the strip that holds titles, set in from the right edge and from top and bottom by
// the style's margins. Width and height are held at zero or more, so margins larger than the strip
// leave an empty column.
Rect SectionIndexView::column() const {
  const Rect b = bounds();
  const double w = std::min(style_.columnWidth, b.width());
  const double x = std::max(0.0, b.width() - style_.rightMargin - w);
  return Rect(x, style_.upperMargin, w, std::max(0.0, b.height() - style_.upperMargin - style_.lowerMargin));
}

// The column is shared out evenly, up to the style's maximum when that is above zero. A 400 high
// column with 26 titles would give about 15.4 each; a maximum of 14 makes it 14. No titles give 0,
// which also avoids dividing by zero.
double SectionIndexView::rowHeight() const {
  const size_t n = titles_.size();
  if (!n) return 0;
  const double even = column().height() / double(n);
  return style_.maxRowHeight > 0 ? std::min(style_.maxRowHeight, even) : even;
}

Rect SectionIndexView::titleFrame(int index) const {
  const Rect c = column();
  const double row = rowHeight();
  // Rows held to the maximum do not fill the column, so the group is centred: 26 rows of 14 take
  // 364 of 400, and the first starts 18 below the column's top.
  const double top = c.y() + (c.height() - row * double(titles_.size())) / 2;
  return Rect(c.x(), top + row * index, c.width(), row);
}

// Points above the first title or below the last count as that title, so a finger may slide past
// the ends. With rows of 14 starting at 18, y 50 gives floor(32 / 14) = 2. The answer is -1 when
// there are no titles or the rows have no height.
int SectionIndexView::indexAt(double y) const {
  size_t n = titles_.size();
  if (!n) return -1;
  const double row = rowHeight();
  if (row <= 0) return -1;
  const double top = titleFrame(0).y();
  int i = static_cast<int>(std::floor((y - top) / row));
  return std::clamp(i, 0, static_cast<int>(n) - 1);
}

bool SectionIndexView::pointInside(Point point) const {
  if (!View::pointInside(point)) return false;
  // A strip laid over a list takes only the touches on its titles' column
  // (a little wider, for a finger), so the list's rows stay reachable.
  return table_ || point.x >= column().x() - 6;
}

void SectionIndexView::layoutSubviews() {
  // Titles keep their font's size up to the height of a row, so that a
  // short strip still shows every letter apart.
  const double row = rowHeight();
  const Font font = row > 0 && row < style_.titleFont.pointSize() ? style_.titleFont.withSize(row) : style_.titleFont;
  const double line = font.lineHeight();
  for (size_t i = 0; i < labels_.size(); ++i) {
    const Rect f = titleFrame(static_cast<int>(i));
    // A label is at least one text line high even when its row is lower. It is centred on the row,
    // so neighbours may overlap without cutting their letters.
    const double h = std::max(f.height(), line);
    if (!(labels_[i]->font() == font)) labels_[i]->setFont(font);
    labels_[i]->setFrame(Rect(f.x() - 4, f.midY() - h / 2, f.width() + 8, h));
  }
  if (enlarged_ && touched_ >= 0) {
    const Rect f = titleFrame(touched_);
    // The enlarged title sits in a square 1.4 times its font size, 8 points left of the column: a
    // 40 point font gives a square of 56.
    const double size = style_.selectedFont ? style_.selectedFont->pointSize() * 1.4 : 0;
    enlarged_->setFrame(Rect(f.x() - size - 8, f.midY() - size / 2, size, size));
  }
}

// The range check also drops the -1 that indexAt gives for an empty strip. Both the table and the
// onPick_ handler are told when both are set.
void SectionIndexView::report(int index) {
  if (index < 0 || index >= static_cast<int>(titles_.size())) return;
  if (table_) table_->userPickSectionIndex(index);
  if (onPick_) onPick_(index, titles_[static_cast<size_t>(index)]);
}

void SectionIndexView::pick(const Touches& t, bool lifted) {
  if (t.empty()) return;
  const int i = indexAt(t.front().locationIn(this).y);
  // On lifting the finger touched_ is cleared to hide the enlarged title, while i still holds the
  // title to report.
  touched_ = lifted ? -1 : i;
  if (style_.selectedFont) {
    if (!enlarged_) {
      enlarged_ = parts::label(Rect(), "", *style_.selectedFont, style_.selectedColor);
      enlarged_->setTextAlignment(TextAlignment::Center);
      addSubview(enlarged_);
    }
    enlarged_->setHidden(touched_ < 0);
    if (touched_ >= 0) enlarged_->setText(titles_[static_cast<size_t>(touched_)]);
    setNeedsLayout();
  }
  // With reportsOnLift the pick is reported once, at the end of the touch. Otherwise it is
  // reported at the press and at each move, even when the finger is still on the same title.
  if (reportsOnLift ? lifted : !lifted) report(i);
}

void SectionIndexView::touchesBegan(const Touches& t) { pick(t, false); }
void SectionIndexView::touchesMoved(const Touches& t) { pick(t, false); }
void SectionIndexView::touchesEnded(const Touches& t) { pick(t, true); }
// Reports nothing, so with reportsOnLift a cancelled touch picks no title.
void SectionIndexView::touchesCancelled(const Touches&) {
  touched_ = -1;
  if (enlarged_) enlarged_->setHidden(true);
}

// ---- Table ----

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  sectionHeaderHeight = style == TableViewStyle::Plain ? 22 : 10;
  sectionFooterHeight = style == TableViewStyle::Plain ? 22 : 10;
  setBackgroundColor(style == TableViewStyle::Plain ? Color::white() : Color::rgb255(239, 239, 244));
  alwaysBounceVertical = true;
}

TableView::~TableView() = default;

// One object serves as delegate of the table and of the scroll view under it, so both references
// are set together. Both are weak, and the caller has to keep the delegate alive.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
  tableDelegate_ = d;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

void TableView::setTableHeaderView(View::Ptr v) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(v);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  // A header of another height moves the sections, so the table is laid out again. Before the
  // first layout this can wait, as that layout loads everything anyway.
  if (laidOut_) reloadData();
}

void TableView::setTableFooterView(View::Ptr v) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(v);
  if (tableFooterView_) addSubview(tableFooterView_);
  if (laidOut_) reloadData();
}

// The count as of the last geometry pass, not a fresh question to the data source. The update
// checks depend on this difference to notice data that has changed. A section out of range has 0
// rows.
int TableView::numberOfRows(int section) const {
  return section >= 0 && section < numberOfSections() ? sections_[static_cast<size_t>(section)].rows.count() : 0;
}

View::Ptr TableView::makeSectionTitleView(const std::string& title, bool header, double height) const {
  auto v = std::make_shared<View>(Rect(0, 0, bounds().width(), height));
  bool plain = style_ == TableViewStyle::Plain;
  if (plain) v->setBackgroundColor(Color::rgb255(247, 247, 247));
  // In a grouped header the title sits near the bottom: at a height of 38 the label takes 14 to
  // 36. Plain titles fill the height, and grouped footers start at the top.
  double top = plain || !header ? 0 : height - 24;
  auto l = parts::label(Rect(15, top, bounds().width() - 30, plain ? height : 22), title,
                        plain ? Font::boldSystemFont(14) : Font::systemFont(14),
                        plain ? Color::black() : Color::rgb255(109, 109, 114), TextAlignment::Left);
  v->addSubview(l);
  return v;
}

// Must run before the section records are cleared or filled anew: they hold the references by
// which the old header and footer views are found, and without this those views would stay in the
// table.
void TableView::detachSectionViews() {
  for (auto& s : sections_) {
    if (s.header) s.header->removeFromSuperview();
    if (s.footer) s.footer->removeFromSuperview();
  }
}

// Fills in a section's titles, views and heights. A delegate's view wins over the data source's
// title, and a negative height, or no delegate, means that the table chooses.
void TableView::askSectionLook(Section& sec, int s, TableViewDataSource& ds, TableViewDelegate* del) {
  const bool plain = style_ == TableViewStyle::Plain;
  sec.headerTitle = ds.titleForHeader(*this, s);
  sec.footerTitle = ds.titleForFooter(*this, s);
  View::Ptr hv = del ? del->viewForHeader(*this, s) : nullptr;
  View::Ptr fv = del ? del->viewForFooter(*this, s) : nullptr;
  double hh = del ? del->heightForHeader(*this, s) : -1;
  double fh = del ? del->heightForFooter(*this, s) : -1;
  // The view's own height is used first, then the defaults. With no view or title a plain header
  // takes 0 and a grouped one keeps sectionHeaderHeight as spacing. An answer of 0 from the
  // delegate stands and is not replaced.
  if (hh < 0) {
    if (hv) hh = hv->frame().height() > 0 ? hv->frame().height() : sectionHeaderHeight;
    else if (sec.headerTitle) hh = plain ? sectionHeaderHeight : 38;
    else hh = plain ? 0 : sectionHeaderHeight;
  }
  if (fh < 0) {
    if (fv) fh = fv->frame().height() > 0 ? fv->frame().height() : sectionFooterHeight;
    else if (sec.footerTitle) fh = plain ? sectionFooterHeight : 28;
    else fh = plain ? 0 : sectionFooterHeight;
  }
  // Built after the height is settled, because the title view is laid out for that height. At
  // height 0 none is made.
  if (!hv && sec.headerTitle && hh > 0) hv = makeSectionTitleView(*sec.headerTitle, true, hh);
  if (!fv && sec.footerTitle && fh > 0) fv = makeSectionTitleView(*sec.footerTitle, false, fh);
  sec.headerHeight = hh;
  sec.footerHeight = fh;
  sec.header = hv;
  sec.footer = fv;
}

// A negative answer means the table's own rowHeight; 0 is kept as a row with no height.
double TableView::askRowHeight(TableViewDelegate* del, const IndexPath& path) {
  const double h = del ? del->heightForRow(*this, path) : -1;
  return h < 0 ? rowHeight : h;
}

// Throws the stored geometry away and asks for the height of every row, shown or not, so its cost
// grows with the whole table. No cells are made here. The caller must recycle or place cells
// itself, and the selection is left as it was.
void TableView::rebuildGeometry() {
  detachSectionViews();
  sections_.clear();
  auto ds = dataSource();
  auto del = tableDelegate();
  int count = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
  for (int s = 0; s < count; ++s) {
    Section sec;
    const int rows = std::max(0, ds->numberOfRows(*this, s));
    askSectionLook(sec, s, *ds, del.get());
    std::vector<double> heights;
    heights.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) heights.push_back(askRowHeight(del.get(), IndexPath(r, s)));
    sec.rows.assign(heights);
    sections_.push_back(std::move(sec));
  }
  placeSections();
}

// Changes the stored geometry for the edited rows alone and asks no other row for its height. It
// returns false when the edits do not fit this short way, and then the caller must use
// rebuildGeometry. The checks that can fail stand before the first change to sections_, so a false
// leaves the old geometry whole.
bool TableView::updateGeometry(const RowEdits& edits) {
  auto ds = dataSource();
  if (!ds || edits.everything) return false;
  // A batch that both inserts and deletes, or names nothing (asked to lay
  // every row out again), is asked whole.
  if (!edits.inserted.empty() && !edits.deleted.empty()) return false;
  if (edits.inserted.empty() && edits.deleted.empty() && edits.reloaded.empty()) return false;
  const int count = std::max(0, ds->numberOfSections(*this));
  if (count != numberOfSections()) return false;
  auto inserted = edits.inserted, deleted = edits.deleted;
  // Insertions go in ascending and deletions in descending order; the checks and the edits below
  // both rely on it. Sorting also brings duplicates side by side, where adjacent_find sees them.
  std::sort(inserted.begin(), inserted.end());
  std::sort(deleted.rbegin(), deleted.rend());
  const auto repeats = [](const std::vector<IndexPath>& paths) {
    return std::adjacent_find(paths.begin(), paths.end()) != paths.end();
  };
  if (repeats(inserted) || repeats(deleted)) return false;
  // Every path names a row that is there (or, inserted, a place for one)
  // at its turn, and the counts come out as the data source has them.
  std::vector<int> rows;
  for (auto& sec : sections_) rows.push_back(sec.rows.count());
  const auto inSection = [&](const IndexPath& p) { return p.section >= 0 && p.section < count && p.row >= 0; };
  // Each path is checked against the count left at its turn. Deleting rows 4 and 2 from 5 rows
  // tests 4 < 5 and then 2 < 4, and leaves 3.
  for (auto& p : deleted)
    if (!inSection(p) || p.row >= rows[static_cast<size_t>(p.section)]--) return false;
  // A new row may stand one past the end. Adding rows 5 and 6 to 5 rows passes, as the first
  // raises the count to 6 before the second is tested.
  for (auto& p : inserted)
    if (!inSection(p) || p.row > rows[static_cast<size_t>(p.section)]++) return false;
  for (int s = 0; s < count; ++s)
    if (rows[static_cast<size_t>(s)] != ds->numberOfRows(*this, s)) return false;
  // A reloaded row where it is now; a deleted one is gone.
  std::vector<IndexPath> reloaded;
  // Reloaded paths use the numbering from before the edits and are turned into the new numbering.
  // With rows 1 and 3 deleted, row 5 becomes 3; a row that is itself deleted drops out.
  for (IndexPath p : edits.reloaded) {
    if (!inSection(p) || p.row >= sections_[static_cast<size_t>(p.section)].rows.count()) return false;
    bool gone = false;
    int shift = 0;
    for (auto& d : deleted) {
      if (d.section != p.section) continue;
      if (d.row == p.row) gone = true;
      if (d.row < p.row) --shift;
    }
    if (gone) continue;
    p.row += shift;
    // Ascending order is needed, since each step compares with the row as already moved: with
    // insertions at 0 and 2, row 5 becomes 6 and then 7.
    for (auto& i : inserted)
      if (i.section == p.section && i.row <= p.row) ++p.row;
    reloaded.push_back(p);
  }

  auto del = tableDelegate();
  detachSectionViews();
  // Headers and footers are asked again for the whole table, as an edit may change a title or a
  // height such as one that shows a row count.
  for (int s = 0; s < count; ++s) askSectionLook(sections_[static_cast<size_t>(s)], s, *ds, del.get());
  // Going from the highest row down, an erased row does not shift those still to be erased.
  for (auto& p : deleted) sections_[static_cast<size_t>(p.section)].rows.erase(p.row);
  // Runs of neighbouring new rows go in together.
  for (size_t i = 0; i < inserted.size();) {
    // Insertions at 3, 4 and 7 of one section make two runs, 3 to 4 and then 7. The earlier run is
    // in place by then, so 7 is already the right position.
    const IndexPath first = inserted[i];
    std::vector<double> heights;
    for (; i < inserted.size() && inserted[i].section == first.section &&
           inserted[i].row == first.row + static_cast<int>(heights.size());
         ++i)
      heights.push_back(askRowHeight(del.get(), inserted[i]));
    sections_[static_cast<size_t>(first.section)].rows.insert(first.row, heights);
  }
  // Comes last because these paths are in the numbering that holds after the rows went in or out.
  for (auto& p : reloaded) sections_[static_cast<size_t>(p.section)].rows.replace(p.row, askRowHeight(del.get(), p));
  placeSections();
  return true;
}

// Turns the stored heights into positions from top to bottom and sets the content size. With a
// table header of 50, a section header of 22, three rows of 44 and no footer, section 0 starts at
// 50 and the next one at 50 + 22 + 132 = 204.
void TableView::placeSections() {
  double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
  double w = bounds().width();
  if (tableHeaderView_) {
    Rect f = tableHeaderView_->frame();
    tableHeaderView_->setFrame(Rect(0, 0, w, f.height()));
  }
  for (auto& sec : sections_) {
    sec.top = y;
    y += sec.headerHeight;
    // The offset one past the last row is the height of the rows together.
    y += sec.rows.offset(sec.rows.count());
    y += sec.footerHeight;
  }
  // A second pass, because rectForFooter reads the section's top, which the first pass has to set.
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto& sec = sections_[s];
    if (sec.header) {
      sec.header->setFrame(Rect(0, sec.top, w, sec.headerHeight));
      addSubview(sec.header);
    }
    if (sec.footer) {
      Rect r = rectForFooter(static_cast<int>(s));
      sec.footer->setFrame(r);
      addSubview(sec.footer);
    }
  }
  if (tableFooterView_) {
    Rect f = tableFooterView_->frame();
    tableFooterView_->setFrame(Rect(0, y, w, f.height()));
    y += f.height();
  }
  setContentSize(Size(w, y));

  auto ds = dataSource();
  auto titles = ds ? ds->sectionIndexTitles(*this) : std::vector<std::string>{};
  // A data source that stops giving titles loses the strip. Dropping the pointer matters too,
  // because placeCells uses it to decide where new cells go.
  if (titles.empty()) {
    if (indexView_) indexView_->removeFromSuperview();
    indexView_.reset();
  } else {
    if (!indexView_) indexView_ = std::make_shared<SectionIndexView>(this);
    indexView_->setTitles(titles);
    indexView_->setBackgroundColor(sectionIndexBackgroundColor);
    addSubview(indexView_);
  }
}

Rect TableView::rectForHeader(int section) const {
  if (section < 0 || section >= numberOfSections()) return {};
  auto& s = sections_[static_cast<size_t>(section)];
  return Rect(0, s.top, bounds().width(), s.headerHeight);
}

// The rectangle is in content coordinates, so scrolling does not change it. In a section at 50
// with a header of 22 and rows of 44, row 2 starts at 50 + 22 + 88 = 160. A path that names no row
// gives an empty rectangle, which callers test for.
Rect TableView::rectForRow(const IndexPath& p) const {
  if (p.section < 0 || p.section >= numberOfSections()) return {};
  auto& s = sections_[static_cast<size_t>(p.section)];
  if (p.row < 0 || p.row >= s.rows.count()) return {};
  double y = s.top + s.headerHeight + s.rows.offset(p.row);
  return Rect(0, y, bounds().width(), s.rows.height(p.row));
}

Rect TableView::rectForFooter(int section) const {
  if (section < 0 || section >= numberOfSections()) return {};
  auto& s = sections_[static_cast<size_t>(section)];
  double y = s.top + s.headerHeight + s.rows.offset(s.rows.count());
  return Rect(0, y, bounds().width(), s.footerHeight);
}

Rect TableView::rectForSection(int section) const {
  Rect h = rectForHeader(section), f = rectForFooter(section);
  if (section < 0 || section >= numberOfSections()) return {};
  return Rect(0, h.y(), bounds().width(), f.maxY() - h.y());
}

View::Ptr TableView::headerView(int section) const {
  return section >= 0 && section < numberOfSections() ? sections_[static_cast<size_t>(section)].header : nullptr;
}

View::Ptr TableView::footerView(int section) const {
  return section >= 0 && section < numberOfSections() ? sections_[static_cast<size_t>(section)].footer : nullptr;
}

// Finds the row by its vertical position; x plays no part. Points on headers, footers or past the
// end give nullopt. A row's top edge belongs to it and its bottom edge to the next, so a row of
// height 0 is not found.
std::optional<IndexPath> TableView::indexPathForRowAt(Point p) const {
  for (int s = 0; s < numberOfSections(); ++s) {
    auto& sec = sections_[static_cast<size_t>(s)];
    const double base = sec.top + sec.headerHeight;
    // Start a row short of the arithmetic's answer, so a height binary
    // fractions cannot hold still finds the row drawn there.
    const int rows = sec.rows.count();
    int r = p.y > base ? std::clamp(sec.rows.firstEndingBelow(p.y - base) - 1, 0, rows) : 0;
    for (; r < rows; ++r) {
      const double y = base + sec.rows.offset(r);  // as rectForRow has it
      const double h = sec.rows.height(r);
      if (p.y >= y && p.y < y + h) return IndexPath(r, s);
      // Rows run downwards, so once one starts below the point the rest of this section can be
      // skipped.
      if (y > p.y) break;
    }
  }
  return std::nullopt;
}

// Takes the cell out of visible_ and off the table and keeps it for another row. A cell without an
// identifier is not pooled. Callers loop over a copy or a list of paths, because the erase would
// upset a loop over visible_ itself.
void TableView::recycle(const IndexPath& path) {
  auto it = visible_.find(path);
  if (it == visible_.end()) return;
  TableViewCell::Ptr cell = it->second;
  visible_.erase(it);
  cell->removeFromSuperview();
  if (!cell->reuseIdentifier().empty()) reuse_[cell->reuseIdentifier()].push_back(cell);
}

// Hands out the cell pooled last, with selection and highlight cleared before prepareForReuse
// runs. Null means that the pool has none and the data source must make one. The editing state is
// not reset here; placeCells compares and corrects it.
TableViewCell::Ptr TableView::dequeueReusableCell(const std::string& identifier) {
  auto it = reuse_.find(identifier);
  if (it == reuse_.end() || it->second.empty()) return nullptr;
  TableViewCell::Ptr cell = it->second.back();
  it->second.pop_back();
  cell->setSelected(false);
  cell->setHighlighted(false);
  cell->prepareForReuse();
  return cell;
}

TableViewCell::Ptr TableView::makeCell(const IndexPath& path) {
  auto ds = dataSource();
  if (!ds) return nullptr;
  TableViewCell::Ptr cell = ds->cellForRow(*this, path);
  if (!cell) {
    // A data source that answers nothing still gets a row, as an empty cell.
    std::fprintf(stderr, "TableView: no cell for row %d of section %d\n", path.row, path.section);
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
  }
  return cell;
}

void TableView::layoutCells() {
  // Where the cells go is the table's own layout, never part of an
  // animation a caller happens to run it in: a reused cell would be shown
  // at the row it held before (rows drawn in another order than a touch
  // finds them), and a second reload during the animation could leave it
  // there for good.
  Animation::performWithoutAnimation([this] { placeCells(); });
}

void TableView::placeCells() {
  Rect b = bounds();
  // The shown area plus one table height above and below. A 480 high table scrolled to 1000 covers
  // 520 to 1960; with rows of 44 starting at 0 that is rows 11 to 44.
  Rect area(b.x(), b.y() - b.height(), b.width(), b.height() * 3);
  std::vector<IndexPath> wanted;
  for (int s = 0; s < numberOfSections(); ++s) {
    auto& sec = sections_[static_cast<size_t>(s)];
    const double base = sec.top + sec.headerHeight;
    // Only the rows about the shown area are looked at.
    const int rows = sec.rows.count();
    // The search jumps near the first row needed. When the area starts above the section's rows
    // there is nothing to skip, and the loop begins at row 0.
    int r = area.minY() > base ? std::clamp(sec.rows.firstEndingBelow(area.minY() - base) - 1, 0, rows) : 0;
    for (; r < rows; ++r) {
      const double y = base + sec.rows.offset(r);
      const double h = sec.rows.height(r);
      if (y >= area.maxY()) break;
      if (y + h > area.minY()) wanted.push_back(IndexPath(r, s));
    }
  }
  std::vector<IndexPath> gone;
  for (auto& [p, c] : visible_) {
    if (std::find(wanted.begin(), wanted.end(), p) == wanted.end()) gone.push_back(p);
  }
  // Rows that left are recycled before new cells are asked for, so the data source can dequeue
  // them for the rows coming in.
  for (auto& p : gone) recycle(p);
  auto del = tableDelegate();
  bool lines = separatorStyle != TableViewCellSeparatorStyle::None;
  for (auto& p : wanted) {
    Rect r = rectForRow(p);
    auto it = visible_.find(p);
    TableViewCell::Ptr cell;
    bool fresh = it == visible_.end();
    if (fresh) {
      cell = makeCell(p);
      // Entered before the delegate is told, so cellForRow finds the cell during willDisplayCell.
      visible_[p] = cell;
    } else {
      cell = it->second;
    }
    cell->setFrame(r);
    // A reused cell may carry the state of its last row. Setting it just on a difference avoids
    // the immediate layout that setEditing forces on every scroll.
    if (cell->isEditing() != editing_) cell->setEditing(editing_);
    bool sel = std::find(selected_.begin(), selected_.end(), p) != selected_.end();
    if (cell->isSelected() != sel) cell->setSelected(sel);
    // The separator runs along the bottom of the row.
    if (lines) {
      if (!cell->separator_) cell->separator_ = std::make_shared<View>();
      cell->separator_->setFrame(Rect(separatorInset.left, r.height() - 0.5,
                                      r.width() - separatorInset.left - separatorInset.right, 0.5));
      cell->separator_->setBackgroundColor(separatorColor);
      if (cell->separator_->superview() != cell) cell->addSubview(cell->separator_);
      else cell->bringSubviewToFront(cell->separator_);
    } else if (cell->separator_) {
      cell->separator_->removeFromSuperview();
    }
    if (fresh) {
      // The delegate is told after frame, editing, selection and separator are set and before the
      // cell joins the table, so what it changes is there when the cell first shows.
      if (del) del->willDisplayCell(*this, *cell, p);
      if (indexView_) insertSubviewBelow(cell, indexView_);
      else addSubview(cell);
      cell->layoutIfNeeded();
    }
  }
  if (indexView_) {
    // The strip takes the bounds' origin, which moves with scrolling, and so stays still on screen
    // while the rows pass under it.
    indexView_->setFrame(Rect(b.maxX() - kIndexWidth, b.y(), kIndexWidth, b.height()));
    bringSubviewToFront(indexView_);
  }
}

void TableView::reloadData() {
  laidOut_ = true;
  // A copy, since recycle erases from visible_. The cells must go first: they are filed under
  // paths that may mean other rows after the rebuild.
  auto cells = visible_;
  for (auto& [p, c] : cells) recycle(p);
  selected_.clear();
  rebuildGeometry();
  Point off = contentOffset();
  Point hi = maximumContentOffset();
  // If the content shrank so that the largest offset is now 120, an offset of 1000 is pulled back
  // to 120. The minimum takes over when the content is too short to scroll. The new geometry is
  // already in place, so a scroll callback set off here finds the right rows.
  if (off.y > hi.y) setContentOffset(Point(off.x, std::max(hi.y, minimumContentOffset().y)));
  layoutCells();
}

// The first layout loads the data; later ones just place cells from the stored geometry.
void TableView::layoutSubviews() {
  if (!laidOut_) {
    reloadData();
  } else {
    layoutCells();
  }
}

void TableView::didScroll() {
  if (laidOut_) layoutCells();
}

// ---- Updates ----

void TableView::beginUpdates() {
  // Batches nest: the outermost call alone clears the record and notes the row counts, taken from
  // the stored geometry before any edit is applied.
  if (updateDepth_++ == 0) {
    pendingRowDelta_.clear();
    pendingEdits_ = {};
    pendingSectionDelta_ = 0;
    countsBefore_.clear();
    for (auto& s : sections_) countsBefore_.push_back(s.rows.count());
  }
}

void TableView::endUpdates() {
  if (updateDepth_ == 0) return;
  // Edits take effect when the outermost batch ends. An end without a begin is ignored above.
  if (--updateDepth_ == 0) checkCounts(0, pendingRowDelta_, pendingSectionDelta_);
}

// Compares what the edits announced with what the data source now says. A section of 5 rows with 2
// inserted and 1 deleted must now have 6. Row counts are compared only when the number of sections
// has not changed on balance. On a mismatch the table reloads whole, which also clears the
// selection.
void TableView::checkCounts(int, const std::map<int, int>& rowDelta, int sectionDelta) {
  auto ds = dataSource();
  std::vector<int> before = countsBefore_;
  bool ok = ds != nullptr;
  if (ok) {
    int sections = std::max(0, ds->numberOfSections(*this));
    if (sections != static_cast<int>(before.size()) + sectionDelta) ok = false;
    if (ok && sectionDelta == 0) {
      for (int s = 0; s < sections; ++s) {
        int want = before[static_cast<size_t>(s)];
        if (auto it = rowDelta.find(s); it != rowDelta.end()) want += it->second;
        if (ds->numberOfRows(*this, s) != want) {
          ok = false;
          break;
        }
      }
    }
  }
  if (!ok) {
    ++inconsistentUpdates_;
    std::fprintf(stderr, "TableView: rows or sections changed by other amounts than the update said; reloading\n");
    reloadData();
    return;
  }
  auto keepSelection = selected_;
  auto cells = visible_;
  // Paths may have shifted, so the cells are all given back, and the data source is asked again
  // for the rows around the shown area.
  for (auto& [p, c] : cells) recycle(p);
  if (!updateGeometry(pendingEdits_)) rebuildGeometry();
  pendingEdits_ = {};
  selected_ = keepSelection;
  Point off = contentOffset();
  Point hi = maximumContentOffset();
  if (off.y > hi.y) setContentOffset(Point(off.x, std::max(hi.y, minimumContentOffset().y)));
  layoutCells();
}

namespace {
// Moves selected paths after rows of `section` from `row` on by `delta`.
void shiftSelection(std::vector<IndexPath>& sel, const IndexPath& at, int delta) {
  std::vector<IndexPath> out;
  for (auto p : sel) {
    if (p.section == at.section) {
      // Deleting row 2 drops a selected row 2 and turns a selected 5 into 4; inserting at 2 turns
      // them into 3 and 6.
      if (delta < 0 && p.row == at.row) continue;
      if (p.row >= at.row) p.row += delta;
    }
    out.push_back(p);
  }
  sel = out;
}
}  // namespace

void TableView::insertRows(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  // Outside a batch the call opens and ends one of its own, so the counts are checked at once and
  // the data source must already have the new rows.
  bool own = updateDepth_ == 0;
  if (own) beginUpdates();
  auto sorted = paths;
  // Ascending, because the paths name places in the finished table. With row 3 selected and
  // insertions at 0 and 4, it moves to 4 and then to 5, where the old row ends up.
  std::sort(sorted.begin(), sorted.end());
  for (auto& p : sorted) {
    ++pendingRowDelta_[p.section];
    pendingEdits_.inserted.push_back(p);
    shiftSelection(selected_, p, +1);
  }
  if (own) endUpdates();
}

void TableView::deleteRows(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  bool own = updateDepth_ == 0;
  if (own) beginUpdates();
  auto sorted = paths;
  // Descending, because the paths name rows before the deletion. With row 3 selected and rows 1
  // and 2 deleted, it moves to 2 and then 1; ascending, it would be moved to 2 first and then
  // dropped as deleted.
  std::sort(sorted.rbegin(), sorted.rend());
  for (auto& p : sorted) {
    --pendingRowDelta_[p.section];
    pendingEdits_.deleted.push_back(p);
    shiftSelection(selected_, p, -1);
  }
  if (own) endUpdates();
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  bool own = updateDepth_ == 0;
  if (own) beginUpdates();
  pendingSectionDelta_ += static_cast<int>(sections.size());
  // Section numbers shift, so the row-by-row path is ruled out and the geometry is rebuilt whole.
  // The selection is cleared, as its paths could name other sections. Just how many sections are
  // given counts here, not which.
  pendingEdits_.everything = true;
  selected_.clear();
  if (own) endUpdates();
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  bool own = updateDepth_ == 0;
  if (own) beginUpdates();
  pendingSectionDelta_ -= static_cast<int>(sections.size());
  pendingEdits_.everything = true;
  selected_.clear();
  if (own) endUpdates();
}

void TableView::moveRow(const IndexPath& from, const IndexPath& to) {
  bool own = updateDepth_ == 0;
  if (own) beginUpdates();
  // A move within one section adds up to no change; between two, one count falls and the other
  // rises.
  --pendingRowDelta_[from.section];
  ++pendingRowDelta_[to.section];
  pendingEdits_.everything = true;
  selected_.clear();
  if (own) endUpdates();
}

void TableView::reloadRows(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  if (updateDepth_ > 0) {
    // Laid out with the batch's other rows at its end.
    pendingEdits_.reloaded.insert(pendingEdits_.reloaded.end(), paths.begin(), paths.end());
    return;
  }
  auto ds = dataSource();
  for (auto& p : paths) {
    // Reloading must not change counts. If the data source gives another number of rows than the
    // stored geometry has, the named rows cannot be trusted to be the same ones, and the whole
    // table is loaded again.
    if (p.section >= numberOfSections() || (ds && ds->numberOfRows(*this, p.section) != numberOfRows(p.section))) {
      ++inconsistentUpdates_;
      reloadData();
      return;
    }
  }
  // The named cells alone are given back; layoutCells finds them missing and asks the data source
  // for new ones. Other cells stay as they are and are just moved if a height changed.
  for (auto& p : paths) recycle(p);
  auto keep = selected_;
  if (paths.empty() || !updateGeometry(RowEdits{{}, {}, paths, false})) rebuildGeometry();
  selected_ = keep;
  layoutCells();
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  auto ds = dataSource();
  if (ds && ds->numberOfSections(*this) != numberOfSections()) {
    ++inconsistentUpdates_;
    reloadData();
    return;
  }
  auto cells = visible_;
  for (auto& [p, c] : cells) {
    if (std::find(sections.begin(), sections.end(), p.section) != sections.end()) recycle(p);
  }
  // Selected rows in the reloaded sections are dropped, while those in other sections are kept.
  selected_.erase(std::remove_if(selected_.begin(), selected_.end(),
                                 [&](const IndexPath& p) {
                                   return std::find(sections.begin(), sections.end(), p.section) != sections.end();
                                 }),
                  selected_.end());
  auto keep = selected_;
  rebuildGeometry();
  selected_ = keep;
  layoutCells();
}

// ---- Cells and paths ----

TableViewCell::Ptr TableView::cellForRow(const IndexPath& p) const {
  // Rows up to a table height outside the shown area also have cells, so a result does not mean
  // that the row can be seen. Null means that no cell is held for the path.
  auto it = visible_.find(p);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  Rect b = bounds();
  for (auto& [p, c] : visible_) {
    // visible_ reaches past the screen on both sides, so the cells are tested against the shown
    // bounds.
    if (c->frame().intersects(b)) out.push_back(p);
  }
  return out;
}

std::vector<TableViewCell::Ptr> TableView::visibleCells() const {
  std::vector<TableViewCell::Ptr> out;
  for (auto& p : indexPathsForVisibleRows()) out.push_back(visible_.at(p));
  return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
  for (auto& [p, c] : visible_) {
    if (c.get() == cell) return p;
  }
  return std::nullopt;
}

// ---- Selection ----

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  // With several rows selected, this is the first in path order, not the one selected first.
  return *std::min_element(selected_.begin(), selected_.end());
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
  auto out = selected_;
  std::sort(out.begin(), out.end());
  return out;
}

void TableView::applySelectionLook() {
  for (auto& [p, c] : visible_) {
    bool sel = std::find(selected_.begin(), selected_.end(), p) != selected_.end();
    if (c->isSelected() != sel) c->setSelected(sel);
  }
}

void TableView::selectRow(const IndexPath& path, bool animated, TableViewScrollPosition position) {
  // Refuses paths that name no row, whose rectangle is empty, and rows of height 0. The delegate
  // is told nothing by this method; userSelectRow does that.
  if (rectForRow(path).isEmpty() && rectForRow(path).height() == 0) return;
  if (!allowsMultipleSelection) selected_.clear();
  if (std::find(selected_.begin(), selected_.end(), path) == selected_.end()) selected_.push_back(path);
  applySelectionLook();
  if (position != TableViewScrollPosition::None) scrollToRow(path, position, animated);
}

void TableView::deselectRow(const IndexPath& path, bool) {
  selected_.erase(std::remove(selected_.begin(), selected_.end(), path), selected_.end());
  applySelectionLook();
}

// What a tap does, with the delegate in charge: it can refuse the selection or send it to another
// row. With multiple selection a tap on a selected row deselects it. With single selection the
// other rows are deselected and reported first, and a tap on the row already selected is reported
// again.
void TableView::userSelectRow(const IndexPath& path) {
  if (!allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return;
  if (path.section >= numberOfSections() || path.row >= numberOfRows(path.section) || path.row < 0) return;
  // Delegate calls may let go of the table, so this reference keeps it alive to the end of the
  // method.
  auto keep = std::static_pointer_cast<TableView>(shared_from_this());
  auto del = tableDelegate();
  std::optional<IndexPath> target = del ? del->willSelectRow(*this, path) : path;
  if (!target) return;
  bool already = std::find(selected_.begin(), selected_.end(), *target) != selected_.end();
  if (allowsMultipleSelection && already) {
    deselectRow(*target, false);
    if (del) del->didDeselectRow(*this, *target);
    return;
  }
  if (!allowsMultipleSelection) {
    // A copy, because deselectRow erases from selected_.
    auto previous = selected_;
    for (auto& p : previous) {
      if (p == *target) continue;
      deselectRow(p, false);
      if (del) del->didDeselectRow(*this, p);
    }
  }
  selectRow(*target, false);
  if (del) del->didSelectRow(*this, *target);
}

void TableView::scrollToRow(const IndexPath& path, TableViewScrollPosition position, bool animated) {
  Rect r = rectForRow(path);
  // A missing row has an empty rectangle, while a row of height 0 still has the table's width and
  // can be scrolled to.
  if (r.height() == 0 && r.width() == 0) return;
  double h = bounds().height();
  Point off = contentOffset();
  // For a row from 1000 to 1044 in a 480 high table, Top gives 1000, Middle 1022 - 240 = 782 and
  // Bottom 1044 - 480 = 564. None moves no further than scrollRectToVisible does and skips the
  // limits below.
  switch (position) {
    case TableViewScrollPosition::Top: off.y = r.y(); break;
    case TableViewScrollPosition::Middle: off.y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: off.y = r.maxY() - h; break;
    case TableViewScrollPosition::None: scrollRectToVisible(r, animated); return;
  }
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  off.y = std::clamp(off.y, lo.y, hi.y);
  setContentOffset(off, animated);
}

// ---- Editing ----

void TableView::setEditing(bool editing, bool animated) {
  editing_ = editing;
  // Covers the cells now held; cells that come in later get the state from placeCells.
  for (auto& [p, c] : visible_) c->setEditing(editing, animated);
}

void TableView::userCommitDelete(const IndexPath& path) {
  auto ds = dataSource();
  if (!ds || !ds->canEditRow(*this, path)) return;
  auto del = tableDelegate();
  if (del && del->editingStyleForRow(*this, path) != TableViewCellEditingStyle::Delete) return;
  // The table removes nothing itself: the data source has to change its data and then call
  // deleteRows.
  ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, path);
}

void TableView::userMoveRow(const IndexPath& from, const IndexPath& to) {
  auto ds = dataSource();
  if (!ds || !ds->canMoveRow(*this, from)) return;
  // The data source moves its data first, because moveRow checks the counts against it at once.
  ds->moveRow(*this, from, to);
  moveRow(from, to);
}

// ---- Index ----

void TableView::userPickSectionIndex(int index) {
  auto ds = dataSource();
  if (!ds || !indexView_) return;
  auto& titles = indexView_->titles();
  if (index < 0 || index >= static_cast<int>(titles.size())) return;
  int section = ds->sectionForSectionIndexTitle(*this, titles[static_cast<size_t>(index)], index);
  if (section < 0 || section >= numberOfSections()) return;
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  setContentOffset(Point(contentOffset().x, std::clamp(rectForSection(section).y(), lo.y, hi.y)));
}

// ---- Touches: a tap on a row selects it ----

void TableView::touchesBegan(const Touches& t) {
  touchRow_.reset();
  if (t.empty()) return;
  Point p = t.front().locationIn(this);
  touchStart_ = p;
  // Kept so that touchesEnded can tell a moved finger from content that moved under it.
  touchOffset_ = contentOffset();
  touchRow_ = indexPathForRowAt(p);
  if (touchRow_) {
    auto del = tableDelegate();
    if (!del || del->shouldHighlightRow(*this, *touchRow_)) {
      if (auto c = cellForRow(*touchRow_)) c->setHighlighted(true);
      if (del) del->didHighlightRow(*this, *touchRow_);
    } else {
      // A row the delegate will not highlight is forgotten, so lifting the finger does not select
      // it either.
      touchRow_.reset();
    }
  }
}

void TableView::touchesEnded(const Touches& t) {
  if (!touchRow_ || t.empty()) return;
  IndexPath row = *touchRow_;
  // Cleared before the delegate is called, and the copy in row serves the rest. The highlight ends
  // before the selection starts.
  touchRow_.reset();
  if (auto c = cellForRow(row)) c->setHighlighted(false);
  if (auto del = tableDelegate()) del->didUnhighlightRow(*this, row);
  // Where the finger went on the content as it stood at the press: content
  // that moved under a still finger (a header scrolled away as a load ended)
  // leaves the tap on the row pressed, a finger that slid off does not.
  const Point moved(contentOffset().x - touchOffset_.x, contentOffset().y - touchOffset_.y);
  const Point at = t.front().locationIn(this);
  auto now = indexPathForRowAt(Point(at.x - moved.x, at.y - moved.y));
  if (now && *now == row) userSelectRow(row);
}

// Ends the highlight and tells the delegate, but selects nothing.
void TableView::touchesCancelled(const Touches&) {
  if (!touchRow_) return;
  if (auto c = cellForRow(*touchRow_)) c->setHighlighted(false);
  if (auto del = tableDelegate()) del->didUnhighlightRow(*this, *touchRow_);
  touchRow_.reset();
}

}  // namespace platform
