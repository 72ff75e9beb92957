#include "content/ConversationTable.h"

#include <algorithm>
#include <cmath>

namespace nimbra::convo {

double insetAbove(double covered, double tableHeight, double contentHeight, double offset) {
  if (contentHeight <= tableHeight - covered) return 0;
  return std::trunc(offset + tableHeight - contentHeight - covered);
}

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
  // A negative top inset (insetAbove) holds the rows at least that far up:
  // the newest then stands above what covers the table's foot.
  y = std::max(y, -table.contentInset().top);
  table.setContentOffset(platform::Point(table.contentOffset().x, y), animated);
}

}  // namespace nimbra::convo
