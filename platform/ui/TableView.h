#pragma once
// Tables: rows in sections from a data source, laid out top to bottom in a
// scroll view (plain or grouped), with cell reuse by identifier, section
// header/footer views, a table header/footer view, selection, editing
// (delete and move), separators and an A–Z section index.
//
// Layout happens in reloadData() and after every insert/delete/move; only
// the rows in the visible area (grown by one screen) have cells. Cells that
// scroll away go back to their reuse queue. A reload asks every row's
// height; rows inserted, deleted or reloaded ask only those rows', so a
// page put above thousands of rows costs what the page holds.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/RowOffsets.h"
#include "platform/ui/ScrollView.h"

namespace platform {

class Label;
class TableView;

struct IndexPath {
  int section = 0;
  int row = 0;
  IndexPath() = default;
  IndexPath(int r, int s) : section(s), row(r) {}
  static IndexPath forRow(int row, int section) { return IndexPath(row, section); }
  friend bool operator==(const IndexPath&, const IndexPath&) = default;
  friend bool operator<(const IndexPath& a, const IndexPath& b) {
    return a.section != b.section ? a.section < b.section : a.row < b.row;
  }
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

class TableViewCell : public View {
 public:
  using Ptr = std::shared_ptr<TableViewCell>;
  TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
  std::string className() const override { return "TableViewCell"; }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  TableViewCellStyle style() const { return style_; }
  // Subviews go here; it fills the cell less the accessory and the editing
  // control.
  View::Ptr contentView() const { return contentView_; }
  // Made on first use, in the content view.
  std::shared_ptr<Label> textLabel();
  std::shared_ptr<Label> detailTextLabel();
  // Shown at the left of the content when set (an ImageView or any view).
  View::Ptr imageView;
  View::Ptr backgroundView() const { return backgroundView_; }
  void setBackgroundView(View::Ptr v);
  View::Ptr selectedBackgroundView;
  View::Ptr accessoryView;
  TableViewCellAccessoryType accessoryType = TableViewCellAccessoryType::None;
  TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Blue;
  bool showsReorderControl = false;
  int indentationLevel = 0;

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);
  // Called before the cell is handed out again from the reuse queue.
  virtual void prepareForReuse() {}
  void layoutSubviews() override;

 private:
  std::string reuseIdentifier_;
  TableViewCellStyle style_;
  View::Ptr contentView_;
  View::Ptr backgroundView_;
  std::shared_ptr<Label> textLabel_, detailTextLabel_;
  View::Ptr selectionLook_;  // shown behind the content while selected
  View::Ptr accessoryLook_;  // the drawn accessory of accessoryType
  View::Ptr separator_;
  friend class TableView;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSections(TableView& t) { return 1; }
  virtual int numberOfRows(TableView& t, int section) = 0;
  virtual TableViewCell::Ptr cellForRow(TableView& t, const IndexPath& path) = 0;
  virtual std::optional<std::string> titleForHeader(TableView& t, int section) { return std::nullopt; }
  virtual std::optional<std::string> titleForFooter(TableView& t, int section) { return std::nullopt; }
  virtual bool canEditRow(TableView& t, const IndexPath& path) { return true; }
  virtual bool canMoveRow(TableView& t, const IndexPath& path) { return false; }
  virtual void commitEditingStyle(TableView& t, TableViewCellEditingStyle style, const IndexPath& path) {}
  virtual void moveRow(TableView& t, const IndexPath& from, const IndexPath& to) {}
  // The A–Z index titles; empty for none.
  virtual std::vector<std::string> sectionIndexTitles(TableView& t) { return {}; }
  // The section that the index title at `index` scrolls to.
  virtual int sectionForSectionIndexTitle(TableView& t, const std::string& title, int index) { return index; }
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // Negative: the table's own rowHeight / section header and footer heights.
  virtual double heightForRow(TableView& t, const IndexPath& path) { return -1; }
  virtual double heightForHeader(TableView& t, int section) { return -1; }
  virtual double heightForFooter(TableView& t, int section) { return -1; }
  virtual View::Ptr viewForHeader(TableView& t, int section) { return nullptr; }
  virtual View::Ptr viewForFooter(TableView& t, int section) { return nullptr; }
  virtual void willDisplayCell(TableView& t, TableViewCell& cell, const IndexPath& path) {}
  // Answer another path to redirect the selection, nullopt to refuse it.
  virtual std::optional<IndexPath> willSelectRow(TableView& t, const IndexPath& path) { return path; }
  virtual void didSelectRow(TableView& t, const IndexPath& path) {}
  virtual void didDeselectRow(TableView& t, const IndexPath& path) {}
  virtual bool shouldHighlightRow(TableView& t, const IndexPath& path) { return true; }
  virtual void didHighlightRow(TableView& t, const IndexPath& path) {}
  virtual void didUnhighlightRow(TableView& t, const IndexPath& path) {}
  virtual void accessoryButtonTapped(TableView& t, const IndexPath& path) {}
  virtual TableViewCellEditingStyle editingStyleForRow(TableView& t, const IndexPath& path) {
    return TableViewCellEditingStyle::Delete;
  }
  virtual std::string titleForDeleteConfirmationButton(TableView& t, const IndexPath& path) { return "Delete"; }
  virtual bool shouldIndentWhileEditing(TableView& t, const IndexPath& path) { return true; }
  virtual void willBeginEditingRow(TableView& t, const IndexPath& path) {}
  virtual void didEndEditingRow(TableView& t, const IndexPath& path) {}
};

// How a section index draws its titles and where it takes touches.
struct SectionIndexStyle {
  Font titleFont = Font::boldSystemFont(11);
  // Unset: the table's sectionIndexColor.
  std::optional<Color> titleColor;
  // While a finger is on the strip the title under it is drawn in this font
  // and colour, beside the strip (unset: no enlarged title).
  std::optional<Font> selectedFont;
  Color selectedColor = Color::black();
  // Space kept free above and below the titles and right of them.
  double upperMargin = 0, lowerMargin = 0, rightMargin = 0;
  // The width of the titles' column at the right edge, the strip's whole
  // width when it is narrower. Only this column takes touches.
  double columnWidth = 24;
  // The most height one title gets (0: the titles share the height evenly).
  double maxRowHeight = 16;
};

// The A–Z strip. A table makes one at its right edge from its data source's
// titles; a list may also lay one of its own beside it (any frame), which
// reports the chosen title to onPick: while the finger moves, or only when
// it lifts (reportsOnLift).
class SectionIndexView : public View {
 public:
  using Pick = std::function<void(int index, const std::string& title)>;
  explicit SectionIndexView(TableView* table);
  SectionIndexView(const Rect& frame, SectionIndexStyle style);
  std::string className() const override { return "SectionIndexView"; }
  const std::vector<std::string>& titles() const { return titles_; }
  void setTitles(std::vector<std::string> titles);
  const SectionIndexStyle& style() const { return style_; }
  void setOnPick(Pick pick) { onPick_ = std::move(pick); }
  bool reportsOnLift = false;
  // The title under the finger now (-1 while none is touched).
  int touchedIndex() const { return touched_; }
  // The title index under `y` (own coordinates), -1 when none.
  int indexAt(double y) const;
  // The frame of title `index` in own coordinates.
  Rect titleFrame(int index) const;
  bool pointInside(Point point) const override;
  void layoutSubviews() override;
  void touchesBegan(const Touches& touches) override;
  void touchesMoved(const Touches& touches) override;
  void touchesEnded(const Touches& touches) override;
  void touchesCancelled(const Touches& touches) override;

 private:
  void pick(const Touches& touches, bool lifted);
  void report(int index);
  Rect column() const;
  double rowHeight() const;
  TableView* table_;
  SectionIndexStyle style_;
  Pick onPick_;
  int touched_ = -1;
  std::vector<std::string> titles_;
  std::vector<std::shared_ptr<Label>> labels_;
  std::shared_ptr<Label> enlarged_;
};

class TableView : public ScrollView {
 public:
  using Ptr = std::shared_ptr<TableView>;
  static constexpr double kDefaultRowHeight = 44;

  TableView(const Rect& frame, TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;
  std::string className() const override { return "TableView"; }
  TableViewStyle style() const { return style_; }

  void setDataSource(std::weak_ptr<TableViewDataSource> d) { dataSource_ = std::move(d); }
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDelegate(std::weak_ptr<TableViewDelegate> d);
  std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }

  double rowHeight = kDefaultRowHeight;
  double sectionHeaderHeight;  // 22 plain, 10 grouped (with a title: 28 / 38)
  double sectionFooterHeight;
  TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::SingleLine;
  Color separatorColor = Color::rgb255(200, 199, 204);
  EdgeInsets separatorInset{0, 15, 0, 0};
  bool allowsSelection = true;
  bool allowsMultipleSelection = false;
  bool allowsSelectionDuringEditing = false;
  Color sectionIndexColor = Color::rgb255(0, 122, 255);
  Color sectionIndexBackgroundColor = Color::clear();
  View::Ptr backgroundView;

  View::Ptr tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(View::Ptr v);
  View::Ptr tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(View::Ptr v);

  // ---- Data ----
  void reloadData();
  // Rows are asked again from the data source (their heights too); their
  // count must not change.
  void reloadRows(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  // The data source must already hold the change: the new row counts are
  // checked against the old ones plus inserts minus deletes. A mismatch is a
  // programming error; it is logged and the table reloads all data instead
  // of showing rows that do not exist.
  void insertRows(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void deleteRows(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void moveRow(const IndexPath& from, const IndexPath& to);
  // Inserts, deletes and reloads between begin and end are checked and laid
  // out together: deleted and reloaded rows are named as they were before
  // the batch, inserted rows as they are after it. An empty batch asks
  // every row's height again.
  void beginUpdates();
  void endUpdates();
  // The last row animation asked for (tests).
  std::optional<TableViewRowAnimation> lastRowAnimation() const { return lastAnimation_; }
  // How many times the table fell back to reloadData after a bad update.
  int inconsistentUpdateCount() const { return inconsistentUpdates_; }

  int numberOfSections() const { return static_cast<int>(sections_.size()); }
  int numberOfRows(int section) const;

  // ---- Cells ----
  // A queued cell of that identifier, or null.
  TableViewCell::Ptr dequeueReusableCell(const std::string& identifier);
  // The cell of a row that currently has one (visible rows), else null.
  TableViewCell::Ptr cellForRow(const IndexPath& path) const;
  std::vector<TableViewCell::Ptr> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
  // The row under a point in the table's content coordinates.
  std::optional<IndexPath> indexPathForRowAt(Point point) const;
  Rect rectForRow(const IndexPath& path) const;
  Rect rectForSection(int section) const;
  Rect rectForHeader(int section) const;
  Rect rectForFooter(int section) const;
  View::Ptr headerView(int section) const;
  View::Ptr footerView(int section) const;

  // ---- Selection ----
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const;
  // Programmatic: no delegate calls.
  void selectRow(const IndexPath& path, bool animated, TableViewScrollPosition position = TableViewScrollPosition::None);
  void deselectRow(const IndexPath& path, bool animated);
  // As a tap on the row does: will-select, select, did-select (and
  // did-deselect of the previous row).
  void userSelectRow(const IndexPath& path);
  void scrollToRow(const IndexPath& path, TableViewScrollPosition position, bool animated);

  // ---- Editing ----
  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated = false);
  // As the user's delete button does: commitEditingStyle(Delete, path) on
  // the data source (which removes the row and calls deleteRows).
  void userCommitDelete(const IndexPath& path);
  // As the user's drag of the reorder control: moveRow on the data source,
  // then the table moves the row.
  void userMoveRow(const IndexPath& from, const IndexPath& to);

  // ---- Section index ----
  std::shared_ptr<SectionIndexView> sectionIndexView() const { return indexView_; }
  // As a touch on the index title `index`: scrolls to its section.
  void userPickSectionIndex(int index);

  void layoutSubviews() override;
  void touchesBegan(const Touches& touches) override;
  void touchesEnded(const Touches& touches) override;
  void touchesCancelled(const Touches& touches) override;

 protected:
  void didScroll() override;

 private:
  struct Section {
    RowOffsets rows;
    double headerHeight = 0, footerHeight = 0;
    double top = 0;  // content y of the header
    View::Ptr header, footer;
    std::optional<std::string> headerTitle, footerTitle;
  };
  // The rows an update names: only their heights are asked.
  struct RowEdits {
    std::vector<IndexPath> inserted;  // as they are after the update
    std::vector<IndexPath> deleted;   // as they were before it
    std::vector<IndexPath> reloaded;  // as they were before it
    bool everything = false;          // sections or moves: all is asked again
  };
  // Every section and row asked again.
  void rebuildGeometry();
  // The sections asked again, of the rows only those `edits` name; false
  // (nothing changed) when the edits cannot be told apart that way.
  bool updateGeometry(const RowEdits& edits);
  void askSectionLook(Section& sec, int section, TableViewDataSource& ds, TableViewDelegate* del);
  double askRowHeight(TableViewDelegate* del, const IndexPath& path);
  void detachSectionViews();
  void placeSections();
  void layoutCells();
  void placeCells();
  void recycle(const IndexPath& path);
  TableViewCell::Ptr makeCell(const IndexPath& path);
  View::Ptr makeSectionTitleView(const std::string& title, bool header, double height) const;
  void checkCounts(int insertedDelta, const std::map<int, int>& rowDelta, int sectionDelta);
  void applySelectionLook();

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  std::vector<Section> sections_;
  View::Ptr tableHeaderView_, tableFooterView_;
  std::map<IndexPath, TableViewCell::Ptr> visible_;
  std::map<std::string, std::vector<TableViewCell::Ptr>> reuse_;
  std::vector<View::Ptr> separators_;
  std::vector<IndexPath> selected_;
  bool editing_ = false;
  int updateDepth_ = 0;
  std::map<int, int> pendingRowDelta_;
  RowEdits pendingEdits_;
  int pendingSectionDelta_ = 0;
  std::vector<int> countsBefore_;
  std::optional<TableViewRowAnimation> lastAnimation_;
  int inconsistentUpdates_ = 0;
  std::shared_ptr<SectionIndexView> indexView_;
  std::optional<IndexPath> touchRow_;
  Point touchStart_;
  Point touchOffset_;  // the content offset at the press
  bool laidOut_ = false;
};

}  // namespace platform
