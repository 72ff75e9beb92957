/*
 * Works out frames and top insets from the numbers handed in and keeps no state. The table's
 * frames all come from tableFrame, which is told how much to leave free at the foot, and the
 * caller carries toolbarH from one move to the next.
 */
#include "chat/KeyboardMoves.h"

#include <algorithm>
#include <cmath>

#include "content/ConversationTable.h"

namespace nimbra::chat::moves {

using platform::Rect;
using platform::Size;

// o is added to the top and taken off the height, so the foot stays put: in a view 568 high with a
// gap of 45 it is at 523 whether o is 0 or 20.
Rect tableFrame(Size view, double o, double bottomGap) {
  return Rect(0, o + kTitleHeight, view.width, view.height - kTitleHeight - bottomGap - o);
}

Rect barOnKeyboard(Size view, double keyboardTop, double barHeight) {
  // A bar of several lines keeps its height; otherwise it rests at 45.
  const double height = barHeight > kBarHeight ? barHeight : kBarHeight;
  return Rect(0, keyboardTop - height, view.width, height);
}

double insetForKeyboard(double o, double tableHeight, double contentHeight, double keyboardHeight) {
  return convo::insetAbove(keyboardHeight, tableHeight, contentHeight, o);
}

Rect tableAtRest(Size view, double o) { return tableFrame(view, o, kBarHeight); }

TableMove showFaceKeyboard(double height, Size view, double o, double tableHeight, double contentHeight,
                           double keyboardHeight) {
  TableMove move;
  move.toolbarH = std::trunc(height);
  if (contentHeight > tableHeight - kPanelHeight) {
    // Without a usable height the bar counts as resting and the rows clear a panel: a table of 479
    // with 1000 of rows gets an inset of -737.
    if (move.toolbarH < 1) {
      move.toolbarH = kBarHeight;
      move.topInset = std::trunc(tableHeight - contentHeight - kPanelHeight);
    } else {
      move.topInset = std::trunc(tableHeight - contentHeight - keyboardHeight);
    }
  }
  move.frame = tableFrame(view, o, move.toolbarH);
  return move;
}

TableMove hideFaceKeyboard(bool holdToTalk, Size view, double o, double toolbarH) {
  TableMove move;
  move.toolbarH = toolbarH;
  if (holdToTalk) {
    move.frame = tableFrame(view, o, kBarHeight);
  } else {
    // A bar kept at 261 gives -216, a resting one 0.
    move.topInset = kBarHeight - toolbarH;
    move.frame = tableFrame(view, o, toolbarH);
  }
  return move;
}

TableTap tableTapped(bool keyboardVisible, bool panelUp) {
  TableTap tap;
  tap.dismissBar = keyboardVisible || panelUp;
  tap.forgetKeyboard = tap.dismissBar;
  return tap;
}

}  // namespace nimbra::chat::moves
