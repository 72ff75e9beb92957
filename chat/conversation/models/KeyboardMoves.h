#pragma once
// Where the conversation's table and input bar go while the keyboard or the
// bar's panel covers the screen's foot, as plain arithmetic the screen
// applies (MessageView) and tests check with numbers.
//
// o is the screen's offset (20 when the speech assistant opened it, its
// title bar then lies lower); the table's top is always o + 44.
//
// What covers the table's foot (the keyboard, or the plus panel with the
// bar raised on it) is kept out of the rows' way by a bottom inset of its
// height: the newest row can stand right above it, a row that comes
// meanwhile is scrolled there too, and the older rows still scroll under a
// finger or the wheel. (A negative top inset lifts the rows as well, but it
// pins the list: its least and greatest offsets meet, so nothing moves it,
// and rows that come later go under the cover.)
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
// How much of a table framed `table` the bar framed `bar` and what lies
// below it cover (the bottom inset the rows keep clear of); 0 when the
// bar stands below the table.
double coveredFoot(const platform::Rect& table, const platform::Rect& bar);

// The keyboard will hide while it was up, no panel is up and the user may
// want it back: the table back to the full height above a resting bar.
platform::Rect tableAtRest(platform::Size view, double o);

// The bar reported its height `height` (a panel rose or its text grew):
// the table ends where a resting bar of that height would begin (what
// covers it above that is coveredFoot's).
struct TableMove {
  platform::Rect frame;
  double toolbarH = 0;  // what the screen keeps as the bar's height
};
TableMove showFaceKeyboard(double height, platform::Size view, double o);
// The panel went down (`holdToTalk`: the bar is in hold-to-talk mode).
TableMove hideFaceKeyboard(bool holdToTalk, platform::Size view, double o, double toolbarH);

// A tap on the table: what goes away.
struct TableTap {
  bool dismissBar = false;  // keyboard and panels go down
  bool forgetKeyboard = true;
};
TableTap tableTapped(bool keyboardVisible, bool panelUp);

}  // namespace nimbra::chat::moves

namespace nimbra::chat {

// What the conversation screen knows of the keyboard and the bar between
// the keyboard's notifications, and what each next one does with it.
class KeyboardState {
 public:
  // The keyboard will show, `height` points high.
  void willShow(double height) { keyBoardH_ = height; }
  // It showed: the bar stands raised on it.
  void didShow() { keyboardVisible_ = isBarviewUp_ = true; }
  // It will hide; `panelUp`: a panel of the bar takes its place, `barMode`
  // the bar's InputBarState mode.
  struct Hiding {
    bool wasShown = false;     // nothing more follows a keyboard never shown
    bool tableToRest = false;  // the table back to its full height above a resting bar
    bool barDismissed = false; // the bar lets its keyboard go (no panel stays)
  };
  Hiding willHide(bool panelUp, int barMode);
  // The keyboard and the bar's panels were put away.
  void barDismissed() { isBarviewUp_ = false; }
  // A touch on the list (a tap, a drag) puts the keyboard or a panel away.
  bool listTouchDismisses(bool panelUp) const { return moves::tableTapped(keyboardVisible_, panelUp).dismissBar; }
  // The bar reported its height (a panel rose or its text grew).
  void barHeight(double toolbarH) { toolbarH_ = toolbarH; }

  bool keyboardVisible() const { return keyboardVisible_; }
  bool isBarviewUp() const { return isBarviewUp_; }
  double keyBoardH() const { return keyBoardH_; }
  // The bar's height as last reported; a resting bar's until the first
  // report, so that the first panel or keyboard going down leaves the
  // table above the bar.
  double toolbarH() const { return toolbarH_; }

 private:
  bool keyboardVisible_ = false;
  bool isBarviewUp_ = false;
  double keyBoardH_ = moves::kDefaultKeyboard;
  double toolbarH_ = moves::kBarHeight;
};

}  // namespace nimbra::chat
