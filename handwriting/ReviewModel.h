#pragma once
// What the review screen decides, without a window: the state (1 read,
// 2 pen over the page, 3 typed text, 4 region handwriting) and the state
// to return to, the rubber and the pens, the panel slid in, where the
// floating mode button goes when dragged, the region strip with its two
// handles and its caret, where a word written in the pad is set on the
// page, and the frame kept while the keyboard is up. ReviewView lays out
// and shows what this model says; tests drive the model alone.
//
// Geometry. W × H is the review view's size, SW × SH the screen's. The
// title bar takes the top 44 points, the bottom bar the last 55, the
// writing pad the 150 above the bar (its top P = H − 205). The bars and
// the floating buttons keep the screen's width even when the host's frame
// is narrower (the page, the pad and the strip take the view's width).
//
// Region strip. The strip is the line of the page where written words
// are set: between the handles' centres plus 10 points either side, the
// left handle's centre within 10 to 100, the right's within W − 100 to
// W − 10; vertically it stays between the title bar and the pad. The
// caret marks where the next word goes (`currentX`) and the strip's top is
// `currentY`, both in the review view's coordinates.
//
// Placing a word. A word arrives with its box r and pen width w in the
// pad's coordinates; at strip height h it is shrunk by h / 150 and set at
// the caret, keeping its height within the line. A word that does not fit
// in the rest of the line starts the next one (one strip lower, or the
// last line above the pad); a new line below the last that fits refuses
// the word. The word is stored in page coordinates: the page's zoom and
// both scroll offsets are taken out, so it lands under the caret however
// the page is zoomed and scrolled.
//
// Main thread only.
#include <optional>
#include <string>

#include "core/PenTables.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::handwriting {

class ReviewModel {
 public:
  enum State { kNone = 0, kRead = 1, kPen = 2, kText = 3, kRegion = 4 };
  enum class Panel { None, Colors, Widths, Sizes };
  // What a state change does to a text being typed on the page.
  enum class TextFate { Keep, Commit, Drop };

  static constexpr double kTitleHeight = 44;
  static constexpr double kBarHeight = 55;
  static constexpr double kPanelHeight = 35;
  static constexpr double kPadHeight = 150;
  static constexpr double kModeButtonSize = 48;
  static constexpr double kSnapDistance = 10;
  static constexpr double kHandleWidth = 20;
  static constexpr double kHandleMin = 10, kHandleMax = 100;
  static constexpr double kStripMinHeight = 30, kStripMaxHeight = 100, kStripStartHeight = 50;
  static constexpr double kCaretWidth = 2;
  static constexpr double kCaretSeconds = 0.5;
  static constexpr double kPanelSeconds = 0.2;
  static constexpr int kRubberColor = 7;

  // The view's and the screen's size, as showView finds them.
  ReviewModel(platform::Size view, platform::Size screen);

  double W() const { return view_.width; }
  double H() const { return view_.height; }
  double SW() const { return screen_.width; }
  double SH() const { return screen_.height; }
  // The pad's top.
  double padTop() const { return H() - kBarHeight - kPadHeight; }

  // ---- States ----
  int state() const { return state_; }
  int lastEditState() const { return lastEditState_; }
  // setRPState: closes the panel, then the state's steps.
  TextFate setState(int state);
  // The mode button: read → the last editing state; editing → read,
  // remembering the state (a text being typed is dropped).
  TextFate pressModeButton();
  // Off: read, and the mode button and the bottom bar disabled.
  TextFate setCanEdit(bool canEdit);
  bool modeButtonEnabled() const { return canEdit_; }
  // The bottom bar's buttons are enabled in states 2 to 4, and in 1 while
  // editing is allowed: choosing a tool there is choosing to edit (see
  // pressBar). Other states leave them as they were.
  bool barEnabled() const { return barEnabled_; }
  struct ButtonLook {
    std::string normal, highlighted, title;
  };
  // The first button's pictures and title and the second's title for the
  // state (the state switch, the pen or size button); while reading, for
  // the editing state a press goes to.
  ButtonLook firstButton() const;
  std::string secondButtonTitle() const;
  // The one mode the review is in, which the mode button, its words, the
  // host's title and the tools all show: editing in states 2 to 4 (a pen,
  // text, region handwriting), reading otherwise (also before the first
  // state is set, when no tool takes the page).
  bool editing() const { return state_ == kPen || state_ == kText || state_ == kRegion; }
  // The mode button's picture: the "read" look while reading.
  std::string modeButtonImage() const { return editing() ? "icon_fw_n.png" : "icon_fw_h.png"; }
  // The words under the mode button, its mode: "Read mode" or "Edit mode"
  // (keys of the localisation table).
  std::string modeButtonTitle() const { return editing() ? "Edit mode" : "Read mode"; }

  // ---- Bottom bar (by tag) ----
  // The bottom bar's buttons, by the palette's tool bar's own tags.
  using BarTag = pen::BarTag;
  using enum pen::BarTag;
  // While reading, a tool chosen (the first button, the rubber, the pen or
  // size button, the colour) first goes to the last editing state, where
  // the page takes the finger: the first button stops there, the others
  // then act as in that state. Undo and clear act on the marks alone.
  TextFate pressBar(int tag);

  // ---- Pens ----
  bool rubber() const { return rubber_; }
  // The page layer's colour, pen width and text size, and the pad's.
  int pageColor() const { return pageColor_; }
  int pageWidth() const { return pageWidth_; }
  int pageSize() const { return pageSize_; }
  int padColor() const { return padColor_; }
  int padWidth() const { return padWidth_; }
  // The picks marked in the panels.
  int liteColor() const { return liteColor_; }
  int liteWidth() const { return liteWidth_; }
  int liteSize() const { return liteSize_; }
  void pickColor(int index);
  void pickWidth(int index);
  void pickSize(int index);

  // ---- Panels ----
  Panel openPanel() const { return panel_; }
  bool isShowSetView() const { return panel_ != Panel::None; }
  bool sliderShown() const { return sliderShown_; }
  // The frame of a panel: slid in above the bottom bar, or waiting below.
  platform::Rect panelFrame(Panel panel) const;
  // Slides the open panel out (a stroke layer was touched, or a button).
  void hideSetView();

  // ---- Region handwriting ----
  // The pad, its background, the handles, the strip and the caret show.
  bool regionShown() const { return regionShown_; }
  // Whether the page layer takes touches and whether the page scrolls.
  bool pageTakesTouches() const { return pageInteraction_; }
  bool pageScrolls() const { return scrollEnabled_; }
  // The caret blinks while the region shows.
  bool caretTimerRunning() const { return caretTimer_; }
  bool caretVisible() const { return caretTimer_ && focusLineShow_; }
  void blinkCaret();

  platform::Rect stripFrame() const { return strip_; }
  platform::Rect caretFrame() const;
  double leftHandleCentre() const { return leftCentre_; }
  double rightHandleCentre() const { return rightCentre_; }
  platform::Rect leftHandleFrame() const;
  platform::Rect rightHandleFrame() const;
  double currentX() const { return currentX_; }
  double currentY() const { return currentY_; }
  // A finger on the strip, on a handle (review view coordinates).
  void dragStrip(platform::Point touch);
  void dragLeftHandle(double x);
  void dragRightHandle(double x);
  // The slider: the strip's height (30 to 100).
  void setStripHeight(double height);

  // Where the page is: its zoom and the scroll offset of the page area.
  struct PageView {
    double zoom = 1;
    platform::Point offset;
  };
  struct Placement {
    bool placed = false;
    bool newLine = false;
    bool endAlert = false;  // "The input position has reached the end"
    platform::Rect rect;    // on the page, unzoomed
    double scale = 0;       // on the page, unzoomed
  };
  // A word of the pad with box `box` and pen width `penWidth`.
  Placement placeWord(const platform::Rect& box, double penWidth, const PageView& page);

  // ---- Mode button ----
  platform::Rect modeButtonFrame() const { return modeButton_; }
  // A pan on it moved by `translation` since the last call.
  void dragModeButton(platform::Point translation);

  // ---- Catalogue (documents) ----
  // The floating catalogue button: shown for documents, hidden for
  // pictures; dragged as the mode button is, snapping to the same edges.
  platform::Rect catalogButtonFrame() const { return catalogButton_; }
  void dragCatalogButton(platform::Point translation);
  bool catalogButtonShown() const { return catalogButtonShown_; }
  void setCatalogButtonShown(bool shown) { catalogButtonShown_ = shown; }
  // The strip of thumbnails: below the screen while hidden, above the
  // bottom bar while shown; the button's picture tells which.
  bool catalogShown() const { return catalogShown_; }
  platform::Rect catalogFrame() const;
  std::string catalogButtonImage() const { return catalogShown_ ? "icon_catalog_h.png" : "icon_catalog_n.png"; }
  void pressCatalog() { catalogShown_ = !catalogShown_; }
  // On when hidden, off when shown: a press; otherwise nothing. Whether
  // it pressed.
  bool setCatagorShow(bool show);

  // ---- Keyboard ----
  // The frame the view takes while a keyboard of `height` shows; the full
  // frame is kept from the first appearance.
  platform::Rect keyboardShows(const platform::Rect& frame, double height);
  // The frame to restore when the keyboard goes (none when it was not up).
  std::optional<platform::Rect> keyboardHides();
  bool keyboardVisible() const { return keyboardVisible_; }

 private:
  void showRegion(bool on);
  void putRubberDown();
  void togglePanel(Panel panel);
  void moveCaretTo(double x);

  platform::Size view_, screen_;
  int state_ = kNone;
  int lastEditState_ = kPen;
  bool canEdit_ = true;
  bool barEnabled_ = true;
  bool rubber_ = false;
  int lastEditColor_ = 1;
  // The page layer starts with its own settings (colour 1, pen 3, text
  // size 1) until the user picks; the size panel shows index 2 marked.
  int pageColor_ = 1, pageWidth_ = 3, pageSize_ = 1;
  int padColor_ = 1, padWidth_ = 3;
  int liteColor_ = 1, liteWidth_ = 3, liteSize_ = 2;
  Panel panel_ = Panel::None;
  bool sliderShown_ = false;
  bool regionShown_ = false;
  bool pageInteraction_ = true;
  bool scrollEnabled_ = true;
  bool caretTimer_ = false;
  bool focusLineShow_ = false;
  platform::Rect strip_;
  double leftCentre_ = 0, rightCentre_ = 0;
  double caretCentreX_ = 0;
  double currentX_ = 0, currentY_ = 0;
  platform::Rect modeButton_;
  platform::Rect catalogButton_;
  bool catalogButtonShown_ = false;
  bool catalogShown_ = false;
  std::optional<platform::Rect> pRect_;
  bool keyboardVisible_ = false;
};

}  // namespace nimbra::handwriting
