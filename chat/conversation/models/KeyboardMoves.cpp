#include "chat/conversation/models/KeyboardMoves.h"

#include <algorithm>
#include <cmath>

#include "chat/conversation/models/InputBarState.h"

namespace nimbra::chat::moves {

using platform::Rect;
using platform::Size;

Rect tableFrame(Size view, double o, double bottomGap) {
  return Rect(0, o + kTitleHeight, view.width, view.height - kTitleHeight - bottomGap - o);
}

Rect barOnKeyboard(Size view, double keyboardTop, double barHeight) {
  // A bar of several lines keeps its height; otherwise it rests at 45.
  const double height = barHeight > kBarHeight ? barHeight : kBarHeight;
  return Rect(0, keyboardTop - height, view.width, height);
}

double coveredFoot(const Rect& table, const Rect& bar) { return std::max(0.0, table.maxY() - bar.minY()); }

Rect tableAtRest(Size view, double o) { return tableFrame(view, o, kBarHeight); }

TableMove showFaceKeyboard(double height, Size view, double o) {
  TableMove move;
  move.toolbarH = std::trunc(height);
  // A notice without a height: the bar at its resting height.
  if (move.toolbarH < 1) move.toolbarH = kBarHeight;
  move.frame = tableFrame(view, o, move.toolbarH);
  return move;
}

TableMove hideFaceKeyboard(bool holdToTalk, Size view, double o, double toolbarH) {
  TableMove move;
  move.toolbarH = toolbarH;
  move.frame = tableFrame(view, o, holdToTalk ? kBarHeight : toolbarH);
  return move;
}

TableTap tableTapped(bool keyboardVisible, bool panelUp) {
  TableTap tap;
  tap.dismissBar = keyboardVisible || panelUp;
  tap.forgetKeyboard = tap.dismissBar;
  return tap;
}

}  // namespace nimbra::chat::moves

namespace nimbra::chat {

KeyboardState::Hiding KeyboardState::willHide(bool panelUp, int barMode) {
  keyBoardH_ = moves::kDefaultKeyboard;
  Hiding hiding;
  if (!keyboardVisible_) return hiding;
  hiding.wasShown = true;
  // The user may want the keyboard back: the bar is not raised, no panel
  // is up, and the bar types or talks.
  hiding.tableToRest = !isBarviewUp_ && !panelUp &&
                       (barMode == InputBarState::kTyping || barMode == InputBarState::kHoldToTalk);
  keyboardVisible_ = false;
  // The plus button put the keyboard away for its panel: the panel stays.
  hiding.barDismissed = !panelUp;
  return hiding;
}

}  // namespace nimbra::chat
