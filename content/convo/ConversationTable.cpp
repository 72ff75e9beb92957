/*
 * Computes the vertical shift for a partly covered table and scrolls section 0 to its last row.
 */
#include "content/convo/ConversationTable.h"

#include <cmath>

namespace nimbra::convo {

double insetAbove(double covered, double tableHeight, double contentHeight, double offset) {
  if (contentHeight <= tableHeight - covered) return 0;
  // Table 400, covered 200, content 300, offset 0 give -100; fractions are cut toward zero.
  return std::trunc(offset + tableHeight - contentHeight - covered);
}

void scrollToLastRow(platform::TableView& table, bool animated) {
  if (table.numberOfSections() < 1) return;
  const int rows = table.numberOfRows(0);
  if (rows < 1) return;
  table.scrollToRow(platform::IndexPath::forRow(rows - 1, 0), platform::TableViewScrollPosition::Bottom, animated);
}

}  // namespace nimbra::convo
