#pragma once
// Where the conversation's table and input bar go while the keyboard or the
// bar's panel covers the screen's foot, as plain arithmetic the screen
// applies (MessageView) and tests check with numbers.
//
// o is the screen's offset (20 when the speech assistant opened it, its
// title bar then lies lower); the table's top is always o + 44. A negative
// top inset keeps the newest rows just above what covers the table
// (convo::insetAbove, shared with the module item's conversation).
#include "platform/graphics/Geometry.h"

namespace nimbra::chat::moves {

inline constexpr double kTitleHeight = 44;
inline constexpr double kBarHeight = 45;
inline constexpr double kPanelHeight = 216;
// The keyboard's height while none is known.
inline constexpr double kDefaultKeyboard = 216;

// The table's frame under the title bar down to `bottomGap` above the view's
// foot.
platform::Rect tableFrame(platform::Size view, double o, double bottomGap);

// The keyboard will show: the bar stands on the keyboard's top
// (`keyboardTop` in the view's coordinates), keeping a height of several
// lines, else at the rest height.
platform::Rect barOnKeyboard(platform::Size view, double keyboardTop, double barHeight);
// ... and the rows stay above a keyboard `keyboardHeight` high.
double insetForKeyboard(double o, double tableHeight, double contentHeight, double keyboardHeight);

// The keyboard will hide while it was up, no panel is up and the user may
// want it back: the table back to the full height above a resting bar.
platform::Rect tableAtRest(platform::Size view, double o);

// The bar reported its height `height` (a panel rose or its text grew).
struct TableMove {
  double topInset = 0;
  platform::Rect frame;
  double toolbarH = 0;  // what the screen keeps as the bar's height
};
TableMove showFaceKeyboard(double height, platform::Size view, double o, double tableHeight, double contentHeight,
                           double keyboardHeight);
// The panel went down (`holdToTalk`: the bar is in hold-to-talk mode).
TableMove hideFaceKeyboard(bool holdToTalk, platform::Size view, double o, double toolbarH);

// A tap on the table: what goes away.
struct TableTap {
  bool dismissBar = false;  // keyboard and panels go down
  bool forgetKeyboard = true;
};
TableTap tableTapped(bool keyboardVisible, bool panelUp);

}  // namespace nimbra::chat::moves
