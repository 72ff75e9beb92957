/*
 * Keeps the state of the review screen and works out its frames, without drawing. Presses enter
 * through pressBar() and pressModeButton() and reach setState(), which closes the panels, lets
 * showRegion() switch region writing, page touches and scrolling, and returns a TextFate for the
 * caller to act on. The rubber is a flag beside the state, with kRubberColor put in pageColor_
 * while it is up. In region writing, placeWord() turns each word's box into a place on the page
 * and moves the caret on.
 */
#include "handwriting/ReviewModel.h"

#include <algorithm>
#include <utility>

namespace nimbra::handwriting {

using platform::Point;
using platform::Rect;

ReviewModel::ReviewModel(platform::Size view, platform::Size screen) : view_(view), screen_(screen) {
  // Handles are kept by their centres, half a handle inside the strip's ends; both drag methods
  // keep it so.
  leftCentre_ = kHandleWidth / 2;
  rightCentre_ = W() - kHandleWidth / 2;
  strip_ = Rect(0, kTitleHeight, W(), kStripStartHeight);
  currentX_ = strip_.x();
  currentY_ = strip_.y();
  caretCentreX_ = strip_.x() + kCaretWidth / 2;
  modeButton_ = Rect(5, H() - 253, kModeButtonSize, kModeButtonSize);
  catalogButton_ = Rect(SW() - 100, H() - 156, kModeButtonSize, kModeButtonSize);
}

// ---------------------------------------------------------------------------
// States

ReviewModel::TextFate ReviewModel::setState(int state) {
  hideSetView();
  // Set before showRegion(), which reads it to decide on scrolling.
  state_ = state;
  TextFate fate = TextFate::Keep;
  switch (state) {
    case kRead:
      showRegion(false);
      // With editing allowed the bar stays live while reading, so that pressBar() can start a tool
      // from there.
      barEnabled_ = canEdit_;
      break;
    case kPen:
      fate = TextFate::Commit;
      showRegion(false);
      barEnabled_ = true;
      break;
    case kText:
      showRegion(false);
      barEnabled_ = true;
      break;
    case kRegion:
      fate = TextFate::Commit;
      showRegion(true);
      barEnabled_ = true;
      break;
    default:
      break;
  }
  return fate;
}

ReviewModel::TextFate ReviewModel::pressModeButton() {
  if (!canEdit_) return TextFate::Keep;
  if (state_ == kRead) return setState(lastEditState_);
  // Saved before the switch, as setState() overwrites state_. The Keep it returns for reading is
  // replaced by Drop.
  lastEditState_ = state_;
  (void)setState(kRead);
  return TextFate::Drop;
}

ReviewModel::TextFate ReviewModel::setCanEdit(bool canEdit) {
  canEdit_ = canEdit;
  // canEdit_ is already false here, so setState() disables the bar too. Allowing editing again
  // enables the bar but does not leave reading.
  if (!canEdit) return setState(kRead);
  if (state_ == kRead) barEnabled_ = true;
  return TextFate::Keep;
}

ReviewModel::ButtonLook ReviewModel::firstButton() const {
  // While reading, the button shows the tool that a press would bring back.
  switch (state_ == kRead ? lastEditState_ : state_) {
    case kText:
      return {"btn_icon_text_n.png", "btn_icon_text_h.png", "Word"};
    case kRegion:
      return {"btn_icon_shouxie_n.png", "btn_icon_shouxie_h.png", "Regional"};
    default:
      return {"btn_icon_pen_n.png", "btn_icon_pen_h.png", "Pens"};
  }
}

std::string ReviewModel::secondButtonTitle() const {
  return (state_ == kRead ? lastEditState_ : state_) == kText ? "Font size" : "Pen";
}

// ---------------------------------------------------------------------------
// Bottom bar

ReviewModel::TextFate ReviewModel::pressBar(int tag) {
  if (!barEnabled_) return TextFate::Keep;
  if (state_ == kRead && canEdit_ && (tag == kModeTag || tag == kFourthTag || tag == kPenTag || tag == kColorTag)) {
    // A tool chosen while reading: the review edits from here on. The
    // first button chose the tool it shows; the others go on to act.
    const TextFate fate = setState(lastEditState_);
    if (tag == kModeTag) return fate;
  }
  switch (tag) {
    case kModeTag:
      hideSetView();
      // The rubber goes down before the state changes: with it up, showRegion(true) returns at
      // once and the region would not appear.
      if (rubber_) putRubberDown();
      if (state_ == kPen) return setState(kRegion);
      if (state_ == kRegion) return setState(kText);
      if (state_ == kText) return setState(kPen);
      return TextFate::Keep;
    case kFourthTag:  // the rubber
      hideSetView();
      if (rubber_) {
        rubber_ = false;
        if (state_ == kRegion) showRegion(true);
        pageColor_ = lastEditColor_;
      } else {
        // Set before showRegion(false), which then keeps scrolling off. The pen's colour is saved
        // before kRubberColor replaces it, or it could not be restored.
        rubber_ = true;
        if (state_ == kRegion) showRegion(false);
        lastEditColor_ = pageColor_;
        pageColor_ = kRubberColor;
      }
      return TextFate::Keep;
    case kPenTag:
      if (state_ == kPen || state_ == kRegion) togglePanel(Panel::Widths);
      else if (state_ == kText) togglePanel(Panel::Sizes);
      return TextFate::Keep;
    case kColorTag:
      // A colour pick writes pageColor_, where the rubber's colour sits, so the pen has to be back
      // first.
      if (rubber_) putRubberDown();
      togglePanel(Panel::Colors);
      return TextFate::Keep;
    case kUndoTag:
    case kClearAllTag:
      // Only the panels change here, and even while reading these two tags leave the state alone.
      hideSetView();
      return TextFate::Keep;
    default:
      return TextFate::Keep;
  }
}

void ReviewModel::putRubberDown() {
  rubber_ = false;
  pageColor_ = lastEditColor_;
  // Region handwriting comes back with the pen, as the rubber's own
  // button brings it back.
  if (state_ == kRegion) showRegion(true);
}

// ---------------------------------------------------------------------------
// Pens and panels

void ReviewModel::pickColor(int index) {
  // The rubber replaces pageColor_ alone, so the other two keep the pen's colour while it is up.
  liteColor_ = index;
  pageColor_ = index;
  padColor_ = index;
}

void ReviewModel::pickWidth(int index) {
  liteWidth_ = index;
  pageWidth_ = index;
  padWidth_ = index;
}

void ReviewModel::pickSize(int index) {
  liteSize_ = index;
  pageSize_ = index;
}

Rect ReviewModel::panelFrame(Panel panel) const {
  // A closed panel waits with its top at H(). The test for None matters because panel_ is None too
  // when nothing is open.
  const double y = panel != Panel::None && panel == panel_ ? H() - kBarHeight - kPanelHeight : H();
  return Rect(0, y, W(), kPanelHeight);
}

void ReviewModel::togglePanel(Panel panel) {
  // Compared before hideSetView() resets panel_: a second press closes the panel, a press for
  // another replaces it.
  if (panel_ == panel) {
    hideSetView();
    return;
  }
  hideSetView();
  panel_ = panel;
  sliderShown_ = panel == Panel::Widths && state_ == kRegion;
}

void ReviewModel::hideSetView() {
  panel_ = Panel::None;
  sliderShown_ = false;
}

// ---------------------------------------------------------------------------
// Region handwriting

void ReviewModel::showRegion(bool on) {
  if (on) {
    // With the rubber up nothing changes, so callers clear rubber_ before they ask for the region.
    if (rubber_) return;
    regionShown_ = true;
    focusLineShow_ = true;
    pageInteraction_ = false;
    scrollEnabled_ = false;
    caretTimer_ = true;
    return;
  }
  caretTimer_ = false;
  regionShown_ = false;
  focusLineShow_ = false;
  pageInteraction_ = true;
  // The rubber up in region handwriting erases by finger: the page stays.
  scrollEnabled_ = !(state_ == kRegion && rubber_);
}

void ReviewModel::blinkCaret() {
  // A tick that comes after the region was hidden is ignored, or it would bring the caret back.
  if (caretTimer_) focusLineShow_ = !focusLineShow_;
}

Rect ReviewModel::caretFrame() const {
  return Rect(caretCentreX_ - kCaretWidth / 2, strip_.y(), kCaretWidth, strip_.height());
}

Rect ReviewModel::leftHandleFrame() const {
  return Rect(leftCentre_ - kHandleWidth / 2, kTitleHeight, kHandleWidth, padTop() - kTitleHeight);
}

Rect ReviewModel::rightHandleFrame() const {
  return Rect(rightCentre_ - kHandleWidth / 2, kTitleHeight, kHandleWidth, padTop() - kTitleHeight);
}

void ReviewModel::moveCaretTo(double x) {
  caretCentreX_ = x;
  currentX_ = x;
}

void ReviewModel::dragStrip(Point touch) {
  const double h = strip_.height();
  const double lo = kTitleHeight + h / 2, hi = padTop() - h / 2;
  // Keeps the whole strip between title bar and pad. If the strip is taller than that space, lo
  // exceeds hi and lo wins, where std::clamp would be undefined.
  const double centreY = std::max(lo, std::min(touch.y, hi));
  strip_.origin.y = centreY - h / 2;
  moveCaretTo(std::clamp(touch.x, strip_.minX(), std::max(strip_.minX(), strip_.maxX())));
  // placeWord() and setStripHeight() start from currentY_, so it has to follow the strip.
  currentY_ = strip_.y();
}

void ReviewModel::dragLeftHandle(double x) {
  leftCentre_ = std::clamp(x, kHandleMin, kHandleMax);
  strip_.origin.x = leftCentre_ - kHandleWidth / 2;
  // The strip runs between the handles' outer edges: centres at 20 and 300 with handles 10 wide
  // give 15 to 305, a width of 290.
  strip_.size.width = rightCentre_ - leftCentre_ + kHandleWidth;
  if (caretCentreX_ < strip_.x()) moveCaretTo(strip_.x());
}

void ReviewModel::dragRightHandle(double x) {
  // The left handle's limits, mirrored from W(). A caret beyond the new right end is pulled back
  // to it, so the next word wraps.
  rightCentre_ = std::clamp(x, W() - kHandleMax, W() - kHandleMin);
  strip_.size.width = rightCentre_ - leftCentre_ + kHandleWidth;
  if (caretCentreX_ > rightCentre_ + kHandleWidth / 2) moveCaretTo(rightCentre_ + kHandleWidth / 2);
}

void ReviewModel::setStripHeight(double height) {
  const double h = std::clamp(height, kStripMinHeight, kStripMaxHeight);
  // A taller strip may not reach into the pad: it moves up so that its
  // bottom stays on the pad's top (never above the title bar).
  currentY_ = std::max(kTitleHeight, std::min(currentY_, padTop() - h));
  strip_.origin.y = currentY_;
  strip_.size.height = h;
}

ReviewModel::Placement ReviewModel::placeWord(const Rect& box, double penWidth, const PageView& page) {
  Placement out;
  const double h = strip_.height();
  const double P = padTop();
  const double scale = h / kPadHeight;
  // The pen's width counts on both sides. With a strip of 50 and a pad of 200, a box 100 wide and
  // a pen of 4 advance the caret by 108 × 0.25 = 27.
  const double advance = (box.width() + 2 * penWidth) * scale;
  if (currentX_ + advance > strip_.maxX()) {
    // Too little room for another line: the word is not placed, and strip and caret stay as they
    // were.
    if (currentY_ + 1.7 * h > P) {
      out.endAlert = true;
      return out;
    }
    // The last line may overlap the one before it. With P = 400 and h = 50, a strip at 300 moves
    // to 350; one at 310 would end at 410, so it also goes to 350; one at 320 has already raised
    // the alert.
    currentY_ = currentY_ + 2 * h > P ? P - h : currentY_ + h;
    strip_.origin.y = currentY_;
    moveCaretTo(strip_.x());
    out.newLine = true;
  }
  // Where the word goes on screen, then on the page: the page area starts
  // under the title bar, scrolled by the offset and zoomed.
  const double zoom = page.zoom > 0 ? page.zoom : 1;
  const double screenX = currentX_;
  const double screenY = (box.y() - penWidth) * scale + currentY_;
  // Only the origin is in page units. Width and height stay as written on the pad, and out.scale
  // carries the factor from pad to page: 0.25 at zoom 2 gives 0.125.
  out.rect = Rect((screenX + page.offset.x) / zoom, (screenY - kTitleHeight + page.offset.y) / zoom, box.width(),
                  box.height());
  out.scale = scale / zoom;
  out.placed = true;
  moveCaretTo(currentX_ + advance);
  return out;
}

// ---------------------------------------------------------------------------
// Mode button

// A floating button moves with the finger and snaps to an edge of the
// screen it comes near while moving towards it.
static Point snapFloating(Point origin, Point translation, platform::Size screen) {
  constexpr double size = ReviewModel::kModeButtonSize, near = ReviewModel::kSnapDistance;
  double x = origin.x + translation.x;
  double y = origin.y + translation.y;
  // Each edge is tested only for movement towards it, so a button resting there can be pulled
  // away. Going past counts as near: x = -12 becomes 0.
  if (translation.x < 0 && x <= near) x = 0;
  if (translation.x > 0 && x >= screen.width - size - near) x = screen.width - size;
  if (translation.y < 0 && y <= ReviewModel::kTitleHeight + near) y = ReviewModel::kTitleHeight;
  if (translation.y > 0 && y >= screen.height - 158 - near) y = screen.height - 158;
  return Point(x, y);
}

void ReviewModel::dragModeButton(Point translation) {
  // Added to the current origin, so the translation is the movement since the last call, not since
  // the drag began.
  modeButton_.origin = snapFloating(modeButton_.origin, translation, screen_);
}

void ReviewModel::dragCatalogButton(Point translation) {
  catalogButton_.origin = snapFloating(catalogButton_.origin, translation, screen_);
}

Rect ReviewModel::catalogFrame() const {
  // Shown: above the bottom bar, under the title bar (20 + 44 + 60 from
  // the screen's bottom).
  constexpr double h = 60;
  return Rect(0, catalogShown_ ? SH() - 124 : SH(), SW(), h);
}

bool ReviewModel::setCatagorShow(bool show) {
  if (show == catalogShown_) return false;
  pressCatalog();
  return true;
}

// ---------------------------------------------------------------------------
// Keyboard

Rect ReviewModel::keyboardShows(const Rect& frame, double height) {
  // The first frame is kept until the keyboard hides, so a change of height is not subtracted
  // twice: 600 less 250 is 350, and a later height of 300 gives 300, not 50.
  if (!pRect_) pRect_ = frame;
  keyboardVisible_ = true;
  return Rect(pRect_->x(), pRect_->y(), pRect_->width(), pRect_->height() - height);
}

std::optional<Rect> ReviewModel::keyboardHides() {
  if (!keyboardVisible_) return std::nullopt;
  keyboardVisible_ = false;
  // Gives the full frame back once and forgets it, so the next show starts from the frame it is
  // given.
  return std::exchange(pRect_, std::nullopt);
}

}  // namespace nimbra::handwriting
