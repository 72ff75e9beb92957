/*
 * Puts a small pick list over a window and takes it down again when an entry is picked, a tap
 * lands outside it or a cancel key arrives. showAt places a clear layer in the window first and
 * the list above it; both leave together in dismiss. The table inside gets its rows from
 * PopoverListSource, which hands a tapped row to pick, the same path the activate key takes.
 * gVisible remembers the last list shown without owning it, so the next showAt can dismiss it.
 */
#include "platform/ui/PopoverList.h"

#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace platform {

// Holds a plain pointer back to the list: the list owns this object through source_, so a shared
// pointer would form a cycle.
class PopoverListSource : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit PopoverListSource(PopoverList* list) : list_(list) {}
  int numberOfRows(TableView&, int) override { return static_cast<int>(list_->entries_.size()); }
  double heightForRow(TableView&, const IndexPath&) override { return PopoverList::kRowHeight; }
  // The background (tag 200) and label (tag 100) are built once per cell and found again by tag.
  // Whatever depends on the row must be set after the if block, or a reused cell shows its former
  // row.
  TableViewCell::Ptr cellForRow(TableView& t, const IndexPath& p) override {
    auto cell = t.dequeueReusableCell("Cell");
    double w = t.bounds().width();
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
      cell->selectionStyle = TableViewCellSelectionStyle::None;
      auto bg = std::make_shared<View>(Rect(0, 0, w, PopoverList::kRowHeight));
      bg->setTag(200);
      cell->contentView()->addSubview(bg);
      auto l = parts::label(Rect(20, 0, w - 20, PopoverList::kRowHeight), "", Font::named("MicrosoftYaHei", 15),
                            Color::black(), TextAlignment::Left);
      l->setTag(100);
      cell->contentView()->addSubview(l);
    }
    cell->setBackgroundColor(Color::clear());
    bool on = p.row == list_->selectedIndex;
    auto label = std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(100));
    label->setText(list_->entries_[static_cast<size_t>(p.row)]);
    label->setTextColor(on ? Color::white() : Color::rgb255(80, 80, 80));
    cell->contentView()->viewWithTag(200)->setBackgroundColor(on ? Color::rgb255(1, 123, 223) : Color::clear());
    return cell;
  }
  void didSelectRow(TableView& t, const IndexPath& p) override {
    t.deselectRow(p, true);
    list_->pick(p.row);
  }

 private:
  PopoverList* list_;
};

namespace {
std::weak_ptr<PopoverList> gVisible;
}

// The View base is initialised before the members, so entries.size() is read before entries is
// moved from. Three entries give a height of 105; eight stop at 5 * 35 = 175 and scroll.
PopoverList::PopoverList(std::vector<std::string> entries, Picked picked, double width)
    : View(Rect(0, 0, width, kRowHeight * std::min<double>(kMaxVisibleRows, double(entries.size())))),
      entries_(std::move(entries)),
      picked_(std::move(picked)) {
  setBackgroundColor(Color::rgb255(235, 235, 235));
  layer().borderWidth = 0.5;
  layer().borderColor = Color::rgb255(174, 174, 174);
  layer().cornerRadius = 0.5;
  setClipsToBounds(true);
}

PopoverList::~PopoverList() = default;

PopoverList::Ptr PopoverList::showAt(Point point, std::vector<std::string> entries, Picked picked, double width,
                                     View::Ptr window) {
  if (!window) window = Window::keyWindow();
  if (!window) return nullptr;
  // The older list closes without its picked callback being run.
  if (auto old = gVisible.lock()) old->dismiss();
  auto list = std::make_shared<PopoverList>(std::move(entries), std::move(picked), width);
  Rect wb = window->bounds();
  double h = list->bounds().height();
  // Centred on the point but kept 5 from the sides: width 190 at x 300 in a window 320 wide gives
  // 125, not 205. The inner max keeps the upper bound from dropping under 5, which std::clamp does
  // not allow.
  double x = std::clamp(point.x - width / 2, 5.0, std::max(5.0, wb.width() - width - 5));
  double y = point.y + 8;
  // Goes above only if it fits there; when neither side has room, it stays below.
  bool above = y + h > wb.height() && point.y - 8 - h >= 0;
  if (above) y = point.y - 8 - h;
  list->setFrame(Rect(x, y, width, h));

  // A clear layer over the window closes the list on a tap outside it.
  list->dim_ = std::make_shared<View>(wb);
  std::weak_ptr<PopoverList> weak = list;
  addGestureRecognizer(list->dim_, TapGestureRecognizer::make([weak](GestureRecognizer&) {
                         if (auto l = weak.lock()) l->dismiss();
                       }));
  window->addSubview(list->dim_);
  // The pointer: a small turned square at the point.
  auto pointer = std::make_shared<View>(Rect(point.x - 5, above ? point.y - 13 : point.y + 3, 10, 10));
  pointer->setBackgroundColor(Color::rgb255(235, 235, 235));
  pointer->setTransform(AffineTransform::rotation(0.785398163));
  list->dim_->addSubview(pointer);

  list->table_ = std::make_shared<TableView>(Rect(0, 0, width, h));
  list->table_->setBackgroundColor(Color::clear());
  list->table_->separatorStyle = TableViewCellSeparatorStyle::None;
  list->source_ = std::make_shared<PopoverListSource>(list.get());
  list->table_->setDataSource(list->source_);
  list->table_->setDelegate(list->source_);
  list->addSubview(list->table_);
  list->table_->reloadData();
  window->addSubview(list);
  list->showing_ = true;
  gVisible = list;
  return list;
}

void PopoverList::pick(int index) {
  if (!showing_ || index < 0 || index >= static_cast<int>(entries_.size())) return;
  selectedIndex = index;
  // Closing may drop the last other reference to the list, while picked_ is still needed.
  auto keep = shared_from_this();
  std::string entry = entries_[static_cast<size_t>(index)];
  // Closing comes before the callback, which can therefore open another list without this one in
  // the way.
  dismiss();
  if (picked_) picked_(index, entry);
}

void PopoverList::dismiss() {
  if (!showing_) return;
  showing_ = false;
  if (dim_) dim_->removeFromSuperview();
  removeFromSuperview();
}

bool PopoverList::keyCommand(KeyCommand command) {
  const int n = static_cast<int>(entries_.size());
  switch (command) {
    case KeyCommand::Next:
    case KeyCommand::Previous: {
      if (n == 0) return true;
      const int step = command == KeyCommand::Next ? 1 : -1;
      // With no highlight, Next starts at the first entry and Previous at the last. Adding n
      // handles the negative remainder: with n = 3, Previous from 0 gives (-1 + 3) % 3 = 2.
      selectedIndex = selectedIndex < 0 ? (step > 0 ? 0 : n - 1) : ((selectedIndex + step) % n + n) % n;
      if (table_) {
        table_->reloadData();
        table_->scrollToRow(IndexPath(selectedIndex, 0), TableViewScrollPosition::None, false);
      }
      return true;
    }
    case KeyCommand::Activate:
      if (selectedIndex >= 0) pick(selectedIndex);
      return true;
    case KeyCommand::Cancel:
      dismiss();
      return true;
  }
  return false;
}

PopoverList::Ptr PopoverList::visibleList() {
  auto l = gVisible.lock();
  // A dismissed list may still be held by someone, so a successful lock alone does not mean it is
  // on screen.
  return l && l->showing_ ? l : nullptr;
}

}  // namespace platform
