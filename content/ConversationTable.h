#pragma once
// What the two conversation screens (a module item's and a chat's) do alike
// with their message table: keep the newest row in view above the keyboard
// (or a panel) that covers the table's foot. Each screen keeps its rows
// clear of that cover by a bottom inset of the covered height, so the list
// still scrolls under a finger or the wheel while the cover is up.
#include "platform/ui/TableView.h"

namespace nimbra::convo {

// Scrolls the last row of section 0 to the table's bottom, or, under a
// bottom inset, to just above what covers the foot; nothing for a table
// without sections or rows.
void scrollToLastRow(platform::TableView& table, bool animated);

}  // namespace nimbra::convo
