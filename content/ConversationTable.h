#pragma once
// What the two conversation screens (a module item's and a chat's) do alike
// with their message table: keep the newest row in view, and lift the rows
// above the keyboard (or a panel) that covers the table's foot.
#include "platform/ui/TableView.h"

namespace nimbra::convo {

// The top inset that lifts the rows so that the newest sits just above
// something `covered` points high over the table's foot: when the rows are
// higher than what stays uncovered, the whole part (towards zero) of
// offset + table height − content height − covered, a negative inset;
// otherwise 0 (few rows stay at the top). `offset` is the screen's own
// vertical offset (20 when its title bar stands lower).
double insetAbove(double covered, double tableHeight, double contentHeight, double offset = 0);

// Scrolls the last row of section 0 to the table's bottom, or, under a
// bottom inset or a negative top inset, to just above what covers the
// foot; nothing for a table without sections or rows.
void scrollToLastRow(platform::TableView& table, bool animated);

}  // namespace nimbra::convo
