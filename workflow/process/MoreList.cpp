/*
 * Builds the pop-up table of surplus operations afresh at each opening and takes it away by
 * pulling its cover out of the view tree. No rows are stored: the table's height, its row count
 * and its cell texts each go back through rows() to the owner's current operation list. A choice
 * leaves through chosen_ as a bare row number, which the owner has to map back to its operation.
 * The object must already be held by a shared_ptr when toggle() runs, since it hands itself to the
 * table as data source and delegate.
 */
#include "workflow/process/MoreList.h"

#include <algorithm>

#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Screen;

MoreList::MoreList(std::function<const std::vector<OperationEntry>&()> entries, std::function<void(int row)> chosen)
    : entries_(std::move(entries)), chosen_(std::move(chosen)) {}

std::vector<OperationEntry> MoreList::rows() const {
  return entries_ ? OperationBar::moreRows(entries_()) : std::vector<OperationEntry>{};
}

void MoreList::toggle(const std::shared_ptr<platform::View>& screen) {
  if (flag) {
    close();
    return;
  }
  if (!screen) return;
  flag = true;
  const double W = Screen::width(), H = Screen::height();
  coverView = std::make_shared<platform::ImageView>(Rect(0, 0, W, H - 75.5));
  coverView->setImage(platform::Image::named("menban.png"));
  coverView->setUserInteractionEnabled(true);
  screen->addSubview(coverView);
  isCovered = true;
  const double coverHeight = coverView->bounds().height();
  // The list stands on the cover's lower edge, above the "More" button:
  // a list reaching below the cover would show rows that no finger can
  // choose (touches end at the cover's edge). Four rows show, more scroll.
  const double count = static_cast<double>(rows().size());
  // Counting at least one row keeps the table's height above zero when there are no operations to
  // list.
  const double listHeight = std::min(160.0, std::max(1.0, count) * OperationBar::kRowHeight);
  table = std::make_shared<platform::TableView>(Rect(W - 129, coverHeight - listHeight, 109, listHeight));
  table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(shared_from_this()));
  table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(shared_from_this()));
  table->layer().borderWidth = 5;
  table->layer().cornerRadius = 8;
  table->setClipsToBounds(true);
  coverView->addSubview(table);
  table->reloadData();
}

// coverView and table stay set after closing, so the two flags, not the pointers, tell whether the
// list is up. A second call changes nothing.
void MoreList::close() {
  if (coverView && isCovered) coverView->removeFromSuperview();
  isCovered = false;
  flag = false;
}

int MoreList::numberOfRows(platform::TableView&, int) { return static_cast<int>(rows().size()); }

platform::TableViewCell::Ptr MoreList::cellForRow(platform::TableView& table, const platform::IndexPath& path) {
  auto cell = table.dequeueReusableCell("Cell");
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
    auto label = std::make_shared<platform::Label>(Rect(0, 0, 109, OperationBar::kRowHeight));
    // The tag is how a reused cell finds its label again below.
    label->setTag(100);
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setFont(platform::Font::named("MicrosoftYaHei", 15));
    cell->contentView()->addSubview(label);
  }
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  // The operations may have changed since the table asked for its row count, so a row past the end
  // gets an empty text instead of a read outside the vector.
  const auto shown = rows();
  const auto index = static_cast<size_t>(path.row);
  if (auto label = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(100)))
    label->setText(index < shown.size() ? shown[index].name : "");
  return cell;
}

double MoreList::heightForRow(platform::TableView&, const platform::IndexPath&) { return OperationBar::kRowHeight; }

void MoreList::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
  if (chosen_) chosen_(path.row);
}

}  // namespace nimbra::workflow
