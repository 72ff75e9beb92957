/*
 * Implements two editable text controls that keep their text as UTF-8 while ranges are given in
 * UTF-16 units. Edits made by typing first make sure the control is being edited, then go through
 * one method per class (applyChange for the field, replaceText for the text view) that clamps the
 * range, asks the delegate, splices the bytes and announces the change. The field types at the end
 * of its text or over all of it, so a flag is its whole selection state; the text view keeps a
 * range and shifts its styled runs with each edit. Drawing reads the same state and changes none
 * of it.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Context.h"

namespace platform {

namespace {

// The caret's colour: the system's blue tint.
const Color kCaretColor = Color::rgb255(0, 122, 255);
// Behind selected text: the same tint, light.
const Color kSelectionColor = Color::rgba(0, 122.0 / 255, 1, 0.25);

// Clamps a UTF-16 range to the text and returns it with its byte bounds.
TextRange clampRange(const std::string& text, TextRange r, size_t& byteStart, size_t& byteEnd) {
  // Location is clamped first, so the subtraction below cannot wrap around. With 5 units of text,
  // {3, 10} becomes {3, 2} and {9, 4} becomes {5, 0}, an empty range at the end.
  size_t len = utf16Length(text);
  r.location = std::min(r.location, len);
  r.length = std::min(r.length, len - r.location);
  byteStart = utf16ToByteOffset(text, r.location);
  byteEnd = utf16ToByteOffset(text, r.location + r.length);
  return r;
}

// The range of the last character (a surrogate pair counts as one).
TextRange lastCharacter(const std::string& text) {
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, then measures that tail
  // in UTF-16. For "a" followed by a four-byte emoji, i goes from 4 to 1, the tail is 2 units of
  // 3, and the result is {1, 2}.
  if (text.empty()) return {0, 0};
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  size_t units = utf16Length(text.substr(i));
  return {utf16Length(text) - units, units};
}

// Counts code points by skipping continuation bytes, so a surrogate pair counts once here though
// it is two units in a TextRange.
size_t characterCount(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

// ---- TextField ----

TextField::TextField(const Rect& frame) : Control(frame) {
  // Draw leaves parts of the bounds unpainted, such as the corners outside the rounded border, so
  // what lies behind must show through.
  setOpaque(false);
}

void TextField::setText(std::string text) {
  text_ = std::move(text);
  // A selection left over from the old text would make the next typed text replace the new one
  // instead of adding to it.
  allSelected_ = false;
  setNeedsDisplay();
}

void TextField::setLeftView(View::Ptr view) {
  // The old view has to leave the view tree before the pointer to it is overwritten. Passing null
  // just removes it; the frame and visibility of a new view are set later by layoutSubviews.
  if (leftView_) leftView_->removeFromSuperview();
  leftView_ = std::move(view);
  if (leftView_) addSubview(leftView_);
  setNeedsLayout();
}

void TextField::setRightView(View::Ptr view) {
  if (rightView_) rightView_->removeFromSuperview();
  rightView_ = std::move(view);
  if (rightView_) addSubview(rightView_);
  setNeedsLayout();
}

// The answer can change with editing_, which is why both the start and the end of editing ask for
// a new layout.
bool TextField::sideViewShown(ViewMode mode) const {
  switch (mode) {
    case ViewMode::Always: return true;
    case ViewMode::WhileEditing: return editing_;
    case ViewMode::UnlessEditing: return !editing_;
    default: return false;
  }
}

Rect TextField::leftViewRectForBounds(const Rect& b) const {
  // Without a view the rectangle has no width and sits on the left edge. Otherwise the view keeps
  // its own size and is centred: 20 points high in bounds of 40 gives a y offset of 10.
  if (!leftView_) return Rect(b.minX(), b.minY(), 0, 0);
  Size s = leftView_->bounds().size;
  return Rect(b.minX(), b.minY() + (b.height() - s.height) / 2, s.width, s.height);
}

Rect TextField::rightViewRectForBounds(const Rect& b) const {
  if (!rightView_) return Rect(b.maxX(), b.minY(), 0, 0);
  Size s = rightView_->bounds().size;
  return Rect(b.maxX() - s.width, b.minY() + (b.height() - s.height) / 2, s.width, s.height);
}

// The border inset and a side view overlap rather than add up, as the larger one wins. In a
// bordered field 200 wide with a 30-wide left view shown, left is max(7, 30) = 30 and right is
// 193, so the text gets 163. Side views wider than the field leave a width of 0, not a negative
// one.
Rect TextField::textRectForBounds(const Rect& b) const {
  Rect r = b;
  if (borderStyle_ != TextBorderStyle::None) r = r.insetBy(7, 0);
  double left = r.minX(), right = r.maxX();
  if (leftView_ && sideViewShown(leftViewMode_)) left = std::max(left, leftViewRectForBounds(b).maxX());
  if (rightView_ && sideViewShown(rightViewMode_)) right = std::min(right, rightViewRectForBounds(b).minX());
  return Rect(left, r.minY(), std::max(0.0, right - left), r.height());
}

// Uses the same overridable rectangles as textRectForBounds, so the side views and the text stay
// in agreement when a subclass moves them.
void TextField::layoutSubviews() {
  Rect b = bounds();
  if (leftView_) {
    leftView_->setFrame(leftViewRectForBounds(b));
    leftView_->setHidden(!sideViewShown(leftViewMode_));
  }
  if (rightView_) {
    rightView_->setFrame(rightViewRectForBounds(b));
    rightView_->setHidden(!sideViewShown(rightViewMode_));
  }
}

std::string TextField::displayedText() const {
  if (!secure_) return text_;
  std::string bullets;
  // One bullet for each code point, so an emoji typed as one character shows as one bullet.
  for (size_t i = 0, n = characterCount(text_); i < n; ++i) bullets += "\u2022";
  return bullets;
}

bool TextField::canBecomeFirstResponder() const { return isEnabled() && !isHidden(); }

// Every refusal comes before any state changes: the field itself, then the delegate, then the base
// class. The delegate is held in d throughout, so it stays alive from the question to the notice.
// Calling this while already first responder succeeds without repeating the events.
bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto d = delegate();
  if (d && !d->textFieldShouldBeginEditing(*this)) return false;
  if (!Control::becomeFirstResponder()) return false;
  editing_ = true;
  // Comes before the notices, so the delegate and observers already see the emptied text. It does
  // not go through clearText, so textFieldShouldClear is not asked.
  if (clearsOnBegin_) text_.clear();
  setNeedsLayout();
  setNeedsDisplay();
  if (d) d->textFieldDidBeginEditing(*this);
  sendActions(ControlEvent::EditingDidBegin);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification, this);
  return true;
}

// A field that is not first responder counts as already resigned. If the delegate refuses, editing
// goes on with the selection untouched.
bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto d = delegate();
  if (d && !d->textFieldShouldEndEditing(*this)) return false;
  Control::resignFirstResponder();
  editing_ = false;
  // Dropped here so that the next editing session does not begin with the whole text selected.
  allSelected_ = false;
  setNeedsLayout();
  setNeedsDisplay();
  if (d) d->textFieldDidEndEditing(*this);
  sendActions(ControlEvent::EditingDidEnd);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification, this);
  return true;
}

bool TextField::applyChange(TextRange range, const std::string& replacement) {
  size_t b0 = 0, b1 = 0;
  // The delegate is given a range that fits the current text, whatever the caller passed.
  range = clampRange(text_, range, b0, b1);
  if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
  // The delegate may have changed the text itself: recompute the bounds.
  range = clampRange(text_, range, b0, b1);
  // Equal bounds make this a pure insertion, and an empty replacement a deletion. State is settled
  // before the events go out, so a listener reading text() gets the new value.
  text_.replace(b0, b1 - b0, replacement);
  allSelected_ = false;
  setNeedsDisplay();
  sendActions(ControlEvent::EditingChanged);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, this);
  return true;
}

bool TextField::insertText(const std::string& text) {
  if (text.empty()) return false;
  // Editing must begin before the range is worked out: beginning may clear the text, and the
  // insertion point is the text's length after that.
  if (!editing_ && !becomeFirstResponder()) return false;
  if (isAllSelected()) return applyChange(TextRange{0, utf16Length(text_)}, text);
  return applyChange(TextRange{utf16Length(text_), 0}, text);
}

bool TextField::deleteBackward() {
  if (text_.empty()) return false;
  if (!editing_ && !becomeFirstResponder()) return false;
  // A selection goes in one step; otherwise one whole character goes, so a surrogate pair is never
  // split.
  if (isAllSelected()) return applyChange(TextRange{0, utf16Length(text_)}, "");
  return applyChange(lastCharacter(text_), "");
}

bool TextField::selectAll() {
  if (!editing_ && !becomeFirstResponder()) return false;
  // An empty field still enters editing but reports that nothing is selected.
  allSelected_ = !text_.empty();
  setNeedsDisplay();
  return allSelected_;
}

bool TextField::replaceText(TextRange range, const std::string& replacement) {
  if (!editing_ && !becomeFirstResponder()) return false;
  return applyChange(range, replacement);
}

// Works whether or not the field is being edited, and does not start editing. A refusal leaves the
// text alone and sends nothing.
bool TextField::clearText() {
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
  text_.clear();
  allSelected_ = false;
  setNeedsDisplay();
  sendActions(ControlEvent::EditingChanged);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, this);
  return true;
}

// With no delegate the answer is yes. Editing is not ended here; that is left to whoever handles
// the event.
bool TextField::pressReturn() {
  bool ok = true;
  if (auto d = delegate()) ok = d->textFieldShouldReturn(*this);
  if (ok) sendActions(ControlEvent::EditingDidEndOnExit);
  return ok;
}

// Paints back to front: border, selection, text, caret. A later step covers an earlier one, so the
// order matters.
void TextField::draw(Context& context, const Rect&) {
  Rect b = bounds();
  switch (borderStyle_) {
    case TextBorderStyle::RoundedRect:
      // The half-point inset puts the whole of the one-point stroke inside the bounds, since a
      // stroke is centred on its path.
      context.fill(Path::roundedRect(b.insetBy(0.5, 0.5), 5), Color::white());
      {
        Path p = Path::roundedRect(b.insetBy(0.5, 0.5), 5);
        p.lineWidth = 1;
        context.stroke(p, Color::white(0.8));
      }
      break;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel: {
      Path p = Path::rect(b.insetBy(0.5, 0.5));
      p.lineWidth = 1;
      context.stroke(p, Color::black());
      break;
    }
    default: break;
  }
  Rect tr = textRectForBounds(b);
  bool showingPlaceholder = text_.empty();
  const std::string shown = showingPlaceholder ? placeholder_ : displayedText();
  // The line is placed by hand within the text rectangle: in one 40 high with a line height of 20,
  // centring starts it 10 below the top. Selection, text and caret share this y, so they line up.
  double lh = font_.lineHeight();
  double y = tr.minY();
  if (contentVerticalAlignment() == ContentVerticalAlignment::Center) y = tr.minY() + (tr.height() - lh) / 2;
  else if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom) y = tr.maxY() - lh;
  if (isAllSelected()) {
    // Capped at the visible width, because longer text is clipped. The x below repeats the text's
    // alignment so that the highlight lies right behind it.
    const double width = std::min(measureText(shown, font_).width, tr.width());
    double x = tr.minX();
    if (alignment_ == TextAlignment::Center) x = tr.midX() - width / 2;
    else if (alignment_ == TextAlignment::Right) x = tr.maxX() - width;
    context.fill(Path::rect(Rect(x, y, width, lh)), kSelectionColor);
  }
  if (!shown.empty()) {
    TextStyle style;
    style.font = font_;
    style.color = showingPlaceholder ? placeholderColor_ : textColor_;
    style.alignment = alignment_;
    style.lineBreak = LineBreakMode::Clip;
    style.numberOfLines = 1;
    drawText(context, shown, Rect(tr.minX(), y, tr.width(), lh), style);
  }
  // A selection stands in for the caret.
  if (editing_ && !isAllSelected()) drawCaret(context, tr, y, lh);
}

void TextField::drawCaret(Context& context, const Rect& textRect, double y, double lineHeight) {
  // Typing goes to the end of the text: the caret stands there (before the
  // placeholder when the field is empty), steady rather than blinking, so
  // a picture of the screen is the same each time it is taken.
  const double typed = text_.empty() ? 0 : measureText(displayedText(), font_).width;
  // Text wider than the field is clipped, so the caret stops at the right edge instead of leaving
  // the field. For centred text 60 wide in a rectangle from 0 to 200, it stands at 100 + 30 = 130.
  const double width = std::min(typed, textRect.width());
  double x = textRect.minX() + width;
  if (alignment_ == TextAlignment::Center) x = textRect.midX() + width / 2;
  else if (alignment_ == TextAlignment::Right) x = textRect.maxX();
  // Keeps the full width of the bar inside, so right-aligned text puts it at maxX - 2. The inner
  // max stops the upper limit from falling below the lower one in a very narrow field, which
  // std::clamp does not allow.
  x = std::clamp(x, textRect.minX(), std::max(textRect.minX(), textRect.maxX() - kCaretWidth));
  context.fill(Path::rect(Rect(x, y, kCaretWidth, lineHeight)), kCaretColor);
}

// ---- TextView ----

TextView::TextView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::white());
}

void TextView::setText(std::string text) {
  text_ = std::move(text);
  // Runs hold positions in the old text and would style the wrong characters in the new one.
  runs_.clear();
  // While this is false, typing goes to the end of the text whatever selected_ holds.
  selectionSet_ = false;
  selected_ = TextRange{utf16Length(text_), 0};
  setNeedsDisplay();
}

Size TextView::contentSize() const {
  double w = bounds().width() - inset_.left - inset_.right;
  // Empty text is measured as a space so that the view still asks for one line of height. The
  // wrapping width is kept at 1 or more, even when the insets take up all the room. A measured
  // height of 28.3 with the default insets gives 29 + 8 + 8 = 45.
  Size s = boundingSize(text_.empty() ? std::string(" ") : text_, font_, std::max(w, 1.0));
  return Size(bounds().width(), std::ceil(s.height) + inset_.top + inset_.bottom);
}

// Follows the same order as the text field: all refusals first, then the flag, then the delegate
// and the notification.
bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto d = delegate();
  if (d && !d->textViewShouldBeginEditing(*this)) return false;
  if (!View::becomeFirstResponder()) return false;
  editing_ = true;
  if (d) d->textViewDidBeginEditing(*this);
  NotificationCenter::defaultCenter().post(kTextViewTextDidBeginEditingNotification, this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto d = delegate();
  if (d && !d->textViewShouldEndEditing(*this)) return false;
  View::resignFirstResponder();
  editing_ = false;
  // A selection does not outlive the editing: the next one types at its end.
  if (selected_.length > 0) selected_ = TextRange{selected_.location + selected_.length, 0};
  if (d) d->textViewDidEndEditing(*this);
  NotificationCenter::defaultCenter().post(kTextViewTextDidEndEditingNotification, this);
  return true;
}

// Typing, deletion and line breaks all end up here. A view that is not editable, cannot begin
// editing or is refused by its delegate keeps its text, runs and selection.
bool TextView::replaceText(TextRange range, const std::string& replacement) {
  if (!editable_) return false;
  if (!editing_ && !becomeFirstResponder()) return false;
  size_t b0 = 0, b1 = 0;
  range = clampRange(text_, range, b0, b1);
  auto d = delegate();
  if (d && !d->textViewShouldChangeText(*this, range, replacement)) return false;
  // Clamped again because the delegate may have changed the text while it was asked, which would
  // leave the byte bounds stale.
  range = clampRange(text_, range, b0, b1);
  text_.replace(b0, b1 - b0, replacement);
  // Runs after the edit move with it; runs it touches are cut back.
  long delta = static_cast<long>(utf16Length(replacement)) - static_cast<long>(range.length);
  std::vector<TextRun> kept;
  // With the edit at {4, 2}, a run {0, 4} stays, {6, 3} moves by delta, and {2, 6} is cut to {2,
  // 2}, losing its part after the edit as well. A run that starts inside the edited range is
  // dropped.
  for (auto run : runs_) {
    size_t end = run.location + run.length;
    if (end <= range.location) {
      kept.push_back(run);
    } else if (run.location >= range.location + range.length) {
      run.location = static_cast<size_t>(static_cast<long>(run.location) + delta);
      kept.push_back(run);
    } else if (run.location < range.location) {
      run.length = range.location - run.location;
      kept.push_back(run);
    }
  }
  runs_ = std::move(kept);
  // Leaves the caret just after the new text, set before the delegate hears of the change so that
  // it reads the new position.
  selected_ = TextRange{range.location + utf16Length(replacement), 0};
  selectionSet_ = true;
  setNeedsDisplay();
  if (d) d->textViewDidChange(*this);
  NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, this);
  return true;
}

bool TextView::insertText(const std::string& text) {
  if (text.empty()) return false;
  // A selection with length is replaced by the typed text; one without length is the insertion
  // point.
  TextRange at = selectionSet_ ? selected_ : TextRange{utf16Length(text_), 0};
  bool ok = replaceText(at, text);
  if (ok) selectionSet_ = true;
  return ok;
}

bool TextView::deleteBackward() {
  if (text_.empty()) return false;
  TextRange sel = selectionSet_ ? selected_ : TextRange{utf16Length(text_), 0};
  TextRange r;
  if (sel.length > 0) {
    r = sel;
  } else {
    if (sel.location == 0) return false;
    // Cutting the text at the caret makes the character before it the last one. The prefix starts
    // at 0, so the range found holds for the full text too: with "ab", an emoji and "c", a caret
    // at 4 yields {2, 2}.
    std::string before = text_.substr(0, utf16ToByteOffset(text_, sel.location));
    r = lastCharacter(before);
  }
  bool ok = replaceText(r, "");
  if (ok) selectionSet_ = true;
  return ok;
}

bool TextView::selectAll() {
  if (!editable_) return false;
  if (!editing_ && !becomeFirstResponder()) return false;
  selected_ = TextRange{0, utf16Length(text_)};
  selectionSet_ = true;
  setNeedsDisplay();
  return selected_.length > 0;
}

bool TextView::pressSend() {
  // True from the delegate means the text was sent, so no line break is typed. Without a delegate
  // the key acts as return.
  if (auto d = delegate(); d && d->textViewShouldSend(*this)) return true;
  return insertText("\n");
}

void TextView::touchesEnded(const Touches& touches) {
  // A tap puts the caret back in place of a selection.
  if (editable_ && selected_.length > 0) {
    selected_ = TextRange{selected_.location + selected_.length, 0};
    setNeedsDisplay();
  }
  // Tapping an editable view starts editing; otherwise the touch is left to the base class.
  if (editable_) becomeFirstResponder();
  else View::touchesEnded(touches);
}

void TextView::draw(Context& context, const Rect&) {
  if (text_.empty()) return;
  // Scrolling moves the text against the offset: with a top inset of 8 and an offset of 30, the
  // first line starts 22 points above the bounds.
  Rect b = bounds().inset(inset_).offsetBy(-contentOffset_.x, -contentOffset_.y);
  TextStyle style;
  style.font = font_;
  style.color = textColor_;
  style.alignment = alignment_;
  style.lineBreak = LineBreakMode::WordWrap;
  style.runs = runs_;
  // Makes the rectangle tall enough for the whole text, not just for the part that fits in the
  // view.
  b.size.height = std::max(b.size.height, contentSize().height);
  if (editing_ && selected_.length > 0 && selected_.location == 0 && selected_.length >= utf16Length(text_)) {
    // The whole text selected: one block behind its lines.
    const Size s = boundingSize(text_, font_, std::max(1.0, b.width()));
    context.fill(Path::rect(Rect(b.minX(), b.minY(), std::min(s.width, b.width()), s.height)), kSelectionColor);
  }
  drawText(context, text_, b, style);
}

}  // namespace platform
