/*
 * Swaps the colours of a text field and of a text view for the time they are being edited.
 * Beginning an edit saves the resting colours and puts on the focused ones; ending it puts the
 * saved ones back. The overridden setters keep the saved colours up to date, except while an
 * internal flag tells them that the swap itself is calling. Field and view share the swap and
 * differ in how they learn of editing: control events for one, notifications for the other.
 */
#include "widgets/PCFocusColorTextField.h"

#include "platform/base/NotificationCenter.h"

namespace nimbra {

using platform::Color;

namespace {

Color defaultFocusBackground() { return Color::rgba(1, 1, 0, 0.3); }

// The swap both views share: remember the colours at rest, show the
// editing ones; and back.
template <typename V>
void beginFocus(V& view, Color& savedBackground, Color& savedText, bool& internal,
                const std::optional<Color>& focusedBackground, const std::optional<Color>& focusedText) {
  // Both are read before a focused colour goes on; afterwards the view would report the focused
  // one.
  savedBackground = view.backgroundColor();
  savedText = view.textColor();
  // The setters called below are the view's own overrides. Without the flag they would record the
  // focused colour as the resting one, and ending the edit would restore that.
  internal = true;
  if (focusedBackground) view.setBackgroundColor(*focusedBackground);
  if (focusedText) view.setTextColor(*focusedText);
  internal = false;
}

template <typename V>
void endFocus(V& view, const Color& savedBackground, const Color& savedText, bool& internal) {
  internal = true;
  // Copies: the setters below may be overridden to record into the very
  // fields these refer to.
  Color background = savedBackground, text = savedText;
  // Both colours are set whether or not a focused one was applied; where none was, this sets the
  // resting colour again.
  view.setBackgroundColor(background);
  view.setTextColor(text);
  internal = false;
}

}  // namespace

// ---- Field ----

PCFocusColorTextField::PCFocusColorTextField(const platform::Rect& frame) : platform::TextField(frame) {
  // Overrides are not reached from a base constructor, so colours set there were not recorded;
  // they are read here instead.
  currentBackgroundColor_ = backgroundColor();
  currentTextColor_ = textColor();
  addEvent();
  initVariables();
}

void PCFocusColorTextField::addEvent() {
  // The subscriptions are members: the actions end with the field.
  began_ = addTarget([this](platform::Control&) { textFieldEditingDidBegin(); },
                     platform::ControlEvent::EditingDidBegin);
  ended_ = addTarget([this](platform::Control&) { textFieldEditingDidEnd(); },
                     platform::ControlEvent::EditingDidEnd);
}

void PCFocusColorTextField::initVariables() {
  // Read at each start of editing, so a later change by the host shows from the next edit on.
  focusedBackgroundColor = defaultFocusBackground();
  focusedTextColor.reset();
}

void PCFocusColorTextField::setTextColor(const Color& color) {
  platform::TextField::setTextColor(color);
  if (!isChangingBackgroundColorInternal_) currentTextColor_ = textColor();
}

void PCFocusColorTextField::setBackgroundColor(const Color& color) {
  platform::TextField::setBackgroundColor(color);
  // With white at rest and yellow showing, a screen that sets red is seen at once: the flag is
  // down, red replaces the saved white, and red is what the end of editing restores.
  if (!isChangingBackgroundColorInternal_) currentBackgroundColor_ = backgroundColor();
}

void PCFocusColorTextField::textFieldEditingDidBegin() {
  beginFocus(*this, currentBackgroundColor_, currentTextColor_, isChangingBackgroundColorInternal_,
             focusedBackgroundColor, focusedTextColor);
}

void PCFocusColorTextField::textFieldEditingDidEnd() {
  endFocus(*this, currentBackgroundColor_, currentTextColor_, isChangingBackgroundColorInternal_);
}

// ---- View ----

PCFocusColorTextView::PCFocusColorTextView(const platform::Rect& frame) : platform::TextView(frame) {
  currentBackgroundColor_ = backgroundColor();
  currentTextColor_ = textColor();
  addEvent();
  initVariables();
}

// The text view learns of its editing from the notification centre, where the field uses control
// events.
void PCFocusColorTextView::addEvent() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // Only this view's own notifications: another view's editing leaves it be.
  began_ = center.observe(
      platform::kTextViewTextDidBeginEditingNotification,
      [this](const platform::Notification&) { textFieldEditingDidBegin(); },
      static_cast<const platform::TextView*>(this));
  ended_ = center.observe(
      platform::kTextViewTextDidEndEditingNotification,
      [this](const platform::Notification&) { textFieldEditingDidEnd(); },
      static_cast<const platform::TextView*>(this));
}

void PCFocusColorTextView::initVariables() {
  focusedBackgroundColor = defaultFocusBackground();
  focusedTextColor.reset();
}

void PCFocusColorTextView::setTextColor(const Color& color) {
  platform::TextView::setTextColor(color);
  if (!isChangingBackgroundColorInternal_) currentTextColor_ = textColor();
}

void PCFocusColorTextView::setBackgroundColor(const Color& color) {
  platform::TextView::setBackgroundColor(color);
  // Same rule as in the field: only colours set from outside the swap count as resting ones.
  if (!isChangingBackgroundColorInternal_) currentBackgroundColor_ = backgroundColor();
}

void PCFocusColorTextView::textFieldEditingDidBegin() {
  beginFocus(*this, currentBackgroundColor_, currentTextColor_, isChangingBackgroundColorInternal_,
             focusedBackgroundColor, focusedTextColor);
}

void PCFocusColorTextView::textFieldEditingDidEnd() {
  endFocus(*this, currentBackgroundColor_, currentTextColor_, isChangingBackgroundColorInternal_);
}

}  // namespace nimbra
