#pragma once
// The input bar of a conversation without its views: where the bar, its
// plus panel and the face page inside the panel stand for a host view of a
// given size, which mode it is in (typing or hold-to-talk), which of its
// panels are up, and what it tells its host when they move (the two
// notifications and the bar's height). The bar's view (FaceToolBar) moves
// its views to these frames and posts the notices; tests drive the state
// through every transition with plain values.
//
// Editing is here too, in UTF-16 units as the text view counts them: a
// backspace after an emoticon's name takes the whole name, a face tapped
// goes to the end of the text, and the face page's delete key takes the
// last name or character.
//
// Main thread only (it is a value; the bar owns one).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace nimbra::chat {

// Posted by the bar with itself as object: the panel or the text grew
// ({"height": the bar's height as "%f" text}), or went down (with the
// height when the plus button lowered the panel, with no user info when
// the bar came to rest with the keyboard down).
inline constexpr const char* kShowFaceKeyboard = "showFaceKeyboard";
inline constexpr const char* kHideFaceKeyboard = "hideFaceKeyboard";

class InputBarState {
 public:
  static constexpr int kTyping = 101;
  static constexpr int kHoldToTalk = 100;
  static constexpr double kBarHeight = 45;
  static constexpr double kPanelHeight = 216;
  // The rest position of a room just named lies this much higher.
  static constexpr double kCreatLift = 20;
  static constexpr const char* kStyleCreat = "creat";

  // A notification the bar owes its host.
  struct Notice {
    std::string name;
    std::optional<double> height;  // none: no user info
    bool operator==(const Notice&) const = default;
  };

  // What a transition asks of the views besides their frames.
  struct Effects {
    std::vector<Notice> notices;
    bool raiseKeyboard = false;   // the text field becomes first responder
    bool resignKeyboard = false;  // the text field gives it up
    bool closeCopyMenu = false;   // the host's copy bubble goes
    bool slideDictationAway = false;
  };

  // A bar at rest in a host view of `host` size; `style` the host's room
  // style ("creat" rests 20 higher).
  InputBarState(platform::Size host, std::string style);

  // ---- state -----------------------------------------------------------------------
  int voiceState = kTyping;
  bool keyboardIsShow = false;    // maintained by the host
  bool faceboadrdshow = false;    // the plus panel is up
  bool scrollboadrdshow = false;  // the face page covers the panel's items
  bool tooBarIsUP = false;        // the bar stands on the raised panel
  const std::string& style() const { return style_; }
  platform::Size host() const { return host_; }

  // Frames: the bar in the host view, the panel in the host view, the face
  // page inside the panel.
  platform::Rect bar;
  platform::Rect panel;
  platform::Rect facePage;
  // The bar's frame kept while in hold-to-talk mode.
  platform::Rect oldRect;

  // ---- transitions -------------------------------------------------------------------
  // The voice button: typing <-> hold-to-talk.
  Effects voiceChange();
  // The plus button.
  Effects plusAction();
  // The panel's "Expression" item: the face page covers the items (not
  // while the keyboard is up).
  Effects disFaceKeyboard();
  // Everything back to rest; the host calls it too.
  Effects dismissKeyBoard();
  // The text field takes `newHeight` (it was `fieldHeight`): the bar grows
  // upwards by the difference, its bottom edge kept.
  Effects textHeightChanged(double fieldHeight, double newHeight);
  // The host moved the bar itself (over the keyboard).
  void setBar(const platform::Rect& frame) { bar = frame; }
  // The host marks the panel and the face page closed (the keyboard rose).
  void closePanels();
  // The host view took another size (its container framed it): everything
  // at rest in it.
  void setHost(platform::Size host);

  // ---- frames that depend only on the host ------------------------------------------
  platform::Rect restBar(double height) const;
  platform::Rect panelDown() const;
  platform::Rect panelUp() const;
  platform::Rect facePageDown() const;
  platform::Rect facePageUp() const;
  // The six items of the panel: tile and caption, four in a row.
  static platform::Rect itemTile(int index);
  static platform::Rect itemCaption(int index);
  // The text field and the hold-to-talk strip in a bar of `barSize`.
  static platform::Rect textFieldFrame(platform::Size barSize);
  static platform::Rect talkStripFrame(platform::Size barSize);
  static platform::Rect sendKeyFrame(platform::Size barSize);

  // ---- editing (UTF-16 units) ---------------------------------------------------------
  struct Edit {
    std::string text;
    size_t caret = 0;
    bool operator==(const Edit&) const = default;
  };
  // The word the face page's delete key reports.
  static constexpr const char* kDeleteWord = "删除";
  // Whether `text` is one of the emoticons' display names.
  static bool isFaceName(const std::string& text);
  // A backspace at `caret`: the name of 4 or 3 characters just before it
  // whole, else one character; nothing at the start.
  static Edit deleteWords(const std::string& text, size_t caret);
  // A face tapped: its name at the end whatever the caret; the delete word
  // takes the last name (4, else 3 characters) or the last character.
  static std::string selectedFace(const std::string& text, const std::string& word);
  // After a height change: whether the inner text view scrolls to its
  // bottom (the text ends in a name just before the caret).
  static bool scrollsAfterHeightChange(const std::string& text, size_t caret);

 private:
  platform::Size host_;
  std::string style_;
};

// The face page: 3 rows of 7 cells filling the page edge to edge with equal
// gaps; cells 0..19 are the faces in the table's order, cell 20 the delete
// key.
namespace faces {
inline constexpr int kCells = 21;
inline constexpr int kDeleteCell = 20;
inline constexpr int kDeleteTag = 10000;
// The page inside the panel and the face size the bar asks for.
inline constexpr double kPageInset = 15;
inline constexpr double kPageHeight = 186;
inline constexpr double kFaceSide = 28;
platform::Rect cellFrame(int cell, platform::Size face, platform::Size page);
// What a tap on `cell` reports: the face's name, or the delete word.
std::string wordOfCell(int cell);
}  // namespace faces

}  // namespace nimbra::chat
