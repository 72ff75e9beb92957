#include "content/ConversationTable.h"

#include <algorithm>

namespace nimbra::convo {

void scrollToLastRow(platform::TableView& table, bool animated) {
  if (table.numberOfSections() < 1) return;
  const int rows = table.numberOfRows(0);
  if (rows < 1) return;
  const platform::Rect last = table.rectForRow(platform::IndexPath::forRow(rows - 1, 0));
  const platform::Point least = table.minimumContentOffset(), most = table.maximumContentOffset();
  // A bottom inset keeps the rows clear of what covers the foot: the last
  // row stands above it.
  double y = std::clamp(last.maxY() + table.contentInset().bottom - table.bounds().height(), least.y,
                        std::max(least.y, most.y));
  table.setContentOffset(platform::Point(table.contentOffset().x, y), animated);
}

}  // namespace nimbra::convo
